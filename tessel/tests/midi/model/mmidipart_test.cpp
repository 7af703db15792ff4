/*
 * Writes MIDI parts into archives held in memory, reads them back and compares events, bytes and
 * object identity. Some tests go through writeObject and readObject, which carry the class record;
 * others call writeBinary and readBinary to reach the bare body, made of the node's base, a 32-bit
 * event count, a table byte and the entries. The mark that the class table has been written is
 * static and shared by all parts, so its reset between archives matters. Older and damaged forms
 * are made by patching or cutting bytes that were written normally. The last test leaves archives
 * aside and checks snapshots of shared content.
 */
#include "midiparttesting.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "midi/model/mscaleevent.h"

#include <gtest/gtest.h>

using namespace MidiPartTesting;

namespace
{

// A part of its own archive: written whole, read back whole.
MMidiPart* roundTrip(MMidiPart* part)
{
    // The inner block ends the writer's life before the stream is rewound and read. The caller
    // owns the part that comes back and must also expect null, which a failed write returns.
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        if (!writer.writeObject(part, true)) return nullptr;
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* back = reader.readObject("MMidiPart", true);
    return static_cast<MMidiPart*>(back);
}

// The fixed name matters: the damage test measures the base with baseSizeOf(u"Part"), and another
// name here would put its offsets out of step.
MMidiPart* partWith(std::initializer_list<MEvent*> events)
{
    auto* part = new MMidiPart(u"Part");
    for (MEvent* event : events)
        insert(part, event);
    return part;
}

// The byte that follows the node's own part and the event count of a part
// written on its own into `archive`.
uint8 tableByteOf(FMemoryStream& stream, int64 partStart, int64 baseSize)
{
    const auto* data = static_cast<const uint8*>(stream.getData());
    // The 4 steps over the event count. The part must hold at least one event, since an empty one
    // ends with its count and has no such byte.
    return data[partStart + baseSize + 4];
}

// Writes an empty part and takes off the four bytes of its count. The name belongs to the base, so
// pass the same name as that of the part to be measured.
int64 baseSizeOf(const char16* name)
{
    Held<MMidiPart> empty(new MMidiPart(name));
    FMemoryStream stream;
    FNewArchive writer(&stream, true);
    // An ASSERT cannot be used here, as it returns without a value and this function has one to
    // return.
    EXPECT_TRUE(empty->writeBinary(writer));
    return stream.getSize() - 4;
}

} // namespace

TEST(MMidiPart, AnEmptyPartWritesItsBaseAndACountOfZero)
{
    Held<MMidiPart> part(new MMidiPart(u"Empty"));
    // Must bear the same name as the part, or the two bases would differ.
    Held<MListNode> plain(new MListNode(u"Empty"));
    FMemoryStream partStream;
    FMemoryStream plainStream;
    {
        FNewArchive writer(&partStream, true);
        ASSERT_TRUE(part->writeBinary(writer));
        FNewArchive plainWriter(&plainStream, true);
        ASSERT_TRUE(plain->writeBinary(plainWriter));
    }
    // A list node's form is its base and its count: the same bytes.
    EXPECT_EQ(bytesOf(partStream), bytesOf(plainStream));
    const std::vector<uint8> bytes = bytesOf(partStream);
    ASSERT_GE(bytes.size(), 4u);
    // The count is the very end of the data, so no table byte follows when there are no events.
    EXPECT_EQ(std::vector<uint8>(bytes.end() - 4, bytes.end()), (std::vector<uint8>{0, 0, 0, 0}));

    Held<MMidiPart> back(roundTrip(part.get()));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->count(), 0);
    EXPECT_TRUE(back->getName() == u"Empty");
}

