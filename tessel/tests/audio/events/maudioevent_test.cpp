// Audio events: what the attribute form stores, copies and crossfade links,
// keyed factors, clip replacement across sample rates, the snap position, and
// both archive forms, the older binary form with its crossfade object
// included.

#include "audio/events/maudioevent.h"

#include "audio/events/mfade.h"
#include "audio/events/paudioclip.h"
#include "audiotesting.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fmemorystream.h"
#include "eventtesting.h"
#include "model/contexts/mcontext.h"
#include "model/curves/minterpolator.h"
#include "model/nodes/mlistnode.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "storage/xml/fxmlarchive.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace EventTesting;

namespace
{

// The clip keeps the file alive after the local reference is dropped. The caller owns the returned
// clip and must release it.
PAudioClip* newClip(float rate)
{
    auto* file = new AudioFile(nullptr, true);
    file->setSampleRate(rate);
    auto* clip = new PAudioClip(file);
    file->releaseRef();
    return clip;
}

// Hears the messages an event sends itself.
class ProbeEvent : public MAudioEvent
{
public:
    // The message is recorded and reported as handled without being passed on to MAudioEvent, so
    // the probe hears it but the event does not act on it.
    bool notify(FMessage& message) override
    {
        names.emplace_back(message.getName());
        factors.push_back(static_cast<float>(message.getFloat("Factor")));
        return true;
    }
    std::vector<std::string> names;
    std::vector<float> factors;
};

// A set makes the comparison independent of the order in which the attributes were stored.
std::set<std::string> keysOf(const FAttributes& list)
{
    std::set<std::string> keys;
    for (int32 i = 0; i < list.countEntries(); ++i)
        keys.insert(list.entryAt(i)->getKey().text8());
    return keys;
}

// The curve runs from (0, 0) to (1, 1) through one inner point, so it has three points, a count
// the round trips check. It is recalculated after the last point is added, and the caller gets the
// reference.
MLinearInterpolator* curveOf(double x1, double y1)
{
    auto* curve = new MLinearInterpolator;
    curve->addPoint(MPoint(0.0, 0.0));
    curve->addPoint(MPoint(x1, y1));
    curve->addPoint(MPoint(1.0, 1.0));
    curve->recalculate();
    return curve;
}

// The crossfade object of older archives, as they wrote it.
class OldCrossFade : public MCrossFade
{
    CM_DECLARE_CLASS(OldCrossFade, MCrossFade)

    OldCrossFade() = default;
    OldCrossFade(const OldCrossFade&) = default;
    // The order is the format: left curve, right curve, then the linked event. The event is
    // written as a shared object, the curves are not. The base class's own form is not written at
    // all.
    bool writeBinary(FArchive& archive) override
    {
        return archive.writeObject(leftCurve) && archive.writeObject(rightCurve) &&
               archive.writeObject(linkedEvent, true);
    }
    // These are bare pointers that the class neither retains nor releases; the test that fills
    // them gives the objects back itself.
    MInterpolator* leftCurve = nullptr;
    MInterpolator* rightCurve = nullptr;
    CmObject* linkedEvent = nullptr;
};

// An event that writes the binary form of class version 2: a crossfade
// object between the fades and the snap point.
class OldAudioEvent : public MAudioEvent
{
    CM_DECLARE_CLASS(OldAudioEvent, MAudioEvent)

    OldAudioEvent() = default;
    OldAudioEvent(const OldAudioEvent&) = default;
    // Starts from MEvent's form and not MAudioEvent's, because the fields after it must follow in
    // the old order. Any failed write ends the chain and makes the result false.
    bool writeBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        return MEvent::writeBinary(archive) && stream->writeInt32(getPriority()) &&
               archive.writeObject(getFadeIn()) && archive.writeObject(getFadeOut()) &&
               archive.writeObject(crossFade) && stream->writeDouble(getSnapPoint()) &&
               stream->writeSizedString(nullptr) && stream->writeInt32(getVertical()) &&
               stream->writeFloat(getVolume()) && stream->writeInt32(0);
    }
    CmObject* crossFade = nullptr;
};

