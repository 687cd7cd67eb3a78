from quillnum import qnum

x = 0
@LINES@
print(qnum(x))
