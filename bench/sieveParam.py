# cross takes the list of flags as a parameter, marks every step-th from j on
# and returns it, as in the quill script.
from quillnum import qnum


def cross(flags, j, step):
    for k in range(j, len(flags), step):
        flags[k] = False
    return flags


def sieve(flags):
    i = 2
    while i * i < len(flags):
        if flags[i]:
            flags = cross(flags, i * i, i)
        i += 1
    return flags


flags = [True] * @N@
flags[0] = flags[1] = False
print(qnum(sum(1 for f in sieve(flags) if f)))
