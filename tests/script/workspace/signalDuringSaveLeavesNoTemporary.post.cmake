include(${CMAKE_CURRENT_LIST_DIR}/fileChecks.cmake)
# the size of the workspace comes from a file, so that the fuzzing, which starts from this
# program, does not spend its time on saves of a large one
# the signal comes while saves of a large workspace follow one another, most likely in the middle
# of one; whenever it comes, the temporary file of that save is gone with the process
expectEntries(ready size ws)
foreach(pair "TERM;143" "HUP;129")
  list(GET pair 0 signal)
  list(GET pair 1 expectedStatus)
  file(REMOVE ${WORK}/ready)
  execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../../launch.sh signal ${signal} -- ${QUILL}
                          prog.quill
                  WORKING_DIRECTORY ${WORK} INPUT_FILE ${WORK}/.stdin
                  RESULT_VARIABLE status)
  if(NOT status EQUAL expectedStatus)
    string(APPEND failures "SIG${signal}: status ${status}, expected ${expectedStatus}\n")
  endif()
  expectEntries(ready size ws)
endforeach()
