# the other signals that end a run do the same, with their own status
foreach(pair "TERM;143" "HUP;129")
  list(GET pair 0 signal)
  list(GET pair 1 expectedStatus)
  file(REMOVE ${WORK}/ready)
  execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../../launch.sh signal ${signal} -- ${QUILL}
                          prog.quill
                  WORKING_DIRECTORY ${WORK} INPUT_FILE ${WORK}/.stdin
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expectedStatus OR NOT out STREQUAL "before\n" OR NOT err STREQUAL "")
    string(APPEND failures "SIG${signal}: status ${status}, output '${out}', error '${err}'\n")
  endif()
endforeach()
