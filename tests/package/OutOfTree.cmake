# Installs the build into a fresh prefix, builds a tiny plug-in and its
# checker out of tree against that prefix, and runs the checker.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# A cross build's author builds with the same toolchain file, and the checker
# runs behind the same emulator as the suite's programs.
set(cross)
if(TOOLCHAIN_FILE)
  set(cross -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
separate_arguments(launcher UNIX_COMMAND "${CHILD_LAUNCHER}")
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DKELVO_SANITIZE=${KELVO_SANITIZE}
    ${cross})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j2)
run(${launcher} ${WORK_DIR}/build/tiny_pen_check ${WORK_DIR}/build/libKelvoTinyPen.so)
message("${last_output}")
