-- The merge waits on its own recursive call, one level per element, and puts
-- the smaller first element in front of what the call gives back.
local qnum = require("quillnum")

local function randoms(n, x)
  local l = {}
  for i = 1, n do
    x = x * 16807 % 2147483647
    l[i] = x
  end
  return l
end

local function butfirst(l)
  return table.move(l, 2, #l, 1, {})
end

local function merge(a, b)
  if #a == 0 then
    return b
  end
  if #b == 0 then
    return a
  end
  local rest
  if b[1] < a[1] then
    rest = merge(a, butfirst(b))
    table.insert(rest, 1, b[1])
  else
    rest = merge(butfirst(a), b)
    table.insert(rest, 1, a[1])
  end
  return rest
end

local function sort(l)
  if #l < 2 then
    return l
  end
  local half = #l // 2
  return merge(sort(table.move(l, 1, half, 1, {})), sort(table.move(l, half + 1, #l, 1, {})))
end

local s = sort(randoms(@N@, 1))
local acc = 0
for _, x in ipairs(s) do
  acc = (acc * 31 + x) % 1000003
end
print(qnum(s[1]))
print(qnum(s[#s]))
print(qnum(acc))
