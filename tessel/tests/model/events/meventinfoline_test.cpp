// The info line's edits of one and of several events: relative and
// same-value edits, the common end, sizes, lengths, offsets, musical moves,
// transpositions, the transport's locate after an edit and nudging.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "commands/commandtesting.h"
#include "gui/commands/gcommand.h"
#include "gui/controller/ucontroller.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mcommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meditvalues.h"
#include "model/events/meventinfocontroller.h"
#include "model/events/prootkeyvalue.h"
#include "model/nodes/mlistnode.h"
#include "model/quantize/mgridquantize.h"
#include "model/root/mproject.h"
#include "model/tempo/mtransposeplayer.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"
#include "support/testeditunit.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ModelTesting;

namespace
{

// An event with a transposition and root key of its own, and a quantize.
class InfoLineTransposedEvent : public TimedEvent
{
    CM_DECLARE_CLASS_NO_RECORD(InfoLineTransposedEvent, TimedEvent)

    InfoLineTransposedEvent(double start, double length, int32 transpose, int32 rootKey)
        : TimedEvent(start, length), transpose(transpose), rootKey(rootKey)
    {
    }
    InfoLineTransposedEvent(const InfoLineTransposedEvent& other) = default;
    int32 getTranspose() const override { return transpose; }
    int32 getRootKey() const override { return rootKey; }
    CmObject* getQuantizeSetting() const override { return quantize; }

    int32 transpose;
    int32 rootKey;
    // Borrowed: the event takes no reference and gives none back, so whoever sets the pointer must
    // keep the object alive for as long as it is set.
    MGridQuantize* quantize = nullptr;
};

// Doing and undoing are the same swap. With the event at 0 and a command made for 5, doIt leaves 5
// in the event and 0 in the command, and undoIt swaps them back. The two must be called in turn,
// as a second doIt in a row would undo the first.
class InfoLineTransposeCommand : public MCommand
{
    CM_DECLARE_CLASS_NO_RECORD(InfoLineTransposeCommand, MCommand)

    InfoLineTransposeCommand(InfoLineTransposedEvent* event, int32 value) : event(event), value(value) {}
    InfoLineTransposeCommand(const InfoLineTransposeCommand& other) = default;
    void doIt() override { std::swap(event->transpose, value); }
    void undoIt() override { doIt(); }

    InfoLineTransposedEvent* event;
    int32 value;
};

// Edit methods that transpose the test events.
class InfoLineTransposeMethods : public MEditMethods
{
public:
    // The number becomes the event's new transposition and is not added to the old one, as the
    // command swaps it in whole.
    MCommand* createTransposeCommand(MEvent* event, MDataNode* /*node*/, int32 semitones,
                                     bool& outOfRange) override
    {
        // No value is reported as out of range here, so a refusal seen in the tests has to come
        // from elsewhere in the edit.
        outOfRange = false;
        auto* transposed = dynamic_cast<InfoLineTransposedEvent*>(event);
        return transposed ? new InfoLineTransposeCommand(transposed, semitones) : nullptr;
    }
    bool deleteOverlaps() override { return false; }
};

class InfoLineTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(InfoLineTrack, TestTrack)

    explicit InfoLineTrack(MDataNode* node) : TestTrack(node) {}
    InfoLineTrack(const InfoLineTrack& other) = default;
    MEditMethods* getEditMethods() const override
    {
        // Static, since just a pointer is returned and it has to stay valid after the call. The
        // object holds no state of its own, so the tracks can share it.
        static InfoLineTransposeMethods methods;
        return transposing ? &methods : TestTrack::getEditMethods();
    }
    bool transposing = false;
};

