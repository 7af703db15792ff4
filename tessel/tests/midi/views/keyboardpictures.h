#pragma once
// The keyboard's reference pictures, painted by another program from the
// key pattern: a Python script for python3-pil (`./dev deps` installs it),
// called with the layout name ("horizontal", "blockform", "vertical"), the
// view's width and height, the key width, the pressed keys ("0,1,14") and
// the file to write. Pressed white keys are grey (DE DE DE), pressed black
// keys red inside (the tests set that colour), as vertical ones are grey.
// Also the picture of a view as a binary PPM, and imagemagick's count of
// differing pixels.

#include "testsupport/testsupport.h"

#include <string>

namespace KeyboardPictures
{

// The painter: rectangles are left, top, right, bottom with the right and
// bottom edges outside, as the view's; lines are one pixel wide.
inline constexpr const char* kPainter = R"py(
from PIL import Image, ImageDraw
import sys
WHITE, BLACK, GREY, RED = (255, 255, 255), (0, 0, 0), (0xDE, 0xDE, 0xDE), (255, 0, 0)
KIND = [0, 1, 0, 2, 0, 0, 3, 0, 4, 0, 5, 0]
WHITE_INDEX = [0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6]
BLACK_OFFSET = {1: 3 / 8, 3: 3 / 8, 2: 1 / 8, 5: 1 / 8, 4: 1 / 4}

def fill(d, l, t, r, b, c):
    if r > l and b > t:
        d.rectangle([l, t, r - 1, b - 1], fill=c)

def horizontal(W, H, w, pressed, block):
    img = Image.new("RGB", (W, H), WHITE)
    d = ImageDraw.Draw(img)
    L = H if block else (3 * H) // 5
    d.line([(0, 0), (0, H)], fill=BLACK)
    x = 0.0
    for n in range(0, 127):
        if x >= W:
            break
        s = n % 12
        if KIND[s] == 0:
            c = GREY if n in pressed else WHITE
            fill(d, int(x + 1), L, int(x + w + 1), H + 1 if block else H, c)
            if s in (0, 5):
                a, b = x + 1, x + 5 * w / 8 + (2 if block else 0)
            elif s == 2:
                a, b = x + w / 8 + 1, x + 7 * w / 8 + (0 if block else 1)
            elif s == 4:
                a, b = (x + 3 * w / 8 - 1, x + w + 1) if block else (x + 3 * w / 8 + 1, x + w)
            elif s == 7:
                a, b = x + w / 8 + 1, x + 3 * w / 4 + 1
            elif s == 9:
                a, b = x + w / 4 + 1, x + 7 * w / 8 + 1
            else:
                a, b = x + 3 * w / 8 + 1, x + w
            fill(d, int(a), 0, int(b), L + 1, c)
            x += w
            d.line([(int(x), 0), (int(x), H)], fill=BLACK)
            continue
        if block:
            ext = {1: (-3 * w / 8 + 1, w / 8 + 1), 6: (-3 * w / 8 + 1, w / 8 + 1), 3: (-w / 8 - 1, 3 * w / 8 - 1),
                   8: (-w / 4, w / 4 + 1), 10: (-w / 8, 3 * w / 8 + 1)}[s]
            r = (int(x + ext[0]), -1, int(x + ext[1]), L + 2)
        else:
            a = BLACK_OFFSET[KIND[s]]
            r = (int(x - a * w), 0, int(x + (0.5 - a) * w + 1), L)
        fill(d, *r, BLACK)
        if n in pressed:
            fill(d, r[0] + 1, r[1] + 1, r[2] - 1, r[3] - 1, RED)
    return img

def vertical(W, H, w, pressed):
    img = Image.new("RGB", (W, H), WHITE)
    d = ImageDraw.Draw(img)
    L = (3 * W) // 5
    y = H + 1.0
    d.line([(0, int(y - 1)), (W, int(y - 1))], fill=BLACK)
    for n in range(0, 128):
        if y < -w:
            break
        s = n % 12
        if KIND[s] == 0:
            d.line([(0, int(y - w)), (W, int(y - w))], fill=BLACK)
            if n in pressed:
                fill(d, L + 1, int(y - (w - 3)), W, int(y - 1), GREY)
            y -= w
            continue
        t = int(y - (BLACK_OFFSET[KIND[s]] * w + 1))
        fill(d, 0, t, L, t + int(w / 2 + 2), BLACK)
        if n in pressed:
            fill(d, 1, t + 1, L - 1, t + int(w / 2 + 2) - 1, GREY)
    return img

name, W, H, w = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
pressed = [int(k) for k in sys.argv[5].split(",") if k]
if name == "vertical":
    img = vertical(W, H, w, pressed)
else:
    img = horizontal(W, H, w, pressed, name == "blockform")
img.save(sys.argv[6])
)py";

