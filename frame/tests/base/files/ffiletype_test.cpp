/*
 * Exercises FFileType, a record of a four-character code, a DOS and a Unix extension, two MIME
 * types and a display name, through construction, matching, registry lookup, content detection and
 * three ways of saving. Small helpers come first: a text converter, a stream that logs its reads,
 * and two detectors that log their calls in globals. Registered types and detectors outlive a
 * single test, so they are held in statics, entered once behind flags, and mostly given extensions
 * used nowhere else. The detection test must clear the shared logs before it counts calls.
 */
#include "base/files/ffiletype.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using Veltraxon::String;

namespace
{

// Gives a plain std::u16string, so a failed comparison with a u"" literal compares characters and
// not string objects.
std::u16string typeText(const Veltraxon::ConstString& string)
{
    return string.text16();
}

// A memory stream that counts the reads asked of it.
class CountingStream : public FMemoryStream
{
public:
    // Fills the stream with bytes that count up and wrap at 256, so byte 99 holds 99 and a
    // detector can tell from the content that it got the real data.
    explicit CountingStream(int32 size)
    {
        std::vector<uint8> bytes(static_cast<size_t>(size));
        for (int32 i = 0; i < size; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8>(i);
        // A size of zero skips the write, leaving a stream whose first read finds nothing.
        if (size > 0) writeRaw(bytes.data(), size);
        // Writing moves the position to the end; without this rewind detect() would read zero
        // bytes from a full stream.
        seek(0, 0);
    }
    int64 readRaw(void* buffer, int64 size) override
    {
        ++reads;
        // Keeps the size requested, not the size delivered: on the 100-byte stream this is 1024
        // although only 100 bytes come back.
        lastAsked = size;
        return FMemoryStream::readRaw(buffer, size);
    }
    int32 reads = 0;
    int64 lastAsked = 0;
};

// The detectors below are registered once for the whole test program (the
// list never shrinks), so they record what they were given and answer only
// for a first byte that no other test writes.
struct DetectorLog
{
    int32 calls = 0;
    std::vector<int32> sizes;
};
// Global because a detector is a bare function pointer and has nowhere else to keep state. A test
// assigns {} to both before counting.
DetectorLog firstLog, secondLog;

FFileType& detectedType()
{
    // A static local keeps one address for the whole run, which matters because detect() hands
    // back a pointer that the test compares by identity.
    static FFileType type(u"Detected", nullptr, u"qvdet");
    return type;
}

FFileType* firstDetector(const void* data, int32 size)
{
    ++firstLog.calls;
    firstLog.sizes.push_back(size);
    (void)data;
    // Null means "not mine", so detection has to go on to the second detector; the second log
    // shows that it did.
    return nullptr;
}

FFileType* secondDetector(const void* data, int32 size)
{
    ++secondLog.calls;
    secondLog.sizes.push_back(size);
    // The buffer beyond the bytes read is zero-filled.
    const auto* bytes = static_cast<const uint8*>(data);
    // The size test comes first and guards the indexing. With 100 bytes read, index 99 is the last
    // real byte and index 100 lies past the data but inside the 1024-byte buffer. The 1024-byte
    // read of the large stream fails on size alone.
    return size == 100 && bytes[99] == 99 && bytes[100] == 0 ? &detectedType() : nullptr;
}

void registerDetectors()
{
    // Keeps the detectors from being added again when the test is repeated in one process, where a
    // second entry could make one detect() call log its size twice.
    static bool done = false;
    if (done) return;
    done = true;
    FFileType::addDetector(&firstDetector);
    FFileType::addDetector(&secondDetector);
}

} // namespace

TEST(FFileTypeTest, ConstructionLowerCasesAllButTheName)
{
    FFileType type(u"Wave File", u"WAVE", u"WAV", u"Wave", u"Audio/WAV", u"audio/X-WAV");
    EXPECT_EQ(typeText(type.getName()), u"Wave File");
    // The code packs the four characters with the first in the highest byte: W, A, V, E are 0x57,
    // 0x41, 0x56, 0x45. Its case is kept, unlike that of the extensions.
    EXPECT_EQ(type.getMacType(), 0x57415645u);
    EXPECT_EQ(typeText(type.getDosType()), u"wav");
    EXPECT_EQ(typeText(type.getUnixType()), u"wave");
    EXPECT_EQ(typeText(type.getMimeType()), u"audio/wav");
    EXPECT_EQ(typeText(type.getMimeType2()), u"audio/x-wav");

    // Only the low byte of each character counts; a leading dot is a character.
    EXPECT_EQ(FFileType(nullptr, u".W64").getMacType(), 0x2E573634u);
    // U+0141 is cut to 0x41, the same as "A", so this text gives the code of "ABCD".
    EXPECT_EQ(FFileType(nullptr, u"\u0141BCD").getMacType(), 0x41424344u);
    EXPECT_EQ(FFileType(nullptr, nullptr).getMacType(), 0u);

    FFileType codeOnly(0x54455854u);
    EXPECT_EQ(codeOnly.getMacType(), 0x54455854u);
    EXPECT_TRUE(codeOnly.getName().isEmpty());
    EXPECT_TRUE(codeOnly.getDosType().isEmpty());

    // The setters fold case just as the constructor does, and setName again leaves the text alone.
    type.setDosType(u"AIFF");
    type.setUnixType(u"AIF");
    type.setMimeTypes(u"Audio/AIFF", u"AUDIO/X-AIFF");
    type.setName(u"Audio IFF");
    EXPECT_EQ(typeText(type.getDosType()), u"aiff");
    EXPECT_EQ(typeText(type.getUnixType()), u"aif");
    EXPECT_EQ(typeText(type.getMimeType()), u"audio/aiff");
    EXPECT_EQ(typeText(type.getMimeType2()), u"audio/x-aiff");
    EXPECT_EQ(typeText(type.getName()), u"Audio IFF");

    FFileType copy(type);
    EXPECT_TRUE(copy.matches(type));
    EXPECT_EQ(typeText(copy.getName()), u"Audio IFF");
    EXPECT_EQ(typeText(copy.getMimeType2()), u"audio/x-aiff");
    // Starts from an empty type, so every value seen after the assignment must have come from the
    // source.
    FFileType assigned;
    assigned = type;
    EXPECT_EQ(assigned.getMacType(), type.getMacType());
    EXPECT_EQ(typeText(assigned.getUnixType()), u"aif");

    type.clear();
    EXPECT_FALSE(type.isSet());
    EXPECT_EQ(type.getMacType(), 0u);
    EXPECT_TRUE(type.getName().isEmpty());
    EXPECT_TRUE(type.getMimeType2().isEmpty());
}

TEST(FFileTypeTest, IsSetIgnoresNameAndAlternativeMimeType)
{
    EXPECT_FALSE(FFileType().isSet());
    EXPECT_FALSE(FFileType(u"Only A Name", nullptr).isSet());
    // A type holding just the alternative MIME type counts as unset, yet it can still match
    // another type, as the "same mime2" case in the next test shows.
    EXPECT_FALSE(FFileType(nullptr, nullptr, nullptr, nullptr, nullptr, u"audio/x-wav").isSet());
    EXPECT_TRUE(FFileType(nullptr, nullptr, u"wav").isSet());
    EXPECT_TRUE(FFileType(nullptr, nullptr, nullptr, u"wav").isSet());
    EXPECT_TRUE(FFileType(nullptr, nullptr, nullptr, nullptr, u"audio/wav").isSet());
    EXPECT_TRUE(FFileType(1u).isSet());
}

TEST(FFileTypeTest, MatchesBySameStyleFieldsOnly)
{
    struct Case
    {
        const char* what;
        FFileType a;
        FFileType b;
        bool expected;
    };
    // Most rows fill a single field on at least one side, so a result can be traced to that field.
    // One shared field is enough for a match, empty fields never match each other, and the two
    // MIME fields are compared crosswise while the two extensions are not.
    const Case cases[] = {
        {"same dos", FFileType(nullptr, nullptr, u"wav"), FFileType(nullptr, nullptr, u"WAV"), true},
        {"same code", FFileType(nullptr, u"WAVE"), FFileType(nullptr, u"WAVE", u"x"), true},
        {"same unix", FFileType(nullptr, nullptr, nullptr, u"aiff"),
         FFileType(nullptr, nullptr, u"a", u"aiff"), true},
        {"same mime", FFileType(nullptr, nullptr, nullptr, nullptr, u"audio/wav"),
         FFileType(nullptr, nullptr, nullptr, nullptr, u"audio/wav"), true},
        {"same mime2", FFileType(nullptr, nullptr, nullptr, nullptr, nullptr, u"audio/x-wav"),
         FFileType(nullptr, nullptr, nullptr, nullptr, nullptr, u"audio/x-wav"), true},
        {"mime vs mime2", FFileType(nullptr, nullptr, nullptr, nullptr, u"audio/x-wav"),
         FFileType(nullptr, nullptr, nullptr, nullptr, u"audio/wav", u"audio/x-wav"), true},
        {"mime2 vs mime", FFileType(nullptr, nullptr, nullptr, nullptr, u"audio/wav", u"audio/x-wav"),
         FFileType(nullptr, nullptr, nullptr, nullptr, u"audio/x-wav"), true},
        {"dos vs unix", FFileType(nullptr, nullptr, u"aif"), FFileType(nullptr, nullptr, nullptr, u"aif"),
         false},
        {"names only", FFileType(u"Same", nullptr), FFileType(u"Same", nullptr), false},
        {"both empty", FFileType(), FFileType(), false},
        {"different code", FFileType(nullptr, u"WAVE"), FFileType(nullptr, u"AIFF"), false},
        {"different texts", FFileType(u"A", nullptr, u"wav", u"wav", u"audio/wav"),
         FFileType(u"A", nullptr, u"aif", u"aiff", u"audio/aiff"), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a.matches(c.b), c.expected) << c.what;
        // Matching has to be symmetric, so each row is run with the sides swapped as well.
        EXPECT_EQ(c.b.matches(c.a), c.expected) << c.what << " (reversed)";
    }

    // Texts compare exactly: a field that is not lower case does not match.
    FFileType restored;
    FAttributes attributes;
    // Restoring from attributes skips the lower-casing done by the constructor and setters, which
    // makes it the way to get an upper-case extension into a type.
    attributes.setWideString("DosType", u"WAV");
    restored.restoreAttributes(attributes);
    EXPECT_FALSE(restored.matches(FFileType(nullptr, nullptr, u"wav")));
}

TEST(FFileTypeTest, EqualityNeedsAFileTypeThatMatches)
{
    FFileType wave(u"Wave", nullptr, u"wav");
    FFileType other(u"Other", nullptr, u"WAV");
    CmObject plain;
    // Equality follows matches(): the names differ, but "WAV" was lowered to "wav" on construction
    // and the DOS extensions agree.
    EXPECT_TRUE(wave.isEqual(&other));
    EXPECT_TRUE(wave.isEqual(&wave));
    // An object of another class must compare unequal instead of being read as a file type.
    EXPECT_FALSE(wave.isEqual(&plain));
    EXPECT_FALSE(wave.isEqual(nullptr));
    FFileType nameOnly(u"Name", nullptr);
    FFileType sameName(u"Name", nullptr);
    // Equal names alone do not make types equal, since matches() ignores the name.
    EXPECT_FALSE(nameOnly.isEqual(&sameName));
}

TEST(FFileTypeTest, ClassRecordMakesEmptyTypesAndClonesCopy)
{
    CmObject* made = FClassRegistry::instance()->createInstance("FFileType");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->className(), "FFileType");
    EXPECT_TRUE(made->isA("CmObject"));
    EXPECT_FALSE(static_cast<FFileType*>(made)->isSet());
    // The instance made by the registry belongs to the caller, who gives it up with release(); the
    // clone below is handled the same way.
    made->release();

