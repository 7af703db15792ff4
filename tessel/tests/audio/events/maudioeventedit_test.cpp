// Audio event editing: trims that keep the fades' far edges, splits around
// crossfades, gluing, the limits of sizing and sliding, the messages the
// event answers, domain changes, and the IAudioEvent operations with and
// without an open project edit.

#include "audio/events/iaudioevent.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/mfade.h"
#include "audio/events/paudioclip.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "gui/application/gdocument.h"
#include "model/project/pprojectedit.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

PAudioClip* sizedClip(float rate, int64 frames)
{
    auto* file = new AudioFile(nullptr, true);
    file->setSampleRate(rate);
    file->setFrameCount(frames);
    auto* clip = new PAudioClip(file);
    file->releaseRef();
    return clip;
}

// Seconds everywhere: a root context of a project at 48 kHz is enough, since
// the events' lengths then count in seconds too.
class AudioEditTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = new MRoot(&document);
        context = new MContext(root);
        clip = sizedClip(48000.0f, 480000); // 10 s
    }
    void TearDown() override
    {
        for (MEvent* event : made)
            if (event) event->releaseRef();
        clip->releaseRef();
        context->releaseRef();
        root->clearUpdateQueue();
        root->releaseRef();
    }
    MAudioEvent* event(double start, double length, double offset = 0.0, double fadeIn = 0.0,
                       double fadeOut = 0.0)
    {
        auto* made = new MAudioEvent(clip);
        made->setStart(start);
        made->setLength(length);
        made->setOffset(offset);
        if (fadeIn > 0.0) made->setFadeInLength(fadeIn);
        if (fadeOut > 0.0) made->setFadeOutLength(fadeOut);
        keep(made);
        return made;
    }
    MEvent* keep(MEvent* event)
    {
        made.push_back(event);
        return event;
    }
    Veltraxon::FUnknown* unknownOf(CmObject* object) { return object; }

    GDocument document;
    MRoot* root = nullptr;
    MContext* context = nullptr;
    PAudioClip* clip = nullptr;
    std::vector<MEvent*> made;
};

TEST_F(AudioEditTest, TrimmingAnEdgeKeepsTheFarEdgesOfBothFades)
{
    struct Case
    {
        bool atStart;
        double delta;
        double fadeIn, fadeOut;         // before
        double start, length;           // after
        double expectedIn, expectedOut; // after
    };
    const Case cases[] = {
        // The fade-in keeps ending at 1 s.
        {true, 0.25, 1.0, 0.0, 0.25, 3.75, 0.75, 0.0},
        // Past its end nothing of it is left.
        {true, 1.5, 1.0, 0.0, 1.5, 2.5, 0.0, 0.0},
        // A start past the fade-out's start shrinks it to what remains.
        {true, 3.5, 0.0, 1.0, 3.5, 0.5, 0.0, 0.5},
        // The end mirrors it: the fade-out keeps starting at 3 s.
        {false, 0.25, 0.0, 1.0, 0.0, 3.75, 0.0, 0.75},
        {false, 1.5, 0.0, 1.0, 0.0, 2.5, 0.0, 0.0},
        {false, 3.5, 1.0, 0.0, 0.0, 0.5, 0.5, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.atStart ? "start " : "end ") << c.delta);
        MAudioEvent* e = event(0.0, 4.0, 0.0, c.fadeIn, c.fadeOut);
        if (c.atStart)
            e->trimStart(context, c.delta);
        else
            e->trimEnd(context, c.delta);
        EXPECT_DOUBLE_EQ(e->getStart(), c.start);
        EXPECT_DOUBLE_EQ(e->getLength(), c.length);
        EXPECT_NEAR(e->getFadeInLength(), c.expectedIn, 1e-12);
        EXPECT_NEAR(e->getFadeOutLength(), c.expectedOut, 1e-12);
    }
    // The offset follows the start, so the material stays in place.
    MAudioEvent* e = event(0.0, 4.0, 0.5, 1.0);
    e->trimStart(context, 0.25);
    EXPECT_DOUBLE_EQ(e->getOffset(), 0.75);
}

