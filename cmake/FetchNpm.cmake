# Fetches third-party sources from the npm registry at configure time. Nothing fetched here is
# committed: the tarballs land in the build tree and are checked against their known digests.
function(vnt_fetch_npm package version sha256 outdir)
    string(REPLACE "/" "_" safe "${package}")
    string(REPLACE "@" "" safe "${safe}")
    set(stamp "${outdir}/.fetched-${safe}-${version}")
    if(EXISTS "${stamp}")
        return()
    endif()
    file(MAKE_DIRECTORY "${outdir}")
    execute_process(
        COMMAND npm pack "${package}@${version}" --silent
        WORKING_DIRECTORY "${outdir}"
        OUTPUT_VARIABLE tarball
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "npm pack ${package}@${version} failed (${rc})")
    endif()
    string(REGEX REPLACE ".*\n" "" tarball "${tarball}")
    if(sha256)
        file(SHA256 "${outdir}/${tarball}" digest)
        if(NOT digest STREQUAL sha256)
            message(FATAL_ERROR "${tarball}: digest ${digest} does not match ${sha256}")
        endif()
    endif()
    file(MAKE_DIRECTORY "${outdir}/${safe}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf "${outdir}/${tarball}"
                    WORKING_DIRECTORY "${outdir}/${safe}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "unpacking ${tarball} failed")
    endif()
    file(WRITE "${stamp}" "${tarball}\n")
endfunction()
