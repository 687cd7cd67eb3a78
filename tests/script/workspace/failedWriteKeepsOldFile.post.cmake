include(${CMAKE_CURRENT_LIST_DIR}/fileChecks.cmake)
set(expected ${CMAKE_CURRENT_LIST_DIR}/failedWriteKeepsOldFile.expected/ws)
expectFile(ws ${expected})
# with no room for a single byte every write fails; the old file must survive whole
runWith("trap '' XFSZ; ulimit -f 0" again)
if(NOT runStatus EQUAL 2 OR NOT runErr STREQUAL "panic: save: file error (ws)\n" OR
   NOT runOut STREQUAL "")
  string(APPEND failures "failing save: status ${runStatus}, output '${runOut}', error '${runErr}'\n")
endif()
expectFile(ws ${expected})
expectEntries(ws again)
