// The window manager on the headless display: capturing and applying
// layouts, scaling to a smaller work area, workspaces, the menu, the
// commands, and the persistent forms (settings file, project, binary).

#include "base/actions/gaction.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/menus/umenu.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/settingstesting.h"

#include "windowmanagertesting.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using WindowManagerTesting::TestFactory;
using WindowManagerTesting::TestWindow;
using WindowManagerTesting::WindowManagerFixture;

namespace
{

// Adds a common set of windows to the manager fixture. The titles steer everything: those with
// "ours" fall to the factories the tests register, "theirs" to none.
class WindowManagerTest : public WindowManagerFixture
{
protected:
    // The three-window layout: a panel, and two document windows with a
    // child of the back one in front of it.
    void openThree()
    {
        panel = openPanel(URect(1000, 100, 1200, 300), u"ours panel");
        back = openDocument(URect(100, 100, 500, 400), u"ours back");
        front = openDocument(URect(600, 200, 900, 500), u"ours front");
        child = openDocument(URect(150, 150, 300, 300), u"ours child");
        // The child is on the desktop's plane and is also given to its parent, so it gets a
        // reference more before the second holder takes it.
        child->retain();
        back->addChildWindow(child);
        // Opened last, so it is the front-most document and a capture has to step over it rather
        // than start with it.
        stranger = openDocument(URect(50, 50, 100, 100), u"theirs");
    }
    static std::vector<std::string> factoryIDs(UWindowLayout& layout)
    {
        std::vector<std::string> out;
        for (int32 i = 0; i < layout.countStates(); ++i)
            out.push_back(utf8Of(layout.getState(i)->getFactoryID()));
        return out;
    }
    UWindow* panel = nullptr;
    UWindow* back = nullptr;
    UWindow* front = nullptr;
    UWindow* child = nullptr;
    UWindow* stranger = nullptr;
};

// Which window a state was taken from: its "Position".
int32 leftOf(UWindowState* state)
{
    URect rect;
    Veltraxon::String id;
    // -1 stands for no state or no stored rectangle. No window in these tests has its left edge
    // there, so it cannot be mistaken for one.
    return state && state->getRect(rect, id) ? rect.left : -1;
}

TEST_F(WindowManagerTest, CaptureTakesPanelsThenDocumentsParentsBeforeChildren)
{
    addFactory("Ours", u"ours");
    openThree();
    auto* layout = new UWindowLayout;
    EXPECT_TRUE(layout->capture(nullptr));
    ASSERT_EQ(layout->countStates(), 4) << "the stranger has no factory";
    // Plane order: panel; then child (front-most document after "theirs"),
    // front, back. The child moves behind its parent.
    std::vector<int32> lefts;
    for (int32 i = 0; i < layout->countStates(); ++i)
        lefts.push_back(leftOf(layout->getState(i)));
    const std::vector<std::string> planeOrder = plane(UDesktop::kDocumentPlane);
    // The plane is listed front to back, and the window without a factory leads it. It is missing
    // from the states and from the z-order alike.
    ASSERT_EQ(planeOrder.front(), "theirs");
    EXPECT_EQ(lefts.front(), 1000);
    const auto at = [&](int32 left) { return std::find(lefts.begin(), lefts.end(), left) - lefts.begin(); };
    EXPECT_LT(at(100), at(150)) << "parent before child";
    // The z-order lists the states' positions in plane order: the panel,
    // then the document windows front to back.
    std::vector<int32> z = layout->getZOrder();
    ASSERT_EQ(z.size(), 4u);
    std::vector<int32> zLefts;
    for (int32 position : z)
        zLefts.push_back(leftOf(layout->getState(position)));
    // The z-order keeps the true plane order although the states were rearranged to put parents
    // first. If the states are 1000, 600, 100, 150, the positions are 0, 3, 1, 2. Restoring
    // follows the states, stacking follows the z-order.
    EXPECT_EQ(zLefts, (std::vector<int32>{1000, 150, 600, 100}));
    EXPECT_TRUE(layout->isCaptured());
    EXPECT_EQ(layout->getScreenWidth(), 0) << "no screen size outside a workspace operation";
    layout->releaseRef();

    // This call counts as a workspace operation, unlike capture on a bare layout above, so the
    // screen size is recorded with the windows.
    UWindowLayout* workspace = manager->captureLayout(nullptr);
    EXPECT_EQ(workspace->getScreenWidth(), 1600);
    EXPECT_EQ(workspace->getScreenHeight(), 1000);
    workspace->releaseRef();
}

TEST_F(WindowManagerTest, ApplyRestoresWhatItCanClosesTheRestAndOrdersTheWindows)
{
    // The panel comes back as a panel, from a factory of its own.
    TestFactory* panels = addFactory("OursPanels", u"ours panel");
    panels->plane = UDesktop::kPanelPlane;
    // Registered second on purpose. The title "ours panel" matches this factory as well, and the
    // first match wins, so the other order would capture the panel as a document.
    TestFactory* ours = addFactory("Ours", u"ours");
    auto* layout = new UWindowLayout;
    EXPECT_FALSE(layout->apply(nullptr)) << "no photograph: nothing changes";

    openThree();
    layout->capture(nullptr);
    // A state of an unknown factory and one without a list are skipped.
    auto* unknown = new UWindowState("Nobody");
    // This state has a list but no factory to take it, the one added below has a factory but no
    // list. Each tests one reason for skipping.
    unknown->setState(new FAttributes);
    layout->addState(unknown);
    layout->addState(new UWindowState("Ours"));
    // A position that names no state. Ordering the windows has to pass over it.
    layout->addZOrder(-1);
    UDesktop::closeAll();

    // A window of the context not in the layout closes, unless it refuses.
    UWindow* extra = openDocument(URect(0, 0, 50, 50), u"ours extra");
    // The window is expected to be closed by apply, and the reference lets the test still ask
    // whether it was.
    extra->retain();
    // The last argument makes the window refuse to close, so apply must finish with it still open.
    UWindow* stubborn = openDocument(URect(0, 0, 60, 60), u"ours stubborn", true);
    EXPECT_TRUE(layout->apply(nullptr));
    // Back, front and child make three. The panel's state went to the other factory, and the two
    // additional states made nothing.
    EXPECT_EQ(ours->made, 3) << "every state of a known factory with a list";
    EXPECT_EQ(panels->made, 1);
    EXPECT_TRUE(extra->isDisposed());
    EXPECT_FALSE(stubborn->isDisposed());
    extra->releaseRef();
    // The first document window of the z-order is in front and highlighted.
    UWindow* frontDocument = UDesktop::getFrontWindow(UDesktop::kDocumentPlane);
    UPoint where;
    frontDocument->getPosition(where);
    EXPECT_EQ(where.x, 150) << "the child was the front-most document";
    EXPECT_TRUE(frontDocument->isHilited());
    // Both marks of a layout being applied must be gone afterwards, or later window changes would
    // still be taken as part of it.
    EXPECT_FALSE(manager->getFlags() & UWindowManager::kApplying);
    EXPECT_FALSE(UDesktop::isApplyingLayout());
    layout->releaseRef();
}

TEST_F(WindowManagerTest, TheZOrderCountsStatesThatRestoredNothing)
{
    addFactory("Ours", u"ours");
    openDocument(URect(100, 100, 300, 300), u"ours left");
    openDocument(URect(400, 100, 600, 300), u"ours right");
    auto* captured = new UWindowLayout;
    captured->capture(nullptr);
    ASSERT_EQ(captured->countStates(), 2);
    // A skipped state first: the z-order's positions still name the states.
    for (const std::vector<int32>& order : {std::vector<int32>{1, 2}, std::vector<int32>{2, 1}})
    {
        SCOPED_TRACE(order.front());
        // A layout built by hand needs the captured flag, because apply refuses one without it.
        auto* layout = new UWindowLayout(u"Shifted", UWindowLayout::kCaptured);
        auto* unknown = new UWindowState("Nobody");
        unknown->setState(new FAttributes);
        layout->addState(unknown);
        // Each round gets its own copies, so the captured layout keeps its states for the next
        // round.
        for (int32 i = 0; i < 2; ++i)
            layout->addState(new UWindowState(*captured->getState(i)));
        for (int32 position : order)
            layout->addZOrder(position);
        UDesktop::closeAll();
        ASSERT_TRUE(layout->apply(nullptr));
        UPoint where;
        UDesktop::getFrontWindow(UDesktop::kDocumentPlane)->getPosition(where);
        // The states are unknown, left, right at 0, 1, 2. Order 2,1 must therefore put the right
        // window in front. Counting only restored windows would make position 1 the right one and
        // leave 2 naming nothing.
        EXPECT_EQ(where.x, leftOf(layout->getState(order.front())));
        layout->releaseRef();
    }
    captured->releaseRef();
}

TEST_F(WindowManagerTest, AZoomedWindowEndsZoomedAndInFront)
{
    addFactory("Ours", u"ours");
    UWindow* first = openDocument(URect(100, 100, 300, 300), u"ours first");
    UWindow* zoomed = openDocument(URect(400, 100, 600, 300), u"ours zoomed");
    zoomed->zoom(true);
    // Puts the zoomed window behind the other one, so the captured order alone would not bring it
    // to the front.
    first->bringToFront();
    auto* layout = new UWindowLayout;
    layout->capture(nullptr);
    UDesktop::closeAll();
    layout->apply(nullptr);
    UWindow* frontDocument = UDesktop::getFrontWindow(UDesktop::kDocumentPlane);
    // The zoomed window is in front although the z-order named the other first.
    EXPECT_TRUE(frontDocument->isZoomed());
    layout->releaseRef();
}

TEST_F(WindowManagerTest, ASmallerWorkAreaScalesBothAxesALargerOneNothing)
{
    addFactory("Ours", u"ours");
    openDocument(URect(500, 300, 900, 500), u"ours one");
    // Only a capture within a workspace operation records the screen size, and without that size
    // there is nothing to scale by.
    manager->setWorkspaceOperation(true);
    auto* layout = new UWindowLayout;
    layout->capture(nullptr);
    manager->setWorkspaceOperation(false);
    ASSERT_EQ(layout->getScreenWidth(), 1600);
    // The layout was taken at 1600 x 1000. At 1280 across the factor is 0.8, so left 500 becomes
    // 400 and width 400 becomes 320. As soon as one axis shrinks both factors apply, even one
    // above 1: with a height of 1200, top 300 becomes 360. When neither shrinks, nothing is
    // scaled.
    struct Case
    {
        URect area;
        int32 left, top, width;
    };
    const std::vector<Case> cases = {
        {URect(0, 0, 1280, 1000), 400, 300, 320}, // 0.8 across, 1.0 down
        {URect(0, 0, 1280, 1200), 400, 360, 320}, // the other factor exceeds 1
        {URect(0, 0, 2000, 1200), 500, 300, 400}, // larger: not scaled
    };
    for (const Case& test : cases)
    {
        // The old window is closed first, so the one measured below was placed by this round's
        // apply.
        UDesktop::closeAll();
        UDesktop::setWorkArea(test.area);
        layout->apply(nullptr);
        UWindow* window = UDesktop::getFrontWindow(UDesktop::kDocumentPlane);
        ASSERT_NE(window, nullptr);
        UPoint where, size;
        window->getPosition(where);
        window->getSize(size);
        EXPECT_EQ(where.x, test.left);
        EXPECT_EQ(where.y, test.top);
        EXPECT_EQ(size.x, test.width);
    }
    // A layout without a recorded size is never scaled.
    layout->setScreenSize(0, 0);
    UDesktop::closeAll();
    UDesktop::setWorkArea(URect(0, 0, 800, 600));
    layout->apply(nullptr);
    UPoint where;
    UDesktop::getFrontWindow(UDesktop::kDocumentPlane)->getPosition(where);
    // Scaled from 1600 to 800 the left edge would be 250. It stays at 500, which the smaller area
    // still accepts because the frame overlaps it.
    EXPECT_EQ(where.x, 500);
    layout->releaseRef();
}

TEST_F(WindowManagerTest, WorkspacesRecaptureWhenLeftUnlessLocked)
{
    addFactory("Ours", u"ours");
    manager->resetWorkspaces(nullptr);
    ASSERT_EQ(manager->countWorkspaces(), 1);
    EXPECT_EQ(utf8Of(manager->getWorkspaceName(0)), "Main");
    // The ID is given before the first recapture to show that a recapture keeps it along with the
    // name.
    manager->setWorkspaceID(0, 7);
    openDocument(URect(100, 100, 300, 300), u"ours a");

    // A new workspace holds no photograph: the screen stays; A is recaptured.
    const int32 b = manager->newWorkspace(false);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(manager->getActiveWorkspaceIndex(), 1);
    EXPECT_EQ(plane(UDesktop::kDocumentPlane).size(), 1u);
    // Fetched after the switch, since a recapture puts a new layout object in the workspace's
    // place and a pointer from before would be stale.
    UWindowLayout* a = manager->getWorkspace(0);
    EXPECT_EQ(utf8Of(a->getName()), "Main");
    EXPECT_EQ(a->getID(), 7);
    EXPECT_EQ(a->countStates(), 1);
    EXPECT_EQ(a->getScreenWidth(), 1600) << "a workspace operation records the screen";
    EXPECT_FALSE(manager->activateWorkspace(1)) << "the active unlocked one: nothing to do";

    // Back to A: B is recaptured, A restored.
    UDesktop::closeAll();
    openDocument(URect(500, 100, 700, 300), u"ours b");
    EXPECT_TRUE(manager->activateWorkspace(0));
    // Leaving B photographed the one window opened while it was active. Before that B held no
    // states.
    EXPECT_EQ(manager->getWorkspace(1)->countStates(), 1);
    UPoint where;
    UDesktop::getFrontWindow(UDesktop::kDocumentPlane)->getPosition(where);
    EXPECT_EQ(where.x, 100);

    // Locking the active one captures the screen; a locked one is left as
    // it is when left; activating the active locked one re-applies it.
    UDesktop::closeAll();
    openDocument(URect(200, 200, 400, 400), u"ours c");
    // Locking replaces the photograph that A was restored from: the window at 200 counts from now
    // on, not the one at 100.
    EXPECT_TRUE(manager->toggleWorkspaceLock(0));
    EXPECT_TRUE(manager->getWorkspace(0)->isLocked());
    UWindowLayout* locked = manager->getWorkspace(0);
    // Leaves the locked workspace. The pointer compared below would differ if it had been captured
    // again.
    manager->activateWorkspace(1);
    EXPECT_EQ(manager->getWorkspace(0), locked) << "not recaptured";
    manager->activateWorkspace(0);
    UDesktop::closeAll();
    EXPECT_TRUE(manager->activateWorkspace(0)) << "the active locked one is applied again";
    UDesktop::getFrontWindow(UDesktop::kDocumentPlane)->getPosition(where);
    EXPECT_EQ(where.x, 200);
    EXPECT_FALSE(manager->removeWorkspace(0)) << "never the active one";
    EXPECT_TRUE(manager->removeWorkspace(1));
    // After all these changes the manager must report itself as modified.
    EXPECT_FALSE(manager->isModified() == false);
}

TEST_F(WindowManagerTest, RestoringALayoutTurnsTheUnlockedActiveWorkspaceIntoACopyOfIt)
{
    addFactory("Ours", u"ours");
    manager->resetWorkspaces(nullptr);
    openDocument(URect(300, 100, 500, 300), u"ours a");
    EXPECT_EQ(manager->newLayout(false), 0);
    // Default names count from 1 while positions count from 0.
    EXPECT_EQ(utf8Of(manager->getLayoutName(0)), "Layout 1");
    // Saving a layout is no workspace operation, so it carries no screen size and will not be
    // scaled.
    EXPECT_EQ(manager->getLayout(0)->getScreenWidth(), 0);
    EXPECT_TRUE(manager->isCurrentLayout(0));
    UDesktop::closeAll();
    EXPECT_TRUE(manager->restoreLayout(0));
    EXPECT_EQ(plane(UDesktop::kDocumentPlane).size(), 1u);
    // The active workspace takes over the layout's windows but keeps its own name and stays a
    // workspace.
    EXPECT_EQ(utf8Of(manager->getWorkspaceName(0)), "Main");
    EXPECT_EQ(manager->getWorkspace(0)->countStates(), 1);
    EXPECT_TRUE(manager->getWorkspace(0)->isWorkspace());
    // A position past the end is answered, not asserted: false, the name "Not found" and the ID
    // -1.
    EXPECT_FALSE(manager->restoreLayout(5));
    EXPECT_EQ(utf8Of(manager->getLayoutName(5)), "Not found");
    EXPECT_EQ(manager->getLayoutID(5), -1);
}

TEST_F(WindowManagerTest, NothingIsBuiltOrObeyedUntilTheManagerIsEnabled)
{
    // Nothing in the application enables the manager yet.
    UWindowManager::resetEnabledForTesting();
    EXPECT_FALSE(UWindowManager::isEnabled());
    EXPECT_EQ(UWindowManager::createWorkspacesMenu(), nullptr);
    FMessage select("MenuSelect");
    select.setInt("Tag", UWindowManager::kNewWorkspaceTag);
    // -1 means the message was not taken. The tag would otherwise have added a workspace, and the
    // count below stays 0.
    EXPECT_EQ(manager->handleMessage(select), -1);
    EXPECT_EQ(manager->countWorkspaces(), 0);
}

// The enabled mark is static and would carry over into later tests, so it is switched on for each
// test and off again before the base fixture takes its parts down.
class EnabledWindowManagerTest : public WindowManagerTest
{
protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        UWindowManager::enable();
    }
    void TearDown() override
    {
        UWindowManager::resetEnabledForTesting();
        WindowManagerTest::TearDown();
    }
};

