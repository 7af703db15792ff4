#pragma once
// The bar range's reference pictures, painted by another program from the
// drawing rules: a Python script for python3-pil, called with the bar's
// width and height, the end and start positions as fractions of the bar
// (a start below 0 for none), the signature, whether the value is enabled,
// the colours (black, gray20, gray50, gray70, blue as RRGGBB) and the file
// to write. Positions and line spacing are computed in single precision and
// truncated, as the control does.

#include "keyboardpictures.h"

#include "gui/graphics/ucolor.h"

#include <cstdio>
#include <string>

namespace BarRangePictures
{

inline constexpr const char* kPainter = R"py(
from PIL import Image, ImageDraw
import struct, sys

def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]

def fill(d, l, t, r, b, c):
    if r > l and b > t:
        d.rectangle([l, t, r - 1, b - 1], fill=c)

def rgb(text):
    v = int(text, 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255)

W, H = int(sys.argv[1]), int(sys.argv[2])
end, start = float(sys.argv[3]), float(sys.argv[4])
num, den, enabled = int(sys.argv[5]), int(sys.argv[6]), sys.argv[7] == "1"
BLACK, GRAY20, GRAY50, GRAY70, BLUE = (rgb(c) for c in sys.argv[8:13])
img = Image.new("RGB", (W, H), (255, 255, 255))
d = ImageDraw.Draw(img)
e = int(f32(f32(end) * f32(W)))
s = int(f32(f32(start) * f32(W))) if start >= 0 else 0
fill(d, 0 if start >= 0 else e, 0, W, H, GRAY20)
fill(d, s, 0, e, H, BLUE if enabled else GRAY50)
outline = BLACK if enabled else GRAY70
d.rectangle([0, 0, W - 1, H - 1], outline=outline)
n, k = num * den, den
while n > 24:
    n, k = n // 2, k // 2
step = f32(f32(W) / f32(n)) if n > 1 else 0
for i in range(1, n):
    x = int(f32(f32(i) * step))
    c = outline if not enabled else (BLACK if k > 0 and i % k == 0 else GRAY70)
    fill(d, x, 1, x + 1, H - 1, c)
img.save(sys.argv[13])
)py";

inline std::string hexOf(int standardIndex)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06X", UColor::getStandardRGB(standardIndex) & 0xFFFFFFu);
    return text;
}

// Paints the reference; empty, or what went wrong.
inline std::string paintReference(const std::string& folder, int width, int height, double end, double start,
                                  int numerator, int denominator, bool enabled, const std::string& file)
{
    if (!QuivraTesting::writeFile(folder + "/barpainter.py", kPainter)) return "the painter was not written";
    std::string colours;
    for (int index : {UColor::kBlack, UColor::kGray20, UColor::kGray50, UColor::kGray70, UColor::kBlue})
        colours += " " + hexOf(index);
    std::string output;
    const int status = QuivraTesting::runCommand(
        "/usr/bin/python3 '" + folder + "/barpainter.py' " + std::to_string(width) + " " + std::to_string(height) +
            " " + std::to_string(end) + " " + std::to_string(start) + " " + std::to_string(numerator) + " " +
            std::to_string(denominator) + " " + (enabled ? "1" : "0") + colours + " '" + file + "' 2>&1",
        output);
    return status == 0 ? "" : "python3 with python3-pil must be installed:\n" + output;
}

} // namespace BarRangePictures
