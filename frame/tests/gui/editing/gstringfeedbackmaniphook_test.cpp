/*
 * Checks the hook that shows a text box near the mouse while a manipulation runs. A test reports a
 * point and a phase to the manipulator, which passes them to its hook; the hook asks the text
 * source for a string and draws it in the manipulator's overlay window. The tests then compare the
 * hook's drawn rectangle with one computed from font metrics and read the overlay's pixels back.
 * The last test needs no viewer and covers who deletes the source.
 */
#include "frame/tests/gui/editing/viewertesting.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"

#include <gtest/gtest.h>

namespace StringFeedbackHookTests
{

using namespace ViewerTesting;
using Veltraxon::Point;
using Veltraxon::Rect;

class TextSource : public IStringFeedback
{
public:
    explicit TextSource(int* deleted = nullptr) : deleted(deleted) {}
    ~TextSource() override
    {
        if (deleted) ++*deleted;
    }
    bool getFeedbackString(UView*, const Point& p, Veltraxon::String& out) override
    {
        // Counted and recorded before the answer is decided, so a refused request shows up in asks
        // too. On refusal, out is left untouched.
        ++asks;
        asked = p;
        if (!answer) return false;
        out = Veltraxon::String(text.c_str());
        return true;
    }
    std::u16string text = u"1.2.3.000";
    bool answer = true;
    int asks = 0;
    Point asked;
    // Not owned; the counter must outlive the source, whose destructor writes to it.
    int* deleted;
};

// A viewer 20 across and 30 down in its window: the box is placed in window
// coordinates.
class StringHookTest : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        inner = new RecordingViewer(log, "inner", Rect(20, 30, 220, 180));
        window->addView(inner);
        manipulator = new GManipulator(inner, Point(0, 0), 0);
        // The hook is told not to own the source, since source is a member of the fixture and must
        // not be deleted through the hook.
        hook = new GStringFeedbackManipHook(&source, false);
        manipulator->addHook(hook);
    }
    void TearDown() override
    {
        // Goes before the base fixture takes down its part, as the manipulator was built on a
        // viewer in that window.
        manipulator->releaseRef();
        ViewerFixture::TearDown();
    }
    uint32 pixel(int32 x, int32 y)
    {
        UTransparentWindow* layer = manipulator->getOverlay().getWindow();
        // With no overlay window, every pixel reads as fully transparent, so inked() gives 0
        // instead of failing.
        return layer ? layer->getLayer().getSurface().getStraightPixel(x, y) : 0;
    }
    int32 inked(const Rect& area)
    {
        // Counts the pixels whose top byte, the alpha, is not zero. Right and bottom edges are
        // exclusive.
        int32 n = 0;
        for (int32 y = area.top; y < area.bottom; ++y)
            for (int32 x = area.left; x < area.right; ++x)
                n += (pixel(x, y) >> 24) != 0;
        return n;
    }
    // The box for a point of the inner viewer: the text measured in font 5,
    // 5 more on each side, its top-left 15 right of and one text line plus
    // 2 below the point in window coordinates.
    URect expectedBox(const Point& p)
    {
        UFont font(UScheme::getDefault()->getFont(5));
        Rect measured;
        font.getStringRect(source.text.c_str(), measured);
        // For the point (10, 10) and a text w wide and h high, left is 10 + 20 + 15 = 45 and top
        // is 10 + 30 + 2 + h = 42 + h. The box then ends at 55 + w and 42 + 2h: the margin widens
        // it but adds no height.
        const int32 left = p.x + 20 + 15, top = p.y + 30 + 2 + measured.getHeight();
        return URect(left, top, left + measured.getWidth() + 10, top + measured.getHeight());
    }
    void report(const Point& p, int32 phase) { manipulator->notifyHooks(p, phase, false); }

    RecordingViewer* inner = nullptr;
    GManipulator* manipulator = nullptr;
    GStringFeedbackManipHook* hook = nullptr;
    TextSource source;
};

TEST_F(StringHookTest, TheBoxIsWhiteFramedBlackBelowRightOfTheMouseInWindowCoordinates)
{
    report(Point(10, 10), 1);
    const URect box = expectedBox(Point(10, 10));
    EXPECT_EQ(hook->getDrawnRect(), box);
    EXPECT_EQ(source.asked, Point(10, 10)) << "asked in the viewer's coordinates";
    const int32 middle = (box.top + box.bottom) / 2;
    EXPECT_EQ(pixel(box.left, middle), 0xFF000000u) << "the frame";
    EXPECT_EQ(pixel(box.right - 1, middle), 0xFF000000u);
    // The frame is one pixel wide and the text starts further in, so this column shows plain fill.
    EXPECT_EQ(pixel(box.left + 1, middle), 0xFFFFFFFFu) << "the fill";
    EXPECT_EQ(pixel(box.left - 1, middle) >> 24, 0u);
    EXPECT_EQ(pixel(box.left + 1, box.top - 1) >> 24, 0u);
    // The text: dark pixels inside the frame.
    int32 dark = 0;
    // The loops stay clear of the frame, whose black would otherwise count as text.
    for (int32 y = box.top + 1; y < box.bottom - 1; ++y)
        for (int32 x = box.left + 2; x < box.right - 2; ++x)
            dark += (pixel(x, y) & 0xFF) < 0x80;
    EXPECT_GT(dark, 10);
    EXPECT_EQ(inked(Rect(0, 0, 400, 300)), inked(box)) << "nothing beside the box";
}

