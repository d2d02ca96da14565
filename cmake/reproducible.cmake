# Byte-identical Windows executables from the same commit, whatever folder they
# are built in and whenever: no build path in the binaries, and a PE time stamp
# that is the time of the last commit instead of the time of the link.
#
# The time is SOURCE_DATE_EPOCH when the environment sets it at configure time,
# else the committer time of HEAD when the source folder is the top of a Git
# work tree; it is taken at configure time. Without either, the stamp is 0.

# __FILE__ and debug information name files relative to the source tree. The
# build folder is listed last so that it wins where it lies inside the sources.
# (C and C++ only: windres takes no such option.)
add_compile_options(
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=./build>)

function(cadclean_source_date_epoch result)
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    if(epoch STREQUAL "")
        find_package(Git QUIET)
        if(GIT_FOUND)
            # Only this project's own repository: a copy of the sources that lies
            # inside some other work tree must not take that tree's commit.
            execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
            if(NOT failed)
                file(REAL_PATH "${top}" top)
                file(REAL_PATH "${PROJECT_SOURCE_DIR}" source)
                if(top STREQUAL source)
                    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
                endif()
            endif()
        endif()
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
        set(epoch "")
    endif()
    set(${result} "${epoch}" PARENT_SCOPE)
endfunction()

cadclean_source_date_epoch(CADCLEAN_SOURCE_DATE_EPOCH)
if(CADCLEAN_SOURCE_DATE_EPOCH STREQUAL "")
    message(STATUS "PE time stamp: 0 (no SOURCE_DATE_EPOCH and no Git history)")
    add_link_options(-Wl,--no-insert-timestamp)
else()
    message(STATUS "PE time stamp: ${CADCLEAN_SOURCE_DATE_EPOCH} (SOURCE_DATE_EPOCH)")
    # GNU ld stamps a PE image with SOURCE_DATE_EPOCH when it finds it in its
    # environment; every link runs with it set.
    set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CADCLEAN_SOURCE_DATE_EPOCH})
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CADCLEAN_SOURCE_DATE_EPOCH})
endif()
