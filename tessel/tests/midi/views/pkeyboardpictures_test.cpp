// The keyboard's pictures against references another program draws: the
// Python imaging library (python3-pil, `./dev deps` installs it) paints the
// keys from the key pattern on its own, imagemagick's `compare -metric AE`
// counts the pixels that differ. The test fails without either tool.

#include "midi/views/pkeyboardview.h"

#include "testsupport/testsupport.h"

#include "frame/tests/gui/controls/controlwindow.h"

#include <gtest/gtest.h>

#include <string>

namespace KeyboardPictureTests
{

using Veltraxon::Point;
using Veltraxon::Rect;

// The painter: rectangles are left, top, right, bottom with the right and
// bottom edges outside, as the view's; lines are one pixel wide.
constexpr const char* kPainter = R"py(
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

class KeyboardPicturesTest : public ControlTesting::ControlWindowTest
{
protected:
    // The view's local pixels as a binary PPM.
    bool savePicture(PKeyboardView* view, const std::string& path)
    {
        const int32 W = view->getWidth(), H = view->getHeight();
        std::string bytes = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
        for (int32 y = 0; y < H; ++y)
            for (int32 x = 0; x < W; ++x)
            {
                const uint32 p = pixelOf(view, Point(x, y));
                bytes += char((p >> 16) & 0xFF);
                bytes += char((p >> 8) & 0xFF);
                bytes += char(p & 0xFF);
            }
        return QuivraTesting::writeFile(path, bytes);
    }
    // The number of differing pixels, or -1 with the tools' words in `why`.
    long differing(const std::string& ours, const std::string& theirs, std::string& why)
    {
        std::string output;
        const int status = QuivraTesting::runCommand("compare -metric AE '" + ours + "' '" + theirs + "' null: 2>&1", output);
        why = output;
        if (status != 0 && status != 1 * 256 && status != 1) return -1;
        try
        {
            return std::stol(output);
        }
        catch (...)
        {
            return -1;
        }
    }
    QuivraTesting::TempFolder temp{"keyboardpictures"};
};

TEST_F(KeyboardPicturesTest, TheKeysAreWhereTheKeyPatternPutsThem)
{
    ASSERT_FALSE(temp.path.empty());
    ASSERT_TRUE(QuivraTesting::writeFile(temp.at("painter.py"), kPainter));
    struct Case
    {
        const char* name;
        uint16 style;
        Rect frame;
        double keyWidth;
        const char* pressed;
    };
    const Case cases[] = {
        {"horizontal", PKeyboardView::kHorizontal, Rect(10, 10, 292, 72), 10.0, "0,1,14,22,47"},
        {"horizontal", PKeyboardView::kHorizontal, Rect(10, 10, 302, 90), 13.5, "3,8,60"},
        {"blockform", PKeyboardView::kHorizontal | PKeyboardView::kBlockForm, Rect(10, 10, 292, 72), 10.0, "1,4,10"},
        {"vertical", 0, Rect(10, 10, 72, 232), 10.0, "0,1,14,22"},
        {"vertical", 0, Rect(10, 10, 52, 232), 7.5, "5,6,30"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        auto* view = new PKeyboardView(c.frame, c.style);
        window->addView(view);
        view->setKeyWidth(c.keyWidth);
        view->setPressedBlackColor(UColor::fromRgb(0xFF0000));
        for (const char* at = c.pressed; *at;)
        {
            view->setKeyStateSilently(std::atoi(at), true);
            while (*at && *at != ',')
                ++at;
            if (*at) ++at;
        }
        drawOnPaper(view);
        const std::string stem = std::string(c.name) + std::to_string(index++);
        const std::string ours = temp.at(stem + "-ours.ppm"), theirs = temp.at(stem + "-theirs.png");
        ASSERT_TRUE(savePicture(view, ours));
        std::string output;
        const int status = QuivraTesting::runCommand(
            "/usr/bin/python3 '" + temp.at("painter.py") + "' " + c.name + " " + std::to_string(view->getWidth()) +
                " " + std::to_string(view->getHeight()) + " " + std::to_string(c.keyWidth) + " '" + c.pressed +
                "' '" + theirs + "' 2>&1",
            output);
        ASSERT_EQ(status, 0) << "python3 with python3-pil must be installed:\n" << output;
        std::string why;
        EXPECT_EQ(differing(ours, theirs, why), 0) << stem << ": " << why;
        if (const char* keep = std::getenv("QUIVRA_KEEP_PICTURES"))
            QuivraTesting::runCommand("cp '" + ours + "' '" + theirs + "' '" + keep + "/' 2>&1", output);
        window->removeView(view);
        view->releaseRef();
    }
}

} // namespace KeyboardPictureTests
