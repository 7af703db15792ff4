// The finder dialog on a real X server: xdotool clicks Start, the search
// runs on its own thread, a click selects the first result and a click on
// Accept hands it back; a click on Close during a held search stops it,
// waits for its end and answers nothing.

#include "../files/findertesting.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/utextbutton.h"
#include "gui/files/ufilefinder.h"
#include "gui/files/ufileselector.h"
#include "gui/files/ufileselectordialog.h"
#include "gui/files/ufinderwindow.h"
#include "gui/files/upathselectorview.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextedit.h"
#include "gui/views/udragpack.h"
#include "gui/views/umatrixview.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{

// Publishes, from the dialog's idle passes, its server window, where its
// buttons and first row are, and how its search stands.
class FinderX11Watch : public CmObject
{
public:
    // Runs in the idle passes on the thread of the modal loop, while the helper thread reads.
    // Until a finder dialog is fully drawn nothing is published, and once one was, the last values
    // stay in place through later redraws.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        auto* dialog =
            dynamic_cast<UFinderDialog*>(static_cast<UWindow*>(UController::instance().getModalWindow()));
        if (!dialog || !dialog->isVisible() ||
            !UPlatformDisplay::get().getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
            return true;
        UFinderView* view = dialog->getFinderView();
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Maps the control's origin into the window and adds half its size: a button 80 by 24
            // with its origin at (200, 10) is stored as (240, 22).
            auto centre = [&](UView* control, const char* name)
            {
                Veltraxon::Point where(0, 0);
                control->frameToWindow(where);
                places[name] =
                    Veltraxon::Point(where.x + control->getWidth() / 2, where.y + control->getHeight() / 2);
            };
            centre(view->getStartButton(), "start");
            centre(dialog->getAcceptButton(), "accept");
            centre(dialog->getCloseButton(), "close");
            UMatrixView* matrix = view->getMatrix();
            // Column 0 of row 0. The rectangle is asked for even when the search has found nothing
            // yet, so row0 is known from the first drawn pass on.
            const URect cell = matrix->getCellRect(0, 0);
            // Rows lie in the content, below the column header.
            Veltraxon::Point row(cell.left + 20, cell.top + cell.getHeight() / 2);
            matrix->getContentView()->frameToWindow(row);
            places["row0"] = row;
        }
        // A snapshot of a search that goes on in another thread. A count taken just before the
        // last result is put right by the next pass, which is why the helper polls instead of
        // reading once.
        results = view->getFinder()->countResults();
        running = view->isSearchRunning();
        acceptEnabled = dialog->getAcceptButton()->isEnabled();
        selected = view->getMatrix()->firstSelectedRow();
        // Comes last, so a helper that sees a window also finds the places and the button states
        // of the same pass. The first test relies on this when it reads acceptEnabled right after
        // the dialog opens.
        native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
        return true;
    }
    // Copies the point under the lock and leaves out untouched when the name is not known, as is
    // the case before the first drawn pass.
    bool placeOf(const std::string& name, Veltraxon::Point& out)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = places.find(name);
        if (found == places.end()) return false;
        out = found->second;
        return true;
    }
    std::atomic<unsigned long> native{0};
    std::atomic<int32> results{0};
    std::atomic<bool> running{false};
    std::atomic<bool> acceptEnabled{false};
    // The first selected row, with -1 as the start value so that it cannot be mistaken for row 0.
    std::atomic<int32> selected{-1};

private:
    std::mutex mutex;
    std::map<std::string, Veltraxon::Point> places;
};

