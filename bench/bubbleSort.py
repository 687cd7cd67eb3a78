from quillnum import qnum


def numbers(n, x):
    l = []
    for i in range(n):
        x = (x * 75 + 74) % 65537
        l.append(x)
    return l


def bubble(a):
    for m in range(len(a) - 1, 0, -1):
        for j in range(m):
            if a[j] > a[j + 1]:
                a[j], a[j + 1] = a[j + 1], a[j]
    return a


acc = 0
for k in range(1, @LISTS@ + 1):
    a = bubble(numbers(@N@, k))
    acc += sum(a[i] * i for i in range(len(a)))
print(qnum(acc))
