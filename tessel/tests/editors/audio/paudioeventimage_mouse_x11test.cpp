// Crossfades with the real mouse on an X server: a drag of the overlap's
// body moves the crossfade in one undo step, a drag of its left edge sizes
// the later event's start, and a double click on the body asks for the
// crossfade editor of the earlier event. The handle layer is hidden, as the
// program starts; with it shown, the fade and volume drags write their texts
// beside the pointer.

#include "audio/editing/mfadeeditortarget.h"
#include "audio/events/maudioevent.h"
#include "editors/audio/paudioeventimage.h"
#include "gui/windows/uwindowfactory.h"
#include "gui/windows/uwindowmanager.h"
#include "tessel/tests/editors/timeview/meventimagex11testing.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// The window's picture while a drag rests: taken at the idle passes inside
// the drag's own loop, once the drag has begun and two pictures in a row
// agree.
class X11DragPicture : public CmObject
{
public:
    X11DragPicture(std::string display, unsigned long window, std::function<bool()> begun)
        : display(std::move(display)), window(window), begun(std::move(begun))
    {
    }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || settled || !begun()) return false;
        Platform::Image shot;
        if (!QuivraTesting::grabWindow(display, window, shot)) return false;
        settled = QuivraTesting::countDifferences(shot, last) == 0;
        last = std::move(shot);
        return false;
    }
    std::string display;
    unsigned long window;
    std::function<bool()> begun;
    Platform::Image last;
    bool settled = false;
};

// The text box a drag draws: framed in the theme's black, light inside, a
// line or two high (event frames are taller and grey inside). Empty when the
// picture holds none.
Platform::Image feedbackBox(const Platform::Image& shot)
{
    const auto channel = [&](int32_t x, int32_t y, int shift)
    { return (shot.getPixel(x, y) >> shift) & 0xFF; };
    const auto inside = [&](int32_t x, int32_t y)
    { return x >= 0 && y >= 0 && x < shot.getWidth() && y < shot.getHeight(); };
    const auto dark = [&](int32_t x, int32_t y) {
        return inside(x, y) && channel(x, y, 16) < 0x30 && channel(x, y, 8) < 0x30 && channel(x, y, 0) < 0x30;
    };
    const auto light = [&](int32_t x, int32_t y) { return inside(x, y) && channel(x, y, 8) > 0xE0; };
    Platform::Image box;
    for (int32_t top = 0; top < shot.getHeight(); ++top)
        for (int32_t left = 0; left < shot.getWidth(); ++left)
        {
            if (!dark(left, top) || !dark(left + 1, top) || !dark(left, top + 1) || !light(left + 1, top + 1))
                continue;
            int32_t right = left, bottom = top;
            while (dark(right + 1, top))
                ++right;
            while (dark(left, bottom + 1))
                ++bottom;
            if (right - left < 40 || bottom - top < 8 || bottom - top > 30 || !dark(right, bottom)) continue;
            if (!box.allocate(right - left + 1, bottom - top + 1)) return box;
            for (int32_t y = top; y <= bottom; ++y)
                for (int32_t x = left; x <= right; ++x)
                    box.setPixel(x - left, y - top, shot.getPixel(x, y));
            return box;
        }
    return box;
}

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

// With the handle layer shown, a drag of a fade-in handle writes the
// position and "(Length: ...)" beside the pointer, and a drag of an event's
// volume line "... dB  (Diff.: ... dB)"; each box as its reviewed picture.
TEST_F(X11AudioMouseTest, TheFadeAndVolumeDragsWriteTheirTextsBesideThePointer)
{
    PAudioEventImage::setHandleLayerHidden(false);
    // Two minutes across the window, so that the texts fit right of the
    // pointer. The handles lie in rows 22..29: a fade-in's right of its
    // fade (an event at 40..55 s with 2 s), the volume's in the middle of an
    // event without fades (0.5..9.5 s).
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(120.0), true, false, 0));
    MAudioEvent* faded = addAudio(40.0, 15.0, 2.0, 0.0);
    MAudioEvent* plain = addAudio(0.5, 9.0, 0.0, 0.0);
    const struct
    {
        const char* what;
        MAudioEvent* event;
        int32 x, toX, toY;
        // True once the drag came to its last place (not half way).
        std::function<bool()> begun;
        const char* reference;
    } drags[] = {
        {"the fade-in handle", faded, pixelOf(42.0) + 2, pixelOf(42.0) + 42, 24,
         [&] { return faded->getFadeInLength() > 5.5; }, "audio-drag-text-fade-in"},
        {"the volume line", plain, pixelOf(5.0), pixelOf(5.0), 34, [&] { return plain->getVolume() < 0.9f; },
         "audio-drag-text-volume"},
    };
    for (const auto& d : drags)
    {
        SCOPED_TRACE(d.what);
        view()->getSelection()->removeAll();
        view()->getSelection()->add(d.event);
        window->invalidate();
        runUntil([] { return false; }, 0);
        X11DragPicture picture(eventViewX11Server().getDisplayName(), native, d.begun);
        UController::instance().addIdleClient(&picture);
        ASSERT_EQ(xdotoolBeside("mousemove " + at(d.x, 24) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                                at((d.x + d.toX) / 2, (24 + d.toY) / 2) + " sleep 0.2 mousemove " +
                                at(d.toX, d.toY) + " sleep 2 mouseup 1"),
                  0);
        const bool settled = runUntil([&] { return picture.settled; }, 30);
        runUntil([&] { return root->history->countUndo() > 0; }, 15);
        UController::instance().removeIdleClient(&picture);
        ASSERT_TRUE(settled) << "no picture while the drag rested";
        const Platform::Image box = feedbackBox(picture.last);
        ASSERT_GT(box.getWidth(), 0) << "no text box right of the pointer";
        EXPECT_EQ(QuivraTesting::compareWithReference(box, QUIVRA_EDITORS_TEST_DATA, d.reference), "");
        ASSERT_TRUE(root->history->undo());
        root->history->clear();
    }
}
