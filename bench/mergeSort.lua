-- Recursive halving as in the quill script; the merge loop takes first and
-- butfirst (a copy of the rest) of its two lists.

local function numbers(n, x)
  local l = {}
  for i = 1, n do
    x = (x * 75 + 74) % 65537
    l[i] = x
  end
  return l
end

local function butfirst(l)
  return table.move(l, 2, #l, 1, {})
end

local function merge(a, b)
  local out = {}
  while #a > 0 and #b > 0 do
    if a[1] < b[1] then
      out[#out + 1] = a[1]
      a = butfirst(a)
    else
      out[#out + 1] = b[1]
      b = butfirst(b)
    end
  end
  table.move(a, 1, #a, #out + 1, out)
  table.move(b, 1, #b, #out + 1, out)
  return out
end

local function msort(l)
  if #l < 2 then
    return l
  end
  local h = #l // 2
  return merge(msort(table.move(l, 1, h, 1, {})), msort(table.move(l, h + 1, #l, 1, {})))
end

local n = @N@
local s = msort(numbers(n, 1))
local samples = {}
for i = 1, n, n // 20 do
  samples[#samples + 1] = s[i]
end
print("[" .. table.concat(samples, " ") .. "]")
print(s[#s])
