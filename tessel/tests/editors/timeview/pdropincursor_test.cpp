/*
 * Checks the red two-pixel bar that a time view shows at the transport's punch-in position while
 * the "prerolling" value is 1. Two paths are followed: a change of the value, whose deferred
 * notice makes the view invalidate the bar's rectangle, and a direct draw, whose pixels are read
 * back from the window's back buffer. A recording view serves the first path and the fixture's own
 * view the second. The punch-in has to be set before a rectangle or pixel is compared, and
 * deferred notices have to be flushed before the recorded rectangles are read.
 */
#include "editors/timeview/pdropincursor.h"

#include "tessel/tests/editors/timeedit/timeedittesting.h"

#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "platform/graphics/surface.h"
#include "transport/transport/tgtransport.h"

#include <limits>
#include <thread>
#include <vector>

using namespace TimeEditTesting;
using Veltraxon::Rect;

namespace
{

// Keeps the rectangles it is asked to invalidate.
class DropInRecordingView : public PTimeView
{
public:
    explicit DropInRecordingView(const Rect& frame) : PTimeView(frame) {}
    bool invalidRect(const Rect& r) override
    {
        // The base class is not called, so the rectangles are kept here and go no further.
        invalidated.push_back(r);
        invalidatedOn.push_back(std::this_thread::get_id());
        return true;
    }
    std::vector<Rect> invalidated;
    std::vector<std::thread::id> invalidatedOn;
};

class DropInCursorTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        open();
        // A fixed range of 0 to 6 s keeps the bar's usual place, 2 s, inside the view.
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(6.0), true, false, 0));
        prerolling = device->findValueByPath("prerolling");
        ASSERT_NE(prerolling, nullptr);
        // The tests move the punch-in through the fixture's transport, so it has to be the very
        // object that the global accessor returns.
        ASSERT_EQ(TGTransport::getGlobal(), transport);
    }
    void TearDown() override
    {
        // Reset before the base class takes down the device the value was found in.
        prerolling->setValue(0);
        EditorTest::TearDown();
    }
    // The bar's column for a drop-in position.
    int32 columnAt(double position)
    {
        // Asking for a column also moves the punch-in there, so a later call with another position
        // would move the bar too.
        transport->setPunchInTime(seconds(position));
        int32 x = 0;
        scale()->timeToPixel(seconds(position), x);
        return x;
    }
    // 0xRRGGBB of a pixel of the lane's view.
    uint32_t viewPixel(int32 x, int32 y)
    {
        // The back buffer belongs to the window, so view coordinates have to be shifted before a
        // pixel is read.
        Veltraxon::Point p(x, y);
        view()->toWindowCoords(p);
        // The mask drops the top byte: 0xFFFF0000 compares as 0xFF0000.
        return window->getBackBuffer()->getPixel(p.x, p.y) & 0xFFFFFF;
    }
    void paint(const Rect& update)
    {
        Platform::Surface* surface = window->getBackBuffer();
        // White first, so that red left by an earlier paint cannot pass for a bar drawn by this
        // one.
        surface->fill(0xFFFFFFFF);
        view()->draw(update);
        surface->flush();
    }
    // The value's notices are delivered from the event loop.
    void setPrerolling(int32 value)
    {
        prerolling->setValue(value);
        // Without the flush the notice would still be queued and the recording view would have
        // nothing to show.
        FDependencies::instance()->flushDeferred(nullptr);
    }
    UValue* prerolling = nullptr;
};

} // namespace

TEST_F(DropInCursorTest, EveryChangeOfTheValueInvalidatesTheSameTwoColumns)
{
    const int32 x = columnAt(2.0);
    DropInRecordingView recording(Rect(0, 0, 400, 80));
    recording.setTimeScale(scale());
    recording.ensureDropInCursor();
    PDropInCursor* cursor = recording.getDropInCursor();
    ASSERT_NE(cursor, nullptr);
    // Asking again must keep the existing cursor, which the pointer comparison shows.
    recording.ensureDropInCursor();
    EXPECT_EQ(recording.getDropInCursor(), cursor);
    // A repeated 1 is a notice without a change.
    for (int32 value : {1, 0, 0, 1, 1})
    {
        recording.invalidated.clear();
        if (prerolling->getValue() == value)
        {
            // In the second 0 and the last 1 the value already matches, so the notice is sent by
            // hand.
            prerolling->changed(1);
            FDependencies::instance()->flushDeferred(nullptr);
        }
        else
            setPrerolling(value);
        ASSERT_FALSE(recording.invalidated.empty()) << value;
        // The right edge is exclusive: x to x + 2 covers columns x and x + 1, over the view's full
        // height of 80.
        for (const Rect& r : recording.invalidated)
            EXPECT_EQ(r, Rect(x, 0, x + 2, 80)) << value;
    }
    // Another sender is not the value.
    recording.invalidated.clear();
    UValue other;
    cursor->update(&other, 1);
    EXPECT_TRUE(recording.invalidated.empty());
}

