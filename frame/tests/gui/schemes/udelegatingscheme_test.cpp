/*
 * Checks schemes that answer from another scheme: plain forwarding, a dialog variant that
 * redirects one background and one font, and a system scheme whose data fonts share one font.
 * Lookups and metric writes pass through to a delegate held by a counted reference, while
 * inherited drawing runs on the outer object and so meets its overrides. The tests create schemes
 * with new, so each must release its own references.
 */
#include "gui/schemes/udelegatingscheme.h"

#include "frame/tests/gui/schemes/schemetesting.h"

#include <gtest/gtest.h>

namespace
{

// Hands back the pointer it was given, so a new scheme can be refreshed and stored in one
// expression; the caller still owns the reference.
UScheme* updated(UScheme* scheme)
{
    scheme->updateColors();
    scheme->updateFonts();
    return scheme;
}

TEST(DelegatingScheme, ForwardsLookupsMetricsAndKeepsTheDelegateAlive)
{
    UScheme* delegate = updated(new UScheme);
    delegate->setSlotColor(3, UColor::fromRgb(0x123456));
    delegate->setColorEntry("rulerback", UColor::fromRgb(0x654321));
    auto* delegating = new UDelegatingScheme(delegate);
    delegate->release(); // the delegating scheme's reference keeps it

    EXPECT_EQ(delegating->getColor(3).getRGB(), 0x123456u);
    EXPECT_EQ(delegating->getBrush(3).getColor().getRGB(), 0x123456u);
    EXPECT_EQ(delegating->getPen(3).getColor().getRGB(), 0x123456u);
    // Size 14 comes from the delegate's updateFonts; the delegating scheme never had its own fonts
    // refreshed.
    EXPECT_EQ(delegating->getFont(6).getSize(), 14);
    UColor found;
    EXPECT_TRUE(delegating->findColor("rulerback", found));
    // A skin change of the delegate shows at once.
    delegate->setSlotColor(3, UColor::fromRgb(0x010203));
    EXPECT_EQ(delegating->getColor(3).getRGB(), 0x010203u);

    delegating->setMetric(UScheme::kMargin, 13);
    EXPECT_EQ(delegate->getMetric(UScheme::kMargin), 13);
    EXPECT_EQ(delegating->getMetric(UScheme::kMargin), 13);

    // Refreshing the delegating scheme changes neither.
    EXPECT_FALSE(delegating->updateColors());
    EXPECT_FALSE(delegating->updateFonts());
    EXPECT_EQ(delegate->getColor(3).getRGB(), 0x010203u);

    // A copy holds its own reference.
    auto* copy = static_cast<UDelegatingScheme*>(delegating->clone());
    // From here the copy holds the last reference to the delegate, so the checks below read a live
    // object only because clone() took one.
    delegating->release();
    EXPECT_EQ(copy->getDelegate(), delegate);
    EXPECT_EQ(copy->getColor(3).getRGB(), 0x010203u);
    EXPECT_TRUE(copy->isA("UScheme"));
    copy->release();
}

TEST(DelegatingScheme, InheritedElementsRunInItsOwnClass)
{
    // A subclass's remapped pen reaches the inherited edges, never the
    // delegate's own version of them.
    class Remapped : public UDelegatingScheme
    {
    public:
        using UDelegatingScheme::UDelegatingScheme;
        const UPen& getPen(int32 index) const override
        {
            // The qualified call is needed: a plain getPen would recurse. Only kFrameTop is
            // redirected; other indices pass unchanged.
            return UDelegatingScheme::getPen(index == kFrameTop ? kFrameBottom : index);
        }
    };
    class Canvas : public SchemeTesting::Canvas
    {
    public:
        void TestBody() override {}
        using SchemeTesting::Canvas::draw;
        using SchemeTesting::Canvas::pixel;
        using SchemeTesting::Canvas::SetUp;
        using SchemeTesting::Canvas::TearDown;
    } canvas;
    // GoogleTest runs SetUp and TearDown only for the fixture it creates itself, so this local
    // canvas needs both called by hand.
    canvas.SetUp();
    UScheme* delegate = updated(new UScheme);
    delegate->setSlotColor(UScheme::kFrameTop, UColor::fromRgb(0x0000FF));
    delegate->setSlotColor(UScheme::kFrameBottom, UColor::fromRgb(0xFF0000));
    auto* scheme = new Remapped(delegate);
    canvas.draw([&](UDrawPort& port) { scheme->drawFrameLines(&port, URect(10, 10, 30, 30), true); });
    // The left edge of a raised frame asks for kFrameTop: red shows that the override was used,
    // blue would mean the delegate drew it.
    EXPECT_EQ(canvas.pixel(10, 20), 0xFF0000u);
    scheme->release();
    delegate->release();
    canvas.TearDown();
}

TEST(DialogScheme, RemapsTheWindowBackgroundAndTheLabelFont)
{
    UScheme* delegate = updated(new UScheme);
    delegate->setSlotColor(UScheme::kWindowBack, UColor::fromRgb(0x111111));
    delegate->setSlotColor(UScheme::kDialogBack, UColor::fromRgb(0x222222));
    auto* dialog = new UDialogScheme(delegate);
    EXPECT_EQ(dialog->getBrush(17).getColor().getRGB(), 0x222222u);
    EXPECT_EQ(dialog->getColor(17).getRGB(), 0x222222u);
    EXPECT_EQ(dialog->getPen(17).getColor().getRGB(), 0x222222u);
    EXPECT_EQ(dialog->getBrush(18).getColor().getRGB(), 0x222222u);
    // Addresses are compared, so an equal copy would fail. Slot 1 goes to 10, while 10 and 2 stay
    // where they are.
    EXPECT_EQ(&dialog->getFont(1), &delegate->getFont(10));
    EXPECT_EQ(&dialog->getFont(10), &delegate->getFont(10));
    EXPECT_EQ(dialog->getFont(1).getSize(), 12);
    EXPECT_EQ(&dialog->getFont(2), &delegate->getFont(2));
    EXPECT_TRUE(dialog->isA("UDelegatingScheme"));
    EXPECT_TRUE(dialog->isA("UScheme"));
    EXPECT_TRUE(dialog->isA("CmObject"));
    // isTypeOf matches the exact class, where isA also accepts its bases.
    EXPECT_TRUE(dialog->isTypeOf("UDialogScheme"));
    EXPECT_FALSE(dialog->isTypeOf("UScheme"));
    dialog->release();
    delegate->release();
}

TEST(SystemScheme, DataFontsAnswerTheMessageFont)
{
    auto* scheme = static_cast<USystemScheme*>(updated(new USystemScheme));
    // Slots 4 and 5 return slot 0's own object, hence size 13; slot 2 keeps its own size of 10.
    EXPECT_EQ(&scheme->getFont(5), &scheme->getFont(0));
    EXPECT_EQ(&scheme->getFont(4), &scheme->getFont(0));
    EXPECT_EQ(scheme->getFont(5).getSize(), 13);
    EXPECT_EQ(scheme->getFont(2).getSize(), 10);
    EXPECT_STREQ(scheme->className(), "USystemScheme");
    scheme->release();
}

} // namespace
