#!/usr/bin/python3
# Recomputes stretchlengths.txt with exact fractions: the length of an event
# of `frames` after a stretch by `factor` is frames x factor + 1/2, truncated
# toward zero.
from fractions import Fraction as F
import math

CASES = [("1000", "2.0"), ("333", "1.5"), ("1000", "0.5"), ("7", "0.07"), ("44100", "1.25"), ("3", "0.5")]

with open(__file__.replace(".py", ".txt"), "w") as out:
    out.write("# made by stretchlengths.py: frames factor length\n")
    for frames, factor in CASES:
        out.write("%s %s %d\n" % (frames, factor, math.trunc(F(frames) * F(factor) + F(1, 2))))
