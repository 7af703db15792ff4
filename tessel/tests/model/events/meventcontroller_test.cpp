/*
 * Checks the controllers that stand between an event and the fields of its info line: how a cached
 * controller lives by its reference count, which messages it answers, and how named values read
 * and edit the model. An edit takes one path: a value is fetched by name, changed and passed to
 * update, which records one action in the project's history or, where a lock forbids it, leaves
 * the model as it was. An info controller needs a context before it hands out values. Tests that
 * depend on registered components or texts run the start-up initialisers first.
 */
#include "model/events/meventcontroller.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "commands/commandtesting.h"
#include "gui/description/fviewnode.h"
#include "gui/text/utextdisplay.h"
#include "gui/text/utexteditorbuffer.h"
#include "gui/text/utexteditorview.h"
#include "gui/views/geditmodifierpool.h"
#include "model/automation/mautomationmovedata.h"
#include "model/contexts/mcontext.h"
#include "model/events/meventinfocontroller.h"
#include "model/events/mpartevent.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

using namespace ModelTesting;

namespace
{

// Counts its destruction, so a test sees when the cache lets it go.
class CountedEventController : public MEventController
{
public:
    // The counter is held by reference and must outlive the controller, since it is read after the
    // controller has gone.
    CountedEventController(MEvent* event, int32& destroyed)
        : MEventController(event, nullptr), destroyed(destroyed)
    {
    }
    ~CountedEventController() override { ++destroyed; }
    // Keeps the bare pointer without a reference, for comparison only.
    void resetState(CmObject* parent) override { resetWith = parent; }

    int32& destroyed;
    CmObject* resetWith = nullptr;
};

// Caches the controller on the event as MEvent::getController does.
void eventControllerCache(MEvent* event, MEventController* controller)
{
    // The entry takes over the reference from new and adds none: the count is still 1 afterwards.
    // A test that wants to hold the controller as well has to retain it first.
    ASSERT_TRUE(event->setObject(MEvent::kControllerId, controller, 1, 3));
}

} // namespace

TEST(EventController, ReleasingTheCachedControllerToItsEntryDropsTheEntry)
{
    auto* event = new TimedEvent(1.0, 2.0);
    int32 destroyed = 0;
    auto* controller = new CountedEventController(event, destroyed);
    eventControllerCache(event, controller);
    controller->retain(); // a view and the info line hold it, besides the cache
    // The count is now 3: the entry's one and two outside holders.
    controller->retain();

    EXPECT_EQ(controller->releaseRef(), 2); // still the view's and the entry's
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(event->peekController(), controller);
    // Returns 1 although the object is already destroyed: when the entry's reference is the last
    // one left, the controller removes its own entry. The pointer must not be used after this
    // line.
    EXPECT_EQ(controller->releaseRef(), 1); // the entry's alone: it goes
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(event->peekController(), nullptr);
    event->releaseRef();
}

