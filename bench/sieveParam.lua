-- cross takes the table of flags as a parameter, marks every step-th from j
-- on and returns it; indexes count from 0 as in the quill script: position k
-- is flags[k + 1].
local qnum = require("quillnum")

local function cross(flags, j, step, n)
  for k = j, n - 1, step do
    flags[k + 1] = false
  end
  return flags
end

local function sieve(flags, n)
  local i = 2
  while i * i < n do
    if flags[i + 1] then
      flags = cross(flags, i * i, i, n)
    end
    i = i + 1
  end
  return flags
end

local n = @N@
local flags = {}
for k = 1, n do
  flags[k] = true
end
flags[1], flags[2] = false, false
local count = 0
for _, f in ipairs(sieve(flags, n)) do
  if f then
    count = count + 1
  end
end
print(qnum(count))
