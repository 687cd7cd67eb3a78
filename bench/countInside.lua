local qnum = require("quillnum")

local n, count = @N@, 0
while n ~= 0 do
  count = count + 1
  n = n - 1
end
print(qnum(count))
