/*
 * Checks the iXML handler by feeding it small documents and looking at the attributes they leave
 * behind, then building documents from attributes and looking at the text. The helpers wrap
 * strings in memory streams, so no audio file takes part. Reading goes from text through a stream
 * into an attribute set, and building takes the opposite way, optionally starting from an older
 * document. Several tests chain the two and compare the ends. The integer passed last when an
 * attribute is set is its flags, and these decide what a read may replace and what a build stores.
 * The last test takes the same ways through the registered host class and raw memory blocks.
 */
#include "audio/files/formats/aixmlhandler.h"

#include "audio/files/formats/mediainfo.h"
#include "audio/media/pattributes.h"
#include "base/notify/fhostclasses.h"
#include "base/notify/uhostlist.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "base/utilities/cmrational.h"

#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

#include <cstdlib>

using Veltraxon::IList;
using WzMedia::IAttributes;
using WzMedia::PAttributes;

namespace
{

// Puts the body under the BWFXML root. The declaration ends in a bare LF here, while built
// documents use CR LF, so the layout test can tell a rewritten document from a copied one.
std::string document(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>" + body + "</BWFXML>";
}

// The size handed to the handler is the exact byte count of the text. Many callers ignore the
// result and check the attributes instead.
bool readDocument(IAttributes* target, const std::string& xml)
{
    FMemoryStream stream;
    stream.writeRaw(xml.data(), static_cast<int64>(xml.size()));
    // Writing leaves the position at the end of the stream, so without the rewind the handler
    // would start reading behind the document.
    stream.rewind();
    AIXmlHandler handler(target);
    return handler.read(&stream, static_cast<int64>(xml.size()));
}

// The document built for the target, on top of `base` when given.
std::string built(IAttributes* target, const std::string& base = std::string())
{
    AIXmlHandler handler(target);
    FMemoryStream stream;
    stream.writeRaw(base.data(), static_cast<int64>(base.size()));
    stream.rewind();
    // An empty base becomes a null stream with size 0, which asks for a document built from
    // nothing. A missing result turns into a marker text, so a failed build shows up in the
    // comparison instead of as a null access.
    CmRef<FMemoryStream> out(
        handler.build(base.empty() ? nullptr : &stream, static_cast<int64>(base.size())));
    if (!out) return "<none>";
    return std::string(static_cast<const char*>(out->getData()), static_cast<size_t>(out->getSize()));
}

// The tree of a built document, for looking up paths.
CmObject* treeOf(const std::string& xml)
{
    // The parse hands back a plain object, and the caller casts it to the tree type before looking
    // anything up.
    FMemoryStream stream;
    stream.writeRaw(xml.data(), static_cast<int64>(xml.size()));
    stream.rewind();
    return AIXmlHandler::parseTree(&stream, static_cast<int64>(xml.size()));
}

// Paths leave out the root and separate levels by slashes, as in "TRACK_LIST/TRACK_COUNT". The
// three bracketed answers keep a failed parse, a missing element and an element without text of
// its own apart, so a wrong expectation tells which one happened.
std::string at(const std::string& xml, const char* path)
{
    CmRef<AIXmlAttributes> tree(static_cast<AIXmlAttributes*>(treeOf(xml)));
    if (!tree) return "<no tree>";
    const AIXmlAttributes::Entry* entry = tree->get(path);
    if (!entry) return "<absent>";
    return entry->kind == AIXmlAttributes::Entry::kText ? entry->text : "<node>";
}

std::string attributeText(IAttributes* target, const char* key)
{
    std::string value;
    MediaInfo::getText(target, key, value);
    return value;
}

// Reads one integer of the channel at an index, which must exist. The interface query gives a
// reference of its own, so the channel is released before returning.
int64 channelInt(IList* list, int32 index, const char* key)
{
    void* answer = nullptr;
    list->getAt(index)->queryInterface(IAttributes::iid, &answer);
    auto* channel = static_cast<IAttributes*>(answer);
    // The start value differs from the numbers the tests expect, so an expected 0 cannot come from
    // a value that was never filled in.
    int64 value = -999;
    MediaInfo::getInt(channel, key, value);
    channel->release();
    return value;
}

} // namespace

