# Reads an audio file with libsndfile (python3-soundfile) and writes the
# waveform entries of every step of 256 frames to standard output: for each
# channel the largest positive sample (0 when none) and the largest magnitude
# of the samples at or below 0, as little-endian 32-bit floats.
import sys

import numpy
import soundfile

frames, rate = soundfile.read(sys.argv[1], dtype="float32", always_2d=True)
out = []
for first in range(0, len(frames), 256):
    step = frames[first:first + 256]
    for channel in range(step.shape[1]):
        values = step[:, channel]
        positive = values[values > 0]
        negative = values[values <= 0]
        out.append(positive.max() if positive.size else numpy.float32(0))
        out.append(-negative.min() if negative.size else numpy.float32(0))
sys.stdout.buffer.write(numpy.array(out, dtype="<f4").tobytes())
