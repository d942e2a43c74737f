# Debian's JUCE leaves out its bundled zlib, libpng and libjpeg code and uses the system's copies.
# A MinGW build takes zlib from Debian's MinGW package and libpng and libjpeg-turbo from the static
# builds that scripts/windows-deps.sh makes; the JUCE modules that use them link them here, so every
# target built on those modules gets them.
set(QUORLINTH_WIN_DEPS "${CMAKE_SOURCE_DIR}/build-win-deps/prefix" CACHE PATH
    "Prefix of the MinGW libpng and libjpeg-turbo built by scripts/windows-deps.sh")

# Static zlib, so the module imports no zlib DLL.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_library(QUORLINTH_PNG_LIBRARY NAMES libpng16.a PATHS "${QUORLINTH_WIN_DEPS}/lib" NO_DEFAULT_PATH
             NO_CMAKE_FIND_ROOT_PATH)
find_library(QUORLINTH_JPEG_LIBRARY NAMES libjpeg.a PATHS "${QUORLINTH_WIN_DEPS}/lib" NO_DEFAULT_PATH
             NO_CMAKE_FIND_ROOT_PATH)
if(NOT QUORLINTH_PNG_LIBRARY OR NOT QUORLINTH_JPEG_LIBRARY)
    message(FATAL_ERROR "No MinGW libpng/libjpeg in ${QUORLINTH_WIN_DEPS}: run scripts/windows-deps.sh first")
endif()

target_link_libraries(juce_core INTERFACE ZLIB::ZLIB)
target_include_directories(juce_graphics SYSTEM INTERFACE "${QUORLINTH_WIN_DEPS}/include")
target_link_libraries(juce_graphics INTERFACE "${QUORLINTH_PNG_LIBRARY}" "${QUORLINTH_JPEG_LIBRARY}" ZLIB::ZLIB)
