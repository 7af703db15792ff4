// Point and range markers: their lengths and kinds, the copy mark, both stored
// forms and their creation by class name and through the host classes.

#include "model/markers/mmarkerevent.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

struct M5devMarkerRelease
{
    // Gives back one reference instead of deleting, so an object that is still held elsewhere
    // lives on. A M5devHeld therefore takes over the reference that `new`, `clone` or a factory
    // returned.
    void operator()(CmObject* object) const { object->releaseRef(); }
};
template <class T>
using M5devHeld = std::unique_ptr<T, M5devMarkerRelease>;

// A marker without a name may answer null, from which a std::u16string must not be built; it is
// shown as an empty string.
std::u16string m5devMarkerName(const MMarkerEvent& marker)
{
    const char16* text = marker.getName();
    return text ? std::u16string(text) : std::u16string();
}

TEST(MMarkerEvent, APointHasNoLengthAndARangeKeepsItsOwn)
{
    MMarkerEvent point;
    point.setStart(12.5);
    point.setLength(4.0);
    EXPECT_EQ(point.getStart(), 12.5);
    EXPECT_EQ(point.getLength(), 0.0);
    EXPECT_TRUE(point.isPointEvent());

    MRangeMarkerEvent range;
    range.setLength(4.0);
    EXPECT_EQ(range.getLength(), 4.0);
    EXPECT_FALSE(range.isPointEvent());
    // The kind number is the same for both, so it cannot tell a point from a range. `isPointEvent`
    // and the length can.
    EXPECT_EQ(point.getMarkerKind(), 2);
    EXPECT_EQ(range.getMarkerKind(), 2);
}

TEST(MMarkerEvent, NewMarkersCarryTheirFlags)
{
    // The three shared bits make 0x2300. Comparing under a mask that also holds 0x80 checks two
    // things at once: the point has that bit and the range does not. Other flags are left out of
    // the comparison.
    const uint32 shared = 0x100 | 0x200 | 0x2000;
    MMarkerEvent point;
    MRangeMarkerEvent range;
    EXPECT_EQ(point.getFlags() & (shared | 0x80), shared | 0x80);
    EXPECT_EQ(range.getFlags() & (shared | 0x80), shared);
}

TEST(MMarkerEvent, KindsAreNamedWithoutRegardToCase)
{
    // Every range also counts as a "marker", but a point is no "range". An empty or null kind
    // matches neither.
    const struct
    {
        const char* kind;
        bool point;
        bool range;
    } cases[] = {
        {"marker", true, true}, {"MaRkEr", true, true}, {"RANGE", false, true},
        {"range", false, true}, {"part", false, false}, {"track", false, false},
        {"", false, false},     {nullptr, false, false},
    };
    MMarkerEvent point;
    MRangeMarkerEvent range;
    for (const auto& item : cases)
    {
        // Writing a null `char*` to a stream is undefined, so the message gets a readable text in
        // its place.
        const char* shown = item.kind ? item.kind : "(null)";
        EXPECT_EQ(point.isKindOf(item.kind), item.point) << shown;
        EXPECT_EQ(range.isKindOf(item.kind), item.range) << shown;
        EXPECT_EQ(range.getObjectPart()->isKindOf(item.kind), item.range) << shown;
    }
}

TEST(MMarkerEvent, ACopyIsMarkedUntilTheMarkIsCleared)
{
    MRangeMarkerEvent original;
    original.setStart(3.0);
    original.setLength(2.0);
    original.setName(u"Chorus");
    original.setID(7);
    EXPECT_EQ(original.indexOf(MMarkerEvent::kCopyMarkId), -1);

    // `clone` returns an object with a reference for the caller, which the holder gives back at
    // the end of the test.
    M5devHeld<MRangeMarkerEvent> copy(static_cast<MRangeMarkerEvent*>(original.clone()));
    EXPECT_EQ(copy->getStart(), 3.0);
    EXPECT_EQ(copy->getLength(), 2.0);
    EXPECT_EQ(m5devMarkerName(*copy), u"Chorus");
    EXPECT_EQ(copy->getID(), 7);
    EXPECT_EQ(copy->getIntOrZero(MMarkerEvent::kCopyMarkId), 1);
    // The copy owns its name.
    original.setName(u"Verse");
    EXPECT_EQ(m5devMarkerName(*copy), u"Chorus");

    copy->clearCopyMark();
    EXPECT_EQ(copy->indexOf(MMarkerEvent::kCopyMarkId), -1);
    // Clearing a mark that is already gone must change nothing, so callers need not check for it
    // first.
    copy->clearCopyMark();
    EXPECT_EQ(copy->indexOf(MMarkerEvent::kCopyMarkId), -1);

    // A zero mark is not the copy mark and stays.
    copy->setInt(MMarkerEvent::kCopyMarkId, 0);
    copy->clearCopyMark();
    EXPECT_NE(copy->indexOf(MMarkerEvent::kCopyMarkId), -1);
}

