// The colour controls on a real X server, played by xdotool from a helper
// thread while the GUI thread runs its loops: a colour set popup opened by a
// click and a cell of its strip chosen by a click, the selector dialog
// driven through a standard colour, the brightness slider, Apply and OK;
// screenshots of the cell array, the strip and the dialog against their
// references, and ImageMagick's reading of the strip against ours.

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorcell.h"
#include "gui/colorsets/ucolorselector.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/colorsets/ucolorsetpopup.h"
#include "gui/colorsets/ucolorsetview.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupselector.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

XvfbServer& colourServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// What the helper thread needs of the GUI thread's windows, published at
// every idle pass once they are drawn: the open strip and the modal dialog,
// each with its server window and the screen points of its parts.
class ColourWatch : public CmObject
{
public:
    // Called on the GUI thread; messages other than "Idle" are refused with false. For each window
    // the coordinates are written first, under the lock, and the native window number last, so a
    // helper that sees a non-zero number and then takes the lock finds the points that belong to
    // it.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        Platform::Display& display = UPlatformDisplay::get();
        // A window counts as open once it has a server window and its update region is empty, that
        // is, nothing is left to paint. Until then the number stays 0, which keeps the helper from
        // taking a screenshot of a half-drawn strip.
        if (UPopupSelectorWindow* popup = UPopupSelector::getOpenWindow();
            popup && popup->hasPlatformWindow() && display.getUpdateRegion(popup->getPlatformWindow())->isEmpty())
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto* strip = static_cast<UColorSetView*>(popup->getHostedView());
            const URect& cells = strip->getCellsRect();
            // The cells are taken as one row of equal width, with the division rounded down. With
            // cells starting at x 2 and 16 pixels wide, the centre of cell 4 is 2 + 4 * 16 + 8 =
            // 74, before the change to screen coordinates.
            const int32 width = cells.getWidth() / strip->countCells();
            stripCells.clear();
            for (int32 i = 0; i < strip->countCells(); ++i)
            {
                Point p(cells.left + i * width + width / 2, cells.top + cells.getHeight() / 2);
                strip->localToGlobal(p);
                stripCells.push_back(p);
            }
            popupNative = display.getNativeWindow(popup->getPlatformWindow());
        }
        else
            popupNative = 0;

        // With no modal window the cast result stays null and the branch below publishes 0, as it
        // does for a modal window of another class.
        auto* dialog = dynamic_cast<UColorSelectorDialog*>(
            static_cast<UWindow*>(UController::instance().getModalWindow()));
        if (dialog && dialog->isVisible() && display.getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto centre = [](UView* view)
            {
                Point p(view->getWidth() / 2, view->getHeight() / 2);
                view->localToGlobal(p);
                return p;
            };
            UView* okButton = dialog->getButton(UColorSelectorDialog::kOkTag);
            ok = centre(okButton);
            // The difference of two screen positions gives the button's place within the window,
            // which is what the screenshot's pixels are counted in. A dialog at (100, 50) with the
            // button's corner at (180, 230) gives left 80 and top 180.
            Point origin(0, 0), corner(0, 0);
            dialog->localToGlobal(origin);
            okButton->localToGlobal(corner);
            okInWindow = Rect(corner.x - origin.x, corner.y - origin.y, corner.x - origin.x + okButton->getWidth(),
                              corner.y - origin.y + okButton->getHeight());
            apply = centre(dialog->getButton(UColorSelectorDialog::kApplyTag));
            UColorCellArray* array = nullptr;
            UControl* slider = nullptr;
            findParts(dialog, array, slider, dialog->getSliderValueObject());
            // Child 12 of the array has to be a pure red: the dialog test expects green and blue
            // to be 0 after clicking it.
            if (array) red = centre(array->getSubView(12));
            if (slider)
            {
                // Three pixels in from the right edge, so that the press lands on the slider
                // itself: in a slider 100 wide the point is x 97.
                sliderRight = Point(slider->getWidth() - 3, slider->getHeight() / 2);
                slider->localToGlobal(sliderRight);
                sliderMiddle = centre(slider);
            }
            dialogNative = display.getNativeWindow(dialog->getPlatformWindow());
        }
        else
            dialogNative = 0;
        return true;
    }
    // Walks the whole tree below the view, parents before children, and goes on after a match, so
    // the last match wins. The two references are left alone when nothing fits, which is why the
    // caller sets them to null first. A slider is told from others by the value object it is bound
    // to.
    static void findParts(UView* view, UColorCellArray*& array, UControl*& slider, UValue* sliderValue)
    {
        for (int32 i = 0; i < view->countSubViews(); ++i)
        {
            UView* child = view->getSubView(i);
            if (child->isA("UColorCellArray")) array = static_cast<UColorCellArray*>(child);
            if (child->isA("USlider") && static_cast<UControl*>(child)->getValue() == sliderValue)
                slider = static_cast<UControl*>(child);
            findParts(child, array, slider, sliderValue);
        }
    }
    // Polls every 10 ms and gives up after 20 seconds with 0. It belongs on the helper thread: the
    // number it waits for is stored by the GUI thread's idle pass, which could not run while the
    // GUI thread slept here.
    static unsigned long waitFor(const std::atomic<unsigned long>& native)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (native.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return native.load();
    }

    // Guards the points and rectangles below. The two window numbers are atomic instead, so
    // waitFor can poll them without holding up the idle pass.
    std::mutex mutex;
    std::vector<Point> stripCells;
    Point ok, apply, red, sliderRight, sliderMiddle;
    Rect okInWindow;
    std::atomic<unsigned long> popupNative{0};
    std::atomic<unsigned long> dialogNative{0};
};

