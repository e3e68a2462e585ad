# Runs one JUnit 4 class on the VM with the JNI checker and fails on a test
# failure or on any warning the checker (or the VM) prints.
#   cmake -DJAVA=... -DCLASSPATH=... -DLIBRARY_DIR=... -DPRELOAD=... -DHOOKS=...
#         -DTEST_CLASS=... -DCRASH_DIR=... -P RunJUnit.cmake
# A VM that crashed writes its report into CRASH_DIR; any report there fails
# the test, whatever the exit status said.
file(REMOVE_RECURSE ${CRASH_DIR})
file(MAKE_DIRECTORY ${CRASH_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${PRELOAD}
          ${JAVA} -Xcheck:jni -Djava.awt.headless=true -XX:ErrorFile=${CRASH_DIR}/hs_err_pid%p.log
          -Djava.library.path=${LIBRARY_DIR} -Dkelvo.test.hooks=${HOOKS}
          -cp ${CLASSPATH} org.junit.runner.JUnitCore ${TEST_CLASS}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE result)
message("${output}")
file(GLOB crash_reports ${CRASH_DIR}/hs_err_pid*.log)
if(crash_reports)
  list(GET crash_reports 0 first_report)
  file(STRINGS ${first_report} report_head LIMIT_COUNT 40)
  list(JOIN report_head "\n" report_head)
  message(FATAL_ERROR "${TEST_CLASS}: the VM crashed (${crash_reports}):\n${report_head}")
endif()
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
