# The same steps as the quill script: bind N names, write them as a file of
# make lines, forget them, read the file back and sum the values.
from quillnum import qnum

n = @N@
names = {"pi": 3.14159}
for i in range(1, n + 1):
    names["v%d" % i] = i

with open("ws", "w") as f:
    for name, value in names.items():
        f.write('make "%s %s\n' % (name, value))
names.clear()

with open("ws") as f:
    for line in f:
        _, name, value = line.split()
        names[name[1:]] = float(value)

total = 0
for i in range(1, n + 1):
    total += names["v%d" % i]
print(qnum(total))
