# none of them is a workspace file: a directory, a pipe that nobody writes to, a device by a link
file(MAKE_DIRECTORY ${WORK}/folder)
execute_process(COMMAND mkfifo ${WORK}/pipe)
file(CREATE_LINK /dev/null ${WORK}/device SYMBOLIC)
