# Reference bytes from mido for the event tests: one line per case,
# "<name> <hex bytes>".
import mido

cases = {
    "noteon": mido.Message("note_on", channel=3, note=0x3C, velocity=0x64),
    "controlchange": mido.Message("control_change", channel=3, control=7, value=0x64),
    "programchange": mido.Message("program_change", channel=5, program=0x45),
    "noteoff": mido.Message("note_off", channel=15, note=0x3C, velocity=0x40),
    "pitchwheel": mido.Message("pitchwheel", channel=0, pitch=0),
    "aftertouch": mido.Message("aftertouch", channel=9, value=0x30),
    "clock": mido.Message("clock"),
    "songpos": mido.Message("songpos", pos=0x110),
    "quarterframe": mido.Message("quarter_frame", frame_type=7, frame_value=2),
    "inquiry": mido.Message("sysex", data=[0x7E, 0x7F, 0x09, 0x01]),
    "dump": mido.Message("sysex", data=[0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00]),
}
for name, message in cases.items():
    print(name, " ".join("%02X" % b for b in message.bytes()))