// A command of the workspace category, interpreted as the command manager does.
int32 interpret(UWindowManager* manager, const char8* category, const char8* name)
{
    auto* action = new GAction(category, name);
    FMessage message("Interpret");
    // The message does not take the action over with 0 as the last argument, so the function
    // releases it once the answer is in.
    message.setObject("Action", action, 0);
    const int32 answer = manager->handleMessage(message);
    action->releaseRef();
    return answer;
}

TEST_F(EnabledWindowManagerTest, TheMenuListsNineWorkspacesAndNumbersTheWindowMenu)
{
    manager->resetWorkspaces(nullptr);
    // Ten more besides "Main" make eleven, two above the nine that the menu lists.
    for (int32 i = 1; i < 11; ++i)
        manager->newWorkspace(false);
    manager->activateWorkspace(2);
    manager->toggleWorkspaceLock(2);
    // Menus and commands stay inactive until this call, even with the manager enabled.
    manager->enableMenus();
    UMenu* menu = UWindowManager::createWorkspacesMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(manager->countMenus(), 1);
    std::vector<std::pair<std::string, int32>> entries;
    for (int32 i = 0; i < menu->getItemCount(); ++i)
        entries.emplace_back(utf8Of(menu->getItem(i)->getTitle()), menu->getItem(i)->getTag());
    // Four leading entries, nine workspaces and the closing "More...", which has the same tag as
    // the third entry.
    ASSERT_EQ(entries.size(), size_t(4 + 9 + 1));
    EXPECT_EQ(entries[0], (std::pair<std::string, int32>{"Unlock Active Workspace", 2048}));
    EXPECT_EQ(entries[1].second, 1025);
    EXPECT_EQ(entries[2].second, 2046);
    EXPECT_EQ(entries[4], (std::pair<std::string, int32>{"(1) - Main", 1026}));
    // Titles count from 1, and the tag is 1026 plus the position, so position 2 gives 1028. The
    // dot after the number marks a locked workspace and appears in the window menu's title too.
    EXPECT_EQ(entries[6], (std::pair<std::string, int32>{"(3.) - Workspace 3", 1028}));
    EXPECT_TRUE(menu->getItem(6)->isChecked());
    EXPECT_EQ(entries.back(), (std::pair<std::string, int32>{"More...", 2046}));
    EXPECT_EQ(utf8Of(manager->getWindowMenuTitle()), "Window (3.)");
    manager->toggleWorkspaceLock(2);
    EXPECT_EQ(utf8Of(manager->getWindowMenuTitle()), "Window (3)");

    FMessage select("MenuSelect");
    select.setInt("Tag", 9999);
    EXPECT_EQ(manager->handleMessage(select), 1) << "every tag is answered";
    // 1026 is the tag of the first workspace, so position 0 becomes active.
    select.setInt("Tag", 1026);
    manager->handleMessage(select);
    EXPECT_EQ(manager->getActiveWorkspaceIndex(), 0);
    manager->disableMenus();
    EXPECT_EQ(manager->handleMessage(select), -1);
    // While the menus are off a command answers 0 and a menu message -1, so the two refusals
    // differ.
    EXPECT_EQ(interpret(manager, "Workspaces", "Workspace 2"), 0) << "commands wait for the menus too";
    menu->releaseRef();
    EXPECT_EQ(manager->countMenus(), 0) << "a menu that goes leaves the list";
}

