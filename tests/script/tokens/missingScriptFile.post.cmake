# A script path that cannot be opened ends the run before anything is evaluated; the path is
# reported as typed. Arguments after the script path are ignored.
foreach(path missing.quill no/such/dir.quill)
  execute_process(COMMAND ${QUILL} ${path} WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "^panic: script: file error \\(${path}\\)\n")
    string(APPEND failures "${path}: status ${status}, output '${out}', error '${err}'\n")
  endif()
endforeach()
execute_process(COMMAND ${QUILL} prog.quill extra missing.quill WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "ran\n" OR NOT err STREQUAL "")
  string(APPEND failures "extra arguments: status ${status}, output '${out}', error '${err}'\n")
endif()
