/*
 * Compares a PTesselScheme with a plain UScheme and with pixels drawn on a test canvas. The
 * fixture makes a new scheme current while the application has no skin description, so a test
 * starts from the scheme's own defaults. Tests that need skin pictures or colours write a
 * temporary skin folder, load it and put it in place for their scope with ApplicationSkin. The
 * scheme is then asked for metrics, colours, fonts and controls, or draws through a port so that
 * single pixels can be read back. The last test compares a whole picture with a stored reference.
 */
#include "app/scheme/ptesselscheme.h"

#include "frame/tests/gui/schemes/schemetesting.h"
#include "frame/tests/gui/skin/skintesting.h"

#include "base/values/uvalue.h"
#include "gui/controls/ubitmapscrollbar.h"
#include "gui/controls/ubitmapslider.h"
#include "gui/controls/ubmptextbutton.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/uslider.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uscrollbar.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <string>

using SkinTesting::DescriptionRef;
using SkinTesting::SkinFolder;

namespace
{

// Installs a skin description as the application's for a scope.
class ApplicationSkin
{
public:
    // Takes a reference to the previous description before replacing it, so the destructor still
    // has it to put back. The skin change is announced after the switch, when the application
    // already answers with the new description.
    explicit ApplicationSkin(UIDescription* description)
    {
        UIWizard* application = UIWizard::instance();
        saved = application->peekDescription();
        if (saved) saved->retain();
        application->setDescription(description);
        UGuiDescription::notifySkinChanged();
    }
    ~ApplicationSkin()
    {
        // Puts the old description back first and drops this object's reference afterwards, so the
        // object stays referenced during the hand-over. A null `saved` goes back as null.
        UIWizard::instance()->setDescription(saved);
        if (saved) saved->release();
        UGuiDescription::notifySkinChanged();
    }
    // A copy would release the one reference held in `saved` a second time.
    ApplicationSkin(const ApplicationSkin&) = delete;
    ApplicationSkin& operator=(const ApplicationSkin&) = delete;

private:
    // Null when the application had no description; there is then no reference to give back.
    UIDescription* saved = nullptr;
};

// A skin with "bcScrollbars" of `bitmaps` pictures, the check box and
// radio button pictures and "objectSelectColor".
std::string tesselSchemeSkin(SkinFolder& skin, int32 bitmaps)
{
    // One picture file serves as the source of the whole skin, since the tests look at how many
    // bitmaps there are and what they are called, not at what they show. The file has to be in the
    // folder before the skin is loaded.
    skin.picture("p.png", 12, 12);
    std::string collection = "<collection name=\"bcScrollbars\">";
    // Names run from s0 upwards: 11 bitmaps give s0 to s10.
    for (int32 i = 0; i < bitmaps; ++i)
        collection += "<bitmap name=\"s" + std::to_string(i) + "\" path=\"p.png\"/>";
    collection += "</collection>\n";
    return collection + "<bitmap name=\"bmCheckBox\" path=\"p.png\"/>\n"
                        "<bitmap name=\"bmRadioButton\" path=\"p.png\"/>\n";
}

class TesselSchemeTest : public SchemeTesting::Canvas
{
protected:
    // The scheme takes its select colour, header font and sort arrows from
    // the application's description: an empty one for the test, not what an
    // earlier test left (the program's skin has all of them).
    void SetUp() override
    {
        Canvas::SetUp();
        // The extra reference keeps the earlier description alive while the application has none,
        // until TearDown sets it again.
        description = UIWizard::instance()->peekDescription();
        if (description) description->retain();
        UIWizard::instance()->setDescription(nullptr);
        scheme = new PTesselScheme;
        // Read before the new scheme becomes current, so TearDown knows what to return to.
        before = UScheme::getDefault();
        UScheme::setCurrent(scheme);
    }
    void TearDown() override
    {
        // Takes back the theme colour a test may have set, while the scheme still exists.
        scheme->setNamedColor("themeColor", nullptr);
        // Had the default been this very scheme, restoring it would leave the current scheme
        // pointing at an object released on the next line; null is set instead. The switch
        // therefore has to come before the release.
        UScheme::setCurrent(before == scheme ? nullptr : before);
        scheme->release();
        UIWizard::instance()->setDescription(description);
        if (description) description->releaseRef();
        Canvas::TearDown();
    }
    PTesselScheme* scheme = nullptr;
    UScheme* before = nullptr;
    UIDescription* description = nullptr;
};

} // namespace

