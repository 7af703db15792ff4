#!/usr/bin/python3
"""The splitter module's results computed with numpy from its formulas.

Reads the cases (one line each: operation frames rampFrames count thruGain
thruStep peak, then the gains, the steps and the source as the bits of
float32 numbers in hex) from argv[1] and writes, one line per case, the bits
of every output, then the thru and the peak, to argv[2]. Gain set-up values
are computed in numpy.longdouble (80-bit here) and rounded to float32 once;
every other operation is a float32 one.
"""
import sys

import numpy as np

f32 = np.float32
ld = np.longdouble


def floats(words):
    return np.array([int(w, 16) for w in words], dtype=np.uint32).view(np.float32)


def ramp_lanes(g, s):
    G, S = ld(g), ld(s)
    lanes = np.array([f32(G - ld(3) * S), f32(G - ld(2) * S), f32(G - S), g], dtype=np.float32)
    return lanes, f32(ld(4) * S)


def ramp_end(g, s, ramp):
    return f32(ld(g) + ld(s) * ld(ramp))


def split(operation, frames, ramp, count, gains, steps, thru_gain, thru_step, peak, source):
    outputs = [np.full(frames, np.nan, dtype=np.float32) for _ in range(count)]
    thru = np.zeros(frames, dtype=np.float32) if operation != "splitChannels" else None
    if operation == "splitChannels" and count == 0:
        return outputs, thru, peak
    ramping = any(not (s == 0) for s in steps[:count])
    rf = ramp if ramping or operation == "splitChannelsThru" else 0

    lanes, increments, steady = [], [], []
    for c in range(count):
        if ramping:
            l, inc = ramp_lanes(gains[c], steps[c])
            lanes.append(l)
            increments.append(inc)
            steady.append(ramp_end(gains[c], steps[c], ramp))
        else:
            lanes.append(np.full(4, gains[c], dtype=np.float32))
            increments.append(None)
            steady.append(gains[c])
    thru_lanes, thru_inc = ramp_lanes(thru_gain, thru_step)
    thru_steady = ramp_end(thru_gain, thru_step, ramp)

    lane_peak = np.full(4, peak, dtype=np.float32)
    running = f32(peak)
    blocks = frames & ~3
    i = 0
    while i < blocks:
        x = source[i:i + 4]
        in_ramp = i < rf
        a = np.abs(x)
        lane_peak = np.where(a > lane_peak, a, lane_peak)
        for c in range(count - 1, -1, -1):
            if in_ramp:
                if increments[c] is not None:
                    lanes[c] = lanes[c] + increments[c]
                outputs[c][i:i + 4] = x * lanes[c]
            else:
                outputs[c][i:i + 4] = x * steady[c]
        if operation == "splitChannelsThru":
            if in_ramp:
                thru_lanes = thru_lanes + thru_inc
                thru[i:i + 4] = x * thru_lanes
            else:
                thru[i:i + 4] = x * thru_steady
        elif operation == "splitChannelsThruPeak":
            thru[i:i + 4] = x
        i += 4
    for lane in lane_peak:
        if lane > running:
            running = lane
    while i < frames:
        x = source[i]
        if np.abs(x) > running:
            running = np.abs(x)
        for c in range(count - 1, -1, -1):
            outputs[c][i] = x * steady[c]
        if operation == "splitChannelsThru":
            thru[i] = x * thru_steady
        elif operation == "splitChannelsThruPeak":
            thru[i] = x
        i += 1
    return outputs, thru, running if operation == "splitChannelsThruPeak" else peak


def words(values):
    return " ".join("%08x" % w for w in np.asarray(values, dtype=np.float32).view(np.uint32))


def main():
    with np.errstate(all="ignore"), open(sys.argv[1]) as cases, open(sys.argv[2] + ".tmp", "w") as out:
        for line in cases:
            fields = line.split()
            if not fields:
                continue
            operation = fields[0]
            frames, ramp, count = int(fields[1]), int(fields[2]), int(fields[3])
            thru_gain, thru_step, peak = floats(fields[4:7])
            rest = fields[7:]
            gains = floats(rest[:count])
            steps = floats(rest[count:2 * count])
            source = floats(rest[2 * count:2 * count + frames])
            outputs, thru, peak = split(operation, frames, ramp, count, gains, steps, thru_gain, thru_step, peak,
                                        source)
            parts = [words(o) for o in outputs]
            parts.append(words(thru) if thru is not None else "-")
            parts.append(words([peak]))
            out.write(" | ".join(parts) + "\n")
    import os
    os.replace(sys.argv[2] + ".tmp", sys.argv[2])


if __name__ == "__main__":
    main()
