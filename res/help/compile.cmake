# Runs chmcmd on a help project and fails on any warning as well as on an
# error: chmcmd only warns about a link to a page that does not exist, and a
# manual with a dead link must not ship.
# Usage: cmake -DCHMCMD=<chmcmd> -DPROJECT=<file.hhp> -P compile.cmake
execute_process(
  COMMAND "${CHMCMD}" "${PROJECT}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR output MATCHES "Warning:")
  message(FATAL_ERROR "chmcmd could not compile ${PROJECT} cleanly:\n${output}")
endif()
