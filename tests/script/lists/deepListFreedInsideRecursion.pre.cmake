# a list nested a million deep, bound in the call at the bottom and dropped when it returns
string(REPEAT "[" 1000000 opening)
string(REPEAT "]" 1000000 closing)
file(WRITE ${WORK}/deep "make \"l ${opening}${closing}\n")
