# first is l[0] and butfirst the copy l[1:], as in the quill script.
from quillnum import qnum


def build(n):
    l = []
    for i in range(1, n + 1):
        l = l + [i]
    return l


def total(l):
    s = 0
    while l:
        s += l[0]
        l = l[1:]
    return s


def reverse(l):
    r = []
    while l:
        r = [l[0]] + r
        l = l[1:]
    return r


acc = 0
for r in range(@ROUNDS@):
    l = build(@N@)
    acc += total(l) + reverse(l)[0]
print(qnum(acc))
