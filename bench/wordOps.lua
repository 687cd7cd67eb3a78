-- first is w:sub(1, 1) and butfirst the copy w:sub(2), as in the quill script.
local qnum = require("quillnum")

local function grow(n, src)
  local w = ""
  for i = 1, n do
    w = w .. src:sub(1, 1)
    src = src:sub(2) .. src:sub(1, 1)
  end
  return w
end

local function count(w)
  local acc = 0
  while #w > 0 do
    if w:sub(1, 1) == "a" then
      acc = acc + 1
    end
    w = w:sub(2)
  end
  return acc
end

local acc = 0
for r = 1, @ROUNDS@ do
  acc = acc + count(grow(@N@, "abcdeghijk"))
end
print(qnum(acc))
