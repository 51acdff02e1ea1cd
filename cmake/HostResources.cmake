# host_add_resources(TARGET SCRIPT [INCLUDE dir...])
#
# Compiles the resource script SCRIPT (relative to the calling directory) with rcgen at build
# time and builds the resulting table into TARGET, which then exports it as HostResourceTable
# for the host's FindResource and LoadString. Files the script includes or reads are tracked,
# so editing a header of ids or an image rebuilds the table. An executable exports the table
# symbol too, so that its own resources are found through GetModuleHandle(NULL).
function(host_add_resources target script)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "INCLUDE")
    get_filename_component(source ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(stem ${script} NAME_WE)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_resources.cpp)
    set(includes)
    foreach(dir ${ARG_INCLUDE})
        get_filename_component(dir ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND includes -I ${dir})
    endforeach()
    add_custom_command(
        OUTPUT ${output}
        COMMAND rcgen ${includes} --depfile ${output}.d -o ${output} ${source}
        DEPENDS rcgen ${source}
        DEPFILE ${output}.d
        COMMENT "Compiling resources ${script} for ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
    # The generated source includes "host/resource_table.h", which the target has from host.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=HostResourceTable")
    endif()
endfunction()
