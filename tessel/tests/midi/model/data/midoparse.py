# Parses the messages of a file (lines "name hex bytes") with mido and prints
# "name type key=value ..." for each, keys in name order; then the bytes mido
# gives a note-off, for the conversion the other way.
import sys

import mido

with open(sys.argv[1]) as cases:
    for line in cases:
        name, _, text = line.strip().partition(" ")
        if not name:
            continue
        message = mido.Message.from_bytes(bytes.fromhex(text))
        fields = message.dict()
        parts = []
        for key in sorted(fields):
            if key in ("type", "time"):
                continue
            value = fields[key]
            if key == "data":
                value = ",".join(str(byte) for byte in value)
            parts.append("%s=%s" % (key, value))
        print(name, message.type, " ".join(parts))
print("noteoff", mido.Message("note_off", channel=3, note=60, velocity=40).hex())