TEST(AIXmlHandlerTest, TracksFillTheChannelsInDocumentOrderAndFunctionsMapBothWays)
{
    PAttributes target;
    // The channel count has to agree with the number of tracks for the list to be taken. The mono
    // case below shows the refusal.
    MediaInfo::setInt(&target, "AudioChannels", 2, 2);
    ASSERT_TRUE(
        readDocument(&target, document("<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
                                       "<TRACK><CHANNEL_INDEX>7</CHANNEL_INDEX><INTERLEAVE_INDEX>2"
                                       "</INTERLEAVE_INDEX><NAME>Boom</NAME><FUNCTION>LEFT</FUNCTION></TRACK>"
                                       "<TRACK><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Lav</NAME>"
                                       "<FUNCTION>QUAD-L</FUNCTION></TRACK></TRACK_LIST>")));
    IList* list = MediaInfo::queryObject<IList>(&target, "AudioChannelList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 2);
    // Boom carries interleave index 2 and Lav index 1, yet Boom is at position 0: the position in
    // the document decides, not INTERLEAVE_INDEX.
    EXPECT_EQ(channelInt(list, 0, "ChannelTrackNumber"), 7);
    EXPECT_EQ(channelInt(list, 0, "ChannelType"), 1);
    // The second track has no CHANNEL_INDEX, and its track number reads as 0.
    EXPECT_EQ(channelInt(list, 1, "ChannelTrackNumber"), 0);
    // QUAD-L arrives as 2147483647, the largest 32-bit signed integer.
    EXPECT_EQ(channelInt(list, 1, "ChannelType"), 2147483647);
    list->release();
    EXPECT_EQ(MediaInfo::flagsOf(&target, "AudioChannelList"), 2u);

    const std::string xml = built(&target);
    // The mapping does not give back the same words: LEFT was read as type 1, and type 1 is
    // written as L-MIX. In the same way QUAD-L comes back as W-SOUNDFIELD.
    EXPECT_NE(xml.find("<FUNCTION>L-MIX</FUNCTION>"), std::string::npos);
    EXPECT_NE(xml.find("<FUNCTION>W-SOUNDFIELD</FUNCTION>"), std::string::npos);
    EXPECT_NE(xml.find("<NAME>Boom</NAME>"), std::string::npos);
    EXPECT_EQ(at(xml, "TRACK_LIST/TRACK_COUNT"), "2");

    // A track list of another length than the file's channels is not taken.
    PAttributes mono;
    MediaInfo::setInt(&mono, "AudioChannels", 1, 2);
    readDocument(&mono, document("<TRACK_LIST><TRACK><NAME>a</NAME></TRACK><TRACK><NAME>b</NAME></TRACK>"
                                 "</TRACK_LIST>"));
    EXPECT_FALSE(MediaInfo::has(&mono, "AudioChannelList"));

    // A single track without a function or index is read; written back for a
    // mono file without INTERLEAVE_INDEX and CHANNEL_INDEX.
    PAttributes single;
    readDocument(&single, document("<TRACK_LIST><TRACK><NAME>solo</NAME></TRACK></TRACK_LIST>"));
    // The count is set only after reading, so the single track was taken with no channel count to
    // compare against. The build then sees a mono file.
    MediaInfo::setInt(&single, "AudioChannels", 1, 2);
    IList* one = MediaInfo::queryObject<IList>(&single, "AudioChannelList");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(channelInt(one, 0, "ChannelType"), 0);
    one->release();
    MediaInfo::setInt(&single, "AudioChannels", 1, 2);
    IList* again = MediaInfo::queryObject<IList>(&single, "AudioChannelList");
    void* answer = nullptr;
    again->getAt(0)->queryInterface(IAttributes::iid, &answer);
    // The channel is edited in place through the queried list, and nothing is set back on the
    // target before the build.
    static_cast<IAttributes*>(answer)->removeAttribute("ChannelTrackNumber");
    static_cast<IAttributes*>(answer)->release();
    again->release();
    const std::string monoXml = built(&single);
    EXPECT_EQ(monoXml.find("INTERLEAVE_INDEX"), std::string::npos);
    EXPECT_EQ(monoXml.find("CHANNEL_INDEX"), std::string::npos);
    EXPECT_NE(monoXml.find("<NAME>solo</NAME>"), std::string::npos);
}

TEST(AIXmlHandlerTest, SpeedsAndTimeReferencesRoundTrip)
{
    // Each row holds the text read, whether a rate results, the rate, and the text built from it.
    // 48/2 comes back reduced as 24/1, 30000/1001 keeps its exact fraction, and 12.345 is written
    // over 10000 as 123450/10000. A number without a slash and a zero denominator set no rate at
    // all.
    struct Case
    {
        const char* speed;
        bool set;
        double rate;
        const char* writtenBack;
    } cases[] = {
        {"30000/1001", true, 30000.0 / 1001.0, "30000/1001"},
        {"25/1", true, 25.0, "25/1"},
        {"48/2", true, 24.0, "24/1"},
        {"12345/1000", true, 12.345, "123450/10000"},
        {"30", false, 0.0, nullptr},
        {"30/0", false, 0.0, nullptr},
    };
    for (const Case& c : cases)
    {
        PAttributes target;
        readDocument(&target,
                     document(std::string("<SPEED><MASTER_SPEED>") + c.speed + "</MASTER_SPEED></SPEED>"));
        double rate = 0.0;
        ASSERT_EQ(MediaInfo::getFloat(&target, "MediaFrameRate", rate), c.set) << c.speed;
        // Rows without a rate have a null text to compare with, so they must leave the loop before
        // the last check.
        if (!c.set) continue;
        EXPECT_DOUBLE_EQ(rate, c.rate);
        EXPECT_EQ(at(built(&target), "SPEED/MASTER_SPEED"), c.writtenBack);
    }

    PAttributes target;
    // The document counts samples while the attribute holds seconds, so the sample rate has to be
    // known for the conversion.
    MediaInfo::setFloat(&target, "AudioSampleRate", 48000.0, 2);
    readDocument(&target, document("<BEXT><BWF_TIME_REFERENCE_LOW>4294967295</BWF_TIME_REFERENCE_LOW>"
                                   "<BWF_TIME_REFERENCE_HIGH>1</BWF_TIME_REFERENCE_HIGH></BEXT>"));
    double origin = 0.0;
    ASSERT_TRUE(MediaInfo::getFloat(&target, "AudioOriginTime", origin));
    // The two halves join to 1 * 4294967296 + 4294967295 = 8589934591 samples, which exceeds 32
    // bits. Exact equality holds only if the handler divides the whole count once, as done here.
    EXPECT_EQ(origin, 8589934591.0 / 48000.0);
    EXPECT_FALSE(MediaInfo::has(&target, "TempAttrOriginTimeSamples"));
    const std::string xml = built(&target);
    EXPECT_EQ(at(xml, "BEXT/BWF_TIME_REFERENCE_LOW"), "4294967295");
    EXPECT_EQ(at(xml, "BEXT/BWF_TIME_REFERENCE_HIGH"), "1");
    // Building leaves no temporary key behind.
    EXPECT_FALSE(MediaInfo::has(&target, "TempAttrOriginTimeSamples"));
    // Every sample count comes back as written, not one short.
    for (const int64 samples : {int64(7), int64(123456789), int64(987654321987)})
    {
        PAttributes timed;
        MediaInfo::setFloat(&timed, "AudioSampleRate", 44100.0, 2);
        MediaInfo::setFloat(&timed, "AudioOriginTime", static_cast<double>(samples) / 44100.0, 0);
        const std::string timedXml = built(&timed);
        // A marker such as "<absent>" converts to 0, so a missing half counts as zero here.
        const uint64 low = std::strtoull(at(timedXml, "BEXT/BWF_TIME_REFERENCE_LOW").c_str(), nullptr, 10);
        const uint64 high = std::strtoull(at(timedXml, "BEXT/BWF_TIME_REFERENCE_HIGH").c_str(), nullptr, 10);
        EXPECT_EQ(static_cast<int64>((high << 32) | low), samples);
    }
}

TEST(AIXmlHandlerTest, ValuesPresentBeforeReadingWinUnlessTheyMayBeOverwritten)
{
    PAttributes kept;
    // Flag 0 protects the value from the document, while flag 8 on the same key further down lets
    // the document replace it.
    MediaInfo::setNarrowText(&kept, "AudioScene", "mine", 0);
    readDocument(&kept, document("<SCENE>theirs</SCENE><NOTE>one</NOTE><NOTE>two</NOTE>"));
    EXPECT_EQ(attributeText(&kept, "AudioScene"), "mine");
    // Of two NOTE elements the last one is read.
    EXPECT_EQ(attributeText(&kept, "AudioNotes"), "two");

    PAttributes open;
    MediaInfo::setNarrowText(&open, "AudioScene", "mine", 8);
    readDocument(&open, document("<SCENE>theirs</SCENE>"));
    EXPECT_EQ(attributeText(&open, "AudioScene"), "theirs");

    // The origination date and time both apply, and flag 2 marks them.
    PAttributes dated;
    readDocument(&dated, document("<BEXT><BWF_ORIGINATION_DATE>2008-05-17</BWF_ORIGINATION_DATE>"
                                  "<BWF_ORIGINATION_TIME>10:20:30</BWF_ORIGINATION_TIME>"
                                  "<BWF_ORIGINATOR_REFERENCE>REF</BWF_ORIGINATOR_REFERENCE></BEXT>"));
    int64 stamp = 0;
    ASSERT_TRUE(MediaInfo::getInt(&dated, "AudioRecordDate", stamp));
    // The date takes day, month and year, so 2008-05-17 is given as 17, 5, 2008. One integer holds
    // both elements, and losing either of them would change the seconds.
    EXPECT_EQ(stamp, int64(CmTime(CmDate(17, 5, 2008), 10, 20, 30).getSeconds()));
    EXPECT_EQ(MediaInfo::flagsOf(&dated, "AudioRecordDate"), 2u);
    EXPECT_EQ(MediaInfo::flagsOf(&dated, "AudioBWFOrigRef"), 2u);
    const std::string xml = built(&dated);
    EXPECT_EQ(at(xml, "BEXT/BWF_ORIGINATION_DATE"), "2008-05-17");
    EXPECT_EQ(at(xml, "BEXT/BWF_ORIGINATION_TIME"), "10:20:30");
}

TEST(AIXmlHandlerTest, PrivateAttributesTravelWholeAndAreRebuiltEachTime)
{
    PAttributes source;
    MediaInfo::setInt(&source, "MusicalBeats", 48, 0);
    MediaInfo::setFloat(&source, "MusicalTempo", 98.5, 0);
    MediaInfo::setWideText(&source, "MediaComment", "Café <live> & \"loud\"", 0);
    auto* signature = new CmRational(6, 8);
    MediaInfo::setObject(&source, "MusicalSignature", signature, 0);
    // The test gives up its own reference once the attribute is set. The object must live on in
    // the set, because the build below still needs it. The marker list follows the same pattern.
    signature->releaseRef();
    IList* markers = MediaInfo::newObjectList();
    for (const double start : {0.0, 1000.0})
    {
        IAttributes* marker = MediaInfo::newAttributeSet();
        MediaInfo::setFloat(marker, "AudioMarkerStart", start, 0);
        MediaInfo::setFloat(marker, "AudioMarkerEnd", -1.0, 0);
        markers->add(marker);
        marker->release();
    }
    // Flag 2 does not keep an attribute out of the document: this list carries it and is expected
    // back with it. The sample rate below has the same flag but stays out because of its key.
    MediaInfo::setObject(&source, "AudioHitpointList", markers, 2);
    markers->release();
    // Never stored: technical keys, flags 1 and 8, and removed values.
    MediaInfo::setFloat(&source, "AudioSampleRate", 44100.0, 2);
    MediaInfo::setInt(&source, "AudioFrameSize", 4, 1);
    MediaInfo::setInt(&source, "FromDisk", 1, 8);
    MediaInfo::setInt(&source, "Dropped", 1, 0);
    source.removeAttribute("Dropped");

    const std::string xml = built(&source);
    EXPECT_EQ(xml.find("AudioFrameSize"), std::string::npos);
    EXPECT_EQ(xml.find("FromDisk"), std::string::npos);
    EXPECT_EQ(xml.find("Dropped"), std::string::npos);
    EXPECT_EQ(xml.find("AudioSampleRate"), std::string::npos);
    // The accented letter is written as its two UTF-8 bytes. Angle brackets and the ampersand are
    // escaped, while quotes stay as they are in element text.
    EXPECT_NE(xml.find("Caf\xC3\xA9 &lt;live&gt; &amp; \"loud\""), std::string::npos);

    PAttributes back;
    ASSERT_TRUE(readDocument(&back, xml));
    int64 beats = 0;
    EXPECT_TRUE(MediaInfo::getInt(&back, "MusicalBeats", beats));
    EXPECT_EQ(beats, 48);
    double tempo = 0.0;
    EXPECT_TRUE(MediaInfo::getFloat(&back, "MusicalTempo", tempo));
    EXPECT_EQ(tempo, 98.5);
    EXPECT_EQ(attributeText(&back, "MediaComment"), "Café <live> & \"loud\"");
    // The object is used without a release, unlike the list from queryObject, whose reference the
    // test must give back.
    auto* ratio = static_cast<CmRational*>(MediaInfo::getObject(&back, "MusicalSignature"));
    ASSERT_NE(ratio, nullptr);
    // The signature keeps 6 over 8. Reducing it as speeds are reduced would turn it into 3 over 4,
    // which is another signature.
    EXPECT_EQ(ratio->getNumerator(), 6);
    EXPECT_EQ(ratio->getDenominator(), 8);
    IList* list = MediaInfo::queryObject<IList>(&back, "AudioHitpointList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 2);
    void* answer = nullptr;
    list->getAt(1)->queryInterface(IAttributes::iid, &answer);
    double start = 0.0;
    EXPECT_TRUE(MediaInfo::getFloat(static_cast<IAttributes*>(answer), "AudioMarkerStart", start));
    EXPECT_EQ(start, 1000.0);
    static_cast<IAttributes*>(answer)->release();
    list->release();
    EXPECT_EQ(MediaInfo::flagsOf(&back, "AudioHitpointList"), 2u);

    // A rebuild on top of the old document replaces the private section.
    PAttributes other;
    MediaInfo::setInt(&other, "Fresh", 1, 0);
    // The old document holds MusicalBeats but the new target does not, so merging the two sections
    // instead of replacing the old one would let it survive.
    const std::string rebuilt = built(&other, xml);
    EXPECT_EQ(rebuilt.find("MusicalBeats"), std::string::npos);
    EXPECT_NE(rebuilt.find("Fresh"), std::string::npos);
    // Without private attributes the section's elements are still there.
    PAttributes empty;
    const std::string bare = built(&empty);
    EXPECT_NE(bare.find("\t<VELTRAXON>\r\n\t\t<ATTR_LIST>\r\n\t\t</ATTR_LIST>\r\n\t</VELTRAXON>\r\n"),
              std::string::npos);
}

TEST(AIXmlHandlerTest, BuildsKeepForeignElementsRemoveFlaggedOnesAndWriteTheHouseLayout)
{
    // The two SYNC_POINT elements share a name and differ only in their text, so a tree that kept
    // one element per name would lose one of them.
    const std::string base =
        document("<IXML_VERSION>1.5</IXML_VERSION><NOTE>old note</NOTE>"
                 "<SYNC_POINT_LIST><SYNC_POINT><SYNC_POINT_TYPE>RELATIVE</SYNC_POINT_TYPE>"
                 "</SYNC_POINT><SYNC_POINT><SYNC_POINT_TYPE>ABSOLUTE</SYNC_POINT_TYPE>"
                 "</SYNC_POINT></SYNC_POINT_LIST>");
    PAttributes target;
    MediaInfo::setNarrowText(&target, "AudioNotes", "x", 0);
    // Setting the key and then removing it marks it as removed, and the build answers by dropping
    // the NOTE of the base.
    target.removeAttribute("AudioNotes");
    MediaInfo::setNarrowText(&target, "AudioTake", "7", 0);
    const std::string xml = built(&target, base);
    EXPECT_EQ(at(xml, "NOTE"), "<absent>");
    EXPECT_EQ(at(xml, "IXML_VERSION"), "1.5");
    EXPECT_EQ(at(xml, "TAKE"), "7");
    EXPECT_NE(xml.find("RELATIVE"), std::string::npos);
    EXPECT_NE(xml.find("ABSOLUTE"), std::string::npos);
    // Name order, tabs and CR LF, an even length.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BWFXML>\r\n\t<IXML_VERSION>1.5", 0),
              0u);
    // TAKE is new and the other elements come from the base or the private section, yet all are
    // sorted together by name.
    EXPECT_LT(xml.find("<IXML_VERSION>"), xml.find("<SYNC_POINT_LIST>"));
    EXPECT_LT(xml.find("<SYNC_POINT_LIST>"), xml.find("<TAKE>"));
    EXPECT_LT(xml.find("<TAKE>"), xml.find("<VELTRAXON>"));
    EXPECT_EQ(xml.size() % 2, 0u);
    // The first LF must directly follow the first CR, which the bare LF after the declaration of
    // the base would not satisfy.
    EXPECT_EQ(xml.find('\n'), xml.find("\r\n") + 1);

    // Without a target nothing is built or read.
    AIXmlHandler none;
    EXPECT_EQ(none.build(nullptr, 0), nullptr);
    FMemoryStream stream;
    EXPECT_FALSE(none.read(&stream, 0));
}

TEST(AIXmlHandlerTest, DocumentsAreReadFromTheirChunkOnlyAndTheirDepthIsBounded)
{
    // An unterminated document followed by other bytes: the bytes behind the
    // chunk are never parsed.
    const std::string head = "<BWFXML><NOTE>in chunk</NOTE><SCENE>cut";
    const std::string tail = "</SCENE></BWFXML>";
    FMemoryStream stream;
    stream.writeRaw((head + tail).data(), static_cast<int64>(head.size() + tail.size()));
    stream.rewind();
    PAttributes target;
    AIXmlHandler handler(&target);
    handler.read(&stream, static_cast<int64>(head.size()));
    EXPECT_FALSE(MediaInfo::has(&target, "AudioScene"));

    // Deep nesting is cut off rather than followed.
    std::string deep = "<BWFXML><NOTE>n</NOTE>";
    // A reader that called itself for every open element would go 100000 calls deep here and could
    // exhaust the stack.
    for (int i = 0; i < 100000; ++i)
        deep += "<A>";
    PAttributes nested;
    readDocument(&nested, deep);
    std::string ixml = "<BWFXML><VELTRAXON><ATTR_LIST>";
    // Attribute lists can nest in themselves too. Each round opens an ATTR and an ATTR_LIST, so 30
    // rounds add 60 levels to the 3 around them.
    for (int i = 0; i < 30; ++i)
        ixml += "<ATTR><TYPE>list</TYPE><NAME>n</NAME><ATTR_LIST>";
    PAttributes lists;
    readDocument(&lists, ixml);
    // Getting here is the check: both reads returned, whatever they answered.
    SUCCEED();
}

TEST(AIXmlHandlerTest, TheHostClassParsesAndComposesBlocks)
{
    // The registrars have to run before an instance is asked for by its interface identifier.
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* made = FHostClasses::getInstance(WzMedia::IXmlHandler::iid);
    ASSERT_NE(made, nullptr);
    auto* handler = static_cast<WzMedia::IXmlHandler*>(made);
    PAttributes target;
    const std::string xml = document("<SCENE>12A</SCENE>");
    EXPECT_EQ(handler->parse(xml.data(), static_cast<int64>(xml.size()), &target), 0);
    EXPECT_EQ(attributeText(&target, "AudioScene"), "12A");
    // A document with another root answers 1. The scene from the first parse has to stay in the
    // target, since the compose below expects it.
    EXPECT_EQ(handler->parse("<x/>", 4, &target), 1);

    void* block = nullptr;
    int64 length = 0;
    // Both the block and the length pointer are required, and leaving out either one answers 2.
    EXPECT_EQ(handler->compose(nullptr, &length, &target), 2);
    EXPECT_EQ(handler->compose(&block, nullptr, &target), 2);
    EXPECT_EQ(handler->compose(&block, &length, &target), 0);
    ASSERT_NE(block, nullptr);
    // The bytes are copied at once, because the next compose overwrites the length.
    const std::string composed(static_cast<const char*>(block), static_cast<size_t>(length));
    EXPECT_EQ(at(composed, "SCENE"), "12A");
    // The composed block is the base of the next one.
    MediaInfo::setNarrowText(&target, "AudioTake", "3", 0);
    // The block pointer and the length work in both directions: they bring in the base and take
    // away the result. A second pointer keeps the old block reachable.
    void* second = block;
    EXPECT_EQ(handler->compose(&second, &length, &target), 0);
    const std::string recomposed(static_cast<const char*>(second), static_cast<size_t>(length));
    EXPECT_EQ(at(recomposed, "TAKE"), "3");
    // The caller owns both blocks. Compose must neither free its base nor return the same block,
    // or this would free memory twice.
    std::free(block);
    std::free(second);
    handler->release();
}