// An event class of the same form whose records carry version 1.
class VersionOneEvent : public MAudioEvent
{
    CM_DECLARE_CLASS(VersionOneEvent, MAudioEvent)

    VersionOneEvent() = default;
    VersionOneEvent(const VersionOneEvent&) = default;
};

// The last argument is the class version that goes with the records, so this class differs from
// the current event by its number and not by its fields.
CM_IMPLEMENT_CLASS(VersionOneEvent, MAudioEvent, 1);
CM_IMPLEMENT_CLASS(OldCrossFade, MCrossFade, 2);
CM_IMPLEMENT_CLASS(OldAudioEvent, MAudioEvent, 3);

// The bytes must have been written with sharing on, as the read here uses it too. The version
// given answers for the name MAudioEvent alone; other class names keep the archive's own answer.
// The caller owns the result.
MAudioEvent* readBytes(const std::vector<uint8>& bytes, int32 version = 3)
{
    return readBack<MAudioEvent>(bytes, "MAudioEvent", {{"MAudioEvent", version}}, true);
}

// A fully dressed event: fades with curves and splices, keyed extras, a
// description, and a next partner.
MAudioEvent* dressedEvent(MAudioEvent*& partner)
{
    auto* event = new MAudioEvent;
    event->setStart(4.0);
    event->setLength(8.0);
    event->setOffset(1.5);
    event->setSnapPoint(3.0);
    event->setPriority(3);
    event->setVertical(2);
    event->setVolume(0.5f);
    event->setDescription(u"Lead vocal");
    event->setAudioEventFlags(MAudioEvent::kUnboundedEnd);
    event->setFadeIn(new MFadeIn(curveOf(0.25, 0.75)));
    event->setFadeInLength(2.0);
    // Set after the fade exists, since a splice set on a missing fade can be lost, as the fade-out
    // accessors show further down.
    event->setFadeInSplice(0.3);
    event->setFadeOutLength(1.0);
    event->setStretchFactor(1.25);
    event->setPitchFactor(0.5);
    event->setVolumeCurve(curveOf(0.5, 0.2));
    // The partner starts at 11 and the event ends at 4 + 8 = 12, so they overlap by 1, the length
    // of both the fade-out and the partner's fade-in. The caller must release the partner as well
    // as the event.
    partner = new MAudioEvent;
    partner->setStart(11.0);
    partner->setLength(5.0);
    partner->setFadeInLength(1.0);
    event->setCrossfadePartner(partner);
    return event;
}

// Shared by the binary and the XML round trip, so both forms must bring back the same values. A
// failed ASSERT leaves only this function, and the calling test goes on.
void expectDressed(MAudioEvent* read)
{
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getStart(), 4.0);
    EXPECT_EQ(read->getLength(), 8.0);
    EXPECT_EQ(read->getOffset(), 1.5);
    EXPECT_EQ(read->getSnapPoint(), 3.0);
    EXPECT_EQ(read->getPriority(), 3);
    EXPECT_EQ(read->getVertical(), 2);
    EXPECT_EQ(read->getVolume(), 0.5f);
    ASSERT_NE(read->getDescription(), nullptr);
    EXPECT_EQ(std::u16string(read->getDescription()), u"Lead vocal");
    EXPECT_EQ(read->getAudioEventFlags(), MAudioEvent::kUnboundedEnd);
    EXPECT_EQ(read->getFadeInLength(), 2.0);
    ASSERT_NE(read->getFadeInCurve(), nullptr);
    EXPECT_EQ(read->getFadeInCurve()->countPoints(), 3);
    EXPECT_EQ(read->getFadeOutLength(), 1.0);
    EXPECT_EQ(read->getStretchFactor(), 1.25);
    EXPECT_EQ(read->getPitchFactor(), 0.5);
    ASSERT_NE(read->getVolumeCurve(), nullptr);
    EXPECT_EQ(read->getVolumeCurve()->countPoints(), 3);
    MAudioEvent* next = read->getNextPartner();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getStart(), 11.0);
    // The back link must be rebuilt on reading, so that the pair is linked in both directions
    // again.
    EXPECT_EQ(next->getPrevPartner(), read);
    // The flags are back in the event, as checked above, and no keyed entry for them may be left
    // among its extras.
    EXPECT_EQ(read->find(MAudioEvent::kEventFlagsId), nullptr);
}

