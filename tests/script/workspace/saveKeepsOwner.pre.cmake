# only root can give a file to someone else; another user saves over a file of its own
file(WRITE ${WORK}/ws "make \"old 1\n")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid EQUAL 0)
  execute_process(COMMAND chown nobody:nogroup ${WORK}/ws)
  set(expectedOwner "nobody:nogroup")
else()
  execute_process(COMMAND stat -c %U:%G ${WORK}/ws OUTPUT_VARIABLE expectedOwner
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