// Two controllers for one event, of which the event knows one. Reaching a count of 1 means
// something special for that one alone.
TEST(EventController, AControllerThatIsNotTheCachedOneIsSimplyReleased)
{
    auto* event = new TimedEvent(1.0, 2.0);
    int32 destroyed = 0;
    auto* cached = new CountedEventController(event, destroyed);
    eventControllerCache(event, cached);
    auto* other = new CountedEventController(event, destroyed);
    other->retain();
    // For the cached controller a count of 1 would end it. This one is not in the entry, so it
    // lives on until its count is 0.
    EXPECT_EQ(other->releaseRef(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(event->peekController(), cached);
    EXPECT_EQ(other->releaseRef(), 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(event->peekController(), cached);
    // Its last holder letting go ends the cache, and with it the hold on the
    // event.
    cached->retain();
    // The count goes from 1 to 2 and back to 1, and this return to the entry's reference is what
    // ends it. Without the retain there would be no outside holder to let go.
    cached->releaseRef();
    EXPECT_EQ(destroyed, 2);
    event->releaseRef();
}

TEST(EventController, PartsGetAFreshControllerOnceTheLastOutsideHolderLetsGo)
{
    // Start-up has to have run before the registry is asked for a part's controller. Several tests
    // call this, so it has to bear being repeated.
    FInitializer::runAll();
    auto* part = new MPartEvent;
    CmObject* first = part->getController();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isA("MEventInfoController"));
    EXPECT_TRUE(first->isA("MEventController"));
    auto* info = static_cast<MEventInfoController*>(first);
    EXPECT_EQ(info->getEvent(), part);
    EXPECT_FALSE(info->isSelectionMode());
    EXPECT_EQ(info->getViewName(), "PartInfoView");
    CmObject* again = part->getController();
    // While someone holds the controller, a second request gives the same object and one more
    // reference.
    EXPECT_EQ(again, first);
    again->releaseRef();
    // The last outside reference goes, the entry drops the controller, and `first` and `again` are
    // dangling from here on.
    first->releaseRef();
    EXPECT_EQ(part->peekController(), nullptr);
    // Checked for null only: the old object is gone, and a new one might even lie at the same
    // address.
    CmObject* fresh = part->getController();
    ASSERT_NE(fresh, nullptr);
    fresh->releaseRef();
    part->releaseRef();

    FComponentRegistry* registry = FComponentRegistry::instance();
    for (const char* category : {"EventController", "MultiEventController"})
        EXPECT_NE(registry->findDescription(category, "MPartEvent"), nullptr) << category;
    auto* part2 = new MPartEvent;
    // Made straight through the registry and not cached on the part, so a single release ends it.
    // It starts in selection mode and is not tied to the part it was created for.
    CmObject* multi = registry->createComponentByClass(part2, "MultiEventController");
    ASSERT_NE(multi, nullptr);
    EXPECT_TRUE(static_cast<MEventInfoController*>(multi)->isSelectionMode());
    EXPECT_EQ(static_cast<MEventInfoController*>(multi)->getEvent(), nullptr);
    multi->releaseRef();
    part2->releaseRef();
}

TEST(EventController, MessagesTypingMarksTheProjectAndResetPassesTheParent)
{
    Tree tree;
    // The event is not inserted anywhere; its child node, the top node of the tree, is what links
    // it to the project.
    auto* owner = new ContainerEvent(0.0, 4.0, tree.top);
    int32 destroyed = 0;
    auto* controller = new CountedEventController(owner, destroyed);
    FMessage typing("TextEditTyping");
    EXPECT_FALSE(tree.root->isModified());
    // The return value says that the message was understood, not that something changed: the event
    // without a project gives the same answer.
    EXPECT_TRUE(controller->notify(typing));
    EXPECT_TRUE(tree.root->isModified());

    // Without a project the message is still answered, and nothing changes.
    auto* loose = new TimedEvent(0.0, 1.0);
    auto* looseController = new CountedEventController(loose, destroyed);
    EXPECT_TRUE(looseController->notify(typing));
    FMessage other("Something Else");
    // An unknown message is turned down, here with false and in handleMessage with kResultFalse.
    EXPECT_FALSE(looseController->notify(other));

    FMessage reset("Reset State");
    auto* parent = new CmObject;
    reset.setObject("Parent", parent, 0);
    EXPECT_EQ(controller->handleMessage(&reset), Veltraxon::kResultOk);
    // The parent travels inside the message and arrives at resetState as the same pointer.
    EXPECT_EQ(controller->resetWith, parent);
    EXPECT_EQ(controller->handleMessage(&other), Veltraxon::kResultFalse);
    parent->releaseRef();
    controller->releaseRef();
    looseController->releaseRef();
    loose->releaseRef();
    owner->releaseRef();
}

TEST(EventController, TwoNotepadsOfOneEventShareOneBuffer)
{
    auto* event = new TimedEvent(0.0, 1.0);
    auto* controller = new MEventController(event, nullptr);
    // The name in the view description selects what is built; a node with another name gives null
    // below.
    FViewNode notepad(FViewNode::kView, "notepad", "", URect(0, 0, 200, 100));
    UView* first = controller->createSubView(&notepad);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isA("UTextEditorView"));
    // The first notepad leaves its text buffer on the event under kNotepadId, and the second looks
    // there before making one.
    CmObject* buffer = event->getObject(MEventController::kNotepadId, "UTextEditorBuffer");
    ASSERT_NE(buffer, nullptr);
    UView* second = controller->createSubView(&notepad);
    ASSERT_NE(second, nullptr);
    // The entry still holds the first buffer: opening a second view must not replace it, or the
    // two views would show different texts.
    EXPECT_EQ(event->getObject(MEventController::kNotepadId), buffer);

    FViewNode otherNode(FViewNode::kView, "name", "", URect(0, 0, 10, 10));
    EXPECT_EQ(controller->createSubView(&otherNode), nullptr);
    // With no event there is nowhere to keep the buffer, so even the right name gives no view.
    auto* bare = new MEventController;
    EXPECT_EQ(bare->createSubView(&notepad), nullptr);
    EXPECT_EQ(bare->getValue("name"), nullptr);
    first->releaseRef();
    second->releaseRef();
    bare->releaseRef();
    controller->releaseRef();
    event->releaseRef();
}

TEST(EventController, ClassTestsAndCopies)
{
    auto* controller = new MEventController;
    EXPECT_STREQ(controller->className(), "MEventController");
    EXPECT_TRUE(controller->isA("CmObject"));
    // isA accepts base classes, isTypeOf accepts the exact class alone.
    EXPECT_FALSE(controller->isTypeOf("CmObject"));
    int32 marker = 0;
    // The address of an int serves as a mere token. It must never be used as an object, so this
    // works because setting, cloning and comparing the owner handle nothing but the pointer.
    controller->setOwner(reinterpret_cast<CmObject*>(&marker));
    auto* copy = static_cast<MEventController*>(controller->clone());
    EXPECT_TRUE(copy->isTypeOf("MEventController"));
    EXPECT_EQ(copy->getOwner(), controller->getOwner());
    copy->releaseRef();
    controller->releaseRef();
}

TEST(EventInfoController, OwnershipAndTheSecondModeFlag)
{
    Tree tree;
    auto* context = new MContext(tree.root, tree.top);
    int32 marker = 0;
    auto* owned = new MEventInfoController(context, reinterpret_cast<CmObject*>(&marker));
    EXPECT_FALSE(owned->isSelectionMode());
    EXPECT_EQ(owned->getContext(), context);
    auto* standalone = new MEventInfoController;
    // The default constructor starts in selection mode, the one with a context does not.
    EXPECT_TRUE(standalone->isSelectionMode());
    // Run from both starting states, so that a setter which wrongly set or cleared the selection
    // flag would show in one of them.
    for (MEventInfoController* controller : {owned, standalone})
    {
        const bool before = controller->isSelectionMode();
        controller->setHighlight(true);
        EXPECT_TRUE(controller->isHighlight());
        EXPECT_EQ(controller->isSelectionMode(), before);
        controller->setHighlight(false);
        EXPECT_FALSE(controller->isHighlight());
        EXPECT_EQ(controller->isSelectionMode(), before);
        controller->setSizeMode(true);
        EXPECT_TRUE(controller->getSizeMode());
        EXPECT_EQ(controller->isSelectionMode(), before);
    }
    EXPECT_STREQ(standalone->className(), "MEventInfoController");
    EXPECT_TRUE(standalone->isA("MEventController"));
    EXPECT_TRUE(standalone->isA("CmObject"));

    owned->setViewName("PartInfoView");
    auto* copy = static_cast<MEventInfoController*>(owned->clone());
    // The loop left size mode on, so the original is not in its default state when it is cloned.
    EXPECT_EQ(copy->getFlags(), owned->getFlags());
    EXPECT_EQ(copy->getViewName(), "PartInfoView");
    // The context is shared, not cloned along with the controller.
    EXPECT_EQ(copy->getContext(), context);
    EXPECT_EQ(copy->getOwner(), owned->getOwner());
    copy->releaseRef();
    owned->releaseRef();
    standalone->releaseRef();
    context->releaseRef();
}

TEST(EventInfoController, StartUpRegistersTheTextsAndTheInfoLineModifier)
{
    FInitializer::runAll();
    GEditModifiers* group = GEditModifierPool::find("Info Line");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getModifiers("All Events Same Value"), 4);
    // The static accessor and the pool have to agree on the same modifier value.
    EXPECT_EQ(MEventInfoController::sameValueModifiers(), 4);
    // The position in this list is the index passed to getText, so a change of order matters as
    // much as a change of wording.
    const std::vector<std::u16string> expected = {
        u"Unlock Event", u"Lock Event", u"Set Offset", u"Rename Events", u"Mute Events", u"Unmute Events",
        u"Transpose",    u"Quantize",   u"Swing",      u"Free",          u"Root Key"};
    // ASSERT, because the loop below indexes the expected list by the real count and would run
    // past its end if there were more texts.
    ASSERT_EQ(MEventController::countTexts(), static_cast<int32>(expected.size()));
    for (int32 i = 0; i < MEventController::countTexts(); ++i)
        EXPECT_EQ(std::u16string(MEventController::getText(i)), expected[static_cast<size_t>(i)]);
    // An index below the range gives null, not the first text.
    EXPECT_EQ(MEventController::getText(-1), nullptr);
}

