// The gadget viewer of the remote setup overlay, built from the program's own
// skin templates over a window that is not shown: where it opens, what it
// shows, its keys, its timers on a stepped clock, messages and questions.

#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controls/ubitmapscrollbar.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextedit.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uwindow.h"
#include "remote/icontextremote.h"
#include "remote/premotecontroldescription.h"
#include "remote/premotedefinitionview.h"
#include "remote/premoteitem.h"
#include "remote/premoteitemgadgetcontroller.h"
#include "remote/premoteitemgadgetviewerscheme.h"
#include "remote/premoteoverlayview.h"
#include "remote/premoteviewscontroller.h"
#include "remote/puniremotecontrolmap.h"
#include "remote/remotetext.h"
#include "gadgetviewerskin.h"
#include "remotetesting.h"
#include "testsupport/skintemplate.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using RemoteText::utf8Of;

// What the viewer asks of the context remote, recorded; a table of named
// controls stands for the remote's.
class FakeContextRemote : public CmObject, public IContextRemote
{
public:
    CmObject* clone() const override { return nullptr; }
    // Answers for the interface the controller asks by, which CmObject does not know, and leaves
    // every other id to the base. The reference taken here belongs to the caller.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IContextRemote::iid))
        {
            // The reference is counted before the pointer goes out. The cast matters because the
            // class has two bases: the interface part may lie at another address than the object,
            // so "this" must not be stored unconverted.
            addRef();
            *obj = static_cast<IContextRemote*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both bases declare reference counting; forwarding the two calls gives the object one count,
    // whichever pointer a holder uses.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    int32 remoteSetupActivated(bool) override { return 0; }
    int32 remoteItemSelected(PRemoteItem* item) override
    {
        // Only remembered for comparison, without a reference, so a test must not follow it after
        // the item is gone.
        selected = item;
        return 0;
    }
    int32 remoteItemDeselected() override
    {
        selected = nullptr;
        return 0;
    }
    int32 remoteItemsUpdated() override { return 0; }
    int32 collectRemoteObjects(CmArray& list) override
    {
        // Each description below is created here and released by nobody here, so the list has to
        // be its owner. Entries are appended without emptying the list first: a caller that keeps
        // its list between calls would get each control twice.
        list.ownership = 1;
        for (PUniRemoteControlEntry* entry : entries)
            list.add(new PRemoteControlDescription(entry));
        return 0;
    }
    int32 getItemUserPath(PRemoteItem*, Veltraxon::String&) override { return 1; }
    bool isAssignedInUserPath(PRemoteControlDescription*, const char8*) override { return false; }
    bool isAssignedToItem(PRemoteItem*, PRemoteControlDescription*) override { return false; }
    int32 assignRemoteObject(PRemoteItem* item, PRemoteControlDescription* object) override
    {
        // The assignment goes straight onto the item, so a viewer that reads the item afterwards
        // shows it; the counter proves that the request came through the context remote and not
        // from a test's own assign().
        item->setAssignment(object);
        ++assigned;
        return 0;
    }
    int32 resetAssignment(PRemoteItem* item) override
    {
        // Counted before the null check, so even a request without an item would show up in a test
        // that expects none.
        ++resets;
        if (item) item->setAssignment(nullptr);
        return 0;
    }
    int32 renameRemoteObject(PRemoteControlDescription* object, const char8* name) override
    {
        // The attempt is noted before it is judged, so refused names are in the list too. A test
        // can then tell "asked and refused" from "never asked".
        renames.emplace_back(name ? name : "");
        // The object's own control is left out of the comparison, so only another control's name
        // is a clash. With "Fader 1" and "Knob 1", renaming the second to "Fader 1" returns 1 and
        // leaves it unchanged, while "Volume" passes the loop and is set.
        for (PUniRemoteControlEntry* entry : entries)
            if (entry != object->getControl() && utf8Of(Veltraxon::String(entry->getName())) == name) return 1;
        object->setName(name);
        return 0;
    }
    bool notify(FMessage& message) override
    {
        // Only the answer to a question is recorded. Choice and identifier are pushed together, so
        // equal positions in the two vectors belong to the same question; a missing identifier is
        // stored as an empty text.
        if (!message.isMessage("remoteQuestionAnswer")) return CmObject::notify(message);
        choices.push_back(message.getInt("choice"));
        identifiers.emplace_back(message.getString8("identifier") ? message.getString8("identifier") : "");
        return true;
    }

    ~FakeContextRemote() override
    {
        // Gives back the reference each entry was created with. This runs with the fixture's
        // members, after TearDown has taken the fake away from the controller.
        for (PUniRemoteControlEntry* entry : entries)
            entry->releaseRef();
    }
    // The returned entry stays owned by the fake: tests may keep the pointer to compare or read
    // it, but must not release it. Entries keep the order in which they were added, which is also
    // the row order the lists are tested for.
    PUniRemoteControlEntry* addControl(const char* name)
    {
        auto* entry = new PUniRemoteControlEntry;
        entry->getData().name.assign(name);
        entries.push_back(entry);
        return entry;
    }

    PRemoteItem* selected = nullptr;
    int resets = 0;
    int assigned = 0;
    std::vector<std::string> renames;
    std::vector<int64> choices;
    std::vector<std::string> identifiers;
    std::vector<PUniRemoteControlEntry*> entries;
};

class Knobs : public UValueContainer
{
public:
    UValue* add(const char8* name) { return addIntValue(0, 127, this, 0, name); }
};

std::string knob(const char* name, int32 x, int32 y)
{
    // The size attribute is x, y, width and height, not two corners. For knob("b", 190, 140) it
    // reads '190,140,20,20', so the knob spans 190 to 210 and 140 to 160 and its centre is 200,
    // 150.
    return "<knob name='" + std::string(name) + "' size='" + std::to_string(x) + "," + std::to_string(y) + ",20,20'/>";
}

// A window of 400 x 300 with knobs "a" at the top left and "b" in the
// middle, their items, an open overlay and a fake context remote.
class GadgetViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked first because every later step needs the viewer's templates; a failed ASSERT
        // here ends SetUp and the test body is not run.
        ASSERT_EQ(viewerSkin.count(), 3u) << "the program's skin has the viewer's templates";
        PRemoteViewsController::initialize();
        views = PRemoteViewsController::getInstance();
        // The controller is one instance shared by all tests in the process, so items an earlier
        // test may have left are removed before the count below is relied on.
        views->getModel()->removeAll();
        views->setContextRemote(&remote);
        a = knobs.add("a");
        b = knobs.add("b");
        const std::string body = "<view name='RemoteDefinition' data='Top' size='0,0,400,300'>"
                                 "<property name='remote' value='a'/><property name='remote' value='b'/>" +
                                 knob("a", 10, 10) + knob("b", 190, 140) + "</view>";
        // The template has to be registered before createView() can find it by the same name, and
        // the unique_ptr keeps it registered until the fixture goes, after TearDown has released
        // the views built from it.
        skin = std::make_unique<QuivraTesting::SkinTemplate>("GadgetViewerTest", "size='0,0,400,300'", body);
        window = new UWindow(Veltraxon::Rect(0, 0, 400, 300), u"remote");
        content = UIWizard::instance()->createView("GadgetViewerTest", &knobs);
        ASSERT_NE(content, nullptr);
        window->addView(content);
        // The window is never shown, so the views are told by hand that they are attached. What
        // they post to the controller while attaching is delivered next; only then does the model
        // hold the two items asserted below.
        walk(content, window);
        deliver();
        ASSERT_EQ(views->getModel()->countItems(), 2);
        overlay = new PRemoteOverlayView(window, views);
        window->addView(overlay);
        overlay->attached(window);
        // One gadget for each of the two items. gadgetOf() relies on it, since its result is used
        // without a null check.
        ASSERT_EQ(overlay->getGadgets().size(), 2u);
        viewer = overlay->getGadgetController();
    }
    void TearDown() override
    {
        // The controller is asked instead of the stored pointer, because a test may have closed
        // the overlay itself, as the second Esc does. It goes first, while the window and the
        // content it lies over still exist.
        if (views->getOverlay()) views->closeOverlay();
        // TearDown also runs after a failed ASSERT in SetUp, when the view may never have been
        // made. Removing it from the window leaves the reference from its creation, which is
        // released separately.
        if (content)
        {
            window->removeView(content);
            content->releaseRef();
        }
        if (window) window->releaseRef();
        // The controller outlives this test, so a message still queued for it would otherwise be
        // delivered during the next one.
        if (FMessenger* messenger = FMessenger::instance())
            messenger->cancelMessages(static_cast<CmObject*>(views), nullptr);
        // The fake is a member of the fixture and about to be destroyed, while the controller
        // stays; it must not keep the pointer.
        views->setContextRemote(nullptr);
        views->getModel()->removeAll();
        // Stopped timers are swept by the idle pass.
        RemoteTesting::idlePass();
    }
    static void walk(UView* view, UView* parent)
    {
        // The parent is attached before its children, so each view finds the one above it already
        // attached.
        view->attached(parent);
        for (UView* child : view->subViews())
            walk(child, view);
    }
    static void deliver()
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }
    PRemoteItemGadget* gadgetOf(UValue* value)
    {
        // Matches by the value object itself, not by name. Values without a gadget give null.
        for (PRemoteItemGadget* gadget : overlay->getGadgets())
            if (gadget->getControl()->getValue() == value) return gadget;
        return nullptr;
    }
    // Picks the gadget and opens its viewer at once, as a click does.
    void pick(UValue* value) { overlay->setCurrentGadget(gadgetOf(value), true); }
    // The key goes straight to the overlay with no character, only a virtual key, whatever has the
    // focus in the window. The result tells whether the overlay consumed it.
    bool key(uint8 virtualKey) { return overlay->onKeyDown(UKeyCode(0, virtualKey, 0)); }
    std::string text(const char* name)
    {
        UValue* value = viewer->findValue(name);
        // A value that does not exist gives a text no test expects, so it cannot be mistaken for
        // one that is empty.
        if (!value) return "<none>";
        char16 buffer[128] = {};
        value->getText(buffer);
        return utf8Of(Veltraxon::String(buffer));
    }
    int32 number(const char* name)
    {
        UValue* value = viewer->findValue(name);
        // The switches read through this are 0 or 1, so -1 makes a missing value fail either
        // expectation.
        return value ? value->getValue() : -1;
    }
    PRemoteControlDescription* assign(UValue* value, PUniRemoteControlEntry* entry)
    {
        auto* object = new PRemoteControlDescription(entry);
        // Sets the assignment behind the context remote's back, so its "assigned" counter stays as
        // it was. The local reference is dropped once the item has the object, and the result is
        // read back from the item.
        gadgetOf(value)->getItem()->setAssignment(object);
        object->releaseRef();
        return gadgetOf(value)->getItem()->getAssignment();
    }
    void pass(int64 milliseconds)
    {
        // Moving the clock alone fires nothing; timers that have become due run in the idle pass.
        // There is one pass for the whole jump, however long it is.
        clock.advance(milliseconds);
        RemoteTesting::idlePass();
    }

    // The skin and the clock are declared first, so they are in place before the other members are
    // built and go after them.
    RemoteTesting::ViewerSkin viewerSkin;
    RemoteTesting::SteppedClock clock;
    FakeContextRemote remote;
    Knobs knobs;
    UValue* a = nullptr;
    UValue* b = nullptr;
    std::unique_ptr<QuivraTesting::SkinTemplate> skin;
    UWindow* window = nullptr;
    UView* content = nullptr;
    PRemoteViewsController* views = nullptr;
    PRemoteOverlayView* overlay = nullptr;
    PRemoteItemGadgetController* viewer = nullptr;
};

} // namespace

