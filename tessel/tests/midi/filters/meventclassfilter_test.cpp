/*
 * Checks filters that decide whether a model event passes: by exact class and number, by any
 * member of an or-list, by the pitch of a selected note, and by overlap with the transport's
 * cycle. Loose events are enough for the class filters, while the pitch and cycle filters need a
 * part inside a project tree and a context over its node. The cycle test also sets up a transport
 * with locators of its own. Each table pairs an event with the answers expected from the filters,
 * including the answers for a null event, an empty list or no context.
 */
#include "../model/midiparttesting.h"

#include "base/threads/flock.h"
#include "midi/filters/meventclassfilter.h"
#include "midi/filters/mmidieventfilters.h"
#include "midi/filters/mpitcheventsfilter.h"
#include "midi/model/mmidipartevent.h"
#include "midi/model/mscaleevent.h"
#include "model/contexts/mcontext.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

// In a namespace of its own: the helpers' names stay out of the files
// batched after this one.
namespace EventClassFilterTest
{

using namespace MidiPartTesting;

namespace
{

// A transport of the test's own whose locators the looped filter reads.
class FilterTestTransport
{
public:
    FilterTestTransport()
    {
        // The lock is registered before the transport is created and cleared after it is released,
        // so it is in place for the transport's whole life. As a member it also outlives the
        // destructor body that clears the pointer.
        TGTransport::setIdleLock(&idle);
        transport = new TGTransport;
        transport->setTransportState(TGTransport::kOffline);
    }
    ~FilterTestTransport()
    {
        transport->releaseRef();
        TGTransport::setIdleLock(nullptr);
    }
    // A copy would release the same transport twice and clear a lock pointer that the first object
    // still relies on.
    FilterTestTransport(const FilterTestTransport&) = delete;
    FilterTestTransport& operator=(const FilterTestTransport&) = delete;

    void setLocators(double left, double right)
    {
        // Both locators are given in seconds, the unit the cases of the cycle test count in.
        transport->setLocators(TTime(TTimeDomain::secondsDomain, left),
                               TTime(TTimeDomain::secondsDomain, right));
    }

    FLock idle;
    TGTransport* transport;
};

// A part of a few notes in a project tree, with a context over its node.
struct FilterTestPart
{
    // The tree is a member, so it exists before this body runs and is destroyed after the
    // destructor body has released the context, which refers to the tree's nodes.
    FilterTestPart()
    {
        part = new MMidiPartEvent(u"Filtered", TTimeDomain());
        part->setLength(100.0);
        insert(tree.lane, part);
        context = new MContext(tree.root, part->getChildNode());
    }
    ~FilterTestPart() { context->releaseRef(); }
    FilterTestPart(const FilterTestPart&) = delete;
    FilterTestPart& operator=(const FilterTestPart&) = delete;

    // The note goes into the part's node and the returned pointer is for looking at it; the tests
    // do not release it, unlike the loose events they keep in Held.
    MMidiNote* add(double start, double length, int32 pitch)
    {
        MMidiNote* made = note(start, length, pitch);
        insert(part->getChildNode(), made);
        return made;
    }