    FFileType wave(u"Wave", u"WAVE", u"wav", u"wav", u"audio/wav", u"audio/x-wav");
    CmObject* copy = wave.clone();
    // An assertion, not an expectation, because the cast below is only valid if the clone really
    // is an FFileType.
    ASSERT_TRUE(copy->isTypeOf("FFileType"));
    auto* typed = static_cast<FFileType*>(copy);
    EXPECT_EQ(typeText(typed->getName()), u"Wave");
    EXPECT_EQ(typeText(typed->getMimeType2()), u"audio/x-wav");
    EXPECT_EQ(typed->getMacType(), 0x57415645u);
    copy->release();
}

TEST(FFileTypeTest, RegistryFindsByExtensionMimeTypeAndCode)
{
    // Extensions and MIME types no other test registers: the registry lives
    // as long as the process, and the first registered type wins.
    static FFileType wave(u"Wave File", u"WAVE", u"qvtw", u"qvtw", u"audio/x-qvtw", u"audio/x-quivra-wave");
    // Shares the extension "qvtw" with wave and is registered after it, to show that order
    // decides. These objects are static because lookups return their addresses long after this
    // function has ended.
    static FFileType laterWave(u"Another Wave", nullptr, u"qvtw");
    static FFileType shortCode(0x51765A00u); // "QvZ" and a zero
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        FFileType::registerFileType(&wave);
        FFileType::registerFileType(&laterWave);
        FFileType::registerFileType(&shortCode);
    }

    EXPECT_EQ(FFileType::findRegistered(u"QVTW"), &wave);
    EXPECT_EQ(FFileType::findRegistered(u"qvtw"), &wave); // the first registered wins
    EXPECT_EQ(FFileType::findRegistered(u"audio/x-quivra-wave"), &wave);
    EXPECT_EQ(FFileType::findRegistered(u"Audio/X-QVTW"), &wave);
    // Found through the code, as neither extension nor MIME type of wave reads "wave".
    EXPECT_EQ(FFileType::findRegistered(u"WAVE"), &wave);
    // A short typeText forms the code from what is there and zeros; the code is
    // compared as written.
    EXPECT_EQ(FFileType::findRegistered(u"QvZ"), &shortCode);
    // Lower case gives 0x71767A00, not 0x51765A00, so the code lookup misses, whereas extensions
    // and MIME types are found in any case.
    EXPECT_EQ(FFileType::findRegistered(u"qvz"), nullptr);
    EXPECT_EQ(FFileType::findRegistered(u"no-such-type"), nullptr);
    EXPECT_EQ(FFileType::findRegistered(u""), nullptr);
    // A missing text must not be taken for code 0, which laterWave carries and would then match.
    EXPECT_EQ(FFileType::findRegistered(nullptr), nullptr);
}

