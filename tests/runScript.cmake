# Runs one script case and compares what it did with what was expected.
#   <case>.quill        the program, run as `quill prog.quill` in a fresh directory
#   <case>.out          exact standard output (absent: empty)
#   <case>.err          first line of standard error (present: exit status 2; absent: status 0)
#   <case>.warnings     the warning lines of standard error, exactly (absent: none)
#   <case>.in           standard input (absent: empty)
#   <case>.files/       files copied into the directory before the run
#   <case>.pre.cmake    steps run before the run, with WORK set to the directory
#   <case>.launch       how launch.sh runs the program: its mode and argument on one line
#   <case>.status       the exit status expected instead, as a shell shows it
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
if(EXISTS ${base}.pre.cmake)
  include(${base}.pre.cmake)
endif()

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

set(launcher "")
if(EXISTS ${base}.launch)
  file(STRINGS ${base}.launch launch LIMIT_COUNT 1)
  separate_arguments(launch)
  set(launcher sh ${CMAKE_CURRENT_LIST_DIR}/launch.sh ${launch} --)
endif()

execute_process(COMMAND ${launcher} ${QUILL} ${args}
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
set(expectedStatus 0)
if(EXISTS ${base}.err)
  set(expectedStatus 2)
endif()
if(EXISTS ${base}.status)
  file(STRINGS ${base}.status expectedStatus LIMIT_COUNT 1)
endif()
if(NOT status EQUAL expectedStatus)
  string(APPEND failures "exit status ${status}, expected ${expectedStatus}\n")
endif()
# a semicolon would split the list of matches: it is held as a mark while they are joined
string(REPLACE ";" "<semicolon>" markedErr "${errText}")
string(REGEX MATCHALL "(^|\n)warning: [^\n]*" warnLines "${markedErr}")
string(JOIN "" warnText ${warnLines})
string(REPLACE "<semicolon>" ";" warnText "${warnText}")
string(REGEX REPLACE "^\n" "" warnText "${warnText}")
set(expectedWarnings "")
if(EXISTS ${base}.warnings)
  file(READ ${base}.warnings expectedWarnings)
  string(REGEX REPLACE "\n$" "" expectedWarnings "${expectedWarnings}")
endif()
if(NOT warnText STREQUAL expectedWarnings)
  string(APPEND failures "warnings: '${warnText}'\n expected: '${expectedWarnings}'\n")
endif()
if(EXISTS ${base}.err)
  file(READ ${base}.err expectedErr)
  string(REGEX REPLACE "\n.*" "" expectedErr "${expectedErr}")
  if(NOT errLine STREQUAL expectedErr)
    string(APPEND failures "standard error: '${errLine}'\n      expected: '${expectedErr}'\n")
  endif()
else()
  string(REGEX REPLACE "(^|\n)warning: [^\n]*" "" otherErr "${errText}")
  if(NOT otherErr STREQUAL "" AND NOT otherErr STREQUAL "\n")
    string(APPEND failures "unexpected standard error: '${errText}'\n")
  endif()
endif()

if(EXISTS ${base}.post.cmake)
  include(${base}.post.cmake)
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${CASE}\n${failures}")
endif()