TEST(AutomationMoveData, KeepsTheNodeFirstAndCopiesAllFive)
{
    // Invented addresses, unequal to each other so that a mix-up of the two pointers would show.
    // The data object must only store and copy them; following or retaining either one would
    // crash.
    auto* context = reinterpret_cast<MContext*>(uintptr_t{1});
    auto* node = reinterpret_cast<MAutomationNode*>(uintptr_t{2});
    MAutomationMoveData data(context, node, 0.5, 1.5, 2.5);
    // The constructor takes the context first and the node second, while the getters are matched
    // by meaning.
    EXPECT_EQ(data.getNode(), node);
    EXPECT_EQ(data.getContext(), context);
    auto* copy = static_cast<MAutomationMoveData*>(data.clone());
    EXPECT_EQ(copy->getNode(), node);
    EXPECT_EQ(copy->getContext(), context);
    EXPECT_DOUBLE_EQ(copy->getStart(), 0.5);
    EXPECT_DOUBLE_EQ(copy->getEnd(), 1.5);
    EXPECT_DOUBLE_EQ(copy->getDistance(), 2.5);
    EXPECT_TRUE(copy->isA("CmObject"));
    EXPECT_STREQ(copy->className(), "MAutomationMoveData");
    // Widening with 1.0 to 3.0 turns 0.5-1.5 into 0.5-3.0: the start stays because 0.5 is already
    // earlier, and the end grows.
    copy->widen(1.0, 3.0);
    EXPECT_DOUBLE_EQ(copy->getStart(), 0.5);
    EXPECT_DOUBLE_EQ(copy->getEnd(), 3.0);
    copy->releaseRef();
}

