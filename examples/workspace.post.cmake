# The example saves its workspace as the file shop in the directory it runs in; the test checks
# that the file is there and removes it.
if(EXISTS ${WORK}/shop)
  file(REMOVE ${WORK}/shop)
else()
  string(APPEND failures "no workspace file shop after the run\n")
endif()