TEST_F(GadgetViewerTest, TheViewerOpensAwayFromTheGadgetAndNamesTheItem)
{
    pick(a);
    UView* open = viewer->getViewer();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->getParent(), overlay);
    const URect& g = gadgetOf(a)->getRect();
    // Top left half: below the gadget's bottom and right of its centre.
    EXPECT_EQ(open->getFrameRect().left, (g.left + g.right) / 2 - 6);
    // The viewer overlaps the gadget a little: it starts 20 pixels above the gadget's bottom and,
    // by the line before, 6 pixels left of its centre.
    EXPECT_EQ(open->getFrameRect().top, g.bottom - 20);
    EXPECT_TRUE(viewer->hasProperty("isGadgetLeft"));
    EXPECT_TRUE(viewer->hasProperty("isGadgetTop"));
    EXPECT_EQ(text("remoteItemName"), utf8Of(gadgetOf(a)->getItem()->getTitle()));
    EXPECT_EQ(text("remoteObjectName"), "Unassigned");
    EXPECT_EQ(number("assignedRemote"), 0);
    EXPECT_EQ(number("stickyViewer"), 0);
    EXPECT_EQ(remote.selected, gadgetOf(a)->getItem()) << "the context remote learns for the shown item";

    // Knob "b" lies exactly in the middle (190 + 210 = 400, 140 + 160 = 300):
    // that counts as the lower right half, so the viewer opens above and left.
    pick(b);
    // Fetched again, since picking another gadget may have replaced the view the pointer held.
    open = viewer->getViewer();
    ASSERT_NE(open, nullptr);
    const URect& m = gadgetOf(b)->getRect();
    // These two guard the case itself: the tie is only tested while the gadget's centre is exactly
    // the window's. The centre is then 200, so the viewer's right edge is expected at 206.
    ASSERT_EQ(m.left + m.right, 400);
    ASSERT_EQ(m.top + m.bottom, 300);
    EXPECT_FALSE(viewer->hasProperty("isGadgetLeft"));
    EXPECT_FALSE(viewer->hasProperty("isGadgetTop"));
    EXPECT_EQ(open->getFrameRect().right, (m.left + m.right) / 2 + 6);
    EXPECT_EQ(open->getFrameRect().bottom, m.top + 20);
    EXPECT_EQ(remote.selected, gadgetOf(b)->getItem());

    EXPECT_TRUE(key(UKeyCode::kEscape));
    EXPECT_EQ(viewer->getViewer(), nullptr) << "the first Esc closes only the viewer";
    EXPECT_EQ(remote.selected, nullptr);
    EXPECT_EQ(views->getOverlay(), overlay);
    EXPECT_TRUE(key(UKeyCode::kEscape));
    // Whether the mode was left is judged after the queue has been delivered, as the overlay's
    // closing can be waiting there.
    deliver();
    EXPECT_EQ(views->getOverlay(), nullptr) << "the second Esc leaves the mode";
}

