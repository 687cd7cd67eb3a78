include(${CMAKE_CURRENT_LIST_DIR}/fileChecks.cmake)
expectFile(ws ${CMAKE_CURRENT_LIST_DIR}/saveStartingWorkspace.expected/ws)
expectEntries(ws)