TEST(MMidiPart, EventsOfEveryKindComeBackInOrder)
{
    auto* sysex = new MMidiSysex;
    const uint8 bytes[] = {0xF0, 0x43, 0x10, 0xF7};
    sysex->setSysexData(bytes, 4, 4);
    sysex->setStart(40.0);
    auto* program = new MMidiProgramChange(12);
    program->setStart(30.0);
    // The starts rise from 0 to 40 in the order of the list, so the order expected below is both
    // that of insertion and that of time.
    Held<MMidiPart> part(partWith(
        {note(0.0, 100.0, 60, 90), controller(10.0, 3, 7, 100), bend(20.0, 1, 0, 64), program, sysex}));
    Held<MMidiPart> back(roundTrip(part.get()));
    ASSERT_NE(back.get(), nullptr);
    const std::vector<MEvent*> events = eventsOf(back.get());
    ASSERT_EQ(events.size(), 5u);
    const char* classes[] = {"MMidiNote", "MMidiController", "MMidiPitchBend", "MMidiProgramChange",
                             "MMidiSysex"};
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_STREQ(events[i]->className(), classes[i]);
        // Each event must belong to the part that was read, not merely appear in its list.
        EXPECT_EQ(events[i]->getParentNode(), back.get());
    }
    auto* first = static_cast<MMidiNote*>(events[0]);
    EXPECT_EQ(first->getLength(), 100.0);
    EXPECT_EQ(first->getData2(), 90);
    auto* volume = static_cast<MMidiController*>(events[1]);
    EXPECT_EQ(volume->getChannel(), 3);
    EXPECT_EQ(volume->getData1(), 7);
    EXPECT_EQ(volume->getData2(), 100);
    EXPECT_EQ(static_cast<MMidiSysex*>(events[4])->getSysexSize(), 4);
    EXPECT_EQ(static_cast<MMidiSysex*>(events[4])->getSysexByte(1), 0x43);
}

TEST(MMidiPart, TheClassTableGoesOncePerArchive)
{
    // The mark is static, so an earlier test could have left it set.
    MMidiPart::resetClassTable();
    const int64 baseSize = baseSizeOf(u"P");
    Held<MMidiPart> first(new MMidiPart(u"P"));
    insert(first.get(), note(0.0, 10.0));
    Held<MMidiPart> second(new MMidiPart(u"P"));
    insert(second.get(), note(0.0, 10.0));

    // Two archives one after the other: each holds the table before its first part.
    for (int32 round = 0; round < 2; ++round)
    {
        FMemoryStream stream;
        FNewArchive writer(&stream, true);
        // The second round is the telling one: the first has written the table, and nothing here
        // resets the mark by hand, so the change of archive must have done it.
        EXPECT_FALSE(MMidiPart::isClassTableWritten()) << round;
        ASSERT_TRUE(first->writeBinary(writer));
        // The byte reads 7 when the table goes out with the part and 0 when the archive already
        // has it.
        EXPECT_EQ(tableByteOf(stream, 0, baseSize), 7) << round;
        // writeBinary adds no class record, so the second part's base starts exactly where the
        // first part ended.
        const int64 secondStart = stream.getSize();
        ASSERT_TRUE(second->writeBinary(writer));
        EXPECT_EQ(tableByteOf(stream, secondStart, baseSize), 0) << round;
    }

    // The reset hooks start the table afresh within one archive too.
    FMemoryStream stream;
    FNewArchive writer(&stream, true);
    ASSERT_TRUE(first->writeBinary(writer));
    // The writer stays the same, so the 7 expected below can only come from the hooks.
    FArchive::runResetHooks();
    const int64 secondStart = stream.getSize();
    ASSERT_TRUE(second->writeBinary(writer));
    EXPECT_EQ(tableByteOf(stream, secondStart, baseSize), 7);
}

// Only the first part carries the class table, so the second can be read only if the reader keeps
// what it learned from the first. The pitches 61 and 62 tell the parts apart.
TEST(MMidiPart, TwoPartsOfOneArchiveBothReadBack)
{
    Held<MMidiPart> first(partWith({note(0.0, 10.0, 61), controller(5.0, 0, 1, 20)}));
    Held<MMidiPart> second(partWith({note(1.0, 10.0, 62)}));
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(first.get(), true));
        ASSERT_TRUE(writer.writeObject(second.get(), true));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    Held<CmObject> one(reader.readObject("MMidiPart", true));
    Held<CmObject> two(reader.readObject("MMidiPart", true));
    ASSERT_NE(one.get(), nullptr);
    ASSERT_NE(two.get(), nullptr);
    EXPECT_EQ(static_cast<MMidiPart*>(one.get())->count(), 2);
    ASSERT_EQ(static_cast<MMidiPart*>(two.get())->count(), 1);
    EXPECT_EQ(static_cast<MMidiNote*>(eventsOf(static_cast<MMidiPart*>(two.get()))[0])->getData1(), 62);
}

TEST(MMidiPart, EventsTheFactoryCannotRebuildGoAsObjects)
{
    auto* scale = new MScaleEvent;
    scale->setStart(5.0);
    Held<MMidiPart> part(partWith({note(0.0, 10.0), scale}));
    // Code 0 means that the event has no compact form and is written as a whole object; a plain
    // note gets 0x90.
    EXPECT_EQ(MMidiPart::compactCode(scale), 0);
    EXPECT_EQ(MMidiPart::compactCode(eventsOf(part.get())[0]), 0x90);

    Held<MMidiPart> back(roundTrip(part.get()));
    ASSERT_NE(back.get(), nullptr);
    const std::vector<MEvent*> events = eventsOf(back.get());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_STREQ(events[1]->className(), "MScaleEvent");
    EXPECT_EQ(events[1]->getStart(), 5.0);
}