// A track with events at 1, 2 and 3 seconds, each half a second long.
struct InfoEditProject
{
    // With musical set the numbers are ticks instead of seconds: two events at 480 and 1440, each
    // 240 long. The node and the context are both given a musical domain, so that the times stored
    // in the events and the context reading them agree.
    explicit InfoEditProject(bool musical = false)
    {
        FInitializer::runAll();
        trackNode = new MListNode(u"Track");
        if (musical) trackNode->setDomain(TTimeDomain(nullptr, nullptr));
        track = new InfoLineTrack(trackNode);
        EXPECT_TRUE(Tree::insert(tree.top, track));
        for (double start : musical ? std::vector<double>{480.0, 1440.0} : std::vector<double>{1.0, 2.0, 3.0})
        {
            auto* event = new TimedEvent(start, musical ? 240.0 : 0.5);
            EXPECT_TRUE(Tree::insert(trackNode, event));
            events.push_back(event);
        }
        MContext top(tree.root, tree.top);
        context = new MContext(top, track);
        if (musical) context->setDomain(TTimeDomain(nullptr, nullptr));
    }
    // The modifiers live in the one shared controller, so they are cleared for the next test
    // whatever this one left pressed. The context and the node are given back in the body, before
    // the member tree is destroyed, so the root still exists at that moment.
    ~InfoEditProject()
    {
        UController::instance().setModifiers(0);
        context->releaseRef();
        trackNode->releaseRef();
    }
    // A copy would give back the same context and node a second time in its destructor.
    InfoEditProject(const InfoEditProject&) = delete;
    InfoEditProject& operator=(const InfoEditProject&) = delete;

    std::vector<double> ends() const
    {
        std::vector<double> out;
        for (MEvent* event : events)
            out.push_back(context->getEventEnd(event));
        return out;
    }
    GActionProcessor* history() const { return tree.root->getActionHistory(); }
    // Types the seconds into a time field: the controller hears the edit.
    static void enter(MEventInfoController* controller, const char* name, double seconds)
    {
        // The cast is unchecked, so the name must be that of a time field, here "start" or "end".
        // The length is another kind of value and is edited through MRelativeTimeValue.
        auto* value = static_cast<TTimeValue*>(controller->getValue(name));
        // An ASSERT in a helper leaves just the helper: the test goes on after it, with the
        // failure recorded.
        ASSERT_NE(value, nullptr) << name;
        value->setSeconds(seconds, true);
    }

    CommandTesting::CommandTree tree;
    MListNode* trackNode;
    InfoLineTrack* track;
    std::vector<MEvent*> events;
    MContext* context;
};

// The query is set as a plain function without arguments, so its answer has to live outside the
// test, which flips it between two edits.
bool gInfoLineEditModeOn = false;
bool infoLineEditMode()
{
    return gInfoLineEditModeOn;
}

} // namespace

TEST(EventInfoLine, SeveralEventsMoveWithTheReferenceOrAllToOneValueWithTheSameValueKeys)
{
    InfoEditProject project;
    auto* controller = new MEventInfoController(project.events, project.context);
    // The first event is the reference: its start goes from 1 to 5, and the shift of 4 s is added
    // to the others, 2 + 4 = 6 and 3 + 4 = 7.
    InfoEditProject::enter(controller, "start", 5.0);
    EXPECT_EQ(startsOf(project.trackNode), (std::vector<double>{5.0, 6.0, 7.0}));
    ASSERT_EQ(project.history()->countUndo(), 1);
    project.history()->undo();
    EXPECT_EQ(startsOf(project.trackNode), (std::vector<double>{1.0, 2.0, 3.0}));

    // The keys assigned to "All Events Same Value" (command by default).
    UController::instance().setModifiers(MEventInfoController::sameValueModifiers());
    EXPECT_EQ(MEventInfoController::sameValueModifiers(), 4);
    InfoEditProject::enter(controller, "start", 5.0);
    EXPECT_EQ(startsOf(project.trackNode), (std::vector<double>{5.0, 5.0, 5.0}));
    EXPECT_EQ(project.history()->getLastAction()->getTitle(), u"Move Events");
    // Other keys than exactly those keep the edit relative.
    project.history()->undo();
    UController::instance().setModifiers(4 | 1);
    InfoEditProject::enter(controller, "start", 5.0);
    EXPECT_EQ(startsOf(project.trackNode), (std::vector<double>{5.0, 6.0, 7.0}));
    controller->releaseRef();
}

