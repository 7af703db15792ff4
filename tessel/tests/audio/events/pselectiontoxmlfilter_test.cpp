// The region XML of audio material leaving the program, byte for byte, and
// read by xmllint after iconv turned it into UTF-8.

#include "audio/events/pregionclip.h"
#include "audio/events/pselectiontoxmlfilter.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/streams/audiocluster.h"
#include "gui/editing/gselection.h"
#include "base/streams/fmemorystream.h"
#include "cliptesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// A medium of the media browser with attributes of the test's choosing.
class TestMedium : public CmObject, public WzMedia::IMedium
{
    CM_DECLARE_CLASS_NO_RECORD(TestMedium, CmObject)

    TestMedium() = default;
    // Takes over the CmObject part and the attributes; the interface base holds nothing to copy
    // and is built anew.
    TestMedium(const TestMedium& other) : CmObject(other), WzMedia::IMedium(), attributes(other.attributes) {}
    // Answers for IMedium itself and leaves other identifiers to CmObject. The cast to the IMedium
    // base comes before the pointer turns into void*, because with two base classes that part need
    // not begin where the object begins.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, WzMedia::IMedium::iid))
        {
            // The caller receives a counted reference and has to release it.
            addRef();
            *obj = static_cast<WzMedia::IMedium*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Counting is left to CmObject, so a call through either base ends at the same counter.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    WzMedia::IAttributes* getInfo() override { return &attributes; }
    bool saveInfo() override { return false; }
    bool setChunkEnabled(const char*, bool) override { return false; }
    bool canWrite() override { return false; }
    bool isAvailable() override { return true; }

    // Filled directly by the tests. getInfo() hands out its address, which is good only while the
    // medium lives.
    WzMedia::PAttributes attributes;
};

// Makes one UTF-16 unit of each char. That is right for ASCII alone, so expected texts and test
// paths have to stay within it.
std::u16string widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Copies the bytes as they lie in memory, two to a unit, in the byte order of the machine. An odd
// last byte is dropped: 5 bytes give 2 units.
std::u16string textOf(const std::vector<uint8>& bytes)
{
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
}

// Region identifiers are addresses in decimal, so an object at 0x1000 reads "4096". The expected
// text must therefore be built at run time, from the live object.
std::string idOf(const void* object)
{
    return std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object)));
}

// The document a test expects, as UTF-16 with the final zero unit.
std::u16string expectedDocument(const std::string& regions)
{
    // The zero is appended as a unit of its own, since a zero inside the literal would end the
    // std::string there.
    return widen("<?xml version=\"1.0\"?>\n\t<qeb-xml version=\"1.0\">\n" + regions + "\t</qeb-xml>\n\n") +
           std::u16string(1, u'\0');
}

// `end` is the last frame, not the one after it: 100 frames from 0 read 0 and 99. The path goes in
// unescaped, so a caller with special characters has to escape them. `file` serves only as the
// identifier; the medium test passes the medium.
std::string fileRegion(const void* file, const std::string& path, int64 start, int64 end)
{
    return "\t\t<region id=\"" + idOf(file) + "\">\n\t\t\t<filename>" + path + "</filename>\n\t\t\t<start>" +
           std::to_string(start) + "</start>\n\t\t\t<end>" + std::to_string(end) + "</end>\n\t\t</region>\n";
}

class RegionXmlTest : public ClipTesting::ClipProjectTest
{
protected:
    // What a filter writes of an object; false and no bytes when it refuses.
    static bool exportThrough(UFileFilter& filter, CmObject* object, std::vector<uint8>& bytes)
    {
        // The stream lives in this call alone, so the filter must let go of it before the return;
        // some tests use one filter several times.
        FMemoryStream stream;
        filter.setStream(&stream);
        const bool written = filter.exportObject(object);
        filter.setStream(nullptr);
        const auto* data = static_cast<const uint8*>(stream.getData());
        // Copied after a refusal too, so that a test can see that nothing was written. assign()
        // also drops what an earlier export left in the vector.
        bytes.assign(data, data + stream.getSize());
        return written;
    }

    // xmllint reads the document once iconv made UTF-8 of it; fails the
    // test when either tool is missing.
    void expectWellFormed(const std::vector<uint8>& bytes)
    {
        const std::string in = at("region16.xml"), out = at("region8.xml");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the shell command reads it.
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // xmllint runs only if iconv succeeded. The 2>&1 belongs to xmllint, so its messages
        // arrive in `said`, while those of iconv go to the error output of the test.
        const std::string command = "iconv -f UTF-16LE -t UTF-8 '" + in + "' > '" + out +
                                    "' && xmllint --noout --nonet '" + out + "' 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr) << "cannot start iconv and xmllint";
        std::string said;
        char line[256];
        // Reads to the end before pclose(), so that the tool is not cut off while it still has
        // something to say.
        while (std::fgets(line, sizeof line, pipe))
            said += line;
        // popen() only starts a shell and succeeds without the tools; a missing one shows here, as
        // a nonzero exit status.
        EXPECT_EQ(::pclose(pipe), 0) << "iconv or xmllint failed (./dev deps installs them): " << said;
    }

