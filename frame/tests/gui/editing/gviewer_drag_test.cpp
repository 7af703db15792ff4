/*
 * Runs drags against a recording viewer and checks three stages: whether a pack is accepted, what
 * entering and leaving do, and which action a drop produces. The fixtures share the base fixture's
 * viewer and its log, which most checks read back as text. For drops, a callback copies the
 * action's contents into a plain record while the viewer interprets it, since those entries are
 * gone afterwards, and a counted pointer keeps the action itself for a later look. The pool that
 * turns held keys into a move or a copy is set on the viewer class, not on one viewer. Packs made
 * with new are given back with release, while those on the stack simply end with their test.
 */
#include "frame/tests/gui/editing/dragtesting.h"
#include "gui/views/geditmodifierpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace ViewerDragTests
{

using namespace DragTesting;
using Veltraxon::Point;
using Veltraxon::Rect;

// What the viewer heard of the drop's action while it interpreted it.
struct HeardDrop
{
    std::string name;
    // Stays at -1 when the action has no such entry, which keeps a missing value apart from a
    // stored 0.
    int64 lightCopy = -1;
    // The expected points have no negative coordinates, so (-1, -1) marks a point that the action
    // did not carry.
    Point origin{-1, -1};
    Point destination{-1, -1};
    // Both pointers are borrowed and serve to compare addresses. They hold no reference and must
    // not be followed once the pack or the object has gone.
    const CmObject* packSize = nullptr;
    const CmObject* refObject = nullptr;
};

class ViewerDropTest : public DragFixture
{
protected:
    void SetUp() override
    {
        DragFixture::SetUp();
        // Called in the middle of the drop. The two points are copied by value because the action
        // loses them when the drop ends; a failed cast leaves the default in place.
        dragViewer->onAction = [this](GAction& action)
        {
            heard.name = action.getName().text8();
            action.getInt("LightCopy", heard.lightCopy);
            if (auto* p = dynamic_cast<UPoint*>(action.getObject("Origin"))) heard.origin = *p;
            if (auto* p = dynamic_cast<UPoint*>(action.getObject("Destination"))) heard.destination = *p;
            heard.packSize = action.getObject("Pack Size");
            heard.refObject = action.getObject("RefObject");
            // The reference is taken first and then handed to kept, whose reset gives back the
            // action of an earlier drop. Without the retain, kept would release a reference that
            // it does not own.
            action.retain();
            kept.reset(&action);
        };
    }
    void TearDown() override
    {
        // The kept action goes while the viewer and the rest of the base fixture still exist.
        kept.reset();
        DragFixture::TearDown();
    }
    struct Releaser
    {
        // Gives back one reference where the default deleter would destroy the object, whoever
        // else still held it.
        void operator()(GAction* action) const { action->release(); }
    };

    HeardDrop heard;
    std::unique_ptr<GAction, Releaser> kept;
};

// The group as the start-up registers it, and one that assigns all three.
GEditModifierPool* dropPool(int32 copy, int32 shared, int32 constraint)
{
    auto* pool = new GEditModifierPool;
    auto* group = new GEditModifiers("Drag & Drop");
    group->addAction("Copy", copy);
    group->addAction("Shared Copy", shared);
    group->addAction("Constraint Direction", constraint);
    pool->addGroup(group);
    return pool;
}

TEST_F(ViewerDropTest, TheKeysHeldAtTheDropChooseMoveOrDuplicate)
{
    enum PoolKind
    {
        kRegistered, // Copy 4, Shared Copy 0, Constraint 0
        kMissing,    // no group: constraint 4, copy 2, shared copy 3
        kAllThree,   // Copy 4, Shared Copy 5, Constraint 8
    };
    struct Case
    {
        PoolKind pool;
        int32 keys;
        const char* action;
        int64 lightCopy; // -1: absent
        int32 result;
    };
    const int32 shift = UController::kShift, option = UController::kOption, command = UController::kCommand,
                control = UController::kControl;
    // A copy matches its exact keys, with or without the constraint keys. In the registered pool
    // Command is 4 and copies, but Command with Shift is 5, matches nothing and moves. With all
    // three assigned, Command, Shift and Control make 13, which is 5 + 8: a shared copy that is
    // also constrained, so LightCopy is 1. The constraint keys alone choose no copy and leave a
    // move.
    const Case cases[] = {
        {kRegistered, 0, "Move", -1, 1},
        {kRegistered, command, "Duplicate", -1, 2},
        {kRegistered, option, "Move", -1, 1},
        {kRegistered, shift, "Move", -1, 1},
        {kRegistered, command | shift, "Move", -1, 1},
        {kMissing, 0, "Move", -1, 1},
        {kMissing, option, "Duplicate", -1, 2},
        {kMissing, option | command, "Duplicate", -1, 2}, // copy with the constraint keys
        {kMissing, shift | option, "Duplicate", 1, 2},
        {kMissing, shift | option | command, "Duplicate", 1, 2},
        {kMissing, command, "Move", -1, 1}, // the constraint keys alone
        {kMissing, shift, "Move", -1, 1},
        {kAllThree, command, "Duplicate", -1, 2},
        {kAllThree, command | control, "Duplicate", -1, 2},
        {kAllThree, command | shift, "Duplicate", 1, 2},
        {kAllThree, command | shift | control, "Duplicate", 1, 2},
        {kAllThree, control, "Move", -1, 1},
        {kAllThree, shift, "Move", -1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.pool) + " keys " + std::to_string(c.keys));
        std::unique_ptr<GEditModifierPool> pool(c.pool == kRegistered ? dropPool(4, 0, 0)
                                                : c.pool == kAllThree ? dropPool(4, 5, 8)
                                                                      : new GEditModifierPool);
        GViewer::setDropModifierPool(pool.get());
        dragViewer->select({"a"});
        // The callback overwrites just what it finds, so without this a LightCopy of 1 from one
        // round would still be there when the next action has none.
        heard = HeardDrop();
        UDragPack* pack = startOwnDrag(Point(50, 70));
        // The result tells the two kinds apart for the drag's source: 1 after a Move, 2 after a
        // Duplicate. A shared copy counts as a Duplicate too.
        EXPECT_EQ(runDrag(pack, Point(50, 70), {Point(90, 100), Point(150, 120)}, c.keys), c.result);
        pack->release();
        EXPECT_EQ(heard.name, c.action);
        EXPECT_EQ(heard.lightCopy, c.lightCopy);
        // The class was given a plain pointer, so it is cleared before the pool is destroyed at
        // the end of the round.
        GViewer::setDropModifierPool(nullptr);
        kept.reset();
    }
}