TEST(EventInfoLine, TheSelectionOfAnEditUnitGivesEachEventItsOwnContext)
{
    InfoEditProject project;
    // The second event lives in a context shifted by ten seconds.
    MContext top(project.tree.root, project.tree.top);
    auto* shifted = new MContext(top, project.track);
    // The context's start is added to the event's own: the event stored at 2 s is found at 12 s.
    shifted->setStart(TTime(TTimeDomain::secondsDomain, 10.0));
    TestEditUnit unit(project.tree.root);
    unit.contexts[project.events[1]] = shifted;
    unit.firstContext = project.context;
    std::vector<MEvent*> selected{project.events[0], project.events[1]};
    auto* controller = new MEventInfoController;
    controller->setSelection(&selected, &unit);
    ASSERT_NE(controller->getValue("start"), nullptr);
    EXPECT_DOUBLE_EQ(static_cast<TTimeValue*>(controller->getValue("start"))->getSeconds(), 1.0);
    EXPECT_DOUBLE_EQ(shifted->getEventStart(project.events[1]), 12.0);
    // From 1 s to 2 s is a shift of 1 s. It takes the other event from 2 to 3 in its own time,
    // which its context shows as 13 instead of 12.
    InfoEditProject::enter(controller, "start", 2.0);
    // The reference moved by one second; so did the other, in its own context.
    EXPECT_DOUBLE_EQ(project.events[0]->getStart(), 2.0);
    EXPECT_DOUBLE_EQ(shifted->getEventStart(project.events[1]), 13.0);
    controller->releaseRef();
    shifted->releaseRef();
}

TEST(EventInfoLine, AnEndIsClampedToTheCommonRangeAndRefusedWithoutOne)
{
    InfoEditProject project;
    // Same value for all: every end must lie after its own start.
    UController::instance().setModifiers(4);
    auto* controller = new MEventInfoController(project.events, project.context);
    // The ends were 1.5, 2.5 and 3.5. Setting all to 2.5 would put the third event's end before
    // its start at 3 s, so the value is raised rather than refused.
    InfoEditProject::enter(controller, "end", 2.5);
    // The latest start (3 s) plus the smallest size is the earliest common end.
    const std::vector<double> ends = project.ends();
    EXPECT_NEAR(ends[0], ends[2], 1e-9);
    EXPECT_GT(ends[2], 3.0);
    EXPECT_LT(ends[2], 3.01);
    auto* end = static_cast<TTimeValue*>(controller->getValue("end"));
    EXPECT_DOUBLE_EQ(end->getSeconds(), ends[0]); // the clamped end is shown
    EXPECT_EQ(project.history()->countUndo(), 1);
    controller->releaseRef();

    // Relative edits: the limits are shifted to the reference's end. An end
    // before the reference's start is clamped so that every event stays valid.
    UController::instance().setModifiers(0);
    InfoEditProject relative;
    auto* second = new MEventInfoController(relative.events, relative.context);
    // Unclamped, the reference's end would go from 1.5 to 0.5, a shift of -1 s, and events of 0.5
    // s would get a length of -0.5 s.
    InfoEditProject::enter(second, "end", 0.5);
    for (MEvent* event : relative.events)
        EXPECT_GT(event->getLength(), 0.0);
    EXPECT_GT(static_cast<TTimeValue*>(second->getValue("end"))->getSeconds(), 1.0);
    second->releaseRef();
}