TEST(FFileTypeTest, DetectReadsOnceAndHandsTheSameBufferToEachDetector)
{
    registerDetectors();

    CountingStream empty(0);
    firstLog = {};
    secondLog = {};
    EXPECT_EQ(FFileType::detect(&empty), nullptr);
    EXPECT_EQ(empty.reads, 1);
    // The one read returned no bytes, so no detector is asked. The logs therefore stay empty and
    // need no reset before the next stream.
    EXPECT_EQ(firstLog.calls, 0);
    EXPECT_EQ(secondLog.calls, 0);

    CountingStream hundred(100);
    EXPECT_EQ(FFileType::detect(&hundred), &detectedType());
    EXPECT_EQ(hundred.reads, 1);
    EXPECT_EQ(hundred.lastAsked, 1024);
    EXPECT_EQ(firstLog.sizes, std::vector<int32>{100});
    EXPECT_EQ(secondLog.sizes, std::vector<int32>{100});
    // The stream is left where the read ended.
    EXPECT_EQ(hundred.tell(), 100);

    // Larger than the buffer: detectors see just the first 1024 bytes, and with both declining the
    // result is null.
    CountingStream large(5000);
    firstLog = {};
    secondLog = {};
    EXPECT_EQ(FFileType::detect(&large), nullptr);
    EXPECT_EQ(large.reads, 1);
    EXPECT_EQ(large.tell(), 1024);
    EXPECT_EQ(firstLog.sizes, std::vector<int32>{1024});
    EXPECT_EQ(secondLog.sizes, std::vector<int32>{1024});

    EXPECT_EQ(FFileType::detect(nullptr), nullptr);
}

