# The MIDI files of the export tests, through mido.
#   write PATH  writes the fixture: one track, 480 ticks to the quarter note,
#               120 beats per minute, two notes and a controller.
#   read PATH   prints every channel message as "type channel data1 data2 tick".
import sys

import mido

mode, path = sys.argv[1], sys.argv[2]
if mode == "write":
    song = mido.MidiFile(type=0, ticks_per_beat=480)
    track = mido.MidiTrack()
    song.tracks.append(track)
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    track.append(mido.Message("note_on", channel=0, note=60, velocity=100, time=0))
    track.append(mido.Message("control_change", channel=0, control=7, value=100, time=240))
    track.append(mido.Message("note_off", channel=0, note=60, velocity=64, time=240))
    track.append(mido.Message("note_on", channel=0, note=64, velocity=90, time=0))
    track.append(mido.Message("note_off", channel=0, note=64, velocity=0, time=480))
    song.save(path)
elif mode == "read":
    song = mido.MidiFile(path)
    tick = 0
    for message in mido.merge_tracks(song.tracks):
        tick += message.time
        if message.type in ("note_on", "note_off"):
            print(message.type, message.channel, message.note, message.velocity, tick)
        elif message.type == "control_change":
            print(message.type, message.channel, message.control, message.value, tick)
else:
    sys.exit("unknown mode " + mode)
