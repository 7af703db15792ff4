#include "base/messages/fmessage.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/values/fcontroller.h"
#include "gui/views/uwindow.h"

#include "frame/tests/gui/graphics/recordingdevice.h"
#include "frame/tests/gui/support/sampletree.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::Rect;

namespace
{

class WindowTest : public testing::Test
{
protected:
    void SetUp() override { UPlatformDisplay::set(&display); }
    void TearDown() override { UPlatformDisplay::set(nullptr); }

    // Runs the loop until nothing is pending.
    void settle(Platform::EventLoop& loop)
    {
        for (int i = 0; i < 20 && loop.runOnce(0, [](const Platform::DisplayEvent& e)
                                               { UWindow::dispatchEvent(e); }) > 0;
             ++i)
        {
        }
    }

    Platform::HeadlessDisplay display;
};

TEST_F(WindowTest, AnExposedWindowDrawsItsTreeAsTheReferenceShows)
{
    UWindow* window = GuiTesting::makeSampleWindow();
    Platform::EventLoop loop(&display);
    window->show(); // shown: exposed whole
    settle(loop);
    EXPECT_TRUE(display.getUpdateRegion(window->getPlatformWindow())->isEmpty());
    ASSERT_FALSE(display.getPresented().empty());
    EXPECT_EQ(display.getPresented().back().second, (Platform::PixelRect{0, 0, 320, 200}));

    Platform::Image picture;
    ASSERT_TRUE(window->getBackBuffer()->toImage(picture));
    std::string problem = QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "sampletree");
    EXPECT_TRUE(problem.empty()) << problem;

    // A scripted exposure of a part draws that part again, the same.
    window->getBackBuffer()->fill(0xFF000000);
    display.expose(window->getPlatformWindow(), {0, 0, 320, 200});
    settle(loop);
    Platform::Image again;
    window->getBackBuffer()->toImage(again);
    EXPECT_EQ(QuivraTesting::countDifferences(picture, again), 0);
    window->release();
}

TEST_F(WindowTest, InvalidationCollectsTheAreaAndTheUpdateDrawsOnlyThat)
{
    UWindow* window = GuiTesting::makeSampleWindow();
    Platform::EventLoop loop(&display);
    window->show();
    settle(loop);
    Platform::Image before;
    window->getBackBuffer()->toImage(before);

    window->getBackBuffer()->fill(0xFF000000); // so that what gets redrawn shows
    UView* master = window->getLastSubView();
    master->invalidate();
    EXPECT_EQ(display.getUpdateRegion(window->getPlatformWindow())->getBounds(),
              (Platform::PixelRect{160, 130, 150, 60}));
    display.clearPresented();
    settle(loop);
    ASSERT_EQ(display.getPresented().size(), 1u);
    EXPECT_EQ(display.getPresented()[0].second, (Platform::PixelRect{160, 130, 150, 60}));
    Platform::Surface* buffer = window->getBackBuffer();
    EXPECT_EQ(buffer->getPixel(5, 5), 0xFF000000u); // outside the area: untouched
    for (int y = 130; y < 190; ++y)
        for (int x = 160; x < 310; ++x)
            ASSERT_EQ(buffer->getPixel(x, y), before.getPixel(x, y) | 0) << x << "," << y;
    window->release();
}

TEST_F(WindowTest, ALockedWindowKeepsItsUpdateUntilUnlocked)
{
    UWindow* window = GuiTesting::makeSampleWindow();
    Platform::EventLoop loop(&display);
    window->show();
    settle(loop);
    Platform::Image before;
    window->getBackBuffer()->toImage(before);
    window->getBackBuffer()->fill(0xFF000000);

    window->setUpdateLocked(true);
    window->invalidate();
    display.clearPresented();
    settle(loop);
    EXPECT_TRUE(display.getPresented().empty());
    EXPECT_EQ(window->getBackBuffer()->getPixel(5, 5), 0xFF000000u);

    window->setUpdateLocked(false);
    EXPECT_FALSE(display.getUpdateRegion(window->getPlatformWindow())->isEmpty());
    settle(loop);
    EXPECT_TRUE(display.getUpdateRegion(window->getPlatformWindow())->isEmpty());
    ASSERT_EQ(display.getPresented().size(), 1u);
    Platform::Image after;
    window->getBackBuffer()->toImage(after);
    EXPECT_EQ(QuivraTesting::countDifferences(before, after), 0);
    window->release();
}

