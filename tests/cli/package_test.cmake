# Builds the Debian package of the build tree with cpack, checks what it holds, unpacks it
# and runs the packaged tessel. (A CI job installs it with dpkg -i; a test does not touch
# the machine's packages.)
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -P package_test.cmake
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                  WORKING_DIRECTORY ${WORK_DIR})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGV}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/out)
file(GLOB packages ${WORK_DIR}/out/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} packages: ${packages}")
endif()
run(dpkg-deb --contents ${packages})
foreach(expected usr/bin/tessel usr/bin/readwell usr/bin/LUMENOR.HLP usr/include/tessel32.h
        "usr/lib/libtessel32.so.0 ->" usr/share/man/man1/tessel.1
        usr/share/applications/lumenor.desktop usr/lib/pkgconfig/tessel32.pc)
  string(FIND "${out}" "./${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${expected}:\n${out}")
  endif()
endforeach()
run(dpkg-deb --field ${packages} Depends)
if(NOT out MATCHES "libc6")
  message(FATAL_ERROR "the package declares no library dependencies: ${out}")
endif()
run(dpkg-deb -x ${packages} ${WORK_DIR}/root)
run(${WORK_DIR}/root/usr/bin/tessel --help)
file(REMOVE_RECURSE ${WORK_DIR})
