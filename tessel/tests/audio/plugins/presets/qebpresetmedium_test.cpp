// Plug-in preset files as media: the attributes read from a preset file and
// its meta info, the meta info document's bytes and escaping, the round trip
// of values through the document, rewriting the "Info" chunk through a
// temporary copy, the factory and the path filter, and the preset hook's
// instrument test and its load of a preset into an instrument track's slot.

#include "audio/plugins/presets/qebpresetmedium.h"

#include "audio/media/attributedeclarations.h"

#include "audio/channels/asynthslot.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/media/pattributes.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/interface/qebpresetfile.h"
#include "audio/plugins/presets/qebpresetconverterhelper.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/convert/uconverter.h"
#include "base/files/fnpath.h"
#include "base/object/cmref.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "tessel/tests/audio/plugins/plugintesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;
using WzMedia::PAttributes;

namespace
{

// A registered class with a vendor and a sub-category.
class PresetClass : public FComponentDescription
{
public:
    // The name goes to the base class as a plain pointer, while the vendor is copied into a String
    // member, since getVendor() hands out a pointer into that member. The pointer therefore stays
    // good for as long as the description itself lives.
    PresetClass(const char* name, const char16* vendor, const FUID& id, const char* subCategory)
        : FComponentDescription("Audio Module Class", name, nullptr, kManyInstances, id.toTUID()),
          vendor(vendor)
    {
        setSubCategories(subCategory);
    }
    const char16* getVendor() const override { return vendor.text16(); }

private:
    String vendor;
};

// The four words written one after another give the 32 hex digits that the round-trip test spells
// out as a literal: 0A1B2C3D, 4E5F6071, 8293A4B5, C6D7E8F9. Change one and the other no longer
// shows the same class.
const FUID kSynthClass(0x0A1B2C3D, 0x4E5F6071, 0x8293A4B5, 0xC6D7E8F9);
const FUID kDelayClass(0x11112222, 0x33334444, 0x55556666, 0x77778888);
// Deliberately left out of registerClasses(). The tests for a class that is not installed depend
// on the registry finding nothing under this identifier, so no test may register it.
const FUID kAbsentClass(0x99990000, 0x99990000, 0x99990000, 0x99990001);
// An instrument by the track test (trimmed, any case), not by the attribute's
// exact-case test.
const FUID kPianoClass(0x51515151, 0x52525252, 0x53535353, 0x54545454);

void registerClasses()
{
    // The initializer of a function-local static runs once per process, so a second call, as when
    // the suite is repeated in one run, adds no duplicate descriptions. The registry is shared by
    // all tests here, and a test that changes a description has to put it back.
    static const bool done = []
    {
        FComponentRegistry::instance()->addDescription(
            new PresetClass("Pad Synth", u"Maker & Co", kSynthClass, "Instrument|Synth"));
        FComponentRegistry::instance()->addDescription(
            new PresetClass("Tape Delay", u"Maker & Co", kDelayClass, "Fx|Delay"));
        FComponentRegistry::instance()->addDescription(
            new PresetClass("Upright", u"Maker & Co", kPianoClass, "  instrument|Piano"));
        return true;
    }();
    (void)done;
}

// A preset file: header, a component state chunk, the meta info when given,
// the chunk directory.
std::string presetBytes(const FUID& classId, const std::string* metaInfo)
{
    // The stream is declared outside the inner block because PresetFile works on it by pointer:
    // the file object must be gone before the bytes are read back, and the stream must outlive it.
    // The order inside matters too, with the header first and the directory last, once all chunks
    // are closed and their places are known.
    FMemoryStream stream;
    {
        PresetFile file(&stream);
        file.setClassID(classId);
        EXPECT_TRUE(file.writeFileHeader());
        PresetFile::Entry entry;
        EXPECT_TRUE(file.openChunk(entry, kComponentState));
        // The payload goes straight into the stream, not through PresetFile. Only bytes written
        // between openChunk and closeChunk belong to the entry, so nothing else may be written in
        // that span.
        stream.write("state", 5, nullptr);
        EXPECT_TRUE(file.closeChunk(entry));
        if (metaInfo)
        {
            EXPECT_TRUE(file.putMetaInfo(metaInfo->c_str(), static_cast<int32>(metaInfo->size())));
        }
        EXPECT_TRUE(file.writeChunkDirectory());
    }
    int64 end = 0;
    // Mode 2 seeks relative to the end, so an offset of 0 reports the total size. The string is
    // then sized to it, and the seek with mode 0 goes back to the start; without that the read
    // would begin at the end and leave the string full of NUL bytes.
    stream.seek(0, 2, &end);
    std::string bytes(static_cast<size_t>(end), '\0');
    stream.seek(0, 0, nullptr);
    stream.read(bytes.data(), static_cast<int32>(end), nullptr);
    return bytes;
}

// Flattens both string kinds to UTF-8 so that expectations need only one literal form. A null
// string pointer becomes empty text, whereas a value of another kind becomes a marker, so a number
// where text is expected fails with a readable message instead of passing as empty.
std::string text8Of(const Variant& value)
{
    if (value.getKind() == Variant::kString8) return value.string8 ? value.string8 : "";
    if (value.getKind() == Variant::kString16) return value.string16 ? utf8Of(String(value.string16)) : "";
    return "<not text>";
}

// The outcome of one lookup. The defaults describe an absent attribute: not present, and no flag
// bits set.
struct Read
{
    bool present = false;
    uint32 flags = 0;
    Variant value;
};

Read readOf(WzMedia::IAttributes& attributes, const char* id)
{
    // Presence is taken from the result of getAttribute alone. The result of getAttributeFlags is
    // dropped, which is why flags starts at 0 and not uninitialized.
    Read read;
    read.present = attributes.getAttribute(id, read.value) == kResultOk;
    attributes.getAttributeFlags(id, read.flags);
    return read;
}

// The attributes a document reads into.
PAttributes* parsed(const std::string& document)
{
    // The set is returned with the reference it was created with, so each caller has to release
    // it.
    auto* attributes = new PAttributes;
    // The stream is built on a writable buffer, and the argument is const, hence the copy. It has
    // to stay alive until the stream is released below. The parser sits in its own block so that
    // it is destroyed before the stream it reads from.
    std::string copy = document;
    auto* stream = new FMemoryStream(copy.data(), static_cast<int32>(copy.size()));
    {
        MetaInfoParser parser(stream, *attributes);
        parser.parse(nullptr);
    }
    stream->release();
    return attributes;
}

const std::string kHeaderLine = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\r\n";

// Wraps ready-made element lines in the frame. The elements must bring their own tab and CRLF, as
// nothing is added between them; with an empty argument the result is just the header line and the
// two root tags, which is what an empty set has to produce.
std::string document(const std::string& elements)
{
    return kHeaderLine + "<MetaInfo>\r\n" + elements + "</MetaInfo>\r\n";
}

struct Chunk
{
    std::string id;
    int64 offset;
    int64 size;
};

// Lists the chunks in directory order and computes where the file ought to end. If the file cannot
// be opened the list is empty and directoryEnd is not touched, so the caller should initialize it.
std::vector<Chunk> chunksOf(const std::string& path, int64& directoryEnd)
{
    std::vector<Chunk> chunks;
    IBStream* stream = FileStream::open(path.c_str(), "rb");
    if (!stream) return chunks;
    {
        PresetFile file(stream);
        if (file.readChunkDirectory())
            for (int32 i = 0; i < file.getEntryCount(); ++i)
                chunks.push_back({std::string(file.at(i).id, 4), file.at(i).offset, file.at(i).size});
    }
    // Released only after the block above has destroyed the PresetFile that points at it. The file
    // is then read a second time as raw bytes, to check the layout without relying on PresetFile
    // alone.
    stream->release();
    // The directory is "List", a 32-bit count and 20 bytes per entry.
    const std::string bytes = QuivraTesting::readFile(path);
    // The list offset is a 64-bit field inside the header, copied out with memcpy because its
    // position in the buffer need not be aligned for an int64. With two chunks the directory takes
    // 8 + 2 * 20 = 48 bytes, so the expected file size is the list offset plus 48.
    int64 listOffset = 0;
    std::memcpy(&listOffset, bytes.data() + PresetFile::kListOffsetPos, 8);
    directoryEnd = listOffset + 8 + 20 * static_cast<int64>(chunks.size());
    return chunks;
}

class QebPresetMediumTest : public ::testing::Test
{
protected:
    // The start-up records have to have run before any test: the path filter, the attribute
    // declaration and the preset hook checked further down are expected to be registered already.
    static void SetUpTestSuite()
    {
        FInitializer::runAll();
        registerClasses();
    }

