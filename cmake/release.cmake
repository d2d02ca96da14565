# What a release is made of, written into the build folder at configure time so
# that scripts/release.sh and the reproducibility check take it from the build:
#
#   generated/project_version.h  the version numbers, for every target (version
#                                records, reports)
#   version.txt                  the version as text: the archive's name, the guide
#   shipped-programs.txt         the full path of each shipped executable, one a line
#
# A program joins the release with one line in its own CMakeLists.txt:
#   cadclean_ship(<target>)
# The target `shipped` builds exactly the shipped programs.

# Four numbers, always: a missing part of the project version counts as 0.
foreach(part MAJOR MINOR PATCH TWEAK)
    set(CADCLEAN_VERSION_${part} "${PROJECT_VERSION_${part}}")
    if(CADCLEAN_VERSION_${part} STREQUAL "")
        set(CADCLEAN_VERSION_${part} 0)
    endif()
endforeach()
set(CADCLEAN_VERSION_TEXT
    "${CADCLEAN_VERSION_MAJOR}.${CADCLEAN_VERSION_MINOR}.${CADCLEAN_VERSION_PATCH}.${CADCLEAN_VERSION_TWEAK}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/project_version.h.in ${PROJECT_BINARY_DIR}/generated/project_version.h @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/version.txt CONTENT "${CADCLEAN_VERSION_TEXT}\n")

add_custom_target(shipped)

function(cadclean_ship target)
    set_property(GLOBAL APPEND PROPERTY CADCLEAN_SHIPPED_PROGRAMS ${target})
    add_dependencies(shipped ${target})
endfunction()

# Called once, after every program has been added.
function(cadclean_write_shipped_list)
    get_property(targets GLOBAL PROPERTY CADCLEAN_SHIPPED_PROGRAMS)
    set(lines "")
    foreach(target IN LISTS targets)
        string(APPEND lines "$<TARGET_FILE:${target}>\n")
    endforeach()
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/shipped-programs.txt CONTENT "${lines}")
endfunction()