// Waits on the helper thread, up to 10 s.
bool finderX11WaitFor(const std::function<bool()>& condition)
{
    // The condition is tested before the clock, so one that already holds is answered without any
    // sleep. It runs on the calling thread and must therefore read atomics or locked data.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The dialog tests block in UFinderDialog::run and let a helper thread click. The window tests
// have no modal loop, so they turn the event loop themselves with finderX11Pump and send input
// from short-lived threads.
class X11FinderTest : public testing::Test
{
public:
    void SetUp() override
    {
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        // Keeps an instance that already exists. files is set just when one is made here, and
        // TearDown releases no other.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        UController::instance().addIdleClient(&watch);
        root = temp.get() / "takes";
        // Thirty files spread over three folders by i % 3, ten in each: take7.wav lies in set1.
        // The search has to go into the subfolders to reach the 30 that the first test expects.
        for (int i = 0; i < 30; ++i)
        {
            std::filesystem::create_directories(root / ("set" + std::to_string(i % 3)));
            // The temporary stream closes at the end of the statement, so every file is complete
            // before the search begins.
            std::ofstream(root / ("set" + std::to_string(i % 3)) / ("take" + std::to_string(i) + ".wav"))
                << "x";
        }
    }
    void TearDown() override
    {
        // Set before the join, so a helper waiting for the dialog to return stops now and not
        // after its 10 s. The dialog tests have joined theirs already, hence the check for
        // joinable.
        returned = true;
        if (helper.joinable()) helper.join();
        UController::instance().removeIdleClient(&watch);
        // Clears what a helper that ran out of time may have asked for, as it would end the next
        // test's loop too.
        UController::instance().setQuitRequested(false);
        UController::instance().setFocusView(nullptr);
        FinderTesting::settleMessenger();
        // The windows go while their display still exists. After that the global pointer is
        // cleared, and the display itself is destroyed last.
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        UScheme::setCurrent(nullptr);
        if (files) files->releaseRef();
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(server, "xdotool " + arguments);
    }
    // One xdotool call carries the move and the click, in that order. The result is true when the
    // place was known and xdotool ended with 0.
    bool clickAt(unsigned long window, const std::string& place)
    {
        Veltraxon::Point where;
        if (!watch.placeOf(place, where)) return false;
        return xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(where.x) + " " +
                       std::to_string(where.y) + " click 1") == 0;
    }
    // Call this before UFinderDialog::run, which blocks. The callback works on the helper thread,
    // so the locals it writes may be read only after the join. A second call needs the first
    // helper joined, since assigning to a running std::thread ends the program.
    void whenShown(std::function<void(unsigned long window)> user)
    {
        UController::instance().setQuitRequested(false);
        // Reset before the thread starts, so the helper waits for the new dialog's first drawn
        // pass.
        watch.native = 0;
        returned = false;
        helper = std::thread(
            [this, user]
            {
                if (!finderX11WaitFor([this] { return watch.native.load() != 0; }))
                {
                    // Nothing was drawn within 10 s, and there is no window to click. Asking to
                    // quit is meant to release the test's thread from the modal loop.
                    UController::instance().setQuitRequested(true);
                    return;
                }
                const unsigned long window = watch.native.load();
                xdotool("windowfocus --sync " + std::to_string(window));
                user(window);
                // Gives the dialog 10 s to close after the last click. After that the quit request
                // stands in for the click that had no effect.
                if (!finderX11WaitFor([this] { return returned.load(); }))
                    UController::instance().setQuitRequested(true);
            });
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    QuivraTesting::TempFolder temp;
    std::filesystem::path root;
    FNFileSystem* files = nullptr;
    FinderX11Watch watch;
    std::thread helper;
    std::atomic<bool> returned{false};
};

} // namespace