    // A preset file in the test's folder; its path object is the caller's.
    FNPath* preset(const char* name, const FUID& classId, const std::string* metaInfo = nullptr)
    {
        // Writing to a name that is in use replaces the file, which the table-driven test below
        // uses by writing read.qebpreset once per row. The returned path has to be released by the
        // caller or put in a CmRef.
        const std::string at = folder.at(name);
        EXPECT_TRUE(QuivraTesting::writeFile(at, presetBytes(classId, metaInfo)));
        return new FNPath(FNPath::fromNative(at, FPath::kFile));
    }

    // GoogleTest makes a new fixture object for each test, so each one gets its own TempFolder
    // member. The test that counts the files left in the folder needs this.
    QuivraTesting::TempFolder folder{"presetmedium"};
};

TEST_F(QebPresetMediumTest, ReadingAFileSetsTheAttributesByKnownClass)
{
    // The columns known and instrument are separate because a class can be installed and still not
    // get the instrument attribute. The expected name and category are null for the class that is
    // not installed, and are only compared when known is true.
    struct Case
    {
        const char* title;
        FUID classId;
        bool known;
        const char* name;
        const char* category;
        bool instrument;
    };
    const Case cases[] = {
        {"instrument", kSynthClass, true, "Pad Synth", "Instrument|Synth", true},
        {"effect", kDelayClass, true, "Tape Delay", "Fx|Delay", false},
        {"instrument in other case", kPianoClass, true, "Upright", "  instrument|Piano", false},
        {"not installed", kAbsentClass, false, nullptr, nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        FNPath* path = preset("read.qebpreset", c.classId);
        auto* medium = new QebPresetMedium(path);
        PAttributes& attributes = *medium->getAttributes();
        EXPECT_EQ(medium->isKnownClass(), c.known);

        Read type = readOf(attributes, "MediaType");
        EXPECT_EQ(text8Of(type.value), "QebPreset");
        // Flags are compared as bit sums. Bit 1 is kHidden and bit 2 is kWriteProtected, so the 3
        // on the class identifier means both, and the 10 on the file path is 8 + 2. The file name
        // carries the 8 alone.
        EXPECT_EQ(type.flags, 2u);
        Read filePath = readOf(attributes, "FilePath");
        EXPECT_TRUE(filePath.present);
        EXPECT_EQ(filePath.flags, 10u);
        // Room for 32 hex digits and the terminating NUL.
        char digits[33];
        c.classId.toString(digits);
        Read id = readOf(attributes, "QEB3UniqueID");
        EXPECT_EQ(text8Of(id.value), digits);
        EXPECT_EQ(id.flags, 3u);
        Read fileName = readOf(attributes, "FileName");
        EXPECT_EQ(text8Of(fileName.value), "read.qebpreset");
        EXPECT_EQ(fileName.flags, 8u);

        Read name = readOf(attributes, "PlugInName");
        Read category = readOf(attributes, "PlugInCategory");
        Read vendor = readOf(attributes, "PlugInVendor");
        Read musical = readOf(attributes, "MusicalMidiInstrument");
        EXPECT_EQ(name.present, c.known);
        EXPECT_EQ(category.present, c.known);
        EXPECT_EQ(vendor.present, c.known);
        // Presence must follow the exact-case category test, not just whether the class is known:
        // the row with leading blanks and a lower-case "instrument" has a name, category and
        // vendor but must lack this attribute. Where it is present, its value is the plug-in's
        // name.
        EXPECT_EQ(musical.present, c.instrument);
        if (c.known)
        {
            EXPECT_EQ(text8Of(name.value), c.name);
            EXPECT_EQ(name.value.getKind(), Variant::kString16);
            EXPECT_EQ(text8Of(category.value), c.category);
            EXPECT_EQ(text8Of(vendor.value), "Maker & Co");
            EXPECT_EQ(name.flags, 2u);
        }
        if (c.instrument)
        {
            EXPECT_EQ(text8Of(musical.value), c.name);
        }
        // No "Info" chunk: nothing read on top.
        EXPECT_FALSE(medium->readInfo());
        medium->release();
        path->release();
    }
}

// The default constructor leaves the medium without a path. Everything that needs a file then has
// to answer false, and the one attribute counted is the media type.
TEST_F(QebPresetMediumTest, AMediumWithoutAFileHoldsOnlyItsType)
{
    auto* medium = new QebPresetMedium;
    EXPECT_EQ(medium->getAttributes()->countAttributes(), 1);
    EXPECT_EQ(readOf(*medium->getAttributes(), "MediaType").flags, 2u);
    EXPECT_FALSE(medium->canWrite());
    EXPECT_FALSE(medium->isAvailable());
    EXPECT_FALSE(medium->saveInfo());
    EXPECT_FALSE(medium->setChunkEnabled("Info", true));
    medium->release();
}

TEST_F(QebPresetMediumTest, AnUnreadableFileKeepsTheTypeAndPathOnly)
{
    // The text begins like a preset but does not hold a valid header. The type and path are known
    // without reading the file, so they stay; the class identifier and the file name are set only
    // once the header has been read.
    const std::string at = folder.at("broken.qebpreset");
    ASSERT_TRUE(QuivraTesting::writeFile(at, "QEB3 not really a preset"));
    FNPath* path = new FNPath(FNPath::fromNative(at, FPath::kFile));
    auto* medium = new QebPresetMedium(path);
    EXPECT_FALSE(medium->isKnownClass());
    EXPECT_TRUE(readOf(*medium->getAttributes(), "MediaType").present);
    EXPECT_TRUE(readOf(*medium->getAttributes(), "FilePath").present);
    EXPECT_FALSE(readOf(*medium->getAttributes(), "QEB3UniqueID").present);
    EXPECT_FALSE(readOf(*medium->getAttributes(), "FileName").present);
    // Unreadable is not unreachable: the file is there until it is removed.
    EXPECT_TRUE(medium->isAvailable());
    std::filesystem::remove(at);
    EXPECT_FALSE(medium->isAvailable());
    medium->release();
    path->release();
}

// The document of a known class's preset with edited attributes, byte for
// byte: the header line, CRLF line ends, tab-indented empty elements with
// four XML attributes, in the set's order; derived, empty and object
// attributes left out.
TEST_F(QebPresetMediumTest, TheMetaInfoDocumentMatchesTheGoldenBytes)
{
    FNPath* path = preset("Warm Pad.qebpreset", kSynthClass);
    auto* medium = new QebPresetMedium(path);
    PAttributes& attributes = *medium->getAttributes();
    // Each attribute covers one branch of the writer: an integer, a hidden float, text with an
    // ampersand, a dollar sign and a line feed, wide text beyond ASCII, an empty string, a value
    // flagged as taken from the file, and the remaining characters that need escaping. The
    // insertion order matters, because the document follows the order of the set.
    attributes.setAttribute("rating", Variant(int64(3)), 0);
    attributes.setAttribute("gain", Variant(0.25), WzMedia::kHidden);
    attributes.setAttribute("comment", Variant("bright & airy $5\nsecond line"), 0);
    attributes.setAttribute("author", Variant(u"Zoë"), 0);
    attributes.setAttribute("empty", Variant(""), 0);
    attributes.setAttribute("derived", Variant("from the file"), WzMedia::kFileAttribute);
    attributes.setAttribute("quoted", Variant("<\"^`\r'\t>"), 0);

    const auto goldenPath = QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / "metainfo.golden";
    // With this environment variable set, the golden file is overwritten with the current output
    // just before it is read, so the comparison below then proves nothing. Set it only for an
    // intended format change, and read the resulting difference in the data file.
    if (std::getenv("QUIVRA_UPDATE_REFERENCES")) QuivraTesting::writeFile(goldenPath, medium->metaInfoText());
    const std::string golden = QuivraTesting::readFile(goldenPath);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(medium->metaInfoText(), golden);

    FMemoryStream stream;
    // Only the length is compared here. The content is already covered by metaInfoText(), and the
    // stream must receive the same number of bytes, with no terminator added.
    EXPECT_TRUE(medium->writeMetaInfo(stream));
    int64 size = 0;
    stream.seek(0, 2, &size);
    EXPECT_EQ(size, static_cast<int64>(golden.size()));
    medium->release();
    path->release();
}

TEST_F(QebPresetMediumTest, AnEmptySetWritesTheFrameOnly)
{
    auto* medium = new QebPresetMedium;
    // Needed because the constructor stores the media type even when there is no file; without it
    // the set would not be empty.
    medium->getAttributes()->clear();
    EXPECT_EQ(medium->metaInfoText(), document(""));
    medium->release();
}

// What a value is after the document: written by the medium, read back by the
// parser into a fresh set.
TEST_F(QebPresetMediumTest, ValuesRoundTripThroughTheDocument)
{
    auto* medium = new QebPresetMedium;
    PAttributes& attributes = *medium->getAttributes();
    attributes.setAttribute("rating", Variant(int64(3)), 0);
    // This is -(2^53 + 1), the first magnitude a double cannot hold. If the value passed through a
    // double anywhere on the way, it would come back as ...992.
    attributes.setAttribute("big", Variant(int64(-9007199254740993LL)), WzMedia::kWriteProtected);
    // Nine digits go in, but the check below expects the float nearest 0.123457, that is, six
    // significant digits. The float nearest 0.123456789 is a different number and would fail, so
    // this also pins the precision of the written text.
    attributes.setAttribute("precise", Variant(0.123456789), 0);
    attributes.setAttribute("text", Variant("a&b $ c\nd"), WzMedia::kHidden);
    attributes.setAttribute("wide", Variant(u"café ✓"), 0);
    attributes.setAttribute("QEB3UniqueID", Variant("0A1B2C3D4E5F60718293A4B5C6D7E8F9"),
                            WzMedia::kHidden | WzMedia::kWriteProtected);
    const std::string text = medium->metaInfoText();
    EXPECT_NE(text.find("value=\"a&amp;b &dollar; c&nl;d\""), std::string::npos) << text;
    // Characters beyond ASCII are escaped per UTF-8 byte, not per code point: é is C3 A9 and
    // becomes two references, not the single &#xe9; that usual XML would have. The check mark is
    // E2 9C 93 and becomes three. The parser has to join the bytes again in the same way.
    EXPECT_NE(text.find("value=\"caf&#xc3;&#xa9; &#xe2;&#x9c;&#x93;\""), std::string::npos) << text;
    EXPECT_NE(text.find("flags=\"hidden|writeProtected\""), std::string::npos) << text;
    // The loop variable must be unsigned. Where plain char is signed, bytes from 0x80 up would be
    // negative and would pass the comparison.
    for (unsigned char c : text)
        EXPECT_LT(c, 0x80);

    PAttributes* back = parsed(text);
    Read rating = readOf(*back, "rating");
    ASSERT_EQ(rating.value.getKind(), Variant::kInteger);
    EXPECT_EQ(int64(rating.value.intValue), 3);
    EXPECT_EQ(rating.flags, 0u);
    Read big = readOf(*back, "big");
    EXPECT_EQ(int64(big.value.intValue), -9007199254740993LL);
    EXPECT_EQ(big.flags, 2u);
    Read precise = readOf(*back, "precise");
    ASSERT_EQ(precise.value.getKind(), Variant::kFloat);
    // Read as a 32-bit float: exact to float precision, not beyond.
    EXPECT_EQ(double(precise.value.floatValue), static_cast<double>(0.123457f));
    EXPECT_NE(double(precise.value.floatValue), 0.123456789);
    Read textBack = readOf(*back, "text");
    EXPECT_EQ(text8Of(textBack.value), "a&b $ c\nd");
    EXPECT_EQ(textBack.flags, 1u);
    Read wide = readOf(*back, "wide");
    // The value went in as 16-bit text and comes back as 8-bit text holding UTF-8. The width of a
    // string does not survive the document, only its characters do.
    ASSERT_EQ(wide.value.getKind(), Variant::kString8);
    EXPECT_EQ(std::string((+wide.value.string8)), "caf\xC3\xA9 \xE2\x9C\x93");
    EXPECT_EQ(readOf(*back, "QEB3UniqueID").flags, 3u);
    back->release();
    medium->release();
}

TEST_F(QebPresetMediumTest, TheParserSkipsMalformedElementsOneByOne)
{
    struct Case
    {
        const char* element;
        const char* id;
        bool kept;
        uint32 flags;
    };
    // The flags text is compared as a whole: "writeProtected|hidden" and "HIDDEN" both give 0,
    // while the writer's own "hidden|writeProtected" gives 3 in the round-trip test. Rows f to j
    // each have one defect, namely an empty value, text that is no number for its type, an unknown
    // type, or another element name.
    const Case cases[] = {
        {R"(<Attribute id="a" value="x"/>)", "a", true, 0},
        {R"(<Attribute id="b" value="x" flags="hidden"/>)", "b", true, 1},
        {R"(<Attribute id="c" value="x" flags="writeProtected"/>)", "c", true, 2},
        {R"(<Attribute id="d" value="x" flags="writeProtected|hidden"/>)", "d", true, 0},
        {R"(<Attribute id="e" value="x" flags="HIDDEN"/>)", "e", true, 0},
        {R"(<Attribute id="f" value=""/>)", "f", false, 0},
        {R"(<Attribute value="x"/>)", "", false, 0},
        {R"(<Attribute id="g" value="many" type="int"/>)", "g", false, 0},
        {R"(<Attribute id="h" value="half" type="float"/>)", "h", false, 0},
        {R"(<Attribute id="i" value="x" type="blob"/>)", "i", false, 0},
        {R"(<Other id="j" value="x"/>)", "j", false, 0},
        {R"(<Attribute id="k" value="&#x41;&#66;&circ;&grave;&cr;"/>)", "k", true, 0},
    };
    // All rows go into a single document, so an element that is dropped must not stop the ones
    // after it. The last row is a good one for that reason.
    std::string elements;
    for (const Case& c : cases)
        elements += std::string("\t") + c.element + "\r\n";
    // The root's name is not checked.
    std::string text = kHeaderLine + "<Whatever>\r\n" + elements + "</Whatever>\r\n";
    PAttributes* back = parsed(text);
    for (const Case& c : cases)
    {
        // The row without an id cannot be looked up by name. It is covered by the total count
        // after the loop instead.
        if (!*c.id) continue;
        SCOPED_TRACE(c.element);
        Read read = readOf(*back, c.id);
        EXPECT_EQ(read.present, c.kept);
        if (c.kept)
        {
            EXPECT_EQ(read.flags, c.flags);
        }
    }
    // Hexadecimal 41 is A and decimal 66 is B, so both forms of numeric reference are read,
    // followed by the three named ones for the caret, the backquote and the carriage return.
    EXPECT_EQ(text8Of(readOf(*back, "k").value), "AB^`\r");
    // The rows kept are a, b, c, d, e and k. A seventh entry would mean that the element without
    // an id had been stored after all.
    EXPECT_EQ(back->countAttributes(), 6);
    back->release();
}

TEST_F(QebPresetMediumTest, TheFilesMetaInfoGoesOnTopOfTheHeaderAttributes)
{
    const std::string meta =
        document("\t<Attribute id=\"rating\" value=\"4\" type=\"int\" flags=\"\"/>\r\n"
                 "\t<Attribute id=\"PlugInName\" value=\"Renamed\" type=\"string\" flags=\"\"/>\r\n");
    FNPath* path = preset("meta.qebpreset", kSynthClass, &meta);
    auto* medium = new QebPresetMedium(path);
    // The constructor has already read the chunk, as the save test shows by reading values from a
    // new medium without this call. Reading it once more must succeed and lead to the same values.
    EXPECT_TRUE(medium->readInfo());
    EXPECT_EQ(int64(readOf(*medium->getAttributes(), "rating").value.intValue), 4);
    Read name = readOf(*medium->getAttributes(), "PlugInName");
    EXPECT_EQ(text8Of(name.value), "Renamed");
    // The document replaces the flags along with the value: the name taken from the class carried
    // 2, and the empty flags text turns that into 0.
    EXPECT_EQ(name.flags, 0u);
    medium->release();
    path->release();
}

TEST_F(QebPresetMediumTest, SavingTwiceLeavesOneInfoChunkLastAndNoStaleTail)
{
    FNPath* path = preset("save.qebpreset", kSynthClass);
    std::string native;
    ASSERT_TRUE(path->toNative(native));
    auto* medium = new QebPresetMedium(path);
    // A long value first, so the second, shorter document leaves bytes behind
    // unless the file is cut.
    medium->getAttributes()->setAttribute("comment", Variant(std::string(400, 'x').c_str()), 0);
    ASSERT_TRUE(medium->saveInfo());
    medium->getAttributes()->setAttribute("comment", Variant("short"), 0);
    medium->getAttributes()->setAttribute("rating", Variant(int64(3)), 0);
    ASSERT_TRUE(medium->saveInfo());

    int64 directoryEnd = 0;
    const std::vector<Chunk> chunks = chunksOf(native, directoryEnd);
    // Two saves must still give two chunks: the second one replaces the "Info" chunk of the first
    // and does not append another. As the chunk is the last one, it can change its length without
    // moving the component state.
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].id, "Comp");
    EXPECT_EQ(chunks[1].id, "Info");
    // The expected end is computed from the directory, so bytes left over from the long first
    // document would make the file larger than this.
    EXPECT_EQ(static_cast<int64>(QuivraTesting::readFile(native).size()), directoryEnd);
    EXPECT_EQ(QuivraTesting::readFile(native).substr(static_cast<size_t>(chunks[1].offset),
                                                     static_cast<size_t>(chunks[1].size)),
              medium->metaInfoText());
    // The component state stays where it was.
    EXPECT_EQ(QuivraTesting::readFile(native).substr(static_cast<size_t>(chunks[0].offset), 5), "state");

    // A new medium on the same path, so the values checked come from the disk and not from the
    // attributes still held by the first one.
    auto* again = new QebPresetMedium(path);
    EXPECT_EQ(text8Of(readOf(*again->getAttributes(), "comment").value), "short");
    EXPECT_EQ(int64(readOf(*again->getAttributes(), "rating").value.intValue), 3);
    again->release();
    medium->release();
    path->release();
}

TEST_F(QebPresetMediumTest, AFailingSaveLeavesTheFileAsItWas)
{
    // An "Info" chunk followed by another chunk cannot be replaced.
    FMemoryStream stream;
    {
        PresetFile file(&stream);
        file.setClassID(kSynthClass);
        file.writeFileHeader();
        // Written before the component state, the reverse of presetBytes(), and this is what puts
        // the "Info" chunk in the middle of the file.
        file.putMetaInfo("<MetaInfo/>");
        PresetFile::Entry entry;
        file.openChunk(entry, kComponentState);
        stream.write("state", 5, nullptr);
        file.closeChunk(entry);
        file.writeChunkDirectory();
    }
    int64 end = 0;
    stream.seek(0, 2, &end);
    std::string bytes(static_cast<size_t>(end), '\0');
    stream.seek(0, 0, nullptr);
    stream.read(bytes.data(), static_cast<int32>(end), nullptr);
    const std::string at = folder.at("infofirst.qebpreset");
    ASSERT_TRUE(QuivraTesting::writeFile(at, bytes));

    FNPath* path = new FNPath(FNPath::fromNative(at, FPath::kFile));
    auto* medium = new QebPresetMedium(path);
    medium->getAttributes()->setAttribute("rating", Variant(int64(5)), 0);
    EXPECT_FALSE(medium->saveInfo());
    // Compared byte for byte, as a failed save must not have begun to change the original.
    // Counting the folder's files then shows that the temporary copy is gone too: the one file
    // left is the preset.
    EXPECT_EQ(QuivraTesting::readFile(at), bytes);
    // No temporary file is left beside it.
    int32 files = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder.get()))
    {
        (void)item;
        ++files;
    }
    EXPECT_EQ(files, 1);
    medium->release();
    path->release();
}