TEST(FFileTypeTest, BinaryFormKeepsCodeExtensionsAndNameButNotMimeTypes)
{
    FFileType saved(u"Wave File", u"WAVE", u"wav", u"wave", u"audio/wav", u"audio/x-wav");
    FMemoryStream stream;
    {
        // The flag is true for writing here and false for reading below. The inner scope ends the
        // archive before the stream is examined.
        FNewArchive archive(&stream, true);
        EXPECT_TRUE(saved.writeBinary(archive));
        EXPECT_EQ(archive.getError(), 0);
    }
    // The code comes first, as a 32-bit integer in the stream's order.
    ASSERT_GE(stream.getSize(), 4);
    const auto* bytes = static_cast<const uint8*>(stream.getData());
    // Low byte first: 0x57415645 is stored as 45 56 41 57, so the "E" leads and the "W" comes
    // fourth.
    EXPECT_EQ(bytes[0], 0x45);
    EXPECT_EQ(bytes[3], 0x57);

    stream.seek(0, 0);
    // Every field but the code starts with an old value, so the checks can tell fields that were
    // replaced from those left alone.
    FFileType loaded(u"Old", nullptr, u"old", u"old", u"text/old", u"text/x-old");
    {
        FNewArchive archive(&stream, false);
        EXPECT_TRUE(loaded.readBinary(archive));
        EXPECT_EQ(archive.getError(), 0);
    }
    EXPECT_EQ(loaded.getMacType(), 0x57415645u);
    EXPECT_EQ(typeText(loaded.getDosType()), u"wav");
    EXPECT_EQ(typeText(loaded.getUnixType()), u"wave");
    EXPECT_EQ(typeText(loaded.getName()), u"Wave File");
    // The MIME types are not part of the binary form, so loading into a used object keeps its
    // previous ones.
    EXPECT_EQ(typeText(loaded.getMimeType()), u"text/old");
    EXPECT_EQ(typeText(loaded.getMimeType2()), u"text/x-old");
    // Reading must consume exactly what was written, or whatever follows in a longer archive would
    // be read from the wrong place.
    EXPECT_EQ(stream.tell(), stream.getSize());
}

