from quillnum import qnum

n, i, acc = @N@, 1, 0
while i <= n:
    acc += i
    i += 1
print(qnum(acc))
