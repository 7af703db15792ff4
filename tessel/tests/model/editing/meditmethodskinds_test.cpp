// The container kinds of edit methods, the editing preferences they read, the
// simple answers of the default, and the registry of project action
// interpreters.

#include "base/actions/gaction.h"
#include "model/automation/mautomationnode.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"
#include "model/tempo/mtempotrackevent.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace ModelTesting;

namespace
{

// The order is fixed, so two calls can be compared element by element.
std::vector<MEditMethods*> everyKindInstance()
{
    return {&MEditMethods::getDefault(),
            &MMidiPartEditMethods::getInstance(),
            &MMidiTrackEditMethods::getInstance(),
            &MAudioEditMethods::getInstance(),
            &MAutomationTrackEditMethods::getInstance(),
            &MTempoTrackEditMethods::getInstance(),
            &MSignatureTrackEditMethods::getInstance(),
            &MTransposeTrackEditMethods::getInstance(),
            &MPlayRangeTrackEditMethods::getInstance()};
}

// Binds a preference static to a byte of the test's and unbinds it again.
class BoundPreferenceByte
{
public:
    using Binder = void (*)(uint8*);
    // In the body, value alone would mean the parameter, whose address is dead once the
    // constructor returns; this->value is the member, which lives as long as the binding. It is
    // already initialised when the binder gets its address.
    BoundPreferenceByte(Binder bind, uint8 value) : bind(bind), value(value) { bind(&this->value); }
    // Unbinding here keeps the static from pointing at a byte that is gone, also when a test
    // leaves its scope early.
    ~BoundPreferenceByte() { bind(nullptr); }
    // The static holds the address of one object's member, and the destructor of a copy would
    // unbind it while the first object still relies on it.
    BoundPreferenceByte(const BoundPreferenceByte&) = delete;
    BoundPreferenceByte& operator=(const BoundPreferenceByte&) = delete;

    Binder bind;
    uint8 value;
};

// Answers a fixed code for commands of one name and logs what it was asked.
class ScriptedInterpreter : public MProjectActionInterpreter
{
public:
    // The log and the counter are borrowed, so both must outlive the interpreter, whose destructor
    // still writes to the counter.
    ScriptedInterpreter(const char8* name, int32 answer, std::vector<int32>* log, int32* deleted)
        : name(name), answer(answer), log(log), deleted(deleted)
    {
    }
    ~ScriptedInterpreter() override { ++*deleted; }

    int32 interpret(CmObject* /*editUnit*/, GAction* command, bool /*checkOnly*/) override
    {
        // Logged before the name is compared, so the log shows who was asked, including those that
        // decline. The entry is the interpreter's own code and not what it returned.
        log->push_back(answer);
        return command && command->getName() == name ? answer : 0;
    }

    const char8* name;
    int32 answer;
    std::vector<int32>* log;
    int32* deleted;
};

} // namespace

TEST(MEditMethodsKinds, OneSharedInstancePerKindAndEachContainerAnswersItsOwn)
{
    const std::vector<MEditMethods*> kinds = everyKindInstance();
    // A set drops equal pointers, so the sizes agree only if no two kinds share an instance.
    EXPECT_EQ(std::set<MEditMethods*>(kinds.begin(), kinds.end()).size(), kinds.size());
    // Asking again answers the same object.
    EXPECT_EQ(kinds, everyKindInstance());

    MTempoTrackEvent tempo;
    MSignatureTrackEvent signature;
    MAutomationTrackEvent automation;
    TestTrack plainTrack;
    TimedEvent plainEvent;
    EXPECT_EQ(tempo.getEditMethods(), &MTempoTrackEditMethods::getInstance());
    EXPECT_EQ(signature.getEditMethods(), &MSignatureTrackEditMethods::getInstance());
    EXPECT_EQ(automation.getEditMethods(), &MAutomationTrackEditMethods::getInstance());
    // A plain track and a plain event have no kind of their own and fall back to the default.
    EXPECT_EQ(plainTrack.getEditMethods(), &MEditMethods::getDefault());
    EXPECT_EQ(plainEvent.getEditMethods(), &MEditMethods::getDefault());
}

