// The reference picture comparison of the test support: what a mismatch
// leaves goes beside the test program in the build tree, whatever folder the
// program was started in, so that no run leaves pictures among the sources;
// a default button's pulse does not count.

#include "platform/graphics/cairocontext.h"
#include "platform/graphics/surface.h"
#include "platform/theme/theme.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

Platform::Image referenceImageFilled(uint32_t argb)
{
    Platform::Image image;
    image.allocate(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            image.setPixel(x, y, argb);
    return image;
}

} // namespace

TEST(ReferenceImage, AMismatchLeavesItsPicturesBesideTheProgramNotInTheWorkingFolder)
{
    QuivraTesting::TempFolder temp("referenceimage");
    const std::filesystem::path working = temp.get() / "working";
    const std::filesystem::path references = temp.get() / "references";
    std::filesystem::create_directories(working);
    std::filesystem::create_directories(references);
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(working);
    QuivraTesting::ScopeExit back([&] { std::filesystem::current_path(started); });

    const std::filesystem::path pictures =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "test-pictures";
    const std::string name = "referenceimage-" + std::to_string(getpid());
    const std::filesystem::path actual = pictures / (name + ".actual.png");
    const std::filesystem::path diff = pictures / (name + ".diff.png");
    QuivraTesting::ScopeExit tidy(
        [&]
        {
            std::filesystem::remove(actual);
            std::filesystem::remove(diff);
        });
    EXPECT_EQ(QuivraTesting::testPicturePath(name + ".actual.png"), actual.string());

    Platform::Image shot = referenceImageFilled(0xFFFF0000);
    shot.setPixel(1, 1, 0xFF0000FF);

    // No reference yet.
    std::string answer = QuivraTesting::compareWithReference(shot, references.string(), name);
    EXPECT_EQ(answer.rfind("no reference ", 0), 0u) << answer;
    EXPECT_NE(answer.find(actual.string()), std::string::npos) << answer;
    EXPECT_TRUE(std::filesystem::exists(actual));
    std::filesystem::remove(actual);

    // One pixel off the reference.
    ASSERT_TRUE(
        QuivraTesting::writePng((references / (name + ".png")).string(), referenceImageFilled(0xFFFF0000)));
    answer = QuivraTesting::compareWithReference(shot, references.string(), name);
    EXPECT_NE(answer.find("1 pixels differ"), std::string::npos) << answer;
    EXPECT_NE(answer.find(diff.string()), std::string::npos) << answer;
    Platform::Image left;
    ASSERT_TRUE(QuivraTesting::readPng(actual.string(), left));
    EXPECT_EQ(QuivraTesting::countDifferences(left, shot), 0);
    EXPECT_TRUE(std::filesystem::exists(diff));

    EXPECT_TRUE(std::filesystem::is_empty(working)) << "nothing in the folder the program was started in";
}

// The counts read whole rows first: a table of pictures off the diagonal (a
// difference in the last pixel of a row, in one channel only, within and
// beyond the slack), so that a row wrongly taken as equal or a channel
// wrongly compared shows.
TEST(ReferenceImage, DifferencesAreCountedInEveryRowAndChannel)
{
    struct Case
    {
        const char* what;
        int x, y;
        uint32_t pixel;
        int slack;
        long expected;
    };
    const Case cases[] = {
        {"the same picture", 0, 0, 0xFF102030, 0, 0},
        {"the first pixel of the first row", 0, 0, 0xFF102031, 0, 1},
        {"the last pixel of the last row", 4, 2, 0xFF112030, 0, 1},
        {"blue within the slack", 4, 1, 0xFF102034, 4, 0},
        {"blue beyond the slack", 4, 1, 0xFF102035, 4, 1},
        {"alpha beyond the slack", 2, 1, 0xF0102030, 4, 1},
        {"red below by more than the slack", 1, 2, 0xFF0B2030, 4, 1},
    };
    Platform::Image base;
    ASSERT_TRUE(base.allocate(5, 3));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            base.setPixel(x, y, 0xFF102030);
    QuivraTesting::TempFolder temp("referenceimage-counts");
    const std::string name = "referenceimage-counts-" + std::to_string(getpid());
    QuivraTesting::ScopeExit tidy(
        [&]
        {
            std::filesystem::remove(QuivraTesting::testPicturePath(name + ".actual.png"));
            std::filesystem::remove(QuivraTesting::testPicturePath(name + ".diff.png"));
        });
    ASSERT_TRUE(QuivraTesting::writePng((temp.get() / (name + ".png")).string(), base));
    for (const Case& c : cases)
    {
        Platform::Image changed = base;
        changed.setPixel(c.x, c.y, c.pixel);
        if (c.slack == 0)
        {
            EXPECT_EQ(QuivraTesting::countDifferences(changed, base), c.expected) << c.what;
            EXPECT_EQ(QuivraTesting::samePixels(changed, base), c.expected == 0) << c.what;
        }
        const std::string answer =
            QuivraTesting::compareWithReference(changed, temp.get().string(), name, 0, c.slack);
        EXPECT_EQ(answer.empty(), c.expected == 0) << c.what << ": " << answer;
        if (c.expected > 0)
            EXPECT_NE(answer.find(" 1 pixels differ"), std::string::npos) << c.what << ": " << answer;
    }
    Platform::Image wider;
    ASSERT_TRUE(wider.allocate(6, 3));
    EXPECT_EQ(QuivraTesting::countDifferences(wider, base), -1);
    EXPECT_FALSE(QuivraTesting::samePixels(wider, base));
    EXPECT_TRUE(QuivraTesting::samePixels(Platform::Image(), Platform::Image()));
}

