/*
 * Checks how the routing table of a junction is saved and read back: as attributes, through an XML
 * document and from a binary chunk. The patcher behind the junction handles both sides, the
 * previous patcher's outputs and its own inputs, as a list of records per speaker. A record names
 * its peer by number: 0 is the section operator, -2 the other patcher of the junction, -1 anything
 * else. Restoring replaces the lists and drops records that do not fit, but the connections follow
 * only with rebuildRouting. Helpers build stored tables by hand, so that odd and damaged ones can
 * be tried.
 */
#include "base/archive/fattributes.h"
#include "base/object/cmref.h"
#include "epatchjunction.h"
#include "storage/archive/fsimplearchive.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/archivetesting.h"

#include <tuple>

namespace
{

const ASpeakerArrangement epatchStoreStereo(ASpeakerArrangement::kStereo);

ASpeakerArrangement epatchStoreLeft()
{
    ASpeakerArrangement left;
    left.addSpeaker(1);
    return left;
}

// A stored list as (speaker, [(ID, index, peer speaker) ...]) per entry.
using EpatchStoredRecord = std::tuple<int64, int64, int64>;
struct EpatchStoredList
{
    int64 speaker;
    std::vector<EpatchStoredRecord> records;
    // Compares records in their stored order, so the expectations pin that order too.
    bool operator==(const EpatchStoredList& other) const
    {
        return speaker == other.speaker && records == other.records;
    }
};

std::vector<EpatchStoredList> epatchReadStored(FAttributes& attributes, const char8* listKey,
                                               const char8* speakerKey, const char8* recordKey)
{
    std::vector<EpatchStoredList> out;
    // Starts at the first entry, wherever an earlier read left off.
    attributes.rewindList(listKey);
    while (CmRef<FAttributes> entry{attributes.nextObject(listKey)})
    {
        EpatchStoredList list{entry->getInt64Value(speakerKey), {}};
        while (CmRef<FAttributes> record{entry->nextObject(recordKey)})
            list.records.emplace_back(record->getInt64Value(QebOpPatcher::kIdKey),
                                      record->getInt64Value(QebOpPatcher::kIndexKey),
                                      record->getInt64Value(QebOpPatcher::kSpeakerKey));
        out.push_back(list);
    }
    return out;
}

// One stored record list entry, built by hand.
FAttributes* epatchStoredEntry(const char8* speakerKey, const char8* recordKey, int32 speaker,
                               std::initializer_list<EpatchStoredRecord> records)
{
    // The entry comes back as a raw pointer that the callers pass straight to queueObject. With no
    // records given it holds just its speaker.
    auto* entry = new FAttributes;
    entry->setInt(speakerKey, speaker);
    for (const auto& [id, index, peer] : records)
    {
        auto* record = new FAttributes;
        record->setInt(QebOpPatcher::kIdKey, id);
        record->setInt(QebOpPatcher::kIndexKey, index);
        record->setInt(QebOpPatcher::kSpeakerKey, peer);
        entry->queueObject(recordKey, record);
    }
    return entry;
}

} // namespace

TEST_F(EpatchJunction, StoringWritesBothSidesOfTheJunctionSpeakerBySpeaker)
{
    const ASpeakerArrangement left = epatchStoreLeft();
    build(epatchStoreStereo, &left);
    // A record to anything else is stored as -1.
    first.addOutputConnection(ASpeakerProperty(1), &sink, 3, ASpeakerProperty(2));

    FAttributes attributes;
    ASSERT_TRUE(second.storeAttributes(attributes));
    ASSERT_EQ(attributes.countEntries(), 2);
    EXPECT_TRUE(attributes.entryAt(0)->getKey() == "Prev Output Connections");
    EXPECT_TRUE(attributes.entryAt(1)->getKey() == "Input Connections");
    // Left reads as the section with index 0 and speaker 1, then as the sink added above with
    // index 3 and speaker 2. Right goes around the section and reads as -2, index 0, speaker 2.
    EXPECT_EQ(epatchReadStored(attributes, "Prev Output Connections", "Prev Output Speaker Type",
                               "Prev Output Connection"),
              (std::vector<EpatchStoredList>{{1, {{0, 0, 1}, {-1, 3, 2}}}, {2, {{-2, 0, 2}}}}));
    EXPECT_EQ(epatchReadStored(attributes, "Input Connections", "Input Speaker Type", "Input Connection"),
              (std::vector<EpatchStoredList>{{1, {{0, 0, 1}}}, {2, {{-2, 0, 2}}}}));
}