TEST(EventInfoLine, NoCommonEndChangesNothingAndShowsTheOldEnd)
{
    // Ends that may not pass a bound of their own.
    class BoundedEvent : public TimedEvent
    {
    public:
        BoundedEvent(double start, double length, double bound) : TimedEvent(start, length), bound(bound) {}
        // The base fills in the four limits, so the event's own bound must be written after that
        // call or it would be overwritten. The other three limits stay those of the base.
        bool getSizeLimits(MContext* context, int32 mode, double& lowestStart, double& highestStart,
                           double& lowestEnd, double& highestEnd) override
        {
            TimedEvent::getSizeLimits(context, mode, lowestStart, highestStart, lowestEnd, highestEnd);
            highestEnd = bound;
            return true;
        }
        double bound;
    };
    InfoEditProject project;
    // The first may grow by 0.1 s; the second must shrink by 0.3 s and cannot
    // lose its whole length: no end fits both, relative or not.
    auto* first = new BoundedEvent(10.0, 0.1, 10.2);
    // Counted as shifts of the end: the first event, ending at 10.1, allows less than 0.1 s back
    // and 0.1 s forward; the second, ending at 13.5, needs from 0.3 s to just under 0.5 s back.
    // These ranges do not meet. As one common end, up to 10.2 and later than 13 do not meet
    // either.
    auto* second = new BoundedEvent(13.0, 0.5, 13.2);
    ASSERT_TRUE(Tree::insert(project.trackNode, first));
    ASSERT_TRUE(Tree::insert(project.trackNode, second));
    std::vector<MEvent*> selection{first, second};
    for (int32 modifiers : {0, 4})
    {
        UController::instance().setModifiers(modifiers);
        auto* controller = new MEventInfoController(selection, project.context);
        InfoEditProject::enter(controller, "end", 10.15);
        EXPECT_DOUBLE_EQ(first->getLength(), 0.1) << modifiers;
        EXPECT_DOUBLE_EQ(second->getLength(), 0.5) << modifiers;
        EXPECT_NEAR(static_cast<TTimeValue*>(controller->getValue("end"))->getSeconds(), 10.1, 1e-9)
            << modifiers;
        EXPECT_EQ(project.history()->countUndo(), 0) << modifiers;
        controller->releaseRef();
    }
}

TEST(EventInfoLine, LengthsOfZeroOrUnchangedPrepareNothingAndOthersFollowTheReference)
{
    InfoEditProject project;
    auto* controller = new MEventInfoController(project.events, project.context);
    auto* length = static_cast<MRelativeTimeValue*>(controller->getValue("length"));
    ASSERT_NE(length, nullptr);
    EXPECT_DOUBLE_EQ(length->getRelative(), 0.5);
    // 0.5 is the length already there, and 0.0 would leave an event without extent. Neither makes
    // a command, and the field is back at 0.5 afterwards.
    for (double entered : {0.5, 0.0})
    {
        length->setRelative(entered, false);
        controller->update(length, UValue::kChanged);
        EXPECT_EQ(project.history()->countUndo(), 0) << entered;
        EXPECT_DOUBLE_EQ(length->getRelative(), 0.5) << entered;
    }
    length->setRelative(1.5, false);
    controller->update(length, UValue::kChanged);
    for (MEvent* event : project.events)
        EXPECT_DOUBLE_EQ(event->getLength(), 1.5);
    EXPECT_EQ(project.history()->getLastAction()->getTitle(), u"Size Events");
    controller->releaseRef();
}

TEST(EventInfoLine, SizeModeKeepsTheEndAndRefusesAStartBeyondTheLatest)
{
    InfoEditProject project;
    auto* controller = new MEventInfoController(project.events[0]);
    controller->setContext(project.context);
    // In this mode a start edit changes start and length together while the end stays fixed: the
    // event from 1 to 1.5 s becomes 1.25 to 1.5, so 0.25 s are left. Without it the whole event
    // would move, as in the tests above.
    controller->setSizeMode(true);
    InfoEditProject::enter(controller, "start", 1.25);
    EXPECT_DOUBLE_EQ(project.context->getEventStart(project.events[0]), 1.25);
    EXPECT_DOUBLE_EQ(project.context->getEventEnd(project.events[0]), 1.5);
    // Beyond the end: refused, the field shows the start again.
    InfoEditProject::enter(controller, "start", 1.6);
    // Unlike an end outside its range, a start past the end at 1.5 is not clamped but dropped: the
    // event keeps the 1.25 of the edit before, and no second undo step appears.
    EXPECT_DOUBLE_EQ(project.context->getEventStart(project.events[0]), 1.25);
    EXPECT_DOUBLE_EQ(static_cast<TTimeValue*>(controller->getValue("start"))->getSeconds(), 1.25);
    EXPECT_EQ(project.history()->countUndo(), 1);
    controller->releaseRef();
}

