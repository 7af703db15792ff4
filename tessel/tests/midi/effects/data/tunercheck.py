# The micro tuner's outside check: mido reads the tuning message the effect
# made, fluidsynth renders note 64 with and without it, and the printed line
# is the ratio of the two fundamentals.
#   tunercheck.py FOLDER HEXBYTES   (the 21 bytes F0 .. F7 as hex)
import subprocess
import sys

import mido
import numpy as np
import soundfile

folder, hexbytes = sys.argv[1], sys.argv[2]
raw = bytes.fromhex(hexbytes)
message = mido.Message.from_bytes(list(raw))
assert message.type == "sysex" and len(raw) == 21, "not a 21-byte system exclusive message"
font = "/usr/share/sounds/sf2/FluidR3_GM.sf2"


def render(name, sysex):
    song = mido.MidiFile(type=0, ticks_per_beat=480)
    track = mido.MidiTrack()
    song.tracks.append(track)
    track.append(mido.Message("program_change", program=0, time=0))
    if sysex is not None:
        track.append(sysex)
    track.append(mido.Message("note_on", note=64, velocity=100, time=10))
    track.append(mido.Message("note_off", note=64, velocity=0, time=1900))
    midi, wave = f"{folder}/{name}.mid", f"{folder}/{name}.wav"
    song.save(midi)
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "1", "-r", "44100", "-F", wave, font, midi],
                   check=True, capture_output=True)
    samples, rate = soundfile.read(wave)
    if samples.ndim > 1:
        samples = samples.mean(axis=1)
    part = samples[int(0.1 * rate):int(1.5 * rate)]
    part = part * np.hanning(len(part))
    size = 1 << 20
    spectrum = np.abs(np.fft.rfft(part, size))
    freqs = np.fft.rfftfreq(size, 1.0 / rate)
    peak = int(np.argmax(spectrum * ((freqs > 250) & (freqs < 400))))
    a, b, c = np.log(spectrum[peak - 1:peak + 2] + 1e-12)
    return (peak + 0.5 * (a - c) / (a - 2 * b + c)) * rate / size


plain = render("plain", None)
tuned = render("tuned", message)
print(f"{tuned / plain:.6f}")
