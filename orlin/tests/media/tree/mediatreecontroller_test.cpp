// The location tree headless: navigating by path before and after the view
// exists, focus mode and the history, the location presets, hiding what the
// scan leaves out, the scan toggle with its alert and its check boxes, the
// commands, renaming, and the scan notices reaching the tree.

#include "mediatreetesting.h"

#include "media/scanner/scanstates.h"
#include "media/tree/mediatreeinformer.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/fclass.h"
#include "base/strings/utf8text.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/schemes/udelegatingscheme.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace WzMedia;
using MediaTreeTesting::Announcements;
using MediaTreeTesting::LibraryTree;
using MediaTreeTesting::TestFolder;

namespace
{

// The texts are copied into strings of their own, so that a test can read them after the request
// and the pointers in it are gone.
struct AlertSeen
{
    std::u16string text;
    std::u16string buttons;
};
// These three are shared by the tests and the alert function, which has no fixture to reach. SetUp
// puts them back, so what one test sets does not reach the next.
std::vector<AlertSeen> treeAlerts;
// The number of the button the alert is answered with, counted from 1. With the buttons
// "Keep|Remove|Cancel|", 1 keeps, 2 removes and 3 cancels.
int32 treeAlertAnswer = 3;
// The state the alert's check box is left in, reported together with the button.
bool treeAlertTicks = false;

// Takes the place of the dialog: it notes what would have been asked and answers at once from the
// two settings above, so a test never waits for a user. The length of treeAlerts therefore tells
// how often the user would have been asked.
int32 treeRecordAlert(const UAlert::Request& request)
{
    AlertSeen seen;
    seen.text = request.text ? request.text : u"";
    // A button that is null still adds its "|", so the position of the others stays readable: two
    // buttons would give "Keep|Remove||".
    for (const char16* button : {request.button1, request.button2, request.button3})
        seen.buttons += std::u16string(button ? button : u"") + u"|";
    treeAlerts.push_back(seen);
    // A request without a check box passes null here and gets the answer alone.
    if (request.checked) *request.checked = treeAlertTicks;
    return treeAlertAnswer;
}

// Empty text is answered before the conversion, so callers can compare with "" directly.
std::string textOf(const Veltraxon::ConstString& text)
{
    return text.isEmpty() ? std::string() : utf8Of(text);
}

// Records the check boxes the informer draws, by the top of their cell.
class CheckBoxRecorder : public UDelegatingScheme
{
public:
    // One drawn box, with the colour kept as a plain RGB number so that it can be compared without
    // a UColor.
    struct Box
    {
        int32 top;
        bool checked;
        uint32 color;
        int32 size;
    };
    explicit CheckBoxRecorder(UScheme* delegate) : UDelegatingScheme(delegate) {}
    // Notes the box and then passes the call on, so the painting goes through the real scheme and
    // is not changed by being watched.
    void drawCheckBox(UDrawPort* port, const URect& rect, bool checked, const UColor& mark, int32 size) override
    {
        boxes.push_back({rect.top, checked, mark.getRGB(), size});
        UDelegatingScheme::drawCheckBox(port, rect, checked, mark, size);
    }
    std::vector<Box> boxes;
};

// Gives each test a fresh temporary folder, node tree, scan state and controller. The controller
// is counted by reference and works on the fixture's states and tree, so it is released in
// TearDown, before those members are destroyed. A view is not made here, because several tests
// look at the controller without one.
class MediaTreeControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        // The whole temporary folder starts as included, so a test gets an excluded or a mixed
        // node just by excluding one folder below it.
        states.includeFolder(folder.path, false);
        controller = new MediaTreeController(&states);
        controller->setRootNode(tree.root);
        controller->addDependent(&heard);
        treeAlerts.clear();
        treeAlertAnswer = 3;
        treeAlertTicks = false;
        // The presenter belongs to the whole process, so the former one is kept and put back in
        // TearDown.
        keptPresenter = UAlert::setPresenter(&treeRecordAlert);
        // The remembered answer is static. Left over from another test it could answer the removal
        // question before the alert is raised, and the counts of alerts would be wrong.
        MediaTreeInformer::setRememberedAnswer(0, false);
        // Messages posted while setting up are worked off now, so that what a test later finds
        // waiting comes from its own steps.
        deliver();
    }
    // Views go first, then the dependent, then the controller, and the process-wide settings are
    // put back last. Tests that have already closed the window or replaced the controller pass
    // through here as well.
    void TearDown() override
    {
        closeWindow();
        controller->removeDependent(&heard);
        // A notice still deferred for the controller must not come due after the controller has
        // been released.
        FDependencies::instance()->cancelDeferred(controller);
        controller->releaseRef();
        // Works off what is still posted while the recording alert is in place, so neither a
        // message nor a real dialog is left to the next test.
        deliver();
        UAlert::setPresenter(keptPresenter);
        MediaTreeInformer::setRememberedAnswer(0, false);
        UPlatformDisplay::set(nullptr);
    }
    // Runs posted messages, which is how scan notices reach the tree. Deferred change notices take
    // another way and need FDependencies::flushDeferred.
    static void deliver()
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    }
    // Makes the tree's view without a window. The reference it returns stays with the fixture
    // until closeWindow, unless openWindow hands the view to a window.
    UView* openView()
    {
        FViewNode node(FViewNode::kView, MediaTreeController::kTreeViewName, nullptr, URect(0, 0, 260, 200));
        container = controller->createView(MediaTreeController::kTreeViewName, &node);
        return container;
    }
    // Needed where a test clicks or paints. Once the view has been added it belongs to the window,
    // so from here on closeWindow releases the window and not the view.
    void openWindow()
    {
        if (!container) openView();
        window = new UWindow(URect(0, 0, 260, 200), u"tree");
        window->addView(container);
        window->show();
        window->setUpdateLocked(false);
    }
    // Releases exactly one of the two, the window with the view in it or the lone view, since
    // doing both would release the view twice. Both pointers end as null, which makes a second
    // call from TearDown do nothing.
    void closeWindow()
    {
        if (window)
        {
            window->hide();
            window->releaseRef();
            window = nullptr;
        }
        else if (container)
            container->releaseRef();
        container = nullptr;
    }
    GTreeViewerBase* viewer() const { return controller->getViewer(); }
    // The cast rests on the controller giving its viewer a MediaTreeInformer.
    MediaTreeInformer* informer() const { return static_cast<MediaTreeInformer*>(viewer()->getInformer()); }
    GTreeEntry* entryOf(Node* node) const { return controller->findEntry(node); }
    void select(const char* path) { controller->selectPath(Veltraxon::String(path), false); }
    // Answers a text in either case, so a comparison also reads well when no node is selected and
    // never goes through a null node.
    std::string selected() const
    {
        Node* node = controller->getSelectedNode();
        return node ? textOf(node->getName()) : "<none>";
    }
    std::string focus() const
    {
        return controller->getFocusNode() ? textOf(controller->getFocusNode()->getName()) : "<none>";
    }
    // Every entry below the root's, loaded or not yet.
    void openAll()
    {
        // Filling comes first: a folder's entry has no entries below it until it is loaded, and
        // entryOf answers null for nodes that have none.
        controller->getTree()->fillAll();
        controller->getTree()->setAllOpen(true);
    }
    // Sends a command to the controller as a menu would. With asking it only wants to know whether
    // the command is available, otherwise the command is carried out; the result is the
    // controller's own answer.
    int32 answerOf(const char* category, const char* name, bool asking)
    {
        FMessage message(asking ? "CanInterpret" : "Interpret");
        // The new action is not released here but given along with a 1. The context menu test
        // passes 0 for its menu and releases that itself.
        message.setObject("Action", new GAction(category, name), 1);
        return GCommandManager::ask(controller, message);
    }
    // Also false for a node that has no entry yet. A test that expects a node to be hidden has to
    // call openAll first, or it would pass without the filter having done anything.
    bool isShown(Node* node)
    {
        GTreeEntry* entry = entryOf(node);
        return entry && informer()->isShown(entry);
    }
    std::string folderOf(TestFolder* node) const
    {
        Veltraxon::String text;
        node->getPath()->getFullPath(text);
        return utf8Of(text);
    }
    // Masks off whatever else the state carries, so the result can be compared with kScanExcluded
    // directly.
    int32 stateOf(TestFolder* node) { return states.getState(folderOf(node)) & kScanStateMask; }

    Platform::HeadlessDisplay display;
    QuivraTesting::TempFolder folder{"mediatree"};
    // Must stay below the folder, whose path it is built from: members are initialised in the
    // order they are declared.
    LibraryTree tree{folder.path};
    ScanStates states{false};
    // The fixture holds one reference. A test that releases the controller itself has to put a new
    // one here, because TearDown uses the pointer without a check.
    MediaTreeController* controller = nullptr;
    // Collects the change codes the controller sends: 100 for a new location, 101 for a rescan and
    // 102 for a refresh.
    Announcements heard;
    // Held by a reference of the fixture's own as long as window is null, and by the window
    // afterwards.
    UView* container = nullptr;
    UWindow* window = nullptr;
    UAlert::Presenter keptPresenter = nullptr;
};

