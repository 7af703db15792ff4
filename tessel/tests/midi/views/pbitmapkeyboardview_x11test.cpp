// The program's virtual keyboard template on a real X server: the pointer
// moved with xdotool highlights the one key under it, in whichever of the
// two keyboards it is, and none once it leaves; what the server shows
// equals the key images laid out by python3-pil from the key pattern.

#include "midi/views/pbitmapkeyboardview.h"

#include "base/containers/cmbitset.h"
#include "base/files/fnpath.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/fcontroller.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include "keyboardpictures.h"

#include "frame/tests/gui/skin/skintesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace BitmapKeyboardX11Tests
{

// Makes the template's keyboard elements as the virtual keyboard's panel does.
class Panel : public FController
{
public:
    // Returning null on failure is passed on as it is, and a failed view is never recorded, so
    // made holds usable views only.
    UView* createView(const char8* name, FViewNode* node) override
    {
        // The null test comes first because getClassName is called on the node; everything but the
        // keyboards is left to the base class.
        if (!node || node->getClassName() != "BitmapKeyboard") return FController::createView(name, node);
        const char* count = node->getAttribute("numkeys");
        // A template without numkeys gets 13 keys, one octave from C to the C above it: 0 to 12.
        auto* states = new CmBitSet(count ? std::atoi(count) : 13);
        PBitmapKeyboardView* view = PBitmapKeyboardView::createFromAttributes(node, states, this, -1);
        // Gives up the reference that came with new, so the set does not stay alive on this
        // function's account.
        states->releaseRef();
        if (view) made.push_back(view);
        return view;
    }
    // Borrowed pointers in creation order. The test takes the first as the qwerty keyboard and the
    // second as the piano, so swapping the two in the template swaps their roles.
    std::vector<PBitmapKeyboardView*> made;
};

// Each test gets its own connection, event loop and window, while the display, the handler's loop
// and the skin description are process-wide and have to be put back afterwards.
class X11BitmapKeyboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string problem;
        server = XvfbServer::shared(&problem);
        ASSERT_NE(server, nullptr) << problem;
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());

        FNPath* folder = new FNPath(SkinTesting::wideText(programFolder().string()).c_str(), FPath::kFolder);
        // The result is kept in a variable so that the folder is released before the assertion
        // below can leave the function.
        const bool loaded = wizard.loadSkin(folder);
        folder->release();
        ASSERT_TRUE(loaded) << SkinTesting::narrowText(wizard.getLoadMessage());
        previous = UIWizard::instance()->peekDescription();
        // This reference keeps the earlier description alive while another one is installed, until
        // TearDown restores it.
        if (previous) previous->retain();
        UIWizard::instance()->setDescription(wizard.peekDescription());
    }
    // GoogleTest calls this even when an assertion in SetUp or in the test has failed, hence the
    // null checks. The window goes first because its views have the panel as controller; the loop
    // goes before the display it was made from.
    void TearDown() override
    {
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (panel) panel->release();
        UIWizard::instance()->setDescription(previous);
        if (previous) previous->release();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    static std::filesystem::path programFolder()
    {
        // Climbs from tessel/tests/midi/views/ through midi and tests to tessel, then enters
        // program. Moving this source to another depth means changing the number of parent_path
        // calls.
        return QuivraTesting::sourcePath(__FILE__).parent_path().parent_path().parent_path().parent_path() /
               "program";
    }
    // Tests the condition before the deadline, so one that already holds returns at once without
    // dispatching anything, and one that the last round made true still counts.
    bool runUntil(const std::function<bool()>& done, int seconds = 60)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // An empty update region means that no repaint is pending; the window must exist by now.
    bool drawn()
    {
        return display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
    }
    // Takes a point in the view's own coordinates and converts its copy in place. The move is made
    // in the server by another process, so the view learns of it only once the loop has run:
    // follow each call with runUntil.
    void pointTo(PBitmapKeyboardView* view, Point p)
    {
        view->localToGlobal(p);
        QuivraTesting::runWithDisplay(server->getDisplayName(),
                                      "xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
    }

    XvfbServer* server = nullptr;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UIWizard wizard;
    UIDescription* previous = nullptr;
    Panel* panel = nullptr;
    UWindow* window = nullptr;
};

TEST_F(X11BitmapKeyboardTest, ThePointerHighlightsOneKeyAndTheScreenShowsItsImage)
{
    // Stored in the fixture, not in a local, so that TearDown releases it when an assertion ends
    // the test early.
    panel = new Panel;
    UView* built = UGuiDescription::createView("VirtualKeyboardTemplate", panel);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(panel->made.size(), 2u);
    PBitmapKeyboardView* qwerty = panel->made[0];
    PBitmapKeyboardView* piano = panel->made[1];
    // The rectangle takes edges, not a size: a template 400 wide would run from 100 to 500.
    window = new UWindow(URect(100, 100, 100 + built->getFrameRect().getWidth(),
                               100 + built->getFrameRect().getHeight()),
                         u"virtual keyboard");
    window->addView(built);
    window->show();
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    // The server shows a window in its own time, so both are awaited: the window being viewable
    // and its painting being done.
    ASSERT_TRUE(runUntil([&] { return QuivraTesting::isViewable(server->getDisplayName(), native) && drawn(); }));

    // D's lower half, then the black key D#, then the piano's first C.
    pointTo(qwerty, Point(36, 70));
    // Keys count in semitones from C, so D is 2 and D# is 3; -1 stands for no key.
    EXPECT_TRUE(runUntil([&] { return qwerty->getHoverKey() == 2; }));
    pointTo(qwerty, Point(48, 20));
    EXPECT_TRUE(runUntil([&] { return qwerty->getHoverKey() == 3; }));
    EXPECT_EQ(piano->getHoverKey(), -1);
    for (int32 k = 0; k < 13; ++k)
        EXPECT_FALSE(qwerty->isKeyPressed(k)) << "hovering plays nothing";

    ASSERT_TRUE(runUntil([&] { return drawn(); }));
    // A few more rounds take in events that arrive after the last repaint, so that the grab shows
    // a settled window.
    for (int i = 0; i < 5; ++i)
        loop->runOnce(10, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    Platform::Image whole;
    ASSERT_TRUE(QuivraTesting::grabWindow(server->getDisplayName(), native, whole));
    Point origin(0, 0);
    qwerty->toWindowCoords(origin);
    const int32 W = qwerty->getWidth(), H = qwerty->getHeight();
    // Both checks keep the getPixel calls below inside the grabbed picture.
    ASSERT_GE(whole.getWidth(), origin.x + W);
    ASSERT_GE(whole.getHeight(), origin.y + H);
    std::string bytes = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    for (int32 y = 0; y < H; ++y)
        for (int32 x = 0; x < W; ++x)
        {
            // The pixel carries red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
            // 0xFF8040 is written as the bytes FF 80 40, the order a binary PPM wants.
            const uint32 p = whole.getPixel(origin.x + x, origin.y + y);
            bytes += char((p >> 16) & 0xFF);
            bytes += char((p >> 8) & 0xFF);
            bytes += char(p & 0xFF);
        }
    QuivraTesting::TempFolder temp("bitmapkeyboardx11");
    ASSERT_TRUE(QuivraTesting::writeFile(temp.at("screen.ppm"), bytes));
    const std::string keys = (programFolder() / "bmVirtualKeyboard.png").string();
    // The painter's answer is compared with the empty string, so any complaint it returns appears
    // in the failure message.
    ASSERT_EQ(KeyboardPictures::runBitmapPainter(temp.path, "compose '" + keys + "' horizontal " + std::to_string(W) +
                                                                " " + std::to_string(H) + " 13 50 0 1 '' 3 '" +
                                                                temp.at("reference.png") + "'"),
              "");
    std::string why;
    // No tolerance: a single differing pixel fails. As an expectation it lets the test go on, so
    // the pictures below are kept for a mismatch too.
    EXPECT_EQ(KeyboardPictures::differingPixels(temp.at("screen.ppm"), temp.at("reference.png"), why), 0) << why;
    if (const char* keep = std::getenv("QUIVRA_KEEP_PICTURES"))
    {
        std::string output;
        QuivraTesting::runCommand("cp '" + temp.at("screen.ppm") + "' '" + keep + "/bitmapkeyboard-x11-screen.ppm'",
                                  output);
        Platform::Image copy;
        // A second grab, saved whole, shows the keyboard within its surroundings; a failure to
        // save it does not fail the test.
        QuivraTesting::grabWindow(server->getDisplayName(), native, copy);
        std::string all = "P6\n" + std::to_string(copy.getWidth()) + " " + std::to_string(copy.getHeight()) + "\n255\n";
        for (int32 y = 0; y < copy.getHeight(); ++y)
            for (int32 x = 0; x < copy.getWidth(); ++x)
            {
                const uint32 p = copy.getPixel(x, y);
                all += char((p >> 16) & 0xFF);
                all += char((p >> 8) & 0xFF);
                all += char(p & 0xFF);
            }
        QuivraTesting::writeFile(std::string(keep) + "/bitmapkeyboard-x11-window.ppm", all);
    }

    // Over to the piano keyboard: the first one lets go of its key.
    pointTo(piano, Point(10, 70));
    // Both conditions sit in one wait because entering one view and leaving the other may be
    // handled in different rounds.
    EXPECT_TRUE(runUntil([&] { return piano->getHoverKey() == 0 && qwerty->getHoverKey() == -1; }));
    // Off the keyboards onto the panel's margin: no key is under the mouse.
    pointTo(piano, Point(10, -10));
    // The negative y lies above the piano's top edge.
    EXPECT_TRUE(runUntil([&] { return piano->getHoverKey() == -1; }));
    EXPECT_EQ(qwerty->getHoverKey(), -1);
}

} // namespace BitmapKeyboardX11Tests