TEST(FFileTypeTest, AttributeFormStoresSetFieldsAndRestoresAsStored)
{
    FFileType saved(u"Wave File", u"WAVE", u"wav", nullptr, u"audio/wav");
    FAttributes attributes;
    EXPECT_TRUE(saved.storeAttributes(attributes));
    int32 code = 0;
    EXPECT_TRUE(attributes.getInt("MacType", code));
    EXPECT_EQ(code, 0x57415645);
    String value;
    EXPECT_TRUE(attributes.getString("DosType", value));
    EXPECT_EQ(typeText(value), u"wav");
    // An empty field writes no key at all. As restoring skips absent keys, such a field cannot
    // clear an old value in the target.
    EXPECT_FALSE(attributes.hasAttribute("UnixType"));
    EXPECT_TRUE(attributes.getString("Name", value));
    EXPECT_EQ(typeText(value), u"Wave File");
    EXPECT_FALSE(attributes.hasAttribute("MimeType"));

    FAttributes none;
    // Storing an unset type succeeds and simply adds nothing.
    EXPECT_TRUE(FFileType().storeAttributes(none));
    EXPECT_EQ(none.countEntries(), 0);

    // Absent keys leave their fields; texts are taken as stored.
    FFileType restored(u"Keep", u"KEEP", u"keep", u"keep", u"text/keep");
    FAttributes partial;
    partial.setWideString("DosType", u"WAV");
    EXPECT_TRUE(restored.restoreAttributes(partial));
    EXPECT_EQ(typeText(restored.getDosType()), u"WAV");
    EXPECT_EQ(typeText(restored.getUnixType()), u"keep");
    EXPECT_EQ(typeText(restored.getName()), u"Keep");
    EXPECT_EQ(restored.getMacType(), 0x4B454550u);
    EXPECT_EQ(typeText(restored.getMimeType()), u"text/keep");

    static FFileType registered(u"Wave", nullptr, u"wav");
    static bool once = false;
    if (!once)
    {
        once = true;
        FFileType::registerFileType(&registered);
    }
    // Upper case no longer matches a registered "wav" by its DOS extension.
    EXPECT_FALSE(restored.matches(registered));

    FFileType full;
    EXPECT_TRUE(full.restoreAttributes(attributes));
    // The round trip drops the MIME type, but the code and the DOS extension survive and either is
    // enough to match.
    EXPECT_TRUE(full.matches(saved));
    EXPECT_EQ(typeText(full.getName()), u"Wave File");
}

