# Sums the numbers of the data lines on standard input, five a line.
import sys

from quillnum import qnum

total = 0
for line in sys.stdin:
    for field in line.split():
        total += float(field)
print(qnum(total))
