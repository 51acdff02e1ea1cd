# cmake -DSOURCE=<repository> -P private_headers.cmake: fails when a source includes a private
# header of a library it is not part of, by any path: the host layer's (host/src) from outside
# host/src and the host's build tools, the class framework's (host/afx/src) from outside
# host/afx/src.
#
# An include names a private header when it leads to the header itself: resolved from the
# including file's folder, or as the tail of the header's real path ("user/queue.h",
# "src/user/queue.h", "host/src/user/queue.h") unless a folder above the including file holds a
# file of that path (a product's own "shell/Foo.h" is not the host's, even though the host has a
# folder named shell). A folder name alone never counts.
cmake_minimum_required(VERSION 3.20)

function(sources_under out)
    set(found)
    foreach(dir ${ARGN})
        file(GLOB_RECURSE files ${SOURCE}/${dir}/*.cpp ${SOURCE}/${dir}/*.h)
        list(APPEND found ${files})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every tail of a header's path that holds at least one folder: the ways to name it from some
# include folder.
function(tails_of headers out)
    set(tails)
    foreach(header ${headers})
        file(RELATIVE_PATH rest ${SOURCE} ${header})
        string(FIND "${rest}" "/" slash)
        while(slash GREATER -1)
            list(APPEND tails ${rest})
            math(EXPR slash "${slash} + 1")
            string(SUBSTRING "${rest}" ${slash} -1 rest)
            string(FIND "${rest}" "/" slash)
        endwhile()
    endforeach()
    set(${out} ${tails} PARENT_SCOPE)
endfunction()

# Reports (and counts in `bad`) every include of one of `headers` in `files`; `owner` names the
# library whose headers they are.
function(check_includes owner headers files)
    tails_of("${headers}" tails)
    set(found 0)
    foreach(file ${files})
        get_filename_component(folder ${file} DIRECTORY)
        file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line ${lines})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" path
                                 "${line}")
            get_filename_component(resolved ${path} ABSOLUTE BASE_DIR ${folder})
            set(private FALSE)
            if(resolved IN_LIST headers)
                set(private TRUE)
            else()
                string(REGEX REPLACE "^(\\.\\.?/)+" "" tail "${path}")
                if(tail IN_LIST tails)
                    set(private TRUE)
                    # The including file's own tree may hold that path: then it is that file.
                    set(above ${folder})
                    cmake_path(IS_PREFIX SOURCE "${above}" NORMALIZE within)
                    while(within)
                        if(EXISTS ${above}/${tail} AND NOT ${above}/${tail} IN_LIST headers)
                            set(private FALSE)
                            break()
                        endif()
                        get_filename_component(above ${above} DIRECTORY)
                        cmake_path(IS_PREFIX SOURCE "${above}" NORMALIZE within)
                    endwhile()
                endif()
            endif()
            if(private)
                message(SEND_ERROR "${file}: includes a private header of ${owner}: ${line}")
                set(found 1)
            endif()
        endforeach()
    endforeach()
    if(found)
        set(bad 1 PARENT_SCOPE)
    endif()
endfunction()

set(bad 0)
set(products client platform transport dialer desktop setup wizard tests bench)

file(GLOB_RECURSE host_private ${SOURCE}/host/src/*.h)
sources_under(outside_host ${products} host/include host/afx host/modules)
check_includes("the host layer (host/src)" "${host_private}" "${outside_host}")

file(GLOB_RECURSE afx_private ${SOURCE}/host/afx/src/*.h)
sources_under(outside_afx ${products} host/include host/src host/tools host/modules
              host/afx/include)
check_includes("the class framework (host/afx/src)" "${afx_private}" "${outside_afx}")

if(bad)
    message(FATAL_ERROR "private headers included outside their library")
endif()
message(STATUS "no private header of the host layer or the class framework is included outside it")
