# Decodes an audio file with libsndfile (python3-soundfile) and writes its
# frames to standard output as little-endian 32-bit floats, interleaved.
import sys

import soundfile

frames, rate = soundfile.read(sys.argv[1], dtype="float32", always_2d=True)
sys.stdout.buffer.write(frames.astype("<f4").tobytes())
