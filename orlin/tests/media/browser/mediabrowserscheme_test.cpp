// The media browser's look: its tab height, the parent's other metrics, the
// current scheme while a control is made, the grey unfilled check box with
// the small mark (reviewed pictures), and the one instance.

#include "media/browser/mediabrowserscheme.h"

#include "frame/tests/gui/schemes/schemetesting.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/urect.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

namespace
{

// A parent that writes down which scheme was current while it made a control.
class RecordingParent : public UScheme
{
public:
    // The override is const, so what it sees goes into mutable fields, which the test reads after
    // the call.
    UView* createControl(int32 kind, const URect& rect, const char16* title, int32 style,
                         UValue* value) const override
    {
        // The current scheme is read inside the call, because by the time the caller gets its
        // control back the earlier scheme is current again.
        seenCurrent = UScheme::peekCurrent();
        seenKind = kind;
        // Without a control the base class is not called at all, which gives the test the path
        // where making a control fails.
        return makeNone ? nullptr : UScheme::createControl(kind, rect, title, style, value);
    }
    mutable UScheme* seenCurrent = nullptr;
    mutable int32 seenKind = -1;
    bool makeNone = true;
};

// The fixture draws on the canvas of its base class and owns one reference to each of the two
// schemes, given back in TearDown.
class MediaBrowserSchemeTest : public SchemeTesting::Canvas
{
protected:
    void SetUp() override
    {
        Canvas::SetUp();
        parent = new RecordingParent;
        scheme = new MediaBrowserScheme(parent);
    }
    void TearDown() override
    {
        // The scheme goes before the parent it was built over, and both go before the canvas is
        // taken down.
        scheme->releaseRef();
        parent->releaseRef();
        Canvas::TearDown();
    }
    RecordingParent* parent = nullptr;
    MediaBrowserScheme* scheme = nullptr;
};

TEST_F(MediaBrowserSchemeTest, TheTabHeightIsItsOwnAndEveryOtherMetricTheParents)
{
    // The parent's value runs below, at and above 24, so a scheme that passed it on, or took the
    // larger or smaller one, would fail in at least one round.
    for (int32 parentTab : {10, 24, 40})
    {
        SCOPED_TRACE(parentTab);
        parent->setMetric(12, parentTab);
        parent->setMetric(13, parentTab + 7);
        EXPECT_EQ(scheme->getMetric(12), 24);
        // The neighbouring metric follows the parent through 17, 31 and 47, so nothing is copied
        // once at construction.
        EXPECT_EQ(scheme->getMetric(13), parentTab + 7);
        EXPECT_EQ(scheme->getMetric(1), parent->getMetric(1));
    }
    EXPECT_STREQ(scheme->className(), "UDelegatingScheme");
}

TEST_F(MediaBrowserSchemeTest, ControlsAreMadeWhileItIsCurrentAndTheOneBeforeComesBack)
{
    UScheme* other = new UScheme;
    // Both starting states matter: a scheme that merely cleared the current one afterwards would
    // pass with none and fail with another.
    for (UScheme* before : {static_cast<UScheme*>(nullptr), other})
    {
        SCOPED_TRACE(before ? "another scheme current" : "none current");
        UScheme::setCurrent(before);
        for (bool none : {true, false})
        {
            parent->makeNone = none;
            // Cleared in each round, so that a pointer left by the round before cannot satisfy the
            // check below.
            parent->seenCurrent = nullptr;
            UView* made = scheme->createControl(2, URect(0, 0, 80, 16), u"Box", 0, nullptr);
            EXPECT_EQ(parent->seenCurrent, scheme);
            EXPECT_EQ(parent->seenKind, 2);
            EXPECT_EQ(UScheme::peekCurrent(), before) << (none ? "the parent made none" : "a control was made");
            // A control that was made belongs to the caller, who releases it; in the rounds with
            // none there is nothing to release.
            if (made) made->releaseRef();
        }
    }
    // The current scheme is process-wide, so it is reset before the test gives up its reference to
    // the one it had set.
    UScheme::setCurrent(nullptr);
    other->releaseRef();
}

TEST_F(MediaBrowserSchemeTest, ACheckBoxIsAGreyOutlinedSquareInTheCentreWithTheSmallMark)
{
    // 40 x 20, size 12: the square 14..26 x 4..16.
    const URect wide(0, 0, 40, 20);
    clear();
    draw([&](UDrawPort& port) { scheme->drawCheckBox(&port, wide, false, UColor(UColor::kBlack), 12); });
    // The square is centred: (40 - 12) / 2 = 14 from the left and (20 - 12) / 2 = 4 from the top.
    // Right and bottom are exclusive, 14 + 12 = 26 and 4 + 12 = 16.
    EXPECT_EQ(inked(Veltraxon::Rect(0, 0, 40, 20)), Veltraxon::Rect(14, 4, 26, 16));
    EXPECT_EQ(pixel(14, 4), UColor(UColor::kGray40).getRGB());
    EXPECT_EQ(pixel(20, 10), 0xFFFFFFu) << "not filled";
    EXPECT_EQ(QuivraTesting::compareWithReference(image(40, 20), QUIVRA_ORLIN_TEST_DATA, "browser-checkbox-off"), "");

    clear();
    draw([&](UDrawPort& port) { scheme->drawCheckBox(&port, wide, true, UColor(UColor::kBlack), 12); });
    // The mark lies inside the outline, around the centre of the square.
    const Veltraxon::Rect mark = inked(Veltraxon::Rect(15, 5, 25, 15));
    // An area without ink gives an inverted rectangle, so left below right proves that something
    // was drawn before its bounds are compared.
    ASSERT_LT(mark.left, mark.right) << "a mark inside";
    EXPECT_GE(mark.left, 15);
    EXPECT_LE(mark.right, 25);
    EXPECT_GE(mark.top, 5);
    EXPECT_LE(mark.bottom, 15);
    // The strip left of the outline ends at x = 14, where the square begins. The inverted extremes
    // are what a search that found no ink returns.
    EXPECT_EQ(inked(Veltraxon::Rect(0, 0, 14, 20)), Veltraxon::Rect(30000, 30000, -30000, -30000))
        << "nothing outside the square";
    EXPECT_EQ(QuivraTesting::compareWithReference(image(40, 20), QUIVRA_ORLIN_TEST_DATA, "browser-checkbox-on"), "");

    // The mark keeps its seven pixels in a large rectangle.
    clear();
    draw([&](UDrawPort& port) { scheme->drawCheckMark(&port, URect(0, 0, 100, 60), UColor(UColor::kBlack)); });
    const Veltraxon::Rect glyph = inked(Veltraxon::Rect(0, 0, 100, 60));
    // One pixel more than the seven is allowed, still far from the 60 or 100 that scaling would
    // give.
    EXPECT_LE(glyph.right - glyph.left, 8) << "not scaled to the rectangle";
    EXPECT_NEAR((glyph.left + glyph.right) / 2, 50, 2);
}

// It runs without the fixture, since the instance brings its own parent. The parent is read again
// after the second request, so replacing it there would show.
TEST(MediaBrowserSchemeInstance, TwoRequestsGiveOneSchemeOverTheParentOfTheFirst)
{
    MediaBrowserScheme* first = MediaBrowserScheme::instance();
    ASSERT_NE(first, nullptr);
    UScheme* parent = first->getDelegate();
    EXPECT_NE(parent, nullptr);
    EXPECT_EQ(MediaBrowserScheme::instance(), first);
    EXPECT_EQ(first->getDelegate(), parent);
}

} // namespace
