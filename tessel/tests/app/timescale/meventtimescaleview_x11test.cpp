// Moving and sizing an event in a ruler with the real mouse on an X server:
// xdotool drags the body and then the end handle of the event the hook shows
// in the editor's ruler; each release leaves one undoable step.

#include "app/timescale/meventtimescaleview.h"

#include "base/actions/gaction.h"
#include "tessel/tests/editors/timeview/eventviewx11testing.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class X11EventRulerTest : public EventViewX11Testing::X11EventViewTest
{
protected:
    X11EventRulerTest() : X11EventViewTest(u"event ruler") {}

    void SetUp() override
    {
        X11EventViewTest::SetUp();
        if (HasFatalFailure()) return;
        hook = new MEventTimeScaleView(part, new MContext(*rootContext, part));
        ruler()->setHook(hook);
        ruler()->invalidate();
    }
    void TearDown() override
    {
        if (hook)
        {
            ruler()->setHook(nullptr);
            hook->releaseRef();
        }
        X11EventViewTest::TearDown();
    }

    PTimeScaleView* ruler() { return controller->getRuler(); }
    // A point of the ruler on the screen, for xdotool.
    std::string onRuler(int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        ruler()->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    std::string undoTitle()
    {
        GAction* action = root->history->getUndoAction();
        return action ? std::string(action->getTitle().text8()) : std::string();
    }

    MEventTimeScaleView* hook = nullptr;
};

TEST_F(X11EventRulerTest, ARealDragMovesTheEventAndAHandleDragSizesIt)
{
    const URect area = hook->getEventArea(*ruler());
    const int32 body = area.top + 1;
    const int32 from = pixelOf(15.0);
    const int32 to = pixelOf(25.0);
    ASSERT_EQ(xdotoolBeside("mousemove " + onRuler(from, body) +
                            " sleep 0.3 mousedown 1 sleep 0.2 mousemove " + onRuler(from + 40, body) +
                            " sleep 0.2 mousemove " + onRuler(to, body) + " sleep 0.4 mouseup 1"),
              0);
    ASSERT_TRUE(runUntil([&] { return root->history->countUndo() == 1; })) << "the move is one step";
    EXPECT_EQ(undoTitle(), "Move Events");
    ASSERT_DOUBLE_EQ(event->start, 20.0);
    EXPECT_DOUBLE_EQ(event->length, 10.0);
    EXPECT_EQ(root->getFlags() & 4, 0u) << "the live-edit mark is gone";
    {
        // The server's picture of the ruler is the headless one of the same event.
        window->invalidate();
        window->updateNow(false);
        display->flush();
        runUntil([] { return false; }, 1);
        Platform::Image whole;
        ASSERT_TRUE(QuivraTesting::grabWindow(EventViewX11Testing::eventViewX11Server().getDisplayName(),
                                              native, whole));
        URect local;
        ruler()->getLocalRect(local);
        Veltraxon::Point corner(pixelOf(0.0), local.top), origin(0, 0);
        ruler()->localToGlobal(corner);
        window->localToGlobal(origin);
        const int32 width = pixelOf(40.0) - pixelOf(0.0);
        Platform::Image strip;
        strip.allocate(width, local.getHeight());
        for (int32 y = 0; y < local.getHeight(); ++y)
            for (int32 x = 0; x < width; ++x)
                strip.setPixel(x, y,
                               whole.getPixel(corner.x - origin.x + x, corner.y - origin.y + y) | 0xFF000000);
        EXPECT_EQ(QuivraTesting::compareWithReference(strip, QUIVRA_APP_TEST_DATA, "ruler-event-moved"), "");
    }

    // The end handle, dragged left past the start: the end stops just after it.
    const int32 handle = area.bottom - 2;
    const int32 end = pixelOf(event->start + event->length) - 2;
    ASSERT_EQ(xdotoolBeside("mousemove " + onRuler(end, handle) +
                            " sleep 0.3 mousedown 1 sleep 0.2 mousemove " + onRuler(end - 40, handle) +
                            " sleep 0.2 mousemove " + onRuler(pixelOf(5.0), handle) + " sleep 0.4 mouseup 1"),
              0);
    ASSERT_TRUE(runUntil([&] { return root->history->countUndo() == 2; })) << "the sizing is one step";
    EXPECT_EQ(undoTitle(), "Size Events");
    EXPECT_NEAR(event->length, 0.0001, 1e-9);
    root->history->undo();
    EXPECT_DOUBLE_EQ(event->length, 10.0);
}

} // namespace
