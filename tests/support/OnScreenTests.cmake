# Which unit tests put a window on the display, read from their sources, so that the list of tests
# that must run one at a time follows the code instead of a list kept by hand.
#
# A test puts a window on screen when its body, or anything of its file that its body names (a
# fixture, a helper struct or function, transitively), calls one of the window makers below. The
# sources are clang-formatted: every top-level declaration of a file starts at column 0 and runs to
# the next one, which is what cuts a file into pieces here.
#
# quorlinth_on_screen_tests(<out-var> <source>...) sets <out-var> to gtest filter patterns, one per
# test: "Suite.Test" for TEST and TEST_F, "Prefix/Suite.Test/*" for each instantiation of a TEST_P.

# What puts a window on the display: a component made a desktop window, directly or through the
# tests' own helper for it; and what a test asks before it shows one that the code under test opens
# (a menu, a question): whether there is a display, or the display's input.
set(QUORLINTH_WINDOW_MAKERS addToDesktop putOnScreen haveDisplay RealInput getPrimaryDisplay)

function(quorlinth_on_screen_tests out)
    set(patterns)
    list(JOIN QUORLINTH_WINDOW_MAKERS "|" makers)
    foreach(source IN LISTS ARGN)
        file(READ "${source}" text)
        if(NOT text MATCHES "(${makers})")
            continue()
        endif()
        # Comments name the makers without calling them; what is left needs only words, brackets
        # and line ends, and none of the characters CMake's lists treat specially.
        string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
        string(REGEX REPLACE "//[^\n]*" " " text "${text}")
        string(REGEX REPLACE "[^A-Za-z0-9_(),\n]" " " text "${text}")
        string(REPLACE "\n" ";" lines "${text}")

        # Pieces: a line that starts with a word at column 0 opens the next one, except the access
        # labels of a class, which sit there too.
        set(count 0)
        set(piece_0 "")
        foreach(line IN LISTS lines)
            if(line MATCHES "^[A-Za-z_]" AND NOT line MATCHES "^(public|protected|private) *$")
                math(EXPR count "${count} + 1")
                set(piece_${count} "${line}")
            else()
                string(APPEND piece_${count} " ${line}")
            endif()
        endforeach()

        # What each piece is: a test, an instantiation of a parameterised suite, or a named thing
        # (struct, class, function) that other pieces can call on.
        set(unmarked)
        set(marked_names)
        set(tests)
        foreach(i RANGE 1 ${count})
            set(piece "${piece_${i}}")
            set(name_${i} "")
            if(piece MATCHES "^(TEST|TEST_F|TEST_P) *\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)")
                set(kind_${i} ${CMAKE_MATCH_1})
                set(suite_${i} ${CMAKE_MATCH_2})
                set(test_${i} ${CMAKE_MATCH_3})
                list(APPEND tests ${i})
            elseif(piece MATCHES "^INSTANTIATE_TEST_SUITE_P *\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)")
                list(APPEND prefixes_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
                continue()
            elseif(piece MATCHES "^(struct|class) +([A-Za-z0-9_]+)")
                set(name_${i} ${CMAKE_MATCH_2})
            elseif(piece MATCHES "([A-Za-z_][A-Za-z0-9_]*) *\\(")
                set(name_${i} ${CMAKE_MATCH_1})
            endif()
            if(piece MATCHES "(^|[^A-Za-z0-9_])(${makers})([^A-Za-z0-9_]|$)")
                set(marked_${i} TRUE)
                if(name_${i})
                    list(APPEND marked_names ${name_${i}})
                endif()
            else()
                set(marked_${i} FALSE)
                list(APPEND unmarked ${i})
            endif()
        endforeach()

        # Whatever names a marked piece is marked too, until nothing changes.
        set(changed TRUE)
        while(changed AND marked_names)
            set(changed FALSE)
            list(REMOVE_DUPLICATES marked_names)
            list(JOIN marked_names "|" names)
            set(still_unmarked)
            foreach(i IN LISTS unmarked)
                if(piece_${i} MATCHES "(^|[^A-Za-z0-9_])(${names})([^A-Za-z0-9_]|$)")
                    set(marked_${i} TRUE)
                    set(changed TRUE)
                    if(name_${i})
                        list(APPEND marked_names ${name_${i}})
                    endif()
                else()
                    list(APPEND still_unmarked ${i})
                endif()
            endforeach()
            set(unmarked ${still_unmarked})
        endwhile()

        foreach(i IN LISTS tests)
            if(NOT marked_${i})
                continue()
            endif()
            if(kind_${i} STREQUAL "TEST_P")
                set(suite_prefixes ${prefixes_${suite_${i}}})
                if(NOT suite_prefixes)
                    set(suite_prefixes "*")
                endif()
                foreach(prefix IN LISTS suite_prefixes)
                    list(APPEND patterns "${prefix}/${suite_${i}}.${test_${i}}/*")
                endforeach()
            else()
                list(APPEND patterns "${suite_${i}}.${test_${i}}")
            endif()
        endforeach()
        foreach(i IN LISTS tests)
            unset(prefixes_${suite_${i}})
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES patterns)
    list(SORT patterns)
    set(${out} ${patterns} PARENT_SCOPE)
endfunction()