// Looks the metrics up by name, so the table doesn't depend on the order of the indices. It needs
// no fixture because the scheme is never made current here.
TEST(TesselScheme, ItsMetricsReplaceTheStandardOnes)
{
    static constexpr struct
    {
        const char* name;
        int32 value;
    } kMetrics[] = {{"margin", 8},         {"buttonheight", 36},     {"buttonwidth", 82},
                    {"datafieldheight", 20}, {"datafieldwidth", 80}, {"datafieldborder", 2},
                    {"scrollbarwidth", 12}, {"listrowheight", 14},    {"radiobuttonheight", 18},
                    {"checkboxheight", 18}, {"texteditframe", 2},     {"listboxframe", 2},
                    {"tabheight", 23},      {"tabwidth", 50},         {"taboverlap", 3},
                    {"columnheaderheight", 16}};
    auto* scheme = new PTesselScheme;
    for (const auto& metric : kMetrics)
    {
        const int32 index = UScheme::metricIndexFromName(metric.name);
        // Stops the test on an unknown name, before a negative index reaches getMetric.
        ASSERT_GE(index, 0) << metric.name;
        EXPECT_EQ(scheme->getMetric(index), metric.value) << metric.name;
    }
    EXPECT_STREQ(scheme->className(), "PTesselScheme");
    EXPECT_TRUE(scheme->isA("UScheme"));
    CmObject* copy = scheme->clone();
    // 82 is the button width from the table above, so the clone has to answer with this scheme's
    // metrics too.
    EXPECT_EQ(static_cast<PTesselScheme*>(copy)->getMetric(2), 82);
    copy->release();
    scheme->release();
}

TEST_F(TesselSchemeTest, TheWindowBackgroundFollowsTheThemeColourAtEveryCall)
{
    const UColor red(UColor::kRed);
    const UColor green(UColor::kGreen);
    UScheme plain;
    scheme->setNamedColor("themeColor", &red);
    EXPECT_EQ(scheme->getColor(UScheme::kWindowBack), red);
    // The theme colour must leave other slots at their standard value, which `plain` supplies.
    EXPECT_EQ(scheme->getColor(UScheme::kDataFieldBottom), plain.getColor(UScheme::kDataFieldBottom));
    const UBrush& first = scheme->getBrush(UScheme::kWindowBack);
    EXPECT_EQ(first.getColor(), red);
    scheme->setNamedColor("themeColor", &green);
    const UBrush& second = scheme->getBrush(UScheme::kWindowBack);
    // Both calls return the same brush object, recoloured in place. A caller that keeps the
    // reference sees its colour change with the next call, which is why `first` is checked for red
    // before the theme turns green.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.getColor(), green);
    // Without the named colour the last one stays.
    scheme->setNamedColor("themeColor", nullptr);
    EXPECT_EQ(scheme->getColor(UScheme::kWindowBack), green);
    EXPECT_EQ(scheme->getBrush(UScheme::kDataFieldBack).getColor(),
              plain.getBrush(UScheme::kDataFieldBack).getColor());
}