TEST_F(EpatchJunction, ARestoredTableReplacesTheDefaultsWithoutTouchingConnections)
{
    const ASpeakerArrangement left = epatchStoreLeft();
    build(epatchStoreStereo, &left);
    // Stored: right goes nowhere, left also around the section.
    ASSERT_TRUE(second.toggleBypass(ASpeakerProperty(2)));
    // Each side of the junction has its own list, so a route around the section takes one call for
    // the output and one for the input.
    first.addOutputConnection(ASpeakerProperty(1), &second, 0, ASpeakerProperty(1));
    second.addInputConnection(ASpeakerProperty(1), &first, 0, ASpeakerProperty(1));
    FAttributes attributes;
    ASSERT_TRUE(second.storeAttributes(attributes));

    // Table and connections both return to the defaults, so the lists checked below can come from
    // the restore alone.
    second.resetToDefaultRouting();
    second.rebuildRouting();
    ASSERT_EQ(inputsOfSecond(2), (EpatchNames{"P:2"}));
    EpatchListener listener;
    second.addDependent(&listener);
    ASSERT_TRUE(second.restoreAttributes(attributes));
    second.removeDependent(&listener);
    EXPECT_EQ(listener.codes, (std::vector<int32>{1}));

    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"X:1", "Q:1"}));
    EXPECT_TRUE(outputsOfFirst(2).empty());
    EXPECT_EQ(inputsOfSecond(1), (EpatchNames{"X:1", "P:1"}));
    EXPECT_TRUE(inputsOfSecond(2).empty());
    // The owner rebuilds; until then the connections are those of the defaults.
    const QebSpeakerConnection* right = second.getInputConnection(0, ASpeakerProperty(2));
    // The pointer is taken before the rebuild and read again after it, so it follows one
    // connection through the change.
    EXPECT_EQ(right->peer, &first);
    second.rebuildRouting();
    EXPECT_EQ(right->peer, nullptr);
}

TEST_F(EpatchJunction, ATableComesBackThroughTheProjectsXmlDocument)
{
    const ASpeakerArrangement left = epatchStoreLeft();
    build(epatchStoreStereo, &left);
    // Left through the section and around it, right nowhere.
    ASSERT_TRUE(second.toggleBypass(ASpeakerProperty(2)));
    first.addOutputConnection(ASpeakerProperty(1), &second, 0, ASpeakerProperty(1));
    second.addInputConnection(ASpeakerProperty(1), &first, 0, ASpeakerProperty(1));
    // Snapshots to compare with after the round trip. The last two expectations pin their contents
    // on the input side, so that lists which are equal but wrong do not pass there.
    const EpatchNames left1 = outputsOfFirst(1), right1 = outputsOfFirst(2);
    const EpatchNames intoLeft = inputsOfSecond(1), intoRight = inputsOfSecond(2);

    FMemoryStream stream;
    {
        // The scope ends the writer before the stream is rewound and read.
        FAttributes stored;
        ASSERT_TRUE(second.storeAttributes(stored));
        FXmlArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeDocument("Channel", stored));
    }
    // Brings back right's bypass and takes away left's, so a restore that did nothing would fail.
    second.resetToDefaultRouting();
    stream.rewind();
    FAttributes read;
    FXmlArchive reader(&stream, false);
    ASSERT_TRUE(reader.readAttributes("Channel", read));
    ASSERT_TRUE(second.restoreAttributes(read));
    EXPECT_EQ(outputsOfFirst(1), left1);
    EXPECT_EQ(outputsOfFirst(2), right1);
    EXPECT_EQ(inputsOfSecond(1), intoLeft);
    EXPECT_EQ(inputsOfSecond(2), intoRight);
    EXPECT_EQ(intoLeft, (EpatchNames{"X:1", "P:1"}));
    EXPECT_TRUE(intoRight.empty());
}