// Events whose clip lies on a real file, so that the clip travels with them.
class AudioEventFiles : public AudioTesting::AudioFileTest
{
protected:
    PAudioClip* fileClip(const std::string& name, float rate)
    {
        // The 200 data bytes are 100 frames of one 16-bit sample, which is the frame count the
        // round trips expect.
        writeFile(name, AudioTesting::rawFile(1, 16, 1, rate, 100, std::string(200, '\1')));
        return new PAudioClip(open(name));
    }
};

} // namespace

TEST(MAudioEvent, APlainEventStoresOnlyItsPlaceItsPriorityAndItsClip)
{
    PAudioClip* clip = newClip(44100.f);
    auto* event = new MAudioEvent(clip);
    event->setStart(1.0);
    event->setLength(2.0);
    FAttributes list;
    ASSERT_TRUE(event->storeAttributes(list));
    // The whole key set is compared, so a field at its default value, such as offset or volume,
    // fails the test if it is stored.
    EXPECT_EQ(keysOf(list), (std::set<std::string>{"Start", "Length", "Priority", "AudioClip"}));
    int32 priority = 0;
    ASSERT_TRUE(list.getInt("Priority", priority));
    // The priority is stored even though it was not set, with its default of -1.
    EXPECT_EQ(priority, -1);

    event->setInt(fourCharId("Test"), 5);
    FAttributes withExtras;
    ASSERT_TRUE(event->storeAttributes(withExtras));
    // A keyed extra adds one key of its own to the four above.
    EXPECT_EQ(keysOf(withExtras).size(), 5u);
    event->releaseRef();
    clip->releaseRef();
}

TEST(MAudioEvent, ACopyTakesEverythingButTheNextPartner)
{
    MAudioEvent* partner = nullptr;
    MAudioEvent* event = dressedEvent(partner);
    PAudioClip* clip = newClip(48000.f);
    event->setAudioClip(clip);

    auto* copy = static_cast<MAudioEvent*>(event->clone());
    // Both the accessor and the keyed entry are checked, because a leftover entry would be stored
    // with the copy.
    EXPECT_EQ(copy->getNextPartner(), nullptr);
    EXPECT_EQ(copy->find(MAudioEvent::kNextPartnerId), nullptr);
    // The partner has one back link only, and making a copy must not turn it away from the
    // original.
    EXPECT_EQ(partner->getPrevPartner(), event);
    // The clip is shared between event and copy, while the fade is duplicated so that editing one
    // event does not change the other.
    EXPECT_EQ(copy->getAudioClip(), clip);
    ASSERT_NE(copy->getFadeIn(), nullptr);
    EXPECT_NE(copy->getFadeIn(), event->getFadeIn());
    EXPECT_EQ(copy->getFadeInSplice(), 0.3);
    EXPECT_EQ(copy->getStretchFactor(), 1.25);
    EXPECT_EQ(event->cloneEvent(1), nullptr);

    // A copy of the partner has no back link either.
    auto* partnerCopy = static_cast<MAudioEvent*>(partner->clone());
    EXPECT_EQ(partnerCopy->getPrevPartner(), nullptr);
    partnerCopy->releaseRef();
    copy->releaseRef();
    event->releaseRef();
    partner->releaseRef();
    clip->releaseRef();
}

