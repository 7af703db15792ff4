#include "gui/text/ubitmaptextdisplay.h"

#include "base/values/uvalue.h"
#include "frame/tests/gui/graphics/bitmaptesting.h"
#include "frame/tests/gui/text/glyphsheet.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/ubitmapfont.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Veltraxon::Rect;

namespace bitmaptextdisplaytest
{

constexpr uint32 kBackground = 0xFF203040;

// A standard set of 10 x 10 indexed cells, shown in a window of its own.
class BitmapTextDisplayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 300, 200), u"bitmap texts");
        window->show();
        sheet = GlyphSheet::make(16, 6, 10, 10);
        font = UBitmapFont::createFont(sheet, "standard", 16, 0);
    }
    void TearDown() override
    {
        font->release();
        sheet->release();
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    Platform::Surface& surface() { return *window->getBackBuffer(); }
    // Draws the display alone on a cleared back buffer.
    void drawAlone(UBitmapTextDisplay* d)
    {
        surface().fill(kBackground);
        d->draw(Rect(0, 0, d->getWidth(), d->getHeight()));
    }
    // The standard-set characters of a drawn row of 10-pixel glyphs from x on.
    std::string readRow(int32 x, int32 y, int32 right)
    {
        std::string text;
        for (; x + 9 < right; x += 10)
        {
            int32 cell = GlyphSheet::cellAt(surface().getPixel(x + 5, y));
            if (cell < 0) break;
            text += char(32 + cell);
        }
        return text;
    }
    bool blank(const Rect& r)
    {
        for (int32 y = r.top; y < r.bottom; ++y)
            for (int32 x = r.left; x < r.right; ++x)
                if (surface().getPixel(x, y) != kBackground) return false;
        return true;
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UBitmap* sheet = nullptr;
    UBitmapFont* font = nullptr;
};

TEST_F(BitmapTextDisplayTest, TheTextIsTheValuesWithTheUnitUnlessHiddenAndCutWhenTooWide)
{
    struct Case
    {
        const char* what;
        int32 style;
        const char16* value; // null: no value, the constructor's text shows
        bool enabled;
        const char16* unit;
        int32 width;
        std::string drawn;
    };
    const Case cases[] = {
        {"caption", 0, nullptr, true, u"", 200, "CAPTION"},
        {"value and unit", 0, u"-12", true, u"dB", 200, "-12 dB"},
        {"disabled keeps the text", 0, u"-12", false, u"dB", 200, "-12 dB"},
        {"disabled hidden with 0x8", 0x8, u"-12", false, u"dB", 200, ""},
        {"enabled with 0x8", 0x8, u"-12", true, u"", 200, "-12"},
        // 0x80: a 20-character text is cut in the middle until narrower than
        // the view; one of 7 stays whole even when wider.
        {"truncated", 0x80, u"ABCDEFGHIJKLMNOPQRST", true, u"", 150, "ABCDE...PQRST"},
        {"short text uncut", 0x80, u"ABCDEFG", true, u"", 50, "ABCD"}, // the view clips the rest
        {"no cut without 0x80", 0, u"ABCDEFGHIJKLMNOPQRST", true, u"", 150, "ABCDEFGHIJKLMN"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UStringValue* value = c.value ? new UStringValue(c.value) : nullptr;
        if (value && !c.enabled) value->setEnabled(false);
        auto* d = new UBitmapTextDisplay(Rect(0, 0, c.width, 20), c.style, value, font, u"CAPTION", -1);
        d->setAlignment(UBitmapFont::kLeft);
        d->setUnitText(Veltraxon::String(c.unit));
        window->addView(d);
        drawAlone(d);
        // Left with the display's inset of 4, centred in the 20-pixel height.
        EXPECT_EQ(readRow(4, 10, c.width), c.drawn);
        if (c.drawn.empty())
        {
            EXPECT_TRUE(blank(Rect(0, 0, c.width, 20)));
        }
        window->removeView(d);
        d->releaseRef();
        if (value) value->releaseRef();
    }
}

TEST_F(BitmapTextDisplayTest, TheWholeViewIsTheFieldAndSizeToFitMeasuresTheText)
{
    auto* d = new UBitmapTextDisplay(Rect(10, 20, 200, 60), 0x1 | 0x4, nullptr, font, u"ABCDE", 40);
    window->addView(d);
    // Framed with a title on the left: still the whole view.
    EXPECT_EQ(d->getSizeRect(), URect(0, 0, 190, 40));
    d->sizeToFit(4, 2);
    EXPECT_EQ(d->getFrameRect(), URect(10, 20, 64, 32)); // 50 x 10 plus the margins

    d->setUnitText(Veltraxon::String(u"Hz"));
    d->sizeToFit(0, 0);
    EXPECT_EQ(d->getFrameRect(), URect(10, 20, 90, 30)); // "ABCDE Hz" as it is drawn

    d->setBitmapFont(nullptr);
    d->sizeToFit(4, 2);
    EXPECT_EQ(d->getFrameRect(), URect(10, 20, 90, 30)); // no font: the frame stays
    drawAlone(d);
    EXPECT_TRUE(blank(Rect(10, 20, 90, 30)));
    window->removeView(d);
    d->releaseRef();
}

TEST_F(BitmapTextDisplayTest, AFontChangeIsToldOnceAndTheDisplayHoldsItsFont)
{
    auto* d = new UBitmapTextDisplay(Rect(0, 0, 100, 20), 0, nullptr, font, u"AB", -1);
    UBitmapFont* other = UBitmapFont::createFont(sheet, "capitals", 16, 0);
    {
        BitmapTesting::NoticeCounter notices(d);
        const int32 held = font->retain();
        font->release();
        d->setBitmapFont(font);
        EXPECT_EQ(notices.count, 0);
        d->setBitmapFont(other);
        EXPECT_EQ(notices.count, 1);
        const int32 released = font->retain();
        font->release();
        EXPECT_EQ(released, held - 1);
    }
    other->release(); // the display's reference keeps it

    auto* copy = static_cast<UBitmapTextDisplay*>(d->clone());
    EXPECT_EQ(copy->getBitmapFont(), other);
    d->releaseRef();
    EXPECT_EQ(copy->getBitmapFont()->getCell(u'B'), 1); // alive through the copy's own reference
    copy->releaseRef();
}

TEST_F(BitmapTextDisplayTest, AValueChangeRedrawsTheWholeViewAtOnce)
{
    auto* value = new UStringValue(u"AB");
    auto* d = new UBitmapTextDisplay(Rect(0, 0, 100, 20), 0, value, font, nullptr, -1);
    d->setAlignment(UBitmapFont::kLeft);
    window->addView(d);
    window->updateNow(true);
    surface().fill(kBackground);
    value->setString(u"XYZ");
    UController::instance().idle();        // values tell their changes from the idle pass
    EXPECT_EQ(readRow(4, 10, 100), "XYZ"); // drawn without waiting for the event loop

    d->hide();
    EXPECT_FALSE(d->redrawRect(Rect(0, 0, 10, 10)));
    window->removeView(d);
    d->releaseRef();
    value->releaseRef();
}

// The rotated image's pixel as a sheet cell.
int32 imageCell(UBitmapRotateTextDisplay* d, int32 x, int32 y)
{
    return GlyphSheet::cellAt(BitmapTesting::pixelOf(*d->getRotatedImage(), x, y));
}
int32 imageColumn(UBitmapRotateTextDisplay* d, int32 x, int32 y)
{
    return GlyphSheet::columnAt(BitmapTesting::pixelOf(*d->getRotatedImage(), x, y));
}

TEST_F(BitmapTextDisplayTest, RotateDisplaysTurnTheTextTheirStyleAsks)
{
    const int32 a = font->getCell(u'A');
    struct Case
    {
        const char* what;
        int32 style;
        Rect frame;
        // Where the first column of "A" and of "B" lands in the image (-1: nowhere).
        int32 ax, ay, bx, by;
    };
    // "AB" is drawn left at inset 4, vertically centred, in the unturned size.
    const Case cases[] = {
        {"left: reads upward", 0x8000, Rect(0, 0, 20, 100), 10, 95, 10, 85},
        {"left wins over right", 0x8000 | 0x20000, Rect(0, 0, 20, 100), 10, 95, 10, 85},
        {"half: upside down", 0x10000, Rect(0, 0, 100, 20), 95, 9, 85, 9},
        {"right: reads downward", 0x20000, Rect(0, 0, 20, 100), 9, 4, 9, 14},
        {"no turn", 0x40000, Rect(0, 0, 100, 20), 4, 10, 14, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* d = new UBitmapRotateTextDisplay(c.frame, c.style, nullptr, font, u"AB", -1);
        d->setAlignment(UBitmapFont::kLeft);
        EXPECT_EQ(d->getRotatedImage(), nullptr);
        surface().fill(kBackground);
        d->draw(c.frame); // before the first attachment: nothing
        EXPECT_TRUE(blank(c.frame));

        window->addView(d);
        ASSERT_NE(d->getRotatedImage(), nullptr);
        EXPECT_EQ(d->getRotatedImage()->getWidth(), c.frame.getWidth());
        EXPECT_EQ(d->getRotatedImage()->getHeight(), c.frame.getHeight());
        EXPECT_EQ(imageCell(d, c.ax, c.ay), a);
        EXPECT_EQ(imageColumn(d, c.ax, c.ay), 0);
        EXPECT_EQ(imageCell(d, c.bx, c.by), a + 1);
        EXPECT_EQ(imageColumn(d, c.bx, c.by), 0);

        drawAlone(d); // the image, at the view's origin
        EXPECT_EQ(GlyphSheet::cellAt(surface().getPixel(c.ax, c.ay)), a);
        window->removeView(d);
        d->releaseRef();
    }

    auto* unturned = new UBitmapRotateTextDisplay(Rect(0, 0, 100, 20), 0x80000, nullptr, font, u"AB", -1);
    window->addView(unturned);
    ASSERT_NE(unturned->getRotatedImage(), nullptr);
    EXPECT_EQ(unturned->getRotatedImage()->getOpacity(), 255);
    EXPECT_EQ(imageCell(unturned, 45, 10), -1); // no turn bit: nothing is copied
    window->removeView(unturned);
    unturned->releaseRef();
}

TEST_F(BitmapTextDisplayTest, ARotateDisplayRendersAgainOnlyWhenItsValueChanges)
{
    auto* value = new UStringValue(u"AB");
    auto* d = new UBitmapRotateTextDisplay(Rect(0, 0, 100, 20), 0x40000, value, font, nullptr, -1);
    d->setAlignment(UBitmapFont::kLeft);
    window->addView(d);
    EXPECT_EQ(d->getRotatedImage()->getOpacity(), -1);
    const int32 a = font->getCell(u'A');
    ASSERT_EQ(imageCell(d, 4, 10), a);

    UBitmap* capitalSheet = GlyphSheet::make(16, 2, 10, 10);
    UBitmapFont* capitals = UBitmapFont::createFont(capitalSheet, "capitals", 16, 0);
    d->setBitmapFont(capitals);
    d->setUnitText(Veltraxon::String(u"B"));
    EXPECT_EQ(imageCell(d, 4, 10), a); // not yet
    EXPECT_EQ(imageCell(d, 34, 10), -1);
    value->setString(u"CD");
    UController::instance().idle();
    EXPECT_EQ(imageCell(d, 4, 10), capitals->getCell(u'C'));
    EXPECT_EQ(imageCell(d, 34, 10), capitals->getCell(u'B'));
    value->setString(u"C");
    UController::instance().idle();
    EXPECT_EQ(imageCell(d, 24, 10), capitals->getCell(u'B'));
    EXPECT_EQ(imageCell(d, 34, 10), -1); // nothing of the render before is left

    auto* copy = static_cast<UBitmapRotateTextDisplay*>(d->clone());
    EXPECT_EQ(copy->getRotatedImage(), nullptr); // makes its own when attached
    copy->releaseRef();
    window->removeView(d);
    d->releaseRef();
    capitals->release();
    capitalSheet->release();
    value->releaseRef();
}

TEST_F(BitmapTextDisplayTest, DisplaysOfEveryKindLookAsReviewed)
{
    // Drawn with the indexed sheet: every cell is a block of its own shade,
    // each column a step brighter, so the picture shows glyph order, turn
    // and clipping exactly.
    struct Made
    {
        UBitmapTextDisplay* display;
        UStringValue* value;
    };
    std::vector<Made> made;
    auto add = [&](UBitmapTextDisplay* d, uint8 alignment, const char16* text, const char16* unit)
    {
        auto* value = new UStringValue(text);
        d->setValue(value);
        d->setAlignment(alignment);
        d->setUnitText(Veltraxon::String(unit));
        window->addView(d);
        made.push_back({d, value});
    };
    add(new UBitmapTextDisplay(Rect(10, 10, 150, 30), 0, nullptr, font, nullptr, -1), 0x01, u"GAIN", u"dB");
    add(new UBitmapTextDisplay(Rect(10, 40, 150, 60), 0, nullptr, font, nullptr, -1), 0x02, u"-6.5", u"dB");
    add(new UBitmapTextDisplay(Rect(10, 70, 150, 100), 0, nullptr, font, nullptr, -1), 0x00, u"MID", u"");
    add(new UBitmapTextDisplay(Rect(10, 110, 150, 130), 0x80, nullptr, font, nullptr, -1), 0x01,
        u"CHANNEL STRIP NUMBER 12", u"");
    add(new UBitmapRotateTextDisplay(Rect(170, 10, 190, 190), 0x8000, nullptr, font, nullptr, -1), 0x01,
        u"UP", u"");
    add(new UBitmapRotateTextDisplay(Rect(200, 10, 220, 190), 0x20000, nullptr, font, nullptr, -1), 0x01,
        u"DOWN", u"");
    add(new UBitmapRotateTextDisplay(Rect(230, 10, 290, 30), 0x10000, nullptr, font, nullptr, -1), 0x00,
        u"FLIP", u"");
    surface().fill(kBackground);
    for (Made& m : made)
        m.display->draw(Rect(0, 0, m.display->getWidth(), m.display->getHeight()));
    Platform::Image picture;
    ASSERT_TRUE(surface().toImage(picture));
    std::string problem =
        QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "bitmaptextdisplays");
    EXPECT_TRUE(problem.empty()) << problem;
    for (Made& m : made)
    {
        window->removeView(m.display);
        m.display->releaseRef();
        m.value->releaseRef();
    }
}

} // namespace bitmaptextdisplaytest