// The keys the release carried decide: one pressed after the last motion
// counts, one let go before the button does not, and one the server holds
// only since the button went up (the next shortcut, pressed while a busy
// program had not yet handled the release) makes no copy.
TEST_F(ViewerDropTest, TheKeysOfTheReleaseChooseMoveOrDuplicate)
{
    struct Case
    {
        const char* what;
        int32 motionKeys, releaseKeys;
        // When true, the display reports Command as held, independently of the keys that the
        // scripted events carry.
        bool heldSinceTheRelease;
        const char* action;
    };
    const int32 command = UController::kCommand;
    const Case cases[] = {
        {"pressed after the last motion", 0, command, false, "Duplicate"},
        {"let go before the button", command, 0, false, "Move"},
        {"pressed after the button went up", 0, 0, true, "Move"},
        {"held all along", command, command, true, "Duplicate"},
    };
    using Step = Platform::HeadlessDisplay::DragStep;
    std::unique_ptr<GEditModifierPool> pool(dropPool(4, 0, 0));
    GViewer::setDropModifierPool(pool.get());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dragViewer->select({"a"});
        heard = HeardDrop();
        UDragPack* pack = startOwnDrag(Point(50, 70));
        const Platform::WindowId id = window->getPlatformWindow();
        const Point from = inWindow(Point(50, 70)), to = inWindow(Point(150, 120));
        // The last motion and the release share one point, so they can differ in nothing but their
        // keys. The first step stands at the pressed point without any keys.
        display.scriptDrag({{Step::kMove, id, from.x, from.y, 0},
                            {Step::kMove, id, to.x, to.y, recordKeys(c.motionKeys)},
                            {Step::kRelease, id, to.x, to.y, recordKeys(c.releaseKeys)}});
        // Set after the script is written and before doDrag runs it, so the held state is there
        // throughout while the release still carries its own keys.
        if (c.heldSinceTheRelease) display.setHeldModifiers(recordKeys(command));
        // In the third case the display holds Command but the release carries 0, and the answer
        // must be 1. Reading the keys from the display at this moment would turn it into a copy.
        EXPECT_EQ(pack->doDrag(), std::string(c.action) == "Duplicate" ? 2 : 1);
        // The display serves all the rounds, so held keys have to be forgotten before the next
        // one.
        display.forgetHeldModifiers();
        pack->release();
        EXPECT_EQ(heard.name, c.action);
        kept.reset();
    }
    GViewer::setDropModifierPool(nullptr);
}

