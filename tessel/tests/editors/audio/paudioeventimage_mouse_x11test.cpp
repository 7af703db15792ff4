// Crossfades with the real mouse on an X server: a drag of the overlap's
// body moves the crossfade in one undo step, a drag of its left edge sizes
// the later event's start, and a double click on the body asks for the
// crossfade editor of the earlier event. The handle layer is hidden, as the
// program starts.

#include "audio/editing/mfadeeditortarget.h"
#include "audio/events/maudioevent.h"
#include "editors/audio/paudioeventimage.h"
#include "gui/windows/uwindowfactory.h"
#include "gui/windows/uwindowmanager.h"
#include "tessel/tests/editors/timeview/meventimagex11testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace EventImageX11Testing;

namespace
{

// Stands in for the crossfade editor's factory and records the requests.
class X11CrossfadeEditorRequests : public UWindowFactory
{
public:
    X11CrossfadeEditorRequests()
    {
        UWindowManager* manager = UWindowManager::instance();
        displaced = manager->findFactory("PCrossfadeEditor");
        if (displaced == this)
            displaced = nullptr;
        else
        {
            displaced->retain();
            manager->removeFactory(displaced);
        }
    }
    void restore()
    {
        UWindowManager::instance()->removeFactory(this);
        if (displaced)
        {
            UWindowManager::instance()->addFactory(displaced);
            displaced->releaseRef();
        }
    }
    const char8* getID() override { return "PCrossfadeEditor"; }
    bool ownsWindow(UWindow*) override { return false; }
    bool ownsWindowForContext(UWindow*, CmObject*) override { return false; }
    UWindow* createWindow(CmObject* context) override
    {
        // The event itself, or a target that names it.
        if (context && context->isA("MFadeEditorTarget"))
            requests.push_back(static_cast<MFadeEditorTarget*>(context)->getEvent());
        else if (context && context->isA("MAudioEvent"))
            requests.push_back(static_cast<MAudioEvent*>(context));
        return nullptr;
    }

    UWindowFactory* displaced = nullptr;
    std::vector<MAudioEvent*> requests;
};

// The longest fade-in seen at an idle pass.
class X11FadeWatch : public CmObject
{
public:
    explicit X11FadeWatch(MAudioEvent* event) : event(event) {}
    bool notify(FMessage& message) override
    {
        if (message.isMessage("Idle")) longest = std::max(longest, event->getFadeInLength());
        return false;
    }
    MAudioEvent* event;
    double longest = 0.0;
};

class X11AudioMouseTest : public X11EventImageTest
{
protected:
    void SetUp() override
    {
        X11EventImageTest::SetUp();
        if (HasFatalFailure()) return;
        view()->setViewImage(new PAudioEventImage(view()));
        PAudioEventImage::setHandleLayerHidden(true);
        // Left 10..22 s, right 20..35 s: the overlap is x 200..220.
        left = addAudio(10.0, 12.0, 0.0, 2.0);
        right = addAudio(20.0, 15.0, 2.0, 0.0);
        left->setCrossfadeSymmetric(false);
        left->setCrossfadePartner(right);
        window->invalidate();
        runUntil([] { return false; }, 0);
    }
    void TearDown() override
    {
        PAudioEventImage::setHandleLayerHidden(false);
        X11EventImageTest::TearDown();
    }
    MAudioEvent* addAudio(double start, double length, double fadeIn, double fadeOut)
    {
        auto* event = new MAudioEvent;
        event->setStart(start);
        event->setLength(length);
        if (fadeIn > 0.0) event->setFadeInLength(fadeIn);
        if (fadeOut > 0.0) event->setFadeOutLength(fadeOut);
        insert(content, event);
        return event;
    }

    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
};

} // namespace

TEST_F(X11AudioMouseTest, ADragOfTheCrossfadesBodyMovesBothEdgesInOneUndoStep)
{
    const int32 from = pixelOf(21.0), to = pixelOf(24.0);
    ASSERT_EQ(xdotoolBeside("mousemove " + at(from, kRow) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(from + 12, kRow) + " sleep 0.2 mousemove " + at(to, kRow) +
                            " sleep 0.5 mouseup 1"),
              0);
    ASSERT_TRUE(runUntil([&] { return root->history->countUndo() > 0; }, 15));
    EXPECT_EQ(root->history->countUndo(), 1);
    EXPECT_EQ(std::string(root->history->getUndoAction()->getTitle().text8()), "Move Crossfade");
    EXPECT_NEAR(context->getEventEnd(left), 25.0, 0.11);
    EXPECT_NEAR(context->getEventStart(right), 23.0, 0.11);
    EXPECT_EQ(left->getNextPartner(), right);
    root->history->undo();
    EXPECT_NEAR(context->getEventEnd(left), 22.0, 1e-9);
    EXPECT_NEAR(context->getEventStart(right), 20.0, 1e-9);
}