TEST_F(EnabledWindowManagerTest, WorkspaceCommandsFollowPositionsOrLayoutIDs)
{
    manager->resetWorkspaces(nullptr);
    manager->newWorkspace(false);
    manager->newWorkspace(false);
    manager->enableMenus();
    // Without layout IDs the number is a position counted from 1, so 2 activates index 1.
    EXPECT_EQ(interpret(manager, "Workspaces", "Workspace 2"), 1);
    EXPECT_EQ(manager->getActiveWorkspaceIndex(), 1);
    manager->setUseLayoutIDs(true);
    // The first workspace gets ID 3 while a third one exists at index 2. The command "Workspace 3"
    // can thus show which of the two meanings is in force.
    manager->setWorkspaceID(0, 3);
    interpret(manager, "Workspaces", "Workspace 3");
    EXPECT_EQ(manager->getActiveWorkspaceIndex(), 0) << "the workspace whose ID is 3";
    interpret(manager, "Workspaces", "Workspace 9");
    EXPECT_EQ(manager->getActiveWorkspaceIndex(), 0) << "no such ID: nothing";
    // The number does not fit into 31 bits, whose highest value is 2147483647. It must not wrap
    // round to some ID that exists.
    interpret(manager, "Workspaces", "Workspace 99999999999");
    EXPECT_EQ(manager->getActiveWorkspaceIndex(), 0) << "a number beyond 31 bits is none";
    EXPECT_EQ(interpret(manager, "Other", "Workspace 1"), 0);
    // The digits may stand anywhere in the text and end at the first other character. -1 says
    // there are none.
    EXPECT_EQ(UWindowManager::findNumber(Veltraxon::String("ab7cd"), 0), 7);
    EXPECT_EQ(UWindowManager::findNumber(Veltraxon::String(""), 0), -1);

    // The default keys of the workspace commands.
    GCommandManager& commands = GCommandManager::instance();
    struct Key
    {
        const char8* name;
        UKeyCode key;
    };
    for (const Key& expected :
         {Key{"New", UKeyCode(0, 24, 4)}, Key{"Lock/Unlock Active Workspace", UKeyCode(0, 24, 2)},
          Key{"Organize", UKeyCode(u'w', 0, 0)}, Key{"Workspace 1", UKeyCode(0, 25, 2)},
          Key{"Workspace 9", UKeyCode(0, 33, 2)}})
    {
        SCOPED_TRACE(expected.name);
        std::vector<GKeyCommand*> keys;
        // Asserted, as is the non-empty list, because the comparisons below read its first entry.
        ASSERT_TRUE(commands.findKeyCommands("Workspaces", expected.name, keys));
        ASSERT_FALSE(keys.empty());
        // The same key: a letter comes back from the settings form as its
        // virtual key (an earlier test of the process may have stored and
        // restored the bindings).
        EXPECT_EQ(GCommandManager::keyHash(keys.front()->getKey()), GCommandManager::keyHash(expected.key));
        EXPECT_EQ(keys.front()->getKey().modifiers, expected.key.modifiers);
    }
}

