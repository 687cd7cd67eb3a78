from quillnum import qnum


def adder(k):
    return lambda x: x + k


def five(g, x):
    return g(g(g(g(g(x)))))


acc = 0
for i in range(@N@):
    for j in range(1, 1001):
        acc += five(adder(j), 0)
print(qnum(acc))
