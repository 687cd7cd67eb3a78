# A word of a million bytes is delivered whole, from a script file and from standard input.
string(REPEAT "w" 1000000 long)
file(WRITE ${WORK}/long.quill "print \"${long}\nprint \"after\n")
foreach(how file stdin)
  if(how STREQUAL "file")
    execute_process(COMMAND ${QUILL} long.quill WORKING_DIRECTORY ${WORK}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  else()
    execute_process(COMMAND ${QUILL} WORKING_DIRECTORY ${WORK} INPUT_FILE ${WORK}/long.quill
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  endif()
  if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL "${long}\nafter\n")
    string(LENGTH "${out}" length)
    string(APPEND failures "${how}: status ${status}, ${length} bytes out, error '${err}'\n")
  endif()
endforeach()