TEST(MAudioEvent, UnlinkingAndDestroyingClearTheBackLink)
{
    auto* a = new MAudioEvent;
    auto* b = new MAudioEvent;
    a->setCrossfadePartner(b);
    EXPECT_EQ(b->getPrevPartner(), a);
    // Passing null unlinks both sides, so b no longer points at an event that has let go of it.
    a->setCrossfadePartner(nullptr);
    EXPECT_EQ(a->getNextPartner(), nullptr);
    EXPECT_EQ(b->getPrevPartner(), nullptr);

    // A new partner replaces the old one, which loses its back link.
    auto* c = new MAudioEvent;
    a->setCrossfadePartner(b);
    a->setCrossfadePartner(c);
    EXPECT_EQ(b->getPrevPartner(), nullptr);
    EXPECT_EQ(c->getPrevPartner(), a);

    // The owner of the link goes first while c is still alive; without the cleanup c would keep a
    // pointer to a destroyed event.
    a->releaseRef();
    EXPECT_EQ(c->getPrevPartner(), nullptr);
    b->releaseRef();
    c->releaseRef();
}

TEST(MAudioEvent, FactorsOfOneAreNoEntries)
{
    MAudioEvent event;
    EXPECT_EQ(event.getStretchFactor(), 1.0);
    event.setStretchFactor(2.0);
    EXPECT_NE(event.find(MAudioEvent::kStretchFactorId), nullptr);
    // Setting 1 removes the entry instead of storing the default, which keeps the key set of an
    // unchanged event small. The getter answers 1 when there is no entry.
    event.setStretchFactor(1.0);
    EXPECT_EQ(event.find(MAudioEvent::kStretchFactorId), nullptr);
    EXPECT_EQ(event.getStretchFactor(), 1.0);
    // Here no entry existed before, and setting 1 must not create one.
    event.setPitchFactor(1.0);
    EXPECT_EQ(event.find(MAudioEvent::kPitchFactorId), nullptr);
}

TEST(MAudioEvent, AClipOfAnotherRateSendsTheRateFactorAsA32BitFloat)
{
    PAudioClip* first = newClip(44100.f);
    PAudioClip* same = newClip(44100.f);
    PAudioClip* faster = newClip(48000.f);
    auto* event = new ProbeEvent;
    // Three assignments that must stay silent: the first clip, where there is no older rate to
    // compare with, the same clip again, and another clip of equal rate.
    event->setAudioClip(first);
    event->setAudioClip(first);
    event->setAudioClip(same);
    EXPECT_TRUE(event->names.empty());

    event->setAudioClip(faster);
    ASSERT_EQ(event->names.size(), 1u);
    EXPECT_EQ(event->names[0], "Clip Rate Changed");
    // The factor is the new rate divided by the old one.
    EXPECT_EQ(event->factors[0], 48000.f / 44100.f);
    // The probe keeps floats, so the expected number is the quotient rounded to 32 bits,
    // 1.08843541, and not the double quotient, 1.08843537.
    EXPECT_EQ(static_cast<double>(event->factors[0]), 1.0884354114532471);
    EXPECT_EQ(event->getAudioClip(), faster);

    // The event holds the one clip it has.
    const int32 held = faster->getRefCount();
    // Exactly one reference must go, which shows that the assignment above took one and no more.
    event->setAudioClip(nullptr);
    EXPECT_EQ(faster->getRefCount(), held - 1);
    event->releaseRef();
    first->releaseRef();
    same->releaseRef();
    faster->releaseRef();
}

