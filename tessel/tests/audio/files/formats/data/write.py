# Writes audio files with libsndfile (python3-soundfile): the frames are
# ((7 * i + 13 * c) % 200 - 100) / 128 for frame i of channel c, which every
# sample size holds exactly.
# Argument: a list file, one file a line, its fields separated by tabs:
#   path format subtype channels frames rate [endian [title]]
# Prints "path<tab>ok" for each file written, "path<tab>error: ..." for one
# that could not be, and goes on with the others. One start of Python serves
# every file of a test.
import sys

import numpy
import soundfile


def write(path, kind, subtype, channels, count, rate, endian="FILE", title=None):
    channels, count, rate = int(channels), int(count), int(rate)
    index = numpy.arange(count).reshape(-1, 1)
    channel = numpy.arange(channels).reshape(1, -1)
    frames = (((7 * index + 13 * channel) % 200) - 100).astype("float32") / 128.0
    with soundfile.SoundFile(path, "w", rate, channels, subtype, endian, kind) as out:
        if title is not None:
            out.title = title
        out.write(frames)


with open(sys.argv[1], encoding="utf-8") as cases:
    for line in cases:
        fields = line.rstrip("\n").split("\t")
        try:
            write(*fields)
            print("%s\tok" % fields[0])
        except Exception as error:
            print("%s\terror: %s" % (fields[0], " ".join(str(error).split("\n"))))