    std::string pathText(const std::string& name) { return at(name); }
};

// Both regions carry the same identifier because it is the address of the audio file, which the
// two events share through their clip.
TEST_F(RegionXmlTest, TwoEventsOfOneFileAreTwoRegionsOfOneIdentifier)
{
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(1000, 1));
    MAudioEvent* first = makeEvent(clip, 0.0, 100.0, 0.0);
    // The 10 does not appear in the document. Length 200 from frame 1 ends at 1 + 200 - 1 = 200.
    MAudioEvent* second = makeEvent(clip, 10.0, 200.0, 1.5);
    GSelectionList selection;
    selection.add(first);
    selection.add(second);
    PSelectionToXMLFilter filter;
    std::vector<uint8> bytes;
    ASSERT_TRUE(exportThrough(filter, &selection, bytes));
    const void* file = clip->getAudioFile();
    // 1.5 frames of offset start at frame 1.
    EXPECT_EQ(textOf(bytes), expectedDocument(fileRegion(file, pathText("a.qraw"), 0, 99) +
                                              fileRegion(file, pathText("a.qraw"), 1, 200)));
    expectWellFormed(bytes);
}

TEST_F(RegionXmlTest, ARegionCountsInTheFilesFrames)
{
    PAudioClip* source = rawClip("a.qraw", std::vector<int16>(4000, 1));
    // 500 frames from frame 1000 of the source. The region must read 1000 to 1499, not 0 to 499 as
    // counted within the clip.
    auto* clip = new PAudioClip(*source, 1000, 500);
    clips.push_back(clip);
    PClipToXMLFilter filter;
    std::vector<uint8> bytes;
    ASSERT_TRUE(exportThrough(filter, clip, bytes));
    EXPECT_EQ(textOf(bytes),
              expectedDocument(fileRegion(clip->getAudioFile(), pathText("a.qraw"), 1000, 1499)));

    // The same through a region clip in a selection.
    auto* region = new PRegionClip(source, 1000, 500);
    GSelectionList selection;
    selection.add(region);
    PSelectionToXMLFilter selections;
    // The result is kept and asserted only after the clean-up, because a failing ASSERT returns at
    // once and would leave the region unreleased.
    const bool exported = exportThrough(selections, &selection, bytes);
    // A selection holds no references.
    selection.removeAll();
    region->releaseRef();
    ASSERT_TRUE(exported);
    EXPECT_EQ(textOf(bytes),
              expectedDocument(fileRegion(source->getAudioFile(), pathText("a.qraw"), 1000, 1499)));
}

TEST_F(RegionXmlTest, AJoinNamesItsPiecesAndItsGapsOfSilence)
{
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(300, 1));
    // The ampersand in the name has to come out escaped, or the document would not be well-formed.
    AudioFile* second = rawFile16("b&c.qraw", std::vector<int16>(200, 2));
    AudioCluster* cluster = clip->getClusterObject();
    // A null file makes a gap of silence. 300 + 50 = 350 is where the next range begins, so the
    // three ranges join without a hole.
    ASSERT_TRUE(cluster->insertRange(300, 50, nullptr));
    // Takes 120 of the file's 200 frames, so the expected length tells the range apart from the
    // file.
    ASSERT_TRUE(cluster->insertRange(350, 120, second));
    PClipToXMLFilter filter;
    std::vector<uint8> bytes;
    ASSERT_TRUE(exportThrough(filter, clip, bytes));
    // A join is identified by its cluster, as no single file stands for it. Its segments give a
    // start and a length where a plain region gives a start and an end; silence has a length
    // alone.
    const std::string regions =
        "\t\t<region type = \"join\" id=\"" + idOf(cluster) + "\">\n" +
        "\t\t\t<segment>\n\t\t\t\t<filename>" + pathText("a.qraw") +
        "</filename>\n\t\t\t\t<start>0</start>\n\t\t\t\t<length>300</length>\n\t\t\t</segment>\n" +
        "\t\t\t<segment type=\"silence\">\n\t\t\t\t<length>50</length>\n\t\t\t</segment>\n" +
        "\t\t\t<segment>\n\t\t\t\t<filename>" + at("b&amp;c.qraw") +
        "</filename>\n\t\t\t\t<start>0</start>\n\t\t\t\t<length>120</length>\n\t\t\t</segment>\n" +
        "\t\t</region>\n";
    EXPECT_EQ(textOf(bytes), expectedDocument(regions));
    expectWellFormed(bytes);
}