TEST(MAudioEvent, TheSnapPositionIsHeldInsideTheEvent)
{
    struct Case
    {
        double snap;
        double position;
    };
    // The position is the snap point minus the offset of 2, held between 0 and the length of 4. A
    // snap of 1 gives -1 and becomes 0, 3.5 gives 1.5, and 9 gives 7 and becomes 4.
    const Case cases[] = {{1.0, 0.0}, {2.0, 0.0}, {3.5, 1.5}, {6.0, 4.0}, {9.0, 4.0}};
    MAudioEvent event;
    event.setOffset(2.0);
    event.setLength(4.0);
    for (const Case& c : cases)
    {
        event.setSnapPoint(c.snap);
        EXPECT_EQ(event.getSnapPosition(), c.position) << c.snap;
    }
    // The reverse way adds the offset again: 1 + 2 = 3.
    event.setSnapPosition(1.0);
    EXPECT_EQ(event.getSnapPoint(), 3.0);
}

TEST(MAudioEvent, FadeAccessorsWithoutFades)
{
    MAudioEvent event;
    EXPECT_EQ(event.getFadeInLength(), 0.0);
    EXPECT_EQ(event.getFadeOutSplice(), 0.5);
    // A splice alone does not create a fade, so the value is dropped. Setting a length, as below,
    // does create one.
    event.setFadeOutSplice(0.1);
    EXPECT_EQ(event.getFadeOut(), nullptr);
    event.setFadeOutLength(2.0);
    ASSERT_NE(event.getFadeOut(), nullptr);
    EXPECT_EQ(event.getFadeOutLength(), 2.0);
    EXPECT_TRUE(event.crossfadeFitsOverlap());
    // The stored bit has the opposite sense: it is set when the crossfade is detached, so that
    // fitting the overlap, the default, is a flag value of zero.
    event.setCrossfadeFitsOverlap(false);
    EXPECT_EQ(event.getAudioEventFlags(), MAudioEvent::kCrossfadeDetached);
    event.setCrossfadeFitsOverlap(true);
    EXPECT_EQ(event.getAudioEventFlags(), 0);
}

TEST(MAudioEvent, ObjectsOfTheWrongClassReadAsMissing)
{
    auto* wrong = new MLinearInterpolator;
    auto* fadeIn = new MFadeIn;
    FAttributes list;
    list.setFloat("Start", 1.0);
    list.setObject("AudioClip", wrong, 0);
    list.setObject("FadeIn", wrong, 0);
    list.setObject("FadeOut", fadeIn, 0); // a fade-in where a fade-out belongs
    MAudioEvent event;
    // An object of the wrong class does not make the restore fail. It is skipped, and the fields
    // around it, such as the start, are still read.
    ASSERT_TRUE(event.restoreAttributes(list));
    EXPECT_EQ(event.getStart(), 1.0);
    EXPECT_EQ(event.getAudioClip(), nullptr);
    EXPECT_EQ(event.getFadeIn(), nullptr);
    EXPECT_EQ(event.getFadeOut(), nullptr);
    wrong->releaseRef();
    fadeIn->releaseRef();
}

TEST_F(AudioEventFiles, TheBinaryFormRoundTripsADressedEvent)
{
    MAudioEvent* partner = nullptr;
    MAudioEvent* event = dressedEvent(partner);
    PAudioClip* clip = fileClip("dressed.raw", 48000.f);
    event->setAudioClip(clip);
    const std::vector<uint8> bytes = bytesOf(event, true);
    // Writing must leave the source as it was, with no flags entry among its extras.
    EXPECT_EQ(event->find(MAudioEvent::kEventFlagsId), nullptr);
    MAudioEvent* read = readBytes(bytes);
    expectDressed(read);
    ASSERT_NE(read->getAudioClip(), nullptr);
    EXPECT_EQ(read->getAudioClip()->getSampleRate(), 48000.f);
    EXPECT_EQ(read->getAudioClip()->getFrameCount(), 100);
    // A current record must leave the clip unmarked; the test with the version 1 event checks the
    // opposite.
    EXPECT_EQ(read->getAudioClip()->getNodeFlags() & MAudioEvent::kOldArchiveClipFlag, 0u);
    read->releaseRef();
    event->releaseRef();
    partner->releaseRef();
    clip->releaseRef();
}