// The punch-in clears the value on the transport's timer thread: the window's
// update region is the GUI thread's, and the value's notices are deferred, so
// the bar's rectangle is invalidated there and never on the clearer's.
TEST_F(DropInCursorTest, AChangeOnAnotherThreadInvalidatesTheBarOnTheGuiThread)
{
    const int32 x = columnAt(2.0);
    DropInRecordingView recording(Rect(0, 0, 400, 80));
    recording.setTimeScale(scale());
    recording.ensureDropInCursor();
    for (int32 value : {1, 0})
    {
        recording.invalidated.clear();
        recording.invalidatedOn.clear();
        // Joined at once, so the recorded vectors are read after the other thread has ended.
        std::thread([&] { prerolling->setValue(value); }).join();
        EXPECT_TRUE(recording.invalidated.empty()) << "invalidated on the thread that changed the value";
        FDependencies::instance()->flushDeferred(nullptr);
        // One change gives one rectangle, delivered by the flush on this thread.
        ASSERT_EQ(recording.invalidated.size(), 1u) << value;
        EXPECT_EQ(recording.invalidated[0], Rect(x, 0, x + 2, 80));
        EXPECT_EQ(recording.invalidatedOn[0], std::this_thread::get_id());
    }
}

TEST_F(DropInCursorTest, TheBarShowsWhilePrerollingAndOnlyInsideTheUpdate)
{
    view()->ensureDropInCursor();
    const int32 x = columnAt(2.0);
    const int32 height = view()->getHeight();
    // Leaves room for the column left of the bar, which is checked as well.
    ASSERT_GT(x, 10);
    prerolling->setValue(1);
    paint(Rect(0, 0, x + 50, height));
    // Top, middle and bottom rows show that the bar runs the whole height.
    for (int32 y : {0, height / 2, height - 1})
    {
        EXPECT_EQ(viewPixel(x, y), 0xFF0000u) << y;
        EXPECT_EQ(viewPixel(x + 1, y), 0xFF0000u) << y;
        EXPECT_NE(viewPixel(x + 2, y), 0xFF0000u) << y;
        EXPECT_NE(viewPixel(x - 1, y), 0xFF0000u) << y;
    }
    // An update that cuts the bar fills only the cut.
    paint(Rect(x + 1, 10, x + 40, 20));
    // The update starts at x + 1 and covers rows 10 to 19, so row 15 is red in the bar's second
    // column, while column x and row 25 stay unpainted.
    EXPECT_EQ(viewPixel(x + 1, 15), 0xFF0000u);
    EXPECT_NE(viewPixel(x, 15), 0xFF0000u);
    EXPECT_NE(viewPixel(x + 1, 25), 0xFF0000u);
    // An update that misses it draws none.
    paint(Rect(x + 5, 0, x + 40, height));
    // The update begins at x + 5, past the bar's right edge at x + 2.
    EXPECT_NE(viewPixel(x, 10), 0xFF0000u);
    EXPECT_NE(viewPixel(x + 1, 10), 0xFF0000u);
    // Back to 0: gone.
    prerolling->setValue(0);
    paint(Rect(0, 0, x + 50, height));
    EXPECT_NE(viewPixel(x, 10), 0xFF0000u);
    EXPECT_NE(viewPixel(x + 1, 10), 0xFF0000u);
}