// A test that waits for a window compares shot after shot with one
// reference: the reference is read again once its file is rewritten (for
// review, or by another test), and a failed comparison leaves the pictures
// of its own shot, also when an earlier one left them for another shot or a
// test removed them.
TEST(ReferenceImage, ARewrittenReferenceAndANewShotAreComparedAnew)
{
    QuivraTesting::TempFolder temp("referenceimage-again");
    const std::string folder = temp.get().string();
    const std::string name = "referenceimage-again-" + std::to_string(getpid());
    const std::filesystem::path actual = QuivraTesting::testPicturePath(name + ".actual.png");
    const std::filesystem::path diff = QuivraTesting::testPicturePath(name + ".diff.png");
    QuivraTesting::ScopeExit tidy(
        [&]
        {
            std::filesystem::remove(actual);
            std::filesystem::remove(diff);
        });
    const std::string reference = (temp.get() / (name + ".png")).string();
    const Platform::Image red = referenceImageFilled(0xFFFF0000), blue = referenceImageFilled(0xFF0000FF);
    ASSERT_TRUE(QuivraTesting::writePng(reference, red));
    EXPECT_EQ(QuivraTesting::compareWithReference(red, folder, name), "");

    // Rewritten as a new file with a picture of the same size: read again.
    ASSERT_TRUE(QuivraTesting::writePng(reference, blue));
    EXPECT_EQ(QuivraTesting::compareWithReference(blue, folder, name), "");
    EXPECT_NE(QuivraTesting::compareWithReference(red, folder, name), "");

    Platform::Image left;
    ASSERT_TRUE(QuivraTesting::readPng(actual.string(), left));
    EXPECT_TRUE(QuivraTesting::samePixels(left, red));

    // Another failing shot replaces the pictures of the first.
    Platform::Image green = referenceImageFilled(0xFF00FF00);
    green.setPixel(0, 0, 0xFF0000FF);
    EXPECT_NE(QuivraTesting::compareWithReference(green, folder, name).find("5 pixels differ"),
              std::string::npos);
    ASSERT_TRUE(QuivraTesting::readPng(actual.string(), left));
    EXPECT_TRUE(QuivraTesting::samePixels(left, green));
    Platform::Image marked;
    ASSERT_TRUE(QuivraTesting::readPng(diff.string(), marked));
    EXPECT_EQ(marked.getPixel(0, 0), 0xFF808080u);
    EXPECT_EQ(marked.getPixel(2, 1), 0xFFFF0000u);

    // The same shot again after the pictures were removed leaves them again.
    std::filesystem::remove(actual);
    std::filesystem::remove(diff);
    EXPECT_NE(QuivraTesting::compareWithReference(green, folder, name), "");
    EXPECT_TRUE(std::filesystem::exists(actual));
    EXPECT_TRUE(std::filesystem::exists(diff));
}