TEST_F(AudioEventFiles, TheXmlFormRoundTripsADressedEvent)
{
    MAudioEvent* partner = nullptr;
    MAudioEvent* event = dressedEvent(partner);
    PAudioClip* clip = fileClip("dressed.raw", 44100.f);
    event->setAudioClip(clip);
    // The event holds its own reference to the clip, so the test can drop its own before writing.
    clip->releaseRef();
    FMemoryStream stream;
    {
        // The writer is gone before the stream is rewound and read, so nothing of it is still
        // pending.
        FXmlArchive writer(&stream, true);
        ASSERT_TRUE(writer.addRoot("Event", event));
        ASSERT_TRUE(writer.write("EventTest"));
    }
    stream.rewind();
    FXmlArchive reader(&stream, false);
    ASSERT_TRUE(reader.read("EventTest"));
    CmObject* read = reader.getRootObjects().getXmlObject("Event", "MAudioEvent");
    expectDressed(static_cast<MAudioEvent*>(read));
    ASSERT_NE(static_cast<MAudioEvent*>(read)->getAudioClip(), nullptr);
    EXPECT_EQ(static_cast<MAudioEvent*>(read)->getAudioClip()->getFrameCount(), 100);
    EXPECT_EQ(static_cast<MAudioEvent*>(read)->getAudioClip()->getSampleRate(), 44100.f);
    event->releaseRef();
    partner->releaseRef();
}

TEST(MAudioEvent, AnOlderCrossfadeObjectBecomesFadesAndALink)
{
    auto* linked = new OldAudioEvent;
    linked->setStart(9.0);
    linked->setLength(4.0);
    auto* crossFade = new OldCrossFade;
    crossFade->leftCurve = curveOf(0.5, 0.9);
    crossFade->rightCurve = curveOf(0.5, 0.1);
    crossFade->linkedEvent = linked;
    auto* event = new OldAudioEvent;
    event->setStart(1.0);
    event->setLength(10.0);
    event->setPriority(4);
    event->setVertical(1);
    event->crossFade = crossFade;
    // The bytes hold the event, its crossfade object and, inside that, the linked event.
    const std::vector<uint8> bytes = bytesOf(event, true);

    // Version 2 makes the reader expect the crossfade object between the fades and the snap point.
    // With the default of 3 the same bytes would be read by the newer layout.
    MAudioEvent* read = readBytes(bytes, 2);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getPriority(), 4);
    EXPECT_EQ(read->getVertical(), 1);
    MAudioEvent* next = read->getNextPartner();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getStart(), 9.0);
    EXPECT_EQ(next->getPrevPartner(), read);
    ASSERT_NE(read->getFadeOutCurve(), nullptr);
    // The left curve becomes the fade-out of the event that ends, the right curve the fade-in of
    // the event that follows.
    EXPECT_TRUE(read->getFadeOutCurve()->isEqual(crossFade->leftCurve));
    ASSERT_NE(next->getFadeInCurve(), nullptr);
    EXPECT_TRUE(next->getFadeInCurve()->isEqual(crossFade->rightCurve));
    read->releaseRef();

    // The old classes do not release what they point to, so each object is given back here, after
    // the curves have served for the comparison.
    crossFade->leftCurve->releaseRef();
    crossFade->rightCurve->releaseRef();
    crossFade->releaseRef();
    event->releaseRef();
    linked->releaseRef();
}

