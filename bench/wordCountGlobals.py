# One global variable per distinct word, named count_<word> through globals().
from quillnum import qnum


def text(n, x):
    words = []
    for i in range(n):
        y = x * 16807 % 2147483647
        x = y * 16807 % 2147483647
        words.append("w%d" % ((y % @WORDS@) * (x % @WORDS@) // @WORDS@))
    return words


for k in range(@WORDS@):
    globals()["count_w%d" % k] = 0
distinct = []
for w in text(@N@, 1):
    name = "count_" + w
    if globals()[name] == 0:
        distinct.append(w)
    globals()[name] += 1
print(qnum(count_w0))
print(qnum(count_w1))
print(qnum(count_w10))
print(qnum(count_w100))
print(qnum(count_w1000))
print(qnum(globals()["count_w%d" % (@WORDS@ - 1)]))
print(qnum(len(distinct)))
print(distinct[0])
print(distinct[-1])
