#include "tessel/tests/editors/controllers/controllertesting.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "editors/controllers/meditorconstructor.h"
#include "editors/controllers/mwindowfactory.h"
#include "gui/application/gdocument.h"
#include "gui/editing/gselection.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"

#include <gtest/gtest.h>

#include <string>

using namespace ControllerTesting;

namespace
{

// Another editor kind: its own controller class.
class KeyEditController : public MTimeEditController
{
    CM_DECLARE_CLASS_IDENTITY(KeyEditController, MTimeEditController)
};

class WindowFactoryTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        factory = new MTimeWindowFactory("MTimeEditController");
        // A part inside part A, which is no track.
        auto* content = new MListNode(u"Inner");
        inner = new NamedPart(content, u"N");
        insert(parts[0]->getChildNode(), inner);
        content->setRoot(root);
        content->releaseRef();
        innerContext = new MEditContext(*context(u'A'), inner);
    }
    void TearDown() override
    {
        UDesktop::closeAll();
        UWindowManager::instance()->removeFactory(factory);
        factory->releaseRef();
        innerContext->releaseRef();
        unlink(parts[0]->getChildNode(), inner);
        ControllerTest::TearDown();
    }

    // A window of an editor of that class over the contexts, on the desktop.
    UWindow* openEditor(MTimeEditController* editor, const std::vector<MEditContext*>& shown)
    {
        auto* unit = new MEditUnitController(nullptr);
        for (MEditContext* c : shown)
            unit->addContext(c);
        editor->addUnit(unit);
        UWindow* window = editor->createWindow(URect(0, 0, 300, 200), 1);
        editor->releaseRef();
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        return window;
    }
    std::u16string namesOf(const CmContainer& list)
    {
        std::u16string out;
        for (int32 i = 0; i < list.count(); ++i)
            out += static_cast<NamedPart*>(static_cast<MContext*>(list.at(i))->getOwner())->name;
        return out;
    }
    // One stored entry; 0 leaves the key out.
    static void addEntry(FAttributes& state, int64 eventID, int64 parentID)
    {
        auto* entry = new FAttributes;
        if (eventID) entry->setInt64("EventID", eventID);
        if (parentID) entry->setInt64("ParentID", parentID);
        state.queueObject("ContextList", entry);
    }

    MTimeWindowFactory* factory = nullptr;
    NamedPart* inner = nullptr;
    MEditContext* innerContext = nullptr;
};

} // namespace

