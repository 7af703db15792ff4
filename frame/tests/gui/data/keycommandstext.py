#!/usr/bin/python3
# Key commands text files as an outside writer makes them, byte for byte: the
# header line, the version line and quoted key command lines, with LF, CR LF
# or CR-only line ends, lines of 1023 bytes and longer, and quote runs.
#
#   keycommandstext.py <folder>   writes every fixture into the folder
import os
import sys

HEADER = "# Key Commands File"


def lines(*items, end="\n"):
    return "".join(item + end for item in items).encode("latin-1")


def key_line(category, name, key):
    return '"%s" "%s" "%s"' % (category, name, key)


def version(text):
    return "# Version: " + text


COPY_A = key_line("Edit", "Copy", "Command+Shift+A")
PASTE_P = key_line("Edit", "Paste", "Command+P")

# A key line of 1023 bytes with its line feed: read whole.
PADDED = COPY_A.ljust(1022)
# A comment of 1023 bytes and a key line behind it on the same line: the
# reader holds 1023 bytes, so the tail is a line of its own.
LONG = "#" + "x" * 1022 + PASTE_P

FIXTURES = {
    "header_extra.key": lines(HEADER + " written by hand", version("1.1"), COPY_A),
    "version_12.key": lines(HEADER, version("1.2"), COPY_A),
    "version_0.key": lines(HEADER, version("0"), COPY_A),
    "version_tight.key": lines(HEADER, "# Version:1.1", COPY_A),
    "version_1_10000001.key": lines(HEADER, version("1.10000001"), COPY_A),
    "version_1_1000001.key": lines(HEADER, version("1.1000001"), COPY_A),
    "version_missing.key": lines(HEADER, "# Written by hand", COPY_A),
    "version_line_empty.key": lines(HEADER),
    "pad_10.key": lines(HEADER, version("1.0"), key_line("Edit", "Copy", "/")),
    "pad_105.key": lines(HEADER, version("1.05"), key_line("Edit", "Copy", "/")),
    "pad_command_10.key": lines(HEADER, version("1.0"), key_line("Edit", "Copy", "Command+/")),
    "pad_star_10.key": lines(HEADER, version("1.0"), key_line("Edit", "Copy", "*")),
    "shift_arrow.key": lines(HEADER, version("1.1"), key_line("Edit", "Copy", "Shift+Up Arrow")),
    "unknown.key": lines(HEADER, version("1.1"), key_line("Nope", "Nothing", "Command+X")),
    "run_together.key": lines(HEADER, version("1.1"), '"Edit""Copy""Command+X"'),
    "quote_runs.key": lines(HEADER, version("1.1"), '"Edit"   "Copy"""""" "Command+J"'),
    "comments.key": lines(HEADER, version("1.1"), "# " + key_line("Edit", "Paste", "Command+P"), COPY_A),
    "crlf.key": lines(HEADER, version("1.1"), key_line("Edit", "Copy", ""), PASTE_P, end="\r\n"),
    "lf_empty_key.key": lines(HEADER, version("1.1"), key_line("Edit", "Copy", ""), PASTE_P),
    "cr_only.key": lines(HEADER, version("1.1"), COPY_A, end="\r"),
    "line_1023.key": lines(HEADER, version("1.1"), PADDED, PASTE_P),
    "line_long.key": lines(HEADER, version("1.1"), LONG),
    "same_key_later.key": lines(HEADER, version("1.1"), key_line("Edit", "Copy", "Command+K"),
                                key_line("Edit", "Paste", "Command+K")),
    "two_keys.key": lines(HEADER, version("1.1"), COPY_A, key_line("Edit", "Copy", "Command+C")),
    "wrong_header.key": lines("# Key Command File", version("1.1"), COPY_A),
    "header_not_first.key": lines("", HEADER, version("1.1"), COPY_A),
    "empty.key": b"",
}

folder = sys.argv[1]
for name, data in FIXTURES.items():
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)