class X11ColourTest : public testing::Test
{
protected:
    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;

    // The display has to be installed before the schemes, the loop and the test's windows are
    // made. UPlatformDisplay gets a plain pointer, and the fixture keeps the ownership. A failed
    // assertion here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        server = colourServer().getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UController::instance().addIdleClient(&watch);
    }
    // The order matters. The helper is joined first because it uses the watch and the server name;
    // then the controller, which outlives the test, loses its pointer to the watch and gets its
    // quit flag, focus and buttons reset for the next test. Windows are closed while the display
    // still exists, and the loop goes before the display it was built on.
    void TearDown() override
    {
        stopHelper();
        UController& controller = UController::instance();
        controller.removeIdleClient(&watch);
        controller.setQuitRequested(false);
        controller.setFocusView(nullptr);
        controller.setMouseButtons(0);
        UDesktop::closeAll();
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    // The arguments may chain several xdotool commands: "mousemove 10 20 click 1" moves and clicks
    // in one process. The result is 0 on success.
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }
    static std::string at(const Point& p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
    // Runs the loop until four passes in a row handled no event and left nothing to paint. One
    // late event sets the count back to 0, so a window still being exposed by the server does not
    // pass as finished. After 20 seconds it returns without reporting a failure.
    void settle(UWindow* window)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int quiet = 0;
        while (quiet < 4 && std::chrono::steady_clock::now() < end)
        {
            const int handled =
                loop->runOnce(50, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            const bool clean = display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            quiet = handled == 0 && clean ? quiet + 1 : 0;
        }
    }
    // The condition is tested on the GUI thread between passes, and once before the first pass, so
    // a condition that already holds returns true at once. The loop has to keep turning here,
    // since the helper's clicks are dispatched by it.
    bool runUntil(const std::function<bool()>& done, int seconds = 20)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    Platform::Image screenshot(unsigned long native)
    {
        Platform::Image shot;
        EXPECT_TRUE(QuivraTesting::grabWindow(server, native, shot));
        return shot;
    }
    // An earlier helper is joined first, because assigning to a std::thread that is still joinable
    // terminates the program. The flag is cleared before the new thread starts; later, it could
    // wipe out the true of a quick script. An early return in the script still sets the flag.
    // Scripts that capture a test's locals by reference must be joined before those locals end.
    void startHelper(std::function<void()> user)
    {
        stopHelper();
        done = false;
        helper = std::thread(
            [this, user]
            {
                user();
                done = true;
            });
    }
    // May be called repeatedly, as by a test and then by TearDown. The join also makes what the
    // helper wrote visible to the caller. It blocks without running the loop, so a script that
    // still needs the GUI thread must be finished first.
    void stopHelper()
    {
        if (helper.joinable()) helper.join();
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    ColourWatch watch;
    std::thread helper;
    std::atomic<bool> done{false};
};

UColorSet* x11Set()
{
    auto* set = new UColorSet(u"Track Colors");
    // The order is part of the test: Green stands at index 3, the value expected after the click.
    // Both arrays need the eight entries the loop reads.
    const uint32 colours[] = {0xE04040, 0xE0A040, 0xE0E040, 0x40E040, 0x40E0E0, 0x4040E0, 0xA040E0, 0xE040A0};
    const char16* names[] = {u"Red", u"Orange", u"Yellow", u"Green", u"Cyan", u"Blue", u"Violet", u"Pink"};
    for (int i = 0; i < 8; ++i)
        set->insertColor(names[i], UColor(colours[i]), -1);
    return set;
}

} // namespace

