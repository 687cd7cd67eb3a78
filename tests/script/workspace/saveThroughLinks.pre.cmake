# direct -> target; twice -> sub/hop -> ../other (read from sub); dangling -> fresh, not there
file(WRITE ${WORK}/target "old\n")
file(WRITE ${WORK}/other "old\n")
file(MAKE_DIRECTORY ${WORK}/sub)
file(CREATE_LINK target ${WORK}/direct SYMBOLIC)
file(CREATE_LINK ../other ${WORK}/sub/hop SYMBOLIC)
file(CREATE_LINK sub/hop ${WORK}/twice SYMBOLIC)
file(CREATE_LINK fresh ${WORK}/dangling SYMBOLIC)