TEST_F(QebPresetMediumTest, TheFactoryOffersInstalledClassesAndTheFilterConvertsEveryPreset)
{
    FNPath* installed = preset("installed.qebpreset", kDelayClass);
    FNPath* absent = preset("absent.qebpreset", kAbsentClass);
    const std::string other = folder.at("notes.txt");
    // A valid preset of an installed class under another extension. Its content would be accepted,
    // so the refusals below can only come from the file name.
    ASSERT_TRUE(QuivraTesting::writeFile(other, presetBytes(kDelayClass, nullptr)));
    FNPath* text = new FNPath(FNPath::fromNative(other, FPath::kFile));

    auto* factory = new QebPresetMediumFactory;
    WzMedia::IMedium* medium = factory->createMedium(static_cast<FUnknown*>(installed));
    ASSERT_NE(medium, nullptr);
    medium->release();
    // The factory refuses a class that is not installed, whereas the converter further down
    // accepts the same path and yields a medium whose isKnownClass() is false. Code that must open
    // any preset therefore has to go through the converter.
    EXPECT_EQ(factory->createMedium(static_cast<FUnknown*>(absent)), nullptr);
    EXPECT_EQ(factory->createMedium(static_cast<FUnknown*>(text)), nullptr);
    EXPECT_EQ(factory->createMedium(nullptr), nullptr);
    factory->release();

    // The start-up record registered the filter with the global converter.
    UConverter* converter = UConverter::instance();
    EXPECT_TRUE(converter->canConvert(absent, "QebPresetMedium"));
    EXPECT_FALSE(converter->canConvert(text, "QebPresetMedium"));
    // The result carries a reference for the caller, released below. The cast is good because the
    // conversion was asked for by that very type name.
    CmObject* converted = converter->convert(absent, "QebPresetMedium");
    ASSERT_NE(converted, nullptr);
    EXPECT_FALSE(static_cast<QebPresetMedium*>(converted)->isKnownClass());
    converted->release();
    // ... and declared the class identifier as a text attribute, which the
    // media database keeps in a column: preset menus search by it.
    const WzMedia::AttributeDeclaration* declared =
        WzMedia::AttributeDeclarations::instance().find(QebPresetMedium::kClassIdKey);
    ASSERT_NE(declared, nullptr);
    EXPECT_EQ(declared->kind, WzMedia::AttributeDeclaration::kText);

    text->release();
    absent->release();
    installed->release();
}

