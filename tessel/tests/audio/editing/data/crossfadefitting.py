#!/usr/bin/python3
# Recomputes crossfadefitting.txt with exact fractions: fitting a crossfade
# of a wanted length into the material of two events of one 10 s clip.
# A case: left start, length, offset; right start, length, offset; wanted
# length. The answer: 1 and leftEnd, rightStart, length, or 0 for a pair
# whose material does not meet.
from fractions import Fraction as F

CLIP = F(10)
TOLERANCE = F("5e-5")
CASES = [
    ("5.0", "5.15", "0", "9.85", "2", "1", "0.1"),   # 0.3 s overlap centred at 10.0
    ("0", "2", "0", "1.9", "2", "1", "0.1"),         # the overlap already has the length
    ("0", "2", "0", "2.05", "2", "1", "0.03"),       # a gap with material across it
    ("0", "2", "8", "3", "1", "0", "0.1"),           # material does not reach
    ("0", "2", "7.99", "2", "2", "1", "0.1"),        # no room on the right: along the left
    ("0", "2", "7.99", "2", "2", "0.005", "0.1"),    # shortened to what is there
    ("0", "4", "0", "3", "4", "1", "0.5"),           # a longer overlap: centred inside it
]


def fit(ls, ll, lo, rs, rl, ro, length):
    begin, end = rs, ls + ll
    overlap = end - begin
    if abs(length - overlap) <= TOLERANCE:
        return True, end, begin, length
    centre = begin + overlap / 2 if overlap > 0 else end + (-overlap) / 2
    if overlap > length:
        return True, centre + length / 2, centre - length / 2, length
    max_end = min(ls - lo + CLIP, rs + rl)
    min_start = max(rs - ro, ls)
    available = max_end - min_start
    if available < 0:
        return False, None, None, length
    if length > available:
        length = available
        if abs(length - overlap) <= TOLERANCE:
            return True, end, begin, length
    if max_end - centre >= length / 2 and centre - min_start >= length / 2:
        return True, centre + length / 2, centre - length / 2, length
    if begin - min_start > max_end - end:
        return True, max_end, max(min_start, max_end - length), length
    return True, min(max_end, min_start + length), min_start, length


with open(__file__.replace(".py", ".txt"), "w") as out:
    out.write("# made by crossfadefitting.py: inputs, then ok leftEnd rightStart length\n")
    for case in CASES:
        ok, left_end, right_start, length = fit(*[F(v) for v in case])
        answer = "1 %s %s %s" % (left_end, right_start, length) if ok else "0"
        out.write(" ".join(case) + " " + answer + "\n")