TEST(EventInfoLine, AMusicalStartEditKeepsTheMusicalDistanceToTheReference)
{
    FInitializer::runAll();
    TempoProject tempo;
    // 120 BPM for the first second (960 ticks), 60 BPM after it.
    tempo.setMap({{0.0, 120.0f, 0}, {960.0, 60.0f, 0}});
    const TTimeDomain musical(tempo.root->getTempoTrack(), tempo.root->getSignatureTrack());
    auto* node = new MListNode(u"Track");
    node->setDomain(musical);
    auto* track = new TestTrack(node);
    ASSERT_TRUE(Tree::insert(tempo.root->getChildNode(), track));
    auto* first = new TimedEvent(480.0, 240.0);
    auto* second = new TimedEvent(1440.0, 240.0);
    ASSERT_TRUE(Tree::insert(node, first));
    ASSERT_TRUE(Tree::insert(node, second));
    MContext top(tempo.root, tempo.root->getChildNode());
    auto* context = new MContext(top, track);
    context->setDomain(musical);
    // At 120 BPM a second has 960 ticks, at 60 BPM half as many. Tick 1440 is thus 1 s plus 480 /
    // 480 = 1 s, together 2 s.
    ASSERT_NEAR(context->getEventStart(second), 2.0, 1e-9);
    auto* controller = new MEventInfoController({first, second}, context);
    // One second is tick 960: the second event keeps its 960 ticks of
    // distance (tick 1920), not its second of distance (tick 1680).
    InfoEditProject::enter(controller, "start", 1.0);
    EXPECT_NEAR(first->getStart(), 960.0, 1e-6);
    // The shift is taken in ticks: 960 - 480 = 480, and 1440 + 480 = 1920. In seconds the second
    // event therefore moves further, from 2 to 3, than the reference, from 0.5 to 1.
    EXPECT_NEAR(second->getStart(), 1920.0, 1e-6);
    controller->releaseRef();
    context->releaseRef();
    node->releaseRef();
}

TEST(EventInfoLine, TranspositionsCountTheGlobalShiftAndRefuseLeavingTheRange)
{
    InfoEditProject project;
    project.track->transposing = true;
    // The transposer is global and needs an active project, so the test's root is made active for
    // it and the previous one is put back at the end.
    MRoot* previousActive = MProject::instance()->getActiveRoot();
    MProject::instance()->setActiveRoot(project.tree.root);
    MTransposePlayer* player = MTransposePlayer::global();
    auto* first = new InfoLineTransposedEvent(5.0, 1.0, 0, 7);
    auto* second = new InfoLineTransposedEvent(7.0, 1.0, 98, 7);
    ASSERT_TRUE(Tree::insert(project.trackNode, first));
    ASSERT_TRUE(Tree::insert(project.trackNode, second));
    const bool rooted = player->setRootKey(9); // two semitones above the parts' key
    auto* controller = new MEventInfoController(first);
    controller->setContext(project.context);
    UValue* transpose = controller->getValue("transpose");
    ASSERT_NE(transpose, nullptr);
    // The shift is the player's key less the event's: 9 - 7 = 2. If the player did not take the
    // key there is no shift, and the last line of the test reports that.
    const int32 shift = rooted ? 2 : 0;
    EXPECT_EQ(transpose->getValue(), shift);
    transpose->setValue(5);
    controller->update(transpose, UValue::kChanged);
    // The field shows the event's own transposition plus the shift, so entering 5 stores 5 - 2 =
    // 3.
    EXPECT_EQ(first->transpose, 5 - shift);
    EXPECT_EQ(project.history()->getLastAction()->getTitle(), u"Transpose");

    // Relative: the second would go beyond 100, so neither changes.
    std::vector<MEvent*> both{first, second};
    auto* several = new MEventInfoController(both, project.context);
    UValue* relative = several->getValue("transpose");
    // From 5 to 8 is a change of 3. The first event could go from 3 to 6, but the second would go
    // from 98 to 101.
    relative->setValue(relative->getValue() + 3);
    several->update(relative, UValue::kChanged);
    EXPECT_EQ(first->transpose, 5 - shift);
    EXPECT_EQ(second->transpose, 98);
    EXPECT_EQ(relative->getValue(), 5); // shown again from the reference
    several->releaseRef();
    controller->releaseRef();
    if (rooted) player->setRootKey(-1);
    MProject::instance()->setActiveRoot(previousActive);
    EXPECT_TRUE(rooted) << "the transposer found no active project";
}