TEST_F(QebPresetMediumTest, OnlyAvailableInstrumentClassesMakeInstrumentTracks)
{
    QebPresetConverterHelper* helper = QebPresetConverterHelper::instance();
    ASSERT_NE(helper, nullptr);
    bool registered = false;
    for (int32 i = 0; i < TrackTemplateHooks::count(); ++i)
        registered = registered || TrackTemplateHooks::at(i) == helper;
    EXPECT_TRUE(registered);

    FNPath* synth = preset("synth.qebpreset", kSynthClass);
    FNPath* delay = preset("delay.qebpreset", kDelayClass);
    FNPath* absent = preset("gone.qebpreset", kAbsentClass);
    FNPath* piano = preset("piano.qebpreset", kPianoClass);
    // With the last argument true the hook only answers whether it could make a track, so a null
    // track list is allowed. The piano class passes here although it lacks the instrument
    // attribute, because this test trims the category and ignores its case.
    EXPECT_TRUE(helper->createTrack(synth, nullptr, true));
    EXPECT_TRUE(helper->createTrack(piano, nullptr, true));
    // Without a track list (and without the MIDI side) no track is made.
    EXPECT_FALSE(helper->createTrack(synth, nullptr, false));
    EXPECT_FALSE(helper->applyToTrack(synth, nullptr, true));
    piano->release();
    EXPECT_FALSE(helper->createTrack(delay, nullptr, true));
    EXPECT_FALSE(helper->createTrack(absent, nullptr, true));
    auto* medium = new QebPresetMedium(synth);
    EXPECT_TRUE(helper->createTrack(medium, nullptr, true));

    FComponentDescription* description = FComponentRegistry::instance()->findById(kSynthClass);
    // The description belongs to the shared registry, so it is switched back straight after the
    // check. Left unavailable, the class would be refused in whatever test runs next.
    description->setAvailable(false);
    EXPECT_FALSE(helper->createTrack(synth, nullptr, true));
    description->setAvailable(true);

    // A slot load takes a path, never a medium, and only for an instrument slot.
    EXPECT_FALSE(helper->loadIntoSlot(medium, nullptr));
    EXPECT_FALSE(helper->loadIntoSlot(synth, nullptr));
    // The second argument is a path object, not a slot: the helper has to check the type of its
    // target and not only test it for null.
    EXPECT_FALSE(helper->loadIntoSlot(synth, delay));
    medium->release();
    absent->release();
    delay->release();
    synth->release();
}

