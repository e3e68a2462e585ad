# kelvo_add_pen_check(<plug-in target> PEN <pen name> [NAME <test name>]
#                     [TIMEOUT <seconds>] [ARGS <kelvo-pen-check options>...])
#
# Adds a CTest test that runs kelvo-pen-check on the plug-in <target> builds,
# taken from the folder the target's file is built in, as the pen <pen name>
# (a row of the registry's table, e.g. Crayon). The test fails when a check
# fails; its output is the check's table. TIMEOUT bounds the whole run
# (default 600 s); kelvo-pen-check's own --timeout bounds each check.
#
# KELVO_PEN_CHECK names the command; a package built without the Java side
# has none, and the function then adds no test and says so.
function(kelvo_add_pen_check target)
  cmake_parse_arguments(PARSE_ARGV 1 check "" "PEN;NAME;TIMEOUT" "ARGS")
  if(NOT check_PEN)
    message(FATAL_ERROR "kelvo_add_pen_check(${target}): PEN <pen name> is required")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "kelvo_add_pen_check: ${target} is not a target")
  endif()
  if(NOT KELVO_PEN_CHECK OR NOT EXISTS "${KELVO_PEN_CHECK}")
    message(WARNING "kelvo_add_pen_check(${target}): this KelvoPenCommon package has no kelvo-pen-check "
      "(built without the Java side); no test added")
    return()
  endif()
  if(NOT check_NAME)
    set(check_NAME pen_check.${check_PEN})
  endif()
  if(NOT check_TIMEOUT)
    set(check_TIMEOUT 600)
  endif()
  add_test(NAME ${check_NAME}
    COMMAND ${KELVO_PEN_CHECK} --pen ${check_PEN} --plugin-dir $<TARGET_FILE_DIR:${target}> ${check_ARGS})
  set_tests_properties(${check_NAME} PROPERTIES TIMEOUT ${check_TIMEOUT})
endfunction()
