# Checks on the files a workspace case leaves behind; each one adds to `failures`.

# The file in the run directory holds exactly the bytes of the expected file beside the case.
function(expectFile name expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${WORK}/${name}
                  RESULT_VARIABLE differs)
  if(differs)
    execute_process(COMMAND diff -u ${expected} ${WORK}/${name} OUTPUT_VARIABLE diffText)
    set(failures "${failures}file ${name} differs from ${expected}:\n${diffText}\n" PARENT_SCOPE)
  endif()
endfunction()

# The permission bits of the file, as stat writes them in octal.
function(expectMode name mode)
  execute_process(COMMAND stat -c %a ${WORK}/${name} OUTPUT_VARIABLE actual
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT actual STREQUAL mode)
    set(failures "${failures}file ${name} has mode ${actual}, expected ${mode}\n" PARENT_SCOPE)
  endif()
endfunction()

# The run directory holds these entries and nothing else (no temporary file left behind).
function(expectEntries)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${WORK} ${WORK}/* ${WORK}/.*)
  set(expected .expected .stderr .stdin .stdout prog.quill ${ARGN})
  list(SORT entries)
  list(SORT expected)
  if(NOT entries STREQUAL expected)
    set(failures "${failures}directory holds '${entries}', expected '${expected}'\n" PARENT_SCOPE)
  endif()
endfunction()

# Runs a script of the run directory again through sh with a prefix of shell commands (a umask,
# a limit) and gives its status, standard output and the first line of standard error.
function(runWith prefix script)
  execute_process(COMMAND sh -c "${prefix}; exec \"$0\" ${script}" ${QUILL}
                  WORKING_DIRECTORY ${WORK}
                  INPUT_FILE ${WORK}/.stdin
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(runStatus ${status} PARENT_SCOPE)
  set(runOut "${out}" PARENT_SCOPE)
  # the panic line: the lines after it show where
  string(REGEX REPLACE "\n.*" "\n" err "${err}")
  set(runErr "${err}" PARENT_SCOPE)
endfunction()
