# Each line's function captures a copy of the environment holding the one before: one chain of
# captures, freed at exit. As long as a few seconds allow; sanitized builds run ten times slower.
if(SANITIZED)
  set(links 50000)
else()
  set(links 500000)
endif()
string(REPEAT "make \"g [[] [return 1]]\n" ${links} lines)
file(WRITE ${WORK}/chain "${lines}")