TEST_F(ViewerDropTest, TheActionCarriesItsPointsOnlyWhileItIsInterpreted)
{
    GViewer::setDropModifierPool(nullptr);
    dragViewer->select({"a"}); // (40, 60, 80, 80)
    UDragPack* pack = startOwnDrag(Point(50, 70));
    // This string lives on the stack, so no counted reference may outlast the test. The count of 1
    // checked near the end is the string's own.
    CmString reference(u"reference");
    pack->setRefObject(&reference);
    EXPECT_EQ(runDrag(pack, Point(50, 70), {Point(150, 120)}, 0), 1);
    // The grab offset is 10 across; rows keep the pressed y.
    EXPECT_EQ(heard.origin, Point(40, 70));
    // The box begins at x 40 and was pressed at x 50, so 150 - 10 gives 140, while 120 is the y of
    // the drop itself.
    EXPECT_EQ(heard.destination, Point(140, 120));
    EXPECT_EQ(heard.packSize, &pack->getDragRect()) << "the pack's own rectangle";
    EXPECT_EQ(pack->getDragRect(), URect(40, 60, 80, 80)) << "the feedback set it from the selection";
    EXPECT_EQ(heard.refObject, &reference);
    // The loop below follows this pointer, so the test stops here if no action was heard.
    ASSERT_TRUE(kept);
    for (const char* key : {"Origin", "Destination", "Pack Size", "RefObject"})
        EXPECT_EQ(kept->getObject(key), nullptr) << key << " stayed after the drop";
    EXPECT_EQ(reference.getRefCount(), 1) << "the reference object is not held";
    pack->release();
}

TEST_F(ViewerDropTest, FreeVerticalPlacementSubtractsTheGrabOffsetAndStopsAtTheTop)
{
    // With this flag y is treated like x: the grab offset comes off both, where the default keeps
    // the pressed row.
    dragViewer->setViewerFlags(GViewer::kFreeVertical);
    dragViewer->select({"a"}); // grabbed 10 right and 10 below its corner
    struct Case
    {
        Point drop;
        Point destination;
    };
    // 120 - 10 gives 110. 5 - 10 would be -5 and is held at 0, and 10 - 10 lands exactly on that
    // limit. The x values lose the same 10 and stay above 0.
    for (const Case& c : {Case{Point(150, 120), Point(140, 110)}, Case{Point(150, 5), Point(140, 0)},
                          Case{Point(60, 10), Point(50, 0)}})
    {
        SCOPED_TRACE(pointText(c.drop));
        heard = HeardDrop();
        UDragPack* pack = startOwnDrag(Point(50, 70));
        EXPECT_EQ(runDrag(pack, Point(50, 70), {c.drop}, 0), 1);
        pack->release();
        // The origin is now the box's own corner, 70 - 10 = 60 down. Without the flag it would be
        // (40, 70).
        EXPECT_EQ(heard.origin, Point(40, 60));
        EXPECT_EQ(heard.destination, c.destination);
        kept.reset();
    }
}

TEST_F(ViewerDropTest, TheConstrainedAxisPinsTheDestination)
{
    // Option 0x1: Command locks the dominant axis inside the source.
    std::unique_ptr<GEditModifierPool> pool(dropPool(4, 0, 0));
    GViewer::setDropModifierPool(pool.get());
    dragViewer->select({"a"});
    struct Case
    {
        Point drop;
        uint32 held;
        Point destination;
    };
    // From (50, 70) the first drop goes 100 across and 20 down, so x wins, y is held at the
    // pressed 70 and x becomes 150 - 10 = 140. The second goes 20 across and 80 down, so y wins
    // and x stays at the origin's 40.
    for (const Case& c : {Case{Point(150, 90), UDragPack::kHoldVertical, Point(140, 70)},
                          Case{Point(70, 150), UDragPack::kHoldHorizontal, Point(40, 150)}})
    {
        SCOPED_TRACE(pointText(c.drop));
        heard = HeardDrop();
        UDragPack* pack = startOwnDrag(Point(50, 70), 0x1);
        runDrag(pack, Point(50, 70), {c.drop}, UController::kCommand);
        EXPECT_TRUE(pack->getFlags() & c.held);
        pack->release();
        // Command is the constraint key inside the source and also Copy 4 in this pool, so the
        // pinned drop duplicates.
        EXPECT_EQ(heard.name, "Duplicate");
        EXPECT_EQ(heard.origin, Point(40, 70));
        EXPECT_EQ(heard.destination, c.destination);
        kept.reset();
    }
}

