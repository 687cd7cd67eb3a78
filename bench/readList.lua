-- Sums the numbers of the data lines on standard input, five a line.
local qnum = require("quillnum")

local total = 0
for line in io.lines() do
  for field in line:gmatch("%S+") do
    total = total + tonumber(field)
  end
end
print(qnum(total))