// A preset of the test plug-in: its component state is the gain.
std::string presetGainBytes(const FUID& classId, float gain)
{
    FMemoryStream stream;
    {
        PresetFile file(&stream);
        file.setClassID(classId);
        EXPECT_TRUE(file.writeFileHeader());
        PresetFile::Entry entry;
        EXPECT_TRUE(file.openChunk(entry, kComponentState));
        // The whole component state is the four raw bytes of the float, so the gain can be read
        // back after loading to prove which preset was applied.
        stream.write(&gain, 4, nullptr);
        EXPECT_TRUE(file.closeChunk(entry));
        EXPECT_TRUE(file.writeChunkDirectory());
    }
    int64 end = 0;
    stream.seek(0, 2, &end);
    std::string bytes(static_cast<size_t>(end), '\0');
    stream.seek(0, 0, nullptr);
    stream.read(bytes.data(), static_cast<int32>(end), nullptr);
    return bytes;
}

// A normalized value lies between 0 and 1, so -1 cannot be mistaken for a gain and an empty slot
// fails the comparison. The cast assumes that the slot holds the test plug-in's kind of device.
float presetGainOf(ASynthSlot& slot)
{
    auto* device = static_cast<QebCtrlInternalEffect*>(slot.getPluginDevice());
    UValue* gain = device ? device->getValueByTag(QebCtrlInternalEffect::kTagBase) : nullptr;
    return gain ? gain->getNormalized() : -1.0f;
}

