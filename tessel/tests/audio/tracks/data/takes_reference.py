#!/usr/bin/python3
# Reference of what a finished recording leaves on its track: reads one case
# per line ("punchIn punchOut preRecord cycleActive left right cycleMode
# cancelled clipLength hasFrames") and prints, per case,
# "kind P Q F pieces (start offset length lane take usesEvent isResult)...
# regions (take start length)...". Kinds: 0 discard, 1 linear, 2 cycle.
# Written from the recording's rules on its own, with numpy for the lap
# arithmetic, so that the track's code is checked against a second reading.
import sys

import numpy as np


def plan(p, q, pre, cycle_on, left, right, mode, cancelled, length, frames):
    c = right - left
    cycle_on = cycle_on and c > 0  # a cycle of no length is none
    if cycle_on:
        k = np.trunc((p - left) / c)
        if k > 0:
            p, q = p - k * c, q - k * c
    f = p - pre
    p = max(f, p)
    if q - f - length >= 0.001:
        q = f + length
    head = [p, q, f]
    if cancelled or p > q or not frames:
        return [0] + head, [], []
    if not cycle_on or not (p < right < q):
        return [1] + head, [(p, p - f, q - p, 0, 0, 1, 1)], []

    pieces, regions = [], []
    used = False
    takes = 0
    base = left - f
    if left > p:
        pieces.append((p, p - f, left - p, 0, 0, 1, 1))
        used = True
        rest = q - left
    elif p > left:
        rest = (q - p) - (right - p)
        base = right - f
        if rest >= c:
            if mode != 2 and p - left < 1.0:
                pieces.append((p, p - f, right - p, 0, 1, 1, 0))
                used, takes = True, 1
        else:
            pieces.append((p, p - f, right - p, 0, 0, 1, 0))
            used = True
            if rest > 0:
                pieces.append((left, base, rest, 1, 0, 0, 0))
            rest = 0
    else:
        rest = q - left

    if rest > 0 and mode == 2:
        laps = int(np.trunc(rest / c))
        if laps > 1:
            for n in range(takes + 1, laps + 1):
                regions.append((n, base, c))
                if n < laps:
                    base += c
        pieces.append((left, base, min(c, rest), 0, laps if laps > 1 else 0, 0 if used else 1, 0))
    elif rest > 0:
        lane = takes
        made = []
        while rest > 0:
            size = min(c, rest)
            takes += 1
            made.append([left, base, size, lane, takes, 0 if used else 1, 0])
            used = True
            rest -= size
            base += size
            lane += 1
            if rest < 0.7 * c:
                break
        if takes == 1 and made:
            made[-1][4] = 0
        pieces.extend(tuple(m) for m in made)
    return [2] + head, pieces, regions


def main():
    for line in sys.stdin:
        fields = line.split()
        if not fields:
            continue
        v = [float(x) for x in fields]
        head, pieces, regions = plan(v[0], v[1], v[2], v[3] != 0, v[4], v[5], int(v[6]), v[7] != 0,
                                     v[8], v[9] != 0)
        out = ["%d" % head[0]] + ["%.12f" % x for x in head[1:]] + [str(len(pieces))]
        for piece in pieces:
            out += ["%.12f" % piece[0], "%.12f" % piece[1], "%.12f" % piece[2]]
            out += ["%d" % x for x in piece[3:]]
        out.append(str(len(regions)))
        for region in regions:
            out += ["%d" % region[0], "%.12f" % region[1], "%.12f" % region[2]]
        print(" ".join(out))


main()
