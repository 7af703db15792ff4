/*
 * Exercises WaveFileHandler in both directions: hand-built RIFF images go in and the resulting
 * attributes are checked, and files written through AudioFile are compared byte by byte. Small
 * builders compose format, acid and whole-file images, including ones the handler would not write
 * itself. Tests that write usually prepare the file without frames, set attributes, and then let
 * an access stream or appended frames produce the header, so attributes that shape the header must
 * be set before that. Assertions on sizes use a data chunk whose size field lies at 40 in the
 * plain 44-byte header.
 */
#include "audio/files/formats/wavefilehandler.h"

#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/files/ffiletype.h"
#include "base/notify/uhostlist.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "base/utilities/cmrational.h"

#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

using namespace FormatTesting;
using Veltraxon::IList;
using WzMedia::IAttributes;

namespace
{

// The length is explicit because the identifier contains zero bytes. The PCM and float sub-formats
// differ only in their first byte, 1 or 3, which equals the plain format tag.
const std::string kPCMGuid("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
// Passed by address to fmt, it is an extension of length 0: the size field is written and the
// chunk has 18 bytes. A null pointer leaves the field out and gives 16.
const std::string kNoExtension;
const std::string kFloatGuid("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);

// The contents of a format chunk.
std::string fmt(uint16 tag, uint16 channels, uint32 rate, uint16 bits, const std::string* extension = nullptr)
{
    // Bits are rounded up to whole bytes, so 65 bits count as 9 bytes. The cast keeps the low 16
    // bits of the product, which matters for the huge channel and bit counts used below.
    const uint16 align = static_cast<uint16>(channels * ((bits + 7) / 8));
    Bytes bytes;
    bytes.u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
    if (extension) bytes.u16(extension->size()).raw(*extension);
    return bytes.str();
}

// The 22 bytes that follow the extension's size field: valid bits (2), speaker mask (4) and
// sub-format (16).
std::string extensible(uint16 bits, uint32 mask, const std::string& guid)
{
    return Bytes().u16(bits).u32(mask).raw(guid).str();
}

// RIFF/WAVE around the chunks, the RIFF size being the length minus 8.
std::string riff(const std::string& chunks)
{
    // The 4 counts "WAVE"; the identifier and the size field are the 8 bytes left out.
    return Bytes().id("RIFF").u32(chunks.size() + 4).id("WAVE").raw(chunks).str();
}

// Gives 24 bytes. The denominator comes before the numerator in the chunk, and the parameters keep
// that order, so 6/8 is passed as 8, 6.
std::string acid(uint32 flags, uint32 root, uint32 beats, uint16 denominator, uint16 numerator, float tempo)
{
    return Bytes().u32(flags).u32(root).f32(0).u32(beats).u16(denominator).u16(numerator).f32(tempo).str();
}

// The count is of 16-bit samples and equals the frames only for mono; 200 of them are 100 stereo
// frames.
std::string sixteenBitFrames(int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.u16(static_cast<uint16>(i * 100));
    return bytes.str();
}

// Gives an empty string when "AudioInfo" is not set, which a test below relies on.
std::string infoText(AudioFile* file)
{
    std::string value;
    MediaInfo::getText(file->getInfo(), "AudioInfo", value);
    return value;
}

std::string waveTypeName(FPath* path)
{
    Veltraxon::String name(path->getFileType().getName());
    name.toMultiByte(65001);
    // A std::string must not be built from a null pointer, so a name without converted text
    // becomes "".
    return name.text8() ? name.text8() : "";
}

class WaveFileTest : public FormatTest
{
protected:
    AudioFile* openBytes(const std::string& name, const std::string& bytes)
    {
        writeFile(name, bytes);
        return open(name);
    }
};

} // namespace

TEST_F(WaveFileTest, ContentDetectionNeedsFifteenBytesAndTellsBroadcastWaves)
{
    // These 12 bytes precede the first chunk's identifier. Three more are enough for "fmt" (15 in
    // all), but "bext" needs its fourth letter, hence 16.
    const std::string head = Bytes().id("RIFF").u32(100).id("WAVE").str();
    struct Case
    {
        std::string bytes;
        FFileType* expected;
    } cases[] = {
        {head + "fmt", &WaveFileHandler::getFileType()},
        {head + "bext", &ABroadcastChunkHandler::getFileType()},
        {head + "bex", nullptr},
        {head + "fm", nullptr},
        {head + "LIST", nullptr},
        {Bytes().id("RIFX").u32(100).id("WAVE").str() + "fmt ", nullptr},
    };
    // Only the first chunk's identifier decides: a RIFF/WAVE head followed by LIST is not
    // detected, although such a file opens by its path in a later test. The file types are
    // compared by address.
    for (const Case& c : cases)
        EXPECT_EQ(WaveFileHandler::detect(c.bytes.data(), static_cast<int32>(c.bytes.size())), c.expected)
            << c.bytes;
    EXPECT_EQ(WaveFileHandler::fileTypeByIndex(0), &WaveFileHandler::getFileType());
    EXPECT_EQ(WaveFileHandler::fileTypeByIndex(1), &ABroadcastChunkHandler::getFileType());
    // Null marks the end of the list, so a caller can count up from 0 until it gets none.
    EXPECT_EQ(WaveFileHandler::fileTypeByIndex(2), nullptr);
    EXPECT_TRUE(WaveFileHandler::isWaveFile(path("a.wav")));
    EXPECT_FALSE(WaveFileHandler::isWaveFile(path("a.qraw")));
}

TEST_F(WaveFileTest, NewHeadersPutTheFirstSampleOnAFourByteBoundary)
{
    // The offsets add up from 12 bytes of RIFF head, 8 + 16 of format and 8 of data header: 44.
    // With an 18-byte float format that would be 46, so a 10-byte chunk is put in front to reach
    // 56. The 40-byte extensible format gives 68. The RIFF size is the offset minus 8, as no
    // frames exist yet.
    struct Case
    {
        const char* name;
        int32 channels;
        int32 bits;
        bool noExtensible;
        uint32 riffHeader;
        uint16 tag;
        int64 dataOffset;
    } cases[] = {
        {"pcm.wav", 2, 16, false, 36, 1, 44},
        {"float.wav", 1, 32, false, 48, 3, 56},
        {"wide.wav", 6, 16, false, 68 - 8, 0xFFFE, 68},
        {"plain-wide.wav", 6, 24, true, 36, 1, 44},
    };
    for (const Case& c : cases)
    {
        AudioFile* file = writeFrames(c.name, c.channels, c.bits, 48000.0f, {}, false);
        // Set before the access stream is created, because creating the stream writes the header
        // and so settles the format tag.
        if (c.noExtensible) MediaInfo::setInt(&file->getAttributes(), "NoWaveExtensibleFormat", 1, 0);
        AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(file->getHandler()->getDataOffset(), c.dataOffset) << c.name;
        access->close();
        access->destroy();
        const std::string bytes = readFile(c.name);
        // Opened and closed without frames, the file is exactly its header, ending with a data
        // chunk of size 0.
        EXPECT_EQ(bytes.size(), size_t(c.dataOffset)) << c.name;
        EXPECT_EQ(le32(bytes, 4), c.riffHeader) << c.name;
        const size_t format = findChunk(bytes, "fmt ");
        ASSERT_NE(format, std::string::npos);
        EXPECT_EQ(numberAt(bytes, format + 8, 2), c.tag) << c.name;
        EXPECT_EQ(bytes.substr(bytes.size() - 8), Bytes().id("data").u32(0).str()) << c.name;
    }
    // The extensible chunk: valid bits, mask 0x3F for 5.1 and the PCM sub-format.
    const std::string wide = readFile("wide.wav");
    const size_t format = findChunk(wide, "fmt ");
    // 40 is 16 bytes of basic format, 2 of extension size and 22 of extension. Counted from the
    // chunk's start, with its 8-byte header, the extension size is at 24, the valid bits at 26,
    // the mask at 28 and the sub-format at 32.
    EXPECT_EQ(le32(wide, format + 4), 40u);
    EXPECT_EQ(numberAt(wide, format + 24, 2), 22u);
    EXPECT_EQ(numberAt(wide, format + 26, 2), 16u);
    EXPECT_EQ(le32(wide, format + 28), 0x3Fu);
    EXPECT_EQ(wide.substr(format + 32, 16), kPCMGuid);
    // Tag 3 comes with a "Fake" chunk of 2 bytes.
    const std::string floating = readFile("float.wav");
    // Offset 12 is directly behind "WAVE", so the filler has to be the first chunk.
    EXPECT_EQ(floating.substr(12, 10), Bytes().id("Fake").u32(2).u16(0).str());

    // 32 bits are always float; six float channels get the float sub-format.
    AudioFile* integer32 = writeFrames("int32.wav", 6, 32, 48000.0f, {}, false);
    // The request for signed integers does not survive writing: the format reads back as float.
    // Twelve values are two frames of six channels.
    integer32->setSampleFormat(AudioCoding::kSigned);
    appendFrames(integer32, std::vector<float>(12, 0.25f));
    EXPECT_EQ(integer32->getSampleFormat(), AudioCoding::kFloat);
    const std::string bytes = readFile("int32.wav");
    EXPECT_EQ(bytes.substr(findChunk(bytes, "fmt ") + 32, 16), kFloatGuid);
}

TEST_F(WaveFileTest, PaddedAndUnpaddedOddChunksBothRead)
{
    const std::string frames = sixteenBitFrames(4);
    // "INFOa" has 5 bytes, so the format chunk starts at 26 with the pad byte and at 25 without
    // it. The reader has to find it at either place, and the sample rate of 8000 shows that it
    // did.
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        // An odd LIST and its pad byte before the format chunk.
        {"padded.wav",
         riff(Bytes().chunk("LIST", "INFOa", true).chunk("fmt ", fmt(1, 1, 8000, 16)).chunk("data", frames))},
        // The same without the pad byte.
        {"unpadded.wav",
         riff(
             Bytes().chunk("LIST", "INFOa", false).chunk("fmt ", fmt(1, 1, 8000, 16)).chunk("data", frames))},
        // A "Fake" of 2 bytes as this handler writes it.
        {"fake.wav", riff(Bytes()
                              .chunk("Fake", std::string(2, '\0'))
                              .chunk("fmt ", fmt(3, 1, 8000, 32, &kNoExtension))
                              .chunk("data", frames))},
    };
    for (const Case& c : cases)
    {
        AudioFile* file = openBytes(c.name, c.bytes);
        EXPECT_EQ(file->getStatus(), AudioFile::kStatusOk) << c.name;
        EXPECT_EQ(file->getSampleRate(), 8000.0f) << c.name;
    }
    EXPECT_EQ(open("padded.wav")->getFrameCount(), 4);
    // The 8 data bytes are four 16-bit samples, but as 32-bit float mono they are two frames.
    EXPECT_EQ(open("fake.wav")->getFrameCount(), 2);
    EXPECT_EQ(open("fake.wav")->getSampleFormat(), AudioCoding::kFloat);
    // An odd data chunk (8-bit mono) followed by its pad and an iXML chunk.
    const std::string odd = riff(Bytes()
                                     .chunk("fmt ", fmt(1, 1, 8000, 8))
                                     .chunk("data", "\x80\x81\x82")
                                     .chunk("iXML", "<BWFXML><SCENE>9</SCENE></BWFXML>")
                                     .str());
    AudioFile* eight = openBytes("odd.wav", odd);
    // The pad byte must not count as a fourth sample, and yet it has to be stepped over to reach
    // the iXML chunk.
    EXPECT_EQ(eight->getFrameCount(), 3);
    EXPECT_EQ(text(eight, "AudioScene"), "9");
    EXPECT_EQ(eight->getSampleFormat(), AudioCoding::kUnsigned);
}

TEST_F(WaveFileTest, FormatTagsDecideTheCodingOrRefuseTheFile)
{
    const std::string frames(64, '\0');
    const std::string pcm32 = extensible(32, 0x3, kPCMGuid);
    const std::string float32 = extensible(32, 0x3, kFloatGuid);
    const std::string foreignGuid = extensible(16, 0x3, std::string(16, '\x42'));
    const std::string longExtension(70, '\0');
    const std::string mp3Extension("\x01\x02\x03\x04", 4);
    // A refused file either names a codec that could decode it (foreign sub-format, tag 0x55) or
    // is invalid in itself (rate 0, too many bits, a 4-byte format chunk) and gets no codec flag.
    // The sample size and format columns are compared only for readable rows. The tag 0 row has 14
    // bytes and so no bits field, and reads as 8-bit unsigned.
    struct Case
    {
        const char* name;
        std::string format;
        bool readable;
        int64 sampleSize;
        int64 sampleFormat;
        bool needsCodec;
    } cases[] = {
        {"tag0.wav", Bytes().u16(0).u16(1).u32(8000).u32(8000).u16(1).str(), true, 8, AudioCoding::kUnsigned,
         false},
        {"int32.wav", fmt(1, 2, 8000, 32), true, 32, AudioCoding::kSigned, false},
        {"ext-int32.wav", fmt(0xFFFE, 2, 8000, 32, &pcm32), true, 32, AudioCoding::kSigned, false},
        {"ext-float.wav", fmt(0xFFFE, 2, 8000, 32, &float32), true, 32, AudioCoding::kFloat, false},
        {"ext-long.wav", fmt(0xFFFE, 2, 8000, 32, &longExtension), true, 32, AudioCoding::kFloat, false},
        {"ext-foreign.wav", fmt(0xFFFE, 2, 8000, 16, &foreignGuid), false, 16, -1, true},
        {"mp3.wav", fmt(0x55, 2, 8000, 16, &mp3Extension), false, 16, -1, true},
        {"rate0.wav", fmt(1, 2, 0, 16), false, 16, -1, false},
        // Integers wider than 32 bits have no conversion, and samples wider
        // than 64 bits made frames of megabytes.
        {"bits64.wav", fmt(1, 2, 8000, 64), false, 64, -1, false},
        {"bits65.wav", fmt(1, 2, 8000, 65), false, 65, -1, false},
        {"bits29811.wav", fmt(1, 17154, 8000, 29811), false, 29811, -1, false},
        {"short-fmt.wav", std::string("\x01\x00\x02\x00", 4), false, 16, -1, false},
    };
    AudioFile* mp3File = nullptr;
    for (const Case& c : cases)
    {
        AudioFile* file = openBytes(c.name, riff(Bytes().chunk("fmt ", c.format).chunk("data", frames)));
        // Kept for the checks of the extra bytes after the loop.
        if (std::string(c.name) == "mp3.wav") mp3File = file;
        EXPECT_EQ(file->getStatus() == AudioFile::kStatusOk, c.readable) << c.name;
        EXPECT_EQ((file->getFileFlags() & AudioFile::kNeedsCodec) != 0, c.needsCodec) << c.name;
        if (c.readable)
        {
            EXPECT_EQ(file->getSampleSize(), c.sampleSize) << c.name;
            EXPECT_EQ(file->getSampleFormat(), c.sampleFormat) << c.name;
        }
        if (c.needsCodec)
        {
            // The cast checks nothing at run time; the key's name is what promises the type. For a
            // foreign sub-format the tag stays 0xFFFE, as the plain tag says no more than
            // "extensible".
            auto* codec = static_cast<CodecAttributes*>(file->getObjectInfo("Codec Attributes"));
            ASSERT_NE(codec, nullptr) << c.name;
            EXPECT_EQ(codec->getFormatTag(), std::string(c.name) == "mp3.wav" ? 0x55 : 0xFFFE);
        }
    }
    ASSERT_NE(mp3File, nullptr);
    auto* mp3 = static_cast<CodecAttributes*>(mp3File->getObjectInfo("Codec Attributes"));
    ASSERT_NE(mp3, nullptr);
    // The bytes behind the extension's size field are kept for the codec, without the size field
    // itself.
    EXPECT_EQ(mp3->getExtraSize(), 4);
    EXPECT_EQ(std::string(mp3->getExtraBytes().begin(), mp3->getExtraBytes().end()), mp3Extension);
    // A clone has to carry the extra bytes too; they are compared by content.
    CmRef<CodecAttributes> copy(static_cast<CodecAttributes*>(mp3->clone()));
    EXPECT_EQ(copy->getExtraBytes(), mp3->getExtraBytes());

    // A 5.1 mask names the configuration; a mask that does not fit the
    // channels gives the default speakers.
    const std::string fiveOne = extensible(16, 0x3F, kPCMGuid);
    AudioFile* surround = openBytes(
        "51.wav", riff(Bytes().chunk("fmt ", fmt(0xFFFE, 6, 8000, 16, &fiveOne)).chunk("data", frames)));
    EXPECT_EQ(infoText(surround), "Configuration: 5.1");
    ASpeakerArrangement speakers;
    surround->getSpeakerArrangement(speakers);
    EXPECT_EQ(speakers.getChannelMask(), 0x3Fu);
    // Two speaker bits cannot place six channels. The channel count from the format chunk wins,
    // and no configuration text is given.
    const std::string wrongMask = extensible(16, 0x3, kPCMGuid);
    AudioFile* misfit =
        openBytes("misfit.wav",
                  riff(Bytes().chunk("fmt ", fmt(0xFFFE, 6, 8000, 16, &wrongMask)).chunk("data", frames)));
    EXPECT_EQ(misfit->getChannels(), 6);
    EXPECT_EQ(infoText(misfit), "");
}

TEST_F(WaveFileTest, AcidAndSliceChunksGiveMusicalAttributes)
{
    const std::string data =
        Bytes().chunk("fmt ", fmt(1, 1, 44100, 16)).chunk("data", sixteenBitFrames(10)).str();
    // Flag 2 makes the root note count: 48 and 60 both give 0, and 47 gives -1. Beats are stored
    // in units of the denominator, so 24 beats in 6/8 become 24 * 8 / 4 = 48, which is 48 / 6 = 8
    // bars. Nine beats in 4/4 are 2 bars and 1 beat. A numerator of 0 falls back to 4/4 for the
    // signature but still shows as 0/4 in the text. The tempo of 500 is not taken over, and the
    // text then says 120.
    struct Case
    {
        const char* name;
        std::string acidChunk;
        int64 beats;
        double tempo;
        int64 numerator, denominator;
        int64 rootKey;
        const char* info;
    } cases[] = {
        {"68.wav", acid(0, 60, 24, 8, 6, 100.0f), 48, 100.0, 6, 8, -999, "ACID: 6/8 - 100 bpm- 8 bars"},
        {"none.wav", acid(2, 48, 7, 4, 0, 500.0f), 7, -999.0, 4, 4, 0, "ACID: 0/4 - 120 bpm"},
        {"rest.wav", acid(2, 47, 9, 4, 4, 90.5f), 9, 90.5, 4, 4, -1, "ACID: 4/4 - 90.5 bpm- 2 bars+ 1 beats"},
        {"onebar.wav", acid(2, 60, 3, 4, 3, 120.0f), 3, 120.0, 3, 4, 0, "ACID: 3/4 - 120 bpm- 1 bar"},
    };
    for (const Case& c : cases)
    {
        AudioFile* file = openBytes(c.name, riff(data + Bytes().chunk("acid", c.acidChunk).str()));
        ASSERT_EQ(file->getStatus(), AudioFile::kStatusOk) << c.name;
        EXPECT_EQ(integer(file, "TempoSync"), 1) << c.name;
        EXPECT_EQ(integer(file, "MusicalBeats"), c.beats) << c.name;
        // 90.5 and the other tempos fit a 32-bit float exactly, so widening them to double allows
        // an exact comparison.
        EXPECT_EQ(number(file, "MusicalTempo"), c.tempo) << c.name;
        EXPECT_EQ(integer(file, "MusicalRootKey"), c.rootKey) << c.name;
        auto* signature = static_cast<CmRational*>(file->getObjectInfo("MusicalSignature"));
        ASSERT_NE(signature, nullptr);
        EXPECT_EQ(signature->getNumerator(), c.numerator) << c.name;
        EXPECT_EQ(signature->getDenominator(), c.denominator) << c.name;
        EXPECT_EQ(infoText(file), c.info) << c.name;
    }

    // Slices: in use and not of kind 1, and only after an acid chunk.
    auto entry = [](uint32 kind, uint32 position, uint32 inUse)
    { return Bytes().u32(kind).u32(0).u32(position).u32(0).u32(inUse).u32(0).u16(0).u16(0).u32(0).str(); };
    // A 28-byte head with the count at 4, then the entries. The second has kind 1 and the third is
    // not in use, so positions 100 and 400 remain. In-use is tested against zero, as the value 5
    // counts too.
    const std::string slices = Bytes()
                                   .u32(0)
                                   .u32(4)
                                   .zeros(20)
                                   .raw(entry(0, 100, 1))
                                   .raw(entry(1, 200, 1))
                                   .raw(entry(0, 300, 0))
                                   .raw(entry(2, 400, 5))
                                   .str();
    AudioFile* sliced =
        openBytes("sliced.wav",
                  riff(data + Bytes().chunk("acid", acid(0, 0, 4, 4, 4, 120)).chunk("strc", slices).str()));
    IList* markers = MediaInfo::queryObject<IList>(sliced->getInfo(), "AudioHitpointList");
    ASSERT_NE(markers, nullptr);
    ASSERT_EQ(markers->getCount(), 2);
    void* answer = nullptr;
    // queryInterface hands out a counted reference, so each answer is released below, before the
    // list it came from.
    markers->getAt(1)->queryInterface(IAttributes::iid, &answer);
    double start = 0.0, end = 0.0, weight = 0.0;
    MediaInfo::getFloat(static_cast<IAttributes*>(answer), "AudioMarkerStart", start);
    MediaInfo::getFloat(static_cast<IAttributes*>(answer), "AudioMarkerEnd", end);
    MediaInfo::getFloat(static_cast<IAttributes*>(answer), "AudioMarkerWeight", weight);
    EXPECT_EQ(start, 400.0);
    EXPECT_EQ(end, -1.0);
    EXPECT_EQ(weight, 0.5);
    static_cast<IAttributes*>(answer)->release();
    markers->release();

    // A changed rate rescales the slices; an end of -1 stays.
    sliced->setSampleRate(22050.0f);
    // The list is queried again, as the earlier reference has been released.
    markers = MediaInfo::queryObject<IList>(sliced->getInfo(), "AudioHitpointList");
    markers->getAt(1)->queryInterface(IAttributes::iid, &answer);
    MediaInfo::getFloat(static_cast<IAttributes*>(answer), "AudioMarkerStart", start);
    MediaInfo::getFloat(static_cast<IAttributes*>(answer), "AudioMarkerEnd", end);
    EXPECT_EQ(start, 200.0);
    EXPECT_EQ(end, -1.0);
    static_cast<IAttributes*>(answer)->release();
    markers->release();

    // A slice chunk before any acid chunk, or claiming more entries than it
    // holds, gives what is there.
    AudioFile* early = openBytes("early.wav", riff(data + Bytes().chunk("strc", slices).str()));
    EXPECT_FALSE(MediaInfo::has(early->getInfo(), "AudioHitpointList"));
    // The chunk claims a million entries and holds one of 32 bytes; the chunk's length has to
    // bound the loop.
    const std::string overclaimed = Bytes().u32(0).u32(1000000).zeros(20).raw(entry(0, 100, 1)).str();
    AudioFile* greedy = openBytes(
        "greedy.wav",
        riff(data + Bytes().chunk("acid", acid(0, 0, 4, 4, 4, 120)).chunk("strc", overclaimed).str()));
    IList* one = MediaInfo::queryObject<IList>(greedy->getInfo(), "AudioHitpointList");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getCount(), 1);
    one->release();
}

