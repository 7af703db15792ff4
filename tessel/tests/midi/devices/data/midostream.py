# Reads lines "name mode bytes" and prints "name" and the hex bytes of every
# message mido finds, one message per line, in order.
#   live  the bytes go through mido's parser as one stream (system exclusive;
#         it has no running status)
#   file  the bytes are chunks separated by "|", each put behind a delta time
#         of 0 in a one-track standard MIDI file, so that mido's file reader
#         applies running status
import io
import struct
import sys

import mido

with open(sys.argv[1]) as cases:
    for line in cases:
        parts = line.strip().split(" ", 2)
        if len(parts) < 3:
            continue
        name, mode, text = parts
        if mode == "live":
            parser = mido.Parser()
            parser.feed(bytes.fromhex(text))
            messages = list(parser)
        else:
            track = b"".join(b"\x00" + bytes.fromhex(chunk) for chunk in text.split("|"))
            track += b"\x00\xff\x2f\x00"
            data = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(track)) + track
            messages = [m for m in mido.MidiFile(file=io.BytesIO(data)).tracks[0] if not m.is_meta]
        for message in messages:
            print(name, message.hex())