// Without a view the path is merely kept, and getPath answers the text as it was given. Making the
// view resolves it, and from then on getPath answers what the nodes are called, so "library/DRUMS"
// turns into "Library/Drums".
TEST_F(MediaTreeControllerTest, APathGivenBeforeTheViewExistsIsAppliedWhenTheViewIsMade)
{
    select("library/DRUMS");
    EXPECT_EQ(selected(), "<none>") << "no view, nothing to select yet";
    EXPECT_STREQ(controller->getPath().text8(), "library/DRUMS") << "kept as given";
    ASSERT_NE(openView(), nullptr);
    EXPECT_EQ(selected(), "Drums");
    EXPECT_STREQ(controller->getPath().text8(), "Library/Drums") << "the nodes' names, not the typed case";
    Veltraxon::String shown;
    controller->findValue("focusPath")->toString(shown);
    EXPECT_EQ(textOf(shown), "Library/Drums");
    // A path that does not resolve leaves the location as it was.
    select("Library/Cymbals");
    EXPECT_EQ(selected(), "Drums");
    // The stored state is that path, and restoring it navigates there.
    FAttributes stored;
    // Stored while Drums is the location. Samples is selected before restoring, so the restore has
    // to move the selection to pass.
    ASSERT_TRUE(controller->storeAttributes(stored));
    select("Samples");
    EXPECT_EQ(selected(), "Samples");
    EXPECT_TRUE(controller->restoreAttributes(stored));
    EXPECT_EQ(selected(), "Drums");
}