TEST(MMidiPart, AnEventHeldTwiceIsSharedAgainAfterReading)
{
    MMidiNote* shared = note(3.0, 4.0, 70);
    Held<MMidiPart> part(partWith({note(0.0, 1.0), shared}));
    // Held releases a reference when it goes, so it needs one of its own. The second owner must
    // exist before the part is written, because it is what turns the note's code from 0x90 to 0: a
    // compact entry could not be shared with the object written after the part.
    shared->retain(); // a second owner
    Held<MMidiNote> secondOwner(shared);
    EXPECT_EQ(MMidiPart::compactCode(shared), 0);

    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(part.get(), true));
        ASSERT_TRUE(writer.writeObject(shared, true));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    Held<CmObject> back(reader.readObject("MMidiPart", true));
    // Read in the order of writing, and asked for by the base class although the object is a note.
    Held<CmObject> alone(reader.readObject("MEvent", true));
    ASSERT_NE(back.get(), nullptr);
    const std::vector<MEvent*> events = eventsOf(static_cast<MMidiPart*>(back.get()));
    ASSERT_EQ(events.size(), 2u);
    // Compares addresses: two equal notes would not do.
    EXPECT_EQ(events[1], alone.get());
    EXPECT_EQ(static_cast<MMidiNote*>(events[1])->getData1(), 70);
}

TEST(MMidiPart, ClassVersionZeroReadsThePlainListForm)
{
    // A list node of the same name length, renamed in the bytes: what a part
    // of the first version wrote.
    Held<MListNode> plain(new MListNode(u"Old"));
    insert(plain.get(), note(2.0, 3.0, 64));
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(plain.get(), true));
    }
    std::vector<uint8> bytes = bytesOf(stream);
    // Both names have nine letters, so the record keeps its length and the bytes behind it stay in
    // place. The 0 is the class version that makes the part read the plain list form.
    ASSERT_TRUE(patchClassRecord(bytes, "MListNode", "MMidiPart", 0));
    FMemoryStream patched;
    patched.writeRaw(bytes.data(), int64(bytes.size()));
    patched.rewind();
    FNewArchive reader(&patched, false);
    Held<CmObject> back(reader.readObject("MMidiPart", true));
    ASSERT_NE(back.get(), nullptr);
    ASSERT_TRUE(back->isTypeOf("MMidiPart"));
    const std::vector<MEvent*> events = eventsOf(static_cast<MMidiPart*>(back.get()));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(static_cast<MMidiNote*>(events[0])->getData1(), 64);
}

namespace
{

// An event of a class that a later reader does not know.
class ForeignPartEvent : public MMidiController
{
    CM_DECLARE_CLASS(ForeignPartEvent, MMidiController)

    ForeignPartEvent() = default;
    ForeignPartEvent(const ForeignPartEvent& other) = default;
};

CM_IMPLEMENT_CLASS(ForeignPartEvent, MMidiController, 0);

} // namespace

// The foreign event stands between two notes on purpose: if the reader skipped too few or too many
// bytes, note 62 would not come back.
TEST(MMidiPart, EntriesOfUnknownClassesAreSkipped)
{
    auto* foreign = new ForeignPartEvent;
    foreign->setStart(1.0);
    Held<MMidiPart> part(partWith({note(0.0, 1.0, 60), foreign, note(2.0, 1.0, 62)}));
    EXPECT_EQ(MMidiPart::compactCode(foreign), 0);
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(part.get(), true));
    }
    std::vector<uint8> bytes = bytesOf(stream);
    // The two names are equally long, 16 letters each, so only the name changes and no later byte
    // moves.
    ASSERT_TRUE(patchClassRecord(bytes, "ForeignPartEvent", "UnknownPartEvent", 0));
    FMemoryStream patched;
    patched.writeRaw(bytes.data(), int64(bytes.size()));
    patched.rewind();
    FNewArchive reader(&patched, false);
    Held<CmObject> back(reader.readObject("MMidiPart", true));
    ASSERT_NE(back.get(), nullptr);
    const std::vector<MEvent*> events = eventsOf(static_cast<MMidiPart*>(back.get()));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(static_cast<MMidiNote*>(events[0])->getData1(), 60);
    EXPECT_EQ(static_cast<MMidiNote*>(events[1])->getData1(), 62);
}