TEST_F(WaveFileTest, FramesRoundTripInEveryCoding)
{
    // Multiples of 1/64 between -0.78125 and 0.75, different in the two channels so that swapped
    // channels would show. 16 bits and more hold them within 1e-6; 8 bits are allowed one step of
    // 1/128.
    std::vector<float> stereo;
    for (int i = 0; i < 50; ++i)
        stereo.insert(stereo.end(), {static_cast<float>(i - 25) / 32.0f, static_cast<float>(25 - i) / 64.0f});
    for (const int32 bits : {8, 16, 24, 32})
    {
        const std::string name = "round" + std::to_string(bits) + ".wav";
        writeFrames(name, 2, bits, 44100.0f, stereo);
        AudioFile* back = open(name);
        ASSERT_EQ(back->getStatus(), AudioFile::kStatusOk) << bits;
        EXPECT_EQ(back->getFrameCount(), 50) << bits;
        EXPECT_EQ(back->getSampleSize(), bits);
        const std::vector<float> frames = readFrames(back);
        ASSERT_EQ(frames.size(), stereo.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_NEAR(frames[i], stereo[i], bits == 8 ? 1.0 / 128 : 1e-6) << bits << " at " << i;
        const std::string bytes = readFile(name);
        // The RIFF size must match the file's length after finishing, whatever the sample size.
        EXPECT_EQ(le32(bytes, 4), bytes.size() - 8) << bits;
    }
}

TEST_F(WaveFileTest, FinishingPatchesSizesAndReplacesTheIXMLChunk)
{
    // A file with an old iXML chunk after the data: without "ChunkIXML" it
    // becomes a filler of spaces.
    const std::string old = "<BWFXML><NOTE>old</NOTE></BWFXML>";
    const std::string bytes = riff(
        Bytes().chunk("fmt ", fmt(1, 1, 8000, 16)).chunk("data", sixteenBitFrames(4)).chunk("iXML", old));
    writeFile("old.wav", bytes);
    AudioFile* file = open("old.wav");
    ASSERT_EQ(file->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(text(file, "AudioNotes"), "old");
    // Only the permission to write the chunk goes; the attributes read from it are separate keys.
    file->removeInfo("ChunkIXML");
    ASSERT_TRUE(file->getHandler()->writeInfo());
    std::string after = readFile("old.wav");
    const size_t filler = findChunk(after, "Fake");
    ASSERT_NE(filler, std::string::npos);
    // The old text is 33 bytes long and must be overwritten completely, so that none of it stays
    // in the file.
    EXPECT_EQ(after.substr(filler + 8, old.size()), std::string(old.size(), ' '));
    EXPECT_EQ(findChunk(after, "iXML"), std::string::npos);

    // With "ChunkIXML" a new chunk goes into the filler (it fits) or the end.
    file->setNarrowStringInfo("AudioScene", "42", 0);
    file->setChunkEnabled("IXML", true);
    ASSERT_TRUE(file->getHandler()->writeInfo());
    after = readFile("old.wav");
    // Holds whether the chunk went into the filler or made the file longer.
    EXPECT_EQ(le32(after, 4), after.size() - 8);
    AudioFile* again = open("old.wav");
    ASSERT_EQ(again->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(text(again, "AudioScene"), "42");
    EXPECT_EQ(again->getFrameCount(), 4);

    // Finishing a file of 0 frames writes the header length back.
    AudioFile* empty = writeFrames("empty.wav", 1, 16, 8000.0f, {});
    (void)empty;
    const std::string emptyBytes = readFile("empty.wav");
    // 36 is the 44-byte header minus 8, and the data size at 40 stays 0.
    EXPECT_EQ(le32(emptyBytes, 4), 36u);
    EXPECT_EQ(le32(emptyBytes, 40), 0u);
}

TEST_F(WaveFileTest, DataOf4GiBOrMoreCannotBeFinished)
{
    AudioFile* file = writeFrames("big.wav", 1, 16, 8000.0f, std::vector<float>(4, 0.5f));
    // The header is patched in a memory copy, so the test needs no file of 4 GiB.
    FMemoryStream stream;
    const std::string bytes = readFile("big.wav");
    stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    // 2^31 frames of 2 bytes are 2^32 bytes, one more than a 32-bit size field can state.
    file->setFrameCount(int64(1) << 31);
    EXPECT_FALSE(file->getHandler()->updateHeader(&stream));
    const std::string patched(static_cast<const char*>(stream.getData()),
                              static_cast<size_t>(stream.getSize()));
    // The failed call still leaves defined sizes: a data size of 0 and, below, the RIFF size of a
    // bare header.
    EXPECT_EQ(le32(patched, 40), 0u);
    // The RIFF size is still written.
    EXPECT_EQ(le32(patched, 4), 36u);
}

TEST_F(WaveFileTest, CutOffRecordingsAndShortFilesKeepTheFramesPresent)
{
    // A recording cut off before finishing: the provisional header its
    // writer left, and the frames behind it.
    AudioFile* recording = writeFrames("cut.wav", 2, 16, 8000.0f, {}, false);
    // Opening and closing the stream without frames leaves the provisional header on disk, with
    // both sizes as if the file were empty.
    AudioAccessStream* access = recording->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    ASSERT_NE(access, nullptr);
    access->close();
    access->destroy();
    const std::string provisional = readFile("cut.wav") + sixteenBitFrames(200);
    EXPECT_EQ(le32(provisional, 4), 36u);
    EXPECT_EQ(le32(provisional, 40), 0u);
    writeFile("recorded.wav", provisional);
    AudioFile* reopened = open("recorded.wav");
    EXPECT_EQ(reopened->getStatus(), AudioFile::kStatusOk);
    // 200 samples of 2 bytes are 400 bytes, or 100 stereo frames, although the header states 0.
    // The count comes from the file's length.
    EXPECT_EQ(reopened->getFrameCount(), 100);
    // The corrected header was written at once.
    const std::string repaired = readFile("recorded.wav");
    EXPECT_EQ(le32(repaired, 40), 400u);
    EXPECT_EQ(le32(repaired, 4), repaired.size() - 8);

    // A data chunk that claims more than the file holds.
    const std::string claims = riff(Bytes().chunk("fmt ", fmt(1, 1, 8000, 16)).str()) +
                               Bytes().id("data").u32(1000).raw(sixteenBitFrames(10)).str();
    AudioFile* shortFile = openBytes("short.wav", claims);
    EXPECT_EQ(shortFile->getFrameCount(), 10);

    // Unlike the size of 0 above, a size that is too large is left as it was; the frames are
    // limited in memory only.
    EXPECT_EQ(le32(readFile("short.wav"), 40), 1000u);

    // A data size of 0 and then 20 unknown chunks: the chunks are no samples.
    Bytes unknown;
    // Each chunk takes 10 bytes. Taken for samples, the 200 bytes would give 100 frames, so a data
    // size of 0 may be corrected only when no chunks follow.
    for (int i = 0; i < 20; ++i)
        unknown.chunk("junk", "ab");
    const std::string many =
        Bytes().raw(riff(Bytes().chunk("fmt ", fmt(1, 1, 8000, 16)).chunk("data", "").raw(unknown))).str();
    AudioFile* counted = openBytes("many.wav", many);
    EXPECT_EQ(counted->getFrameCount(), 0);
}

TEST_F(WaveFileTest, BroadcastTypesCarryTheRecord)
{
    FNPath* target = path("broadcast.wav");
    // The type is set on the path before the AudioFile is made from it; the .wav name alone would
    // give the plain type.
    target->setFileType(ABroadcastChunkHandler::getFileType());
    auto* file = new AudioFile(target, true);
    // Built directly instead of through the fixture's open, so it has to be added to the fixture's
    // list by hand.
    files.push_back(file);
    file->setChannels(1);
    file->setSampleSize(16);
    file->setSampleRate(44100.0f);
    file->setNarrowStringInfo("AudioBWFDescription", "A take", 0);
    file->setOriginTime(2.0);
    appendFrames(file, std::vector<float>(3, 0.5f));
    const std::string bytes = readFile("broadcast.wav");
    // The broadcast chunk has to come first, directly behind "WAVE", because content detection
    // looks there for it.
    EXPECT_EQ(bytes.substr(12, 4), "bext");
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);

    AudioFile* back = open("broadcast.wav");
    ASSERT_EQ(back->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(text(back, "AudioBWFDescription"), "A take");
    EXPECT_EQ(number(back, "AudioOriginTime"), 2.0);
    EXPECT_EQ(integer(back, "ChunkBroadast"), 1);
    // The path was opened by its .wav name, so the broadcast type can only come from the chunk
    // found while reading.
    EXPECT_EQ(waveTypeName(back->getPath()), "Broadcast Wave File");
    EXPECT_EQ(text(back, "FileType"), "Broadcast Wave File");
    EXPECT_EQ(back->getFrameCount(), 3);

    // A plain type with "ChunkBroadast" switches to the broadcast type; the
    // keys the plain type cannot carry are dropped for it.
    AudioFile* plain = writeFrames("plain.wav", 1, 16, 44100.0f, {}, false);
    // Enabled before any frames are appended, so the type can still change before the header is
    // written.
    plain->setChunkEnabled("BWF", true);
    appendFrames(plain, std::vector<float>(2, 0.0f));
    EXPECT_EQ(waveTypeName(plain->getPath()), "Broadcast Wave File");
    AudioFile* other = open("other.wav", true);
    other->setNarrowStringInfo("AudioBWFDescription", "x", 0);
    other->setChunkEnabled("BWF", true);
    // No header is written for this file, so its type is still the plain one and both keys are
    // dropped.
    other->getHandler()->removeUnsupportedInfo();
    EXPECT_FALSE(other->hasInfo("AudioBWFDescription"));
    EXPECT_FALSE(other->hasInfo("ChunkBroadast"));
}

TEST_F(WaveFileTest, CopiesCarryTheMusicalKeys)
{
    AudioFile* source = open("source.wav", true);
    source->setIntInfo("MusicalBeats", 16, 0);
    source->setIntInfo("TempoSync", 1, 0);
    auto* signature = new CmRational(3, 4);
    source->setObjectInfo("MusicalSignature", signature, 0);
    // The source keeps its own reference, so the one from new is given back here. The object is
    // still read through the source below.
    signature->releaseRef();
    AudioFile* copy = open("copy.wav", true);
    copy->takeOverFormat(source, false);
    EXPECT_EQ(integer(copy, "MusicalBeats"), 16);
    EXPECT_EQ(integer(copy, "TempoSync"), 1);
    auto* copied = static_cast<CmRational*>(copy->getObjectInfo("MusicalSignature"));
    ASSERT_NE(copied, nullptr);
    // The copy needs a signature object of its own; a shared one would let a change in one file
    // reach the other.
    EXPECT_NE(copied, source->getObjectInfo("MusicalSignature"));
    EXPECT_EQ(copied->getNumerator(), 3);
}
