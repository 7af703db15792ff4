# Checks what a MIDI track played against mido: every message parses with
# mido.Message.from_bytes, has the expected type, channel and values after the
# part's velocity shift, transposition and the length correction, and every
# stamp equals mido.tick2second of the note's tick under the jump tempo map.
#
# The dump (argv[1]) has one line per item:
#   map <tick> <bpm>                     the tempo map, in tick order
#   setup <ticksPerBeat> <channel> <transpose> <velocityShift> <correction> <granularity>
#   note <tick> <lengthTicks> <pitch> <velocity>    the fixture's notes
#   got <stamp> <length> <hex bytes>     what the output port received
import sys

import mido


def tempo_of(bpm):
    # Microseconds per beat as mido counts them, unrounded: mido.bpm2tempo
    # rounds to whole microseconds, which drifts by more than the tolerance.
    return 60000000.0 / bpm


def seconds(tick, tempo_map, ticks_per_beat):
    total = 0.0
    for index, (start, bpm) in enumerate(tempo_map):
        end = tempo_map[index + 1][0] if index + 1 < len(tempo_map) else None
        if end is not None and tick > end:
            total += mido.tick2second(end - start, ticks_per_beat, tempo_of(bpm))
            continue
        return total + mido.tick2second(tick - start, ticks_per_beat, tempo_of(bpm))
    return total


def main():
    tempo_map, notes, got = [], [], []
    setup = None
    for line in open(sys.argv[1]):
        words = line.split()
        if not words:
            continue
        if words[0] == "map":
            tempo_map.append((int(words[1]), float(words[2])))
        elif words[0] == "setup":
            setup = [int(words[1]), int(words[2]), int(words[3]), int(words[4]), int(words[5]), float(words[6])]
        elif words[0] == "note":
            notes.append(tuple(int(w) for w in words[1:]))
        elif words[0] == "got":
            got.append((float(words[1]), float(words[2]), bytes.fromhex(words[3])))
    ticks_per_beat, channel, transpose, shift, correction, granularity = setup
    tolerance = 1e-6 + granularity
    failures = []
    if len(got) != len(notes):
        failures.append("got %d messages for %d notes" % (len(got), len(notes)))
    for (tick, length, pitch, velocity), (stamp, played, raw) in zip(notes, got):
        message = mido.Message.from_bytes(list(raw))
        want_pitch = (pitch + transpose) % 128
        want_velocity = velocity if velocity == 0 else min(127, max(0, velocity + shift))
        if message.type != "note_on" or message.channel != channel:
            failures.append("tick %d: %s" % (tick, message))
        if message.note != want_pitch or message.velocity != want_velocity:
            failures.append("tick %d: %s, wanted note %d velocity %d" % (tick, message, want_pitch, want_velocity))
        start = seconds(tick, tempo_map, ticks_per_beat)
        end = seconds(tick + length, tempo_map, ticks_per_beat)
        # The length correction takes the duration of |c| units at the start
        # from every note longer than twice that.
        cut = seconds(tick - correction, tempo_map, ticks_per_beat) - start
        if end - start > 2 * cut:
            end -= cut
        if abs(stamp - start) > tolerance:
            failures.append("tick %d: stamp %.9f, mido %.9f" % (tick, stamp, start))
        if abs(stamp + played - end) > tolerance:
            failures.append("tick %d: end %.9f, mido %.9f" % (tick, stamp + played, end))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