TEST(MEditMethodsKinds, EachKindAcceptsOnlyItsOwnEvents)
{
    auto* timeSignature = new MTimeSignatureEvent;
    auto* plain = new TimedEvent(0.0, 1.0);
    for (MEditMethods* kind : everyKindInstance())
    {
        EXPECT_FALSE(kind->canAccept(plain, nullptr));
        EXPECT_FALSE(kind->canAccept(nullptr, nullptr));
        // The expected value is true for the signature kind alone; the default refuses a time
        // signature as well.
        EXPECT_EQ(kind->canAccept(timeSignature, nullptr),
                  kind == &MSignatureTrackEditMethods::getInstance());
    }
    timeSignature->releaseRef();
    plain->releaseRef();
}

TEST(MEditMethodsKinds, OnlyTheDefaultAndTheAudioAndMidiTrackKindsFollowTheOverlapPreference)
{
    // Four kinds read the preference, the transpose track kind among them. The other five answer
    // false even while the bound byte is 1.
    const std::set<MEditMethods*> following = {
        &MEditMethods::getDefault(), &MMidiTrackEditMethods::getInstance(), &MAudioEditMethods::getInstance(),
        &MTransposeTrackEditMethods::getInstance()};
    for (uint8 preferred : {uint8{0}, uint8{1}})
    {
        // Lives for one pass of the loop, so the byte is unbound before the next value is bound
        // and after the last pass.
        BoundPreferenceByte bound(&MEditMethods::bindDeleteOverlaps, preferred);
        for (MEditMethods* kind : everyKindInstance())
            EXPECT_EQ(kind->deleteOverlaps(), preferred && following.count(kind) > 0) << int(preferred);
    }
    // Unbound again: false everywhere.
    for (MEditMethods* kind : everyKindInstance())
        EXPECT_FALSE(kind->deleteOverlaps());
}

TEST(MEditMethodsKinds, EveryKindKeepsTheSharedDefaultAnswers)
{
    // The same three objects are passed to all the kinds, and the checks at the end of each pass
    // show that they came through unchanged.
    TestTrack track;
    TimedEvent event(0.0, 1.0);
    TimedEvent dropped(2.0, 1.0);
    for (MEditMethods* kind : everyKindInstance())
    {
        EXPECT_TRUE(kind->canInsert(nullptr, &event));
        EXPECT_FALSE(kind->dropOnEvent(nullptr, &event, &dropped));
        EXPECT_FALSE(kind->sizeStretched(&event, nullptr, nullptr, 0.5, true));
        EXPECT_FALSE(kind->setRootKey(nullptr, &event, nullptr, 60));
        EXPECT_FALSE(kind->reservedQuery());
        // Applying a clip leaves the track as it was.
        kind->applyClipToTrack(&track, &dropped);
        // The track was made without a node, so a kind that really applied the clip's content
        // would show up here.
        EXPECT_EQ(track.getChildNode(), nullptr);
        EXPECT_EQ(event.getStart(), 0.0);
    }
}

TEST(MEditMethodsPreferences, UnboundStaticsReadFalseAndWritesGoThroughTheBoundByte)
{
    EXPECT_FALSE(MEditMethods::isPartNameToTrack());
    // Nowhere to write: still false.
    MEditMethods::setPartNameToTrack(true);
    EXPECT_FALSE(MEditMethods::isPartNameToTrack());
    {
        BoundPreferenceByte bound(&MEditMethods::bindPartNameToTrack, 0);
        EXPECT_FALSE(MEditMethods::isPartNameToTrack());
        // The setter stores 1 in the test's byte, which shows that reader and writer use the same
        // binding.
        MEditMethods::setPartNameToTrack(true);
        EXPECT_EQ(bound.value, 1);
        EXPECT_TRUE(MEditMethods::isPartNameToTrack());
        // Changed behind the setter's back: the reader must look at the byte on each call and not
        // at a remembered value.
        bound.value = 0;
        EXPECT_FALSE(MEditMethods::isPartNameToTrack());
    }
    // The block's end has unbound the byte, so its last value no longer matters.
    EXPECT_FALSE(MEditMethods::isPartNameToTrack());
}

