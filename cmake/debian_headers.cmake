# Header-only libraries from Debian's packages, for the native and the cross
# builds alike. Each gets a folder of its own on the include path holding a link
# to its headers alone, so a cross compiler never sees the host's C library
# headers that share /usr/include with them.
#
#   debian_header_library(TARGET HEADER_DIR PACKAGE)
#
# makes the interface target TARGET for /usr/include/HEADER_DIR, which Debian's
# package PACKAGE installs (scripts/test.sh installs it).
function(debian_header_library target header_dir package)
    set(headers /usr/include/${header_dir})
    if(NOT EXISTS ${headers})
        message(FATAL_ERROR "${headers} is missing: install Debian's ${package} (apt-get install ${package})")
    endif()
    set(farm ${CMAKE_BINARY_DIR}/debian-headers/${target})
    file(MAKE_DIRECTORY ${farm})
    file(CREATE_LINK ${headers} ${farm}/${header_dir} SYMBOLIC)
    add_library(${target} INTERFACE)
    target_include_directories(${target} SYSTEM INTERFACE ${farm})
endfunction()