TEST_F(GadgetViewerTest, AnArrowOpensTheViewerAfterHalfASecondAndItClosesAtTheFirstTickOutside)
{
    EXPECT_TRUE(key(UKeyCode::kRight));
    ASSERT_NE(overlay->getCurrentGadget(), nullptr);
    EXPECT_EQ(viewer->getViewer(), nullptr);
    // One millisecond short of the delay and then the last one: together the two passes pin the
    // opening to the exact time, neither early nor late. The close tick is tested the same way
    // below.
    pass(PRemoteItemGadgetController::kOpenDelay - 1);
    EXPECT_EQ(viewer->getViewer(), nullptr);
    pass(1);
    ASSERT_NE(viewer->getViewer(), nullptr) << "opened by the open timer";
    EXPECT_TRUE(viewer->getFlags() & PRemoteItemGadgetController::kKeyboardNavigation);
    // The pointer of a window that is not shown is nowhere near the viewer.
    pass(PRemoteItemGadgetController::kCloseTick - 1);
    EXPECT_NE(viewer->getViewer(), nullptr);
    pass(1);
    EXPECT_EQ(viewer->getViewer(), nullptr) << "not sticky: closed at the first 2-second tick";
    EXPECT_FALSE(viewer->getFlags() & PRemoteItemGadgetController::kKeyboardNavigation);

    // Made sticky it stays; switched off again it closes shortly after.
    pick(a);
    EXPECT_TRUE(key(UKeyCode::kReturn));
    EXPECT_EQ(number("stickyViewer"), 1);
    // Ten ticks in one jump: had the sticky state not held the viewer, a single due tick would
    // have closed it.
    pass(10 * PRemoteItemGadgetController::kCloseTick);
    ASSERT_NE(viewer->getViewer(), nullptr);
    viewer->findValue("stickyViewer")->editValue(0);
    // 50 ms is far less than the 2-second tick, so the viewer cannot be waiting for a full new one
    // before it closes.
    pass(50);
    EXPECT_EQ(viewer->getViewer(), nullptr);
}

