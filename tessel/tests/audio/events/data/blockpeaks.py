# Reads a 16-bit PCM WAV file and writes, for every block of 256 frames and
# every channel, the block's largest sample (0 when none is above 0) and the
# magnitude of its smallest one (0 when none is below 0), as little-endian
# 32-bit floats, full scale 1.0.
import sys
import wave

import numpy

with wave.open(sys.argv[1], "rb") as audio:
    channels = audio.getnchannels()
    if audio.getsampwidth() != 2:
        sys.exit("16-bit samples expected")
    data = numpy.frombuffer(audio.readframes(audio.getnframes()), dtype="<i2")
frames = data.reshape(-1, channels).astype(numpy.float32) / numpy.float32(32768)
out = []
for first in range(0, len(frames), 256):
    block = frames[first:first + 256]
    out.append(numpy.maximum(block.max(axis=0), 0))
    out.append(numpy.maximum(-block.min(axis=0), 0))
# Per block: channel after channel, each a (positive, negative) pair.
pairs = numpy.stack([numpy.stack(out[0::2]), numpy.stack(out[1::2])], axis=-1)
sys.stdout.buffer.write(pairs.astype("<f4").tobytes())
