local qnum = require("quillnum")

local function numbers(n, x)
  local l = {}
  for i = 1, n do
    x = (x * 75 + 74) % 65537
    l[i] = x
  end
  return l
end

-- Indexes count from 0 as in the quill script: element j is a[j + 1].
local function bubble(a)
  for m = #a - 1, 1, -1 do
    for j = 0, m - 1 do
      if a[j + 1] > a[j + 2] then
        a[j + 1], a[j + 2] = a[j + 2], a[j + 1]
      end
    end
  end
  return a
end

local acc = 0
for k = 1, @LISTS@ do
  local a = bubble(numbers(@N@, k))
  for i = 0, #a - 1 do
    acc = acc + a[i + 1] * i
  end
end
print(qnum(acc))