TEST_F(GadgetViewerTest, TheListOpenedAgainShowsEachControlOnce)
{
    remote.addControl("Fader 1");
    remote.addControl("Fader 2");
    pick(a);
    EXPECT_TRUE(key(UKeyCode::kReturn));
    // The item is unassigned, so after the first Return has made the viewer sticky the second
    // opens the list.
    EXPECT_TRUE(key(UKeyCode::kReturn));
    ASSERT_NE(viewer->getAssignList(), nullptr);
    ASSERT_EQ(viewer->getAssignList()->getRowCount(), 2);
    // Closing and opening collects the controls anew. Rows kept from the first opening would make
    // the count 4.
    viewer->findValue("showRemoteObjectsList")->editValue(0);
    viewer->findValue("showRemoteObjectsList")->editValue(1);
    ASSERT_NE(viewer->getAssignList(), nullptr);
    EXPECT_EQ(viewer->getAssignList()->getRowCount(), 2) << "each control once, however often the list opens";
}

// The list of controls counts its vertical position in steps of 17 pixels,
// whatever its rows' height: the range covers every row in those steps, a
// step moves the rows by 17 pixels, and the furthest position shows the
// last row whole.
TEST_F(GadgetViewerTest, TheListOfControlsScrollsDownInStepsOfSeventeenPixels)
{
    for (int32 i = 1; i <= 20; ++i)
        remote.addControl(("Fader " + std::to_string(i)).c_str());
    pick(a);
    viewer->findValue("showRemoteObjectsList")->editValue(1);
    UMatrixView* list = viewer->getAssignList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getRowCount(), 20);
    auto* position = dynamic_cast<UScrollValue*>(viewer->findValue("scrollAssignments"));
    ASSERT_NE(position, nullptr);
    ASSERT_EQ(list->getScrollValue(true), position);
    UView* rows = list->getContentView();
    ASSERT_NE(rows, nullptr);
    const int32 rowsHeight = 20 * list->getRowHeight();
    const int32 shown = list->getClient()->getHeight();
    // With rows of 17 pixels, counting in rows and counting in steps would give the same numbers
    // and the test would prove nothing.
    ASSERT_NE(list->getRowHeight(), 17) << "rows of another height than the step show it";

    // The rows' height is rounded up to whole steps, the visible height down. With rows of 20
    // pixels and 100 visible, say: 416 / 17 = 24, less 100 / 17 = 5, gives 19. That moves the rows
    // by 323 and leaves 77, which fits. Rounded the other way it would be 23 - 6 = 17, leaving 111
    // and cutting the last row.
    EXPECT_EQ(position->getMax(), (rowsHeight + 16) / 17 - shown / 17);
    EXPECT_EQ(position->getLineStep(), 1);
    // Ends with 0 after the furthest position, so the way back is covered as well. Step 5, for
    // example, must put the top of the rows at -85.
    for (int32 step : {1, 2, 5, position->getMax(), 0})
    {
        SCOPED_TRACE(step);
        position->setValue(step);
        // The idle pass lets the rows take their new place without moving the clock, so no close
        // tick can come due and take the viewer away in the middle of the test.
        RemoteTesting::idlePass();
        EXPECT_EQ(rows->getFrameRect().top, -17 * step);
    }
    position->setValue(position->getMax());
    EXPECT_LE(rowsHeight - 17 * position->getMax(), shown) << "the last row shows whole";

    // Walking up from the last row to the first brings each into view.
    for (int32 i = 0; i < 20; ++i)
        EXPECT_TRUE(key(UKeyCode::kDown));
    // Nothing was selected at first, so the first Down took row 0 and the twentieth row 19.
    RemoteTesting::idlePass();
    ASSERT_EQ(list->firstSelectedRow(), 19);
    for (int32 row = 18; row >= 0; --row)
    {
        EXPECT_TRUE(key(UKeyCode::kUp));
        RemoteTesting::idlePass();
        ASSERT_EQ(list->firstSelectedRow(), row);
        // The rows' view has a negative top once scrolled, so the sum is the row's place within
        // the visible part. With rows of 20 pixels scrolled by 323, row 18 would be at 360 - 323 =
        // 37.
        const int32 top = row * list->getRowHeight() + rows->getFrameRect().top;
        EXPECT_GE(top, 0) << row;
        EXPECT_LE(top + list->getRowHeight(), shown) << row;
    }
}

