# Runs one script case and compares what it did with what was expected.
#   <case>.quill        the program, run as `quill prog.quill` in a fresh directory
#   <case>.out          exact standard output (absent: empty)
#   <case>.err          first line of standard error (present: exit status 2; absent: status 0)
#   <case>.in           standard input (absent: empty)
#   <case>.files/       files copied into the directory before the run
#   <case>.post.cmake   checks run afterwards, with WORK set to the directory
# A case whose name begins with "stdin" is fed to standard input with no script argument.
get_filename_component(dir ${CASE} DIRECTORY)
get_filename_component(stem ${CASE} NAME_WE)
set(base ${dir}/${stem})

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(EXISTS ${base}.files)
  file(COPY ${base}.files/ DESTINATION ${WORK})
endif()
configure_file(${CASE} ${WORK}/prog.quill COPYONLY)

set(input ${WORK}/.stdin)
if(EXISTS ${base}.in)
  configure_file(${base}.in ${input} COPYONLY)
else()
  file(WRITE ${input} "")
endif()
set(args prog.quill)
if(stem MATCHES "^stdin")
  configure_file(${CASE} ${input} COPYONLY)
  set(args "")
endif()

execute_process(COMMAND ${QUILL} ${args}
                WORKING_DIRECTORY ${WORK}
                INPUT_FILE ${input}
                OUTPUT_FILE ${WORK}/.stdout
                ERROR_FILE ${WORK}/.stderr
                RESULT_VARIABLE status)

set(failures "")
set(expectedOut ${WORK}/.expected)
if(EXISTS ${base}.out)
  configure_file(${base}.out ${expectedOut} COPYONLY)
else()
  file(WRITE ${expectedOut} "")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expectedOut} ${WORK}/.stdout
                RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff -u ${expectedOut} ${WORK}/.stdout OUTPUT_VARIABLE diffText)
  string(APPEND failures "standard output differs:\n${diffText}\n")
endif()

file(READ ${WORK}/.stderr errText)
string(REGEX REPLACE "\n.*" "" errLine "${errText}")
if(EXISTS ${base}.err)
  file(READ ${base}.err expectedErr)
  string(REGEX REPLACE "\n.*" "" expectedErr "${expectedErr}")
  if(NOT status EQUAL 2)
    string(APPEND failures "exit status ${status}, expected 2\n")
  endif()
  if(NOT errLine STREQUAL expectedErr)
    string(APPEND failures "standard error: '${errLine}'\n      expected: '${expectedErr}'\n")
  endif()
else()
  if(NOT status EQUAL 0)
    string(APPEND failures "exit status ${status}, expected 0\n")
  endif()
  if(NOT errText STREQUAL "")
    string(APPEND failures "unexpected standard error: '${errText}'\n")
  endif()
endif()

if(EXISTS ${base}.post.cmake)
  include(${base}.post.cmake)
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${CASE}\n${failures}")
endif()