namespace
{

// One event in a track of a small project, with its context.
struct InfoLineProject
{
    InfoLineProject()
    {
        FInitializer::runAll();
        trackNode = new MListNode(u"Track");
        track = new TestTrack(trackNode);
        EXPECT_TRUE(Tree::insert(tree.top, track));
        event = new TimedEvent(1.0, 2.0);
        EXPECT_TRUE(Tree::insert(trackNode, event));
        MContext top(tree.root, tree.top);
        // The context follows the place in the tree: root, top node, then this track. Through it
        // the controller learns that the track around the event is locked.
        context = new MContext(top, track);
    }
    ~InfoLineProject()
    {
        // The track and the event were handed over by their inserts, so just the two objects still
        // owned here are released.
        context->releaseRef();
        trackNode->releaseRef();
    }
    // A copy would release the context and the track node twice.
    InfoLineProject(const InfoLineProject&) = delete;
    InfoLineProject& operator=(const InfoLineProject&) = delete;

    CommandTesting::CommandTree tree;
    // The node and the context are owned by this struct; the track and the event are borrowed from
    // the tree.
    MListNode* trackNode;
    TestTrack* track;
    TimedEvent* event;
    MContext* context;
};

} // namespace

TEST(EventInfoController, ValuesByNameCarryTheirTagsAndUndoTexts)
{
    InfoLineProject project;
    auto* controller = new MEventInfoController(project.event);
    EXPECT_EQ(controller->getValue("name"), nullptr); // no context yet
    controller->setContext(project.context);
    struct Case
    {
        const char* name;
        int32 tag;
        std::u16string text;
    };
    // The texts are asked for without a second argument, so the two switches answer with the
    // wording for switching off, "Unmute Events" and "Unlock Event".
    for (const Case& c : {Case{"name", 141415, u"Rename Events"}, Case{"start", 141416, u"Move Events"},
                          Case{"end", 141417, u"Size Events"}, Case{"length", 141418, u"Size Events"},
                          Case{"offset", 141419, u"Set Offset"}, Case{"muted", 141420, u"Unmute Events"},
                          Case{"locked", 141421, u"Unlock Event"}, Case{"transpose", 141422, u"Transpose"}})
    {
        UValue* value = controller->getValue(c.name);
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(value->getTag(), c.tag) << c.name;
        // The value is made on the first request and kept: the same name gives the same object, so
        // a view may hold on to it.
        EXPECT_EQ(controller->getValue(c.name), value) << c.name;
        EXPECT_EQ(std::u16string(controller->getActionText(c.tag)), c.text) << c.name;
    }
    for (const auto& [tag, text] :
         {std::pair<int32, std::u16string>{141423, u"Root Key"}, {141424, u"Quantize"}, {141425, u"Swing"}})
        EXPECT_EQ(std::u16string(controller->getActionText(tag)), text);
    // A nonzero state picks the wording for switching on.
    EXPECT_EQ(std::u16string(controller->getActionText(141420, 1)), u"Mute Events");
    EXPECT_EQ(std::u16string(controller->getActionText(141421, 2)), u"Lock Event");
    // One past the last tag used above, 141425, there is no text and null comes back.
    EXPECT_EQ(controller->getActionText(141426), nullptr);
    EXPECT_EQ(controller->getValue("nothing"), nullptr);

    EXPECT_DOUBLE_EQ(static_cast<TTimeValue*>(controller->getValue("start"))->getSeconds(), 1.0);
    // The end is computed from the model as start 1.0 plus length 2.0.
    EXPECT_DOUBLE_EQ(static_cast<TTimeValue*>(controller->getValue("end"))->getSeconds(), 3.0);
    EXPECT_TRUE(controller->getValue("transpose")->hasUnitSteps()); // display only
    EXPECT_EQ(controller->getValue("transpose")->getMin(), -100);
    EXPECT_EQ(controller->getValue("transpose")->getMax(), 100);
    controller->releaseRef();
}

