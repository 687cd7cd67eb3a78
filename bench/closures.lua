local qnum = require("quillnum")

local function adder(k)
  return function(x) return x + k end
end

local function five(g, x)
  return g(g(g(g(g(x)))))
end

local acc = 0
for i = 1, @N@ do
  for j = 1, 1000 do
    acc = acc + five(adder(j), 0)
  end
end
print(qnum(acc))