// The history holds Kicks and then Drums, and the focus is on Drums when Back is pressed. Both
// cases select Kicks; without flags the focus moves there too, while with kSaveBrowser it stays on
// Drums, of which Kicks is a child.
TEST_F(MediaTreeControllerTest, GoingBackInFocusModeRefocusesUnlessTheBrowserSaves)
{
    const struct
    {
        int32 flags;
        const char* focusAfterBack;
    } cases[] = {
        {0, "Kicks"},
        {MediaTreeController::kSaveBrowser, "Drums"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        // A controller for each case, as the history of the first would otherwise still be there
        // in the second.
        auto* tested = new MediaTreeController(&states);
        tested->setRootNode(tree.root);
        tested->setFlags(c.flags);
        FViewNode node(FViewNode::kView, MediaTreeController::kTreeViewName, nullptr, URect(0, 0, 260, 200));
        UView* view = tested->createView(MediaTreeController::kTreeViewName, &node);
        ASSERT_NE(view, nullptr);
        tested->selectPath(Veltraxon::String("Library/Drums/Kicks"), false);
        tested->selectPath(Veltraxon::String("Library/Drums"), false);
        tested->setFocusMode(true);
        EXPECT_EQ(textOf(tested->getFocusNode()->getName()), "Drums");
        EXPECT_EQ(textOf(tested->getHistoryLocation()), "Library/Drums") << "focusing is no visit";
        UValue* back = tested->findValue("back");
        ASSERT_TRUE(back->isEnabled());
        // A press and a release, as a button sends them; the step is expected once for the pair.
        back->editValue(1);
        back->editValue(0);
        Node* now = tested->getSelectedNode();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(textOf(now->getName()), "Kicks");
        EXPECT_EQ(textOf(tested->getFocusNode()->getName()), c.focusAfterBack);
        EXPECT_EQ(textOf(tested->getHistoryLocation()), "Library/Drums/Kicks") << "a step is no visit";
        // Kicks was the first visit, so nothing lies before it, while Drums is still ahead.
        EXPECT_FALSE(tested->findValue("back")->isEnabled());
        EXPECT_TRUE(tested->findValue("forward")->isEnabled());
        // Leaving focus mode shows the whole tree again with the location kept.
        tested->setFocusMode(false);
        EXPECT_EQ(tested->getFocusNode(), tree.root);
        EXPECT_EQ(textOf(tested->getSelectedNode()->getName()), "Kicks");
        // The same order as in TearDown: the view, then the deferred notices, then the controller.
        view->releaseRef();
        FDependencies::instance()->cancelDeferred(tested);
        tested->releaseRef();
    }
}

// Up goes from Kicks to Drums. With the focus on Drums the parent, Library, lies outside the
// subtree shown, so the value is disabled and pressing it changes nothing.
TEST_F(MediaTreeControllerTest, UpSelectsTheParentButNeverLeavesTheFocusedSubtree)
{
    ASSERT_NE(openView(), nullptr);
    select("Library/Drums/Kicks");
    UValue* up = controller->findValue("up");
    EXPECT_TRUE(up->isEnabled());
    up->editValue(1);
    up->editValue(0);
    EXPECT_EQ(selected(), "Drums");
    controller->setFocusMode(true);
    EXPECT_EQ(focus(), "Drums");
    EXPECT_FALSE(controller->findValue("up")->isEnabled()) << "the focus node is the top";
    // Edited although it is disabled, because the controller itself has to hold the limit and not
    // rely on a greyed button.
    up->editValue(1);
    up->editValue(0);
    EXPECT_EQ(selected(), "Drums");
}

TEST_F(MediaTreeControllerTest, AClickOnAnExpandBoxOpensAndClosesTheFolder)
{
    openWindow();
    // Checked before the cast, since the viewer is handed out as its base type.
    ASSERT_TRUE(viewer()->isA("GTreeViewer"));
    auto* treeViewer = static_cast<GTreeViewer*>(viewer());
    GTreeEntry* library = entryOf(tree.library);
    ASSERT_NE(library, nullptr);
    // The first click has to find the folder closed, or the two expectations below would be the
    // wrong way round.
    ASSERT_FALSE(library->hasFlags(GTreeEntry::kOpen));
    // The box sits in the "Node" column, right of the 20 pixel "Scan" column.
    auto clickBox = [&]
    {
        GTreeRowInfo info(library);
        // Fills in the row and the depth the point is computed from; an entry without a row cannot
        // be clicked.
        if (!treeViewer->findRow(info)) return false;
        // At depth 1 the sum is 20 - 19 + 9 + 20 = 30 pixels right of the margin: past the 20 of
        // the "Scan" column and 10 into the "Node" column. Each further level moves the box 20 to
        // the right.
        const Veltraxon::Point box(treeViewer->getLeftMargin() + info.depth * 20 - 19 + 9 + 20,
                                   treeViewer->rowToY(info.row) + 7);
        return treeViewer->onMouseDown(box);
    };
    EXPECT_TRUE(clickBox());
    EXPECT_TRUE(library->hasFlags(GTreeEntry::kOpen));
    EXPECT_NE(entryOf(tree.drums), nullptr) << "opening filled the folder's children";
    EXPECT_TRUE(clickBox());
    EXPECT_FALSE(library->hasFlags(GTreeEntry::kOpen));
}

TEST_F(MediaTreeControllerTest, ThePresetOfTheLocationIsMarkedAndANodeWithoutOneMarksNone)
{
    std::vector<MediaTreeController::Location> locations(2);
    locations[0].path = u"Library/Drums";
    locations[0].name = u"My Drums";
    // Written in lower case although the node is called "Samples", so the second case below
    // matches only if case is ignored.
    locations[1].path = u"samples";
    locations[1].name = u"All Samples";
    // Taken before the first call and compared after the second, so a hold that is taken on each
    // call but not given back would show as a higher count.
    const uint32 references = controller->getRefCount();
    controller->setLocations(&locations);
    controller->setLocations(&locations);
    EXPECT_EQ(controller->getRefCount(), references) << "the preset value's hold is balanced";
    ASSERT_NE(controller->getPresetController(), nullptr);
    EXPECT_EQ(controller->findSubController("locationPresets"), controller->getPresetController());
    EXPECT_EQ(controller->findSubController("presets"), nullptr);
    UValue* presets = controller->getPresetController()->findValue("preset list");
    ASSERT_NE(presets, nullptr);
    ASSERT_NE(openView(), nullptr);
    // The order matters: between two matches comes a node without a preset, so the mark has to be
    // removed and set again, and the last case removes it once more.
    const struct
    {
        const char* path;
        int32 preset;
    } cases[] = {
        {"Library/Drums", 0},
        {"Samples", 1}, // letter case does not count
        {"Projects/Song", -1},
        {"Library/Drums", 0},
        {"Projects", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        select(c.path);
        EXPECT_EQ(presets->getValue(), c.preset);
        // Compares with the last part of the path: "Library/Drums" has its slash at 7 and gives
        // "Drums" from 8. In "Samples" rfind finds nothing, and npos + 1 wraps to 0, which takes
        // the whole text.
        EXPECT_EQ(selected(), std::string(c.path).substr(std::string(c.path).rfind('/') + 1))
            << "marking the preset does not apply it";
    }
}

// The menu shows a value of the controller's presets, and a window may close in any order. Here
// the controller is released while the menu still exists.
TEST_F(MediaTreeControllerTest, APresetMenuThatOutlivesItsControllerLetsGoOfItsValue)
{
    std::vector<MediaTreeController::Location> one(1);
    one[0].path = u"Samples";
    one[0].name = u"Samples";
    controller->setLocations(&one);
    ASSERT_NE(openView(), nullptr);
    select("Samples");
    FViewNode node(FViewNode::kView, MediaTreeController::kPresetMenuName, nullptr, URect(0, 0, 120, 20));
    UView* menu = controller->createView(MediaTreeController::kPresetMenuName, &node);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(controller->getPresetMenu(), menu);
    EXPECT_EQ(textOf(menu->getTitle()), "Samples") << "the location's title";
    // The steps of TearDown, done early so that the controller goes before the menu.
    controller->removeDependent(&heard);
    closeWindow();
    controller->releaseRef();
    // The menu goes last: it must not give anything back to the controller.
    menu->releaseRef();
    // Gives TearDown a controller to work on; the old pointer is no longer valid.
    controller = new MediaTreeController(&states);
}

// The other order: the menu goes first, and the controller, which keeps a pointer to it for the
// title, has to drop that pointer.
TEST_F(MediaTreeControllerTest, APresetMenuClosedBeforeItsControllerIsForgotten)
{
    std::vector<MediaTreeController::Location> one(1);
    one[0].path = u"Samples";
    one[0].name = u"Samples";
    controller->setLocations(&one);
    ASSERT_NE(openView(), nullptr);
    select("Samples");
    FViewNode node(FViewNode::kView, MediaTreeController::kPresetMenuName, nullptr, URect(0, 0, 120, 20));
    UView* menu = controller->createView(MediaTreeController::kPresetMenuName, &node);
    ASSERT_NE(menu, nullptr);
    menu->releaseRef();
    EXPECT_EQ(controller->getPresetMenu(), nullptr);
    // A new selection retitles the menu, which is gone.
    select("Library/Drums");
    EXPECT_EQ(selected(), "Drums");
}

// Stores the current location as a preset, reads back what was stored, then moves away and chooses
// the preset to come back.
TEST_F(MediaTreeControllerTest, AStoredPresetHoldsThePathAndChoosingItNavigatesThere)
{
    std::vector<MediaTreeController::Location> none;
    // An empty list is enough to get a preset controller; the presets stored later are added to
    // it.
    controller->setLocations(&none);
    ASSERT_NE(openView(), nullptr);
    select("Library/Drums/Kicks");
    std::string proposed;
    // Answers the name dialog without showing it. The lambda refers to the local proposed, so the
    // former runner is put back as soon as the preset has been stored.
    UCommonDialog::TextRunner before = UCommonDialog::setTextRunner(
        [&proposed](const char16*, const char16*, const char16* initial, Veltraxon::String& out)
        {
            proposed = textOf(Veltraxon::String(initial));
            // Confirms with an empty name. The preset is then called by its whole path and not by
            // the proposed "Kicks".
            out = u"";
            return true;
        });
    auto* presets = static_cast<UPresetListValue*>(controller->getPresetController()->findValue("preset list"));
    EXPECT_TRUE(presets->storePreset(nullptr));
    UCommonDialog::setTextRunner(before);
    EXPECT_EQ(proposed, "Kicks") << "the last title component";
    FPresetList* list = controller->getLocationList();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(textOf(Veltraxon::String(list->getName(0))), "Library/Drums/Kicks") << "an empty answer";
    CmObject* object = list->getObject(0);
    ASSERT_TRUE(object && object->isA("FAttributes"));
    Veltraxon::String stored;
    ASSERT_TRUE(static_cast<FAttributes*>(object)->getString("path", stored));
    EXPECT_EQ(textOf(stored), "Library/Drums/Kicks");
    select("Samples");
    // Samples has no preset, so the value stands at -1 and setting it to 0 is a real change.
    EXPECT_EQ(presets->getValue(), -1);
    presets->setValue(0);
    EXPECT_EQ(selected(), "Kicks");
}

// With the switch on, a node stays when something below it is scanned. Samples goes because it is
// excluded; the Projects branch goes because no node in it has a folder at all.
TEST_F(MediaTreeControllerTest, HidingExcludedFoldersHidesNodesWithoutFolders)
{
    auto* documents = new DocumentsNode;
    tree.projects->addChild(documents);
    auto* poolOwner = new CmObject;
    auto* pool = new PoolNode(poolOwner, nullptr);
    poolOwner->releaseRef();
    tree.song->addChild(pool);
    ASSERT_NE(openView(), nullptr);
    // isShown needs loaded entries, and the two nodes added above get theirs here.
    openAll();
    states.excludeFolder(folderOf(tree.samples), false);
    deliver();
    for (Node* node : std::vector<Node*>{tree.library, tree.samples, tree.projects, tree.song, documents, pool})
        EXPECT_TRUE(isShown(node)) << textOf(node->getName()) << ": everything shows while the switch is off";
    // Listens to the value itself, as a check box bound to it would; heard listens to the
    // controller.
    Announcements values;
    controller->findValue("hideExcluded")->addDependent(&values);
    controller->setHideExcluded(true);
    // The value's notice is deferred, so it is brought about before the dependent is taken off
    // again.
    FDependencies::instance()->flushDeferred(controller->findValue("hideExcluded"));
    controller->findValue("hideExcluded")->removeDependent(&values);
    EXPECT_TRUE(controller->isHideExcluded());
    EXPECT_FALSE(values.codes.empty()) << "the value tells its dependents";
    EXPECT_TRUE(isShown(tree.library));
    EXPECT_TRUE(isShown(tree.drums));
    EXPECT_FALSE(isShown(tree.samples)) << "excluded";
    for (Node* node : std::vector<Node*>{tree.projects, tree.song, documents, pool})
        EXPECT_FALSE(isShown(node)) << textOf(node->getName()) << " has no folder";
    controller->setHideExcluded(false);
    EXPECT_TRUE(isShown(pool));
}

// One run through the toggle, with the number of alerts as the measure: 1 after the cancelled
// click, 2 after Keep, still 2 after including and excluding again, and 3 once nothing is kept any
// more.
TEST_F(MediaTreeControllerTest, TheRemovalAlertCancelledChangesNothingAndATickedAnswerIsReused)
{
    ASSERT_NE(openView(), nullptr);
    openAll();
    MediaTreeInformer* tested = informer();
    // Cancel: the folder stays in, nothing is remembered.
    treeAlertAnswer = 3;
    // Ticked on purpose: together with Cancel the tick must not store an answer.
    treeAlertTicks = true;
    EXPECT_FALSE(tested->toggleScan(tree.samples)) << "a cancelled click is not handled";
    ASSERT_EQ(treeAlerts.size(), 1u);
    EXPECT_EQ(treeAlerts[0].text, u"Remove From Database:\n" + utf16Of(Veltraxon::String(folderOf(tree.samples).c_str())) + u" ?");
    EXPECT_EQ(treeAlerts[0].buttons, u"Keep|Remove|Cancel|");
    EXPECT_NE(stateOf(tree.samples), kScanExcluded);
    EXPECT_EQ(MediaTreeInformer::getRememberedAnswer(), 0);
    EXPECT_FALSE(MediaTreeInformer::isAnswerKept());
    // Keep, ticked: excluded, and the answer is kept for the next time.
    treeAlertAnswer = 1;
    EXPECT_TRUE(tested->toggleScan(tree.samples));
    EXPECT_EQ(treeAlerts.size(), 2u);
    EXPECT_EQ(stateOf(tree.samples), kScanExcluded);
    // An excluded folder is included again without asking.
    EXPECT_TRUE(tested->toggleScan(tree.samples));
    EXPECT_EQ(treeAlerts.size(), 2u);
    EXPECT_NE(stateOf(tree.samples), kScanExcluded);
    // Excluding again asks no more and takes the kept answer.
    treeAlertAnswer = 3;
    // The alert is set to Cancel by now. If it were raised, the click would be refused and the
    // count would be 3, so success shows that the kept answer was used.
    EXPECT_TRUE(tested->toggleScan(tree.samples));
    EXPECT_EQ(treeAlerts.size(), 2u);
    EXPECT_EQ(stateOf(tree.samples), kScanExcluded);
    // Without the tick every exclusion asks.
    MediaTreeInformer::setRememberedAnswer(2, false);
    treeAlertTicks = false;
    treeAlertAnswer = 1;
    EXPECT_TRUE(tested->toggleScan(tree.keys));
    EXPECT_EQ(treeAlerts.size(), 3u);
    EXPECT_EQ(stateOf(tree.keys), kScanExcluded);
    // The last answer is remembered even without the tick, 1 in place of the 2 set above, but it
    // does not keep the next question from being asked.
    EXPECT_EQ(MediaTreeInformer::getRememberedAnswer(), 1);
    // A node without folders has nothing to toggle.
    EXPECT_FALSE(tested->toggleScan(tree.projects));
    EXPECT_EQ(treeAlerts.size(), 3u);
}

// Excluding Kicks alone makes Drums and Library mixed, since both still have scanned folders below
// them. A click on a mixed node includes and does not exclude, so no alert is raised.
TEST_F(MediaTreeControllerTest, AMixedNodeIsIncludedAgainByOneClickInTheScanColumn)
{
    ASSERT_NE(openView(), nullptr);
    openAll();
    states.excludeFolder(folderOf(tree.kicks), false);
    deliver();
    MediaTreeInformer* tested = informer();
    EXPECT_TRUE(tested->summaryOf(tree.library).mixed);
    EXPECT_TRUE(tested->summaryOf(tree.drums).mixed);
    EXPECT_TRUE(tested->summaryOf(tree.kicks).allExcluded);
    // A click in the name column or a double click is no toggle.
    GTreeEntry* drums = entryOf(tree.library);
    // The last argument tells a double click from a single one: 1 here would be refused even in
    // the right column.
    EXPECT_FALSE(tested->onCellClick(drums, URect(), MediaTreeController::kNodeColumn, viewer(), 0));
    EXPECT_FALSE(tested->onCellClick(drums, URect(), MediaTreeController::kScanColumn, viewer(), 1));
    EXPECT_EQ(stateOf(tree.kicks), kScanExcluded);
    // The entry is that of the Library node, two levels above Kicks, so the change has to reach
    // further than the direct children.
    EXPECT_TRUE(tested->onCellClick(drums, URect(), MediaTreeController::kScanColumn, viewer(), 0));
    // Summaries are cached and dropped when the scan notice arrives. Without this the two checks
    // of the summaries below would read the old ones.
    deliver();
    EXPECT_TRUE(treeAlerts.empty()) << "including asks nothing";
    EXPECT_NE(stateOf(tree.kicks), kScanExcluded) << "the whole subtree is scanned again";
    EXPECT_FALSE(tested->summaryOf(tree.library).mixed);
    EXPECT_FALSE(tested->summaryOf(tree.kicks).allExcluded) << "the notice dropped the cached summary";
    // Clicks select only in the name column.
    EXPECT_TRUE(tested->acceptsClickInColumn(MediaTreeController::kNodeColumn));
    EXPECT_FALSE(tested->acceptsClickInColumn(MediaTreeController::kScanColumn));
}

// Paints the tree once through the recorder and then finds each node's box by the top of its row.
// A mixed node is ticked in the mixed colour, an excluded one is empty, and a node without folders
// has no box.
TEST_F(MediaTreeControllerTest, TheScanBoxesShowWhatTheScanTakes)
{
    openWindow();
    openAll();
    states.excludeFolder(folderOf(tree.kicks), false);
    states.excludeFolder(folderOf(tree.samples), false);
    deliver();
    CheckBoxRecorder recorder(UScheme::getDefault());
    // In place just for the one painting. The recorder is a local object, so it has to be taken
    // off again before the test ends.
    UScheme::setCurrent(&recorder);
    // Makes the whole view due for painting, so that the recorder sees the boxes of all visible
    // rows and not just those that changed.
    viewer()->invalidate();
    window->updateNow(false);
    UScheme::setCurrent(nullptr);
    auto boxOf = [&](Node* node) -> const CheckBoxRecorder::Box*
    {
        // A row and the cells in it start at the same height, which is what ties a recorded box to
        // its node.
        const int32 top = viewer()->rowToY(viewer()->rowOfEntry(entryOf(node)));
        for (const CheckBoxRecorder::Box& box : recorder.boxes)
            if (box.top == top) return &box;
        return nullptr;
    };
    const uint32 mixedColor = UColor(MediaTreeInformer::kMixedColor).getRGB();
    const uint32 plainColor = UColor(MediaTreeInformer::kPlainColor).getRGB();
    const struct
    {
        Node* node;
        bool drawn;
        bool checked;
        uint32 color;
    } cases[] = {
        {tree.library, true, true, mixedColor}, {tree.drums, true, true, mixedColor},
        {tree.kicks, true, false, plainColor},  {tree.keys, true, true, plainColor},
        {tree.samples, true, false, plainColor}, {tree.projects, false, false, 0},
        {tree.song, false, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(textOf(c.node->getName()));
        const CheckBoxRecorder::Box* box = boxOf(c.node);
        ASSERT_EQ(box != nullptr, c.drawn);
        // Nothing more to compare for nodes that rightly have no box; a missing one has already
        // stopped the test above.
        if (!box) continue;
        EXPECT_EQ(box->size, 13);
        EXPECT_EQ(box->checked, c.checked);
        EXPECT_EQ(box->color, c.color);
    }
}

// Rescan acts on the selected location, Refresh on the view as a whole. Both are answered as
// available and handled with 1 in any case, so whether something happened can be told only from
// the codes heard.
TEST_F(MediaTreeControllerTest, RescanNeedsALocationWhileRefreshIsAlwaysAnnounced)
{
    EXPECT_EQ(answerOf("Browser", "Refresh", true), 1);
    EXPECT_EQ(answerOf("Browser", "Rescan", true), 1);
    EXPECT_EQ(answerOf("Browser", "Other", true), 0);
    ASSERT_NE(openView(), nullptr);
    EXPECT_EQ(answerOf("Browser", "Rescan", false), 1);
    EXPECT_TRUE(heard.codes.empty()) << "no location, no rescan";
    EXPECT_EQ(answerOf("Browser", "Refresh", false), 1);
    EXPECT_EQ(heard.codes, std::vector<int32>{102});
    select("Library/Drums");
    // Brings about the 100 that the selection deferred and throws it away, so the lists below hold
    // command codes alone.
    FDependencies::instance()->flushDeferred(controller);
    heard.codes.clear();
    // A node that rebuilds itself keeps its entry; another one's entry loads
    // its children again.
    tree.drums->refreshAnswer = true;
    EXPECT_EQ(answerOf("Browser", "Rescan", false), 1);
    EXPECT_EQ(tree.drums->refreshes, 1);
    // Rescan refreshes the node once and sends its own code, without the 102 of a refresh.
    EXPECT_EQ(heard.codes, std::vector<int32>{101});
    tree.drums->refreshAnswer = false;
    GTreeEntry* kicksBefore = entryOf(tree.kicks);
    ASSERT_NE(kicksBefore, nullptr);
    EXPECT_EQ(answerOf("Browser", "Refresh", false), 1);
    EXPECT_EQ(tree.drums->refreshes, 2);
    EXPECT_NE(entryOf(tree.kicks), nullptr) << "reloaded";
    // The list was not cleared in between, so the 101 of the rescan is still in front.
    EXPECT_EQ(heard.codes, (std::vector<int32>{101, 102}));
}

// Selecting changes the location at once but tells of it later, so a dependent hears 100 only
// after a flush.
TEST_F(MediaTreeControllerTest, TheLocationNoticeIsAlwaysDeferred)
{
    ASSERT_NE(openView(), nullptr);
    select("Samples");
    EXPECT_TRUE(heard.codes.empty()) << "not told at once";
    FDependencies::instance()->flushDeferred(controller);
    EXPECT_EQ(heard.codes, std::vector<int32>{100});
    // Focusing is the controller's own change: no notice.
    heard.codes.clear();
    controller->setFocusMode(true);
    FDependencies::instance()->flushDeferred(controller);
    EXPECT_TRUE(heard.codes.empty());
}

TEST_F(MediaTreeControllerTest, ATypedNameThatWouldLeaveTheFolderIsRefused)
{
    ASSERT_NE(openView(), nullptr);
    openAll();
    GTreeEntry* entry = entryOf(tree.drums);
    // A slash would name a place in another folder, "." is the folder itself and ".." its parent;
    // an empty text is no name.
    for (const char16* refused : {u"a/b", u".", u"..", u"/", u""})
    {
        EXPECT_FALSE(informer()->renameObject(entry, refused)) << textOf(Veltraxon::String(refused));
        // The informer refuses before it asks the node, so the count of renames stays at 0.
        EXPECT_EQ(tree.drums->renames, 0);
        EXPECT_EQ(textOf(tree.drums->getName()), "Drums");
    }
    // Just the whole name ".." is refused; dots at the end of a longer name are allowed.
    EXPECT_TRUE(informer()->renameObject(entry, u"Snares.."));
    EXPECT_EQ(textOf(tree.drums->getName()), "Snares..");
    // A node that cannot rename keeps its name.
    tree.keys->refuseRename = true;
    EXPECT_FALSE(informer()->renameObject(entryOf(tree.keys), u"Pianos"));
    EXPECT_EQ(textOf(tree.keys->getName()), "keys");
}

// Follows a scan change from the notice to the nodes. A summary lives in its node's display
// buffer, so a null buffer shows that it was dropped and a pointer that it is still cached.
TEST_F(MediaTreeControllerTest, ScanNoticesDropTheSummariesOfTheNodesBelowAndComeInOneMessage)
{
    ASSERT_NE(openView(), nullptr);
    openAll();
    for (Node* node : std::vector<Node*>{tree.library, tree.drums, tree.kicks, tree.keys, tree.samples})
        informer()->summaryOf(node);
    // Two batches before the GUI thread looks: neither is lost.
    states.excludeFolder(folderOf(tree.drums), false);
    states.excludeFolder(folderOf(tree.samples), false);
    EXPECT_NE(tree.kicks->getDisplayBuffer(), nullptr) << "nothing is touched off the GUI thread's turn";
    // Picks out the message by its name for the two calls below: the first removes it, and the
    // second finds no other, though two folders were changed.
    FMessage waiting(MediaTreeController::kChangedPathsMessage);
    EXPECT_TRUE(FMessenger::instance()->cancelMessages(static_cast<CmObject*>(controller), &waiting)) << "the notice is posted";
    EXPECT_FALSE(FMessenger::instance()->cancelMessages(static_cast<CmObject*>(controller), &waiting)) << "once for both batches";
    // The cancelled message's paths still wait: the next notice takes them.
    states.excludeFolder(folderOf(tree.keys), false);
    // One notice, posted for keys, carries the paths of Drums and Samples along, which had lost
    // theirs to the cancelling.
    deliver();
    EXPECT_EQ(tree.drums->getDisplayBuffer(), nullptr);
    EXPECT_EQ(tree.kicks->getDisplayBuffer(), nullptr) << "below a changed folder";
    EXPECT_EQ(tree.samples->getDisplayBuffer(), nullptr);
    EXPECT_EQ(tree.keys->getDisplayBuffer(), nullptr);
    EXPECT_TRUE(informer()->summaryOf(tree.kicks).allExcluded);
    // A node without a folder of its own sums up the folders below it: its
    // summary goes with theirs.
    auto* beats = new TestFolder(u"Beats", folder.at("Samples"));
    tree.song->addChild(beats);
    // addChild changes the node's list alone; reloading gives the new child its entry.
    ASSERT_TRUE(tree.song->reload());
    ASSERT_NE(entryOf(beats), nullptr);
    // Beats lies in the Samples folder and is the one folder below Projects, so excluding Samples
    // excludes everything Projects sums up.
    EXPECT_TRUE(informer()->summaryOf(tree.projects).allExcluded) << "Samples is out";
    states.includeFolder(folderOf(tree.samples), false);
    deliver();
    EXPECT_EQ(tree.projects->getDisplayBuffer(), nullptr);
    EXPECT_FALSE(informer()->summaryOf(tree.projects).allExcluded);
    // Once the controller goes, notices find nothing to do.
    controller->removeDependent(&heard);
    closeWindow();
    controller->releaseRef();
    controller = new MediaTreeController(&states);
    // A notice sent after the old controller has gone. The new one listens to the same states but
    // has no root node yet.
    states.includeFolder(folderOf(tree.drums), false);
    deliver();
}

// Checks that a change made through a node also reaches its entry: inserting, walking, removing
// and closing.
TEST_F(MediaTreeControllerTest, TheNodesKeepTheirEntriesInStep)
{
    ASSERT_NE(openView(), nullptr);
    openAll();
    GTreeEntry* library = entryOf(tree.library);
    auto* snares = new TestFolder(u"Snares", folder.at("Library/Snares"));
    // The test still holds its own reference after insertChild and gives it up below. A node
    // passed to addChild is left to its parent.
    EXPECT_TRUE(tree.library->insertChild(snares, false));
    EXPECT_EQ(snares->getParent(), tree.library);
    EXPECT_NE(entryOf(snares), nullptr);
    // Drums and keys from the start, and Snares.
    EXPECT_EQ(library->countSubEntries(false), 3);
    snares->releaseRef();
    // A child inserted below an entry never filled comes with its siblings.
    auto* loops = new TestFolder(u"Loops", folder.at("Samples/Loops"));
    tree.samples->addChild(new TestFolder(u"Hats", folder.at("Samples/Hats")));
    GTreeEntry* samples = entryOf(tree.samples);
    controller->getTree()->refreshEntry(samples);
    // Together with clearing the flag this puts the entry into the state of one that was never
    // loaded, although Hats is already in the node's list.
    samples->removeAllSubEntries();
    samples->setFlags(GTreeEntry::kFilled, false);
    EXPECT_TRUE(tree.samples->insertChild(loops, true));
    EXPECT_EQ(samples->countSubEntries(false), 2) << "Hats and Loops";
    loops->releaseRef();
    // The iterator answers the nodes of the loaded children.
    SubNodesIterator* walk = tree.library->childEntries();
    ASSERT_NE(walk, nullptr);
    std::vector<std::string> names;
    while (CmObject* object = walk->next())
        names.push_back(textOf(static_cast<Node*>(object)->getName()));
    // The iterator belongs to whoever asked for it.
    delete walk;
    EXPECT_EQ(names, (std::vector<std::string>{"Drums", "keys", "Snares"}));
    EXPECT_EQ(tree.kicks->childEntries(), nullptr) << "no loaded children";
    // Removing the selected node selects its parent first.
    select("Library/Drums/Kicks");
    EXPECT_TRUE(tree.kicks->remove());
    EXPECT_EQ(entryOf(tree.kicks), nullptr);
    // The selection is moved before the entry goes, so it does not point to a removed one.
    EXPECT_EQ(selected(), "Drums");
    EXPECT_TRUE(tree.drums->expand(false));
    EXPECT_FALSE(entryOf(tree.drums)->hasFlags(GTreeEntry::kOpen));
    auto* lonely = new TestFolder(u"Lonely", "");
    EXPECT_FALSE(lonely->update()) << "in no tree";
    lonely->releaseRef();
}

// Inserting below an entry that was never filled loads the listed children first. If the inserted
// node is one of them under another object, a second entry would show the folder twice; the
// folders decide this, since both nodes are called "Loops".
TEST_F(MediaTreeControllerTest, ANodeInsertedBelowAnEntryNeverFilledIsNotShownTwice)
{
    ASSERT_NE(openView(), nullptr);
    openAll();
    // The parent already holds a "Loops" node (listed) when another one is
    // inserted; "" is a node without folder, as a project's is.
    struct Case
    {
        const char* what;
        Node* parent;
        const char* listed;
        const char* inserted;
        // True where the folders differ, so that both nodes belong in the tree side by side.
        bool shownTwice;
    };
    const Case cases[] = {
        {"the same folder", tree.samples, "Samples/Loops", "Samples/Loops", false},
        {"neither has a folder", tree.song, "", "", false},
        {"another folder", tree.keys, "Samples/Loops", "keys/Loops", true},
        {"only the listed one has a folder", tree.kicks, "Samples/Loops", "", true},
        {"only the inserted one has a folder", tree.library, "", "Samples/Loops", true},
    };
    // An empty text has to stay empty: folder.at would turn it into a path, and the node would
    // have a folder after all.
    auto folderAt = [this](const char* sub) { return *sub ? folder.at(sub) : std::string(); };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* parent = static_cast<ContainerNode*>(c.parent);
        parent->addChild(new TestFolder(u"Loops", folderAt(c.listed)));
        GTreeEntry* entry = entryOf(parent);
        ASSERT_NE(entry, nullptr);
        // Refreshed, emptied and marked as not filled, so the next insertion has to load the
        // listed child by itself.
        controller->getTree()->refreshEntry(entry);
        entry->removeAllSubEntries();
        entry->setFlags(GTreeEntry::kFilled, false);
        auto* made = new TestFolder(u"Loops", folderAt(c.inserted));
        EXPECT_TRUE(parent->insertChild(made, true));
        // The listed children and, if the folders differ, the inserted one. Samples lists one
        // child, so its count must be 1; listed and inserted the other way it would be 2.
        EXPECT_EQ(entry->countSubEntries(false), parent->getChildList().count() + (c.shownTwice ? 1 : 0));
        made->releaseRef();
    }
}

TEST_F(MediaTreeControllerTest, TheContextMenuEndsWithRefreshAndRescanAndIsRefusedToApplyOnlyBrowsers)
{
    ASSERT_NE(openView(), nullptr);
    select("Library/Drums");
    // The node adds "Reveal" of its own, which the controller sets apart from its two commands
    // with a separator.
    tree.drums->withMenuItem = true;
    auto* menu = new UMenu;
    controller->buildContextMenu(menu, tree.drums);
    std::vector<std::string> titles;
    for (int32 i = 0; i < menu->getItemCount(); ++i)
        titles.push_back(textOf(Veltraxon::String(menu->getItem(i)->getTitle())));
    EXPECT_EQ(titles, (std::vector<std::string>{"Reveal", "~-~", "Refresh", "Rescan"}));
    menu->releaseRef();
    auto* empty = new UMenu;
    controller->buildContextMenu(empty, nullptr);
    EXPECT_EQ(empty->getItemCount(), 0) << "nothing without a node";
    FMessage message("ContextMenu");
    message.setObject("Menu", empty, 0);
    // The message is built up step by step, so that each answer follows from the last change: -1
    // without "Where", -1 again with kApplyOnly, and 2 once the flag is off and a base view is
    // given.
    EXPECT_EQ(GCommandManager::ask(controller, message), -1) << "no \"Where\"";
    message.setInt("Where", 0);
    controller->setFlags(MediaTreeController::kApplyOnly);
    EXPECT_EQ(GCommandManager::ask(controller, message), -1);
    controller->setFlags(0);
    message.setObject("BaseView", container, 0);
    EXPECT_EQ(GCommandManager::ask(controller, message), 2) << "another view";
    empty->releaseRef();
}

TEST_F(MediaTreeControllerTest, DropsAndDeletionsGoToTheNodesAndTheTreeFollowsWhatTheyDid)
{
    ASSERT_NE(openView(), nullptr);
    openAll();
    MediaTreeInformer* tested = informer();
    CmObject dragged;
    // A question without an object already sets the drop node, and prepareInsert later uses the
    // node from the last question.
    EXPECT_TRUE(tested->canInsert(nullptr, tree.samples)) << "asked first without an object";
    EXPECT_EQ(tested->getDropNode(), tree.samples);
    EXPECT_FALSE(tested->canInsert(&dragged, tree.samples)) << "the node refuses";
    tree.samples->acceptsDrops = true;
    EXPECT_TRUE(tested->canInsert(&dragged, tree.samples));
    CmLinkedList objects;
    // The list must not release its contents: dragged lives on the stack, and the entries in the
    // lists below belong to the tree.
    objects.ownership = 0;
    objects.add(&dragged);
    CmLinkedList inserted;
    EXPECT_TRUE(tested->prepareInsert(objects, inserted));
    EXPECT_TRUE(inserted.isEmpty()) << "the tree adds no entries itself";
    ASSERT_EQ(tree.samples->dropped.size(), 1u);
    EXPECT_EQ(tree.samples->dropped[0], &dragged);
    // Entries dragged within the tree go to the node too, and stay where
    // they are until the disk says otherwise.
    CmLinkedList moving;
    moving.ownership = 0;
    moving.add(entryOf(tree.kicks));
    EXPECT_TRUE(tested->moveEntries(moving, entryOf(tree.samples)));
    ASSERT_EQ(tree.samples->dropped.size(), 2u);
    // The node is handed the dragged node, not the entry that was in the list.
    EXPECT_EQ(tree.samples->dropped[1], tree.kicks);
    EXPECT_EQ(entryOf(tree.kicks)->getParentEntry(), entryOf(tree.drums));
    // Deleting: what a node keeps stays, what it deleted leaves the tree.
    CmLinkedList entries;
    entries.ownership = 0;
    entries.add(entryOf(tree.keys));
    // -1 as no node deleted anything, and the entry stays.
    EXPECT_EQ(tested->deleteEntries(entries), -1);
    EXPECT_NE(entryOf(tree.keys), nullptr);
    tree.keys->deletes = true;
    entries.add(entryOf(tree.samples));
    // Of the two entries keys goes and Samples, which does not delete, stays, so a refusal does
    // not hold back the others.
    EXPECT_EQ(tested->deleteEntries(entries), 1);
    EXPECT_EQ(entryOf(tree.keys), nullptr);
    EXPECT_NE(entryOf(tree.samples), nullptr);
}

TEST_F(MediaTreeControllerTest, EditCommandsGoToTheTreeViewer)
{
    ASSERT_NE(openView(), nullptr);
    openAll();
    // The command is offered only with a selection, as the viewer has nothing to delete otherwise.
    EXPECT_EQ(answerOf("Edit", "Delete", true), 0) << "nothing selected";
    select("Library/keys");
    EXPECT_EQ(answerOf("Edit", "Delete", true), 1);
    tree.keys->deletes = true;
    EXPECT_GT(answerOf("Edit", "Delete", false), 0);
    EXPECT_EQ(entryOf(tree.keys), nullptr) << "the node deleted itself and its entry went";
}

TEST_F(MediaTreeControllerTest, TheSkinsTreeColoursReplaceTheInformersOnlyWhereNamed)
{
    UScheme* scheme = UScheme::getDefault();
    const char* const names[] = {"mbTreeSelectBackColor", "mbTreeLineColor", "browserText", "mbCommonMvBackColor"};
    UColor probe;
    // The comparison needs a scheme without these names, or the plain informer would have been
    // coloured by them too.
    for (const char* name : names)
        ASSERT_FALSE(scheme->findColor(name, probe)) << name << ": the plain scheme names none";
    // Made before the colours are set. The informer takes them over when its controller is
    // constructed, so this one keeps its own as the measure.
    auto* plain = new MediaTreeController(&states);
    auto* plainInformer = static_cast<MediaTreeInformer*>(plain->getViewer()->getInformer());
    scheme->setColorEntry("mbTreeSelectBackColor", UColor(uint32(0x102030)));
    scheme->setColorEntry("mbTreeLineColor", UColor(uint32(0x405060)));
    scheme->setColorEntry("browserText", UColor(uint32(0x708090)));
    scheme->setColorEntry("mbCommonMvBackColor", UColor(uint32(0xA0B0C0)));
    auto* skinned = new MediaTreeController(&states);
    auto* informer = static_cast<MediaTreeInformer*>(skinned->getViewer()->getInformer());
    EXPECT_EQ(informer->getColor(1).getRGB(), 0x102030u) << "selection background";
    EXPECT_EQ(informer->getColor(5).getRGB(), 0x405060u) << "tree lines";
    EXPECT_EQ(informer->getColor(8).getRGB(), plainInformer->getColor(8).getRGB()) << "not named: kept";
    EXPECT_EQ(informer->getFont().getColor().getRGB(), 0x708090u);
    EXPECT_EQ(informer->getBrush().getColor().getRGB(), 0xA0B0C0u);
    // The default scheme is shared with the other tests, so the names are taken out again.
    for (const char* name : names)
        scheme->setNamedColor(name, nullptr);
    for (MediaTreeController* each : {plain, skinned})
    {
        FDependencies::instance()->cancelDeferred(each);
        each->releaseRef();
    }
}

// A copy takes over the settings and the path, but neither the tree nor the root node. A root is
// tied to one controller, and sharing it would take it away from the one copied from.
TEST_F(MediaTreeControllerTest, TheClassIsRegisteredAndACopyHasATreeOfItsOwn)
{
    CmObject* made = FClassRegistry::instance()->createInstance("WzMedia::MediaTreeController");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->className(), "WzMedia::MediaTreeController");
    EXPECT_TRUE(made->isA("CmObject"));
    made->releaseRef();
    controller->setHideExcluded(true);
    ASSERT_NE(openView(), nullptr);
    select("Samples");
    auto* copy = static_cast<MediaTreeController*>(controller->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getTree(), controller->getTree());
    EXPECT_TRUE(copy->isHideExcluded());
    EXPECT_STREQ(copy->getPath().text8(), "Samples");
    EXPECT_EQ(copy->getRootNode(), nullptr) << "a root knows one controller";
    EXPECT_EQ(tree.root->getTreeController(), controller);
    copy->releaseRef();
    // Releasing the copy must not undo the root's tie to the first controller.
    EXPECT_EQ(tree.root->getTreeController(), controller);
}

} // namespace