namespace
{

// A strip of a dialog as the theme draws it: a plain button, the default
// button at a moment of its pulse with a title's dark mark blended over its
// face, and a lit switch with a mark of its own.
struct DialogStrip
{
    double pulseSeconds = 0;
    bool focused = false;
    int32_t defaultLeft = 70;
    double titleAlpha = 0.6;
    int32_t switchMark = 150;
    bool plainPressed = false;
};

Platform::Image drawStrip(const DialogStrip& strip)
{
    using namespace Platform;
    Surface surface;
    surface.create(200, 40);
    surface.fill(0xFFECECEC);
    {
        CairoContext context(surface);
        ThemeButton plain;
        plain.state = strip.plainPressed ? ThemeButtonState::Pressed : ThemeButtonState::Active;
        Theme::current().drawButton(context, plain, 4, 10, 60, 20);
        ThemeButton preferred;
        preferred.isDefault = true;
        preferred.focused = strip.focused;
        preferred.pulseSeconds = strip.pulseSeconds;
        Theme::current().drawButton(context, preferred, strip.defaultLeft, 10, 60, 20);
        // The title's antialiased edge: its colour follows the face beneath;
        // a descender crosses the frame's bottom line.
        context.setFillColor(0, 0, 0, strip.titleAlpha);
        context.fillRect(strip.defaultLeft + 20, 16, 20, 8);
        context.setFillColor(0, 0, 0, 1);
        context.fillRect(strip.defaultLeft + 30, 24, 1, 6);
        Theme::current().drawElement(context, ThemeElement::BevelButtonLit, 140, 10, 50, 20);
        context.setFillColor(0, 0, 0, 0.6);
        context.fillRect(strip.switchMark, 16, 10, 8);
        context.synchronize();
    }
    Image image;
    image.allocate(200, 40);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 200; ++x)
            image.setPixel(x, y, 0xFF000000u | (surface.getPixel(x, y) & 0xFFFFFF));
    return image;
}

} // namespace

// A default button pulses by the clock: pictures taken at two moments show
// two faces. Where the reference and the shot (or two shots) show the button in one place
// and of one size, its inside is left out; its frame, its place and all
// around it still count, and a lit switch (the same frame) counts whole.
TEST(ReferenceImage, ADefaultButtonsPulseDoesNotCountButItsPlaceAndAllAroundItDo)
{
    const DialogStrip still;
    const Platform::Image reference = drawStrip(still);
    const std::vector<QuivraTesting::PixelBox> found = QuivraTesting::findDefaultButtons(reference);
    ASSERT_EQ(found.size(), 1u) << "the lit switch and the plain button are no default buttons";
    EXPECT_EQ(found[0], (QuivraTesting::PixelBox{71, 11, 58, 18}));
    DialogStrip focused = still;
    focused.focused = true;
    EXPECT_EQ(QuivraTesting::findDefaultButtons(drawStrip(focused)),
              (std::vector<QuivraTesting::PixelBox>{{72, 12, 56, 16}}))
        << "inside the focus ring";
    DialogStrip lit = still;
    lit.pulseSeconds = Platform::Theme::kPulseSeconds / 2;
    DialogStrip focusedLater = focused;
    focusedLater.pulseSeconds = 0.4;
    DialogStrip moved = lit;
    moved.defaultLeft = 71;
    DialogStrip switchMarked = lit;
    switchMarked.switchMark = 160;
    DialogStrip plainPressed = lit;
    plainPressed.plainPressed = true;
    struct Case
    {
        const char* what;
        DialogStrip strip;
        DialogStrip shown;
        bool matches;
    };
    const Case cases[] = {
        {"the face at its brightest", still, lit, true},
        {"a focused button at another moment", focused, focusedLater, true},
        {"a focused button against an unfocused one", still, focusedLater, false},
        {"the button a pixel to the right", still, moved, false},
        {"a mark moved on the lit switch", still, switchMarked, false},
        {"the plain button pressed", still, plainPressed, false},
    };
    QuivraTesting::TempFolder temp("referenceimage-pulse");
    const std::string name = "referenceimage-pulse-" + std::to_string(getpid());
    QuivraTesting::ScopeExit tidy(
        [&]
        {
            std::filesystem::remove(QuivraTesting::testPicturePath(name + ".actual.png"));
            std::filesystem::remove(QuivraTesting::testPicturePath(name + ".diff.png"));
        });
    for (const Case& c : cases)
    {
        ASSERT_TRUE(QuivraTesting::writePng((temp.get() / (name + ".png")).string(), drawStrip(c.strip)));
        const Platform::Image shot = drawStrip(c.shown);
        EXPECT_FALSE(QuivraTesting::samePixels(shot, drawStrip(c.strip))) << c.what << ": the same picture";
        const std::string answer = QuivraTesting::compareWithReference(shot, temp.get().string(), name);
        EXPECT_EQ(answer.empty(), c.matches) << c.what << ": " << answer;
        EXPECT_EQ(QuivraTesting::samePixelsButThePulse(shot, drawStrip(c.strip)), c.matches) << c.what;
    }
}
