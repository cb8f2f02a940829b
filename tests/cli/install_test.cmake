# Installs the build tree into a fresh prefix and builds two clients against it, one with
# pkg-config and one with find_package(tessel32), then runs them and the installed programs.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCLIENT=client.c -DC_COMPILER=... -DSANITIZE=ON|OFF -P
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGV}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect_output what expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "${what} printed \"${out}\", not \"${expected}\"")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(installed bin/tessel bin/readwell bin/LUMENOR.HLP include/tessel32.h
        lib/libtessel32.so.0 share/man/man1/tessel.1 share/applications/lumenor.desktop
        share/pixmaps/lumenor.xpm lib/pkgconfig/tessel32.pc lib/cmake/tessel32/tessel32Config.cmake)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
run(${prefix}/bin/tessel --help)

# An instrumented library needs instrumented clients.
set(sanitizer_flags "")
if(SANITIZE)
  set(sanitizer_flags -fsanitize=address,undefined)
endif()
set(expected "records=2 hits=1 stem=index\n")

set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags --libs tessel32)
separate_arguments(pkg_flags UNIX_COMMAND "${out}")
run(${C_COMPILER} ${CLIENT} ${pkg_flags} ${sanitizer_flags} -Wl,-rpath,${prefix}/lib
    -o ${WORK_DIR}/pkg_config_client)
run(${WORK_DIR}/pkg_config_client ${WORK_DIR}/pkg.ix)
expect_output("the pkg-config client" "${expected}")

set(project ${WORK_DIR}/find_package)
file(MAKE_DIRECTORY ${project})
file(COPY ${CLIENT} DESTINATION ${project})
file(WRITE ${project}/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.16)\nproject(client C)\n"
  "find_package(tessel32 0.1 REQUIRED)\n"
  "add_executable(client client.c)\ntarget_link_libraries(client PRIVATE tessel32::tessel32)\n")
string(REPLACE ";" " " sanitizer_flag_text "${sanitizer_flags}")
run(${CMAKE_COMMAND} -S ${project} -B ${project}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${sanitizer_flag_text}")
run(${CMAKE_COMMAND} --build ${project}/build)
run(${project}/build/client ${WORK_DIR}/cmake.ix)
expect_output("the find_package client" "${expected}")
file(REMOVE_RECURSE ${WORK_DIR})
