# cmake -DSOURCE=... -DBUILD=... -P build.cmake: configures (once) and builds the fuzz targets
# with clang in BUILD.
if(NOT EXISTS ${BUILD}/CMakeCache.txt)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja -DCMAKE_BUILD_TYPE=Debug
                -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DHOST_FUZZ=ON
                -DHOST_TESTS=OFF
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "configuring the fuzz build failed")
    endif()
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${BUILD} -j2 --target fuzz_provisioning fuzz_trace fuzz_proxy_request
            fuzz_delta_decode fuzz_cache_index fuzz_cache_replies fuzz_page_cache fuzz_login
            fuzz_log_store
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building the fuzz targets failed")
endif()