TEST_F(AudioEditTest, ASplitInsideACrossfadeKeepsOnlyThePartOutsideIt)
{
    // a: 0..4 s crossfading into b from 3.5 s.
    MAudioEvent* a = event(0.0, 4.0, 0.0, 1.0, 0.5);
    MAudioEvent* b = event(3.5, 4.0, 3.5, 0.5, 1.0);
    a->setCrossfadePartner(b);

    MEvent* left = nullptr;
    MEvent* right = nullptr;
    ASSERT_TRUE(a->splitAt(context, 3.7, left, right));
    keep(left);
    keep(right);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(right, nullptr);
    auto* head = static_cast<MAudioEvent*>(left);
    EXPECT_DOUBLE_EQ(head->getLength(), 3.7);
    EXPECT_DOUBLE_EQ(head->getFadeInLength(), 1.0);
    EXPECT_EQ(head->getFadeOut(), nullptr);

    // Inside the crossfade with the previous partner only the right part remains.
    ASSERT_TRUE(b->splitAt(context, 3.8, left, right));
    keep(left);
    keep(right);
    EXPECT_EQ(left, nullptr);
    ASSERT_NE(right, nullptr);
    auto* tail = static_cast<MAudioEvent*>(right);
    EXPECT_DOUBLE_EQ(tail->getStart(), 3.8);
    EXPECT_EQ(tail->getFadeIn(), nullptr);
    EXPECT_DOUBLE_EQ(tail->getFadeOutLength(), 1.0);

    // Outside both: two parts, each keeping its own fade, cut to its length.
    MAudioEvent* c = event(10.0, 4.0, 0.0, 3.0, 0.5);
    ASSERT_TRUE(c->splitAt(context, 12.0, left, right));
    keep(left);
    keep(right);
    ASSERT_TRUE(left && right);
    EXPECT_DOUBLE_EQ(static_cast<MAudioEvent*>(left)->getFadeInLength(), 2.0);
    EXPECT_EQ(static_cast<MAudioEvent*>(left)->getFadeOut(), nullptr);
    EXPECT_EQ(static_cast<MAudioEvent*>(right)->getFadeIn(), nullptr);
    EXPECT_DOUBLE_EQ(static_cast<MAudioEvent*>(right)->getFadeOutLength(), 0.5);

    // A time outside the event splits nothing.
    left = right = nullptr;
    EXPECT_FALSE(c->splitAt(context, 14.0, left, right));
    EXPECT_FALSE(c->splitAt(context, 10.0, left, right));
}

TEST_F(AudioEditTest, TheSplitPartThatReachesTheNextPartnerKeepsTheCrossfade)
{
    // a: 0..4 s crossfading into b from 3.5 s, both in one node.
    MAudioEvent* a = event(0.0, 4.0, 0.0, 1.0, 0.5);
    MAudioEvent* b = event(3.5, 4.0, 3.5, 0.5, 1.0);
    a->setCrossfadePartner(b);
    auto* node = new MListNode;
    // The node takes a reference over and gives it back on removal.
    auto enter = [node](MAudioEvent* e)
    {
        e->retain();
        EXPECT_TRUE(node->insertEvent(e));
    };
    auto leave = [node](MAudioEvent* e) { EXPECT_TRUE(node->removeEvent(e)); };
    enter(a);
    enter(b);

    MEvent* left = nullptr;
    MEvent* right = nullptr;
    ASSERT_TRUE(a->splitAt(context, 2.0, left, right));
    keep(left);
    keep(right);
    ASSERT_TRUE(left && right);
    auto* head = static_cast<MAudioEvent*>(left);
    auto* tail = static_cast<MAudioEvent*>(right);
    EXPECT_EQ(head->getNextPartner(), nullptr);
    EXPECT_EQ(tail->getNextPartner(), b);
    // Until the parts take a's place, b crossfades from a.
    EXPECT_EQ(b->getPrevPartner(), a);
    EXPECT_EQ(a->getNextPartner(), b);

    // The split carried out, then undone, then done again.
    leave(a);
    enter(head);
    enter(tail);
    EXPECT_EQ(b->getPrevPartner(), tail);
    leave(head);
    leave(tail);
    enter(a);
    EXPECT_EQ(b->getPrevPartner(), a);
    leave(a);
    enter(head);
    enter(tail);
    EXPECT_EQ(b->getPrevPartner(), tail);

    // Cut inside the crossfade only the left part remains, and it reaches b.
    ASSERT_TRUE(tail->splitAt(context, 3.7, left, right));
    keep(left);
    keep(right);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(right, nullptr);
    EXPECT_EQ(static_cast<MAudioEvent*>(left)->getNextPartner(), b);

    leave(head);
    leave(tail);
    leave(b);
    node->releaseRef();
}

