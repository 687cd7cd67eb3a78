for b = 0, @N@ - 1 do
  for i = b * 1000 + 1, (b + 1) * 1000 do
    print(i)
  end
end