TEST(MEditMethodsPreferences, AutomationFollowsEventsUntilThePreferenceTakesOver)
{
    // Unlike the part name preference this one reads true before a test binds anything, because a
    // byte is already bound at the start.
    EXPECT_TRUE(MEditMethods::isAutomationFollowingEvents());
    uint8 preference = 0;
    // This binder returns the pointer that was bound before. It has to be kept, as it is the one
    // way the test can put the start-up byte back.
    uint8* const found = MEditMethods::bindAutomationFollowsEvents(&preference);
    EXPECT_FALSE(MEditMethods::isAutomationFollowingEvents());
    MEditMethods::setAutomationFollowsEvents(true);
    EXPECT_EQ(preference, 1);
    // With nothing bound the answer is false, not the true of the start.
    MEditMethods::bindAutomationFollowsEvents(nullptr);
    EXPECT_FALSE(MEditMethods::isAutomationFollowingEvents());
    MEditMethods::setAutomationFollowsEvents(true);
    // Restores the binding for whatever runs later in the same process. The null answer is the
    // previous binding, which was taken away above.
    EXPECT_EQ(MEditMethods::bindAutomationFollowsEvents(found), nullptr);
    EXPECT_TRUE(MEditMethods::isAutomationFollowingEvents()) << "the start-up byte, as found";
}

TEST(MEditMethodsAnswers, SplittingNeedsALengthAndNoFullLock)
{
    struct Case
    {
        const char* label;
        bool point;
        uint32 lock;
        bool splits;
    };
    // Position and size locks still let an event be split; the full lock and a missing length each
    // prevent it.
    const Case cases[] = {
        {"plain", false, 0, true},
        {"point event", true, 0, false},
        {"locked", false, MEvent::kLocked, false},
        {"position locked only", false, MEvent::kPositionLocked, true},
        {"size locked only", false, MEvent::kSizeLocked, true},
    };
    for (const Case& c : cases)
    {
        // The cast gives both branches of the conditional one common pointer type, as the two
        // event classes differ.
        MEvent* event = c.point ? static_cast<MEvent*>(new PointEvent(1.0)) : new TimedEvent(1.0, 2.0);
        // A flag value of 0 sets no lock, so the unlocked cases can go through the same call.
        event->setLockFlag(c.lock, true);
        EXPECT_EQ(MEditMethods::getDefault().canSplit(event), c.splits) << c.label;
        // The play-range kind never splits.
        EXPECT_FALSE(MPlayRangeTrackEditMethods::getInstance().canSplit(event)) << c.label;
        event->releaseRef();
    }
}

TEST(MEditMethodsAnswers, EditableContentNeedsANodeAndNoLock)
{
    auto* node = new MListNode;
    auto* withNode = new ContainerEvent(0.0, 1.0, node);
    auto* without = new TimedEvent(0.0, 1.0);
    MEditMethods& methods = MEditMethods::getDefault();
    EXPECT_TRUE(methods.hasEditableContent(withNode));
    EXPECT_FALSE(methods.hasEditableContent(without));
    // The size lock comes first and the full lock is added to it, so the change from true to false
    // is due to the full lock.
    withNode->setLockFlag(MEvent::kSizeLocked, true);
    EXPECT_TRUE(methods.hasEditableContent(withNode));
    withNode->setLockFlag(MEvent::kLocked, true);
    EXPECT_FALSE(methods.hasEditableContent(withNode));
    EXPECT_FALSE(methods.hasEditableContent(nullptr));

    EXPECT_EQ(methods.createEvent(nullptr, false), nullptr);
    EXPECT_EQ(methods.interpretCommand(nullptr, nullptr, true), 0);
    EXPECT_TRUE(methods.canInsert(nullptr, without));
    EXPECT_FALSE(methods.reservedQuery());
    EXPECT_FALSE(methods.isSelectedViaFolder(withNode, without, nullptr));
    // Starts false so that a default that touched the output argument would be noticed.
    bool outOfRange = false;
    EXPECT_EQ(methods.createTransposeCommand(without, node, 3, outOfRange), nullptr);
    EXPECT_FALSE(outOfRange);
    withNode->releaseRef();
    without->releaseRef();
    node->releaseRef();
}