TEST_F(StringHookTest, EachMoveErasesTheOldBoxAndASilentSourceHidesItUntilItAnswers)
{
    struct Step
    {
        Point at;
        int32 phase;
        bool answers;
        bool shown;
    };
    // The first move shifts the box 50 right and 30 down, so with a text line no higher than 30
    // the old and new boxes do not overlap and the old area must be wholly clear. In the last step
    // the source would answer, which shows that the phase alone hides the box.
    const Step steps[] = {
        {Point(10, 10), 1, true, true},    {Point(60, 40), 2, true, true},
        {Point(90, 50), 2, false, false},                                   // the source has no text here
        {Point(100, 60), 2, false, false}, {Point(120, 70), 2, true, true}, // and again
        {Point(130, 80), 3, true, false},                                   // the end erases it
    };
    URect before;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(pointText(step.at) + " phase " + std::to_string(step.phase));
        source.answer = step.answers;
        const int asksBefore = source.asks;
        report(step.at, step.phase);
        EXPECT_EQ(source.asks - asksBefore, step.phase == 3 ? 0 : 1) << "the end asks for no text";
        if (!before.isEmpty())
        {
            EXPECT_EQ(inked(before), 0) << "the previous box went";
        }
        if (step.shown)
        {
            EXPECT_EQ(hook->getDrawnRect(), expectedBox(step.at));
            EXPECT_GT(inked(expectedBox(step.at)), 0);
            before = expectedBox(step.at);
        }
        else
        {
            EXPECT_TRUE(hook->getDrawnRect().isEmpty());
            EXPECT_EQ(inked(Rect(0, 0, 400, 300)), 0);
            // Nothing is drawn now, so the next step has no old box to check.
            before = URect();
        }
    }
}

TEST_F(StringHookTest, AroundAScrollTheBoxIsErasedAndDrawnAgainAtTheSamePoint)
{
    report(Point(10, 10), 1);
    // report() hands its phase to the hooks directly; this sets the manipulator's own, which the
    // two feedback calls must leave at 2.
    manipulator->setPhase(2);
    manipulator->notifyFeedbackHooks(false, Point(10, 10));
    EXPECT_TRUE(hook->getDrawnRect().isEmpty());
    EXPECT_EQ(inked(Rect(0, 0, 400, 300)), 0) << "erased before the scroll";
    manipulator->notifyFeedbackHooks(true, Point(10, 10));
    EXPECT_EQ(hook->getDrawnRect(), expectedBox(Point(10, 10)));
    EXPECT_GT(inked(expectedBox(Point(10, 10))), 0) << "drawn again after it";
    EXPECT_EQ(manipulator->getPhase(), 2);
}

TEST(StringFeedbackHook, ItDeletesAnOwnedSourceAndACloneNeverOwnsIt)
{
    int deleted = 0;
    {
        // Lives in an inner block so that its destructor runs before the count is checked. The
        // copy is released first, while the source must still exist.
        GStringFeedbackManipHook keeps(new TextSource(&deleted), true);
        auto* copy = static_cast<GStringFeedbackManipHook*>(keeps.clone());
        EXPECT_EQ(copy->getSource(), keeps.getSource()) << "the copy shares the source";
        EXPECT_TRUE(keeps.ownsTheSource());
        EXPECT_FALSE(copy->ownsTheSource());
        copy->releaseRef();
        EXPECT_EQ(deleted, 0) << "the clone left it";
    }
    EXPECT_EQ(deleted, 1) << "the owner deleted it, once";
    // Declared after the counter and so destroyed before it. Its own destructor adds one more at
    // the end of the test, after the last check of the count.
    TextSource borrowed(&deleted);
    {
        GStringFeedbackManipHook uses(&borrowed, false);
    }
    EXPECT_EQ(deleted, 1) << "a source it does not own stays";
    GStringFeedbackManipHook none;
    EXPECT_TRUE(none.isA("GStringFeedbackManipHook"));
    EXPECT_TRUE(none.isA("GManipulationHook"));
}

} // namespace StringFeedbackHookTests