TEST_F(EpatchJunction, RestoringKeepsOnlyRecordsThatFitTheJunction)
{
    build(epatchStoreStereo);
    struct Case
    {
        const char* label;
        EpatchStoredRecord record;
        bool kept;
    };
    const Case cases[] = {
        {"bypass", {-2, 0, 2}, true},
        {"bypass with another index", {-2, 4, 2}, true},
        {"section record without a section operator", {0, 0, 2}, false},
        {"any other peer", {-1, 0, 2}, false},
        {"unknown identifier", {7, 0, 2}, false},
        {"peer speaker missing from the arrangement", {-2, 0, 3}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        FAttributes attributes;
        // Each case puts its one record at output speaker 1 and input speaker 2. The input entries
        // come in the order 2, 1, so they have to be matched by their speaker key and not by
        // position.
        attributes.queueObject(
            "Prev Output Connections",
            epatchStoredEntry("Prev Output Speaker Type", "Prev Output Connection", 1, {c.record}));
        attributes.queueObject("Prev Output Connections", epatchStoredEntry("Prev Output Speaker Type",
                                                                            "Prev Output Connection", 2, {}));
        attributes.queueObject("Input Connections",
                               epatchStoredEntry("Input Speaker Type", "Input Connection", 2, {c.record}));
        attributes.queueObject("Input Connections",
                               epatchStoredEntry("Input Speaker Type", "Input Connection", 1, {}));
        // The junction is not rebuilt between cases: each restore meets the table the last case
        // left and has to replace it, not add to it.
        ASSERT_TRUE(second.restoreAttributes(attributes));
        const std::string peer = std::to_string(std::get<2>(c.record));
        // A kept record reads Q:2 at output speaker 1, so the peer speaker need not equal the
        // speaker the record belongs to.
        EXPECT_EQ(outputsOfFirst(1), c.kept ? EpatchNames{"Q:" + peer} : EpatchNames{});
        EXPECT_EQ(inputsOfSecond(2), c.kept ? EpatchNames{"P:" + peer} : EpatchNames{});
        EXPECT_TRUE(outputsOfFirst(2).empty());
        EXPECT_TRUE(inputsOfSecond(1).empty());
        if (c.kept)
        {
            const QebRoutingList& list = *first.getOutputConnections(ASpeakerProperty(1));
            // The stored index becomes the peer's pin: 4 stays 4 and is not set back to 0.
            EXPECT_EQ(list[0]->peerPin, std::get<1>(c.record));
        }
    }
}

TEST_F(EpatchJunction, RestoringWithoutSpeakerEntriesReadsTheDefaults)
{
    // Neither a speaker nor a record gives its key: no speaker, no peer.
    build(epatchStoreStereo);
    FAttributes attributes;
    // Two entries a side, as many as stereo has speakers, but none names its speaker. The restore
    // still succeeds and clears the defaults that build laid.
    for (int i = 0; i < 2; ++i)
    {
        auto* entry = new FAttributes;
        entry->queueObject("Prev Output Connection", new FAttributes);
        attributes.queueObject("Prev Output Connections", entry);
        attributes.queueObject("Input Connections", new FAttributes);
    }
    ASSERT_TRUE(second.restoreAttributes(attributes));
    for (int32 speaker : {1, 2})
    {
        EXPECT_TRUE(outputsOfFirst(speaker).empty()) << speaker;
        EXPECT_TRUE(inputsOfSecond(speaker).empty()) << speaker;
    }
}

TEST_F(EpatchJunction, AStereoTableRestoredIntoASurroundJunctionKeepsTheDefaults)
{
    build(epatchStoreStereo, &epatchStoreStereo);
    FAttributes stereoTable;
    ASSERT_TRUE(second.storeAttributes(stereoTable));

    // The fixture is taken down and set up by hand to get a fresh chain; the framework's own
    // TearDown then pairs with this second SetUp.
    TearDown();
    SetUp();
    const ASpeakerArrangement left = epatchStoreLeft();
    const ASpeakerArrangement surround(ASpeakerArrangement::k51);
    build(surround, &left);
    EpatchListener listener;
    second.addDependent(&listener);
    // The stereo table has two entries a side where 5.1 has six speakers. The call still answers
    // true, so the result does not tell whether the table changed; the missing notice does.
    EXPECT_TRUE(second.restoreAttributes(stereoTable));
    second.removeDependent(&listener);
    EXPECT_TRUE(listener.codes.empty());
    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"X:1"}));
    EXPECT_EQ(outputsOfFirst(2), (EpatchNames{"Q:2"}));
    EXPECT_EQ(inputsOfSecond(4), (EpatchNames{"P:4"}));
}