TEST(MEditMethodsAnswers, APartSharedAcrossDomainsIsSharedInAnotherDomain)
{
    // Declared before the tree, so it is destroyed after it: the root is given pointers to the
    // tempo and signature tracks of this map.
    TempoMap tempo;
    Tree tree;
    tree.root->tempo = tempo.tempoTrack();
    tree.root->signature = tempo.signatureTrack();
    auto* trackNode = new MListNode(u"Track");
    auto* track = new TestTrack(trackNode);
    ASSERT_TRUE(Tree::insert(tree.top, track));
    MContext root(tree.root);
    MContext inTrack(root, track);

    auto* content = new MListNode(u"content");
    auto* part = new ContainerEvent(0.0, 1.0, content);
    auto* sharer = new ContainerEvent(2.0, 1.0, content);

    // Used once: never.
    content->setDomain(tempo.musical());
    EXPECT_FALSE(MEditMethods::isSharedInOtherDomain(part, &inTrack));
    // Used twice, in another domain than the track's content.
    ASSERT_TRUE(Tree::insert(trackNode, part));
    ASSERT_TRUE(Tree::insert(trackNode, sharer));
    // Makes sure the content really counts as shared; otherwise the answers below could come from
    // the instance count and not from the domains.
    ASSERT_GT(content->instanceCount(), 1u);
    EXPECT_TRUE(MEditMethods::isSharedInOtherDomain(part, &inTrack));
    // The MIDI track and audio kinds turn such a part away.
    EXPECT_FALSE(MMidiTrackEditMethods::getInstance().canAccept(part, &inTrack));
    EXPECT_FALSE(MAudioEditMethods::getInstance().canAccept(part, &inTrack));
    // In the same domain, or not a part: no.
    trackNode->setDomain(tempo.musical());
    EXPECT_FALSE(MEditMethods::isSharedInOtherDomain(part, &inTrack));
    // Brings the difference back, so that clearing the part flag is the sole reason for the next
    // false.
    trackNode->setDomain(TTimeDomain::secondsDomain);
    part->part = false;
    EXPECT_FALSE(MEditMethods::isSharedInOtherDomain(part, &inTrack));
    EXPECT_FALSE(MEditMethods::isSharedInOtherDomain(part, nullptr));
    content->releaseRef();
    trackNode->releaseRef();
}

TEST(MProjectActionInterpreter, TheFirstNonZeroAnswerInRegistrationOrderWins)
{
    GAction command("MIDI", "Merge Midi");
    // With no interpreter registered the answer is 0, the same as when everyone declines.
    EXPECT_EQ(MProjectActionInterpreter::interpretAll(nullptr, &command, false), 0);

    std::vector<int32> asked;
    int32 deleted = 0;
    // The registry takes over the new object; the test does not delete it and later counts its
    // destruction through deleteAll.
    MProjectActionInterpreter::registerInterpreter(new ScriptedInterpreter("Other", 7, &asked, &deleted));
    MProjectActionInterpreter::registerInterpreter(
        new ScriptedInterpreter("Merge Midi", 2, &asked, &deleted));
    MProjectActionInterpreter::registerInterpreter(
        new ScriptedInterpreter("Merge Midi", 5, &asked, &deleted));
    EXPECT_EQ(MProjectActionInterpreter::countInterpreters(), 3);

    EXPECT_EQ(MProjectActionInterpreter::interpretAll(nullptr, &command, true), 2);
    // The first interpreter was asked and declined, the second answered 2, and the third, with
    // code 5, was not reached.
    EXPECT_EQ(asked, (std::vector<int32>{7, 2}));
    GAction unknown("Edit", "Nothing");
    EXPECT_EQ(MProjectActionInterpreter::interpretAll(nullptr, &unknown, false), 0);

    // Must happen before the test ends, because the interpreters point at asked and deleted, which
    // are locals here.
    EXPECT_TRUE(MProjectActionInterpreter::deleteAll());
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(MProjectActionInterpreter::countInterpreters(), 0);
    EXPECT_EQ(MProjectActionInterpreter::interpretAll(nullptr, &command, false), 0);
}