TEST(MMarkerEvent, TheAttributeFormKeepsNameAndTheWideIdentifier)
{
    // The negative values show that the sign survives widening to 64 bits: -1 must be stored as
    // -1, not as 4294967295. INT32_MIN is the lower limit of the identifier.
    for (int32 id : {-1, 0, 42, INT32_MIN})
    {
        MRangeMarkerEvent source;
        source.setStart(1.5);
        source.setLength(0.5);
        source.setName(u"Bridge");
        source.setID(id);
        FAttributes list;
        ASSERT_TRUE(source.storeAttributes(list));
        // Begins with a number that is none of the tested identifiers, so an entry that was not
        // read cannot pass for a right one.
        int64 stored = 12345;
        ASSERT_TRUE(list.getInt64("ID", stored));
        EXPECT_EQ(stored, static_cast<int64>(id));

        MRangeMarkerEvent range;
        MMarkerEvent point;
        point.setID(99);
        ASSERT_TRUE(range.restoreAttributes(list));
        // The point is restored from a list that a range wrote, so it reads an event stored
        // without the 0x80 flag.
        ASSERT_TRUE(point.restoreAttributes(list));
        EXPECT_EQ(range.getID(), id);
        EXPECT_EQ(m5devMarkerName(range), u"Bridge");
        EXPECT_EQ(range.getStart(), 1.5);
        EXPECT_EQ(range.getLength(), 0.5);
        // The point marker is a point again after restoring; the range keeps the flag clear.
        EXPECT_NE(point.getFlags() & 0x80, 0u);
        EXPECT_EQ(range.getFlags() & 0x80, 0u);
    }
    // Missing entries leave name and identifier alone.
    FAttributes empty;
    MMarkerEvent kept;
    kept.setName(u"Kept");
    kept.setID(5);
    // An empty list is no error: the call succeeds.
    ASSERT_TRUE(kept.restoreAttributes(empty));
    EXPECT_EQ(kept.getID(), 5);
    EXPECT_EQ(m5devMarkerName(kept), u"Kept");
}

TEST(MMarkerEvent, TheBinaryFormIsNameThenIdentifierThenTheEvent)
{
    MRangeMarkerEvent source;
    source.setStart(8.0);
    source.setLength(2.0);
    source.setName(u"Intro");
    source.setID(-3);

    FMemoryStream stream;
    {
        // The inner scope ends the writing archive before the stream is rewound and given to a
        // reader.
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(source.writeBinary(writer));
    }
    stream.rewind();
    {
        // The leading records, read by hand.
        FNewArchive reader(&stream, false);
        FString name;
        ASSERT_TRUE(name.readBinary(reader));
        EXPECT_TRUE(name == u"Intro");
        int32 id = 0;
        // Read from the stream itself, right after the archive has read the name: the identifier
        // follows as a plain 32-bit number with nothing in between.
        ASSERT_TRUE(stream.readInt32(id));
        EXPECT_EQ(id, -3);
    }
    // The same bytes are read as both kinds, since this form does not say which class wrote it.
    // The object being filled decides: a range takes the length 2.0, while a point answers 0.0 and
    // sets its 0x80 flag again.
    for (bool asRange : {true, false})
    {
        stream.rewind();
        FNewArchive reader(&stream, false);
        M5devHeld<MMarkerEvent> back(asRange ? new MRangeMarkerEvent : new MMarkerEvent);
        ASSERT_TRUE(back->readBinary(reader)) << asRange;
        EXPECT_EQ(m5devMarkerName(*back), u"Intro");
        EXPECT_EQ(back->getID(), -3);
        EXPECT_EQ(back->getStart(), 8.0);
        EXPECT_EQ(back->getLength(), asRange ? 2.0 : 0.0);
        EXPECT_EQ((back->getFlags() & 0x80) != 0, !asRange) << asRange;
    }
}