TEST_F(GadgetViewerTest, ReturnMakesStickyThenOpensTheListOrEditsTheName)
{
    remote.addControl("Fader 1");
    remote.addControl("Fader 2");
    pick(a);
    EXPECT_TRUE(key(UKeyCode::kBackspace)) << "consumed on an unassigned item";
    EXPECT_EQ(remote.resets, 0) << "and nothing reset";
    EXPECT_TRUE(key(UKeyCode::kReturn));
    EXPECT_EQ(number("stickyViewer"), 1);
    EXPECT_EQ(number("showRemoteObjectsList"), 0) << "the first Return only makes the viewer stay";
    // Measured after the viewer became sticky and before the list opens, as the base for both
    // height checks below.
    const int32 closedHeight = viewer->getViewer()->getHeight();
    EXPECT_TRUE(key(UKeyCode::kReturn));
    EXPECT_EQ(number("showRemoteObjectsList"), 1) << "unassigned: the list of the remote's controls";
    ASSERT_NE(viewer->getAssignList(), nullptr);
    EXPECT_EQ(viewer->getAssignList()->getRowCount(), 2);
    EXPECT_EQ(viewer->getViewer()->getHeight(), closedHeight + PRemoteItemGadgetController::kListHeight);
    EXPECT_TRUE(viewer->findValue("showRemoteObjectsInfo")->isEnabled());
    // Down picks the first row, Return assigns it and closes the list.
    EXPECT_TRUE(key(UKeyCode::kDown));
    EXPECT_TRUE(key(UKeyCode::kReturn));
    // The count shows that Return went through the context remote, which put the assignment on the
    // item; the viewer's texts below are read back from there.
    EXPECT_EQ(remote.assigned, 1);
    EXPECT_EQ(number("showRemoteObjectsList"), 0);
    EXPECT_EQ(viewer->getViewer()->getHeight(), closedHeight);
    EXPECT_EQ(text("remoteObjectName"), "Fader 1") << "the viewer shows the assignment";
    EXPECT_EQ(number("assignedRemote"), 1);

    // Assigned: Return edits the name; Backspace resets the assignment.
    EXPECT_TRUE(key(UKeyCode::kReturn));
    EXPECT_TRUE(window->hasFocus(viewer->getNameField()));
    // The name field has the focus here, but key() bypasses it, so Backspace reaches the overlay
    // as a command and deletes no character.
    EXPECT_TRUE(key(UKeyCode::kBackspace));
    EXPECT_EQ(remote.resets, 1);
    EXPECT_EQ(text("remoteObjectName"), "Unassigned");
    EXPECT_EQ(number("assignedRemote"), 0);
}

TEST_F(GadgetViewerTest, RenamingTheAssignedControl)
{
    remote.addControl("Fader 1");
    PUniRemoteControlEntry* own = remote.addControl("Knob 1");
    // Assigned before the viewer opens, so the name is already there when it is first filled.
    assign(a, own);
    pick(a);
    EXPECT_EQ(text("remoteObjectName"), "Knob 1");
    UValue* name = viewer->findValue("remoteObjectName");

    // The own name again opens the list instead.
    name->setText(u"Knob 1", true);
    // No rename is requested in this case, which the empty record below confirms. The list is then
    // closed again so that the next case starts from the plain viewer.
    EXPECT_EQ(number("showRemoteObjectsList"), 1);
    EXPECT_TRUE(remote.renames.empty());
    viewer->findValue("showRemoteObjectsList")->editValue(0);

    // Another control's name: refused, the field reset, the message shown.
    name->setText(u"Fader 1", true);
    // The fake records the attempt and returns 1. That result is what makes the viewer put the old
    // name back and show the message.
    ASSERT_EQ(remote.renames.size(), 1u);
    EXPECT_EQ(text("remoteObjectName"), "Knob 1");
    EXPECT_TRUE(viewer->getFlags() & PRemoteItemGadgetController::kMessageShown);
    EXPECT_EQ(text("message"), "Duplicate Name: The name \"Fader 1\" is already used by another item.");
    EXPECT_TRUE(viewer->isMessageTimerPending());
    pass(PRemoteItemGadgetController::kMessageTime);
    EXPECT_FALSE(viewer->getFlags() & PRemoteItemGadgetController::kMessageShown) << "gone after 5 s";

    // A free name is taken.
    name->setText(u"Volume", true);
    // Read from the entry itself, to show that the new name went all the way to the control and
    // not only into the viewer's field.
    EXPECT_EQ(utf8Of(Veltraxon::String(own->getName())), "Volume");
    EXPECT_EQ(text("remoteObjectName"), "Volume");
    EXPECT_FALSE(viewer->getFlags() & PRemoteItemGadgetController::kMessageShown);
}