// The number of pixels that differ, or -1 with the tool's words in `why`.
inline long differingPixels(const std::string& ours, const std::string& theirs, std::string& why)
{
    std::string output;
    const int status =
        QuivraTesting::runCommand("compare -metric AE '" + ours + "' '" + theirs + "' null: 2>&1", output);
    why = output;
    if (status != 0 && status != 256 && status != 1) return -1;
    try
    {
        return std::stol(output);
    }
    catch (...)
    {
        return -1;
    }
}

// Paints the reference; empty, or what went wrong.
inline std::string paintReference(const std::string& folder, const std::string& layout, int width, int height,
                                  double keyWidth, const std::string& pressed, const std::string& file)
{
    if (!QuivraTesting::writeFile(folder + "/painter.py", kPainter)) return "the painter was not written";
    std::string output;
    const int status = QuivraTesting::runCommand("/usr/bin/python3 '" + folder + "/painter.py' " + layout + " " +
                                                     std::to_string(width) + " " + std::to_string(height) + " " +
                                                     std::to_string(keyWidth) + " '" + pressed + "' '" + file +
                                                     "' 2>&1",
                                                 output);
    return status == 0 ? "" : "python3 with python3-pil must be installed:\n" + output;
}

// The bitmap keyboard's fixture and references, by a second script:
// "fixture <file> <orientation> <image length> <frame size>" paints a key
// bitmap of 13 images and 6 states whose every pixel differs from its
// neighbours, a fifth of them transparent and some pure white (which the
// images' own alpha leaves opaque); "compose <fixture> <orientation> <W> <H>
// <keys> <black length> <key spacing> <top white note 0/1> <pressed>
// <hover> <file>" lays the fixture's images out as the key pattern places
// them on the black background.
inline constexpr const char* kBitmapPainter = R"py(
from PIL import Image
import sys
KIND = [0, 1, 0, 2, 0, 0, 3, 0, 4, 0, 5, 0]
WHITE_INDEX = [0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6]

def fixture(path, orientation, w, F):
    size = (13 * w, 6 * F) if orientation == "horizontal" else (6 * F, 13 * w)
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    px = img.load()
    for y in range(size[1]):
        for x in range(size[0]):
            if (x // 3 + y // 5) % 5 == 0:
                continue
            if (x + y) % 7 == 0:
                px[x, y] = (255, 255, 255, 255)
                continue
            px[x, y] = ((x * 7) % 250, (y * 5) % 250, (x * 3 + y * 11) % 250, 255)
    img.save(path)

def offsets(w):
    return {1: 3 * w / 8, 2: w / 8 + 2, 3: 3 * w / 8 + w / 10, 4: w / 4 + 1, 5: w / 8 - w / 10 + 2}

def compose(args):
    bitmap = Image.open(args[0]).convert("RGBA")
    orientation, W, H, count, L, spacing, top = args[1], int(args[2]), int(args[3]), int(args[4]), int(args[5]), int(args[6]), args[7] == "1"
    pressed = [int(k) for k in args[8].split(",") if k]
    hover = int(args[9])
    bw_, bh_ = bitmap.size
    horizontal = orientation == "horizontal"
    image = (bw_ if horizontal else bh_) // 13
    F = (bh_ if horizontal else bw_) // 6
    w = float(image)
    off = offsets(w)
    blackw = w / 2 + 2
    out = Image.new("RGBA", (W, H), (0, 0, 0, 255))
    length = W if horizontal else H
    for n in range(count):
        p = ((n // 12) * 7 + WHITE_INDEX[n % 12]) * (w + spacing)
        if p >= length:
            break
        s = n % 12
        kind = KIND[s]
        column = 12 if (top and n == count - 1) else s
        row = (1 if kind == 0 else 0) + (4 if n in pressed else 2 if n == hover else 0)
        if horizontal:
            start = p if kind == 0 else p - off[kind]
            dst = (int(start), 0)
            src = (column * image, row * F, (column + 1) * image, (row + 1) * F)
        else:
            bottom = H - p if kind == 0 else H - p + off[kind] + 1
            dst = (0, int(bottom - w))
            src = (row * F, bh_ - image - column * image, (row + 1) * F, bh_ - column * image)
        tile = bitmap.crop(src)
        layer = Image.new("RGBA", (W, H), (0, 0, 0, 0))
        layer.paste(tile, dst)
        out = Image.alpha_composite(out, layer)
    out.convert("RGB").save(args[10])

if sys.argv[1] == "fixture":
    fixture(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
else:
    compose(sys.argv[2:])
)py";

// Runs the bitmap painter with its words; empty, or what went wrong.
inline std::string runBitmapPainter(const std::string& folder, const std::string& words)
{
    if (!QuivraTesting::writeFile(folder + "/bitmappainter.py", kBitmapPainter)) return "the painter was not written";
    std::string output;
    const int status =
        QuivraTesting::runCommand("/usr/bin/python3 '" + folder + "/bitmappainter.py' " + words + " 2>&1", output);
    return status == 0 ? "" : "python3 with python3-pil must be installed:\n" + output;
}

} // namespace KeyboardPictures
