// The event image with the real mouse on an X server: the cursor the server
// shows over the handles of an event, a new event drawn by a press, a drag
// and a release, and the name of a part edited in place after a double
// click on its name field.

#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/upopupwindow.h"
#include "meventimagetesting.h"
#include "meventimagex11testing.h"
#include "model/events/meventinfocontroller.h"
#include "platform/display/cursor.h"
#include "platform/display/eventloop.h"
#include "platform/modules/resourcemap.h"
#include "tessel/tests/editors/timeview/eventviewx11testing.h"
#include "testsupport/testsupport.h"
#include "testsupport/xcursorimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace EventImageTesting;
using namespace EventImageX11Testing;

namespace
{

using EventViewX11Testing::eventViewX11Server;

// Cursor pictures of a test bundle, told apart by their hot spots, in
// place of the cursors 6, 13, 17 and the resource 1027 for one test.
class TestCursors
{
public:
    // The number a cursor is registered under, how it is built (from a resource or by number
    // alone), and the hot spot written into its picture file.
    struct Spot
    {
        int32 number;
        bool resource;
        int32 hotH;
        int32 hotV;
    };
    // The hot spots must differ from one another, since the test recognises a cursor by its hot
    // spot. The expected hotH and hotV in the test's case table repeat these numbers.
    static constexpr Spot kSpots[] = {
        {6, false, 6, 3}, {13, false, 13, 3}, {17, false, 1, 7}, {1027, true, 2, 11}};

    // The order matters: the picture files are written first, then the bundle is made the main
    // one, and the cursors are built last, while that bundle is in place.
    TestCursors()
    {
        std::filesystem::create_directories(folder.at("Cursors.bundle/Contents/Resources/CURS"));
        for (const Spot& spot : kSpots)
        {
            // A record is two planes of 32 bytes, 16 rows of 2 bytes each, followed by 4 bytes for
            // the hot spot: vertical first, then horizontal.
            std::vector<char> record(68, 0);
            for (int32 row = 0; row < 16; ++row)
            {
                // The image plane sets the left 4 pixels of a row. The mask plane, from byte 32,
                // sets all 16, so the cursor covers the full width of 16 that the test waits for.
                record[static_cast<size_t>(row) * 2] = char(0xF0);
                record[32 + static_cast<size_t>(row) * 2] = char(0xFF);
                record[33 + static_cast<size_t>(row) * 2] = char(0xFF);
            }
            // Both coordinates are big-endian 16-bit values. Their high bytes, 64 and 66, stay
            // zero, so writing the low bytes is enough for these small numbers.
            record[65] = char(spot.hotV);
            record[67] = char(spot.hotH);
            // A cursor built by number has its file 1000 higher: 13 is written as 1013.curs. The
            // resource 1027 keeps its own number.
            const int32 id = spot.resource ? spot.number : 1000 + spot.number;
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before a cursor is built.
            std::ofstream(folder.at("Cursors.bundle/Contents/Resources/CURS/" + std::to_string(id) + ".curs"),
                          std::ios::binary)
                .write(record.data(), std::streamsize(record.size()));
        }
        previousBundle = Platform::mainBundle();
        Platform::setMainBundle(folder.at("Cursors.bundle"));
        for (const Spot& spot : kSpots)
        {
            UCursor* cursor = spot.resource ? new UCursor(spot.number, 0) : new UCursor(spot.number);
            UCursor::setCursor(spot.number, cursor);
            // Gives up the reference that came from new, once the cursor is registered under its
            // number.
            cursor->releaseRef();
        }
    }
    // Clears the replaced cursors and then puts the earlier bundle path back. The folder is a
    // member, so it goes after this body, when the main bundle no longer points into it.
    ~TestCursors()
    {
        for (const Spot& spot : kSpots)
            UCursor::setCursor(spot.number, nullptr);
        Platform::setMainBundle(previousBundle);
    }

private:
    QuivraTesting::TempFolder folder;
    std::string previousBundle;
};

// A part inside the edited part, whose name the user may edit; its
// controller is the events' info controller.
class NamedPart : public ViewPart
{
    CM_DECLARE_CLASS_NO_RECORD(NamedPart, ViewPart)