TEST_F(X11ColourTest, AClickOpensTheStripAndAClickOnACellChoosesItsColour)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    UColorSet* set = x11Set();
    auto* window = new UWindow(Rect(kLeft, kTop, kLeft + 360, kTop + 110), u"colours");
    auto* index = new UIntValue(0, 32);
    window->addView(new UColorCellArray(Rect(10, 10, 340, 50), index));
    auto* choice = new UIntValue(-1, 7);
    // Starts at -1, which is no index of the set, so a 3 at the end shows that a choice arrived.
    choice->setValue(-1);
    auto* popup = new UColorSetPopup(set, Rect(10, 70, 40, 90), UColorSetPopup::kArrow, choice);
    popup->setDefaultIndex(0);
    window->addView(popup);
    window->show();
    settle(window);
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    std::string problem =
        QuivraTesting::compareWithReference(screenshot(native), QUIVRA_GUI_TEST_DATA, "colorcellarray");
    EXPECT_TRUE(problem.empty()) << problem;

    // The popup is 30 by 20 pixels, so (15, 10) is its centre. The point is converted here, on the
    // GUI thread, so that the helper has no need to touch a view.
    Point popupCentre(15, 10);
    popup->localToGlobal(popupCentre);
    Platform::Image strip;
    std::string metric = "not read";
    QuivraTesting::TempFolder folder("x11colours");
    startHelper(
        [&]
        {
            // The button is pressed but not yet released: the strip is photographed while it is
            // held, and the release comes later, apart from the click that chooses a cell.
            xdotool("mousemove " + at(popupCentre) + " mousedown 1");
            const unsigned long opened = ColourWatch::waitFor(watch.popupNative);
            // Without a strip the script ends here, the flag is still set, and the test fails on
            // the choice that stayed -1.
            if (!opened) return;
            strip = screenshot(opened);
            const std::string ours = folder.at("ours.png"), theirs = folder.at("import.png");
            // The metric AE counts the pixels that differ, so "0" means equal pictures. If writing
            // or importing fails, the metric keeps "not read" and the check below fails.
            if (QuivraTesting::writePng(ours, strip) &&
                QuivraTesting::runWithDisplay(server, "import -window " + std::to_string(opened) + " " + theirs) ==
                    0)
                QuivraTesting::runWithDisplay(server, "compare -metric AE " + ours + " " + theirs + " null:",
                                              &metric);
            Point cell;
            {
                // The idle pass clears and refills the vector, so the point is copied out under
                // the lock. The strip has one cell ahead of the set's colours, which makes cell 4
                // the colour with index 3.
                std::lock_guard<std::mutex> lock(watch.mutex);
                cell = watch.stripCells.at(4); // colour 3, "Green"
            }
            xdotool("mouseup 1");
            xdotool("mousemove " + at(cell) + " click 1");
        });
    // The flag alone is not enough: xdotool may have returned before the GUI thread handled the
    // last click. The strip's closing shows that it was handled.
    EXPECT_TRUE(runUntil([&] { return done.load() && !UPopupSelector::getOpenWindow(); }));
    stopHelper();
    EXPECT_EQ(choice->getValue(), 3);
    EXPECT_EQ(metric, "0") << "import (./dev deps installs imagemagick) reads the strip as we drew it";
    problem = QuivraTesting::compareWithReference(strip, QUIVRA_GUI_TEST_DATA, "colorsetstrip");
    EXPECT_TRUE(problem.empty()) << problem;
    window->hide();
    // The values and the set are released after the window whose views use them.
    window->release();
    index->release();
    choice->release();
    set->release();
}

namespace
{

class SelectorDependent : public CmObject
{
public:
    // Records the colour at each notification with code 1 from a selector and ignores other codes.
    // The test counts these entries, so a notification too many fails it as surely as a missing
    // one.
    void update(CmObject* sender, int32 code) override
    {
        if (code == 1 && sender->isA("UColorSelector"))
            colours.push_back(static_cast<UColorSelector*>(sender)->getColor().getRGB());
    }
    std::vector<uint32> colours;
};

} // namespace

