# a file its owner may only read, in a directory anyone may write (the launcher makes it so
# when it runs the program as nobody)
file(WRITE ${WORK}/ro "make \"old 1\n")
file(CHMOD ${WORK}/ro PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
