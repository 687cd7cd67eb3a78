"""Whole numbers as quill prints them: shortest digits, exponent form from 1e6 up."""


def qnum(n):
    n = int(n)
    digits = str(abs(n))
    sign = "-" if n < 0 else ""
    if len(digits) <= 6:
        return sign + digits
    kept = digits.rstrip("0")
    fraction = "." + kept[1:] if len(kept) > 1 else ""
    return "%s%s%se+%02d" % (sign, kept[0], fraction, len(digits) - 1)
