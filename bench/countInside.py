from quillnum import qnum

n, count = @N@, 0
while n != 0:
    count += 1
    n -= 1
print(qnum(count))