// A minimal archive over a memory stream.
struct Bytes
{
    FMemoryStream stream;
    void int32(int32 value) { stream.writeInt32(value); }
    void int16(uint16 value) { stream.writeInt16u(value); }
    // Writes the text in FString's own binary form, so the reader finds the length and characters
    // laid out as it expects.
    void text(const char8* value) { FString(value).writeBinary(stream); }
};

// Rewinds first, because writing leaves the stream at its end. The second argument false opens the
// archive for reading; true opens it for writing.
bool readLayout(Bytes& bytes, UWindowLayout& layout)
{
    bytes.stream.rewind();
    FNewArchive archive(&bytes.stream, false);
    return layout.readBinary(archive);
}

TEST_F(WindowManagerTest, TheBinaryFormReadsVersions543AndRefusesTheRest)
{
    // Version 5 as written, read back.
    auto* written = new UWindowLayout(u"Written", UWindowLayout::kLocked, 4);
    auto* state = new UWindowState("Ours");
    state->setState(new FAttributes);
    written->addState(state);
    written->addZOrder(0);
    written->setScreenSize(1600, 1000);
    {
        // Writing and reading share one stream and a second, empty layout, so every value checked
        // must have travelled through the bytes.
        FMemoryStream stream;
        FNewArchive out(&stream, true);
        ASSERT_TRUE(written->writeBinary(out));
        stream.rewind();
        FNewArchive in(&stream, false);
        auto* read = new UWindowLayout;
        ASSERT_TRUE(read->readBinary(in));
        EXPECT_EQ(utf8Of(read->getName()), "Written");
        EXPECT_EQ(read->countStates(), 1);
        EXPECT_EQ(utf8Of(read->getState(0)->getFactoryID()), "Ours");
        EXPECT_EQ(read->getScreenWidth(), 1600);
        EXPECT_TRUE(read->isLocked());
        read->releaseRef();
    }
    written->releaseRef();

    struct Case
    {
        const char* what;
        std::function<void(Bytes&)> write;
        bool read;
    };
    // Builds a version 4 record in the order it is read: version, name, state count, one attribute
    // list per state, z-order count and entries, then 16 bits of flags. It holds no screen size,
    // so the size reads as 0.
    const auto version4 = [](int32 states, int32 z)
    {
        return [=](Bytes& b)
        {
            // The version comes first, and the reader chooses the form of all that follows by it.
            b.int32(4);
            b.text("Four");
            b.int32(states);
            for (int32 i = 0; i < states; ++i)
            {
                FAttributes list;
                list.setString("Factory ID", "Ours");
                FNewArchive archive(&b.stream, true);
                list.saveToStream(archive);
            }
            b.int32(z);
            for (int32 i = 0; i < z; ++i)
                b.int32(0);
            b.int16(0x2);
        };
    };
    // Version 3 differs in having a 16-bit value before the name and, for each state, the
    // factory's identifier followed by a length and raw bytes instead of an attribute list.
    const auto version3 = [](int32 length)
    {
        return [=](Bytes& b)
        {
            b.int32(3);
            b.int16(0);
            b.text("Three");
            b.int32(1);
            b.text("Ours");
            b.int32(length);
            // At most 64 bytes are written whatever length is declared. The refused case declares
            // 0x100000, one more than 0xFFFFF, and needs no megabyte of data.
            for (int32 i = 0; i < std::min(length, 64); ++i)
                b.stream.writeInt8(7);
            b.int32(0);
            b.int16(0);
        };
    };
    const std::vector<Case> cases = {
        {"version 4, no screen size", version4(2, 2), true},
        {"version 3, legacy state bytes", version3(16), true},
        {"version 6", [](Bytes& b) { b.int32(6); }, false},
        {"version 2", [](Bytes& b) { b.int32(2); }, false},
        {"1001 states", version4(1001, 0), false},
        {"a z-order longer than the states", version4(1, 2), false},
        {"legacy data above 0xFFFFF bytes", version3(0x100000), false},
        {"cut short", [](Bytes& b) { b.int32(5); }, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        Bytes bytes;
        test.write(bytes);
        auto* layout = new UWindowLayout;
        EXPECT_EQ(readLayout(bytes, *layout), test.read);
        // Looks at the start of the description, so the content checks run only for the record of
        // that version and only when it was to be read.
        if (test.read && std::string(test.what).find("version 4") == 0)
        {
            EXPECT_EQ(layout->countStates(), 2);
            EXPECT_EQ(layout->getScreenWidth(), 0);
        }
        if (test.read && std::string(test.what).find("version 3") == 0)
        {
            ASSERT_NE(layout->getState(0)->getLegacyData(), nullptr);
            // The old bytes are kept as they came, all 16 of them, and not turned into an
            // attribute list.
            EXPECT_EQ(layout->getState(0)->getLegacyData()->getSize(), 16);
        }
        layout->releaseRef();
    }
}

TEST_F(WindowManagerTest, TheLayoutListOfTheManagerAndALegacyProjectsLayout)
{
    manager->addGlobalLayout(new UWindowLayout(u"First", 0, 1));
    manager->addGlobalLayout(new UWindowLayout(u"Second", 0, 2));
    manager->setUseLayoutIDs(true);
    FMemoryStream stream;
    {
        // Three things go into the stream one after another: the manager, a list of two layouts,
        // and the position of one of them. They have no names, so they must be read back in this
        // same order.
        FNewArchive out(&stream, true);
        ASSERT_TRUE(manager->writeBinary(out));
        ASSERT_TRUE(
            UWindowManager::writeLayoutList(out, {manager->getGlobalLayout(0), manager->getGlobalLayout(1)}));
        stream.writeInt32(1);
    }
    // A new manager makes sure that the layouts and the flag found below come from the stream.
    UWindowManager::destroyInstance();
    manager = UWindowManager::instance();
    stream.rewind();
    FNewArchive in(&stream, false);
    ASSERT_TRUE(manager->readBinary(in));
    EXPECT_EQ(manager->countGlobalLayouts(), 2);
    EXPECT_TRUE(manager->usesLayoutIDs());
    // Continues where the manager's data ended, reads the list and then the position 1, and
    // returns that layout. The caller holds a reference and releases it.
    UWindowLayout* legacy = UWindowManager::readLayout(in);
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(utf8Of(legacy->getName()), "Second");
    legacy->releaseRef();
}

class WindowManagerSettingsTest : public QuivraTesting::SettingsFolderTest
{
protected:
    // The settings folder is set up before the new manager exists, and the manager is destroyed
    // before the folder goes, so it never outlives the files it may use.
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        UWindowManager::destroyInstance();
        manager = UWindowManager::instance();
    }
    void TearDown() override
    {
        UWindowManager::destroyInstance();
        SettingsFolderTest::TearDown();
    }
    UWindowManager* manager = nullptr;
};

