// The event area's insert bar on a private X server: a drag from elsewhere
// shows the bar on the window's overlay at the pointer, over the row under
// it, as wide as the cursor width asks (2 pixels at width 1), and the
// server's picture is the window's own with its overlays laid over it, as a
// headless display composes it; hiding the bar gives back the window's
// picture pixel for pixel.

#include "tessel/tests/editors/tracklist/trackviewlisttesting.h"

#include "editors/tracklist/ptrackviewlist.h"
#include "editors/tracklist/ptrackviewlist_feedback.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"
#include "platform/display/overlay.h"
#include "platform/graphics/surface.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using namespace TrackListTesting;
using namespace TrackViewListTesting;
using QuivraTesting::XvfbServer;

namespace
{

XvfbServer& feedbackX11Server()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

} // namespace

class X11TrackAreaFeedbackTest : public TrackListTest
{
protected:
    // Away from the screen's corner, so that mixing up window and screen coordinates shows as a
    // wrong bar position.
    static constexpr int32 kLeft = 260;
    static constexpr int32 kTop = 200;

    void SetUp() override
    {
        TrackListTest::SetUp();
        registerAreaViewFactory();
        XvfbServer& server = feedbackX11Server();
        ASSERT_TRUE(server.isRunning());
        xDisplay = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(xDisplay, nullptr);
        // Replaces the headless display the base fixture installed. This must come before
        // makeWindow(), which creates the window on the current display.
        UPlatformDisplay::set(xDisplay.get());
        loop = std::make_unique<Platform::EventLoop>(xDisplay.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        makeWindow(kLeft, kTop);
        // The width is shared by all time views, so it is kept here and put back in TearDown.
        cursorWidth = PTimeView::getCursorWidth();
    }
    void TearDown() override
    {
        PTimeView::cursorWidthChanged(cursorWidth);
        if (window)
        {
            window->hide();
            // The fixture owns the area's reference, so the area is taken out before the window
            // goes and released separately. Setting the window to null keeps the base TearDown
            // from releasing it again.
            if (area) window->removeView(area);
            window->releaseRef();
            window = nullptr;
        }
        if (area) area->releaseRef();
        TrackListTest::TearDown();
        // The handler must let go of the loop before the loop is destroyed, and the loop goes
        // before the display it was built on.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    void openArea()
    {
        for (const char16* name : {u"A", u"B", u"C"})
        {
            AreaTrack* track = makeAreaTrack(name);
            insertTrack(top(), track);
            // Controllers are attached before the list is made, as in the base fixture.
            attachController(track);
        }
        collection = new PTrackListCollection;
        list = new PTrackList(root, -1);
        collection->addTrackList(list);
        area = new PTrackViewList(URect(0, 0, kColumnWidth, kVisibleHeight), list);
        window->addView(area);
        area->update(list, 0);
        window->show();
        // Grabs need the server's own window id. The wait that follows makes sure the server
        // really shows the window before a picture is taken.
        native = xDisplay->getNativeWindow(window->getPlatformWindow());
        ASSERT_TRUE(runUntil(
            [&] { return QuivraTesting::isViewable(feedbackX11Server().getDisplayName(), native); }));
    }
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            // Idle work runs after each event round, so changes that wait for it also get done.
            UController::instance().idle();
        }
        return true;
    }
    bool grab(Platform::Image& image)
    {
        return QuivraTesting::grabWindow(feedbackX11Server().getDisplayName(), native, image);
    }
    // The window's picture once two grabs in a row agree.
    bool settledPicture(Platform::Image& image)
    {
        // Starts without a size, so the first grab never counts as settled and at least two are
        // needed. A failed grab is skipped, and on success the caller's image holds the last one.
        Platform::Image previous;
        return runUntil(
            [&]
            {
                if (!grab(image)) return false;
                const bool same =
                    previous.getWidth() > 0 && QuivraTesting::countDifferences(previous, image) == 0;
                previous = image;
                return same;
            });
    }

    std::unique_ptr<Platform::Display> xDisplay;
    std::unique_ptr<Platform::EventLoop> loop;
    PTrackViewList* area = nullptr;
    unsigned long native = 0;
    int32 cursorWidth = 1;
};

