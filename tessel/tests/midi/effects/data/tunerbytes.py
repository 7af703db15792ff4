# The micro tuner's tuning message as mido builds it from the cents, the
# outside encoder the effect's bytes are held against: the MIDI Tuning
# Standard's scale/octave form with one byte per pitch class (0x40 is no
# change, one step a cent, ends at 0x00 and 0x7F).
#   tunerbytes.py FORM CENTS...   (FORM 7f real time or 7e non-real time; 12 offsets)
import sys

import mido

form = int(sys.argv[1], 16)
cents = [int(c) for c in sys.argv[2:14]]
data = [form, 0x7F, 0x08, 0x08, 0x03, 0x7F, 0x7F] + [min(127, max(0, c + 64)) for c in cents]
print(mido.Message("sysex", data=data).hex().replace(" ", "").lower())
