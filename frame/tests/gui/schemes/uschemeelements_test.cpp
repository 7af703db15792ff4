#include "gui/schemes/uscheme.h"

#include "frame/tests/gui/schemes/schemetesting.h"

#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Veltraxon::Rect;

namespace
{

class ElementTest : public SchemeTesting::Canvas
{
protected:
    void SetUp() override
    {
        Canvas::SetUp();
        scheme = new UScheme;
        scheme->updateColors();
        scheme->updateFonts();
    }
    void TearDown() override
    {
        scheme->release();
        Canvas::TearDown();
    }
    // The pixels of one element drawn alone in (10, 10, 90, 50).
    Platform::Image alone(int32 code, const char16* text = nullptr)
    {
        clear();
        draw(
            [&](UDrawPort& port)
            {
                port.setPen(UPen(UColor::kRed));
                port.setBrush(UBrush(UColor(UColor::kGreen)));
                EXPECT_TRUE(scheme->drawElement(&port, URect(10, 10, 90, 50), code, text));
            });
        return image(100, 60);
    }
    bool blank(const Platform::Image& picture)
    {
        for (int32 y = 0; y < picture.getHeight(); ++y)
            for (int32 x = 0; x < picture.getWidth(); ++x)
                if ((picture.getPixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return false;
        return true;
    }

    UScheme* scheme = nullptr;
};

TEST_F(ElementTest, EveryTabledCodeDrawsAndOthersDrawNothing)
{
    for (int32 code = -3; code <= 17; ++code)
        EXPECT_FALSE(blank(alone(code))) << code;
    for (int32 code : {-5, -4, 18, 100})
        EXPECT_TRUE(blank(alone(code))) << code;
    // Both list-frame codes draw the active frame; a lit on/off switch (6) is
    // not a held button (5).
    EXPECT_EQ(QuivraTesting::countDifferences(alone(0), alone(1)), 0);
    EXPECT_NE(QuivraTesting::countDifferences(alone(5), alone(6)), 0);
    EXPECT_NE(QuivraTesting::countDifferences(alone(0), alone(7)), 0);
    // The list frames lie inside the rectangle inset by 2.
    alone(0);
    EXPECT_EQ(inked(Rect(0, 0, 100, 60)), Rect(12, 12, 88, 48));
    // The port's own shapes use its pen and brush.
    alone(-1);
    EXPECT_EQ(pixel(50, 30), 0x00FF00u);
    EXPECT_EQ(inked(Rect(0, 0, 100, 60)), Rect(10, 10, 90, 50));
}

// The relative luminance of a colour, as the readability guidelines define it.
double elementLuminance(uint32_t rgb)
{
    auto linear = [](uint32_t channel)
    {
        const double c = double(channel & 0xFF) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

double elementContrast(uint32_t a, uint32_t b)
{
    const double la = elementLuminance(a), lb = elementLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// An on/off switch's lit face stands apart from its off face and from a
// held button's face at a glance: tinted where they are grey, and lighter or
// darker by more than the off and held faces differ; its black title reads.
TEST_F(ElementTest, ALitOnOffSwitchStandsApartFromItsOffAndHeldLooks)
{
    const uint32_t off = alone(4).getPixel(50, 30) & 0xFFFFFF;
    const uint32_t held = alone(5).getPixel(50, 30) & 0xFFFFFF;
    const uint32_t lit = alone(6).getPixel(50, 30) & 0xFFFFFF;
    auto tint = [](uint32_t rgb)
    {
        const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        return std::max({r, g, b}) - std::min({r, g, b});
    };
    EXPECT_LT(tint(off), 8);
    EXPECT_LT(tint(held), 8);
    EXPECT_GE(tint(lit), 48) << std::hex << lit;
    EXPECT_GE(elementContrast(lit, off), 1.5) << std::hex << lit << " on " << off;
    EXPECT_GT(elementContrast(lit, off), elementContrast(held, off));
    EXPECT_GE(elementContrast(lit, 0x000000), 4.5);
}

TEST_F(ElementTest, TheDisclosureTriangleFollowsThePortsOriginAndScale)
{
    auto drawIn = [&](UView* target, int32 scale, bool expanded)
    {
        clear();
        UDrawPort port(target);
        if (scale != 1) port.scale(UPoint(scale, scale));
        UScheme::drawDisclosureTriangle(&port, URect(10, 10, 19, 19), expanded);
    };
    for (bool expanded : {false, true})
    {
        SCOPED_TRACE(expanded);
        drawIn(view, 1, expanded);
        const Rect plain = inked(Rect(0, 0, 240, 160));
        ASSERT_FALSE(plain.isEmpty());
        EXPECT_TRUE(Rect(10, 10, 19, 19).contains(plain));
        // Right-pointing marks are taller than wide, down-pointing ones wider.
        EXPECT_EQ(plain.right - plain.left < plain.bottom - plain.top, !expanded);

        UView* moved = new UView(Rect(100, 50, 160, 110));
        window->addView(moved);
        drawIn(moved, 1, expanded);
        Rect shifted = plain;
        shifted.offset(100, 50);
        EXPECT_EQ(inked(Rect(0, 0, 240, 160)), shifted);

        // A scaled port (a HiDPI screen) scales the mark with it.
        drawIn(view, 2, expanded);
        const Rect doubled = inked(Rect(0, 0, 240, 160));
        EXPECT_GE(doubled.right - doubled.left, 2 * (plain.right - plain.left) - 2);
        EXPECT_GE(doubled.bottom - doubled.top, 2 * (plain.bottom - plain.top) - 2);
        window->removeView(moved);
        moved->release();
    }
    // No port, nothing drawn and no crash.
    UScheme::drawDisclosureTriangle(nullptr, URect(0, 0, 9, 9), true);
}

TEST_F(ElementTest, ASilentThemeDrawsNoThemeElement)
{
    SchemeTesting::ThemeScope silent(Platform::Theme::silent());
    for (int32 code : {0, 2, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17})
        EXPECT_TRUE(blank(alone(code))) << code;
}

TEST_F(ElementTest, TheElementsLookAsTheReferenceShows)
{
    clear();
    draw(
        [&](UDrawPort& port)
        {
            int32 code = -3;
            for (int32 row = 0; row < 5 && code <= 17; ++row)
                for (int32 column = 0; column < 5 && code <= 17; ++column, ++code)
                {
                    URect cell(column * 48 + 2, row * 32 + 2, column * 48 + 46, row * 32 + 30);
                    port.setPen(UPen(UColor::kBlue));
                    port.setBrush(UBrush(UColor(UColor::kYellow)));
                    scheme->drawElement(&port, cell, code, code == 2 || code == 3 ? u"Box" : nullptr);
                }
        });
    std::string problem =
        QuivraTesting::compareWithReference(image(240, 160), QUIVRA_GUI_TEST_DATA, "elements");
    EXPECT_TRUE(problem.empty()) << problem;
}

TEST_F(ElementTest, GroupBoxTitlePlateSitsOnTheBoxTop)
{
    // Without text the box covers the whole rectangle.
    alone(2);
    EXPECT_EQ(inked(Rect(0, 0, 100, 60)).top, 10);

    clear();
    Rect size;
    draw(
        [&](UDrawPort& port)
        {
            port.setFont(scheme->getFont(UScheme::kLabelFont));
            port.getStringRect(u"Title", size);
            scheme->drawGroupBox(&port, URect(10, 40, 200, 120), u"Title");
        });
    const int32 plateHeight = size.getHeight() + 4;
    const int32 boxTop = 40 + plateHeight / 2;
    // The box's top edge, right of the plate, runs through the plate's middle.
    EXPECT_NE(pixel(190, boxTop), 0xFFFFFFu);
    EXPECT_EQ(pixel(190, boxTop - 1), 0xFFFFFFu);
    // The plate stands at the box's top, not at the port's (its shadow's
    // blur reaches a pixel or two above).
    EXPECT_EQ(inked(Rect(0, 0, 240, 37)), Rect(30000, 30000, -30000, -30000));
    EXPECT_NE(pixel(10 + 8 + 2, 41), 0xFFFFFFu);
}

TEST_F(ElementTest, ProgressBarsSplitInsideTheirRectangle)
{
    const UBrush bar{UColor(UColor::kRed)};
    struct Case
    {
        Rect rect;
        float fraction;
        int32 split; // -1: all "windowback"
    };
    const Case cases[] = {
        {Rect(0, 0, 100, 10), 0.0f, 0},   {Rect(0, 0, 100, 10), 1.0f, 100},  {Rect(0, 0, 100, 10), 0.25f, 25},
        {Rect(40, 0, 140, 10), 0.5f, 90}, {Rect(40, 0, 140, 10), 2.0f, 140}, {Rect(0, 0, 100, 10), -0.5f, -1},
    };
    const uint32 back = scheme->getColor(UScheme::kDataFieldBack).getRGB();
    const uint32 window = scheme->getColor(UScheme::kWindowBack).getRGB();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fraction);
        clear(0xFF000000);
        draw([&](UDrawPort& port)
             { scheme->drawProgressBar(&port, c.rect, c.fraction, nullptr, bar, UFont()); });
        for (int32 x = c.rect.left; x < c.rect.right; ++x)
        {
            uint32 expected = c.split < 0 ? window : (x < c.split ? 0xFF0000u : back);
            ASSERT_EQ(pixel(x, 5), expected) << x;
        }
        EXPECT_EQ(pixel(c.rect.right, 5), 0u);
        if (c.rect.left > 0)
        {
            EXPECT_EQ(pixel(c.rect.left - 1, 5), 0u);
        }
    }
}

// A port that keeps the points of the lines drawn through it.
class LinePort : public UDrawPort
{
public:
    using UDrawPort::UDrawPort;
    void moveTo(const Veltraxon::Point& p) override
    {
        points.push_back({'m', p.x, p.y});
        UDrawPort::moveTo(p);
    }
    void lineTo(const Veltraxon::Point& p) override
    {
        points.push_back({'l', p.x, p.y});
        UDrawPort::lineTo(p);
    }
    struct Step
    {
        char kind;
        int32 x, y;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> points;
};

TEST_F(ElementTest, GlyphsSitWhereTheirRulesPutThem)
{
    using Step = LinePort::Step;
    {
        // The check mark: x0 = L + (R - L - 7) / 2, three lines one pixel apart.
        LinePort port(view);
        scheme->drawCheckMark(&port, URect(0, 0, 21, 20), UColor(UColor::kBlack));
        const std::vector<Step> mark = {{'m', 7, 8},  {'l', 9, 10}, {'l', 14, 5}, {'m', 7, 9}, {'l', 9, 11},
                                        {'l', 14, 6}, {'m', 7, 10}, {'l', 9, 12}, {'l', 14, 7}};
        EXPECT_EQ(port.points, mark);
        EXPECT_EQ(port.getPen().getColor(), UColor(UColor::kBlack));
    }
    {
        // A cross in 20 x 10 is drawn in the centred 10 x 10 square, with a
        // pen two wide and antialiased.
        LinePort port(view);
        scheme->drawCross(&port, URect(100, 100, 120, 110), UColor(UColor::kRed));
        const std::vector<Step> cross = {{'m', 105, 100}, {'l', 115, 110}, {'m', 115, 100}, {'l', 105, 110}};
        EXPECT_EQ(port.points, cross);
        EXPECT_EQ(port.getPen().getWidth(), 2);
        EXPECT_TRUE(port.getPen().antialias);
        // Higher than wide, with odd sides: the square is centred vertically
        // and its sides rounded down to even.
        port.points.clear();
        scheme->drawCross(&port, URect(0, 0, 9, 20), UColor(UColor::kRed));
        const std::vector<Step> tall = {{'m', 0, 5}, {'l', 8, 13}, {'m', 8, 5}, {'l', 0, 13}};
        EXPECT_EQ(port.points, tall);
    }
    EXPECT_NE(inked(Rect(0, 0, 240, 160)), Rect(30000, 30000, -30000, -30000));

    // A check box: the square filled with "listback" and outlined.
    clear(0xFF000000);
    draw([&](UDrawPort& port) { scheme->drawCheckBox(&port, URect(0, 0, 30, 30), false, UColor(), 12); });
    EXPECT_EQ(pixel(9, 9), UColor(UColor::kGray90).getRGB());
    EXPECT_EQ(pixel(15, 15), scheme->getColor(UScheme::kListBack).getRGB());
    EXPECT_EQ(pixel(8, 8), 0u);
}

TEST_F(ElementTest, TwoColourEdgesUseTheirSlots)
{
    scheme->setSlotColor(UScheme::kFrameTop, UColor::fromRgb(0x0000FF));
    scheme->setSlotColor(UScheme::kFrameBottom, UColor::fromRgb(0xFF0000));
    draw([&](UDrawPort& port) { scheme->drawFrameLines(&port, URect(10, 10, 30, 30), true); });
    EXPECT_EQ(pixel(10, 20), 0x0000FFu); // left: raised takes "frametop" first
    EXPECT_EQ(pixel(20, 10), 0x0000FFu);
    EXPECT_EQ(pixel(29, 20), 0xFF0000u); // right and bottom "framebottom"
    EXPECT_EQ(pixel(20, 29), 0xFF0000u);
    EXPECT_EQ(pixel(30, 20), 0xFFFFFFu);
}

TEST_F(ElementTest, MenuItemsMeasureAndDrawByTheirFlags)
{
    UPoint size;
    UMenuItemLook separator;
    separator.title = u"~-~";
    separator.keyText = u"Ctrl+S";
    scheme->measureMenuItem(separator, size);
    EXPECT_EQ(size, UPoint(1, 5));

    UFont label(scheme->getFont(UScheme::kLabelFont));
    Rect title;
    label.getStringRect(u"Open", title);
    UMenuItemLook open;
    open.title = u"Open";
    scheme->measureMenuItem(open, size);
    EXPECT_EQ(size, UPoint(title.getWidth() + 4 + 14, title.getHeight() + 4));
    open.keyText = u"Ctrl+O";
    scheme->measureMenuItem(open, size);
    EXPECT_EQ(size.x, title.getWidth() + label.getStringWidth(u"Ctrl+O") + 10 + 18);
    open.hasSubMenu = true; // a submenu shows no key
    scheme->measureMenuItem(open, size);
    EXPECT_EQ(size.x, title.getWidth() + 18);
    open.hasSubMenu = false;

    const uint32 select = scheme->getColor(UScheme::kSelect).getRGB();
    const uint32 menu = scheme->getColor(UScheme::kMenuBack).getRGB();
    struct Case
    {
        int32 flags;
        uint32 background;
    };
    for (const Case& c : {Case{0, menu}, Case{0x10, select}, Case{0x14, menu}, Case{0x08, menu}})
    {
        clear();
        draw([&](UDrawPort& port) { scheme->drawMenuItem(open, &port, URect(0, 0, 120, 20), c.flags); });
        EXPECT_EQ(pixel(1, 1), c.background) << c.flags;
    }

    // The separator: a line of standard colour 7 through the middle.
    clear();
    draw([&](UDrawPort& port) { scheme->drawMenuItem(separator, &port, URect(0, 0, 120, 5), 0x10); });
    EXPECT_EQ(pixel(60, 2), UColor(UColor::kGray50).getRGB());
    EXPECT_EQ(pixel(60, 1), select);
}

TEST_F(ElementTest, MenuItemsLookAsTheReferenceShows)
{
    UMenuItemLook items[6];
    items[0].title = u"New";
    items[0].keyText = u"Ctrl+N";
    items[1].title = u"Open Recent";
    items[1].hasSubMenu = true;
    items[2].title = u"~-~";
    items[3].title = u"Save";
    items[3].keyText = u"Ctrl+S";
    items[4].title = u"Bold Entry";
    items[5].title = u"Checked";
    const int32 flags[6] = {0, 0x10, 0, 0x08, 0x02, 0x01};
    clear();
    draw(
        [&](UDrawPort& port)
        {
            int32 y = 0;
            for (int32 i = 0; i < 6; ++i)
            {
                UPoint size;
                scheme->measureMenuItem(items[i], size);
                scheme->drawMenuItem(items[i], &port, URect(0, y, 160, y + size.y), flags[i]);
                y += size.y;
            }
        });
    std::string problem =
        QuivraTesting::compareWithReference(image(160, 110), QUIVRA_GUI_TEST_DATA, "menuitems");
    EXPECT_TRUE(problem.empty()) << problem;
}

} // namespace