// A device that is not a screen (a recorder, a port) can be the window's own
// when an update comes. Ports draw on screens only, so the update draws
// nothing through it; it must neither take it for a screen whose context it
// clips nor keep a reference to it.
class CountingDevice : public BitmapTesting::RecordingDevice
{
public:
    void fillRect(const Rect&) override { ++calls; }
    void drawString(const char16*, const Rect&, int32, int32) override { ++calls; }

    int calls = 0;
};

TEST_F(WindowTest, AnUpdateOverAHeldDeviceThatIsNoScreenLeavesItAsItWas)
{
    UWindow* window = GuiTesting::makeSampleWindow();
    Platform::EventLoop loop(&display);
    window->show();
    settle(loop);
    window->getBackBuffer()->fill(0xFF000000);

    auto* device = new CountingDevice;
    ASSERT_FALSE(device->isA("UPhysicalDrawDevice"));
    window->setDrawDevice(device);
    window->getLastSubView()->invalidate();
    settle(loop);
    EXPECT_TRUE(display.getUpdateRegion(window->getPlatformWindow())->isEmpty());
    EXPECT_EQ(device->calls, 0);
    EXPECT_EQ(window->getBackBuffer()->getPixel(200, 150), 0xFF000000u);
    EXPECT_EQ(device->getRefCount(), 2); // the window's and ours: the update gave back what it took

    // Let go, the window draws on its screen again.
    window->setDrawDevice(nullptr);
    EXPECT_EQ(device->getRefCount(), 1);
    device->release();
    window->getLastSubView()->invalidate();
    settle(loop);
    EXPECT_NE(window->getBackBuffer()->getPixel(200, 150), 0xFF000000u);
    window->release();
}

TEST_F(WindowTest, WindowsAnswerForThemselves)
{
    auto* window = new UWindow(Rect(10, 20, 110, 120), u"Root");
    EXPECT_EQ(window->getWindow(), window);
    EXPECT_FALSE(window->isAttached());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->isDeferredDrawing());
    EXPECT_EQ(window->getAttributes() & UWindow::kCompositing, 0u);
    Veltraxon::Point origin(5, 5);
    window->getWindowOrigin(origin);
    EXPECT_EQ(origin, Veltraxon::Point());
    window->show();
    EXPECT_TRUE(window->isAttached());
    EXPECT_TRUE(display.isShown(window->getPlatformWindow()));

    // The screen device is the window's own while a port holds it.
    Veltraxon::Point unused;
    UDrawDevice* first = window->getDrawDevice(unused);
    UDrawDevice* second = window->getDrawDevice(unused);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->getRefCount(), 2);
    second->release();
    first->release(); // the last reference ends the screen and the window's own device
    UDrawDevice* third = window->getDrawDevice(unused);
    EXPECT_EQ(third->getRefCount(), 1);
    third->release();

    window->hide();
    EXPECT_FALSE(window->isAttached());
    EXPECT_FALSE(window->invalidRect(Rect(0, 0, 0, 0)));
    window->release();
}

