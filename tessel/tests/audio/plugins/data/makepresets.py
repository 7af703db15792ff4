#!/usr/bin/python3
# Writes the preset-file fixtures of qebpresetfile_test.cpp with struct, from
# the format's description alone: "QEB3", int32 version, 32 hex digits of the
# class identifier, int64 directory offset, the chunks, then "List", int32
# count and per entry 4 bytes kind, int64 offset, int64 size. Little-endian.
import os
import struct

CLASS_ID = "11111111222222223333333344444444"
STATE = struct.pack("<f", 0.5)
here = os.path.dirname(os.path.abspath(__file__))


def header(directory):
    return b"QEB3" + struct.pack("<i", 1) + CLASS_ID.encode() + struct.pack("<q", directory)


def entry(kind, offset, size):
    return kind + struct.pack("<qq", offset, size)


def preset(chunks, count=None, entries=None):
    body = b""
    listed = []
    offset = 48
    for kind, data in chunks:
        listed.append(entry(kind, offset, len(data)))
        body += data
        offset += len(data)
    if entries is not None:
        listed = entries
    n = len(listed) if count is None else count
    return header(48 + len(body)) + body + b"List" + struct.pack("<i", n) + b"".join(listed)


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


write("minimal.qebpreset", preset([(b"Comp", STATE)]))
many = [entry(b"Xtra", 48, 0)] * 200
write("count200.qebpreset", preset([(b"Comp", STATE)], entries=[entry(b"Comp", 48, 4)] + many[:199]))
cut = [entry(b"Comp", 48, 4)] + [entry(b"Xtra", 52, 0)] * 4
# Five whole entries, then three bytes of a sixth.
write("cut5.qebpreset", preset([(b"Comp", STATE)], count=10, entries=cut) + b"Par")
write("count0.qebpreset", preset([(b"Comp", STATE)], entries=[]))
info = b"<MetaInfo/>"
write("infonotlast.qebpreset", preset([(b"Comp", STATE), (b"Info", info), (b"Cont", STATE)]))
write("infolast.qebpreset", preset([(b"Comp", STATE), (b"Info", info)]))
