# first is w[0] and butfirst the copy w[1:], as in the quill script.
from quillnum import qnum


def grow(n, src):
    w = ""
    for i in range(n):
        w = w + src[0]
        src = src[1:] + src[0]
    return w


def count(w):
    acc = 0
    while w:
        if w[0] == "a":
            acc += 1
        w = w[1:]
    return acc


acc = 0
for r in range(@ROUNDS@):
    acc += count(grow(@N@, "abcdeghijk"))
print(qnum(acc))