TEST_F(X11FinderTest, StartSearchesOnItsThreadAndAcceptHandsBackTheClickedResult)
{
    ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
    auto* filter = new CmFileNameFilter(u"take");
    Veltraxon::String text(root.string().c_str());
    text.toWideString();
    filter->setSearchFolder(new FNPath(text.text16(), FPath::kFolder));
    auto* finder = new UFileFinder(filter);
    bool acceptAtOpen = true, found = false, picked = false;
    whenShown(
        [&](unsigned long window)
        {
            // Read before Start is clicked: with no result chosen, Accept has to be disabled.
            acceptAtOpen = watch.acceptEnabled.load();
            clickAt(window, "start");
            // Not running is also true before the search has begun, so the count of 30 is what
            // tells a finished search from one not yet started.
            found = finderX11WaitFor([&] { return !watch.running.load() && watch.results.load() == 30; });
            finderX11WaitFor([&] { return watch.acceptEnabled.load(); });
            clickAt(window, "row0");
            // Accept is clicked after a pass has seen row 0 selected. A click sent earlier could
            // hand back some other state of the list.
            picked = finderX11WaitFor([&] { return watch.selected.load() == 0; });
            clickAt(window, "accept");
        });
    CmObject* result = UFinderDialog::run(finder, u"Search for File", 26);
    // Lets the helper leave its wait. The join then makes found and picked, which are plain
    // variables, readable here.
    returned = true;
    helper.join();
    EXPECT_FALSE(acceptAtOpen);
    EXPECT_TRUE(found) << "30 takes found by the search thread; seen " << watch.results.load() << " running "
                       << watch.running.load();
    EXPECT_TRUE(picked);
    EXPECT_NE(result, nullptr);
    // Compares pointers: the dialog answers with the finder's own object and not with an equal
    // one. The finder is therefore released at the end, after the last use of result.
    EXPECT_EQ(result, finder->getResult(0));
    if (result)
    {
        // rfind with position 0 looks at the beginning alone: "take12.wav" gives 0, while a name
        // with "take" further in gives npos.
        EXPECT_EQ(utf8Of(static_cast<FPath*>(result)->getName()).rfind("take", 0), 0u);
    }
    finder->release();
}

TEST_F(X11FinderTest, CloseDuringAHeldSearchStopsItAndAnswersNothing)
{
    // The filter stops the search at its fourth candidate out of ten, so Close is certain to meet
    // a search that is still running.
    auto* filter = new FinderTesting::HoldingFilter(4);
    auto* finder = new FinderTesting::TextFinder(10, filter);
    filter->finder = finder;
    bool held = false, grabbed = false;
    Platform::Image picture;
    whenShown(
        [&](unsigned long window)
        {
            // Grabbed before Start, so the picture shows the empty dialog and does not depend on
            // how far the search came.
            grabbed = QuivraTesting::grabWindow(server, window, picture);
            clickAt(window, "start");
            // Without this wait the click on Close could arrive before the search had reached the
            // held candidate, and the count of 4 below would not hold.
            held = finderX11WaitFor([&] { return filter->reached.load(); });
            clickAt(window, "close");
        });
    CmObject* result = UFinderDialog::run(finder, u"Find", 26);
    returned = true;
    helper.join();
    EXPECT_TRUE(held);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(finder->countResults(), 0) << "Close cleared the results";
    EXPECT_EQ(filter->candidates.load(), 4) << "the search stopped at the held candidate";
    // Released ahead of the fatal check, because ASSERT_TRUE returns from the test when it fails.
    finder->release();
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "finderdialog"), "");
}

namespace
{

// Runs the event loop of the calling thread until `done`, up to 20 s.
bool finderX11Pump(Platform::EventLoop& loop, const std::function<bool()>& done)
{
    // Stands in for the modal loop: every round handles display events for up to 20 ms and then
    // runs one idle pass. done is tested on this same thread, so it may look at views directly.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        loop.runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        // runOnce delivers display events and nothing more, so the idle work of the controller is
        // driven by hand.
        UController::instance().idle();
    }
    return true;
}

// The centre of a view in screen coordinates.
Veltraxon::Point finderX11ScreenCentre(UView* view)
{
    // Begins with the middle in the view's own coordinates. A view 80 by 20 starts from (40, 10),
    // and if it lies at (200, 300) on the screen the answer is (240, 310).
    Veltraxon::Point where(view->getWidth() / 2, view->getHeight() / 2);
    view->localToGlobal(where);
    return where;
}

} // namespace