TEST(FFileTypeTest, RecordsCutTextsAndLowerTheExtension)
{
    FFileType type(u"A Rather Long Name For A File Type That Goes On And On Past Sixty-Three Bytes", u"WAVE",
                   u"longextension", u"wav", u"audio/wav");
    FileTypeRecord record;
    // Filling the record with non-zero bytes means the string checks pass only if toRecord()
    // writes its own terminators.
    std::memset(&record, 0x7F, sizeof(record));
    type.toRecord(&record);
    EXPECT_EQ(record.macType, 0x57415645u);
    // Seven characters and a terminator are kept, so "longextension" becomes "longext"; the name
    // is likewise cut to 63 characters.
    EXPECT_STREQ(record.extension, "longext");
    EXPECT_EQ(std::strlen(record.name), 63u);
    EXPECT_EQ(std::string(record.name), "A Rather Long Name For A File Type That Goes On And On Past Six");

    FileTypeRecord incoming = {0x41494646u, "AIF", "Audio IFF"};
    FFileType restored(u"Old", nullptr, u"old", u"old", u"text/old", u"text/x-old");
    // Unlike the binary and attribute forms, a record replaces the whole type: the extension is
    // lowered, and the fields a record cannot carry are emptied instead of kept.
    restored.fromRecord(&incoming);
    EXPECT_EQ(restored.getMacType(), 0x41494646u);
    EXPECT_EQ(typeText(restored.getDosType()), u"aif");
    EXPECT_EQ(typeText(restored.getName()), u"Audio IFF");
    EXPECT_TRUE(restored.getUnixType().isEmpty());
    EXPECT_TRUE(restored.getMimeType().isEmpty());
    EXPECT_TRUE(restored.getMimeType2().isEmpty());

    // A typeText with no 8-bit form crosses as the empty typeText.
    FFileType foreign(u"\u4E2D\u6587", nullptr, u"wav");
    // The record still holds the long name from above, so an empty name here shows that it was
    // overwritten and not skipped.
    foreign.toRecord(&record);
    EXPECT_STREQ(record.name, "");
    EXPECT_STREQ(record.extension, "wav");
}