TEST_F(GadgetViewerTest, MessagesLastFiveSecondsOrUntilAKey)
{
    views->showMessage("nobody", 5);
    EXPECT_FALSE(viewer->getFlags() & PRemoteItemGadgetController::kMessageShown) << "no viewer: nothing";
    pick(a);
    const int32 height = viewer->getViewer()->getHeight();
    // 0 seconds means no timer: the message waits for a key. 1 and 60 are both expected to last
    // the same 5 seconds, so the number only decides whether there is a timer at all.
    const struct
    {
        int32 seconds;
        bool timed;
    } cases[] = {{0, false}, {1, true}, {60, true}};
    for (const auto& c : cases)
    {
        views->showMessage("Learning", c.seconds);
        ASSERT_TRUE(viewer->getFlags() & PRemoteItemGadgetController::kMessageShown) << c.seconds;
        // The message outlasts the 2-second close tick, so the viewer has to be sticky for it to
        // be seen to its end.
        EXPECT_EQ(number("stickyViewer"), 1);
        EXPECT_GT(viewer->getViewer()->getHeight(), height);
        views->showMessage("second", c.seconds);
        EXPECT_EQ(text("message"), "Learning") << "one message at a time";
        pass(PRemoteItemGadgetController::kMessageTime - 1);
        EXPECT_TRUE(viewer->getFlags() & PRemoteItemGadgetController::kMessageShown) << c.seconds;
        pass(1);
        // The masked flag is a number, so it is turned into a bool before it is compared. After
        // the full time only the untimed message may still be there.
        EXPECT_EQ(bool(viewer->getFlags() & PRemoteItemGadgetController::kMessageShown), !c.timed)
            << "any positive time is 5 s: " << c.seconds;
        // An ordinary character with no virtual key, so no command of the viewer is involved. In
        // the timed cases the message is already gone and the key only has to leave the viewer
        // open, back at the height the next case starts from.
        EXPECT_TRUE(overlay->onKeyDown(UKeyCode(u'q', 0, 0)));
        ASSERT_NE(viewer->getViewer(), nullptr);
        EXPECT_FALSE(viewer->getFlags() & PRemoteItemGadgetController::kMessageShown) << "a key hides it";
        EXPECT_EQ(viewer->getViewer()->getHeight(), height);
    }
}

TEST_F(GadgetViewerTest, QuestionsReportTheChosenRow)
{
    EXPECT_FALSE(views->askQuestion("x", nullptr, "Q?", "A", "B", nullptr)) << "no viewer: not asked";
    pick(a);
    // answer1 missing: two rows, and the second is choice 1.
    ASSERT_TRUE(views->askQuestion("first", nullptr, "Which?", "Yes", nullptr, "No"));
    EXPECT_FALSE(views->askQuestion("again", nullptr, "Q?", "A", "B", nullptr)) << "one question at a time";
    ASSERT_NE(viewer->getAnswersList(), nullptr);
    EXPECT_EQ(viewer->getAnswersList()->getRowCount(), 2);
    EXPECT_EQ(text("question"), "Which?");
    EXPECT_EQ(number("stickyViewer"), 1);
    EXPECT_TRUE(key(UKeyCode::kDown));
    EXPECT_TRUE(key(UKeyCode::kDown));
    EXPECT_TRUE(key(UKeyCode::kReturn));
    // The choice counts the rows shown, not the arguments: "No" is the third answer passed but the
    // second row, hence 1. The answer is already there before any message is delivered.
    ASSERT_EQ(remote.choices, std::vector<int64>({1}));
    EXPECT_EQ(remote.identifiers, std::vector<std::string>({"first"}));
    // The question and its list are taken down only with the queued messages, so their absence is
    // checked after this.
    deliver();
    EXPECT_FALSE(viewer->getFlags() & PRemoteItemGadgetController::kQuestionShown);
    EXPECT_EQ(viewer->getAnswersList(), nullptr);

    // Closing the viewer answers with the selected row, -1 without one.
    ASSERT_TRUE(views->askQuestion("second", nullptr, "Q?", "A", "B", "C"));
    EXPECT_TRUE(key(UKeyCode::kDown));
    viewer->closeViewer();
    // Closing ended the viewer as well as the question, and without a viewer a new question would
    // be refused.
    pick(a);
    ASSERT_TRUE(views->askQuestion("third", nullptr, "Q?", "A", "B", nullptr));
    viewer->closeViewer();
    EXPECT_EQ(remote.choices, std::vector<int64>({1, 0, -1}));
    EXPECT_EQ(remote.identifiers, std::vector<std::string>({"first", "second", "third"}));
}