TEST(EventInfoController, LocksDisableTheirValuesAndALockedTrackDisablesAll)
{
    InfoLineProject project;
    auto* controller = new MEventInfoController(project.event);
    controller->setContext(project.context);
    const char* names[] = {"name", "start", "end", "length", "muted", "locked", "transpose"};
    // Fetches each value once before any lock is set, so the updates below act on fields that
    // already exist.
    for (const char* name : names)
        ASSERT_NE(controller->getValue(name), nullptr) << name;
    // Reads the fields in the order of `names`, which fixes the meaning of the positions in the
    // lists below: start is second, end and length are third and fourth.
    auto enabled = [&]()
    {
        std::vector<bool> out;
        for (const char* name : names)
            out.push_back(controller->getValue(name)->isEnabled());
        return out;
    };
    EXPECT_EQ(enabled(), std::vector<bool>(7, true));
    project.event->setLockFlag(MEvent::kPositionLocked, true);
    // The lock was set directly on the event, not through an action, so the controller is told to
    // refresh its fields.
    controller->updateValue(MEventInfoController::kUpdateAllTag, project.event, project.context);
    // A position lock disables the start alone.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true, true, true, true, true}));
    EXPECT_EQ(controller->getValue("locked")->getValue(), 1);
    project.event->setLockFlag(MEvent::kPositionLocked, false);
    project.event->setLockFlag(MEvent::kSizeLocked, true);
    controller->updateValue(MEventInfoController::kUpdateAllTag, project.event, project.context);
    // A size lock disables end and length, because changing either one would resize the event.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false, false, true, true, true}));
    project.event->setLockFlag(MEvent::kSizeLocked, false);
    project.event->setLockFlag(MEvent::kLocked, true);
    controller->updateValue(MEventInfoController::kUpdateAllTag, project.event, project.context);
    // The full lock disables name, muted and transpose, but leaves the times alone. The locked
    // field stays usable in all three cases, otherwise a lock could not be taken off here.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true, true, false, true, false}));
    // The field shows which lock is set and not just that there is one: 1 for the position lock, 4
    // for the full one.
    EXPECT_EQ(controller->getValue("locked")->getValue(), 4);
    // Cleared first, so that the disabled fields below are due to the track alone.
    project.event->setLockFlag(MEvent::kLocked, false);

    project.track->setLockFlag(MEvent::kLocked, true);
    controller->updateValue(MEventInfoController::kUpdateAllTag, project.event, project.context);
    // With the track locked even the locked field is disabled: the event cannot be unlocked from
    // here.
    EXPECT_EQ(enabled(), std::vector<bool>(7, false));
    controller->releaseRef();
}