TEST_F(QebPresetMediumTest, APresetDroppedOnAnInstrumentTracksSlotLoadsItsPluginAndState)
{
    // Declared before the channel and the paths, so it is destroyed after them; the plug-in has to
    // stay installed while a slot still holds an instance of it.
    const plugintesting::InstalledPlugin synth("QvSynthTwo");
    const std::string soft = folder.at("soft.qebpreset");
    const std::string loud = folder.at("loud.qebpreset");
    ASSERT_TRUE(QuivraTesting::writeFile(soft, presetGainBytes(synth.component(), 0.25f)));
    ASSERT_TRUE(QuivraTesting::writeFile(loud, presetGainBytes(synth.component(), 0.75f)));
    CmRef<FNPath> softPath(new FNPath(FNPath::fromNative(soft, FPath::kFile)));
    CmRef<FNPath> loudPath(new FNPath(FNPath::fromNative(loud, FPath::kFile)));
    CmRef<FNPath> delayPath(preset("delay.qebpreset", kDelayClass));

    // The track's channel with its own slot.
    CmRef<QebInstrumentChannel> channel(new QebInstrumentChannel(u"Piano", nullptr, nullptr));
    AInstrumentSlot* slot = channel->getSynthSlot();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(channel->findInstrumentSlot(nullptr), slot);
    EXPECT_EQ(slot->getParent(), channel.get());

    QebPresetConverterHelper* helper = QebPresetConverterHelper::instance();
    ASSERT_NE(helper, nullptr);
    ASSERT_TRUE(helper->loadIntoSlot(softPath.get(), slot));
    // Kept as a bare pointer for identity checks only: later loads must leave this same instance
    // in the slot, whether they succeed or fail.
    QebCtrlEffect* loaded = slot->getPluginDevice();
    ASSERT_NE(loaded, nullptr);
    FUID classId;
    ASSERT_TRUE(loaded->getClassId(classId));
    EXPECT_EQ(classId, synth.component());
    EXPECT_FLOAT_EQ(presetGainOf(*slot), 0.25f);
    EXPECT_EQ(slot->getOnValue().getValue(), 1);

    // A preset of the plug-in already there keeps the instance.
    CmRef<QebPresetMedium> medium(new QebPresetMedium(loudPath.get()));
    // This entry point takes the channel and a medium, while loadIntoSlot takes a path and refuses
    // a medium. The gain going from 0.25 to 0.75 with the same device shows that only the state
    // was replaced.
    ASSERT_TRUE(QebPresetConverterHelper::loadPresetIntoChannel(channel.get(), medium.get()));
    EXPECT_EQ(slot->getPluginDevice(), loaded);
    EXPECT_FLOAT_EQ(presetGainOf(*slot), 0.75f);

    // A class that cannot be loaded leaves the plug-in and its state.
    EXPECT_FALSE(helper->loadIntoSlot(delayPath.get(), slot));
    EXPECT_EQ(slot->getPluginDevice(), loaded);
    EXPECT_FLOAT_EQ(presetGainOf(*slot), 0.75f);

    // A slot of no instrument track's channel, or a medium, takes nothing.
    CmRef<ASynthSlot> loose(new ASynthSlot);
    EXPECT_FALSE(helper->loadIntoSlot(softPath.get(), loose.get()));
    EXPECT_EQ(loose->getPluginDevice(), nullptr);
    EXPECT_FALSE(helper->loadIntoSlot(medium.get(), slot));
}