TEST(EventInfoLine, RootKeyQuantizeAndSwingShowThePartsSettings)
{
    InfoEditProject project;
    auto* part = new InfoLineTransposedEvent(5.0, 1.0, 0, 4);
    MGridQuantize quantize;
    quantize.setGrid(4);
    quantize.setSwing(0.5);
    part->quantize = &quantize;
    ASSERT_TRUE(Tree::insert(project.trackNode, part));
    auto* controller = new MEventInfoController(part);
    controller->setContext(project.context);
    Veltraxon::String text;
    controller->getValue("quantize")->toString(text);
    EXPECT_EQ(std::u16string(text.text16()), u"1/16");
    EXPECT_EQ(controller->getValue("swing")->getValue(), 50);
    controller->getValue("rootkey")->toString(text);
    EXPECT_EQ(std::u16string(text.text16()), u"E");
    quantize.setUnquantized(true);
    FMessage invalid("invalid");
    EXPECT_TRUE(controller->notify(invalid));
    controller->getValue("quantize")->toString(text);
    EXPECT_EQ(std::u16string(text.text16()), u"Free");
    // Display only: the base makes no command for them.
    UValue* swing = controller->getValue("swing");
    swing->setValue(70);
    controller->update(swing, UValue::kChanged);
    EXPECT_EQ(project.history()->countUndo(), 0);
    // The local quantize is destroyed before the project, which was declared earlier and still
    // holds the event, so the event must not point to it any longer.
    part->quantize = nullptr;
    controller->releaseRef();
}

TEST(EventInfoLine, InEditModeStartAndEndEditsLocateTheTransport)
{
    InfoEditProject project;
    // The query is set for the class, not for one controller, so it has to be removed at the end
    // or it would answer for later tests too.
    MEventInfoController::setEditModeQuery(&infoLineEditMode);
    auto* controller = new MEventInfoController(project.events[0]);
    controller->setContext(project.context);
    struct Case
    {
        const char* field;
        double seconds;
        bool editMode;
        const char* located;
    };
    // The cases build on each other: the first moves the event from 1 to 1.5 s, the second puts
    // its end at 2.5 s, the third moves it to 1.25 s. Each value differs from the one in the
    // field, so even the last, which must not locate, is a real edit.
    for (const Case& c :
         {Case{"start", 1.5, true, "Locate Selection"}, Case{"end", 2.5, true, "Locate Selection End"},
          Case{"start", 1.25, false, nullptr}})
    {
        gInfoLineEditModeOn = c.editMode;
        // The last command is shared and outlives an edit. Planting a marker first keeps the
        // command of the case before from passing as the answer, and shows in the last case that
        // nothing was sent.
        GCommand::lastCommand().assign(GCommand("Test", "Nothing"));
        InfoEditProject::enter(controller, c.field, c.seconds);
        const GCommand& last = GCommand::lastCommand();
        if (c.located)
            EXPECT_TRUE(last.getCategory() == "Transport" && last.getName() == c.located) << c.field;
        else
            EXPECT_TRUE(last.getName() == "Nothing") << c.field;
    }
    gInfoLineEditModeOn = false;
    MEventInfoController::setEditModeQuery(nullptr);
    controller->releaseRef();
}

