# ws and other are one file; replacing ws would leave other with the old text
file(WRITE ${WORK}/ws "make \"old 1\n")
file(CREATE_LINK ${WORK}/ws ${WORK}/other)