TEST_F(X11ColourTest, TheSelectorDialogIsDrivenByClicksAndADrag)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    // The starting colour has non-zero green and blue, so the later check that both are 0 cannot
    // pass unless the click on the red cell took effect.
    UColorSelector selector(UColor(0x336699u), false);
    SelectorDependent dependent;
    selector.addDependent(&dependent);
    Platform::Image shot;
    Rect okInShot;
    // Started before run(), which holds the GUI thread in the dialog's own loop until the dialog
    // is answered.
    startHelper(
        [&]
        {
            const unsigned long window = ColourWatch::waitFor(watch.dialogNative);
            if (!window)
            {
                // With no dialog to click, the quit request is what lets run() return, so that the
                // test fails and does not hang.
                UController::instance().setQuitRequested(true);
                return;
            }
            shot = screenshot(window);
            Point red, right, middle, apply, ok;
            {
                // All points are taken in one locked step, so they come from the same idle pass.
                std::lock_guard<std::mutex> lock(watch.mutex);
                red = watch.red;
                right = watch.sliderRight;
                middle = watch.sliderMiddle;
                apply = watch.apply;
                ok = watch.ok;
                okInShot = watch.okInWindow;
            }
            xdotool("mousemove " + at(red) + " click 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            xdotool("mousemove " + at(right) + " mousedown 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // A stop halfway makes the drag arrive as more than one motion. With the right point
            // at x 197 and the middle at 100 it goes to (197 + 100) / 2 = 148.
            xdotool("mousemove " + at(Point((right.x + middle.x) / 2, right.y)));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            xdotool("mousemove " + at(middle));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            xdotool("mouseup 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            xdotool("mousemove " + at(apply) + " click 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            xdotool("mousemove " + at(ok) + " click 1");
            // An answer that did not reach the dialog leaves it up: quitting
            // ends the loop and the test fails on the colours.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (watch.dialogNative.load() != 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (watch.dialogNative.load() != 0) UController::instance().setQuitRequested(true);
        });
    EXPECT_TRUE(selector.run());
    stopHelper();
    // Exactly two notifications, and the first must already carry the final colour, as nothing
    // changes between Apply and OK.
    ASSERT_EQ(dependent.colours.size(), 2u) << "Apply and OK";
    const uint32 chosen = selector.getColor().getRGB();
    EXPECT_EQ(dependent.colours[0], chosen);
    // A result such as 0x800000 passes: its low 16 bits are 0, and its red, 0x80, lies between
    // 0x20 and 0xFF.
    EXPECT_EQ(chosen & 0xFFFFu, 0u) << "a darker red: green and blue stay 0";
    EXPECT_LT(chosen >> 16, 0xFFu) << "the drag lowered the brightness";
    EXPECT_GT(chosen >> 16, 0x20u);
    // The default button pulses on its own timer, so the moment of the shot
    // decides its look; the button's pixels are taken from the reference.
    Platform::Image reference;
    ASSERT_TRUE(QuivraTesting::readPng(std::string(QUIVRA_GUI_TEST_DATA) + "/colorselector.png", reference));
    // An empty rectangle would leave the button unmasked in the loop below, and one outside the
    // shot would not describe this window.
    ASSERT_TRUE(okInShot.left >= 0 && okInShot.right <= shot.getWidth() && okInShot.left < okInShot.right &&
                okInShot.bottom > okInShot.top)
        << "the OK button lies in the shot";
    // Pixels are carried over only between pictures of equal size. With different sizes the shot
    // goes to the comparison as it is.
    if (reference.getWidth() == shot.getWidth() && reference.getHeight() == shot.getHeight())
        for (int32 y = std::max(0, okInShot.top); y < std::min(shot.getHeight(), okInShot.bottom); ++y)
            for (int32 x = std::max(0, okInShot.left); x < std::min(shot.getWidth(), okInShot.right); ++x)
                shot.setPixel(x, y, reference.getPixel(x, y));
    const std::string problem = QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "colorselector");
    EXPECT_TRUE(problem.empty()) << problem;
    // The dependent is declared after the selector and so is destroyed first; it has to be taken
    // off the selector's list before that.
    selector.removeDependent(&dependent);
}