TEST_F(ViewerDropTest, OnlyItsOwnDragsAreDroppedAndARefusedActionDropsNothing)
{
    auto* other = new DragViewer(log, "other", Rect(0, 0, 50, 50));
    window->addView(other);
    dragViewer->select({"a"});
    const Point g = global(Point(50, 70));
    // onDrop is called directly here, without a drag loop that would move the pointer, so the
    // controller gets the pressed position by hand, in global coordinates.
    UController::instance().setMousePosition(g.x, g.y);
    auto* foreign = new UDragPack(nullptr, other, 0);
    // The box belongs to the viewer under test but the pack names the other one as its source. The
    // source decides whose drag it is, not the content.
    foreign->add(dragViewer->box("a"));
    EXPECT_EQ(dragViewer->onDrop(Point(100, 100), foreign), 0);
    EXPECT_EQ(heard.name, "") << "no action for another viewer's drag";
    foreign->release();

    dragViewer->refuses = true;
    UDragPack* pack = startOwnDrag(Point(50, 70));
    EXPECT_EQ(dragViewer->onDrop(Point(100, 100), pack), 0);
    // The result is 0 for a foreign drag as well, so the log has to show that this time the viewer
    // was asked and refused.
    EXPECT_NE(std::find(log.begin(), log.end(), "viewer Interpret refused"), log.end());
    pack->release();
}

// ------------------------------------------------------------ acceptance

class DropAcceptanceTest : public DragFixture
{
protected:
    void SetUp() override
    {
        DragFixture::SetUp();
        other = new DragViewer(log, "other", Rect(0, 0, 30, 30));
        window->addView(other);
        other->addBox("x", Rect(0, 0, 10, 10));
        other->addBox("y", Rect(12, 0, 20, 10));
        // Kept well away from the other two, so that a rectangle around x and y does not reach it.
        other->addBox("z", Rect(40, 40, 50, 50));
    }
    // The viewer's questions since the last call.
    std::string asked()
    {
        std::string out;
        // The prefix is 16 characters long, so "viewer accepts? z" leaves "z". Other lines are
        // skipped, but the clear below drops them as well.
        for (const std::string& line : log)
            if (line.rfind("viewer accepts? ", 0) == 0) out += line.substr(16) + " ";
        log.clear();
        return out;
    }
    // Boxes give their names and anything else its class name, run together without a gap: a pack
    // with boxes x and y reads "xy", and one with an unexpanded selection reads "GSelectionList".
    std::string contents(UDragPack* pack)
    {
        std::string out;
        for (int32 i = 0; i < pack->count(); ++i)
        {
            CmObject* item = pack->at(i);
            out += item->isA("Box") ? static_cast<Box*>(item)->name : std::string(item->className());
        }
        return out;
    }
    DragViewer* other = nullptr;
};

TEST_F(DropAcceptanceTest, OwnDragsAndEmptyPacksAreAcceptedObjectsAreAskedLastFirst)
{
    UDragPack* own = startOwnDrag(Point(50, 70));
    EXPECT_TRUE(dragViewer->checkDrop(Point(5, 5), own));
    EXPECT_EQ(asked(), "");
    own->release();

    UDragPack empty;
    EXPECT_TRUE(dragViewer->checkDrop(Point(5, 5), &empty));

    UDragPack objects;
    objects.add(other->box("x"));
    objects.add(other->box("y"));
    objects.add(other->box("z"));
    // Nothing has been accepted yet, so the search runs through all three, from z back to x,
    // before it answers false.
    EXPECT_FALSE(dragViewer->checkDrop(Point(5, 5), &objects));
    EXPECT_EQ(asked(), "z y x ");
    dragViewer->accepted = {"y", "x"};
    EXPECT_TRUE(dragViewer->checkDrop(Point(5, 5), &objects));
    EXPECT_EQ(asked(), "z y ") << "the first yes decides";
}

