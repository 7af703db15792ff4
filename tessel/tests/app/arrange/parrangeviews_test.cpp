// The project window's drop zones and holders: which drags they take, what a
// drop changes, and what they tell the controller that made them.

#include "app/arrange/iarrangeviewowner.h"
#include "app/arrange/parrangeviews.h"
#include "base/actions/gactionprocessor.h"
#include "gui/application/gdocument.h"
#include "gui/editing/gselection.h"
#include "gui/views/udragpack.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtransposeplayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// An event that answers a root key and a tempo of its own choosing.
class ArrangeDropEvent : public MEvent
{
public:
    ArrangeDropEvent(int32 rootKey, double tempo) : rootKey(rootKey), tempo(tempo) {}
    CmObject* clone() const override { return new ArrangeDropEvent(rootKey, tempo); }
    void setStart(double) override {}
    double getStart() const override { return 0.0; }
    void setLength(double) override {}
    double getLength() const override { return 0.0; }
    int32 getRootKey() const override { return rootKey; }
    bool getOriginalTempo(double* out) const override
    {
        // Zero or less stands for no tempo: the call fails and leaves the caller's variable
        // untouched. An event built with (60, 0.0) therefore offers a key but no tempo, and one
        // built with (-1, 93.5) offers a tempo but no key that a drop accepts.
        if (tempo <= 0.0) return false;
        *out = tempo;
        return true;
    }
    int32 rootKey;
    double tempo;
};

// Stands in for the controller and records what the views tell it. The root starts as null, so a
// view that asks for the project finds none until a test sets one.
class ArrangeViewsOwner : public IArrangeViewOwner
{
public:
    MRoot* getRoot() override { return root; }
    void updateEditorView(bool removeEditors, bool showEditor) override
    {
        updates.push_back({removeEditors, showEditor});
    }
    // Only the address is kept. The view is going away when it makes this call, so tests may
    // compare the pointer but must not follow it.
    void editorViewGone(PEditorView* view) override { goneEditor = view; }
    void inspectorViewGone(PTrackInspectorView* view) override { goneInspector = view; }

    MRoot* root = nullptr;
    std::vector<std::pair<bool, bool>> updates;
    PEditorView* goneEditor = nullptr;
    PTrackInspectorView* goneInspector = nullptr;
};

// A pack whose first item is the given object.
UDragPack* arrangeDrag(CmObject* item)
{
    // The caller releases the pack and, separately, its own reference on the item. A null item
    // leaves the pack empty, which is a different case from having no pack.
    auto* pack = new UDragPack;
    if (item) pack->add(item);
    return pack;
}

const Veltraxon::Rect kArrangeViewFrame(0, 0, 40, 20);
const Veltraxon::Point kArrangeDropPoint(5, 5);

TEST(ArrangeDraggedEvent, FoundInTheItemASelectionOrATransferOnly)
{
    auto* event = new ArrangeDropEvent(60, 0.0);
    auto* selection = new GSelectionList;
    selection->add(event);
    auto* emptySelection = new GSelectionList;
    auto* plain = new CmObject;
    struct Case
    {
        const char* what;
        CmObject* item;
        MEvent* expected;
    };
    // The first two rows must give back the very same event pointer, whether it was dragged bare
    // or inside a selection. The others hold no event to find.
    for (const Case& item : {Case{"event", event, event}, Case{"selection", selection, event},
                             Case{"empty selection", emptySelection, nullptr}, Case{"plain", plain, nullptr},
                             Case{"nothing", nullptr, nullptr}})
    {
        UDragPack* drag = arrangeDrag(item.item);
        EXPECT_EQ(IArrangeViewOwner::getDraggedEvent(drag), item.expected) << item.what;
        drag->releaseRef();
    }
    // A null pack must be answered like an empty one.
    EXPECT_EQ(IArrangeViewOwner::getDraggedEvent(nullptr), nullptr);
    plain->releaseRef();
    emptySelection->releaseRef();
    selection->releaseRef();
    event->releaseRef();
}