TEST_F(WindowManagerSettingsTest, TheSettingsFileRoundTripsAndPassesXmllint)
{
    auto* layout = new UWindowLayout(u"Preset", 0);
    auto* state = new UWindowState("Ours");
    auto* list = new FAttributes;
    list->setObject("Position", new UPoint(12, 34), 1);
    state->setState(list);
    layout->addState(state);
    layout->addZOrder(0);
    // Nothing was captured here, the state is made by hand, so the flag is set by hand as well.
    layout->setFlag(UWindowLayout::kCaptured, true);
    manager->addGlobalLayout(layout);
    // Built without an ID, which must come back as -1 and not as 0 or a position.
    manager->addGlobalLayout(new UWindowLayout(u"No ID", UWindowLayout::kCaptured));
    manager->setUseLayoutIDs(true);
    manager->setAutoInstantiate(false);
    ASSERT_TRUE(FXmlArchive::writeObject(UWindowManager::kSettingsFile, UWindowManager::kSettingsObject,
                                         manager, false));
    const std::string path = (settings / "Window Layouts").string();
    std::ifstream written(path);
    ASSERT_TRUE(written.good()) << path;
    // The path contains a space, hence the quotes. The test needs xmllint to be installed, as a
    // missing program also gives a result other than 0.
    const std::string command = "xmllint --noout '" + path + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the written file is well-formed XML";

    UWindowManager::destroyInstance();
    manager = UWindowManager::instance();
    // Set to the opposite of what the file holds, so the check for false below proves that loading
    // overwrites the flag.
    manager->setUseProjectLayouts(true);
    ASSERT_TRUE(
        FXmlArchive::loadFile(UWindowManager::kSettingsFile, UWindowManager::kSettingsObject, manager));
    ASSERT_EQ(manager->countGlobalLayouts(), 2);
    EXPECT_EQ(utf8Of(manager->getGlobalLayout(0)->getName()), "Preset");
    EXPECT_EQ(manager->getGlobalLayout(1)->getID(), -1);
    EXPECT_TRUE(manager->usesLayoutIDs());
    EXPECT_FALSE(manager->usesProjectLayouts());
    EXPECT_FALSE(manager->autoInstantiates());
    URect rect;
    Veltraxon::String id;
    // The rectangle is read from the state's "Position" entry, 12,34, which shows that the nested
    // list survived the file as well.
    ASSERT_TRUE(manager->getGlobalLayout(0)->getWindowRect(0, rect, id));
    EXPECT_EQ(rect.left, 12);
    EXPECT_EQ(rect.top, 34);

    // An absent key leaves its flag.
    FAttributes bare;
    manager->setUseLayoutIDs(false);
    manager->restoreAttributes(bare);
    EXPECT_FALSE(manager->usesLayoutIDs());
    // Flags with an absent key stay, but the list of layouts is replaced: without an entry it ends
    // up empty.
    EXPECT_EQ(manager->countGlobalLayouts(), 0);
}