TEST_F(DropAcceptanceTest, ASelectionIsAskedThroughItsViewer)
{
    dragViewer->accepted = {"y"};
    struct Case
    {
        const char* name;
        bool range;
        bool hasOwner;
        bool dragObject;
        bool lists;
        bool answer;
        const char* asked;
        const char* packAfter;
    };
    // A selection's objects are asked first to last, the reverse of loose objects. Without an
    // owner there is nobody to list them, so no question is put and the answer is false. The third
    // case shows that checkDrop can change the pack even when it refuses: the selection has given
    // way to "made", which is then turned down.
    const Case cases[] = {
        {"objects in order", false, true, false, true, true, "x y ", "GSelectionList"},
        {"no owner", false, false, false, true, false, "", "GSelectionList"},
        {"drag object replaces the content", false, true, true, true, false, "made ", "made"},
        {"range: the objects in its rectangle", true, true, false, true, true, "x y ", "RangeSelection"},
        {"range, nothing listed", true, true, false, false, false, "", "RangeSelection"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        other->listsObjects = c.lists;
        // The viewer's pointer is overwritten next, so the reference from the previous round has
        // to be given back first.
        if (other->dragObject) other->dragObject->releaseRef();
        other->dragObject = c.dragObject ? new Box("made", Rect(0, 0, 5, 5)) : nullptr;
        GSelection* selection =
            c.range ? static_cast<GSelection*>(new RangeSelection(c.hasOwner ? other : nullptr))
                    : static_cast<GSelection*>(new GSelectionList(c.hasOwner ? other : nullptr));
        selection->add(other->box("x"));
        selection->add(other->box("y"));
        UDragPack pack;
        pack.add(selection);
        // Its rectangle (0, 0, 20, 10) holds x and y, not z.
        EXPECT_EQ(dragViewer->checkDrop(Point(5, 5), &pack), c.answer);
        EXPECT_EQ(asked(), c.asked);
        EXPECT_EQ(contents(&pack), c.packAfter);
        if (c.dragObject)
        {
            EXPECT_EQ(other->dragObject->getRefCount(), 2) << "the pack's and the viewer's";
        }
        selection->releaseRef();
    }
}

TEST_F(DropAcceptanceTest, ExpandingADraggedSelectionPutsWhatItStandsForInThePack)
{
    struct Case
    {
        const char* name;
        bool own;
        bool range;
        bool hasOwner;
        bool empty;
        bool dragObject;
        bool answer;
        const char* packAfter;
    };
    // A true answer goes with a changed pack and a false one with an untouched pack. The drag
    // object comes before the selected objects: x and y are selected in the second case too, yet
    // the pack ends with "made" alone.
    const Case cases[] = {
        {"the selected objects", false, false, true, false, false, true, "xy"},
        {"its drag object", false, false, true, false, true, true, "made"},
        {"a range: the objects in its rectangle", false, true, true, false, false, true, "xy"},
        {"an own drag is not touched", true, false, true, false, false, false, "GSelectionList"},
        {"an empty selection", false, false, true, true, false, false, "GSelectionList"},
        {"no owner", false, false, false, false, false, false, "GSelectionList"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (other->dragObject) other->dragObject->releaseRef();
        other->dragObject = c.dragObject ? new Box("made", Rect(0, 0, 5, 5)) : nullptr;
        GSelection* selection =
            c.range ? static_cast<GSelection*>(new RangeSelection(c.hasOwner ? other : nullptr))
                    : static_cast<GSelection*>(new GSelectionList(c.hasOwner ? other : nullptr));
        if (!c.empty)
        {
            selection->add(other->box("x"));
            selection->add(other->box("y"));
        }
        // Both kinds of pack come from new and are counted, so the deleter releases them. A failed
        // round cleans up in the same way.
        std::unique_ptr<UDragPack, void (*)(UDragPack*)> pack(
            c.own ? startOwnDrag(Point(50, 70)) : new UDragPack, [](UDragPack* p) { p->release(); });
        pack->add(selection);
        selection->releaseRef(); // the pack holds it now
        EXPECT_EQ(dragViewer->expandDraggedSelection(pack.get()), c.answer);
        EXPECT_EQ(contents(pack.get()), c.packAfter);
    }
}

// ---------------------------------------------------------------- enter

class DragEnterTest : public DragFixture
{
protected:
    void SetUp() override
    {
        DragFixture::SetUp();
        joinEditor();
        // Cleared after joining the editor, so the tests see just the lines of the drag itself.
        log.clear();
    }
    // Compares whole lines and says nothing about order or number; the last test below collects
    // the lines itself for that.
    bool logged(const std::string& line) const
    {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

TEST_F(DragEnterTest, AnotherViewersDragWithoutLabelOrOutlineIsOnlyChecked)
{
    auto* other = new DragViewer(log, "other", Rect(0, 0, 30, 30));
    window->addView(other);
    UDragPack empty;
    EXPECT_TRUE(dragViewer->onDragEnter(Point(5, 5), &empty)) << "checkDrop's answer";
    EXPECT_EQ(empty.getFeedback(), nullptr);
    UDragPack objects;
    objects.add(other->addBox("q", Rect(0, 0, 4, 4)));
    // Nothing was put into accepted, so this pack is refused where the empty one was welcome.
    // Neither answer makes a feedback or starts a manipulation.
    EXPECT_FALSE(dragViewer->onDragEnter(Point(5, 5), &objects));
    EXPECT_EQ(objects.getFeedback(), nullptr);
    EXPECT_FALSE(logged("manipulating"));
}

TEST_F(DragEnterTest, AFeedbackIsMadeForOwnDragsLabelsAndOutlinesAndTheLeaveEndsTheManipulation)
{
    enum Source
    {
        kOwn,
        kLabelled,
        kOutlined,
    };
    for (Source source : {kOwn, kLabelled, kOutlined})
        for (bool crossHair : {false, true})
        {
            SCOPED_TRACE(std::to_string(source) + (crossHair ? " with cross-hair" : ""));
            dragViewer->givesLabel = source == kLabelled;
            dragViewer->label = u"1.1.1";
            // An empty rectangle stands for no outline, so in each round at most one of the label
            // and the outline gives a reason for a feedback.
            dragViewer->outline = source == kOutlined ? URect(0, 0, 30, 12) : URect();
            dragViewer->crossHairWhileDragging = crossHair;
            dragViewer->select({"a"});
            // The pack of the other two sources is empty, which the viewer accepts, so the label
            // or the outline alone explains the feedback.
            UDragPack* pack = source == kOwn ? startOwnDrag(Point(50, 70)) : new UDragPack;
            log.clear();
            EXPECT_TRUE(dragViewer->onDragEnter(Point(60, 70), pack));
            EXPECT_TRUE(logged("manipulating"));
            auto* feedback = dynamic_cast<GDragFeedback*>(pack->getFeedback());
            ASSERT_NE(feedback, nullptr);
            EXPECT_EQ(feedback->getViewer(), dragViewer);
            // Compared as a whole, so a stray flag would fail the round as well.
            EXPECT_EQ(feedback->getFlags(), crossHair ? GDragFeedback::kShowCrossHair : 0u);
            if (source == kOutlined)
            {
                // The offset is the far corner of the outline (0, 0, 30, 12), so the outline hangs
                // up and left of the pointer.
                EXPECT_EQ(feedback->getOriginOffset(), UPoint(30, 12));
            }
            EXPECT_TRUE(dragViewer->onDragLeave(Point(60, 70), pack));
            EXPECT_TRUE(logged("manipulated"));
            pack->release(); // the pack deletes the feedback
        }
}

TEST_F(DragEnterTest, ADragRunThroughTheViewerBracketsOneManipulationAndLeavesNoFeedback)
{
    dragViewer->select({"a"});
    UDragPack* pack = startOwnDrag(Point(50, 70));
    EXPECT_EQ(runDrag(pack, Point(50, 70), {Point(90, 90)}, 0), 1);
    // Entered once, left before the drop, and the drop's action after that.
    std::vector<std::string> bracket;
    // Picks out three kinds of line and keeps their order, so the comparison below proves both the
    // sequence and that each occurred exactly once.
    for (const std::string& line : log)
        if (line == "manipulating" || line == "manipulated" || line == "viewer Interpret Move")
            bracket.push_back(line);
    EXPECT_EQ(bracket, (std::vector<std::string>{"manipulating", "manipulated", "viewer Interpret Move"}));
    EXPECT_EQ(pack->getFeedback(), nullptr);
    pack->release();
}

} // namespace ViewerDragTests