// A window's frame changes several times before its records are delivered
// (made, centred, sized to its content), and an X server answers each
// change late. Every record must leave the attached children where the final
// size puts them: moved once by the whole change, not once more per record.
TEST_F(WindowTest, LateFrameRecordsMoveAttachedChildrenOnce)
{
    enum Step
    {
        kMove,   // the window moves to (400, 300)
        kResize, // the window takes its final size, 478 x 200
        kEchoes, // the server then reports the moved frame, then the final one
        kStale,  // a record of the first frame turns up after all
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"centred, then sized", {kMove, kResize}},
        {"sized, then centred", {kResize, kMove}},
        {"centred and sized, answered late", {kMove, kResize, kEchoes}},
        {"sized, with a stale record", {kResize, kStale}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* window = new UWindow(Rect(150, 150, 450, 300), u"Alert");
        auto* button = new UView(Rect(196, 114, 284, 134));
        button->setAttachment(UView::kAttachRight | UView::kAttachBottom);
        window->addView(button);
        auto* panel = new UView(Rect(16, 16, 284, 90));
        panel->setAttachment(UView::kAttachLeft | UView::kAttachRight);
        window->addView(panel);
        const Platform::WindowId id = window->getPlatformWindow();
        bool moved = false;
        for (Step step : c.steps)
        {
            switch (step)
            {
            case kMove:
                window->setPosition(Veltraxon::Point(400, 300));
                moved = true;
                break;
            case kResize:
                window->setSize(Veltraxon::Point(478, 200));
                break;
            case kEchoes:
                display.configure(id, {400, 300, 300, 150});
                display.configure(id, {400, 300, 478, 200});
                break;
            case kStale:
            {
                Platform::DisplayEvent stale;
                stale.kind = Platform::DisplayEventKind::kConfigure;
                stale.window = id;
                stale.area = {150, 150, 300, 150};
                display.postEvent(stale);
                break;
            }
            }
        }
        window->show();
        Platform::EventLoop loop(&display);
        settle(loop);
        const int32 left = moved ? 400 : 150, top = moved ? 300 : 150;
        const auto text = [](const URect& r)
        {
            return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                   std::to_string(r.bottom);
        };
        EXPECT_EQ(text(window->getFrameRect()), text(URect(left, top, left + 478, top + 200)));
        EXPECT_EQ(display.getFrame(id), (Platform::PixelRect{left, top, 478, 200}));
        EXPECT_EQ(text(button->getFrameRect()), "374,164,462,184");
        EXPECT_EQ(text(panel->getFrameRect()), "16,16,462,90");
        window->release();
    }
}

TEST_F(WindowTest, AWindowMadeEmptyGetsItsPlatformWindowWhenItIsSized)
{
    auto* window = new UWindow(Rect(), 0, u"Popup");
    EXPECT_FALSE(window->hasPlatformWindow());
    EXPECT_FALSE(window->show());
    EXPECT_FALSE(window->isVisible());
    window->setFrameRect(Rect(30, 40, 130, 90), false);
    ASSERT_TRUE(window->hasPlatformWindow());
    EXPECT_EQ(display.getFrame(window->getPlatformWindow()), (Platform::PixelRect{30, 40, 100, 50}));
    EXPECT_TRUE(window->show());
    EXPECT_TRUE(window->isVisible());
    window->release();
}

} // namespace

namespace
{

// A controller interface that handles the messages named "Mine" and counts
// what reaches it.
class MessageController : public FController
{
public:
    bool notify(FMessage& message) override
    {
        seen.push_back(message.getName());
        return std::string(message.getName()) == "Mine";
    }
    std::vector<std::string> seen;
};

} // namespace

// The window answers whether its controller handled a message; a controller
// interface says so with kResultOk (0), which is no "not handled". A focus
// controller that handles a message keeps it from the window's controller.
TEST_F(WindowTest, TheAnswerToAMessageIsWhetherTheControllerHandledIt)
{
    auto* window = new UWindow(Rect(10, 20, 110, 120), u"Root");
    auto* controller = new MessageController;
    window->setController(static_cast<IController*>(controller));
    FMessage mine("Mine");
    FMessage other("Other");
    EXPECT_TRUE(window->notify(mine));
    EXPECT_FALSE(window->notify(other));
    EXPECT_EQ(controller->seen, (std::vector<std::string>{"Mine", "Other"}));

    auto* focus = new MessageController;
    window->setFocusController(focus);
    controller->seen.clear();
    EXPECT_TRUE(window->notify(mine));
    EXPECT_EQ(focus->seen.back(), "Mine");
    EXPECT_TRUE(controller->seen.empty()) << "the focus controller took it";
    EXPECT_FALSE(window->notify(other));
    EXPECT_EQ(controller->seen, std::vector<std::string>{"Other"}) << "what the focus leaves goes on";

    window->setFocusController(nullptr);
    window->setController(static_cast<IController*>(nullptr));
    focus->release();
    controller->release();
    window->release();
}
