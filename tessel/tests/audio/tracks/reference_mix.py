#!/usr/bin/python3
# The mix a project of audio tracks should render, computed straight from the
# clips: on each track the event on the highest lane sounds, explicit fades
# scale the clip where they lie in it, and a crossfade pair mixes the left
# event fading out with the right one fading in over their overlap, after
# which the right one plays on. Linear fade curves; a fade-out curve spans 5
# frames more than its fade, as the player lays it. Writes the stereo mix as
# raw 32-bit floats (interleaved) to stdout.
#
# Input (argv[1]): lines "frames N", "first F", then per track "track I" and
# "event start length offset fadein fadeout lane partner" in frames, partner
# the index on the track of the right crossfade partner or -1.

import sys

import numpy as np


def clip_sample(track, channel, frame):
    step = (frame * (track + 3) + channel * 211 + track * 97) % 509
    return (step.astype(np.float64) - 254.0) / 65536.0


def main():
    frames = 0
    first = 0
    tracks = []
    with open(sys.argv[1]) as description:
        for line in description:
            words = line.split()
            if not words:
                continue
            if words[0] == "frames":
                frames = int(words[1])
            elif words[0] == "first":
                first = int(words[1])
            elif words[0] == "track":
                tracks.append((int(words[1]), []))
            elif words[0] == "event":
                tracks[-1][1].append([int(w) for w in words[1:]])
    p = np.arange(first, first + frames, dtype=np.int64)
    mix = np.zeros((frames, 2), dtype=np.float64)
    for index, events in tracks:
        # Who sounds where: the highest lane, later events winning ties.
        owner = np.full(frames, -1, dtype=np.int64)
        lane_of = np.full(frames, -(1 << 40), dtype=np.int64)
        starts = [e[0] for e in events]
        ends = [e[0] + e[1] for e in events]
        left_of = {e[6]: i for i, e in enumerate(events) if e[6] >= 0}
        # A crossfade pair: the left event runs to its end (mixing the right
        # one in over the overlap), the right one starts there.
        for i, e in enumerate(events):
            if e[6] >= 0:
                ends[i] = e[0] + e[1]
            if i in left_of:
                left = events[left_of[i]]
                starts[i] = left[0] + left[1]
        for i, e in enumerate(events):
            inside = (p >= starts[i]) & (p < ends[i]) & (e[5] >= lane_of)
            owner[inside] = i
            lane_of[inside] = e[5]
        for c in range(2):
            out = np.zeros(frames, dtype=np.float64)
            for i, e in enumerate(events):
                start, length, offset, fade_in, fade_out, lane, partner = e
                here = owner == i
                if not here.any():
                    continue
                q = offset + (p[here] - start)
                gain = np.ones(q.shape, dtype=np.float64)
                if i not in left_of and partner < 0:
                    if fade_in > 0:
                        j = q - offset
                        gain = np.where(j < fade_in, j / fade_in, gain)
                    if fade_out > 0:
                        # The player lays the fade-out curve over 5 frames
                        # more than the fade, so it ends just short of 0.
                        j = q - (offset + length - fade_out)
                        gain = np.where(j >= 0, gain * (1.0 - j / (fade_out + 5)), gain)
                elif i not in left_of:
                    # The left event of a pair: its fade-in still applies.
                    if fade_in > 0:
                        j = q - offset
                        gain = np.where(j < fade_in, j / fade_in, gain)
                value = clip_sample(index, c, q) * gain
                if partner >= 0:
                    right = events[partner]
                    overlap = start + length - right[0]
                    j = p[here] - right[0]
                    inside = j >= 0
                    a = np.where(inside, 1.0 - j / overlap, 1.0)
                    b = np.where(inside, j / overlap, 0.0)
                    value = clip_sample(index, c, q) * np.where(inside, a, gain) + \
                        clip_sample(index, c, right[2] + np.maximum(j, 0)) * b
                out[here] = value
            mix[:, c] += out
    sys.stdout.buffer.write(mix.astype(np.float32).tobytes())


if __name__ == "__main__":
    main()
