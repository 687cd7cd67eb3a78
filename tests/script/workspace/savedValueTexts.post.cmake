include(${CMAKE_CURRENT_LIST_DIR}/fileChecks.cmake)
foreach(name word escapes list number bool func)
  expectFile(${name} ${CMAKE_CURRENT_LIST_DIR}/savedValueTexts.expected/${name})
endforeach()