TEST(EventInfoController, HighlightModeColoursTextDisplays)
{
    auto* controller = new MEventInfoController;
    auto* display = new UTextDisplay;
    // Configured once with highlight off, to learn the ordinary colour.
    controller->configureView(display);
    const uint32 before = display->getTextFont().getColor().getRGB();
    controller->setHighlight(true);
    controller->configureView(display);
    EXPECT_EQ(display->getTextFont().getColor().getRGB(), 0xFFFF6Eu);
    // If the ordinary colour were already this one, the check above would pass without any
    // highlighting.
    EXPECT_NE(before, 0xFFFF6Eu);
    // A null view has to be accepted without effect.
    controller->configureView(nullptr);
    display->releaseRef();
    controller->releaseRef();
}

TEST(EventInfoController, AStartEditMovesEverySelectedEventByTheReferencesStep)
{
    InfoLineProject project;
    auto* second = new TimedEvent(2.0, 0.5);
    auto* third = new TimedEvent(3.0, 0.5);
    ASSERT_TRUE(Tree::insert(project.trackNode, second));
    ASSERT_TRUE(Tree::insert(project.trackNode, third));
    // Shortened from 2.0 to 0.5, so that it ends at 1.5 and does not overlap the second event.
    project.event->setLength(0.5);
    // A controller built from a list of events is in selection mode, and its fields show the first
    // one, the reference.
    auto* controller = new MEventInfoController({project.event, second, third}, project.context);
    EXPECT_TRUE(controller->isSelectionMode());
    auto* start = static_cast<TTimeValue*>(controller->getValue("start"));
    ASSERT_NE(start, nullptr);
    EXPECT_DOUBLE_EQ(start->getSeconds(), 1.0);
    start->setSeconds(5.0, false);
    controller->update(start, UValue::kChanged);
    // The reference goes from 1.0 to 5.0, a step of 4.0. The others move by that step and not to
    // the same time: 2.0 to 6.0 and 3.0 to 7.0.
    EXPECT_EQ(startsOf(project.trackNode), (std::vector<double>{5.0, 6.0, 7.0}));
    GActionProcessor* history = project.tree.root->getActionHistory();
    // Three events moved, but there is a single entry to undo.
    ASSERT_EQ(history->countUndo(), 1);
    EXPECT_EQ(history->getLastAction()->getTitle(), u"Move Events");

    // The same start again changes nothing and records nothing.
    controller->update(start, UValue::kChanged);
    // The reference is already at 5.0, so the step is 0 and no empty action is recorded.
    EXPECT_EQ(history->countUndo(), 1);
    controller->releaseRef();
}