    PartTree tree;
    MMidiPartEvent* part;
    MContext* context;
};

} // namespace

TEST(MEventClassFilters, OnlyTheExactClassAndNumberPass)
{
    Held<MMidiNote> plain(note(0.0, 1.0, 60));
    Held<MChordEvent> chord(new MChordEvent);
    Held<MMidiController> volume(controller(0.0, 0, 7, 100));
    Held<MMidiController> pan(controller(0.0, 0, 10, 64));
    Held<MMidiPolyPressure> pressure60(new MMidiPolyPressure(60, 20));
    Held<MMidiPolyPressure> pressure61(new MMidiPolyPressure(61, 20));
    Held<MMidiPitchBend> bent(bend(0.0, 0, 0, 64));

    MEventClassFilter notes("MMidiNote");
    MEventClassFilter none(nullptr);
    // Minus one stands for any number: this filter takes controllers 7 and 10 alike, while the one
    // built with 7 takes the first alone. The pressure filters follow the same rule with the key
    // number.
    MMidiControllerFilter anyController(-1);
    MMidiControllerFilter controller7(7);
    MMidiPolyPressureFilter anyPressure(-1);
    MMidiPolyPressureFilter pressureOn60(60);
    struct Case
    {
        const char* what;
        MEvent* event;
        bool note, any, seven, anyPressure, on60;
    };
    for (const Case& c : {
             Case{"note 60", plain.get(), true, false, false, false, false},
             Case{"chord", chord.get(), false, false, false, false, false},
             Case{"controller 7", volume.get(), false, true, true, false, false},
             Case{"controller 10", pan.get(), false, true, false, false, false},
             Case{"pressure 60", pressure60.get(), false, false, false, true, true},
             Case{"pressure 61", pressure61.get(), false, false, false, true, false},
             Case{"pitch bend", bent.get(), false, false, false, false, false},
         })
    {
        // Every filter is asked about every event, so a filter that lets a foreign class through
        // is caught as well as one that misses its own.
        EXPECT_EQ(notes.accepts(c.event), c.note) << c.what;
        EXPECT_FALSE(none.accepts(c.event)) << c.what;
        EXPECT_EQ(anyController.accepts(c.event), c.any) << c.what;
        EXPECT_EQ(controller7.accepts(c.event), c.seven) << c.what;
        EXPECT_EQ(anyPressure.accepts(c.event), c.anyPressure) << c.what;
        EXPECT_EQ(pressureOn60.accepts(c.event), c.on60) << c.what;
    }
    EXPECT_FALSE(notes.accepts(nullptr));
    MMidiNoteFilter stillAClassFilter;
    EXPECT_FALSE(stillAClassFilter.accepts(chord.get())) << "the note filter keeps the exact class test";
}

TEST(MEventClassFilters, AnOrFilterPassesWhatAnyMemberPassesAndNothingWhenEmpty)
{
    Held<MMidiNote> plain(note(0.0, 1.0, 60));
    Held<MMidiController> volume(controller(0.0, 0, 7, 100));
    Held<MMidiPitchBend> bent(bend(0.0, 0, 0, 64));

    MEventMacroOrFilter empty;
    // With no members the two list filters give opposite answers: the and-filter finds nothing
    // that objects and passes the note, the or-filter finds nothing that agrees and refuses it.
    MEventMacroFilter emptyAnd;
    EXPECT_FALSE(empty.accepts(plain.get()));
    EXPECT_TRUE(emptyAnd.accepts(plain.get()));

    MEventClassFilter notes("MMidiNote");
    MMidiControllerFilter controllers(-1);
    // The filter given to the constructor is already a member, so adding one more makes two. The
    // pitch bend matches neither and is refused.
    MEventMacroOrFilter either(&notes);
    either.getFilters().add(&controllers);
    EXPECT_EQ(either.getFilters().count(), 2);
    EXPECT_TRUE(either.accepts(plain.get()));
    EXPECT_TRUE(either.accepts(volume.get()));
    EXPECT_FALSE(either.accepts(bent.get()));
    either.getFilters().removeAll();
    EXPECT_FALSE(either.accepts(plain.get()));
}

TEST(MPitchEventsFilters, TheFirstSelectedNoteGivesThePitch)
{
    FilterTestPart fixture;
    // Starts first but is not selected, so a filter that simply took the node's first note would
    // use 64 and fail. The later selected note at 62 catches one that takes the last.
    MMidiNote* unselected = fixture.add(0.0, 1.0, 64);
    MMidiNote* reference = fixture.add(1.0, 1.0, 60);
    reference->setSelected(true);
    MMidiNote* later = fixture.add(2.0, 1.0, 62);
    later->setSelected(true);

    MSamePitchEventsFilter same(fixture.context);
    MEqualPitchEventsFilter equal(fixture.context);
    // Asked before the context field is assigned, so the note was already found by the
    // constructor.
    ASSERT_EQ(same.getReferenceNote(), reference) << "the first selected note in the node's order";
    same.context = fixture.context;
    equal.context = fixture.context;
    // The same-pitch filter passes just 60. The equal-pitch filter passes its octaves, 0, 12, 24
    // and so on up to 120, because 60 % 12 is 0. The probes are not part of the node.
    for (int32 pitch = 0; pitch < 128; ++pitch)
    {
        Held<MMidiNote> probe(note(5.0, 1.0, pitch));
        EXPECT_EQ(same.accepts(probe.get()), pitch == 60) << pitch;
        EXPECT_EQ(equal.accepts(probe.get()), pitch % 12 == 0) << pitch;
    }
    EXPECT_TRUE(same.accepts(reference)) << "the reference note stays selected";
    EXPECT_TRUE(equal.accepts(reference));
    EXPECT_FALSE(same.accepts(unselected));
    // Number and value are both 60, so a filter that compared a data byte without checking the
    // class would let it through.
    Held<MMidiController> notANote(controller(0.0, 0, 60, 60));
    EXPECT_FALSE(same.accepts(notANote.get()));
    EXPECT_FALSE(equal.accepts(notANote.get()));

    unselected->setSelected(false);
    reference->setSelected(false);
    later->setSelected(false);
    // Built anew after the deselection, because the reference note is looked up on construction.
    MSamePitchEventsFilter noReference(fixture.context);
    MEqualPitchEventsFilter noReferenceEither(fixture.context);
    EXPECT_EQ(noReference.getReferenceNote(), nullptr);
    EXPECT_FALSE(noReference.accepts(reference)) << "no selected note, nothing passes";
    EXPECT_FALSE(noReferenceEither.accepts(reference));
    MSamePitchEventsFilter noContext(nullptr);
    EXPECT_FALSE(noContext.accepts(reference));
}

TEST(MPitchEventsFilters, LoopedEventsOverlapTheCycleByMoreThanATouch)
{
    FilterTestTransport clock;
    clock.setLocators(2.0, 4.0);
    FilterTestPart fixture;
    MLoopedEventsFilter looped;
    looped.context = fixture.context;
    struct Case
    {
        double start, length;
        bool looped;
    };
    // The cycle runs from 2 to 4. A note from 1 to 2 merely touches it, and one that reaches
    // 0.0000005 seconds inside, at either end, still counts as touching. A note from 1 to 2.5
    // overlaps by half a second and passes, as does one from 0 to 10 that spans the whole cycle.
    for (const Case& c :
         {Case{1.0, 1.0, false}, Case{1.0, 1.0000005, false}, Case{4.0, 1.0, false},
          Case{3.9999995, 1.0, false}, Case{1.0, 1.5, true}, Case{3.5, 2.0, true}, Case{0.0, 10.0, true},
          Case{2.5, 0.5, true}, Case{0.0, 1.0, false}, Case{5.0, 1.0, false}})
    {
        MMidiNote* event = fixture.add(c.start, c.length, 60);
        EXPECT_EQ(looped.accepts(event), c.looped) << c.start << " + " << c.length;
    }
    MLoopedEventsFilter withoutContext;
    // The same start and length passed above, so the refusal comes from the missing context.
    EXPECT_FALSE(withoutContext.accepts(fixture.add(2.5, 0.5, 60)));
}

} // namespace EventClassFilterTest