TEST_F(EpatchJunction, APatcherWithoutAPreviousOneStoresAndRestoresNothing)
{
    build(epatchStoreStereo, &epatchStoreStereo);
    FAttributes attributes;
    EXPECT_FALSE(first.storeAttributes(attributes));
    EXPECT_EQ(attributes.countEntries(), 0);
    // Fills the attributes with a valid table, so that the refusal below cannot come from empty
    // ones.
    ASSERT_TRUE(second.storeAttributes(attributes));
    EXPECT_FALSE(first.restoreAttributes(attributes));
}

// The binary table: a word, the chunk length, then both sides.
class EpatchBinaryTable : public EpatchJunction
{
protected:
    using Writer = ArchiveTesting::ByteWriter;

    // The two sides as (speaker, [(ID, peer) ...]) lists, with the chunk's
    // length computed, followed by a marker the reader must not touch.
    static Writer table(const std::vector<std::pair<int32, std::vector<std::pair<int32, int32>>>>& outputs,
                        const std::vector<std::pair<int32, std::vector<std::pair<int32, int32>>>>& inputs)
    {
        // Each side is a speaker count, then for each speaker its number, a record count and pairs
        // of ID and peer speaker. Outputs {1, {{-2, 1}}} with no inputs make six words, so the
        // length is 24 bytes.
        Writer body;
        for (const auto* side : {&outputs, &inputs})
        {
            body.i32(static_cast<int32>(side->size()));
            for (const auto& [speaker, records] : *side)
            {
                body.i32(speaker).i32(static_cast<int32>(records.size()));
                for (const auto& [id, peer] : records)
                    body.i32(id).i32(peer);
            }
        }
        Writer whole;
        // The length counts the body alone, without the two leading words or the marker.
        whole.i32(77).i32(static_cast<int32>(body.bytes.size())).raw(body.bytes).i32(kMarker);
        return whole;
    }

    // Loads the bytes into Q; answers the result and the value read after it.
    std::pair<bool, int32> load(ArchiveTesting::Bytes bytes)
    {
        // The bytes are the function's own copy, since the stream takes a pointer to data that is
        // not const. The copy outlives the stream that reads it.
        FMemoryStream stream(bytes.data(), static_cast<int32>(bytes.size()));
        FSimpleArchive archive(&stream, false);
        const bool result = second.readBinary(archive);
        int32 after = 0;
        // Nothing left to read gives -1, which cannot be mistaken for the marker.
        if (!stream.readInt32(after)) after = -1;
        return {result, after};
    }

    static constexpr int32 kMarker = 0x5EED;
};

