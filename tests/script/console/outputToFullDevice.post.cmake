# the run ends at the first write that fails, long before the end of the script
if(EXISTS ${WORK}/reached)
  string(APPEND failures "the run went on after a failed write\n")
endif()