TEST_F(GadgetViewerTest, TheViewersTextsGoThroughTheTranslator)
{
    UTranslator* translator = UTranslator::global();
    // The translations are added under the language that is current now, so the viewer's lookups
    // find them.
    const char8* code = translator->getLanguageCode();
    translator->setLoaded(true);
    struct Reset
    {
        UTranslator* translator;
        // The translator is shared by the whole program. The destructor puts it back even when a
        // failed ASSERT leaves the test early, so later tests see the untranslated texts.
        ~Reset() { translator->resetForTesting(); }
    } reset{translator};
    ASSERT_TRUE(translator->addTranslation(u"Unassigned", code, u"Nicht zugewiesen"));
    // The text is looked up with its placeholder and the name is put in afterwards; a translation
    // therefore has to keep the %s.
    ASSERT_TRUE(translator->addTranslation(u"Duplicate Name: The name \"%s\" is already used by another item.", code,
                                           u"Doppelter Name: \"%s\" hat schon ein anderes Element."));
    PUniRemoteControlEntry* own = remote.addControl("Knob 1");
    remote.addControl("Fader 1");
    pick(b);
    EXPECT_EQ(text("remoteObjectName"), "Nicht zugewiesen");
    assign(a, own);
    pick(a);
    viewer->findValue("remoteObjectName")->setText(u"Fader 1", true);
    EXPECT_EQ(text("message"), "Doppelter Name: \"Fader 1\" hat schon ein anderes Element.");
}

namespace
{

// The program's skin gives the viewer's two lists their bitmap fonts and
// selection colours, and the list of controls its pictures of the control
// kinds: an endless encoder for a relative control (white on the
// selection), the undefined control for the others.
TEST_F(GadgetViewerTest, TheProgramSkinGivesTheListsTheirFontsAndTheControlKindsTheirPictures)
{
    const std::string folder = std::filesystem::path(QUIVRA_PROGRAM_SKIN).parent_path().string();
    // The path is widened character by character, which holds for plain ASCII folder names.
    auto* path = new FNPath(std::u16string(folder.begin(), folder.end()).c_str(), FPath::kFolder);
    // A wizard of its own, so the application's skin is left alone; fonts and pictures are
    // compared below as objects of this skin.
    UIWizard wizard;
    ASSERT_TRUE(wizard.loadSkin(path));
    path->release();
    UIDescription* skin = wizard.peekDescription();
    ASSERT_NE(skin, nullptr);
    auto nodeIn = [&](const char* templateName, const char* name) -> FViewNode*
    {
        FTagNode* found = skin->findTemplate(templateName);
        return found ? dynamic_cast<FViewNode*>(found->findChild(name, FViewNode::kView, true)) : nullptr;
    };
    UBitmapFont* normal = skin->getBitmapFont("bfAZLCD67black50");
    UBitmapFont* selected = skin->getBitmapFont("bfAZLCD67ltgray");
    UBitmap* black = skin->getBitmap("bmRCRotaryEncoderBlack", true);
    UBitmap* white = skin->getBitmap("bmRCRotaryEncoderWhite", true);
    UBitmap* undefined = skin->getBitmap("bmRCUndefinedControl", true);
    // Needed before the comparisons: a picture missing from both the skin and the list would
    // compare equal as null.
    ASSERT_TRUE(normal && selected && black && white && undefined) << "the skin's fonts and pictures";
    EXPECT_NE(black, white);

    PUniRemoteControlEntry* knob = remote.addControl("Knob 1");
    remote.addControl("Fader 1");
    // The definition is made directly over the controller, with no viewer opened, so its look has
    // to be loaded by hand from the template's node.
    PRemoteAssignListMatrixDef controls(viewer);
    FViewNode* listNode = nodeIn("RemoteItemGadgetViewer", "assignListContent");
    ASSERT_NE(listNode, nullptr);
    controls.getLook().load(listNode);
    EXPECT_EQ(controls.getLook().fontFor(false), normal);
    EXPECT_EQ(controls.getLook().fontFor(true), selected);
    // The selection under the light font, and the dimmed one of a list a
    // question holds.
    UColor selection, dimmed;
    ASSERT_TRUE(skin->getColor("remoteListSelectColor", selection));
    ASSERT_TRUE(skin->getColor("remoteListSelectColorDim", dimmed));
    EXPECT_NE(selection.getRgb(), dimmed.getRgb());
    EXPECT_TRUE(controls.getLook().hasSelectColor && controls.getLook().hasDimSelectColor);
    EXPECT_EQ(controls.getLook().selectColor.getRgb(), selection.getRgb());
    EXPECT_EQ(controls.getLook().dimSelectColor.getRgb(), dimmed.getRgb());
    FMessage update("UpdateRemoteObjects");
    // This message makes the definition collect the controls from the context remote, in the order
    // they were added: the knob is row 0 and the fader row 1.
    ASSERT_TRUE(controls.notify(update));
    ASSERT_EQ(controls.getObjects().size(), 2u);
    ASSERT_EQ(controls.getObjects()[0]->getControl(), knob);
    // Only the first control is made relative, so the two rows must differ in picture. Row 2 lies
    // past the last one and has none.
    controls.getObjects()[0]->setRelative(1);
    EXPECT_EQ(controls.infoBitmap(0, false), black);
    EXPECT_EQ(controls.infoBitmap(0, true), white);
    EXPECT_EQ(controls.infoBitmap(1, false), undefined);
    EXPECT_EQ(controls.infoBitmap(1, true), undefined);
    EXPECT_EQ(controls.infoBitmap(2, false), nullptr);

    PRemoteAnswersListMatrixDef answers(viewer);
    FViewNode* answersNode = nodeIn("RemoteItemGadgetQuestionContent", "questionAnswersList");
    ASSERT_NE(answersNode, nullptr);
    answers.getLook().load(answersNode);
    EXPECT_EQ(answers.getLook().fontFor(false), normal);
    EXPECT_EQ(answers.getLook().fontFor(true), selected);
    EXPECT_EQ(answers.getLook().selectColor.getRgb(), selection.getRgb());
    EXPECT_EQ(answers.getLook().dimSelectColor.getRgb(), dimmed.getRgb());
}

// The program's skin, loaded from its folder, as the application's for a
// scope: what the framework looks up by name (collections) comes from it.
class ProgramSkinInstalled
{
public:
    ProgramSkinInstalled()
    {
        const std::string folder = std::filesystem::path(QUIVRA_PROGRAM_SKIN).parent_path().string();
        auto* path = new FNPath(std::u16string(folder.begin(), folder.end()).c_str(), FPath::kFolder);
        loaded = wizard.loadSkin(path);
        path->release();
        saved = UIWizard::instance()->peekDescription();
        // Retained before the other description is installed, since the wizard may let go of the
        // old one then. It also happens when loading failed, so the destructor can always release
        // it.
        if (saved) saved->retain();
        if (!loaded) return;
        UIWizard::instance()->setDescription(wizard.peekDescription());
        // Tells the framework to drop what it has looked up in the previous skin; without it,
        // collections already fetched could still be the old ones.
        UGuiDescription::notifySkinChanged();
    }
    ~ProgramSkinInstalled()
    {
        // The old description goes back before the members are destroyed, so the application's
        // wizard never refers to the one owned by the wizard going away here.
        UIWizard::instance()->setDescription(saved);
        if (saved) saved->releaseRef();
        UGuiDescription::notifySkinChanged();
    }
    // A copy would release the saved description a second time.
    ProgramSkinInstalled(const ProgramSkinInstalled&) = delete;
    ProgramSkinInstalled& operator=(const ProgramSkinInstalled&) = delete;
    bool loaded = false;

private:
    UIWizard wizard;
    UIDescription* saved = nullptr;
};

// A list of controls longer than its frame gets the skin's lite bar, made by
// the viewer's scheme, which is current only while the bar is made; the
// bar scrolls the list with the viewer's "scrollAssignments".
TEST_F(GadgetViewerTest, AListLongerThanItsFrameScrollsWithTheSkinsLiteBar)
{
    ProgramSkinInstalled program;
    ASSERT_TRUE(program.loaded);
    // A lite bar needs at least twelve pieces; with fewer the viewer's scheme hands the request to
    // its delegate and the cast to the bitmap bar below would fail.
    ASSERT_EQ(PRemoteItemGadgetViewerScheme::getScrollBarBitmaps().count(), 16)
        << "the skin's bcScrollbarsLite";
    // Noted before the list opens, to compare once the bar has been made.
    UScheme* const current = UScheme::peekCurrent();
    remote.addControl("Fader 1");
    remote.addControl("Fader 2");
    pick(a);
    UValue* shown = viewer->findValue("showRemoteObjectsList");
    shown->editValue(1);
    UMatrixView* list = viewer->getAssignList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getRowCount(), 2);
    EXPECT_EQ(list->getScrollBar(true), nullptr) << "two rows fit";
    // The new controls are added while the list is closed; opening it again collects all twenty.
    // The list view itself stays the same, so the pointer is used on.
    shown->editValue(0);

