/*
 * Checks a meta event's type names, the handling of its data bytes, and its binary record,
 * including records with a damaged size or a cut end. archived writes events into a memory stream
 * and returns the raw bytes, and readFrom feeds bytes to a reading archive, so a test can alter
 * them in between. bytesOf copies an event's data into a vector, which compares by content and not
 * by address. Events made with new or returned by a read are given back with releaseRef.
 */
#include "midi/model/msmfevent.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<uint8> bytesOf(const MSmfEvent& event)
{
    // An event without data returns a null pointer, which becomes an empty vector here, so no
    // range is built from null.
    const uint8* data = event.getData();
    return data ? std::vector<uint8>(data, data + event.getDataSize()) : std::vector<uint8>();
}

// The event's record, and with `follower` another record after it, so that
// bytes lie beyond the event's own data; `firstEnd` is where its record ends.
std::vector<uint8> archived(MSmfEvent* event, MSmfEvent* follower = nullptr, size_t* firstEnd = nullptr)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(writer.writeObject(event, true));
        // The size is taken while the writer is still open, so this relies on writeObject having
        // put the whole record into the stream by the time it returns.
        if (firstEnd) *firstEnd = size_t(stream.getSize());
        if (follower)
        {
            EXPECT_TRUE(writer.writeObject(follower, true));
        }
    }
    const auto* data = static_cast<const uint8*>(stream.getData());
    return std::vector<uint8>(data, data + stream.getSize());
}

// Returns null if the archive yields no object, and otherwise an event that the caller must
// release. The error code is read after the object, since it reports how that read went.
MSmfEvent* readFrom(const std::vector<uint8>& bytes, int32* error = nullptr)
{
    FMemoryStream stream;
    stream.writeRaw(bytes.data(), int64(bytes.size()));
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject("MSmfEvent", true);
    if (error) *error = reader.getError();
    return static_cast<MSmfEvent*>(read);
}

} // namespace

TEST(MSmfEvent, TypeNames)
{
    // Types 0x2F, 0x51 and 0x08 have no name of their own and share the general one, which is also
    // what a default-made event shows.
    const struct
    {
        int32 type;
        const char16* name;
    } cases[] = {
        {0x00, u"SMF:Seq.Number"}, {0x01, u"SMF:Text"},          {0x02, u"SMF:Copyright"},
        {0x03, u"SMF:Trackname"},  {0x04, u"SMF:Instrument"},    {0x05, u"SMF:Lyric"},
        {0x06, u"SMF:Marker"},     {0x07, u"SMF:Cue Point"},     {0x20, u"SMF:MIDI Channel"},
        {0x21, u"SMF:MIDI Port"},  {0x59, u"SMF:Key signature"}, {0x7F, u"SMF:Sequencer Specific"},
        {0x2F, u"SMF Event"},      {0x51, u"SMF Event"},         {0x08, u"SMF Event"},
    };
    for (const auto& c : cases)
    {
        MSmfEvent event(static_cast<uint8>(c.type), nullptr, 0, 0);
        EXPECT_EQ(std::u16string(event.getTypeName()), c.name) << c.type;
    }
    auto* fresh = new MSmfEvent;
    EXPECT_EQ(fresh->getType(), 0x2F);
    EXPECT_EQ(std::u16string(fresh->getTypeName()), u"SMF Event");
    EXPECT_EQ(fresh->getData(), nullptr);
    EXPECT_FALSE(fresh->isAudible());
    EXPECT_TRUE(fresh->isPointEvent());
    EXPECT_FALSE(fresh->isMidiEvent());
    // A point event accepts a length and ignores it: after 10.0 it still reports 0.0.
    fresh->setLength(10.0);
    EXPECT_EQ(fresh->getLength(), 0.0);
    fresh->releaseRef();
}