// The project's root key lives in the active project.
class RootKeyDropTest : public ::testing::Test
{
protected:
    // The root is built on the document's address, so the document has to stay declared before it.
    // That order also keeps the document alive until the destructor has released the root.
    RootKeyDropTest() : root(new MRoot(&document))
    {
        // The active root is shared by the whole process, so the earlier one is remembered for the
        // destructor.
        before = MProject::instance()->getActiveRoot();
        MProject::instance()->setActiveRoot(root);
    }
    ~RootKeyDropTest() override
    {
        // The earlier root becomes active again before this one is released, so the project never
        // points at a root that this fixture has given up.
        MProject::instance()->setActiveRoot(before);
        root->clearUpdateQueue();
        root->releaseRef();
    }

    GDocument document;
    MRoot* root;
    MRoot* before = nullptr;
};

TEST_F(RootKeyDropTest, AKeyOfZeroIsTakenAndNoneIsRefused)
{
    ArrangeViewsOwner owner;
    // The owner's root stays null here and valid keys are still taken, so this view does not need
    // the owner's project to set the key.
    auto* view = new PRootKeyDropView(&owner, kArrangeViewFrame);
    struct Case
    {
        int32 key;
        bool taken;
    };
    // No row carries 5, so taking 0 shows as a real change. The key then runs 5, 0, 0, 0, 11
    // through the four rows.
    MTransposePlayer::global()->setRootKey(5);
    // 65535 has the same low 16 bits as -1, so a key narrowed to 16 bits too early would make the
    // two look alike. Both must be refused.
    for (const Case& item : {Case{0, true}, Case{-1, false}, Case{65535, false}, Case{11, true}})
    {
        auto* event = new ArrangeDropEvent(item.key, 0.0);
        UDragPack* drag = arrangeDrag(event);
        // Read again in each round because a taken key carries over to the next row. This local
        // hides the fixture's member of the same name, which holds a root.
        const int16 before = MTransposePlayer::global()->getRootKey();
        EXPECT_EQ(view->onDragEnter(kArrangeDropPoint, drag), item.taken) << item.key;
        // Entering and dropping must agree: a drag refused on entry is also dropped here, and has
        // to answer 0 and leave the key alone.
        EXPECT_EQ(view->onDrop(kArrangeDropPoint, drag), item.taken ? 2 : 0) << item.key;
        EXPECT_EQ(MTransposePlayer::global()->getRootKey(), item.taken ? item.key : before) << item.key;
        drag->releaseRef();
        event->releaseRef();
    }
    view->releaseRef();
}

// Unlike the root key fixture, this one leaves the active project alone. The view reaches the root
// through the owner instead.
class TempoDropTest : public ::testing::Test
{
protected:
    TempoDropTest() : root(new MRoot(&document)) { root->markActivated(); }
    ~TempoDropTest() override
    {
        root->clearUpdateQueue();
        root->releaseRef();
    }

    GDocument document;
    MRoot* root;
};

