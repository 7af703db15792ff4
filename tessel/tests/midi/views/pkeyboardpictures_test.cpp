// The keyboard's pictures against references another program draws: the
// Python imaging library (python3-pil, `./dev deps` installs it) paints the
// keys from the key pattern on its own, imagemagick's `compare -metric AE`
// counts the pixels that differ. The test fails without either tool.

#include "midi/views/pkeyboardview.h"

#include "keyboardpictures.h"

#include "frame/tests/gui/controls/controlwindow.h"

#include <gtest/gtest.h>

#include <string>

namespace KeyboardPictureTests
{

using Veltraxon::Point;
using Veltraxon::Rect;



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
                // Reads through view coordinates, so the window's other contents stay out of the
                // picture; the top byte is dropped because PPM has no place for it.
                const uint32 p = pixelOf(view, Point(x, y));
                bytes += char((p >> 16) & 0xFF);
                bytes += char((p >> 8) & 0xFF);
                bytes += char(p & 0xFF);
            }
        return QuivraTesting::writeFile(path, bytes);
    }
    QuivraTesting::TempFolder temp{"keyboardpictures"};
};

TEST_F(KeyboardPicturesTest, TheKeysAreWhereTheKeyPatternPutsThem)
{
    ASSERT_FALSE(temp.path.empty());
    struct Case
    {
        // Goes to the reference painter as the layout and into the file names, so it has to
        // describe the same keyboard as style does.
        const char* name;
        uint16 style;
        Rect frame;
        double keyWidth;
        const char* pressed;
    };
    // The view loses one pixel a side: 10 to 292 leaves 280, which at width 10 is 28 white keys or
    // four octaves, making 47 the last key in sight. In the second row key 60 is the 36th white
    // key and starts near 35 * 13.5 = 472, beyond the 290 pixels, so pressing it must leave no
    // mark.
    const Case cases[] = {
        {"horizontal", PKeyboardView::kHorizontal, Rect(10, 10, 292, 72), 10.0, "0,1,14,22,47"},
        {"horizontal", PKeyboardView::kHorizontal, Rect(10, 10, 302, 90), 13.5, "3,8,60"},
        {"blockform", PKeyboardView::kHorizontal | PKeyboardView::kBlockForm, Rect(10, 10, 292, 72), 10.0, "1,4,10"},
        {"vertical", 0, Rect(10, 10, 72, 232), 10.0, "0,1,14,22"},
        {"vertical", 0, Rect(10, 10, 52, 232), 7.5, "5,6,30"},
    };
    // Keeps the stems apart: the first two rows become horizontal0 and horizontal1 instead of
    // overwriting each other.
    int index = 0;
    for (const Case& c : cases)
    {
        auto* view = new PKeyboardView(c.frame, c.style);
        window->addView(view);
        view->setKeyWidth(c.keyWidth);
        // By default pressed black and white keys share one grey; red tells them apart in the
        // horizontal layouts.
        view->setPressedBlackColor(UColor::fromRgb(0xFF0000));
        // atoi stops at the comma, the inner loop skips to it and the step after passes it. With
        // "3,8,60" that gives 3, 8 and 60, and the terminator is never stepped over.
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
        // An assertion, since without a reference there is nothing to compare; a pixel difference
        // below still lets the remaining rows run.
        ASSERT_EQ(KeyboardPictures::paintReference(temp.path, c.name, view->getWidth(), view->getHeight(),
                                                   c.keyWidth, c.pressed, theirs),
                  "");
        std::string why;
        EXPECT_EQ(KeyboardPictures::differingPixels(ours, theirs, why), 0) << stem << ": " << why;
        if (const char* keep = std::getenv("QUIVRA_KEEP_PICTURES"))
        {
            std::string output;
            QuivraTesting::runCommand("cp '" + ours + "' '" + theirs + "' '" + keep + "/' 2>&1", output);
        }
        // Taken out of the window before the release, so the next row draws on its own.
        window->removeView(view);
        view->releaseRef();
    }
}

} // namespace KeyboardPictureTests