    explicit NamedPart(MDataNode* node) : ViewPart(node) {}
    NamedPart(const NamedPart& other) = default;

    // The static local runs the registration on the first call, and later calls do nothing.
    // Nothing takes the registration back, so it stays for the rest of the process.
    static void registerController()
    {
        static const bool registered = []
        {
            FComponentRegistry* registry = FComponentRegistry::instance();
            // Without a registry the result is false, and that is kept as well: a later call does
            // not try again.
            return registry && registry->registerComponent(
                                   MEvent::kControllerCategory, "NamedPart", 1,
                                   [](Veltraxon::FUnknown* unknown, FComponentDescription*) -> CmObject*
                                   {
                                       auto* event = static_cast<MEvent*>(
                                           CmObject::castFromUnknown(unknown, "NamedPart"));
                                       // An object that does not cast to NamedPart gets no
                                       // controller.
                                       return event ? new MEventInfoController(event) : nullptr;
                                   });
        }();
        (void)registered;
    }
};

} // namespace

TEST_F(X11EventImageTest, TheServerShowsTheHandlesCursorsUnderTheMouse)
{
    ImageSchemeScope scheme;
    TestCursors cursors;
    // The split handle and the mute button are switched on here by their option bits; the size
    // handle cases name no option of their own.
    MEventImage::eventImageOptions = MEventImage::kSplitHandle | MEventImage::kMuteButton;
    auto* event = new ViewEvent(10.0, 10.0);
    insert(content, event);
    view()->getSelection()->add(event);
    window->invalidate();
    QuivraTesting::XCursorProbe probe(eventViewX11Server().getDisplayName());
    ASSERT_NE(probe.getDisplay(), nullptr);

    struct Case
    {
        const char* what;
        int32 x;
        int32 y;
        int32 hotH;
        int32 hotV;
        int32 toolMode;
    };
    // Into the window first: entering it is no move over the view.
    const Veltraxon::Point inside = screen(pixelOf(40.0), 90);
    ASSERT_TRUE(QuivraTesting::fakeMotion(eventViewX11Server().getDisplayName(), inside.x, inside.y));
    // The condition is never true, so this lets the event loop run until its limit and take in the
    // entry into the window.
    runUntil([] { return false; }, 1);
    const int32 left = pixelOf(10.0), right = pixelOf(20.0);
    // The two size handle cases use the same point and differ in the tool mode alone: -1 expects
    // cursor 6, and 2 expects 1027.
    const Case cases[] = {
        {"split handle: 13", (left + right) / 2, 22, 13, 3, -1},
        {"mute button: 17", left + 3, 23, 1, 7, -1},
        {"size handle: 6", right - 3, 57, 6, 3, -1},
        {"size handle in time stretch: 1027", right - 3, 57, 2, 11, 2},
    };
    for (const Case& c : cases)
    {
        // The mode is set before the mouse moves, so that the move over the handle already happens
        // in this case's mode.
        view()->toolMode = c.toolMode;
        const Veltraxon::Point target = screen(c.x, c.y);
        ASSERT_TRUE(QuivraTesting::fakeMotion(eventViewX11Server().getDisplayName(), target.x, target.y));
        // Declared outside the condition, so that a failure can print the last hot spot read.
        QuivraTesting::ShownCursor shown;
        // The server shows the cursor some time after the motion, so the probe is read again until
        // width and hot spot match or the limit runs out.
        EXPECT_TRUE(runUntil(
            [&]
            {
                shown = probe.readCurrent();
                return shown.width == 16 && shown.hotX == c.hotH && shown.hotY == c.hotV;
            },
            5))
            << c.what << ": hot spot " << shown.hotX << "," << shown.hotY;
        // Away from the event, so that the next case changes the cursor.
        const Veltraxon::Point away = screen(pixelOf(40.0), 90);
        QuivraTesting::fakeMotion(eventViewX11Server().getDisplayName(), away.x, away.y);
        runUntil([] { return false; }, 0);
    }
}

