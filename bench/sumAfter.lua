local qnum = require("quillnum")

local n, i, acc = @N@, 1, 0
while i <= n do
  acc = acc + i
  i = i + 1
end
print(qnum(acc))