TEST_F(EpatchBinaryTable, ReadsBothSidesWithIndexZero)
{
    const ASpeakerArrangement left = epatchStoreLeft();
    build(epatchStoreStereo, &left);
    // Binary records hold no index. The 5 set on the default section record must give way to 0,
    // which shows that the record was replaced.
    first.getOutputConnections(ASpeakerProperty(1))->back()->peerPin = 5;
    // Speaker 7 is not in the junction: its records are passed over.
    const auto bytes =
        table({{1, {{0, 1}, {-2, 1}}}, {7, {{-2, 7}}}, {2, {}}}, {{1, {{0, 1}, {-2, 1}, {-1, 1}}}, {2, {}}});
    EXPECT_EQ(load(bytes.bytes), std::make_pair(true, kMarker));
    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"X:1", "Q:1"}));
    EXPECT_EQ(first.getOutputConnections(ASpeakerProperty(1))->front()->peerPin, 0);
    EXPECT_TRUE(outputsOfFirst(2).empty());
    // Of the three records given, the one with ID -1 is dropped. The words of speaker 7 had to be
    // consumed for these later ones to be read in place.
    EXPECT_EQ(inputsOfSecond(1), (EpatchNames{"X:1", "P:1"}));
    EXPECT_TRUE(inputsOfSecond(2).empty());
}

TEST_F(EpatchBinaryTable, StopsAtTheChunkAndSkipsWhatItCannotRead)
{
    build(epatchStoreStereo);
    struct Case
    {
        const char* label;
        ArchiveTesting::Bytes bytes;
        bool result;
        int32 after; // the value read after the load, -1 when the stream ended
        EpatchNames right;
    };
    // Writes the length as given, even where it disagrees with the body, and puts the marker
    // straight after the body.
    auto withLength = [](int32 length, std::initializer_list<int32> body)
    {
        ArchiveTesting::ByteWriter writer;
        writer.i32(1).i32(length);
        for (int32 value : body)
            writer.i32(value);
        return writer.i32(kMarker).bytes;
    };
    // Lengths are in bytes. In the third case 20 bytes hold five words: the count, then speaker 2
    // with one record to peer speaker 1, which takes effect although the load answers false. In
    // the fourth, 12 bytes end after the record count, so right is left empty. In the fifth, 400
    // bytes exceed the stream: the table stays as it was and the stream is used up.
    const Case cases[] = {
        {"empty chunk", withLength(0, {}), false, kMarker, {"Q:2"}},
        {"negative chunk", withLength(-8, {}), false, kMarker, {"Q:2"}},
        // Two billion speakers claimed, one there: the read stops at the chunk's end.
        {"count beyond the chunk", withLength(20, {0x7FFFFFFF, 2, 1, -2, 1}), false, kMarker, {"Q:1"}},
        {"records beyond the chunk", withLength(12, {1, 2, 0x7FFFFFFF}), false, kMarker, {}},
        {"chunk beyond the stream", withLength(400, {1, 2, 1, -2, 2}), false, -1, {"Q:2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case starts from the defaults, where right reads Q:2, so an untouched table can be
        // told from an emptied one.
        build(epatchStoreStereo);
        second.resetToDefaultRouting();
        EXPECT_EQ(load(c.bytes), std::make_pair(c.result, c.after));
        EXPECT_EQ(outputsOfFirst(2), c.right);
    }

    // Without a previous patcher the chunk is skipped.
    const auto bytes = table({{1, {{-2, 1}}}}, {});
    FMemoryStream stream(const_cast<uint8*>(bytes.bytes.data()), static_cast<int32>(bytes.bytes.size()));
    FSimpleArchive archive(&stream, false);
    // The load is refused, but the stream still moves past the chunk, so whatever follows can be
    // read.
    EXPECT_FALSE(first.readBinary(archive));
    int32 after = 0;
    ASSERT_TRUE(stream.readInt32(after));
    EXPECT_EQ(after, kMarker);
}