TEST_F(X11AudioMouseTest, ADragOfTheOverlapsLeftEdgeSizesTheLaterEventsStart)
{
    const int32 edge = pixelOf(20.0) + 1;
    ASSERT_EQ(xdotoolBeside("mousemove " + at(edge, kRow) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(edge - 10, kRow) + " sleep 0.2 mousemove " + at(edge - 30, kRow) +
                            " sleep 0.5 mouseup 1"),
              0);
    ASSERT_TRUE(runUntil([&] { return !view()->actions.empty(); }, 15));
    EXPECT_EQ(view()->actions, (std::vector<std::string>{"Edit/Size"}));
    EXPECT_NEAR(context->getEventStart(right), 20.0, 1e-9) << "the viewer's action makes the edit";
}

TEST_F(X11AudioMouseTest, ADoubleClickOnTheCrossfadeAsksForItsEditor)
{
    auto* editors = new X11CrossfadeEditorRequests;
    const int32 x = pixelOf(21.0);
    ASSERT_EQ(xdotoolBeside("mousemove " + at(x, kRow) + " sleep 0.3 click --repeat 2 --delay 80 1"), 0);
    const bool asked = runUntil([&] { return !editors->requests.empty(); }, 15);
    const std::vector<MAudioEvent*> requests = editors->requests;
    editors->restore();
    editors->releaseRef();
    ASSERT_TRUE(asked);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], left);
    EXPECT_EQ(root->history->countUndo(), 0);
}

TEST_F(X11AudioMouseTest, AFadeHandleDragIsOneStepAndEscapeDuringTheNextRestoresTheFade)
{
    // With the handle layer shown: an event at 40..55 s with a 2 s fade-in,
    // whose handle lies right of x 420 in rows 22..29.
    PAudioEventImage::setHandleLayerHidden(false);
    MAudioEvent* event = addAudio(40.0, 15.0, 2.0, 0.0);
    view()->getSelection()->add(event);
    window->invalidate();
    const int32 handle = pixelOf(42.0) + 2;
    ASSERT_EQ(xdotoolBeside("mousemove " + at(handle, 24) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(handle + 20, 24) + " sleep 0.2 mousemove " + at(handle + 40, 24) +
                            " sleep 0.5 mouseup 1"),
              0);
    ASSERT_TRUE(runUntil([&] { return root->history->countUndo() > 0; }, 15));
    EXPECT_EQ(std::string(root->history->getUndoAction()->getTitle().text8()), "Modify Fade In");
    EXPECT_NEAR(event->getFadeInLength(), 6.0, 0.11);
    ASSERT_TRUE(root->history->undo());
    EXPECT_NEAR(event->getFadeInLength(), 2.0, 1e-9);
    root->history->clear();

    ASSERT_EQ(xdotool("windowfocus --sync " + std::to_string(native)), 0);
    ASSERT_EQ(xdotoolBeside("mousemove " + at(handle, 24) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                            at(handle + 40, 24) + " sleep 0.6 key Escape sleep 0.4 mousemove " +
                            at(handle + 60, 24) + " sleep 0.3 mouseup 1"),
              0);
    // The drag runs its own loop: the idle passes inside it see the live fade.
    X11FadeWatch watch(event);
    UController::instance().addIdleClient(&watch);
    const bool seen = runUntil([&] { return watch.longest > 4.0 && event->getFadeInLength() == 2.0; }, 15);
    // Let the release arrive.
    runUntil([] { return false; }, 1);
    UController::instance().removeIdleClient(&watch);
    EXPECT_TRUE(seen) << "live up to " << watch.longest << ", now " << event->getFadeInLength();
    EXPECT_DOUBLE_EQ(event->getFadeInLength(), 2.0);
    EXPECT_EQ(root->history->countUndo(), 0);
    EXPECT_EQ(root->getFlags() & 4, 0u) << "the fade-editing mark is gone";
}
