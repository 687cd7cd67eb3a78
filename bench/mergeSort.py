# Recursive halving as in the quill script; the merge loop takes first and
# butfirst (a copy l[1:]) of its two lists.


def numbers(n, x):
    l = []
    for i in range(n):
        x = (x * 75 + 74) % 65537
        l.append(x)
    return l


def merge(a, b):
    out = []
    while a and b:
        if a[0] < b[0]:
            out.append(a[0])
            a = a[1:]
        else:
            out.append(b[0])
            b = b[1:]
    return out + a + b


def msort(l):
    if len(l) < 2:
        return l
    h = len(l) // 2
    return merge(msort(l[:h]), msort(l[h:]))


n = @N@
s = msort(numbers(n, 1))
print("[%s]" % " ".join(str(x) for x in s[0:n:n // 20]))
print(s[-1])
