-- One global variable per distinct word, named count_<word> through _G.
local qnum = require("quillnum")

local function text(n, x)
  local words = {}
  for i = 1, n do
    local y = x * 16807 % 2147483647
    x = y * 16807 % 2147483647
    words[i] = "w" .. (y % @WORDS@) * (x % @WORDS@) // @WORDS@
  end
  return words
end

for k = 0, @WORDS@ - 1 do
  _G["count_w" .. k] = 0
end
local distinct = {}
for _, w in ipairs(text(@N@, 1)) do
  local name = "count_" .. w
  if _G[name] == 0 then
    distinct[#distinct + 1] = w
  end
  _G[name] = _G[name] + 1
end
print(qnum(count_w0))
print(qnum(count_w1))
print(qnum(count_w10))
print(qnum(count_w100))
print(qnum(count_w1000))
print(qnum(_G["count_w" .. @WORDS@ - 1]))
print(qnum(#distinct))
print(distinct[1])
print(distinct[#distinct])