// The finder window searches on its thread; a click on Stop keeps what was
// found, and Return starts the search again.
TEST_F(X11FinderTest, TheWindowsStopClickKeepsTheResultsAndReturnSearchesAgain)
{
    // Holds at the fifth of twelve candidates, so the click on Stop finds the search half done and
    // the number of results is known beforehand.
    auto* filter = new FinderTesting::HoldingFilter(5);
    auto* finder = new FinderTesting::TextFinder(12, filter);
    filter->finder = finder;
    UFinderWindow* window = UFinderWindow::open(finder, u"Find", 2 | 16);
    ASSERT_NE(window, nullptr);
    UDesktop::addWindow(window, UDesktop::kDocumentPlane);
    window->show();
    window->activate();
    Platform::EventLoop loop(display.get());
    UFinderView* view = window->getFinderView();
    // The window must be drawn before it is clicked. Pumping until its update region is empty
    // handles the first exposures.
    ASSERT_TRUE(finderX11Pump(loop, [&]
                              { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    xdotool("windowfocus --sync " + std::to_string(native));

    // The clicks come from another thread because this one has to keep pumping for them to be
    // handled.
    std::thread user(
        [&]
        {
            const Veltraxon::Point start = finderX11ScreenCentre(view->getStartButton());
            QuivraTesting::fakeMotion(server, start.x, start.y);
            QuivraTesting::fakeButton(server, 1, true);
            QuivraTesting::fakeButton(server, 1, false);
        });
    // Ends when the filter has reached its held candidate, not at the click, so Stop is pressed
    // during the search.
    const bool held = finderX11Pump(loop, [&] { return filter->reached.load(); });
    user.join();
    EXPECT_TRUE(held) << "the click on Start began the search";

    std::thread stopper(
        [&]
        {
            const Veltraxon::Point stop = finderX11ScreenCentre(view->getStopButton());
            QuivraTesting::fakeMotion(server, stop.x, stop.y);
            QuivraTesting::fakeButton(server, 1, true);
            QuivraTesting::fakeButton(server, 1, false);
        });
    const bool ended = finderX11Pump(loop, [&] { return !view->isSearchRunning(); });
    stopper.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(finder->countResults(), 5) << "the results up to the click stay";
    EXPECT_EQ(view->getMatrix()->getRowCount(), 5);
    EXPECT_EQ(utf8Of(view->getLocationLabel()->getText()), "5 file(s) found");

    // With -1 no candidate is held, and the next search runs through all twelve. No search is
    // running at this point, so the filter may be changed.
    filter->holdAt = -1;
    // Return reaches the window when no focused control takes it (the
    // clicked button would press itself).
    UController::instance().setFocusView(nullptr);
    std::thread typist([&] { QuivraTesting::fakeKey(server, "Return"); });
    // The search is already at rest before Return is handled, with 5 results left from the first
    // run. Asking for 12 makes the loop wait for the second one.
    const bool again =
        finderX11Pump(loop, [&] { return !view->isSearchRunning() && finder->countResults() == 12; });
    typist.join();
    EXPECT_TRUE(again) << "Return started the search again";
    EXPECT_EQ(utf8Of(view->getLocationLabel()->getText()), "12 file(s) found");
    // The last results have to be on the screen before the grab, or the picture would show a list
    // still being drawn.
    ASSERT_TRUE(finderX11Pump(loop, [&]
                              { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
    Platform::Image picture;
    const bool grabbed = QuivraTesting::grabWindow(server, native, picture);
    finder->release();
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "finderwindow"), "");
}

namespace
{

// Takes a dropped result's text.
class FinderX11DropTarget : public UView
{
public:
    using UView::UView;
    bool onDragEnter(const Veltraxon::Point&, UDragPack*) override { return true; }
    // Counts the drop even when the pack holds no text. The loop then ends at once and the
    // comparison of the text fails, instead of the test running into its time limit.
    int32 onDrop(const Veltraxon::Point&, UDragPack* pack) override
    {
        if (auto* text = static_cast<CmString*>(pack->at(0, "CmString"))) dropped = utf8Of(*text);
        ++drops;
        return 1;
    }
    std::string dropped;
    // A plain int is enough: the drop and the test's condition both happen on the thread that
    // pumps the loop.
    int drops = 0;
};

} // namespace

// With flag 4 a result pressed in the first column and dragged goes to a
// drop target of another window.
TEST_F(X11FinderTest, AResultIsDraggedIntoADropTarget)
{
    auto* finder = new FinderTesting::TextFinder(6, new FinderTesting::HoldingFilter(-1));
    UFinderWindow* window = UFinderWindow::open(finder, u"Find", 4);
    ASSERT_NE(window, nullptr);
    UDesktop::addWindow(window, UDesktop::kDocumentPlane);
    window->show();
    auto* other = new UWindow(URect(700, 300, 1000, 500), u"target");
    auto* target = new FinderX11DropTarget(URect(0, 0, 300, 200));
    other->addView(target);
    other->show();
    Platform::EventLoop loop(display.get());
    UFinderView* view = window->getFinderView();
    UFinderView::press(view->getStartButton());
    // Checked straight after the press, with no pumping in between: with these flags the results
    // are there when the button's action returns.
    ASSERT_EQ(finder->countResults(), 6);
    // Both windows have to be drawn, since the pointer starts in one and ends in the other.
    ASSERT_TRUE(finderX11Pump(loop,
                              [&]
                              {
                                  return display->getUpdateRegion(window->getPlatformWindow())->isEmpty() &&
                                         display->getUpdateRegion(other->getPlatformWindow())->isEmpty();
                              }));
    UMatrixView* matrix = view->getMatrix();
    // Column 0, row 2. The results are numbered from 0, so this is the "item2" that the target has
    // to receive.
    const URect cell = matrix->getCellRect(0, 2);
    Veltraxon::Point from(cell.left + 20, cell.top + cell.getHeight() / 2);
    matrix->getContentView()->localToGlobal(from);
    // The middle of the target, which is 300 by 200.
    Veltraxon::Point to(150, 100);
    target->localToGlobal(to);
    std::thread pointer(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QuivraTesting::fakeMotion(server, from.x, from.y);
            QuivraTesting::fakeButton(server, 1, true);
            for (int step = 1; step <= 10; ++step)
            {
                // Multiplies before it divides, so the integer steps lose little and the last one
                // lands exactly on the target. From x 100 to x 750, step 1 is at 165 and step 10
                // at 750.
                QuivraTesting::fakeMotion(server, from.x + (to.x - from.x) * step / 10,
                                          from.y + (to.y - from.y) * step / 10);
                // The pauses spread the motion out, so that the loop can follow the drag from one
                // window to the other before the button goes up.
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QuivraTesting::fakeButton(server, 1, false);
        });
    const bool dropped = finderX11Pump(loop, [&] { return target->drops > 0; });
    pointer.join();
    EXPECT_TRUE(dropped);
    EXPECT_EQ(target->dropped, "item2");
    EXPECT_EQ(UDragPack::getCurrent(), nullptr);
    // This window was never handed to UDesktop, so the test hides and releases it itself. The
    // finder's window is closed as usual.
    other->hide();
    other->releaseRef();
    window->close();
    finder->release();
}

namespace
{

// Notes, from the modal loop's idle passes, the file selector's dialog.
class PathX11DialogWatch : public CmObject
{
public:
    // Notes the dialog as soon as it is visible, without waiting for it to be drawn, since the
    // test sends it just a key. The window is kept after the dialog has gone, so the test can
    // still check that one came up.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        auto* dialog = dynamic_cast<UFileSelectorDialog*>(
            static_cast<UWindow*>(UController::instance().getModalWindow()));
        if (dialog && dialog->isVisible())
        {
            native = UPlatformDisplay::get().getNativeWindow(dialog->getPlatformWindow());
            kind = dialog->getFolder().isFolder() ? 1 : 0;
        }
        return true;
    }
    std::atomic<unsigned long> native{0};
    std::atomic<int> kind{-1};
};

} // namespace

// A path typed into the field is taken over when Return ends the edit; the
// button opens the folder dialog, which Escape cancels; the selector is
// drawn as its reference picture shows.
TEST_F(X11FinderTest, APathSelectorIsTypedIntoAndBrowsed)
{
    // Keeps the installed runner and presenter, so the dialog made here is the one that opens.
    // Both are put back at the end of the test.
    UFileSelector::Runner previousRunner = UFileSelector::setRunner(nullptr);
    UFileSelector::Runner previousDialog = UFileSelector::setDialogPresenter(&UFileSelectorDialog::present);
    PathX11DialogWatch dialogWatch;
    UController::instance().addIdleClient(&dialogWatch);
    auto* window = new UWindow(URect(100, 100, 460, 180), u"Paths");
    auto* selector =
        new UPathSelectorView(URect(10, 10, 350, 70), 0x21, nullptr, u"Folder", u"Browse...", nullptr);
    window->addView(selector);
    UDesktop::addWindow(window, UDesktop::kDocumentPlane);
    window->show();
    window->activate();
    Platform::EventLoop loop(display.get());
    ASSERT_TRUE(finderX11Pump(loop, [&]
                              { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    xdotool("windowfocus --sync " + std::to_string(native));

    // Worked out here, before the thread starts, so the typist needs nothing from the views.
    const Veltraxon::Point field = finderX11ScreenCentre(selector->getTextField());
    std::thread typist(
        [&]
        {
            QuivraTesting::fakeMotion(server, field.x, field.y);
            QuivraTesting::fakeButton(server, 1, true);
            QuivraTesting::fakeButton(server, 1, false);
            // Leaves the loop time to handle the click and give the field the focus, so the first
            // typed characters are not lost.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            QuivraTesting::runWithDisplay(server, "xdotool type --delay 40 /usr");
            QuivraTesting::fakeKey(server, "Return");
        });
    // The path is expected to change at Return and not while typing: "/usr" taken over as a folder
    // has the name "usr".
    const bool typed = finderX11Pump(loop, [&] { return utf8Of(selector->getPath()->getName()) == "usr"; });
    typist.join();
    EXPECT_TRUE(typed) << "the typed folder was taken over: "
                       << utf8Of(Veltraxon::String(selector->getTextValue()->getString()));
    EXPECT_TRUE(selector->getPath()->isFolder());
    ASSERT_TRUE(finderX11Pump(loop, [&]
                              { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
    Platform::Image picture;
    const bool grabbed = QuivraTesting::grabWindow(server, native, picture);

    const Veltraxon::Point browse = finderX11ScreenCentre(selector->getButton());
    std::atomic<bool> browserDone{false};
    std::thread browser(
        [&]
        {
            QuivraTesting::fakeMotion(server, browse.x, browse.y);
            QuivraTesting::fakeButton(server, 1, true);
            QuivraTesting::fakeButton(server, 1, false);
            // If no dialog comes within 10 s the thread still goes on to set browserDone, so the
            // loop below ends and the check on the dialog's window reports it.
            if (finderX11WaitFor([&] { return dialogWatch.native.load() != 0; }))
            {
                xdotool("windowfocus --sync " + std::to_string(dialogWatch.native.load()));
                QuivraTesting::fakeKey(server, "Escape");
            }
            browserDone = true;
        });
    finderX11Pump(loop, [&] { return browserDone.load(); });
    browser.join();
    // browserDone says that Escape was sent, not that it was handled. This waits until no modal
    // window is left before the path is checked.
    finderX11Pump(loop, [&] { return UController::instance().getModalWindow() == nullptr; });
    EXPECT_NE(dialogWatch.native.load(), 0u) << "Browse... opened the folder dialog";
    EXPECT_EQ(utf8Of(selector->getPath()->getName()), "usr") << "the cancelled dialog changed nothing";

    // The watch is a local of this test, so the controller must let go of it before the function
    // ends.
    UController::instance().removeIdleClient(&dialogWatch);
    UFileSelector::setDialogPresenter(previousDialog);
    UFileSelector::setRunner(previousRunner);
    // Closed before the picture is judged, so the window goes even when the fatal check ends the
    // test.
    window->close();
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "pathselector"), "");
}