TEST_F(TesselSchemeTest, ControlsComeFromTheSkinAndFallBackToTheStandardOnes)
{
    UValue value;
    const URect rect(10, 10, 110, 30);
    // Without a skin collection: standard scroll bars and sliders.
    for (int32 kind : {UScheme::kScrollBar, UScheme::kSlider})
    {
        UView* control = scheme->createControl(kind, rect, u"x", 0, &value);
        ASSERT_NE(control, nullptr);
        // A null cast shows that the control isn't of the bitmap class, while the assertion before
        // it makes sure there is a control at all.
        EXPECT_EQ(dynamic_cast<UBitmapScrollBar*>(control), nullptr);
        EXPECT_EQ(dynamic_cast<UBitmapSlider*>(control), nullptr);
        control->release();
    }
    UView* help = scheme->createControl(UScheme::kHelpButton, rect, u"?", 0, &value);
    ASSERT_NE(help, nullptr);
    EXPECT_STREQ(help->className(), "UHelpButton");
    help->release();
    // A kind the scheme has no control for gives null, so callers have to check the result.
    EXPECT_EQ(scheme->createControl(6, rect, u"x", 0, &value), nullptr);

    UView* button = scheme->createControl(UScheme::kTextButton, rect, u"OK", 0, &value);
    ASSERT_NE(dynamic_cast<UBmpTextButton*>(button), nullptr);
    // The button doesn't fill the rectangle it is given: the top moves from 10 to 14 while the
    // left edge stays at 10.
    EXPECT_EQ(button->getFrameRect().top, 14);
    EXPECT_EQ(button->getFrameRect().left, 10);
    button->release();
}

TEST_F(TesselSchemeTest, ElevenScrollBarBitmapsMakeBitmapSlidersButStandardScrollBars)
{
    SkinFolder skin;
    skin.description(tesselSchemeSkin(skin, 20 - 9));
    // The order of these locals matters. They are destroyed in reverse, so the application gets
    // its old skin back before the description and then the folder go away.
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    ApplicationSkin installed(description.get());
    ASSERT_EQ(PTesselScheme::getScrollBarBitmaps().count(), 11);

    UValue value;
    // Eleven bitmaps are one too few for a bitmap scroll bar, though the sliders below already use
    // them.
    UView* bar = scheme->createControl(UScheme::kScrollBar, URect(0, 0, 100, 40), nullptr, 0, &value);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(dynamic_cast<UBitmapScrollBar*>(bar), nullptr);
    bar->release();

    UView* check = scheme->createControl(UScheme::kCheckBox, URect(0, 0, 100, 20), u"c", 0, &value);
    ASSERT_NE(dynamic_cast<UBitmapCheckBox*>(check), nullptr);
    EXPECT_NE(static_cast<UBitmapCheckBox*>(check)->getBitmap(), nullptr);
    check->release();
    UView* radio = scheme->createControl(UScheme::kRadioButton, URect(0, 0, 100, 20), u"r", 0, &value);
    ASSERT_NE(dynamic_cast<UBitmapRadioButton*>(radio), nullptr);
    radio->release();

    // A style with any of the three lowest bits stands: the width is cut
    // to the scroll bar width; otherwise the height is.
    static constexpr struct
    {
        int32 style;
        bool vertical;
    } kSliders[] = {{0x200, false}, {0x1, true}, {0x4 | 0x200, true}, {0x8, false}};
    // The direction comes from the style, not from the shape, as the rectangle is 100 by 40 in
    // each row. 0x4 | 0x200 has one of the low three bits and becomes vertical; 0x8 lies just
    // above them and stays horizontal.
    for (const auto& row : kSliders)
    {
        UView* slider = scheme->createControl(UScheme::kSlider, URect(0, 0, 100, 40), nullptr, row.style, &value);
        auto* bitmapSlider = dynamic_cast<UBitmapSlider*>(slider);
        ASSERT_NE(bitmapSlider, nullptr) << row.style;
        // A reference into the slider, so it must not be used after the release at the end of the
        // loop.
        const URect& frame = slider->getFrameRect();
        if (row.vertical)
        {
            EXPECT_LT(frame.getWidth(), 40) << row.style;
            EXPECT_EQ(frame.getHeight(), 40) << row.style;
        }
        else
        {
            EXPECT_EQ(frame.getWidth(), 100) << row.style;
            EXPECT_LT(frame.getHeight(), 40) << row.style;
        }
        // The scheme adds 0x80000 and removes 0x200, even in the rows that pass 0x200 in.
        EXPECT_EQ(bitmapSlider->getStyle() & (0x80000 | 0x200), 0x80000) << row.style;
        slider->release();
    }
}