TEST(MSmfEvent, TypesDataAndCopies)
{
    const uint8 text[] = {'l', 'a', ' ', 'l', 'a'};
    auto* lyric = new MSmfEvent(5, text, 5, 0);
    ASSERT_EQ(lyric->getDataSize(), 5);
    // Setting the type the event already has keeps the data; only a real change, as from 5 to 6
    // further down, drops it.
    lyric->setType(5);
    EXPECT_EQ(bytesOf(*lyric), std::vector<uint8>(text, text + 5));
    // Nothing given: the data stays.
    lyric->setData(nullptr, 3);
    lyric->setData(text, 0);
    EXPECT_EQ(lyric->getDataSize(), 5);
    lyric->setData(text, 2);
    EXPECT_EQ(bytesOf(*lyric), (std::vector<uint8>{'l', 'a'}));

    // A copy owns its bytes.
    auto* copy = static_cast<MSmfEvent*>(lyric->clone());
    ASSERT_NE(copy->getData(), lyric->getData());
    EXPECT_EQ(bytesOf(*copy), bytesOf(*lyric));
    lyric->setData(text + 3, 2);
    EXPECT_EQ(bytesOf(*copy), (std::vector<uint8>{'l', 'a'}));

    // Another type drops the text.
    lyric->setType(6);
    EXPECT_EQ(lyric->getType(), 6);
    EXPECT_EQ(lyric->getDataSize(), 0);
    EXPECT_EQ(lyric->getData(), nullptr);

    // The commands' exchange sets exactly what it is given, none included.
    copy->replaceData(nullptr, 0);
    EXPECT_EQ(copy->getDataSize(), 0);
    copy->replaceData(text, 5);
    EXPECT_EQ(copy->getDataSize(), 5);

    // A valid pointer with a size of 0 counts as no data, so getData gives null and not an empty
    // block.
    auto* empty = new MSmfEvent(1, text, 0, 0);
    EXPECT_EQ(empty->getData(), nullptr);
    lyric->releaseRef();
    copy->releaseRef();
    empty->releaseRef();
}

TEST(MSmfEvent, TheBinaryFormKeepsEveryByte)
{
    // A length of 300 does not fit in one byte, so more than the low byte of the stored size
    // matters. As 7 is odd, the pattern passes through all 256 byte values, zero included, within
    // the first 256 entries.
    std::vector<uint8> data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8(i * 7 + 3);
    auto* sequencer = new MSmfEvent(0x7F, data.data(), int32(data.size()), 12345);
    sequencer->setStart(960.0);
    sequencer->setMuted(true);
    MSmfEvent* read = readFrom(archived(sequencer));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getType(), 0x7F);
    EXPECT_EQ(read->getValue(), 12345);
    EXPECT_EQ(read->getStart(), 960.0);
    EXPECT_TRUE(read->isMuted());
    EXPECT_EQ(bytesOf(*read), data);
    read->releaseRef();

    // An event without data must come back with a null pointer as well as size 0.
    auto* bare = new MSmfEvent;
    MSmfEvent* readBare = readFrom(archived(bare));
    ASSERT_NE(readBare, nullptr);
    EXPECT_EQ(readBare->getDataSize(), 0);
    EXPECT_EQ(readBare->getData(), nullptr);
    readBare->releaseRef();
    bare->releaseRef();

    // The project file has the event part alone.
    FAttributes list;
    ASSERT_TRUE(sequencer->storeAttributes(list));
    EXPECT_FALSE(list.hasAttribute("Type"));
    EXPECT_EQ(list.getFloatValue("Start"), 960.0);
    sequencer->releaseRef();
}

TEST(MSmfEvent, DamagedSizesFailTheRead)
{
    const uint8 text[] = {'a', 'b', 'c', 'd'};
    auto* event = new MSmfEvent(1, text, 4, 0);
    // With 64 more bytes of data following, a size of 5 could be met from the stream itself. The
    // read therefore has to fail at the end of the record, not at the end of the stream.
    std::vector<uint8> filler(64, 0x41);
    auto* follower = new MSmfEvent(1, filler.data(), int32(filler.size()), 0);
    size_t firstEnd = 0;
    std::vector<uint8> bytes = archived(event, follower, &firstEnd);
    follower->releaseRef();
    // The size field stands 8 bytes before the data, which ends the record;
    // the follower's bytes come after it.
    const size_t sizeField = firstEnd - 4 - 8;
    // Confirms the computed offset before anything is overwritten: the low byte of the size comes
    // first and holds 4, the length of the text.
    ASSERT_EQ(bytes[sizeField], 4);
    const struct
    {
        const char* what;
        int32 size;
    } cases[] = {
        {"one byte more than the record holds", 5},
        {"a huge size", 0x7FFFFFF0},
        {"a negative size", -1},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8> damaged = bytes;
        // Writes the size low byte first: 5 becomes 05 00 00 00, and -1 becomes four FF bytes. The
        // cast to unsigned keeps the shift of a negative size well defined.
        for (int32 i = 0; i < 4; ++i)
            damaged[sizeField + i] = uint8(uint32(c.size) >> (8 * i));
        int32 error = 0;
        MSmfEvent* read = readFrom(damaged, &error);
        EXPECT_EQ(read, nullptr) << c.what;
        EXPECT_NE(error, 0) << c.what;
        if (read) read->releaseRef();
    }
    // A cut stream: the data is not all there.
    std::vector<uint8> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(firstEnd) - 2);
    // Two of the four data bytes are left, while the size field still says 4.
    int32 error = 0;
    MSmfEvent* read = readFrom(cut, &error);
    EXPECT_EQ(read, nullptr);
    if (read) read->releaseRef();
    event->releaseRef();
}