TEST_F(TempoDropTest, ADroppedTempoBecomesTheProjectsInOneUndoStep)
{
    ArrangeViewsOwner owner;
    owner.root = root;
    auto* view = new PTempoDropView(&owner, kArrangeViewFrame);
    MTempoTrackEvent* track = root->getTempoTrackEvent();
    ASSERT_NE(track, nullptr);
    ASSERT_NE(track->eventAt(0), nullptr);
    const float before = track->eventAt(0)->getBpm();
    GActionProcessor* history = root->getActionHistory();
    // Counted first so that the checks below hold whatever the history already contains.
    const int32 steps = history->countUndo();

    auto* event = new ArrangeDropEvent(-1, 93.5);
    UDragPack* drag = arrangeDrag(event);
    EXPECT_TRUE(view->onDragEnter(kArrangeDropPoint, drag));
    EXPECT_EQ(view->onDrop(kArrangeDropPoint, drag), 2);
    // 93.5 is exact in both double and float, so the narrowing loses nothing and an exact
    // comparison is right.
    EXPECT_EQ(track->eventAt(0)->getBpm(), 93.5f);
    // Still one event: the dropped tempo took the place of the one at index 0 and did not join it
    // as a second.
    EXPECT_EQ(track->countEvents(), 1);
    EXPECT_EQ(history->countUndo(), steps + 1);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(track->eventAt(0)->getBpm(), before);

    // Without a project the drop is refused and nothing changes.
    owner.root = nullptr;
    // The same pack was taken a moment ago, so only the missing root can cause this refusal. It
    // also shows that the view asks the owner for the root at each drop and does not keep the
    // first answer.
    EXPECT_EQ(view->onDrop(kArrangeDropPoint, drag), 0);
    EXPECT_EQ(track->eventAt(0)->getBpm(), before);
    drag->releaseRef();
    event->releaseRef();

    // With the root back in place, the missing tempo is the only reason left to refuse the next
    // drag.
    owner.root = root;
    auto* noTempo = new ArrangeDropEvent(60, 0.0);
    drag = arrangeDrag(noTempo);
    EXPECT_FALSE(view->onDragEnter(kArrangeDropPoint, drag));
    EXPECT_EQ(view->onDrop(kArrangeDropPoint, drag), 0);
    // The undo above brought the count back to its start, and neither refused drop may add a step.
    EXPECT_EQ(history->countUndo(), steps);
    drag->releaseRef();
    noTempo->releaseRef();
    view->releaseRef();
}

TEST(ArrangeHolders, TellTheControllerTheyGoAndLeaveTheirChildrenToIt)
{
    // Declared first so that it outlives the views, which call it while they are being released.
    ArrangeViewsOwner owner;
    auto* editor = new PEditorView(&owner, kArrangeViewFrame);
    auto* child = new UView(kArrangeViewFrame);
    editor->addView(child);
    // The holder does not remove the child itself. It asks the controller once, with removeEditors
    // true and showEditor false, and since this owner only records the call, the child keeps its
    // parent.
    editor->removeAllViews();
    ASSERT_EQ(owner.updates.size(), 1u);
    EXPECT_EQ(owner.updates[0], std::make_pair(true, false));
    EXPECT_EQ(child->getParent(), editor);
    EXPECT_EQ(editor->countShownEvents(), 0);
    editor->releaseRef();
    // Compares addresses only; the editor has been released and must not be used.
    EXPECT_EQ(owner.goneEditor, editor);

    auto* inspector = new PTrackInspectorView(&owner, kArrangeViewFrame);
    inspector->releaseRef();
    EXPECT_EQ(owner.goneInspector, inspector);
}

TEST(ArrangeHolders, ClassIdentities)
{
    ArrangeViewsOwner owner;
    auto* tempo = new PTempoDropView(&owner, kArrangeViewFrame);
    auto* key = new PRootKeyDropView(&owner, kArrangeViewFrame);
    auto* editor = new PEditorView(&owner, kArrangeViewFrame);
    EXPECT_STREQ(tempo->className(), "PTempoDropView");
    // isA follows the parent chain, while isTypeOf on the next line accepts only the object's own
    // class.
    EXPECT_TRUE(tempo->isA("UView"));
    EXPECT_FALSE(tempo->isTypeOf("UView"));
    EXPECT_STREQ(key->className(), "PRootKeyDropView");
    EXPECT_TRUE(key->isA("CmObject"));
    EXPECT_FALSE(key->isA("PTempoDropView"));
    EXPECT_STREQ(editor->className(), "PEditorView");
    EXPECT_TRUE(editor->isA("UView"));
    // The copy comes back as a plain CmObject pointer but must still report the derived class. It
    // carries its own reference, released below.
    CmObject* copy = tempo->clone();
    EXPECT_STREQ(copy->className(), "PTempoDropView");
    copy->releaseRef();
    editor->releaseRef();
    key->releaseRef();
    tempo->releaseRef();
}

} // namespace
