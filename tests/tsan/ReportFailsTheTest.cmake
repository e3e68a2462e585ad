# Runs the race probe under the caller's TSAN_OPTIONS (the stage's) and
# fails unless the report ended it with ThreadSanitizer's exit status 66.
execute_process(COMMAND ${PROBE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT err MATCHES "WARNING: ThreadSanitizer: data race")
  message(FATAL_ERROR "no data race report (TSAN_OPTIONS=$ENV{TSAN_OPTIONS}):\n${out}\n${err}")
endif()
if(out MATCHES "did not end the process")
  message(FATAL_ERROR "the report did not halt the process; set halt_on_error=1 (TSAN_OPTIONS=$ENV{TSAN_OPTIONS})")
endif()
if(NOT status EQUAL 66)
  message(FATAL_ERROR "exit status ${status} after a report, not 66 (TSAN_OPTIONS=$ENV{TSAN_OPTIONS})")
endif()
message(STATUS "a report ends the test with status 66")