TEST_F(WindowManagerSettingsTest, TheProjectKeepsItsWorkspacesAndNewProjectsGetMainOrTheGlobalLayouts)
{
    manager->addGlobalLayout(new UWindowLayout(u"One", UWindowLayout::kCaptured));
    manager->addGlobalLayout(new UWindowLayout(u"Two", UWindowLayout::kCaptured));
    // With this off a new project gets the single workspace "Main", and the global layouts are
    // merely offered as its layouts.
    manager->setAutoInstantiate(false);
    manager->resetWorkspaces(nullptr);
    EXPECT_EQ(manager->countWorkspaces(), 1);
    EXPECT_EQ(utf8Of(manager->getWorkspaceName(0)), "Main");
    EXPECT_EQ(manager->countProjectLayouts(), 2) << "shared with the global list";
    manager->setAutoInstantiate(true);
    manager->resetWorkspaces(nullptr);
    ASSERT_EQ(manager->countWorkspaces(), 2);
    // With it on, each global layout becomes a workspace of its own, so there is no "Main" and
    // position 1 is "Two".
    EXPECT_EQ(utf8Of(manager->getWorkspaceName(1)), "Two");
    EXPECT_TRUE(manager->getWorkspace(1)->isWorkspace());
    manager->activateWorkspace(1);

    FAttributes project;
    ASSERT_TRUE(manager->storeWorkspaces(project));
    manager->resetWorkspaces(nullptr);
    // Switched off so that the two workspaces found after restoring come from the project's data
    // and not from the global layouts.
    manager->setAutoInstantiate(false);
    ASSERT_TRUE(manager->restoreWorkspaces(project));
    EXPECT_EQ(manager->countWorkspaces(), 2);
    // The active position is part of what the project keeps, next to the workspaces themselves.
    EXPECT_EQ(manager->getActiveWorkspaceIndex(), 1);
    EXPECT_EQ(manager->countProjectLayouts(), 2);
    FAttributes empty;
    EXPECT_FALSE(manager->restoreWorkspaces(empty)) << "without \"Workspaces\" nothing changes";
    EXPECT_EQ(manager->countWorkspaces(), 2);
}

} // namespace
