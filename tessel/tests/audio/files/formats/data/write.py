# Writes an audio file with libsndfile (python3-soundfile): the frames are
# ((7 * i + 13 * c) % 200 - 100) / 128 for frame i of channel c, which every
# sample size holds exactly.
# Arguments: path format subtype channels frames rate [endian [title]]
import sys

import numpy
import soundfile

path, kind, subtype = sys.argv[1], sys.argv[2], sys.argv[3]
channels, count, rate = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
endian = sys.argv[7] if len(sys.argv) > 7 else "FILE"
title = sys.argv[8] if len(sys.argv) > 8 else None
index = numpy.arange(count).reshape(-1, 1)
channel = numpy.arange(channels).reshape(1, -1)
frames = (((7 * index + 13 * channel) % 200) - 100).astype("float32") / 128.0
with soundfile.SoundFile(path, "w", rate, channels, subtype, endian, kind) as out:
    if title is not None:
        out.title = title
    out.write(frames)