TEST(MAudioEvent, ADescriptionCountBeyondTheDataFails)
{
    MAudioEvent event;
    event.setDescription(u"abc");
    std::vector<uint8> bytes = bytesOf(&event, true);
    // The count sits before "abc\0"; make it claim far more than is there.
    const char text[] = "abc";
    // The search covers four bytes, the terminator included, so it finds the complete string.
    auto at = std::search(bytes.begin(), bytes.end(), text, text + 4);
    ASSERT_NE(at, bytes.end());
    const size_t count = static_cast<size_t>(at - bytes.begin()) - 4;
    // Changing the third of the four count bytes gives at least 0x7f00, or 32512, in either byte
    // order, far more than the stream holds.
    bytes[count + 2] = 0x7f;
    MAudioEvent* read = readBytes(bytes);
    // The whole read must fail with null, not return an event with a shortened description.
    EXPECT_EQ(read, nullptr);
    if (read) read->releaseRef();
}

TEST(MAudioEvent, MutedEventsSoundUnlessTreatedAsDeleted)
{
    // The setting is static and so shared with the other tests in the process; it is saved here
    // and put back at the end.
    const bool saved = MAudioEvent::isPlayMutedAsDeleted();
    MAudioEvent event;
    event.setMuted(true);
    MAudioEvent::setPlayMutedAsDeleted(false);
    EXPECT_TRUE(event.isAudible());
    MAudioEvent::setPlayMutedAsDeleted(true);
    EXPECT_FALSE(event.isAudible());
    event.setMuted(false);
    EXPECT_TRUE(event.isAudible());
    // Recording silences the event by itself, even though it is no longer muted.
    event.setRecording(true);
    EXPECT_FALSE(event.isAudible());
    MAudioEvent::setPlayMutedAsDeleted(saved);
    EXPECT_TRUE(event.isKindOf("AUDIO"));
}

TEST(MAudioEvent, TheDisplayNameShowsTheDescriptionFirst)
{
    MAudioEvent event;
    event.setDescription(u"Verse");
    // Without a clip there is no name to add, so the description stands alone, without brackets.
    EXPECT_EQ(std::u16string(event.getDisplayName()), u"Verse");
}

TEST(MAudioEvent, TheNameIsTheClipsName)
{
    MAudioEvent event;
    // The event has no name of its own, so the answer is null until a clip is set.
    EXPECT_EQ(event.getName(), nullptr);
    PAudioClip* clip = newClip(44100.f);
    clip->setName(u"Take 1");
    event.setAudioClip(clip);
    ASSERT_NE(event.getName(), nullptr);
    EXPECT_EQ(std::u16string(event.getName()), u"Take 1");
    // What the views show follows it.
    event.setDescription(u"Verse");
    EXPECT_EQ(std::u16string(event.getDisplayName()), u"Verse (Take 1)");
    clip->setName(u"Take 2");
    // The clip was renamed without being set again, so the event must ask the clip each time
    // instead of keeping a copy of the name.
    EXPECT_EQ(std::u16string(event.getName()), u"Take 2");
    event.setAudioClip(nullptr);
    clip->releaseRef();
}

TEST_F(AudioEventFiles, AClipReadWithAnOlderEventIsMarked)
{
    PAudioClip* clip = fileClip("old.raw", 44100.f);
    auto* event = new VersionOneEvent;
    event->setAudioClip(clip);
    event->setVolume(0.25f);
    // The reader answers 3 for MAudioEvent, but the record belongs to VersionOneEvent, whose
    // version the archive answers itself. The mark on the clip therefore comes from that record's
    // version 1.
    MAudioEvent* read = readBytes(bytesOf(event, true));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->getAudioClip(), nullptr);
    EXPECT_NE(read->getAudioClip()->getNodeFlags() & MAudioEvent::kOldArchiveClipFlag, 0u);
    // The old version marks the clip but does not disturb the reading of the other fields.
    EXPECT_EQ(read->getVolume(), 0.25f);
    read->releaseRef();
    event->releaseRef();
    clip->releaseRef();
}