TEST(EventInfoLine, NudgingStepsByTheViewsGridOrOnceWithoutAView)
{
    InfoEditProject project;
    ModelTesting::TestTimeView view;
    TestEditUnit unit(project.tree.root);
    unit.firstContext = project.context;
    unit.timeView = &view;
    std::vector<MEvent*> selected{project.events[0]};
    project.track->transposing = true;
    auto* transposed = new InfoLineTransposedEvent(1.0, 0.5, 0, -1);
    ASSERT_TRUE(Tree::insert(project.trackNode, transposed));
    selected[0] = transposed;
    auto* controller = new MEventInfoController;
    controller->setSelection(&selected, &unit);
    auto start = [&]() { return static_cast<TTimeValue*>(controller->getValue("start"))->getSeconds(); };
    // No grid in a seconds view: one second a step.
    controller->nudgeValue("start", 2);
    EXPECT_DOUBLE_EQ(start(), 3.0);
    view.setGridStep(TTime(TTimeDomain::secondsDomain, 0.25));
    controller->nudgeValue("start", -4);
    EXPECT_DOUBLE_EQ(start(), 2.0);
    // A musical view without grid steps by a quarter (half a second here).
    view.clearGridStep();
    view.setTimeDomain(TTimeDomain(nullptr, nullptr));
    controller->nudgeValue("start", 1);
    EXPECT_DOUBLE_EQ(start(), 2.5);
    // The length takes the same step as the start: 0.5 + 0.5 = 1.
    controller->nudgeValue("length", 1);
    EXPECT_DOUBLE_EQ(static_cast<MRelativeTimeValue*>(controller->getValue("length"))->getRelative(), 1.0);
    controller->nudgeValue("transpose", 3);
    EXPECT_EQ(controller->getValue("transpose")->getValue(), 3);
    controller->nudgeValue("muted", 1);
    EXPECT_EQ(controller->getValue("muted")->getValue(), 1);
    controller->releaseRef();
}

TEST(EventInfoLine, ValuesOfTheLockTheRootKeyAndRelativeTimes)
{
    TimedEvent event(1.0, 2.0);
    event.setLockFlag(MEvent::kSizeLocked, true);
    event.setLockFlag(MEvent::kLocked, true);
    MLockValue lock(true);
    lock.setFromEvent(&event);
    EXPECT_EQ(lock.getValue(), 6);
    EXPECT_EQ(lock.getMax(), 7);

    PRootKeyValue key;
    EXPECT_EQ(key.getValue(), -1);
    struct Case
    {
        const char16* text;
        int32 key;
    };
    // Keys count semitones from C at 0 to B at 11, and small letters are read too. A flat lowers
    // the letter by one and wraps around, so Db is 1 and Cb is 11. H, a lone dash and a double
    // sharp end at -1, the value a new key starts with.
    for (const Case& c : {Case{u"C", 0}, Case{u"f#", 6}, Case{u"Db", 1}, Case{u"B", 11}, Case{u"Cb", 11},
                          Case{u"-", -1}, Case{u"H", -1}, Case{u"C##", -1}})
    {
        key.setValue(-1);
        key.fromString(c.text);
        EXPECT_EQ(key.getValue(), c.key) << std::string(c.text, c.text + 1);
    }
    key.setValue(10);
    Veltraxon::String text;
    key.toString(text);
    EXPECT_EQ(std::u16string(text.text16()), u"A#");
}