TEST_F(AudioEditTest, ThePreviousPartnerCrossfadesIntoThePartThatBeginsWhereItsPartnerDid)
{
    // p: 0..4 s crossfading into e from 3.5 s; e is split at 6 s.
    MAudioEvent* p = event(0.0, 4.0, 0.0, 0.0, 0.5);
    MAudioEvent* e = event(3.5, 5.0, 3.5, 0.5, 0.0);
    p->setCrossfadePartner(e);
    auto* node = new MListNode;
    auto enter = [node](MAudioEvent* each)
    {
        each->retain();
        EXPECT_TRUE(node->insertEvent(each));
    };
    auto leave = [node](MAudioEvent* each) { EXPECT_TRUE(node->removeEvent(each)); };
    enter(p);
    enter(e);

    MEvent* left = nullptr;
    MEvent* right = nullptr;
    ASSERT_TRUE(e->splitAt(context, 6.0, left, right));
    keep(left);
    keep(right);
    ASSERT_TRUE(left && right);
    auto* head = static_cast<MAudioEvent*>(left);
    auto* tail = static_cast<MAudioEvent*>(right);
    EXPECT_EQ(p->getNextPartner(), e) << "until the parts take e's place";

    // The split carried out both ways round, undone, and done again.
    leave(e);
    enter(head);
    enter(tail);
    EXPECT_EQ(p->getNextPartner(), head);
    EXPECT_EQ(head->getPrevPartner(), p);
    EXPECT_EQ(tail->getPrevPartner(), nullptr);
    leave(head);
    leave(tail);
    enter(e);
    EXPECT_EQ(p->getNextPartner(), e);
    EXPECT_EQ(e->getPrevPartner(), p);
    enter(head);
    enter(tail);
    leave(e);
    EXPECT_EQ(p->getNextPartner(), head) << "the parts may enter before e leaves";

    // Cut inside the crossfade only the right part remains, and p reaches it.
    leave(head);
    leave(tail);
    enter(e);
    ASSERT_TRUE(e->splitAt(context, 3.7, left, right));
    keep(left);
    keep(right);
    ASSERT_EQ(left, nullptr);
    ASSERT_NE(right, nullptr);
    leave(e);
    enter(static_cast<MAudioEvent*>(right));
    EXPECT_EQ(p->getNextPartner(), right);
    leave(static_cast<MAudioEvent*>(right));
    enter(e);
    EXPECT_EQ(p->getNextPartner(), e);

    leave(p);
    leave(e);
    node->releaseRef();
}

