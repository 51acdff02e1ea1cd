# add_deliverable(NAME KIND LIBRARY|PROGRAM SOURCES src...
#                 [OUTPUT_NAME name] [RESOURCES script.rc] [VISIBILITY hidden|default]
#                 EXPORTS list.txt MANIFEST name.manifest)
#
# Makes one deliverable of the system: a library (Name.so, no lib prefix, loaded by name at run
# time) or a program (a lower-case hyphenated file name). OUTPUT_NAME defaults to NAME.
#
# EXPORTS (beside the sources) lists every name the built file exports (target_export_list).
# The sources are compiled with the VISIBILITY given (hidden unless said otherwise), inline
# functions hidden.
#
# MANIFEST (beside the sources) is what installing the deliverable puts on a device
# (target_install_manifest).
#
# RESOURCES compiles a resource script into the deliverable (host_add_resources); its table,
# HostResourceTable, is one of the names the list must hold.
function(add_deliverable name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "KIND;OUTPUT_NAME;RESOURCES;VISIBILITY;EXPORTS;MANIFEST"
                          "SOURCES")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "add_deliverable(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    foreach(required KIND SOURCES EXPORTS MANIFEST)
        if(NOT ARG_${required})
            message(FATAL_ERROR "add_deliverable(${name}): ${required} is missing")
        endif()
    endforeach()
    if(NOT ARG_OUTPUT_NAME)
        set(ARG_OUTPUT_NAME ${name})
    endif()
    if(NOT ARG_VISIBILITY)
        set(ARG_VISIBILITY hidden)
    endif()

    if(ARG_KIND STREQUAL "LIBRARY")
        add_library(${name} SHARED ${ARG_SOURCES})
        set_target_properties(${name} PROPERTIES PREFIX "")
    elseif(ARG_KIND STREQUAL "PROGRAM")
        add_executable(${name} ${ARG_SOURCES})
    else()
        message(FATAL_ERROR "add_deliverable(${name}): KIND is LIBRARY or PROGRAM, not ${ARG_KIND}")
    endif()
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME}
        CXX_VISIBILITY_PRESET ${ARG_VISIBILITY} VISIBILITY_INLINES_HIDDEN ON)
    if(ARG_RESOURCES)
        host_add_resources(${name} ${ARG_RESOURCES})
    endif()

    target_export_list(${name} ${ARG_EXPORTS})

    target_install_manifest(${name} ${ARG_MANIFEST})
endfunction()

# target_export_list(TARGET LIST)
#
# LIST (relative to the calling directory) names, one a line ('#' starts a comment line), every
# name that TARGET, a shared library or a program, exports, and nothing else leaves it: for a
# the list becomes the linker's version script (global: the names; local: *), and a program is
# told to export the names as well. With the tests, TARGET_exports holds the built file to the list
# (cmake/CheckExports.cmake).
function(target_export_list target list)
    get_filename_component(list ${list} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
    file(STRINGS ${list} names REGEX "^[^# \t]")
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
        set(kind LIBRARY)
    elseif(type STREQUAL "EXECUTABLE")
        # A program too: without the script the linker exports from it every instance of a
        # standard library template that a library of the link defines as well.
        set(kind PROGRAM)
        foreach(symbol ${names})
            target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=${symbol}")
        endforeach()
    else()
        message(FATAL_ERROR "target_export_list(${target}): not a shared library or a program")
    endif()
    set(global)
    if(names)
        list(JOIN names ";\n        " global)
        set(global "    global:\n        ${global};\n")
    endif()
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    file(CONFIGURE OUTPUT ${map} CONTENT "{\n${global}    local: *;\n};\n")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
    if(HOST_TESTS)
        add_test(NAME ${target}_exports
            COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DLIST=${list} -DKIND=${kind}
                    -DCXX=${CMAKE_CXX_COMPILER} -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
    endif()
endfunction()

# target_install_manifest(TARGET MANIFEST [NAME name])
#
# MANIFEST (relative to the calling directory) says what installing TARGET puts on a device, in
# the INI form that `hostctl install` reads (host/tools/hostctl_manifest.cpp). The build places
# it in share/manifests/TARGET.manifest (or NAME.manifest: a second manifest of one target, for
# another package) with the built file's place added as [Built] File=.
function(target_install_manifest target manifest)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "" "NAME" "")
    if(NOT ARG_NAME)
        set(ARG_NAME ${target})
    endif()
    get_filename_component(manifest ${manifest} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
    file(READ ${manifest} text)
    file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${manifest})
    set(built "$<PATH:RELATIVE_PATH,$<TARGET_FILE:${target}>,${CMAKE_BINARY_DIR}>")
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/share/manifests/${ARG_NAME}.manifest
         CONTENT "; Placed by the build from ${source}.\n[Built]\nFile=${built}\n\n${text}")
endfunction()