TEST_F(TesselSchemeTest, TwelveScrollBarBitmapsMakeBitmapScrollBars)
{
    SkinFolder skin;
    skin.description(tesselSchemeSkin(skin, 12));
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    ApplicationSkin installed(description.get());
    UValue value;
    UView* bar = scheme->createControl(UScheme::kScrollBar, URect(0, 0, 100, 12), nullptr, 1, &value);
    auto* bitmapBar = dynamic_cast<UBitmapScrollBar*>(bar);
    ASSERT_NE(bitmapBar, nullptr);
    // The style passed in is 1, yet the four lowest bits are all set afterwards: the scheme adds
    // the others itself.
    EXPECT_EQ(bitmapBar->getStyle() & 15, 15);
    bar->release();
}

TEST_F(TesselSchemeTest, TheFrameIsTwoFlatRingsInTheFrameColours)
{
    // Three different colours, so that a pixel tells which slot painted it.
    const UColor outerLow = UColor::fromRgb(0x102030);
    const UColor outerHigh = UColor::fromRgb(0x405060);
    const UColor inner = UColor::fromRgb(0x708090);
    scheme->setSlotColor(11, outerLow);
    scheme->setSlotColor(10, outerHigh);
    scheme->setSlotColor(9, inner);
    draw([&](UDrawPort& port) { scheme->drawCornerFrame(&port, URect(0, 0, 100, 50), false); });
    // Left and top of the outer ring, then its bottom and right.
    EXPECT_EQ(pixel(0, 20), 0x102030u);
    EXPECT_EQ(pixel(50, 0), 0x102030u);
    EXPECT_EQ(pixel(50, 49), 0x405060u);
    EXPECT_EQ(pixel(99, 20), 0x405060u);
    // The top right corner takes the colour of the right edge, not that of the top.
    EXPECT_EQ(pixel(99, 0), 0x405060u);
    // The inner ring one pixel in: its left and top, then bottom and right.
    EXPECT_EQ(pixel(1, 20), 0x708090u);
    EXPECT_EQ(pixel(50, 1), 0x708090u);
    // The inner ring's bottom and right reuse the outer ring's dark colour from slot 11.
    EXPECT_EQ(pixel(50, 48), 0x102030u);
    EXPECT_EQ(pixel(98, 20), 0x102030u);
    // Inside and outside stay.
    EXPECT_EQ(pixel(50, 20), 0xFFFFFFu);
    // Right and bottom are exclusive: a rectangle to 100 and 50 ends at column 99 and row 49.
    EXPECT_EQ(pixel(100, 20), 0xFFFFFFu);
    EXPECT_EQ(pixel(50, 50), 0xFFFFFFu);

    // With the corner the bottom edge leaves the scroll bars' square out.
    clear();
    draw([&](UDrawPort& port) { scheme->drawCornerFrame(&port, URect(0, 0, 100, 50), true); });
    EXPECT_EQ(pixel(50, 49), 0x405060u);
    // The scroll bar width is 12, so the square left out begins at column 100 - 12 = 88 and row 50
    // - 12 = 38. Column 95 lies within it, and so does row 45 further down, while row 30 is above
    // it.
    EXPECT_EQ(pixel(95, 49), 0xFFFFFFu);
    EXPECT_EQ(pixel(99, 30), 0x405060u);
    EXPECT_EQ(pixel(99, 45), 0xFFFFFFu);
    // Column 87 is the last one before the square; the edge turns upwards there and follows the
    // square's side.
    EXPECT_EQ(pixel(99 - 12, 45), 0x405060u);

    // The sunken frame lines are this frame; the raised stay standard.
    clear();
    draw([&](UDrawPort& port) { scheme->drawFrameLines(&port, URect(0, 0, 100, 50), false); });
    EXPECT_EQ(pixel(1, 20), 0x708090u);
}

