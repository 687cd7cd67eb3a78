# the pipe and the device are refused at once too, not waited on
foreach(name pipe device)
  file(WRITE ${WORK}/${name}.quill "load \"${name}\n")
  execute_process(COMMAND ${QUILL} ${name}.quill
                  WORKING_DIRECTORY ${WORK} INPUT_FILE ${WORK}/.stdin TIMEOUT 10
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  string(REGEX REPLACE "\n.*" "" err "${err}")
  if(NOT status EQUAL 2 OR NOT err STREQUAL "panic: load: file error (${name})")
    string(APPEND failures "load of ${name}: status ${status}, error '${err}'\n")
  endif()
endforeach()