TEST(EventInfoLine, MovesRemoveWhatTheyOverlapInTheSameUndoStepWhenTheEditorDoes)
{
    InfoEditProject project;
    uint8 deleteOverlaps = 1;
    MEditMethods::bindDeleteOverlaps(&deleteOverlaps);
    auto* controller = new MEventInfoController(project.events[0]);
    controller->setContext(project.context);
    // Onto the event at 2 s: what it covers of that event goes.
    InfoEditProject::enter(controller, "start", 2.2);
    MDataNode* node = project.trackNode;
    // The node is walked anew, as the edit may have changed which events it holds. What is left
    // beside the moved event must end by 2.2 s or start no earlier than 2.7 s, give or take
    // rounding.
    for (int32 i = 0; i < node->count(); ++i)
    {
        MEvent* other = node->eventAt(i);
        if (other == project.events[0]) continue;
        const double start = project.context->getEventStart(other);
        const double end = project.context->getEventEnd(other);
        EXPECT_TRUE(end <= 2.2 + 1e-9 || start >= 2.7 - 1e-9) << start << " to " << end;
    }
    EXPECT_EQ(project.history()->countUndo(), 1);
    project.history()->undo();
    EXPECT_EQ(startsOf(node), (std::vector<double>{1.0, 2.0, 3.0}));
    // The ends are read through the pointers taken before the edit, so the undo has to give those
    // same events their old lengths back.
    EXPECT_EQ(project.ends(), (std::vector<double>{1.5, 2.5, 3.5}));
    MEditMethods::bindDeleteOverlaps(nullptr);
    controller->releaseRef();
}

TEST(EventInfoLine, TheTracksAutomationFollowsAMovedEventInTheSameStep)
{
    InfoEditProject project;
    uint8 follow = 1;
    // The call returns the earlier binding, which is put back at the end so that other tests find
    // it as it was.
    uint8* const foundFollow = MEditMethods::bindAutomationFollowsEvents(&follow);
    auto* lanes = new MAutomationNode(u"Automation");
    lanes->setRoot(project.tree.root);
    auto* lane = new MAutomationTrackEvent(static_cast<MAutomationTrack*>(nullptr), 7);
    for (const auto& [time, value] : {std::pair<double, float>{1.1, 0.25f}, {1.3, 0.75f}})
        ASSERT_TRUE(Tree::insert(lane->getPointList(), new MParamEvent(time, value, false)));
    ASSERT_TRUE(Tree::insert(lanes, lane));
    ASSERT_TRUE(project.track->setAutomationNode(lanes));
    auto pointTimes = [&]()
    {
        std::vector<double> out;
        MDataNode* list = lane->getPointList();
        for (int32 i = 0; i < list->count(); ++i)
            out.push_back(list->eventAt(i)->getStart());
        return out;
    };
    auto near = [&](double time)
    {
        for (double t : pointTimes())
            if (std::fabs(t - time) < 1e-9) return true;
        return false;
    };
    auto* controller = new MEventInfoController(project.events[0]);
    controller->setContext(project.context);
    // Both points lie inside the event from 1 to 1.5 s. Its shift of 4 s takes them from 1.1 and
    // 1.3 to 5.1 and 5.3, with nothing left at the old times.
    InfoEditProject::enter(controller, "start", 5.0);
    EXPECT_DOUBLE_EQ(project.events[0]->getStart(), 5.0);
    EXPECT_TRUE(near(5.1) && near(5.3));
    EXPECT_FALSE(near(1.1) || near(1.3));
    ASSERT_EQ(project.history()->countUndo(), 1);
    project.history()->undo();
    EXPECT_TRUE(near(1.1) && near(1.3));
    EXPECT_FALSE(near(5.1));

    // Without the preference the points stay.
    follow = 0;
    // Changing the variable is enough, as the binding holds its address. The undo has put the
    // event back at 1 s, so this is the same edit as before.
    InfoEditProject::enter(controller, "start", 5.0);
    EXPECT_TRUE(near(1.1) && near(1.3));
    controller->releaseRef();
    project.track->setAutomationNode(nullptr);
    lanes->releaseRef();
    MEditMethods::bindAutomationFollowsEvents(foundFollow);
}
