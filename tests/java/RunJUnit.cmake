# Runs one JUnit 4 class on the VM with the JNI checker and fails on a test
# failure or on any warning the checker (or the VM) prints.
#   cmake -DJAVA=... -DCLASSPATH=... -DLIBRARY_DIR=... -DPRELOAD=... -DHOOKS=...
#         -DTEST_CLASS=... -P RunJUnit.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${PRELOAD}
          ${JAVA} -Xcheck:jni -Djava.awt.headless=true
          -Djava.library.path=${LIBRARY_DIR} -Dkelvo.test.hooks=${HOOKS}
          -cp ${CLASSPATH} org.junit.runner.JUnitCore ${TEST_CLASS}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE result)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_CLASS}: the VM exited with ${result}")
endif()
string(REGEX MATCHALL "[^\n]*WARNING[^\n]*" warnings "${output}")
if(warnings)
  message(FATAL_ERROR "${TEST_CLASS}: the JNI checker warned:\n${warnings}")
endif()
if(NOT output MATCHES "\nOK \\([0-9]+ tests?\\)")
  message(FATAL_ERROR "${TEST_CLASS}: JUnit did not report success")
endif()
