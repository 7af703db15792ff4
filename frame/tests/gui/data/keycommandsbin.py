#!/usr/bin/python3
# The factory key command file "Key Commands.bin", written and read with
# nothing but struct: a little-endian signed 32-bit count, then per record the
# category and the name (a 32-bit byte count that includes a terminating zero,
# the UTF-8 bytes and the zero; an empty text is the count 0 alone) and three
# bytes: the character's low byte; the virtual key, or the character's high
# byte when bit 7 of the third byte is set; the modifiers.
#
#   keycommandsbin.py write <file>   writes the fixture's records
#   keycommandsbin.py read <file>    prints "category|name|character|virtual key|modifiers" per record
import struct
import sys


def text(value):
    data = value.encode("utf-8")
    return struct.pack("<i", len(data) + 1) + data + b"\0" if data else struct.pack("<i", 0)


def record(category, name, character, virtual_key, modifiers):
    if character > 255:
        keys = struct.pack("BBB", character & 0xFF, character >> 8, modifiers | 0x80)
    else:
        keys = struct.pack("BBB", character, virtual_key, modifiers)
    return text(category) + text(name) + keys


FIXTURE = [
    ("PyKeys", "Play", ord("p"), 0, 4),  # Command+P
    ("PyKeys", "Smile", 0x263A, 0, 4),  # Command and a character above 255
    ("PyKeys", "Stop", 0, 0, 0),  # the empty key: Stop loses its own
    ("PyKeys", "Arrow", 0, 13, 1),  # Shift and the virtual key 13
    ("PyKeys", "Later", ord("l"), 0, 8),  # not registered yet
]


def write(path):
    with open(path, "wb") as out:
        out.write(struct.pack("<i", len(FIXTURE)))
        for entry in FIXTURE:
            out.write(record(*entry))


def read_text(data, at):
    (count,) = struct.unpack_from("<i", data, at)
    at += 4
    raw = data[at:at + count]
    at += count
    return raw.rstrip(b"\0").decode("utf-8"), at


def read(path):
    data = open(path, "rb").read()
    (count,) = struct.unpack_from("<i", data, 0)
    at = 4
    for _ in range(count):
        category, at = read_text(data, at)
        name, at = read_text(data, at)
        low, middle, last = struct.unpack_from("BBB", data, at)
        at += 3
        if last & 0x80:
            character, virtual_key, modifiers = low + 256 * middle, 0, last & 0x7F
        else:
            character, virtual_key, modifiers = low, middle, last
        print("%s|%s|%d|%d|%d" % (category, name, character, virtual_key, modifiers))
    if at != len(data):
        sys.exit("%d bytes after the last record" % (len(data) - at))


if __name__ == "__main__":
    {"write": write, "read": read}[sys.argv[1]](sys.argv[2])