TEST_F(WindowFactoryTest, OnlyTimeEditorsOfItsOwnKindAreOwnedAndTheyBelongToTheirRoot)
{
    UWindow* editorWindow = openEditor(new MTimeEditController, {context(u'A')});
    UWindow* keyWindow = openEditor(new KeyEditController, {context(u'B')});
    UWindow* emptyWindow = openEditor(new MTimeEditController, {});
    auto* timeOnly = new PTimeEditController;
    UWindow* plainWindow = timeOnly->createWindow(URect(0, 0, 300, 200), 1);
    timeOnly->releaseRef();
    UDesktop::addWindow(plainWindow, UDesktop::kDocumentPlane);
    auto* plainFactory = new MTimeWindowFactory("PTimeEditController");

    EXPECT_STREQ(factory->getID(), "MTimeEditController");
    EXPECT_TRUE(factory->ownsWindow(editorWindow));
    EXPECT_TRUE(factory->ownsWindow(emptyWindow));
    EXPECT_FALSE(factory->ownsWindow(keyWindow)) << "another editor kind";
    EXPECT_FALSE(plainFactory->ownsWindow(plainWindow)) << "no event editor";
    EXPECT_FALSE(factory->ownsWindow(nullptr));
    // The window manager finds the factory for its windows.
    EXPECT_EQ(UWindowManager::instance()->findFactoryForWindow(editorWindow), factory);

    auto* otherRoot = new ViewRoot;
    struct Case
    {
        const char* what;
        UWindow* window;
        CmObject* model;
        bool belongs;
    };
    const Case cases[] = {
        {"its own root", editorWindow, root, true},
        {"another root", editorWindow, otherRoot, false},
        {"a model that is no root", editorWindow, parts[1], false},
        {"no root, a model that is no root", emptyWindow, parts[1], true},
        {"no root, a root", emptyWindow, root, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(factory->ownsWindowForContext(c.window, c.model), c.belongs) << c.what;
    otherRoot->releaseRef();
    UWindowManager::instance()->removeFactory(plainFactory);
    plainFactory->releaseRef();
}

TEST_F(WindowFactoryTest, TheContextListIsStoredForItsOwnRootAndReadBackWithoutStaleEntries)
{
    UWindow* window = openEditor(new MTimeEditController, {context(u'A'), innerContext, context(u'X')});

    // For a foreign model nothing is written.
    auto* otherRoot = new ViewRoot;
    FAttributes foreign;
    EXPECT_FALSE(factory->storeWindow(window, &foreign, otherRoot));
    EXPECT_FALSE(foreign.hasAttribute("ContextList"));
    // Without a model only the window's own attributes.
    FAttributes plain;
    EXPECT_TRUE(factory->storeWindow(window, &plain, nullptr));
    EXPECT_FALSE(plain.hasAttribute("ContextList"));

    FAttributes state;
    ASSERT_TRUE(factory->storeWindow(window, &state, root));
    ASSERT_EQ(state.getListCount("ContextList"), 3);
    struct Stored
    {
        MEvent* event;
        MEvent* parent;
    };
    const Stored expected[] = {{parts[0], nullptr}, {inner, parts[0]}, {parts[7], nullptr}};
    for (const Stored& e : expected)
    {
        FAttributes* entry = state.nextObject("ContextList");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getInt64Value("EventID"), root->assignEventID(e.event));
        EXPECT_EQ(entry->hasAttribute("ParentID"), e.parent != nullptr)
            << "only inside an event that is no track";
        if (e.parent)
        {
            EXPECT_EQ(entry->getInt64Value("ParentID"), root->assignEventID(e.parent));
        }
        entry->releaseRef();
    }
    state.rewindLists();

    // Read back: the contexts lie in the parts' places again.
    CmArray contexts;
    contexts.ownership = 1;
    UWindow* parent = nullptr;
    EXPECT_TRUE(MWindowFactory::restoreContextList(state, root, contexts, parent));
    ASSERT_EQ(namesOf(contexts), u"ANX");
    EXPECT_EQ(static_cast<MEditContext*>(contexts.at(0))->getParent(), trackContexts[0]);
    EXPECT_EQ(static_cast<MEditContext*>(contexts.at(1))->getParent(), context(u'A'));
    EXPECT_EQ(static_cast<MContext*>(contexts.at(2))->getTrack(), tracks[1]);
    // The first enclosing event is a track, and this root has no project
    // window: no parent window.
    EXPECT_EQ(parent, nullptr);
    contexts.removeAll();

    // Editor windows are not reopened from layouts.
    const int32 windows = UDesktop::countWindows();
    state.rewindLists();
    EXPECT_EQ(factory->openWindow(&state, root), nullptr);
    EXPECT_EQ(factory->openWindow(&state, parts[1]), nullptr);
    EXPECT_EQ(UDesktop::countWindows(), windows);
    otherRoot->releaseRef();
}

TEST_F(WindowFactoryTest, ReadingSkipsMissingStaleForeignAndProtectedEntries)
{
    const int64 a = root->assignEventID(parts[0]);
    const int64 b = root->assignEventID(parts[1]);
    const int64 x = root->assignEventID(parts[7]);
    const int64 n = root->assignEventID(inner);
    // An identifier of another project: none of this one's.
    const int64 foreign = a + b + x + n + 1000;

    FAttributes state;
    addEntry(state, 0, a);                              // no event: skipped
    addEntry(state, 0x100000000LL + a, 0);              // beyond the identifiers
    addEntry(state, foreign, 0);                        // no such event here
    addEntry(state, b, 0);                              // removed below
    addEntry(state, n, b);                              // a parent it does not lie in
    addEntry(state, x, 0);                              // on the locked track
    addEntry(state, root->assignEventID(tracks[1]), 0); // the locked track itself
    addEntry(state, a, 0);                              // repeated: both read
    addEntry(state, a, 0);
    parts[1]->retain();
    ASSERT_TRUE(unlink(trackNodes[0], parts[1]));
    tracks[1]->setLockFlag(MEvent::kLocked, true);
    ASSERT_TRUE(tracks[1]->isLocked());

    // Also while the window manager applies a layout the events are checked.
    UWindowManager::instance()->setWorkspaceOperation(true);
    CmArray contexts;
    contexts.ownership = 1;
    UWindow* parent = nullptr;
    EXPECT_TRUE(MWindowFactory::restoreContextList(state, root, contexts, parent));
    UWindowManager::instance()->setWorkspaceOperation(false);
    ASSERT_EQ(contexts.count(), 3);
    EXPECT_EQ(namesOf(contexts), u"NAA");
    // N's place is inside A, whatever the stored parent said.
    EXPECT_EQ(static_cast<MEditContext*>(contexts.at(0))->getParent(), context(u'A'));
    contexts.removeAll();

    tracks[1]->setLockFlag(MEvent::kLocked, false);
    insert(trackNodes[0], parts[1]);
}

namespace
{

// A factory with an editor constructor, which takes contexts from the
// project window's selection.
class SelectionWindowFactory : public MWindowFactory
{
public:
    explicit SelectionWindowFactory(MEditorConstructor* constructor)
        : MWindowFactory("Selection", constructor)
    {
    }
    bool ownsWindow(UWindow*) override { return false; }
    MRoot* getWindowRoot(UWindow*) override { return nullptr; }
    const CmLinkedList* getWindowContexts(UWindow*) override { return nullptr; }
};

bool windowFactoryTestCreate(const CmContainer&, CmContainer&)
{
    return true;
}

} // namespace

TEST_F(WindowFactoryTest, ContextsFromTheProjectWindowsSelectionAreOnlyOfTheConstructorsClass)
{
    auto* constructor = new MTimeEditorConstructor("NamedPart", &windowFactoryTestCreate, nullptr, "test");
    auto* selecting = new SelectionWindowFactory(constructor);
    CmArray contexts;
    contexts.ownership = 1;
    UWindow* parent = nullptr;
    // No project window.
    EXPECT_FALSE(selecting->findContextsFromSelection(root, contexts, parent));

    // The project window: its first unit's event view shows the first track.
    auto* document = new GDocument;
    root->setDocument(document);
    auto* editor = new MTimeEditController;
    auto* unit = new MEditUnitController(nullptr);
    auto* view = new MTimeViewTesting::TestEventView(URect(0, 0, 400, 100));
    unit->addViewer(view);
    view->releaseRef();
    unit->addContext(trackContexts[0]);
    editor->addUnit(unit);
    UWindow* projectWindow = editor->createWindow(URect(0, 0, 300, 200), 1);
    editor->releaseRef();
    projectWindow->setModel(document);
    UDesktop::addWindow(projectWindow, UDesktop::kDocumentPlane);

    // Selected: parts B and D and the track, which the constructor does not edit.
    GSelection* selection = view->getSelection();
    ASSERT_NE(selection, nullptr);
    selection->add(parts[1]);
    selection->add(tracks[0]);
    selection->add(parts[3]);
    ASSERT_TRUE(selecting->findContextsFromSelection(root, contexts, parent));
    EXPECT_EQ(namesOf(contexts), u"BD");
    EXPECT_EQ(static_cast<MEditContext*>(contexts.at(0))->getParent(), trackContexts[0]);
    EXPECT_EQ(parent, projectWindow);
    contexts.removeAll();

    // Nothing selected: the first part the constructor edits in the view.
    selection->removeAll();
    parent = nullptr;
    ASSERT_TRUE(selecting->findContextsFromSelection(root, contexts, parent));
    EXPECT_EQ(namesOf(contexts), u"A");
    contexts.removeAll();

    // A factory without a constructor takes nothing.
    EXPECT_FALSE(factory->findContextsFromSelection(root, contexts, parent));
    UDesktop::closeAll();
    root->setDocument(nullptr);
    document->releaseRef();
    UWindowManager::instance()->removeFactory(selecting);
    selecting->releaseRef();
    constructor->releaseRef();
}