TEST_F(AudioEditTest, GluingNeedsOneClipAtOneClipPosition)
{
    // Both show the clip from its start at 0 s: a glue spans both.
    MAudioEvent* a = event(0.0, 2.0, 0.0, 0.5, 0.25);
    MAudioEvent* b = event(2.0, 3.0, 2.0, 0.0, 0.75);
    MEvent* glued = keep(b->glue(context, a));
    ASSERT_NE(glued, nullptr);
    auto* joined = static_cast<MAudioEvent*>(glued);
    EXPECT_DOUBLE_EQ(joined->getStart(), 0.0);
    EXPECT_DOUBLE_EQ(joined->getLength(), 5.0);
    EXPECT_DOUBLE_EQ(joined->getFadeInLength(), 0.5);
    EXPECT_DOUBLE_EQ(joined->getFadeOutLength(), 0.75);
    EXPECT_EQ(joined->getAudioClip(), clip);

    // Clip starts 0.001 s apart are two positions of the clip.
    MAudioEvent* shifted = event(2.0, 3.0, 2.001);
    EXPECT_EQ(a->glue(context, shifted), nullptr);
    // Within the tolerance they are one.
    MAudioEvent* close = event(2.0, 3.0, 2.000005);
    EXPECT_NE(keep(a->glue(context, close)), nullptr);

    PAudioClip* other = sizedClip(48000.0f, 480000);
    auto* foreign = new MAudioEvent(other);
    foreign->setStart(2.0);
    foreign->setLength(1.0);
    foreign->setOffset(2.0);
    keep(foreign);
    EXPECT_EQ(a->glue(context, foreign), nullptr);
    other->releaseRef();
}

TEST_F(AudioEditTest, EditLimitsFollowTheClipThePartnersAndTheUnboundedFlag)
{
    const double frame = 1.0 / root->getSampleRate();
    // 2..5 s showing the clip (10 s) from 1 s on.
    MAudioEvent* e = event(2.0, 3.0, 1.0);
    double minStart = 0, latestStart = 0, earliestEnd = 0, maxEnd = 0;
    ASSERT_TRUE(e->getSizeLimits(context, 1, minStart, latestStart, earliestEnd, maxEnd));
    EXPECT_DOUBLE_EQ(minStart, 1.0);
    EXPECT_DOUBLE_EQ(maxEnd, 11.0);
    EXPECT_DOUBLE_EQ(latestStart, 5.0 - frame);
    EXPECT_DOUBLE_EQ(earliestEnd, 2.0 + frame);

    // Sliding the content lets material come in from either side.
    ASSERT_TRUE(e->getSizeLimits(context, 0, minStart, latestStart, earliestEnd, maxEnd));
    EXPECT_DOUBLE_EQ(minStart, 2.0 - (10.0 - 1.0 - 3.0));
    EXPECT_DOUBLE_EQ(maxEnd, 6.0);

    e->setAudioEventFlags(MAudioEvent::kUnboundedEnd);
    ASSERT_TRUE(e->getSizeLimits(context, 1, minStart, latestStart, earliestEnd, maxEnd));
    EXPECT_EQ(maxEnd, std::numeric_limits<double>::max());

    // Partners bound the start by the next one and the end by the previous one.
    MAudioEvent* before = event(0.0, 2.5);
    MAudioEvent* after = event(4.5, 2.0);
    before->setCrossfadePartner(e);
    e->setCrossfadePartner(after);
    ASSERT_TRUE(e->getSizeLimits(context, 1, minStart, latestStart, earliestEnd, maxEnd));
    EXPECT_DOUBLE_EQ(latestStart, 4.5 - frame);
    EXPECT_DOUBLE_EQ(earliestEnd, 2.5);

    double from = -1, to = -1;
    e->getSlipRange(context, from, to);
    EXPECT_EQ(from, 0.0);
    EXPECT_DOUBLE_EQ(to, 7.0);

    // Without a clip the limits are open.
    auto* bare = static_cast<MAudioEvent*>(keep(new MAudioEvent));
    bare->setStart(1.0);
    bare->setLength(1.0);
    ASSERT_TRUE(bare->getSizeLimits(context, 1, minStart, latestStart, earliestEnd, maxEnd));
    EXPECT_EQ(minStart, 0.0);
    EXPECT_EQ(maxEnd, std::numeric_limits<double>::max());
}