TEST_F(RegionXmlTest, NothingToWriteWritesNoBytes)
{
    GSelectionList empty;
    PSelectionToXMLFilter filter;
    std::vector<uint8> bytes;
    EXPECT_FALSE(exportThrough(filter, &empty, bytes));
    EXPECT_TRUE(bytes.empty());
    // An event without a clip writes nothing either, nor does an object of another kind.
    MAudioEvent lonely;
    GSelectionList nothing;
    nothing.add(&lonely);
    // The empty selection doubles as the object of another kind: it is neither an event nor a
    // clip.
    nothing.add(&empty);
    EXPECT_FALSE(exportThrough(filter, &nothing, bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(RegionXmlTest, TheClipFilterTakesOnlyClips)
{
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(10, 1));
    PClipToXMLFilter filter;
    EXPECT_TRUE(filter.accepts(clip));
    EXPECT_TRUE(filter.canExport());
    std::vector<uint8> bytes;
    GSelectionList selection;
    selection.add(clip);
    // The filter takes the clip itself but does not look for it inside a selection.
    EXPECT_FALSE(exportThrough(filter, &selection, bytes));
    EXPECT_TRUE(bytes.empty());
    TestMedium medium;
    EXPECT_FALSE(filter.accepts(&medium));
    EXPECT_FALSE(exportThrough(filter, &medium, bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(RegionXmlTest, AnEmptyClipStillEndsTheDocument)
{
    PAudioClip* clip = rawClip("empty.qraw", {});
    PClipToXMLFilter filter;
    std::vector<uint8> bytes;
    ASSERT_TRUE(exportThrough(filter, clip, bytes));
    const std::u16string text = textOf(bytes);
    const std::u16string ending = std::u16string(u"\t</qeb-xml>\n\n") + u'\0';
    // Needed before the subtraction below: with a shorter text the unsigned difference would wrap
    // and substr() would throw.
    ASSERT_GE(text.size(), ending.size());
    // Only the tail is compared, so the test leaves open what is written for a clip of zero
    // frames.
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    expectWellFormed(bytes);
}

TEST_F(RegionXmlTest, AMediumWritesItsFileToTheLastFrameItCounts)
{
    struct Case
    {
        const char* name;
        bool integer;
        // The last frame: a count of 100 gives 99. A count of 100.5 cannot be read as an integer;
        // the region is still written, with -1, the value that a count of 0 gives by the same
        // rule.
        int64 end;
    };
    FNPath* file = path("m.wav");
    for (const Case& item :
         {Case{"an integer count", true, 99}, Case{"a count that is no integer", false, -1}})
    {
        // A new medium for each case, so that the count of one cannot linger in the next.
        TestMedium medium;
        MediaInfo::setObject(&medium.attributes, "FilePath", file, 0);
        if (item.integer)
            MediaInfo::setInt(&medium.attributes, "MediaFrameCount", 100, 0);
        else
            MediaInfo::setFloat(&medium.attributes, "MediaFrameCount", 100.5, 0);
        PIMediumToXMLFilter filter;
        EXPECT_TRUE(filter.accepts(&medium));
        std::vector<uint8> bytes;
        ASSERT_TRUE(exportThrough(filter, &medium, bytes)) << item.name;
        // No audio file is involved here, so the medium's own address is the identifier.
        EXPECT_EQ(textOf(bytes), expectedDocument(fileRegion(&medium, pathText("m.wav"), 0, item.end)))
            << item.name;
    }
    // Without a count nothing is written; an audio medium without a path is refused.
    TestMedium counted;
    MediaInfo::setObject(&counted.attributes, "FilePath", file, 0);
    PIMediumToXMLFilter filter;
    std::vector<uint8> bytes;
    EXPECT_FALSE(exportThrough(filter, &counted, bytes));
    EXPECT_TRUE(bytes.empty());
    TestMedium pathless;
    // Naming the medium as audio is not enough for accepts(): without a path there is no filename
    // to write.
    MediaInfo::setWideText(&pathless.attributes, "MediaType", "Audio", 0);
    EXPECT_FALSE(filter.accepts(&pathless));
}

TEST_F(RegionXmlTest, ARegionPastThe32BitRangeIsNotWritten)
{
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(100, 1));
    FMemoryStream stream;
    int32 counter = 0;
    // 2^31 is one more than the largest int32, 2147483647. The int64 matters, as shifting a plain
    // int this far would overflow.
    EXPECT_FALSE(PSelectionToXMLFilter::writeClipRegion(&stream, clip, 0, int64(1) << 31, counter));
    // Cut to 32 bits, 2^32 would read as 0 and pass for a valid start, so the check has to look at
    // the full value.
    EXPECT_FALSE(PSelectionToXMLFilter::writeClipRegion(&stream, clip, int64(1) << 32, 10, counter));
    // The refusal has to come before any output: neither the counter nor the stream may have
    // moved.
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(stream.getSize(), 0);
}

TEST_F(RegionXmlTest, TheConverterOffersTheRegionXmlOfAClip)
{
    PAudioClip* clip = rawClip("a.qraw", std::vector<int16>(10, 1));
    // The program's start-up step, as the application runs it.
    ASSERT_TRUE(PSelectionToXMLFilter::registerFilters());
    std::vector<uint8> bytes;
    ASSERT_TRUE(PSelectionToXMLFilter::convert(clip, bytes));
    EXPECT_EQ(textOf(bytes), expectedDocument(fileRegion(clip->getAudioFile(), pathText("a.qraw"), 0, 9)));
    GSelectionList empty;
    // `bytes` still holds the clip's document at this point, so the next check shows that a
    // failing convert() empties its output.
    EXPECT_FALSE(PSelectionToXMLFilter::convert(&empty, bytes));
    EXPECT_TRUE(bytes.empty());
}

} // namespace
