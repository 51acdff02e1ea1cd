# cmake -DSOURCE=<repository> -P private_headers.cmake: fails when a source outside host/
# includes a private header of the host layer (anything under host/src), by any path.
file(GLOB_RECURSE sources
    ${SOURCE}/client/*.cpp ${SOURCE}/client/*.h ${SOURCE}/platform/*.cpp ${SOURCE}/platform/*.h
    ${SOURCE}/transport/*.cpp ${SOURCE}/transport/*.h ${SOURCE}/dialer/*.cpp ${SOURCE}/dialer/*.h
    ${SOURCE}/desktop/*.cpp ${SOURCE}/desktop/*.h ${SOURCE}/setup/*.cpp ${SOURCE}/setup/*.h
    ${SOURCE}/wizard/*.cpp ${SOURCE}/wizard/*.h ${SOURCE}/tests/*.cpp ${SOURCE}/tests/*.h
    ${SOURCE}/bench/*.cpp ${SOURCE}/bench/*.h)
file(GLOB private_folders LIST_DIRECTORIES true ${SOURCE}/host/src/*)
set(names)
foreach(folder ${private_folders})
    if(IS_DIRECTORY ${folder})
        get_filename_component(name ${folder} NAME)
        list(APPEND names ${name})
    endif()
endforeach()
list(JOIN names "|" alternatives)
set(bad 0)
foreach(file ${sources})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
        if(line MATCHES "host/src/" OR line MATCHES "[\"</](${alternatives})/[A-Za-z0-9_]+\\.h[\">]")
            message(SEND_ERROR "${file}: includes a private host header: ${line}")
            set(bad 1)
        endif()
    endforeach()
endforeach()
if(bad)
    message(FATAL_ERROR "private host headers included outside the host layer")
endif()
message(STATUS "no private host header is included outside the host layer")
