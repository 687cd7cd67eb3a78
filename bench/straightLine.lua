local qnum = require("quillnum")

local x = 0
@LINES@
print(qnum(x))
