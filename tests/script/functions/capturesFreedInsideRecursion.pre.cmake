# a chain of 50,000 captures, dropped at the bottom of a deep recursion
string(REPEAT "make \"g [[] [return 1]] " 50000 lines)
file(WRITE ${WORK}/chain "run [ ${lines}0 ]\n")
