/*
 * Builds UTextDisplay objects in many styles and checks field layout, text, fonts, mouse and drag
 * answers, painted pixels and pending updates. Title widths, insets and most colours are asked
 * from the default scheme and not written as constants, so the cases follow its values. The
 * fixture registers a headless display before it opens the window; tests that draw or look for
 * updates add their text display to that window and take it off again. A text display made without
 * a value creates a text value itself.
 */
#include "gui/text/utextdisplay.h"

#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Answers "TD Mouse Down" as told and logs it.
class Owner : public CmObject
{
public:
    // Refuses other messages without logging them. The word " control" is added only if the
    // message names the expected display, so the log also shows who sent it.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("TD Mouse Down")) return false;
        log.push_back("TD Mouse Down tag " + std::to_string(message.getInt("Tag")) +
                      (message.getObject("Control") == expected ? " control" : ""));
        return answer;
    }
    std::vector<std::string> log;
    CmObject* expected = nullptr;
    bool answer = true;
};

// A null text8() is turned into an empty string, since std::string must not be built from null.
std::string text8Of(const Veltraxon::String& s)
{
    return s.text8() ? std::string(s.text8()) : std::string();
}

class TextDisplayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 300, 200), u"displays");
        window->show();
    }
    void TearDown() override
    {
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    static UScheme& scheme() { return *UScheme::getDefault(); }
    static int32 titleWidth(const char16* title, bool led = false)
    {
        UFont font(scheme().getFont(led ? 2 : 1));
        return font.getStringWidth(title);
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
};

TEST_F(TextDisplayTest, TheFieldIsLaidOutByStyleTitleAndWidth)
{
    // Metric 5 is what a framed field is inset on each side, except with the LED look, where one
    // pixel goes at the right and bottom.
    const int32 m = scheme().getMetric(5);
    const int32 w = titleWidth(u"Gain");
    struct Case
    {
        const char* what;
        int32 style;
        const char16* title;
        int32 fieldWidth;
        Rect frame;
        Rect field; // frame-relative
        int32 wantFieldWidth;
        uint8 alignment;
    };
    // A field width of -1 means that none is fixed. A title with style 0 fixes 100, but at most
    // the frame width less 20: 90 gives 70. With 0x10 the field gets what the title and a gap of 6
    // leave, less twice the inset when framed. With the title at the left, a field 50 wide in a
    // frame of 120 starts at 120 - 50 = 70.
    const std::vector<Case> cases = {
        {"plain", 0, nullptr, -1, Rect(0, 0, 80, 20), Rect(0, 0, 80, 20), -1, 0},
        {"framed", 1, nullptr, -1, Rect(0, 0, 80, 20), Rect(m, m, 80 - m, 20 - m), -1, 0},
        {"framed LED", 0x21, nullptr, -1, Rect(0, 0, 80, 20), Rect(0, 0, 79, 19), -1, 0},
        {"title: 100 wide, left-aligned", 0, u"Gain", -1, Rect(0, 0, 200, 20), Rect(0, 0, 100, 20), 100, 1},
        {"title: at most width - 20", 0, u"Gain", -1, Rect(0, 0, 90, 20), Rect(0, 0, 70, 20), 70, 1},
        {"title: no automatic width", 0x2, u"Gain", -1, Rect(0, 0, 90, 20), Rect(0, 0, 90, 20), -1, 0},
        {"title left: no automatic width", 0x6, u"Gain", -1, Rect(0, 0, 90, 20), Rect(w + 6, 0, 90, 20), -1,
         0},
        {"title width, unframed", 0x10, u"Gain", -1, Rect(0, 0, 120, 20), Rect(0, 0, 120 - (w + 6), 20),
         120 - (w + 6), 1},
        {"title width, framed", 0x11, u"Gain", -1, Rect(0, 0, 120, 20),
         Rect(m, m, m + 120 - (w + 6 + 2 * m), 20 - m), 120 - (w + 6 + 2 * m), 1},
        {"title left with a width", 0x4, u"Gain", 50, Rect(0, 0, 120, 20), Rect(70, 0, 120, 20), 50, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* d = new UTextDisplay(c.frame, c.style, nullptr, c.title, c.fieldWidth);
        EXPECT_EQ(Rect(d->getSizeRect()), c.field);
        EXPECT_EQ(d->getFieldWidth(), c.wantFieldWidth);
        EXPECT_EQ(d->getAlignment(), c.alignment);
        d->releaseRef();
    }
}

TEST_F(TextDisplayTest, FieldWidthFollowsTheFrameAndSizeToFitGrowsOnTheTitleSide)
{
    const int32 w = titleWidth(u"Gain");
    auto* d = new UTextDisplay(Rect(0, 0, 120, 20), 0x10, nullptr, u"Gain", -1);
    const int32 before = d->getFieldWidth();
    d->setFrameRect(Rect(0, 0, 150, 20), false);
    // The field takes the whole change of the frame: 150 - 120 adds 30.
    EXPECT_EQ(d->getFieldWidth(), before + 30);
    d->setFieldWidth(500);
    EXPECT_EQ(d->getFieldWidth(), 150); // never beyond the frame
    d->releaseRef();

    for (int32 style : {0x2, 0x6})
    {
        SCOPED_TRACE(style);
        auto* fit = new UTextDisplay(Rect(50, 0, 250, 20), style, nullptr, u"Gain", 40);
        fit->sizeToFit(0, 0);
        const Rect f = fit->getFrameRect();
        // The field's 40, a gap of 6 and the title's own width replace the old frame width of 200.
        EXPECT_EQ(f.getWidth(), 40 + w + 6);
        if (style & 0x4)
            EXPECT_EQ(f.right, 250); // grows or shrinks at the left
        else
            EXPECT_EQ(f.left, 50);
        fit->releaseRef();
    }
}

TEST_F(TextDisplayTest, TheTextCarriesTheUnitAndHidesWhenDisabled)
{
    auto* value = new UStringValue(u"12");
    struct Case
    {
        const char* what;
        int32 style;
        bool enabled;
        const char16* unit;
        std::string shown; // getText
    };
    // getText gives the bare text: the unit "dB" is set in the disabled cases and does not show up
    // in "12".
    const std::vector<Case> cases = {
        {"enabled", 0, true, u"", "12"},
        {"disabled shows the text", 0, false, u"dB", "12"},
        {"disabled hidden with 0x8", 0x8, false, u"dB", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        value->setEnabled(c.enabled);
        auto* d = new UTextDisplay(Rect(0, 0, 80, 20), c.style, value, nullptr, -1);
        d->setUnitText(Veltraxon::String(c.unit));
        Veltraxon::String text;
        d->getText(text);
        EXPECT_EQ(text8Of(text), c.shown);
        d->releaseRef();
    }
    value->setEnabled(true);
    value->releaseRef();
}

TEST_F(TextDisplayTest, SetTextReachesTheValueOnlyWhileEnabled)
{
    auto* own = new UTextDisplay(Rect(0, 0, 80, 20), 0, nullptr, nullptr, -1);
    ASSERT_TRUE(own->getValue()->isA("UStringValue"));
    Veltraxon::String text;
    own->getText(text);
    EXPECT_TRUE(text.isEmpty());
    own->setText(Veltraxon::String(u"hello"));
    own->getText(text);
    EXPECT_EQ(text8Of(text), "hello");
    own->getValue()->setEnabled(false);
    own->setText(Veltraxon::String(u"ignored"));
    // Enabling again before the last look shows that the refused text was dropped and not kept for
    // later.
    own->getValue()->setEnabled(true);
    own->getText(text);
    EXPECT_EQ(text8Of(text), "hello");
    own->releaseRef();
}

TEST_F(TextDisplayTest, TheTextFontIsOneSharedObjectRewrittenByEveryCall)
{
    auto* plain = new UTextDisplay(Rect(0, 0, 80, 20), 0, nullptr, nullptr, -1);
    auto* led = new UTextDisplay(Rect(0, 0, 80, 20), 0x20, nullptr, nullptr, -1);
    // This refers to the shared font, so its colour and mode have to be checked before the next
    // getTextFont() call rewrites them; whoever needs the font longer has to copy it.
    UFont& first = plain->getTextFont();
    EXPECT_EQ(first.getColor(), scheme().getColor(13));
    EXPECT_EQ(first.getMode(), 1);
    UFont& second = led->getTextFont();
    EXPECT_EQ(&first, &second);

    // Disabled: colour 14; transparent: mode 0.
    plain->getValue()->setEnabled(false);
    EXPECT_EQ(plain->getTextFont().getColor(), scheme().getColor(14));
    plain->getValue()->setEnabled(true);
    // Transparent has a text colour of its own, 20, besides mode 0. The value was enabled again
    // first, so that the style alone decides here.
    plain->setStyle(0x200);
    EXPECT_EQ(plain->getTextFont().getColor(), scheme().getColor(20));
    EXPECT_EQ(plain->getTextFont().getMode(), 0);
    plain->releaseRef();
    led->releaseRef();
}

TEST_F(TextDisplayTest, TheLedLookDrawsItsTextInAColourItsFieldIsNot)
{
    // The default scheme's value text and LED field are both black.
    auto* led = new UTextDisplay(Rect(0, 0, 80, 20), 0x20, nullptr, nullptr, -1);
    auto* ownFont = new UTextDisplay(Rect(0, 0, 80, 20), 0x20 | 0x40, nullptr, nullptr, -1);
    ownFont->setFont(scheme().getFont(3));
    for (UTextDisplay* display : {led, ownFont})
    {
        // Both displays have to come out in the LED text colour, the second although it was given
        // a font of its own.
        const UColor text = display->getTextFont().getColor();
        EXPECT_NE(text.getRGB(), display->getFillBrush().getColor().getRGB());
        EXPECT_EQ(text.getRGB(), scheme().getLedTextColor().getRGB());
    }
    led->releaseRef();
    ownFont->releaseRef();
}

TEST_F(TextDisplayTest, TheDefaultColourShowsExactlyWhileTheValueIsAtItsDefault)
{
    auto* value = new UIntDefValue(0, 10, 5);
    value->setValue(5);
    // Style 0x400 turns the default colour on. It shows at 5 and gives way to colour 13 as soon as
    // the value is 6.
    auto* d = new UTextDisplay(Rect(0, 0, 80, 20), 0x400, value, nullptr, -1);
    EXPECT_EQ(d->getTextFont().getColor(), UTextDisplay::getDefaultValueColor());
    value->setValue(6);
    EXPECT_EQ(d->getTextFont().getColor(), scheme().getColor(13));
    d->releaseRef();
    value->releaseRef();
}

TEST_F(TextDisplayTest, ClicksGoToTheOwnerAndTheWheelIsNotHandled)
{
    auto* value = new UIntValue(0, 10);
    auto* d = new UTextDisplay(Rect(0, 0, 80, 20), 0, value, nullptr, -1);
    window->addView(d);
    EXPECT_FALSE(d->onMouseDown(Point(5, 5))); // no owner

    Owner owner;
    owner.expected = d;
    value->setController(&owner, 9, false);
    EXPECT_TRUE(d->onMouseDown(Point(5, 5)));
    // The owner is still asked, hence the second log entry, but its refusal becomes the answer of
    // the click.
    owner.answer = false;
    EXPECT_FALSE(d->onMouseDown(Point(5, 5)));
    EXPECT_EQ(owner.log,
              (std::vector<std::string>{"TD Mouse Down tag 9 control", "TD Mouse Down tag 9 control"}));
    value->setEnabled(false);
    EXPECT_FALSE(d->onMouseDown(Point(5, 5)));
    // With the value disabled the owner is not even asked, so the log stays at two.
    EXPECT_EQ(owner.log.size(), 2u);
    value->setEnabled(true);

    FMessage wheel("Wheel");
    wheel.setInt("Axis", 1);
    wheel.setInt("Distance", 1);
    EXPECT_FALSE(d->notify(wheel));
    EXPECT_EQ(value->getValue(), 0);
    // The owner is a local object, so the value is told to forget it before both go away.
    value->setController(nullptr, 0, false);
    window->removeView(d);
    d->releaseRef();
    value->releaseRef();
}

TEST_F(TextDisplayTest, ADroppedTextIsSetAndAnythingElseRefused)
{
    auto* d = new UTextDisplay(Rect(0, 0, 80, 20), 0x4000, nullptr, nullptr, -1);
    auto* pack = new UDragPack();
    EXPECT_EQ(d->onDrop(Point(1, 1), pack), 0); // empty pack
    auto* pen = new UPen();
    pack->add(pen);
    // The pack keeps a reference of its own, so the maker's can go at once; the same holds for the
    // text below.
    pen->releaseRef();
    EXPECT_EQ(d->onDrop(Point(1, 1), pack), 0); // not a text
    pack->removeAll();
    auto* text = new CmString("dropped");
    pack->add(text);
    text->releaseRef();
    EXPECT_TRUE(d->onDragEnter(Point(1, 1), pack));
    EXPECT_EQ(d->onDrop(Point(1, 1), pack), 2);
    Veltraxon::String shown;
    d->getText(shown);
    EXPECT_EQ(text8Of(shown), "dropped");

    // The pack still holds the text, so the refusal comes from the missing style 0x4000 alone.
    d->setStyle(0);
    EXPECT_FALSE(d->onDragEnter(Point(1, 1), pack));
    EXPECT_EQ(d->onDrop(Point(1, 1), pack), 0);
    pack->releaseRef();
    d->releaseRef();
}

TEST_F(TextDisplayTest, TheToolTipShowsTheTextWith0x1000)
{
    auto* d = new UTextDisplay(Rect(0, 0, 80, 20), 0x1000, new UStringValue(u"tip"), nullptr, -1);
    d->getValue()->releaseRef(); // the display holds it
    EXPECT_FALSE(d->onMouseEnter(Point(1, 1)));
    Veltraxon::String tip;
    // The qualified call runs UView's own version even where a subclass overrides it, so it shows
    // the tip as the base view has it after the pointer has entered.
    d->UView::getToolTip(tip, Point(1, 1));
    EXPECT_EQ(text8Of(tip), "tip");
    d->releaseRef();
}

TEST_F(TextDisplayTest, DrawingFillsTheFieldUnlessTransparentOrHidden)
{
    Platform::Surface* surface = window->getBackBuffer();
    struct Case
    {
        const char* what;
        int32 style;
        bool filled;
    };
    for (const Case& c :
         {Case{"opaque", 0, true}, Case{"transparent", 0x200, false}, Case{"no field", 0x2000, false}})
    {
        SCOPED_TRACE(c.what);
        auto* d = new UTextDisplay(Rect(10, 10, 90, 30), c.style, nullptr, nullptr, -1);
        window->addView(d);
        surface->fill(0xFF123456);
        // draw() takes the rectangle relative to the view, the surface counts from the window:
        // pixel (12, 12) is (2, 2) of the field.
        d->draw(Rect(0, 0, 80, 20));
        // A corner of the field away from the (empty) text.
        const uint32 pixel = surface->getPixel(12, 12);
        if (c.filled)
            EXPECT_NE(pixel, 0xFF123456u);
        else
            EXPECT_EQ(pixel, 0xFF123456u);
        window->removeView(d);
        d->releaseRef();
    }
}

// A framed field, enabled or not, shows its frame once drawn as the views
// draw (background, then field): a line on every side that the field's own
// fill leaves alone.
TEST_F(TextDisplayTest, AFramedFieldShowsItsFrameOnEverySideAfterItsFieldIsDrawn)
{
    Platform::Surface* surface = window->getBackBuffer();
    for (const bool enabled : {true, false})
    {
        SCOPED_TRACE(enabled);
        auto* d = new UTextDisplay(Rect(10, 10, 110, 32), UTextDisplay::kFramed, nullptr, nullptr, -1);
        d->getValue()->setEnabled(enabled);
        window->addView(d);
        // Wiped for each pass, or the frame of the enabled display would still be there for the
        // disabled one to pass with.
        surface->fill(0xFFFFFFFF);
        d->drawBackground(Rect(0, 0, 100, 22));
        d->draw(Rect(0, 0, 100, 22));
        // The middle of the display, read only after both drawing steps, gives the fill colour
        // that a frame pixel must differ from.
        const uint32 fill = surface->getPixel(60, 21);
        // Looks at four pixels from an edge inwards, so the frame need not lie on the outermost
        // one. Right and bottom start at 109 and 31, as the rectangle's 110 and 32 are the first
        // positions outside.
        auto framedAlong = [&](int32 x0, int32 y0, int32 dx, int32 dy)
        {
            // Any pixel of the line from the edge inwards that is neither
            // the window's white nor the field's fill.
            for (int32 i = 0; i < 4; ++i)
                if (const uint32 p = surface->getPixel(x0 + i * dx, y0 + i * dy); p != 0xFFFFFFFFu && p != fill)
                    return true;
            return false;
        };
        EXPECT_TRUE(framedAlong(60, 10, 0, 1)) << "top";
        EXPECT_TRUE(framedAlong(60, 31, 0, -1)) << "bottom";
        EXPECT_TRUE(framedAlong(10, 21, 1, 0)) << "left";
        EXPECT_TRUE(framedAlong(109, 21, -1, 0)) << "right";
        window->removeView(d);
        d->releaseRef();
    }
}

TEST_F(TextDisplayTest, SizeChangesInvalidateWhereTheTextMoves)
{
    struct Case
    {
        const char* what;
        uint8 alignment;
        int32 style;
        Rect to;
        bool invalidated;
    };
    const Rect from(0, 0, 80, 20);
    // An update is due where the text shifts or is cut anew. Alignment 0x1 keeps it at the left,
    // so a wider frame changes nothing, but vertically it is centred and a new height moves it.
    // 0x10 alone is the reverse: held at the top, centred across.
    const std::vector<Case> cases = {
        {"width, right-aligned", 0x2, 0, Rect(0, 0, 90, 20), true},
        {"width, left-aligned", 0x1, 0, Rect(0, 0, 90, 20), false},
        {"width, exactly top", 0x10, 0, Rect(0, 0, 90, 20), true},
        {"width, truncating", 0x1, 0x80, Rect(0, 0, 90, 20), true},
        {"height, bottom", 0x21, 0, Rect(0, 0, 80, 30), true},
        {"height, exactly left", 0x1, 0, Rect(0, 0, 80, 30), true},
        {"height, top", 0x10, 0, Rect(0, 0, 80, 30), false},
        {"moved, centred", 0, 0, Rect(5, 5, 85, 25), false}, // the field itself is unchanged
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* d = new UTextDisplay(from, c.style, nullptr, nullptr, -1);
        d->setAlignment(c.alignment);
        window->addView(d);
        // Clears what opening the window and adding the view left pending, so a region that is not
        // empty afterwards comes from setFrameRect.
        window->updateNow(true);
        const Platform::UpdateRegion* pending = display.getUpdateRegion(window->getPlatformWindow());
        d->setFrameRect(c.to, false);
        EXPECT_EQ(!pending->isEmpty(), c.invalidated);
        window->removeView(d);
        d->releaseRef();
    }
}

TEST_F(TextDisplayTest, ACopyKeepsTheLook)
{
    auto* d = new UTextDisplay(Rect(0, 0, 120, 20), 0x5, nullptr, u"Gain", 60);
    d->setUnitText(Veltraxon::String(u"dB"));
    d->setAlignment(2);
    auto* copy = static_cast<UTextDisplay*>(d->clone());
    EXPECT_STREQ(copy->className(), "UTextDisplay");
    EXPECT_EQ(copy->getStyle(), 0x5);
    EXPECT_EQ(copy->getFieldWidth(), 60);
    EXPECT_EQ(copy->getAlignment(), 2);
    EXPECT_EQ(text8Of(copy->getUnitText()), "dB");
    // The copy points at the same value object and not at a duplicate, so a change of the value
    // concerns both.
    EXPECT_EQ(copy->getValue(), d->getValue());
    EXPECT_EQ(Rect(copy->getSizeRect()), Rect(d->getSizeRect()));
    copy->releaseRef();
    d->releaseRef();
}

} // namespace
