# Decodes audio files with libsndfile (python3-soundfile): the frames of each
# FILE argument go to FILE.f32 as little-endian 32-bit floats, interleaved, and
# a line "FILE<tab>ok" to standard output; a file that cannot be decoded gets
# "FILE<tab>error: ..." instead, and the others are still decoded. One start
# of Python serves every file of a test.
import sys

import soundfile

for path in sys.argv[1:]:
    try:
        frames, rate = soundfile.read(path, dtype="float32", always_2d=True)
        with open(path + ".f32", "wb") as out:
            out.write(frames.astype("<f4").tobytes())
        print("%s\tok" % path)
    except Exception as error:
        print("%s\terror: %s" % (path, " ".join(str(error).split("\n"))))
