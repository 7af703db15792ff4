/*
 * Builds parts in memory and lets importPhrase() turn them into phrases: notes become records
 * closed by an end marker, and controllers go to a list of their own. The tests check the texts
 * shown for the phrase, how chords and steps are numbered, and which notes count as inside the
 * part. The last ones store extreme or undefined numbers and expect bounded integers or no notes.
 */
#include "midi/effects/phrase/pips.h"

#include "../../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

// In a namespace of its own, so that the part helpers' names (note,
// controller) reach no file batched after this one.
namespace PipsImportTest
{

using namespace MidiPartTesting;

namespace
{

// A musical part of the length given holding the events given.
MMidiPartEvent* importPart(double length, std::initializer_list<MEvent*> events, double offset = 0.0)
{
    // In the musical domain, positions and lengths are ticks. The part is made with new, and the
    // callers put it into a Held.
    auto* part = new MMidiPartEvent(u"Riff", musicalDomain());
    for (MEvent* event : events)
        insert(part->getChildNode(), event);
    part->setLength(length);
    part->setOffset(offset);
    return part;
}

std::string importText(PIps& ips, int32 tag)
{
    Veltraxon::String text;
    ips.getParameterByTag(tag)->toString(text);
    // Constructing a std::string from a null pointer is undefined, so a missing text becomes an
    // empty one.
    return text.text8() ? text.text8() : "";
}

} // namespace

TEST(PIpsImport, TheLengthTextFollowsTheSignature)
{
    struct Case
    {
        double length;
        int32 numerator;
        int32 denominator;
        const char* text;
    };
    // A quarter is 480 ticks, so a bar has 1920 in 4/4 and 1440 in both 3/4 and 6/8. 3840 is two
    // whole bars of 4/4, while 960 is only half a bar and is shown in ticks.
    const Case cases[] = {{3840, 4, 4, "Length: 2  Bar 4/4"},
                          {960, 4, 4, "Length: 960  Ticks"},
                          {2880, 3, 4, "Length: 2  Bar 3/4"},
                          {1440, 6, 8, "Length: 1  Bar 6/8"}};
    for (const Case& c : cases)
    {
        // The single note is needed: a part without one at or after its offset is refused.
        Held<MMidiPartEvent> part(importPart(c.length, {note(0, 100)}));
        Held<PIps> ips(new PIps);
        ASSERT_TRUE(ips->importPhrase(part.get(), c.numerator, c.denominator));
        EXPECT_EQ(importText(*ips, PIps::kPhraseInfo1), c.text);
        EXPECT_EQ(importText(*ips, PIps::kPhraseName), "Riff");
        EXPECT_EQ(ips->getParameterByTag(PIps::kPhraseLength)->getValue(), int32(c.length));
        EXPECT_EQ(ips->getPhrase()->getLength(), int32(c.length));
    }
}

TEST(PIpsImport, StepsChordsAndControllers)
{
    Held<MMidiPartEvent> part(
        importPart(1920, {controller(0, 0, 7, 1), note(0, 100, 60), note(0, 100, 64), note(0, 100, 67),
                          bend(200, 0, 0, 64), note(480, 240, 72, 90)}));
    Held<PIps> ips(new PIps);
    ASSERT_TRUE(ips->importPhrase(part.get(), 4, 4));
    MiniSequence& phrase = *ips->getPhrase();
    ASSERT_EQ(phrase.getEvents().count(), 5);
    struct Record
    {
        bool isChord;
        int32 index;
        int32 ppqOffset;
    };
    // The three notes at 0 form one step: all have index 0 and the distance 480 to the next step,
    // and all but the last are marked as chord. The note at 480 is step 1 and reaches to the end
    // of the part, 1920 - 480 = 1440.
    const Record expected[] = {{true, 0, 480}, {true, 0, 480}, {false, 0, 480}, {false, 1, 1440}};
    for (int32 i = 0; i < 4; ++i)
    {
        const NoteVector& record = phrase.getEvents().get(i);
        EXPECT_EQ(record.isChord, expected[i].isChord) << i;
        EXPECT_EQ(record.index, expected[i].index) << i;
        EXPECT_EQ(record.ppqOffset, expected[i].ppqOffset) << i;
    }
    EXPECT_EQ(phrase.getEvents().get(3).lengthInInternalPpq, 240);
    EXPECT_EQ(phrase.getEvents().get(3).offsetToPrevious, 480);
    EXPECT_EQ(phrase.getEvents().get(4).ppqPosition, MiniSequence::kEndMarker);
    EXPECT_EQ(phrase.getEvents().get(4).pitch, 1);
    ASSERT_EQ(phrase.getControllerEvents().count(), 1) << "the controller before the first note is not taken";
    const NoteVector& captured = phrase.getControllerEvents().get(0);
    // The field is signed, so the status byte of the pitch bend has to be cast before comparing.
    EXPECT_EQ(uint8(captured.controllerValue1), 0xE0);
    // The place of the last chord note in the record list, not a step number; the steps here are
    // only 0 and 1.
    EXPECT_EQ(captured.index, 2);
    EXPECT_EQ(captured.ppqPosition, 200.0);
    EXPECT_EQ(ips->getPhraseStepCount(), 2);
    EXPECT_EQ(importText(*ips, PIps::kPhraseInfo2), "4 Events 2 Trigger");
}

TEST(PIpsImport, BoundsOfThePart)
{
    Held<PIps> ips(new PIps);
    MiniSequence* before = ips->getPhrase();
    // The note at 10 lies before the offset of 20, so nothing is left to import and the effect
    // keeps its phrase.
    Held<MMidiPartEvent> early(importPart(960, {note(10, 50)}, 20.0));
    EXPECT_FALSE(ips->importPhrase(early.get(), 4, 4)) << "no note at or after the offset";
    EXPECT_EQ(ips->getPhrase(), before) << "nothing changed";
    EXPECT_FALSE(ips->importPhrase(nullptr, 4, 4));

    // The end of the part is exclusive: a note at exactly 960 is already outside. Unlike the case
    // above the import succeeds, with an empty phrase.
    Held<MMidiPartEvent> late(importPart(960, {note(960, 50), note(1000, 50)}));
    ASSERT_TRUE(ips->importPhrase(late.get(), 4, 4));
    EXPECT_EQ(ips->getPhrase()->getEvents().count(), 1) << "the end marker alone";

    // Starts this close count as one position, so the second note takes over the first one's
    // distance of 100 and not one near 0.
    Held<MMidiPartEvent> close(
        importPart(1920, {note(100, 50, 60), note(100.005, 50, 62), note(300, 50, 64)}));
    ASSERT_TRUE(ips->importPhrase(close.get(), 4, 4));
    const NoteVectorArray& notes = ips->getPhrase()->getEvents();
    EXPECT_EQ(notes.get(1).offsetToPrevious, notes.get(0).offsetToPrevious) << "0.005 apart: the same";
    EXPECT_EQ(notes.get(0).offsetToPrevious, 100);
}

// A stored part's note lengths and its own length are bounded before they
// become integers: nothing beyond what an int32 holds, no length from NaN.
TEST(PIpsImport, AbsurdStoredLengthsAreBounded)
{
    struct Case
    {
        const char* what;
        double noteLength;
        int32 recorded;
    };
    // Converting a double beyond the range of an int32, or NaN, is undefined in C++, so the value
    // must be bounded first. Each end gives the nearest limit, and NaN gives 0.
    const Case cases[] = {
        {"far beyond an int32", 1.0e300, INT32_MAX},
        {"far below", -1.0e300, INT32_MIN},
        {"not a number", std::nan(""), 0},
        {"plain", 240.0, 240},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Held<MMidiPartEvent> part(importPart(1920, {note(0, 100, 60), note(480, c.noteLength, 62)}));
        Held<PIps> ips(new PIps);
        ASSERT_TRUE(ips->importPhrase(part.get(), 4, 4));
        ASSERT_GE(ips->getPhrase()->getEvents().count(), 2);
        EXPECT_EQ(ips->getPhrase()->getEvents().get(1).lengthInInternalPpq, c.recorded);
    }
    Held<MMidiPartEvent> endless(importPart(1.0e300, {note(0, 100, 60)}));
    Held<PIps> ips(new PIps);
    ASSERT_TRUE(ips->importPhrase(endless.get(), 4, 4));
    EXPECT_EQ(ips->getPhrase()->getLength(), INT32_MAX);
}

// Stored positions are bounded too: a note whose start is no number is no
// note, as the count of notes already had it, and a part stored beyond the
// range of the time conversion gives no positions to turn into steps.
TEST(PIpsImport, StoredPositionsThatAreNoNumberGiveNoNotes)
{
    Held<MMidiPartEvent> part(
        importPart(1920, {note(0, 100, 60), note(std::nan(""), 100, 61), note(480, 100, 62)}));
    Held<PIps> ips(new PIps);
    ASSERT_TRUE(ips->importPhrase(part.get(), 4, 4));
    const NoteVectorArray& notes = ips->getPhrase()->getEvents();
    ASSERT_EQ(notes.count(), 3); // two notes and the end
    EXPECT_EQ(notes.get(0).pitch, 60);
    EXPECT_EQ(notes.get(1).pitch, 62);
    EXPECT_DOUBLE_EQ(notes.get(1).ppqPosition, 480.0);
    // The distance runs straight to the note at 480, as if the one without a position had never
    // been stored.
    EXPECT_EQ(notes.get(0).ppqOffset, 480);
    EXPECT_EQ(notes.get(1).ppqOffset, 1440);

    auto* far = new MMidiPartEvent(u"Far", TTimeDomain::secondsDomain);
    insert(far->getChildNode(), note(0, 0.1, 60));
    // The import still returns true although the start is beyond what the time conversion can
    // handle; the phrase is simply empty.
    far->setStart(-1.0e306);
    far->setLength(1.0);
    Held<MMidiPartEvent> held(far);
    Held<PIps> other(new PIps);
    ASSERT_TRUE(other->importPhrase(far, 4, 4));
    EXPECT_EQ(other->getPhrase()->getEvents().count(), 1); // the end alone
}

} // namespace PipsImportTest