// The MIDI side as the preset helper sees it, played by the test: a track is
// a named object whose channel the "mixer" makes from the allocation data.
struct PresetTrackFake : public CmObject
{
    // A reference to the data is kept so that the test can inspect what the helper passed in.
    // Members are destroyed in reverse order, so the channel goes before the data it was made
    // from.
    CmRef<QebInstrumentChannelAllocData> data;
    CmRef<QebInstrumentChannel> channel;
    std::u16string name;
    int32 resets = 0;
    bool locked = false;
};

struct PresetTracksSide
{
    // Gives null for any other object and for null itself. channelOf and isLocked rely on this to
    // answer for a track that is not of this kind, which is how the helper can turn down a foreign
    // object.
    static PresetTrackFake* fake(CmObject* track) { return dynamic_cast<PresetTrackFake*>(track); }
    static CmObject* create(QebInstrumentChannelAllocData* data, const char16* name)
    {
        auto* track = new PresetTrackFake;
        // CmRef::reset takes over a reference without adding one, and the data still belongs to
        // the caller, so one is added first. The new track is returned with its own initial
        // reference.
        data->addRef();
        track->data.reset(data);
        track->name = name;
        // The mixer's allocation of the track's channel.
        track->channel.reset(new QebInstrumentChannel(u"Instrument", nullptr, nullptr));
        track->channel->applyAllocData(data, true);
        return track;
    }
    static QebInstrumentChannel* channelOf(CmObject* track)
    {
        return fake(track) ? fake(track)->channel.get() : nullptr;
    }
    static bool isLocked(CmObject* track) { return fake(track) && fake(track)->locked; }
    static void reset(CmObject* track)
    {
        // The channel keeps its slot while the track is reset.
        EXPECT_TRUE(fake(track)->channel->getFlags() & QebInstrumentChannel::kKeepSlot);
        // Counted so that the test can tell a real application from a mere query or a refused one.
        ++fake(track)->resets;
    }
    static void setName(CmObject* track, const char16* name) { fake(track)->name = name; }
};

