// The tag editor and the attribute selector on a real X server, built from
// the program's skin: the editor's window as the user sees it and a click on
// a check box, and the selector's pop-up, where a click in toggle mode ticks
// a row and keeps it open, a double click accepts, and OK accepts.

#include "browsertesting.h"

#include "media/browser/attributelisteditor.h"
#include "media/browser/attributeselector.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupselector.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace mediadialogs_x11
{

using QuivraTesting::XvfbServer;
using WzMedia::AttrListMatrixDef;
using WzMedia::AttributeSelector;
using WzMedia::BlackWhiteListController;
using WzMedia::MediaDefaults;
using WzMedia::MediaSpecificDefaults;

XvfbServer& mediaDialogsServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

const std::string& mediaDialogsDisplayName()
{
    return mediaDialogsServer().getDisplayName();
}

// Runs its step on every idle pass, those of the pop-up's own loop too.
class DialogsHand : public CmObject
{
public:
    // Messages other than the idle one are refused with false. With no step set the pass still
    // counts as handled.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        if (step) step();
        return true;
    }
    // The step captures locals of the running test by reference, so a test that sets it must clear
    // it before those locals go.
    std::function<void()> step;
};

class X11MediaDialogsTest : public BrowserTesting::BrowserDialogTest
{
protected:
    // The order is fixed: the event loop is built on the display, and the templates are parsed
    // before a test opens a dialog. The hand is registered last, when everything its step could
    // touch exists.
    void SetUp() override
    {
        BrowserDialogTest::SetUp();
        display = Platform::Display::openX11(mediaDialogsDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        useProgramTemplates({"BlackWhiteList", "AttributeSelector"});
        UController::instance().addIdleClient(&hand);
    }
    void TearDown() override
    {
        // The idle client goes first, so that no step runs while the windows are being closed.
        UController::instance().removeIdleClient(&hand);
        // Destroying a thread that is still joinable ends the process, so one that a test left
        // running is waited for here.
        if (helper.joinable()) helper.join();
        UController& controller = UController::instance();
        // The controller is a singleton that outlives the test; its focus view and pressed buttons
        // are reset before the windows they may refer to are closed.
        controller.setFocusView(nullptr);
        controller.setMouseButtons(0);
        UDesktop::closeAll();
        // The loop holds a plain pointer to the display, so it is destroyed first, and the global
        // platform display is cleared before the object itself goes.
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
        BrowserDialogTest::TearDown();
    }
    // A busy machine is slow, not wrong: the deadline only stops a hang.
    bool runUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The condition is tested before the deadline, so one that has come true counts even when
        // it came late.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Being viewable is not enough: an empty update region means that no repaint is outstanding,
    // so a picture taken now shows finished content.
    bool drawn(UWindow* window)
    {
        const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
        return QuivraTesting::isViewable(mediaDialogsDisplayName(), native) &&
               display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
    }
    // The centre of a cell of a list on the screen.
    static Veltraxon::Point cellCentre(UMatrixView* list, int32 column, int32 row)
    {
        // Cell rectangles are in the coordinates of the matrix client, not of the list around it,
        // so the conversion to the screen goes through the client.
        const URect cell = list->getCellRect(column, row);
        Veltraxon::Point centre((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        list->getMatrixClient()->localToGlobal(centre);
        return centre;
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    DialogsHand hand;
    std::thread helper;
};

TEST_F(X11MediaDialogsTest, TheTagEditorWindowAndAClickOnAFilterBox)
{
    MediaSpecificDefaults* audio = MediaDefaults::instance().findSpecific("Audio", false);
    ASSERT_NE(audio, nullptr);
    // A short list: the standard attributes a few, and a user attribute.
    std::vector<std::string> others;
    // The ids are copied out first, because removing a handler changes the registry that this loop
    // walks.
    for (WzMedia::AttributeHandler* each : WzMedia::AttributeRegistry::instance().handlers())
        others.push_back(each->getId());
    // Five standard attributes stay. That keeps the list short and its rows the same for the
    // reference picture.
    for (const std::string& id : others)
        if (id != "FileName" && id != "MediaComment" && id != "MusicalTempo" && id != "MusicalCategory" &&
            id != "MediaRating")
            WzMedia::AttributeRegistry::instance().removeHandler(id.c_str());
    ASSERT_TRUE(WzMedia::openTagEditor(audio, false));
    CmArray shown;
    // The window is found by the model it edits, and exactly one must exist, or the click below
    // could go to another.
    ASSERT_EQ(UDesktop::collectWindowsForModel(nullptr, shown, audio), 1);
    auto* window = static_cast<UWindow*>(shown.at(0));
    auto* editor = dynamic_cast<BlackWhiteListController*>(window->getController());
    ASSERT_NE(editor, nullptr);
    UMatrixView* list = editor->getListView();
    ASSERT_NE(list, nullptr);
    // The window has to be mapped and painted before a click at a screen position can reach it.
    ASSERT_TRUE(runUntil([&] { return drawn(window); }));

    // The row is looked up by id rather than assumed, and -1 survives the loop when no record
    // matches.
    int32 comment = -1;
    for (int32 row = 0; row < editor->countRecords(); ++row)
        if (editor->getRecord(row)->getId() == "MediaComment") comment = row;
    ASSERT_GE(comment, 0);
    // The attribute must start outside the filter, since its arrival there is the sign that the
    // click was handled.
    ASSERT_FALSE(MediaDefaults::instance().hasFilterAttribute("MediaComment"));
    const Veltraxon::Point box = cellCentre(list, AttrListMatrixDef::kFilterColumn, comment);
    ASSERT_TRUE(QuivraTesting::fakeClick(mediaDialogsDisplayName(), box.x, box.y));
    ASSERT_TRUE(runUntil([&] { return MediaDefaults::instance().hasFilterAttribute("MediaComment"); }));
    EXPECT_TRUE(list->isRowSelected(comment));
    // The click changed both the tick and the selection, so the repaint is awaited before the
    // picture is taken.
    ASSERT_TRUE(runUntil([&] { return drawn(window); }));
    Platform::Image image;
    ASSERT_TRUE(QuivraTesting::grabWindow(mediaDialogsDisplayName(),
                                          display->getNativeWindow(window->getPlatformWindow()), image));
    EXPECT_EQ(QuivraTesting::compareWithReference(image, QUIVRA_ORLIN_TEST_DATA, "tag-editor-window"), "");
}

// Two threads take part. The test's own thread is held in the modal dialog and runs the step when
// idle; the helper plays the user and learns of the dialog only through what the step publishes.
TEST_F(X11MediaDialogsTest, AUserAttributesNameIsCutTo63CharactersAsItIsTyped)
{
    useProgramTemplates({"AddUserAttribute"});
    MediaSpecificDefaults* audio = MediaDefaults::instance().findSpecific("Audio", false);
    auto* editor = new BlackWhiteListController(audio);
    editor->setDatabase(base.get());
    // This value is the key to the dialog: the step finds the text field as the control that
    // carries this very object, and reads the typed length from it.
    UValue* name = editor->findValueByTag(BlackWhiteListController::kUserAttributeNameTag);
    std::mutex lock;
    Veltraxon::Point field;
    // Zero until the dialog is painted and its field located, so this one number serves both as
    // window handle and as ready flag.
    std::atomic<unsigned long> native{0};
    std::atomic<int32> typed{0};
    hand.step = [&] {
        Veltraxon::String text;
        name->toString(text);
        // The length is published before the early return below, so the helper sees it even while
        // the dialog awaits a repaint.
        typed = text.length();
        auto* dialog = dynamic_cast<UModalDialog*>(static_cast<CmObject*>(UController::instance().getModalWindow()));
        if (!dialog || !dialog->isVisible() ||
            !display->getUpdateRegion(dialog->getPlatformWindow())->isEmpty())
            return;
        // A named std::function is needed because the lambda calls itself for the children of each
        // view.
        std::function<void(UView*)> walk = [&](UView* in) {
            for (UView* child : in->subViews())
            {
                if (auto* control = dynamic_cast<UControl*>(child); control && control->getValue() == name)
                {
                    // Half the width and height is the centre in the control's own coordinates,
                    // which localToGlobal turns into the screen position for the click.
                    Veltraxon::Point centre(control->getWidth() / 2, control->getHeight() / 2);
                    control->localToGlobal(centre);
                    std::lock_guard<std::mutex> guard(lock);
                    field = centre;
                }
                walk(child);
            }
        };
        walk(dialog);
        // Stored after the walk: once the helper sees a window other than zero, the field's
        // position has already been written.
        native = display->getNativeWindow(dialog->getPlatformWindow());
    };
    std::string problem;
    const std::string& server = mediaDialogsDisplayName();
    // The input must come from a second thread, because addUserAttribute does not return until the
    // dialog has closed.
    helper = std::thread([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!native.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The cast to void lets a single statement both record the problem and leave the thread
        // function.
        if (!native.load()) return void(problem = "the dialog did not open");
        Veltraxon::Point at;
        {
            std::lock_guard<std::mutex> guard(lock);
            at = field;
        }
        QuivraTesting::fakeClick(server, at.x, at.y);
        // 64 letters typed: the name holds 63 while the field is still
        // open; then Return for OK until the dialog has gone.
        QuivraTesting::runWithDisplay(server, "xdotool type --delay 5 " + std::string(64, 'w'));
        // Keys arrive asynchronously, so the helper polls the published length rather than reading
        // it once after typing.
        while (typed.load() != 63 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (typed.load() != 63) problem = "typing left " + std::to_string(typed.load()) + " characters";
        // Escape after a failure, so that the dialog never stays up.
        const char* key = problem.empty() ? "Return" : "Escape";
        // Closing has a deadline of its own, since the typing may have used up the first one.
        const auto closing = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (QuivraTesting::isViewable(server, native.load()) && std::chrono::steady_clock::now() < closing)
        {
            // The key is sent again every 200 ms until the window is gone, so a single key that
            // gets lost does not leave the dialog open.
            QuivraTesting::fakeKey(server, key);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    const bool added = editor->addUserAttribute();
    // The problem text is a plain string written by the helper; joining first makes it valid to
    // read below.
    helper.join();
    hand.step = nullptr;
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(added);
    // The name is searched in its cut form, 63 of the 64 letters typed, so this also proves what
    // was stored and not just what the field showed.
    WzMedia::UserAttribute* made = MediaDefaults::instance().findUserAttributeByName(std::u16string(63, u'w').c_str());
    ASSERT_NE(made, nullptr) << "no attribute of 63 letters";
    // Adding the attribute has two further effects that are checked by its id: a registered
    // handler, and an entry in the white list of the edited defaults.
    EXPECT_NE(WzMedia::AttributeRegistry::instance().findHandler(made->id.c_str(), false), nullptr);
    EXPECT_TRUE(audio->whiteListContains(made->id.c_str()));
    editor->releaseRef();
}

TEST_F(X11MediaDialogsTest, TheSelectorTicksOnAClickAndAcceptsOnADoubleClickOrOk)
{
    MediaDefaults::instance().addFilterAttribute("MusicalTempo");
    auto* selector = new AttributeSelector(true);
    // What the helper needs of the open pop-up, published on the GUI thread.
    std::mutex lock;
    // Unlike the dialog test above, the window handle is a plain number here, read and written
    // under the lock like the three points.
    unsigned long native = 0;
    Veltraxon::Point styleRow, tempoRow, ok;
    std::atomic<bool> open{false}, styleTicked{false}, tempoTicked{false};
    hand.step = [&] {
        UPopupSelectorWindow* window = UPopupSelector::getOpenWindow();
        UMatrixView* list = selector->getListView();
        // Nothing is published while a repaint is pending, so a tick the helper sees was read at a
        // moment when the pop-up had no painting left to do.
        if (!window || !list || !display->getUpdateRegion(window->getPlatformWindow())->isEmpty()) return;
        std::lock_guard<std::mutex> guard(lock);
        native = display->getNativeWindow(window->getPlatformWindow());
        // The search starts behind the recent entries, so an attribute that is also among those is
        // clicked in its regular row.
        for (int32 row = selector->getRecentCount(); row < selector->countEntries(); ++row)
        {
            const std::string id = selector->entryAt(row)->handler->getId();
            if (id == "MusicalStyle") styleRow = cellCentre(list, 1, row);
            if (id == "MusicalTempo") tempoRow = cellCentre(list, 1, row);
        }
        // OK sits below the list, left.
        Veltraxon::Point corner(0, list->getHeight());
        // The corner is the bottom left of the list in its own coordinates. OK is then aimed at 40
        // pixels to the right of it and 14 below.
        list->localToGlobal(corner);
        ok = Veltraxon::Point(corner.x + 40, corner.y + 14);
        styleTicked = selector->findEntry("MusicalStyle")->isTicked();
        tempoTicked = selector->findEntry("MusicalTempo")->isTicked();
        // Raised last and still under the lock, so whoever sees it finds the points filled in.
        open = true;
    };
    // This wait only sleeps, as the pop-up's own loop handles the events. The condition is
    // evaluated once more at the end, so success right at the deadline still counts.
    auto waitFor = [](const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    std::string problem;
    Platform::Image picture;
    const std::string& server = mediaDialogsDisplayName();
    // The point comes in by reference so that it is read under the lock, and goes out as a copy
    // that is usable after it.
    auto at = [&](Veltraxon::Point& point) {
        std::lock_guard<std::mutex> guard(lock);
        return point;
    };

    // A click ticks and the pop-up stays; then a double click accepts.
    helper = std::thread([&] {
        if (!waitFor([&] { return open.load(); })) return void(problem = "the pop-up did not open");
        const Veltraxon::Point style = at(styleRow);
        QuivraTesting::fakeClick(server, style.x, style.y);
        if (!waitFor([&] { return styleTicked.load(); })) return void(problem = "a click did not tick");
        unsigned long shownWindow = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            shownWindow = native;
        }
        // The tick alone would not show that the pop-up stayed open, so its window is checked
        // before the picture is taken.
        if (!QuivraTesting::isViewable(server, shownWindow)) return void(problem = "a click closed the pop-up");
        QuivraTesting::grabWindow(server, shownWindow, picture);
        const Veltraxon::Point tempo = at(tempoRow);
        // Both clicks come from one xdotool run, 80 ms apart, because two separate runs could be
        // too slow to count as a double click.
        QuivraTesting::runWithDisplay(server, "xdotool mousemove " + std::to_string(tempo.x) + " " +
                                                  std::to_string(tempo.y) + " click --repeat 2 --delay 80 1");
    });
    // The call blocks until the helper's double click accepts the pop-up, so the helper has to be
    // started before it.
    const bool accepted = selector->runModal(UPoint(200, 200));
    helper.join();
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(selector->findEntry("MusicalStyle")->isTicked());
    EXPECT_TRUE(selector->findEntry("MusicalTempo")->isTicked());
    EXPECT_EQ(UPopupSelector::getOpenWindow(), nullptr);
    // The picture dates from after the single click and before the double click, so it shows the
    // ticked style row in an open pop-up.
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_ORLIN_TEST_DATA, "attribute-selector-popup"), "");

    // OK accepts as well.
    open = false;
    // With the flag lowered, the helper waits for a pass of the second pop-up rather than using
    // the first one's. The thread object can be reused because it was joined.
    helper = std::thread([&] {
        if (!waitFor([&] { return open.load(); })) return void(problem = "the pop-up did not open again");
        const Veltraxon::Point button = at(ok);
        QuivraTesting::fakeClick(server, button.x, button.y);
    });
    EXPECT_TRUE(selector->runModal(UPoint(200, 200)));
    helper.join();
    EXPECT_EQ(problem, "");
    // The step uses the selector, so it is taken away before the selector is released.
    hand.step = nullptr;
    selector->releaseRef();
}

} // namespace mediadialogs_x11