TEST_F(TesselSchemeTest, ColumnHeadersAndSeparatorsAreFlat)
{
    SkinFolder skin;
    // Writes the whole skin file, because this skin needs a scheme colour and no pictures.
    skin.write("skin.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin>\n<scheme>"
                           "<color name=\"objectSelectColor\" value=\"#20C040\"/></scheme>\n</skin>\n");
    DescriptionRef description(skin.load());
    ASSERT_TRUE(description.get());
    ApplicationSkin installed(description.get());
    EXPECT_EQ(scheme->getObjectSelectColor(), UColor::fromRgb(0x20C040));

    draw([&](UDrawPort& port) { scheme->drawHeaderBackground(&port, URect(10, 10, 60, 26), 1); });
    EXPECT_EQ(pixel(10, 10), 0x000000u);
    EXPECT_EQ(pixel(59, 22), 0x000000u);
    // The header covers rows 10 to 25. The select colour fills rows 23 and 24 from column 10 to
    // 58, leaving the last column and the last row black.
    for (int32 y : {23, 24})
    {
        EXPECT_EQ(pixel(10, y), 0x20C040u) << y;
        EXPECT_EQ(pixel(58, y), 0x20C040u) << y;
        EXPECT_EQ(pixel(59, y), 0x000000u) << y;
    }
    EXPECT_EQ(pixel(30, 25), 0x000000u);
    EXPECT_EQ(pixel(30, 26), 0xFFFFFFu);

    clear();
    draw([&](UDrawPort& port) { scheme->drawSeparator(&port, URect(0, 40, 100, 42)); });
    // The line is inset by 6 pixels at both ends: of columns 0 to 99, 6 to 93 are painted.
    EXPECT_EQ(pixel(5, 40), 0xFFFFFFu);
    EXPECT_EQ(pixel(6, 40), 0x000000u);
    EXPECT_EQ(pixel(93, 41), 0x000000u);
    EXPECT_EQ(pixel(94, 41), 0xFFFFFFu);
    // No header font in this skin: no title, and no sort mark.
    clear();
    draw([&](UDrawPort& port) {
        scheme->drawHeaderTitle(&port, URect(0, 0, 100, 16), u"Name");
        scheme->drawSortMarker(&port, URect(0, 0, 10, 10), false);
    });
    EXPECT_EQ(inked(Veltraxon::Rect(0, 0, 100, 16)).right, -30000);
}

TEST_F(TesselSchemeTest, ThemeColoursGiveTheFontsTheirSlotColours)
{
    // Has to run before the fonts are read, since it hands them their slot colours.
    scheme->updateColors();
    static constexpr struct
    {
        int32 font;
        int32 slot;
    } kFontSlots[] = {{0, 26}, {1, 20}, {3, 20}, {4, 13}, {5, 13}, {6, 13}, {7, 26}, {8, 26}, {9, 29}};
    for (const auto& row : kFontSlots)
        EXPECT_EQ(scheme->getFont(row.font).getColor(), scheme->getColor(row.slot)) << row.font;
    // Font 2 is missing from the table because its colour is a fixed grey, not taken from a slot.
    EXPECT_EQ(scheme->getFont(2).getColor(), UColor::fromRgb(0xEBEBEB));
    UScheme plain;
    // The plain scheme gets the same update, so that fonts from 10 on are compared in the same
    // state.
    plain.updateColors();
    for (int32 font = 10; font < UScheme::kFontCount; ++font)
        EXPECT_EQ(scheme->getFont(font).getColor(), plain.getFont(font).getColor()) << font;
}

TEST_F(TesselSchemeTest, FramesHeadersAndSeparatorsLookAsTheReferenceShows)
{
    // Fixed slot colours keep the picture independent of the scheme's defaults.
    scheme->setSlotColor(11, UColor::fromRgb(0x303030));
    scheme->setSlotColor(10, UColor::fromRgb(0xA0A0A0));
    scheme->setSlotColor(9, UColor::fromRgb(0x606060));
    draw([&](UDrawPort& port) {
        scheme->drawCornerFrame(&port, URect(4, 4, 104, 54), false);
        scheme->drawCornerFrame(&port, URect(112, 4, 212, 54), true);
        scheme->drawHeaderBackground(&port, URect(4, 62, 104, 78), 0);
        scheme->drawSeparator(&port, URect(112, 68, 212, 70));
        scheme->drawProgress(&port, URect(4, 86, 104, 98), 0.5f, nullptr);
    });
    // The size follows from the layout: the elements end at column 212 and row 98, plus the margin
    // of 4 used at the left and top.
    EXPECT_EQ(QuivraTesting::compareWithReference(image(216, 102), QUIVRA_APP_TEST_DATA, "scheme-elements"), "");
}
