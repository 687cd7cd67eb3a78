# The merge waits on its own recursive call, one level per element, so the
# recursion limit is raised and the sort runs in a thread with a large stack.
import sys
import threading

from quillnum import qnum


def randoms(n, x):
    l = []
    for i in range(n):
        x = x * 16807 % 2147483647
        l.append(x)
    return l


def merge(a, b):
    if not a:
        return b
    if not b:
        return a
    if b[0] < a[0]:
        return [b[0]] + merge(a, b[1:])
    return [a[0]] + merge(a[1:], b)


def sort(l):
    if len(l) < 2:
        return l
    half = len(l) // 2
    return merge(sort(l[:half]), sort(l[half:]))


def main():
    s = sort(randoms(@N@, 1))
    acc = 0
    for x in s:
        acc = (acc * 31 + x) % 1000003
    print(qnum(s[0]))
    print(qnum(s[-1]))
    print(qnum(acc))


sys.setrecursionlimit(1_000_000)
threading.stack_size(512 * 1024 * 1024)
worker = threading.Thread(target=main)
worker.start()
worker.join()
