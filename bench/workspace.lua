-- The same steps as the quill script: bind N names, write them as a file of
-- make lines, forget them, read the file back and sum the values.
local qnum = require("quillnum")

local n = @N@
local names = { pi = 3.14159 }
for i = 1, n do
  names["v" .. i] = i
end

local f = assert(io.open("ws", "w"))
for name, value in pairs(names) do
  f:write('make "', name, " ", tostring(value), "\n")
end
f:close()
names = {}

for line in io.lines("ws") do
  local name, value = line:match('^make "(%S+) (%S+)$')
  names[name] = tonumber(value)
end

local total = 0
for i = 1, n do
  total = total + names["v" .. i]
end
print(qnum(total))