TEST(EventInfoController, NameMuteAndLockEditsAreOneActionEachAndALockedTrackRefusesThem)
{
    InfoLineProject project;
    auto* controller = new MEventInfoController(project.event);
    controller->setContext(project.context);
    GActionProcessor* history = project.tree.root->getActionHistory();

    // Only an event with content has a name of its own.
    auto* partNode = new MListNode(u"Part");
    auto* part = new ContainerEvent(5.0, 1.0, partNode);
    ASSERT_TRUE(Tree::insert(project.trackNode, part));
    auto* partController = new MEventInfoController(part);
    partController->setContext(project.context);
    // The cast relies on the name field being a string value, as the start field is a time value.
    auto* name = static_cast<UStringValue*>(partController->getValue("name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name->getString().text16()), u"Part");
    name->setString(u"Verse");
    partController->update(name, UValue::kChanged);
    // Read back from the event, whose name lives in its node: the edit reached the model and not
    // just the field.
    EXPECT_EQ(std::u16string(part->getName()), u"Verse");
    EXPECT_EQ(history->getLastAction()->getTitle(), u"Rename Events");
    partController->releaseRef();
    partNode->releaseRef();
    UValue* muted = controller->getValue("muted");
    muted->setValue(1);
    controller->update(muted, UValue::kChanged);
    EXPECT_TRUE(project.event->isMuted());
    UValue* locked = controller->getValue("locked");
    locked->setValue(1);
    controller->update(locked, UValue::kChanged);
    // Setting the field to 1 raises the position lock, the same pairing of 1 and kPositionLocked
    // that the field shows when read.
    EXPECT_NE(project.event->getFlags() & MEvent::kPositionLocked, 0u);
    // One step each for the rename, the mute and the lock.
    ASSERT_EQ(history->countUndo(), 3);
    EXPECT_EQ(history->getLastAction()->getTitle(), u"Lock Event");

    // A position lock refuses a move: the field shows the model again.
    auto* start = static_cast<TTimeValue*>(controller->getValue("start"));
    start->setSeconds(4.0, false);
    controller->update(start, UValue::kChanged);
    EXPECT_DOUBLE_EQ(project.event->getStart(), 1.0);
    // The typed 4.0 must not remain in the field after the refusal, or it would show a start the
    // event does not have.
    EXPECT_DOUBLE_EQ(start->getSeconds(), 1.0);

    // The event itself could still be unmuted; a position lock does not forbid that. The refusal
    // below comes from the track.
    project.track->setLockFlag(MEvent::kLocked, true);
    muted->setValue(0);
    controller->update(muted, UValue::kChanged);
    EXPECT_TRUE(project.event->isMuted());
    // A refused edit leaves no entry, so the next undo takes back the lock and not an edit that
    // never happened.
    EXPECT_EQ(history->countUndo(), 3);
    controller->releaseRef();
}
