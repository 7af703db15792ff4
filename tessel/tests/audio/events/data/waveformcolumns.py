# Reads an audio file with libsndfile (python3-soundfile) and prints the
# vertical line a waveform drawing should make in every pixel column:
# arguments file, frames per pixel, first pixel, pixel count, rectangle
# height and top. Each pixel covers the frames trunc(x * fpp) up to
# trunc((x + 1) * fpp); its pair is the largest sample at or above 0 and the
# largest magnitude below 0 (0 for none). Rows of height // channels, zero
# line at row top + half row, amplitude A = row height * 0.5 in 32-bit floats;
# a line runs from trunc(zero - A * p) to trunc(zero + A * q). Output lines:
# "pixel y1 y2", pixels counted from the rectangle's left, silent pairs
# skipped.
import sys

import numpy
import soundfile

path = sys.argv[1]
fpp = float(sys.argv[2])
first, count, height, top = (int(v) for v in sys.argv[3:7])
frames, rate = soundfile.read(path, dtype="float32", always_2d=True)
channels = frames.shape[1]
row = height // channels
amplitude = numpy.float32(row) * numpy.float32(0.5)
one = numpy.float32(1.0)
out = []
for i in range(count):
    start = int((first + i) * fpp)
    end = int((first + i + 1) * fpp)
    step = frames[start:end]
    for c in range(channels):
        values = step[:, c]
        up = values[values >= 0]
        down = values[values < 0]
        p = up.max() if up.size else numpy.float32(0)
        q = -down.min() if down.size else numpy.float32(0)
        if p == 0 and q == 0:
            continue
        zero = numpy.float32(top + c * row + row // 2)
        y1 = int(zero - amplitude * p * one)
        y2 = int(zero + amplitude * q * one)
        out.append("%d %d %d\n" % (i, y1, y2))
sys.stdout.write("".join(out))