TEST_F(DropInCursorTest, TheBarLiesOverThePositionLine)
{
    view()->ensureDropInCursor();
    const int32 x = columnAt(2.0);
    controller->setMouseTimeEnabled(true);
    // The mouse time is put at 2 s as well, so the line and the bar meet in column x and the one
    // drawn last wins.
    controller->setMouseTime(seconds(2.0));
    prerolling->setValue(1);
    paint(Rect(0, 0, x + 50, view()->getHeight()));
    EXPECT_EQ(viewPixel(x, 20), 0xFF0000u);
    EXPECT_EQ(viewPixel(x + 1, 20), 0xFF0000u);
}

TEST_F(DropInCursorTest, AViewWithoutTheCursorDrawsNoBar)
{
    const int32 x = columnAt(2.0);
    prerolling->setValue(1);
    paint(Rect(0, 0, x + 50, view()->getHeight()));
    // Prerolling alone creates no cursor; ensureDropInCursor was not called on this view.
    EXPECT_EQ(view()->getDropInCursor(), nullptr);
    EXPECT_NE(viewPixel(x, 20), 0xFF0000u);
    EXPECT_NE(viewPixel(x + 1, 20), 0xFF0000u);
}

TEST_F(DropInCursorTest, AColumnClampedToTheFarRightGivesAnEmptyBar)
{
    DropInRecordingView recording(Rect(0, 0, 400, 80));
    recording.setTimeScale(scale());
    recording.ensureDropInCursor();
    transport->setPunchInTime(seconds(1.0e12));
    URect rect;
    ASSERT_TRUE(recording.getDropInCursor()->getCursorRect(rect));
    // With the left edge at the largest int32 there is no room for two more columns, so the
    // rectangle must come out empty instead of wrapping round.
    EXPECT_EQ(rect.left, std::numeric_limits<int32>::max());
    EXPECT_TRUE(rect.isEmpty());
    prerolling->setValue(1);
    // Nothing to fill, though the update covers everything: the window's
    // pixels stay as they were.
    Platform::Surface* surface = window->getBackBuffer();
    surface->fill(0xFFFFFFFF);
    {
        // The inner scope ends the port before the surface is flushed and read.
        UDrawPort port(view());
        recording.getDropInCursor()->draw(port, Rect(0, 0, std::numeric_limits<int32>::max(), 80));
    }
    surface->flush();
    int32 painted = 0;
    // Looking at every second column is enough, because a bar two columns wide always covers an
    // even one.
    for (int32 y = 0; y < surface->getHeight(); y += 2)
        for (int32 x = 0; x < surface->getWidth(); x += 2)
            if ((surface->getPixel(x, y) & 0xFFFFFF) != 0xFFFFFFu) ++painted;
    EXPECT_EQ(painted, 0);
}

TEST_F(DropInCursorTest, ACopyFollowsTheValueOnItsOwn)
{
    DropInRecordingView recording(Rect(0, 0, 400, 80));
    recording.setTimeScale(scale());
    recording.ensureDropInCursor();
    // retain returns the raised count, so one less is the count before the call; the next line
    // gives the reference back.
    const int32 references = prerolling->retain() - 1;
    prerolling->releaseRef();
    CmObject* copy = recording.getDropInCursor()->clone();
    EXPECT_STREQ(copy->className(), "PDropInCursor");
    // isA accepts a base class, while isTypeOf wants the exact class.
    EXPECT_TRUE(copy->isA("CmObject"));
    EXPECT_FALSE(copy->isTypeOf("CmObject"));
    copy->releaseRef();
    // The copy's registration went with it: a change reaches the view once.
    recording.invalidated.clear();
    setPrerolling(1);
    EXPECT_EQ(recording.invalidated.size(), 1u);
    setPrerolling(0);
    // The same count as before the clone shows that the copy gave back what it held on the value.
    const int32 after = prerolling->retain() - 1;
    prerolling->releaseRef();
    EXPECT_EQ(after, references);
}

TEST_F(DropInCursorTest, ACopiedViewHasABarOfItsOwn)
{
    auto* original = new PTimeView(Rect(0, 0, 100, 50));
    original->ensureDropInCursor();
    auto* copy = static_cast<PTimeView*>(original->clone());
    ASSERT_NE(copy->getDropInCursor(), nullptr);
    EXPECT_NE(copy->getDropInCursor(), original->getDropInCursor());
    original->releaseRef();
    // The copy's bar invalidates the copy, not the view that went.
    setPrerolling(1);
    setPrerolling(0);
    copy->releaseRef();
}
