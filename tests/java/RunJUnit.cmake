# Runs one JUnit 4 class on the VM with the JNI checker and fails on a test
# failure, on any warning the checker (or the VM) prints, and on a crash
# report (hs_err file) the VM leaves, which goes into ERROR_DIR rather than
# the working directory.
#   cmake -DJAVA=... -DCLASSPATH=... -DLIBRARY_DIR=... -DPRELOAD=... -DHOOKS=...
#         -DTEST_CLASS=... -DERROR_DIR=... -P RunJUnit.cmake
file(REMOVE_RECURSE ${ERROR_DIR})
file(MAKE_DIRECTORY ${ERROR_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${PRELOAD}
          ${JAVA} -Xcheck:jni -Djava.awt.headless=true -XX:ErrorFile=${ERROR_DIR}/hs_err_pid%p.log
          -Djava.library.path=${LIBRARY_DIR} -Dkelvo.test.hooks=${HOOKS}
          -cp ${CLASSPATH} org.junit.runner.JUnitCore ${TEST_CLASS}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE result)
message("${output}")
file(GLOB crash_reports ${ERROR_DIR}/hs_err_pid*.log)
if(crash_reports)
  list(GET crash_reports 0 first_report)
  file(STRINGS ${first_report} report_head LIMIT_COUNT 40)
  list(JOIN report_head "\n" report_head)
  message(FATAL_ERROR "${TEST_CLASS}: the VM crashed and left ${crash_reports}:\n${report_head}")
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