TEST_F(AudioEditTest, TheEventAnswersItsMessages)
{
    // "Should Keep Overlaps": only when a crossfade partner is among the others.
    MAudioEvent* a = event(0.0, 2.0);
    MAudioEvent* b = event(1.5, 2.0);
    MAudioEvent* c = event(5.0, 1.0);
    a->setCrossfadePartner(b);
    CmLinkedList others;
    FMessage keepOverlaps("Should Keep Overlaps");
    keepOverlaps.setObject("Others", &others, 0);
    EXPECT_FALSE(a->notify(keepOverlaps));
    others.add(c);
    EXPECT_FALSE(a->notify(keepOverlaps));
    others.add(b);
    EXPECT_TRUE(a->notify(keepOverlaps));
    others.removeAll();
    others.add(a);
    EXPECT_TRUE(b->notify(keepOverlaps));
    others.removeAll();

    // "Clip Rate Changed" scales every length but not the start.
    MAudioEvent* e = event(1.0, 2.0, 0.5, 0.25, 0.5);
    e->setSnapPoint(1.0);
    FMessage rate(MAudioEvent::kRateChangedMessage);
    rate.setFloat("Factor", 2.0);
    EXPECT_TRUE(e->notify(rate));
    EXPECT_DOUBLE_EQ(e->getStart(), 1.0);
    EXPECT_DOUBLE_EQ(e->getLength(), 4.0);
    EXPECT_DOUBLE_EQ(e->getOffset(), 1.0);
    EXPECT_DOUBLE_EQ(e->getSnapPoint(), 2.0);
    EXPECT_DOUBLE_EQ(e->getFadeInLength(), 0.5);
    EXPECT_DOUBLE_EQ(e->getFadeOutLength(), 1.0);
    // Without the factor it is handled and changes nothing.
    FMessage bare(MAudioEvent::kRateChangedMessage);
    EXPECT_TRUE(e->notify(bare));
    EXPECT_DOUBLE_EQ(e->getLength(), 4.0);

    // In the musical domain musical lengths stay as they are.
    auto* node = new MListNode(u"Bars");
    node->setDomain(TTimeDomain(root->getTempoTrack(), root->getSignatureTrack()));
    MAudioEvent* musical = event(0.0, 1920.0, 480.0, 240.0);
    musical->setParentNode(node);
    EXPECT_TRUE(musical->notify(rate));
    EXPECT_EQ(musical->getLength(), 1920.0);
    EXPECT_EQ(musical->getOffset(), 480.0);
    EXPECT_EQ(musical->getFadeInLength(), 240.0);
    musical->setParentNode(nullptr);
    node->releaseRef();

    FMessage other("Something Else");
    EXPECT_FALSE(e->notify(other));
}

TEST_F(AudioEditTest, AdjustTimeDomainMovesSecondsIntoTheClipsDomain)
{
    const TTimeDomain& domain = clip->getDomain();
    if (domain.getType() == TTimeDomain::kSeconds) GTEST_FAIL() << "the clip should count samples";
    MAudioEvent* e = event(1.0, 2.0, 0.5, 0.25);
    FMessage adjust("AdjustTimeDomain");
    EXPECT_TRUE(e->notify(adjust));
    EXPECT_DOUBLE_EQ(e->getLength(), TTimeDomain::convert(TTimeDomain::secondsDomain, domain, 2.0));
    EXPECT_DOUBLE_EQ(e->getOffset(), TTimeDomain::convert(TTimeDomain::secondsDomain, domain, 0.5));
    EXPECT_DOUBLE_EQ(e->getFadeInLength(), TTimeDomain::convert(TTimeDomain::secondsDomain, domain, 0.25));
    EXPECT_DOUBLE_EQ(e->getStart(), 1.0);

    auto* bare = static_cast<MAudioEvent*>(keep(new MAudioEvent));
    bare->setLength(2.0);
    EXPECT_TRUE(bare->notify(adjust));
    EXPECT_EQ(bare->getLength(), 2.0);
}

TEST_F(AudioEditTest, AChangeOfDomainKeepsTheGlobalFadeLengthsAndSnapPoint)
{
    MAudioEvent* e = event(1.0, 2.0, 0.0, 0.5, 0.25);
    e->setSnapPoint(0.75);
    auto* macro = new MMacroCommand;
    CmLinkedList visited;
    const TTimeDomain samples(TTimeDomain::kSamples, 1000.0);
    ASSERT_TRUE(e->changeDomain(context, macro, samples, visited));
    ASSERT_EQ(macro->countCommands(), 3);
    MCommand::perform(macro);
    EXPECT_NEAR(e->getFadeInLength(), 500.0, 1e-9);
    EXPECT_NEAR(e->getFadeOutLength(), 250.0, 1e-9);
    EXPECT_NEAR(e->getSnapPoint(), 750.0, 1e-9);
    macro->releaseRef();

    // The clip's own domain needs nothing.
    auto* same = new MMacroCommand;
    ASSERT_TRUE(e->changeDomain(context, same, clip->getDomain(), visited));
    EXPECT_EQ(same->countCommands(), 0);
    same->releaseRef();
}

