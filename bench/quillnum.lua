-- Whole numbers as quill prints them: shortest digits, exponent form from 1e6 up.
return function(n)
  local digits = string.format("%d", math.abs(math.tointeger(n)))
  local sign = n < 0 and "-" or ""
  if #digits <= 6 then
    return sign .. digits
  end
  local kept = digits:gsub("0+$", "")
  local fraction = #kept > 1 and ("." .. kept:sub(2)) or ""
  return string.format("%s%s%se+%02d", sign, kept:sub(1, 1), fraction, #digits - 1)
end