    for (int32 i = 3; i <= 20; ++i)
        remote.addControl(("Fader " + std::to_string(i)).c_str());
    shown->editValue(1);
    ASSERT_EQ(list->getRowCount(), 20);
    auto* bar = dynamic_cast<UBitmapScrollBar*>(list->getScrollBar(true));
    ASSERT_NE(bar, nullptr) << "twenty rows do not fit: the lite bar";
    // Vertical orientation together with the lite bar's fixed style bits, 0x0F in all.
    EXPECT_EQ(bar->getStyle(), 0x1 | 0x0E);
    EXPECT_EQ(bar->getThickness(), 12);
    // The very same value object as the list's position, so dragging the bar and scrolling the
    // list change one number.
    EXPECT_EQ(bar->getValue(), viewer->findValue("scrollAssignments"));
    // In the bar's place, as wide as its pictures (the program's scheme
    // keeps bars just as wide).
    const URect place = list->getBarRect(true);
    EXPECT_EQ(bar->getFrameRect(), URect(place.left, place.top, place.left + 12, place.bottom));
    EXPECT_EQ(UScheme::peekCurrent(), current) << "the viewer's scheme is not left current";

    // Walking down the rows scrolls the list: the bar's value follows.
    for (int32 i = 0; i < 20; ++i)
        EXPECT_TRUE(key(UKeyCode::kDown));
    EXPECT_EQ(list->firstSelectedRow(), 19);
    // Only the selection was moved, by keys; that the value is above 0 shows that keeping the
    // selected row in view goes through the shared position.
    EXPECT_GT(bar->getValue()->getValue(), 0);
    shown->editValue(0);
    EXPECT_EQ(list->getScrollBar(true), nullptr) << "the emptied list lets its bar go";
}

} // namespace