const QebPresetConverterHelper::InstrumentTracks kPresetTracksFake = {
    PresetTracksSide::create, PresetTracksSide::channelOf, PresetTracksSide::isLocked, PresetTracksSide::reset,
    PresetTracksSide::setName};

TEST_F(QebPresetMediumTest, AnInstrumentPresetMakesATrackWhoseChannelLoadsItAndIsAppliedToATrack)
{
    const plugintesting::InstalledPlugin synth("QvSynthTwo");
    const std::string soft = folder.at("Soft Keys.qebpreset");
    const std::string loud = folder.at("Loud Keys.qebpreset");
    ASSERT_TRUE(QuivraTesting::writeFile(soft, presetGainBytes(synth.component(), 0.25f)));
    ASSERT_TRUE(QuivraTesting::writeFile(loud, presetGainBytes(synth.component(), 0.75f)));
    CmRef<FNPath> softPath(new FNPath(FNPath::fromNative(soft, FPath::kFile)));
    CmRef<FNPath> loudPath(new FNPath(FNPath::fromNative(loud, FPath::kFile)));
    QebPresetConverterHelper* helper = QebPresetConverterHelper::instance();
    ASSERT_NE(helper, nullptr);
    // The table of callbacks is a process-wide setting of the helper. The previous one is
    // remembered here and put back at the end, so that later tests do not run against the fake.
    const QebPresetConverterHelper::InstrumentTracks* before = QebPresetConverterHelper::getInstrumentTracks();
    QebPresetConverterHelper::setInstrumentTracks(&kPresetTracksFake);

    CmArray tracks;
    // Makes the list the owner of the tracks added to it; the test never releases the created
    // track itself.
    tracks.ownership = 1;
    ASSERT_TRUE(helper->createTrack(softPath.get(), &tracks, false));
    ASSERT_EQ(tracks.count(), 1);
    auto* track = static_cast<PresetTrackFake*>(tracks.at(0));
    // The track takes the preset's file name without folder and extension, so "Soft
    // Keys.qebpreset" gives "Soft Keys".
    EXPECT_EQ(track->name, u"Soft Keys");
    // The allocation data names the plug-in and the preset; the channel made
    // of it plays the plug-in with the preset's state.
    EXPECT_EQ(track->data->getPluginClassId(), synth.component());
    // The pointers are compared: the state is the very path object that was dropped, and the
    // preset is read from it when the allocation data is applied to the channel.
    EXPECT_EQ(track->data->getState(), softPath.get());
    AInstrumentSlot* slot = track->channel->getSynthSlot();
    ASSERT_NE(slot->getPluginDevice(), nullptr);
    EXPECT_FLOAT_EQ(presetGainOf(*slot), 0.25f);
    QebCtrlEffect* loaded = slot->getPluginDevice();

    EXPECT_TRUE(helper->applyToTrack(loudPath.get(), &tracks, true));
    track->locked = true;
    // A locked track is refused even when only asking, so the answer given during a drag agrees
    // with what the drop would do.
    EXPECT_FALSE(helper->applyToTrack(loudPath.get(), &tracks, true));
    track->locked = false;
    ASSERT_TRUE(helper->applyToTrack(loudPath.get(), &tracks, false));
    // One reset after three calls: neither the query nor the refused attempt touched the track.
    // The flag that keeps the slot was set during the reset and must be cleared again afterwards,
    // or later resets would keep the slot as well.
    EXPECT_EQ(track->resets, 1);
    EXPECT_FALSE(track->channel->getFlags() & QebInstrumentChannel::kKeepSlot);
    EXPECT_EQ(slot->getPluginDevice(), loaded);
    EXPECT_FLOAT_EQ(presetGainOf(*slot), 0.75f);
    EXPECT_EQ(track->name, u"Loud Keys");

    // No list, or a list whose first element is no instrument track.
    EXPECT_FALSE(helper->createTrack(softPath.get(), nullptr, false));
    CmArray others;
    CmObject plain;
    others.add(&plain);
    EXPECT_FALSE(helper->applyToTrack(loudPath.get(), &others, false));
    EXPECT_FALSE(helper->applyToTrack(loudPath.get(), &others, true));
    // The object added is a local variable declared after the list, so it is destroyed first.
    // Emptying the list here keeps it from holding a dangling pointer or treating a stack object
    // as its own.
    others.removeAll();

    QebPresetConverterHelper::setInstrumentTracks(before);
}

} // namespace
