"""Line breaks of texts in DejaVu Sans from the font's own advance widths.

Arguments: the font file, the size in points, the width in pixels and a file
of texts, one a line. Prints the lines of each text, one a line, each text
followed by a line "--". A line ends at the
last blank before the line so far (measured at every blank and at the end)
grows wider than the width; a word wider than the width stays whole; the
blanks after a break are skipped.
"""
import sys

from fontTools.ttLib import TTFont


def main():
    font_path, size, limit, texts_path = sys.argv[1:5]
    with open(texts_path, encoding="utf-8") as f:
        texts = [t.rstrip("\n") for t in f]
    job = {"width": int(limit), "texts": texts}
    font = TTFont(font_path)
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    upem = font["head"].unitsPerEm
    size = float(size)

    def width(text):
        units = sum(hmtx[cmap[ord(c)]][0] for c in text)
        return int(round(units * size / upem))

    for text in job["texts"]:
        lines = []
        start = 0
        while start < len(text):
            buffer = ""
            brk = None
            i = start
            end = None
            while True:
                c = text[i] if i < len(text) else None
                if c is not None and c != " ":
                    buffer += c
                    i += 1
                    continue
                if width(buffer) > job["width"]:
                    end = brk if brk is not None else i
                    break
                if c is None:
                    end = i
                    break
                buffer += " "
                brk = i
                i += 1
            if end > start:
                lines.append(text[start:end])
            while end < len(text) and text[end] == " ":
                end += 1
            start = end if end > start else len(text)
        for line in lines:
            print(line)
        print("--")


main()