TEST_F(AudioEditTest, InterfaceSettersCollectInAnOpenEditAndApplyOtherwise)
{
    MAudioEvent* e = event(1.0, 2.0, 0.0);
    Veltraxon::IAudioEvent* part = nullptr;
    ASSERT_EQ(e->queryInterface(Veltraxon::IAudioEvent::iid, reinterpret_cast<void**>(&part)),
              Veltraxon::kResultOk);
    ASSERT_EQ(part, e->getAudioEventInterface());
    part->release();

    // Framework code makes default events by the interface's identifier.
    FHostClasses::runRegistrars();
    auto* made = static_cast<Veltraxon::IAudioEvent*>(FHostClasses::getInstance(Veltraxon::IAudioEvent::iid));
    ASSERT_NE(made, nullptr);
    MAudioEvent* fresh = MAudioEventPart::eventOf(made);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getAudioClip(), nullptr);
    EXPECT_FLOAT_EQ(made->getVolume(), 1.0f);
    made->release();

    // A closed transaction (perform only) changes the event at once.
    auto* closed = new PProjectEdit;
    ASSERT_EQ(closed->setMode(PProjectEdit::kPerformOnly), Veltraxon::kResultOk);
    EXPECT_EQ(part->setVolume(nullptr, 0.5f, unknownOf(closed)), 0);
    EXPECT_FLOAT_EQ(e->getVolume(), 0.5f);
    closed->releaseRef();

    // An open one collects commands and leaves the event alone.
    auto* open = new PProjectEdit;
    EXPECT_EQ(part->setVolume(unknownOf(context), 0.25f, unknownOf(open)), 0);
    EXPECT_EQ(part->setDescription(unknownOf(context), u"Take", unknownOf(open)), 0);
    EXPECT_EQ(part->setFadeInLength(unknownOf(context), 0.5, unknownOf(open)), 0);
    EXPECT_EQ(part->setFadeOutLength(unknownOf(context), 0.75, unknownOf(open)), 0);
    EXPECT_FLOAT_EQ(e->getVolume(), 0.5f);
    EXPECT_EQ(e->getDescription(), nullptr);
    EXPECT_EQ(e->getFadeIn(), nullptr);
    MMacroCommand* macro = open->getMacro(false);
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->countCommands(), 4);
    MCommand::perform(macro);
    EXPECT_FLOAT_EQ(e->getVolume(), 0.25f);
    EXPECT_TRUE(FString(e->getDescription()) == u"Take");
    EXPECT_DOUBLE_EQ(part->getFadeInLength(unknownOf(context)), 0.5);
    EXPECT_DOUBLE_EQ(part->getFadeOutLength(unknownOf(context)), 0.75);
    // Undone, every value comes back.
    MCommand::performUndo(macro);
    EXPECT_FLOAT_EQ(e->getVolume(), 0.5f);
    EXPECT_EQ(e->getDescription(), nullptr);
    EXPECT_EQ(e->getFadeInLength(), 0.0);
    open->releaseRef();

    // Without an edit: at once, the fades converted through the context.
    EXPECT_EQ(part->setFadeOutLength(unknownOf(context), 0.5, nullptr), 0);
    EXPECT_DOUBLE_EQ(e->getFadeOutLength(), 0.5);
    EXPECT_EQ(part->getFadeOutLength(nullptr), 0.0);
}