TEST(MMidiPart, DamagedFormsFailOrReadWhatIsThere)
{
    Held<MMidiPart> part(partWith({note(0.0, 1.0), note(1.0, 1.0)}));
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(part.get(), true));
    }
    // Cut anywhere: never more events than were written.
    const std::vector<uint8> whole = bytesOf(stream);
    // Runs from an empty stream to one that lacks its last byte. A null result is accepted, as a
    // cut may fall within the class record.
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
    {
        FMemoryStream shortStream;
        fill(shortStream, std::vector<uint8>(whole.begin(), whole.begin() + long(cut)));
        FNewArchive reader(&shortStream, false);
        Held<CmObject> back(reader.readObject("MMidiPart", true));
        if (back.get())
        {
            EXPECT_LE(static_cast<MMidiPart*>(back.get())->count(), 2) << cut;
        }
    }

    // Compact forms after an archive that names the part's class.
    const auto baseSize = std::size_t(baseSizeOf(u"Part"));
    FMemoryStream plain;
    {
        FNewArchive writer(&plain, true);
        ASSERT_TRUE(part->writeBinary(writer));
    }
    const std::vector<uint8> compact = bytesOf(plain);
    // The undamaged base is kept and each case replaces what follows it, so the damage lies in the
    // count, the table byte or the entries.
    const std::vector<uint8> base(compact.begin(), compact.begin() + long(baseSize));
    struct Case
    {
        const char* what;
        std::vector<uint8> tail;
    };
    // Counts are stored low byte first. The first tail claims one event, has table byte 0 and then
    // the code 0x33; the second count is -1; the third is 2147483647 with a single byte behind it.
    std::vector<Case> cases = {{"a code without kind", {1, 0, 0, 0, 0, 0x33}},
                               {"a negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
                               {"a count beyond the data", {0xFF, 0xFF, 0xFF, 0x7F, 0}}};
    // The count survives in each of these and still says 2, while at least the last byte is gone.
    // The second note is thus never complete, which is why at most one event may remain.
    for (std::size_t cut = baseSize + 4; cut < compact.size(); ++cut)
        cases.push_back(
            {"cut short", std::vector<uint8>(compact.begin() + long(baseSize), compact.begin() + long(cut))});
    for (const Case& c : cases)
    {
        FMemoryStream damaged;
        {
            FNewArchive writer(&damaged, true);
            // An empty part written as an object puts the class record in front. Reading it back
            // leaves the reader exactly at the raw body appended behind it.
            Held<MMidiPart> named(new MMidiPart);
            ASSERT_TRUE(writer.writeObject(named.get(), true));
        }
        std::vector<uint8> bytes = base;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        damaged.writeRaw(bytes.data(), int64(bytes.size()));
        damaged.rewind();
        FNewArchive reader(&damaged, false);
        Held<CmObject> named(reader.readObject("MMidiPart", true));
        ASSERT_NE(named.get(), nullptr);
        Held<MMidiPart> back(new MMidiPart);
        // The call has to report the damage even when it has already taken in a good event.
        EXPECT_FALSE(back->readBinary(reader)) << c.what << " " << c.tail.size();
        EXPECT_LE(back->count(), 1) << c.what;
    }
}

TEST(MMidiPart, AContentChangeRefreshesTheSnapshotOfEveryPartShowingIt)
{
    Held<MMidiPartEvent> first(new MMidiPartEvent(u"Shared", TTimeDomain()));
    first->setLength(100.0);
    Held<MMidiPartEvent> second(
        static_cast<MMidiPartEvent*>(first->duplicate(MMidiPartEvent::kShareContent)));
    ASSERT_EQ(first->getChildNode(), second->getChildNode());
    // Asked before the insert, so that a snapshot kept from this moment would show as a stale
    // kNoValue afterwards.
    EXPECT_EQ(first->getSnapshotValue(2, 7), MMidiPartEvent::kNoValue);

    // The controller goes in through the first event only; the second has to learn of it through
    // the child node they share.
    insert(first->getChildNode(), controller(10.0, 2, 7, 99));
    EXPECT_EQ(first->getSnapshotValue(2, 7), 99);
    EXPECT_EQ(second->getSnapshotValue(2, 7), 99);
    EXPECT_TRUE(second->hasSnapshotChannel(2));
    EXPECT_FALSE(second->hasSnapshotChannel(3));
}