TEST_F(X11EventImageTest, APressDragAndReleaseWithOptionDrawsANewEventInOneStep)
{
    // The drag goes through a point 60 pixels right of the start before it reaches the end. Alt
    // goes down before the button and comes up after it, so it is held for the whole gesture.
    const int32 from = pixelOf(10.0), to = pixelOf(25.0);
    // Option is Alt on X: a window manager that grabs Alt+button would never
    // let this press through; the test server runs none.
    ASSERT_EQ(xdotoolBeside("mousemove " + at(from, kRow) +
                            " sleep 0.3 keydown alt sleep 0.2 mousedown 1 sleep "
                            "0.3 mousemove " +
                            at(from + 60, kRow) + " sleep 0.2 mousemove " + at(to, kRow) +
                            " sleep 0.5 mouseup 1 sleep 0.1 keyup alt"),
              0);
    // The undo step appears when the release has been handled, so the test waits for it before it
    // looks at the events.
    ASSERT_TRUE(runUntil([&] { return root->history->countUndo() > 0; }, 15));
    EXPECT_EQ(root->history->countUndo(), 1);
    GAction* step = root->history->getUndoAction();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(std::string(step->getTitle().text8()), "Create Event");
    const std::vector<MEvent*> events = contentEvents();
    ASSERT_EQ(events.size(), 1u);
    // The ends come from whole pixel positions, hence a tolerance instead of exact times.
    EXPECT_NEAR(context->getEventStart(events[0]), 10.0, 0.11);
    EXPECT_NEAR(context->getEventEnd(events[0]), 25.0, 0.11);
    // A single undo empties the content again, which shows that press, drag and release made one
    // step together.
    root->history->undo();
    EXPECT_TRUE(contentEvents().empty());
}

TEST_F(X11EventImageTest, ADoubleClickOnTheNameFieldEditsTheNameInPlaceInOneStep)
{
    ImageSchemeScope scheme;
    // The controller has to be registered before the double click, which opens the name editor.
    NamedPart::registerController();
    MEventImage::eventImageOptions = MEventImage::kNameField;
    auto* inner = new MListNode(u"Inner");
    auto* named = new NamedPart(inner);
    // The part was built on this node, so the test gives up its own reference.
    inner->releaseRef();
    named->start = 10.0;
    // The part runs from 10 to 30, which puts the click at 20 in its middle, away from the 10
    // pixel side margins.
    named->length = 20.0;
    named->setName(u"Intro");
    insert(content, named);
    window->invalidate();
    // The scheme's name field: 10 pixels in from the sides, rows 32..50.
    const int32 x = pixelOf(20.0), y = 40;
    ASSERT_EQ(xdotoolBeside("mousemove " + at(x, y) + " sleep 0.3 click --repeat 2 --delay 80 1"), 0);
    UPopupWindow* popup = nullptr;
    ASSERT_TRUE(runUntil(
        [&]
        {
            popup = UPopupWindow::getOpenPopup();
            return popup != nullptr;
        }))
        << "the name editor opens";
    EXPECT_TRUE(popup->getPopupState() & UPopupWindow::kCloseOnDeactivate) << "flag 0x400";
    CmObject* focus = UController::instance().getFocusView();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->isA("UTextEdit")) << "the text edit holds the keyboard focus";
    EXPECT_GE(popup->getFrameRect().getWidth(), 100) << "at least 100 pixels wide";

    auto* edit = static_cast<UTextEdit*>(focus);
    ASSERT_EQ(xdotoolBeside("sleep 0.2 type --delay 40 Verse"), 0);
    ASSERT_EQ(xdotoolBeside("sleep 0.8 key Return"), 0);
    ASSERT_TRUE(runUntil([&] { return root->history->countUndo() > 0; }, 15))
        << "renamed; typed: " << edit->getEditText().text8();
    EXPECT_EQ(root->history->countUndo(), 1) << "one step";
    // The name is exactly "Verse" and not "Intro" with letters added: the typed text replaces the
    // old name.
    EXPECT_EQ(std::u16string(named->getName()), u"Verse");
    // The name had one undo step, so one undo has to bring "Intro" back.
    root->history->undo();
    EXPECT_EQ(std::u16string(named->getName()), u"Intro");
}