TEST_F(AudioEditTest, InvalidInterfaceArgumentsAnswerTwoAndChangeNothing)
{
    MAudioEvent* e = event(1.0, 2.0, 0.0, 0.5);
    MAudioEvent* other = event(2.5, 2.0);
    Veltraxon::IAudioEvent* part = e->getAudioEventInterface();
    auto* open = new PProjectEdit;
    auto* edit = unknownOf(open);
    auto* notAClip = new MListNode(u"Not a clip");
    MContext plain(root); // no edit context

    EXPECT_EQ(part->setVolume(nullptr, 0.1f, edit), 2);
    EXPECT_EQ(part->setVolume(unknownOf(context), std::nanf(""), nullptr), 2);
    EXPECT_EQ(part->setDescription(nullptr, u"x", edit), 2);
    EXPECT_EQ(part->setFadeInLength(nullptr, 1.0, nullptr), 2);
    EXPECT_EQ(part->setFadeOutLength(nullptr, 1.0, edit), 2);
    EXPECT_EQ(part->setFadeInLength(unknownOf(context), std::nan(""), nullptr), 2);
    EXPECT_EQ(part->setClip(unknownOf(context), unknownOf(notAClip), nullptr), 2);
    EXPECT_EQ(part->setClip(unknownOf(&plain), unknownOf(clip), edit), 2);
    EXPECT_EQ(part->setCrossfadePartner(unknownOf(context), part, nullptr), 2);
    EXPECT_EQ(part->setCrossfadePartner(nullptr, other->getAudioEventInterface(), edit), 2);

    EXPECT_FLOAT_EQ(e->getVolume(), 1.0f);
    EXPECT_EQ(e->getDescription(), nullptr);
    EXPECT_DOUBLE_EQ(e->getFadeInLength(), 0.5);
    EXPECT_EQ(e->getFadeOut(), nullptr);
    EXPECT_EQ(e->getAudioClip(), clip);
    EXPECT_EQ(e->getNextPartner(), nullptr);
    EXPECT_EQ(open->getMacro(false), nullptr);
    notAClip->releaseRef();
    open->releaseRef();
}

TEST_F(AudioEditTest, ACrossfadeThroughAnOpenEditFadesTheOverlapAndLinksThePair)
{
    MAudioEvent* a = event(0.0, 2.0);
    MAudioEvent* b = event(1.5, 2.0);
    MAudioEvent* former = event(-1.0, 2.75);
    former->setCrossfadePartner(b);
    auto* open = new PProjectEdit;
    ASSERT_EQ(a->getAudioEventInterface()->setCrossfadePartner(unknownOf(context),
                                                               b->getAudioEventInterface(), unknownOf(open)),
              0);
    EXPECT_EQ(a->getNextPartner(), nullptr);
    MMacroCommand* macro = open->getMacro(false);
    ASSERT_NE(macro, nullptr);
    MCommand::perform(macro);
    EXPECT_EQ(a->getNextPartner(), b);
    EXPECT_EQ(b->getPrevPartner(), a);
    EXPECT_EQ(a->getAudioEventInterface()->getNextPartner(), b->getAudioEventInterface());
    EXPECT_EQ(former->getNextPartner(), nullptr);
    EXPECT_DOUBLE_EQ(a->getFadeOutLength(), 0.5);
    EXPECT_DOUBLE_EQ(b->getFadeInLength(), 0.5);
    MCommand::performUndo(macro);
    EXPECT_EQ(a->getNextPartner(), nullptr);
    EXPECT_EQ(former->getNextPartner(), b);
    EXPECT_EQ(b->getPrevPartner(), former);
    EXPECT_EQ(a->getFadeOutLength(), 0.0);
    open->releaseRef();

    // A new clip through the interface: a zero-length event takes the clip's length.
    auto* bare = static_cast<MAudioEvent*>(keep(new MAudioEvent));
    EXPECT_EQ(bare->getAudioEventInterface()->setClip(nullptr, unknownOf(clip), nullptr), 0);
    EXPECT_EQ(bare->getAudioClip(), clip);
    EXPECT_EQ(bare->getLength(), 480000.0);
    EXPECT_EQ(bare->getAudioEventInterface()->getClip(), unknownOf(clip));
}

} // namespace
