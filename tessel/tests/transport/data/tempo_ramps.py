#!/usr/bin/python3
"""Reference values for the tempo ramp test of the local tempo track.

The map: 120 BPM at tick 0, a linear ramp (in ticks) to 240 BPM at tick 1920,
a linear ramp down to 60 BPM at tick 3840, then 60 BPM on. Seconds are the
numerical integral of 60 / tempo(tick) over the quarter notes (composite
Simpson rule); ticks for a time are found by bisection on that integral. The
test holds the printed values; run this script to recompute them.
"""

POINTS = [(0.0, 120.0), (1920.0, 240.0), (3840.0, 60.0)]


def tempo(tick):
    for (x0, t0), (x1, t1) in zip(POINTS, POINTS[1:]):
        if tick <= x1:
            return t0 + (t1 - t0) * (tick - x0) / (x1 - x0)
    return POINTS[-1][1]


def seconds(tick, steps=200000):
    # Integrate piece by piece so that no Simpson panel straddles a corner.
    corners = [x for x, _ in POINTS if 0.0 < x < tick] + [tick]
    total, start = 0.0, 0.0
    for end in corners:
        h = (end - start) / steps
        f = lambda u: 60.0 / (480.0 * tempo(u))
        s = f(start) + f(end)
        s += 4.0 * sum(f(start + (2 * i - 1) * h) for i in range(1, steps // 2 + 1))
        s += 2.0 * sum(f(start + 2 * i * h) for i in range(1, steps // 2))
        total += s * h / 3.0
        start = end
    return total


def ticks(time):
    low, high = 0.0, 10000.0
    for _ in range(80):
        middle = (low + high) / 2.0
        if seconds(middle, 20000) < time:
            low = middle
        else:
            high = middle
    return (low + high) / 2.0


if __name__ == "__main__":
    print("point times:", ["%.12f" % seconds(x) for x, _ in POINTS])
    for x in (480.0, 960.0, 1920.0, 2500.0, 3840.0, 4320.0):
        print("ppqToSeconds(%g) = %.12f" % (x, seconds(x)))
    for t in (0.25, 1.0, 2.0, 3.0, 3.5):
        print("secondsToPpq(%g) = %.6f" % (t, ticks(t)))