TEST_F(X11TrackAreaFeedbackTest, TheInsertBarShowsOverTheRowAndHidingGivesThePictureBack)
{
    openArea();
    ASSERT_EQ(area->countSubViews(), 3);
    Platform::Image before;
    ASSERT_TRUE(settledPicture(before));

    struct Case
    {
        int32 cursorWidth;
        int32 left, right; // the bar's columns from the pointer's x
    };
    // The right edge is exclusive: width 1 gives the two columns at x - 1 and x, and width 4 gives
    // the four from x - 2 to x + 1.
    const Case cases[] = {{1, -1, 1}, {4, -2, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cursorWidth);
        PTimeView::cursorWidthChanged(c.cursorWidth);
        // Taken again for each width, so that the comparison is with the picture just before this
        // bar.
        ASSERT_TRUE(settledPicture(before));
        // A drag from another program over the middle of row B.
        const URect row = area->getSubView(1)->getFrameRect();
        Veltraxon::Point pointer(100, (row.top + row.bottom) / 2);
        // The drag carries the pointer in screen coordinates: x = 100 in an area at the window's
        // left edge becomes 360 with the window at 260.
        area->localToGlobal(pointer);
        UPlatformDrag drag;
        drag.mouse = UPoint(pointer.x, pointer.y);
        auto* pack = new UDragPack(&drag);
        {
            // The inner block ends the feedback's life before the pack it was given is released.
            PTVLInsertFeedback feedback(area, pack);
            feedback.show(pack, area);
            // The bar's place is read back from the feedback, and the expected columns are counted
            // from it.
            const int32 x = feedback.getPosition().x;
            Platform::Image during;
            // Waiting for a first difference is needed before settling: two equal grabs taken
            // before the bar appears would already pass as settled.
            ASSERT_TRUE(runUntil(
                [&] { return grab(during) && QuivraTesting::countDifferences(before, during) > 0; }));
            ASSERT_TRUE(settledPicture(during));
            // Every changed pixel lies in the bar, and the bar covers row B.
            Veltraxon::Point corner(0, 0);
            area->toWindowCoords(corner);
            const int32 barLeft = corner.x + x + c.left, barRight = corner.x + x + c.right;
            // The bar is expected to reach down to the top of row C, so a gap between the rows
            // would belong to it.
            const int32 barTop = corner.y + row.top,
                        barBottom = corner.y + area->getSubView(2)->getFrameRect().top;
            long outside = 0, inside = 0;
            for (int32 py = 0; py < during.getHeight(); ++py)
                for (int32 px = 0; px < during.getWidth(); ++px)
                {
                    const bool changed = during.getPixel(px, py) != before.getPixel(px, py);
                    const bool inBar = px >= barLeft && px < barRight && py >= barTop && py < barBottom;
                    if (changed && !inBar) ++outside;
                    if (changed && inBar) ++inside;
                }
            EXPECT_EQ(outside, 0);
            EXPECT_GT(inside, 0);
            // Each column of the bar changed in every row of the track.
            for (int32 px = barLeft; px < barRight; ++px)
            {
                // Checks the top and the last line of each bar column, so a bar that is too short
                // or too narrow fails even though no pixel outside it changed.
                EXPECT_NE(during.getPixel(px, barTop), before.getPixel(px, barTop)) << px;
                EXPECT_NE(during.getPixel(px, barBottom - 1), before.getPixel(px, barBottom - 1)) << px;
            }
            // The server shows what the window's own picture with its
            // overlays laid over it holds, as a headless display keeps it.
            Platform::Surface* back = window->getBackBuffer();
            ASSERT_NE(back, nullptr);
            ASSERT_EQ(back->getWidth(), during.getWidth());
            ASSERT_EQ(back->getHeight(), during.getHeight());
            long differences = 0;
            {
                // Lays the window's overlays into the back buffer for the comparison. It has its
                // own block so that it is gone before the bar is hidden.
                Platform::LaidOverlays laid(xDisplay->getOverlays(window->getPlatformWindow()), *back,
                                            Platform::PixelRect{0, 0, back->getWidth(), back->getHeight()});
                // Only the low 24 bits are compared: 0xFF202020 and 0x00202020 count as the same
                // colour.
                for (int32 py = 0; py < back->getHeight(); ++py)
                    for (int32 px = 0; px < back->getWidth(); ++px)
                        if ((back->getPixel(px, py) & 0xFFFFFF) != (during.getPixel(px, py) & 0xFFFFFF))
                            ++differences;
            }
            EXPECT_EQ(differences, 0);
            feedback.hide(pack, area);
            Platform::Image after;
            // The server may show the change a little later, so grabs are repeated until one has
            // no difference from the picture before the drag.
            EXPECT_TRUE(
                runUntil([&] { return grab(after) && QuivraTesting::countDifferences(before, after) == 0; }));
        }
        pack->release();
    }
}