TEST(MMarkerEvent, ABinaryRecordCutShortFails)
{
    // Name and identifier are whole; the event's times stop halfway.
    FMemoryStream cut;
    {
        FNewArchive writer(&cut, true);
        FString name(u"Intro");
        ASSERT_TRUE(name.writeBinary(writer));
        ASSERT_TRUE(cut.writeInt32(1));
        ASSERT_TRUE(cut.writeInt16u(0));
        // One time is written where the event has a start and a length. The name and identifier
        // before it read well, so the failure has to come up from the event's part of the record.
        ASSERT_TRUE(cut.writeDouble(8.0));
    }
    cut.rewind();
    FNewArchive reader(&cut, false);
    MMarkerEvent back;
    EXPECT_FALSE(back.readBinary(reader));
}

TEST(MMarkerEvent, AWholeObjectGoesThroughTheArchive)
{
    M5devHeld<MMarkerEvent> source(new MMarkerEvent);
    source->setStart(4.0);
    source->setName(u"Drop");
    source->setID(11);
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(source.get(), true));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    // The name given is that of a base class, yet a MMarkerEvent comes back: the whole-object form
    // carries the class, and the reader makes the object itself. Its type is checked before the
    // cast below relies on it.
    M5devHeld<CmObject> back(reader.readObject("MEvent", true));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isTypeOf("MMarkerEvent"));
    auto* marker = static_cast<MMarkerEvent*>(back.get());
    EXPECT_EQ(marker->getStart(), 4.0);
    EXPECT_EQ(marker->getID(), 11);
    EXPECT_EQ(m5devMarkerName(*marker), u"Drop");
}

TEST(MMarkerEvent, BothKindsAnswerTheMarkerInterfaceOnOneCount)
{
    M5devHeld<MMarkerEvent> point(new MMarkerEvent);
    point->setID(4);
    void* answer = nullptr;
    ASSERT_EQ(point->queryInterface(Veltraxon::IMarkerObject::iid, &answer), Veltraxon::kResultOk);
    auto* face = static_cast<Veltraxon::IMarkerObject*>(answer);
    EXPECT_EQ(face->getID(), 4);
    EXPECT_EQ(face->getMarkerKind(), 2);
    // The interface has no count of its own: the query raises the marker's count from 1 to 2, and
    // the release through the interface lowers it again.
    EXPECT_EQ(point->getRefCount(), 2);
    face->release();
    EXPECT_EQ(point->getRefCount(), 1);
    // Other identifiers go to the event.
    answer = nullptr;
    ASSERT_EQ(point->queryInterface(Veltraxon::IProjectObject::iid, &answer), Veltraxon::kResultOk);
    static_cast<Veltraxon::FUnknown*>(answer)->release();
}

TEST(MMarkerEvent, TheHostClassesAndTheClassRegistryMakeBothKinds)
{
    FHostClasses::runRegistrars();
    const struct
    {
        const Veltraxon::FUID* identifier;
        const char* className;
    } cases[] = {
        {&Veltraxon::IMarkerObject::iid, "MMarkerEvent"},
        {&MRangeMarkerEvent::kClassId, "MRangeMarkerEvent"},
    };
    for (const auto& item : cases)
    {
        Veltraxon::FUnknown* made = FHostClasses::getInstance(*item.identifier);
        ASSERT_NE(made, nullptr) << item.className;
        auto* face = static_cast<Veltraxon::IMarkerObject*>(made);
        EXPECT_EQ(face->getMarkerKind(), 2);
        // Leads from the interface back to the object without adding a reference. The count is
        // therefore 1, and `event` must not be used after the release of `face`.
        auto* event = dynamic_cast<MMarkerEvent*>(face);
        ASSERT_NE(event, nullptr) << item.className;
        EXPECT_EQ(event->getRefCount(), 1);
        EXPECT_TRUE(event->isTypeOf(item.className));
        face->release();

        M5devHeld<CmObject> byName(FClassRegistry::instance()->createInstance(item.className));
        ASSERT_NE(byName, nullptr) << item.className;
        EXPECT_TRUE(byName->isTypeOf(item.className));
    }
}

} // namespace
