-- first is l[1] and butfirst a copy of the rest, as in the quill script.
local qnum = require("quillnum")

local function butfirst(l)
  return table.move(l, 2, #l, 1, {})
end

local function build(n)
  local l = {}
  for i = 1, n do
    l = table.move(l, 1, #l, 1, {})
    l[#l + 1] = i
  end
  return l
end

local function total(l)
  local s = 0
  while #l > 0 do
    s = s + l[1]
    l = butfirst(l)
  end
  return s
end

local function reverse(l)
  local r = {}
  while #l > 0 do
    r = table.move(r, 1, #r, 2, { l[1] })
    l = butfirst(l)
  end
  return r
end

local acc = 0
for r = 1, @ROUNDS@ do
  local l = build(@N@)
  acc = acc + total(l) + reverse(l)[1]
end
print(qnum(acc))