// Hears the node's change notices and the change bits they carry.
class NodeWatcher : public CmObject
{
public:
    explicit NodeWatcher(MDataNode* node) : node(node) {}
    void update(CmObject* sender, int32 code) override
    {
        // Notices from other senders are ignored, so the counts below concern the watched node
        // alone.
        if (sender != node) return;
        codes.push_back(code);
        // The bits are copied while the notice is delivered, so the check does not depend on what
        // happens to them afterwards.
        bits.push_back(node->getFlags());
    }
    MDataNode* node;
    std::vector<int32> codes;
    std::vector<uint32> bits;
};

TEST(MAudioEvent, ARateChangeOfTheClipMarksTheEventsNodeAndTellsIt)
{
    FDependencies::instance();
    auto* node = new MListNode(u"Events");
    NodeWatcher watcher(node);
    node->addDependent(&watcher);
    MAudioEvent event;
    event.setParentNode(node);
    FMessage other("Something Else");
    event.clipMessage(other);
    // Notices are deferred, so the silence proves something only after the queue has been flushed.
    FDependencies::instance()->flushDeferred(node);
    EXPECT_TRUE(watcher.codes.empty());
    FMessage rate("Rate Changed");
    event.clipMessage(rate);
    FDependencies::instance()->flushDeferred(node);
    // One rate message gives exactly one notice, and both low bits must already be set when it
    // arrives.
    ASSERT_EQ(watcher.codes.size(), 1u);
    EXPECT_EQ(watcher.codes[0], 1);
    EXPECT_EQ(watcher.bits[0] & 3u, 3u);
    // The event is on the stack and outlives the node released below, so it lets go of the node
    // first.
    event.setParentNode(nullptr);
    node->removeDependent(&watcher);
    node->releaseRef();
}

// The project's own tempo track: 120 BPM in 4/4, 480 ticks to the quarter.
TEST(MAudioEvent, OnAMusicalTrackTheOverlapAndTheFadesCountInTicks)
{
    GDocument document;
    auto* root = new MRoot(&document);
    // The seconds expected below follow from this tempo: a quarter of 480 ticks lasts 0.5 s.
    // Another tempo would make them meaningless, so the test stops here.
    ASSERT_EQ(root->getTempoTrackEvent()->getTempo(0.0), 120.f);
    MContext context(root);
    // With this domain the events' starts and lengths are ticks, which the context converts
    // through the tempo track.
    context.setDomain(TTimeDomain(root->getTempoTrack(), root->getSignatureTrack()));

    auto* bar = new MAudioEvent;
    bar->setStart(0.0);
    bar->setLength(1920.0); // one bar: 2 s
    bar->setOffset(480.0);
    auto* next = new MAudioEvent;
    next->setStart(1440.0); // beat four: 1.5 s
    next->setLength(960.0);
    // The events already overlap in time, but without a link the overlap counts as zero.
    EXPECT_EQ(bar->overlapWithNext(context), 0.0);
    bar->setCrossfadePartner(next);
    EXPECT_DOUBLE_EQ(context.getEventEnd(bar), 2.0);
    // The bar ends at tick 1920 and the next event starts at 1440. The 480 ticks between them come
    // back as 0.5 s, so the overlap is in seconds although the events are in ticks.
    EXPECT_DOUBLE_EQ(bar->overlapWithNext(context), 0.5);

    // A fade-out over the overlap, one beat, begins four beats into the clip.
    bar->setFadeOutLength(480.0);
    // Offset 480 plus length 1920 minus the fade's 480 gives 1920, a position in the clip counted
    // in ticks.
    EXPECT_EQ(bar->getFadeOut()->getClipPosition(*bar), 1920.0);
    // The curve is also read in ticks: 240 is half of the 480-tick fade, where its value is 0.5.
    EXPECT_DOUBLE_EQ(bar->getFadeOutCurve()->calculate(240.0), 0.5);

    bar->releaseRef();
    next->releaseRef();
    // The queue is emptied through the root, so this has to come before the root is released.
    root->clearUpdateQueue();
    root->releaseRef();
}
