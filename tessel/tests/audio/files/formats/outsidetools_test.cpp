// Both directions against independent tools: sox, libsndfile's programs and
// libsndfile through Python's soundfile read what we write with the same
// samples, and we read what they write with the samples their own decoders
// give. The fixtures are made here, by the tools, at test time.

#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"

#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

#include <map>

using namespace FormatTesting;

namespace
{

// The path is absolute, so the search path has no say in which sox runs, and the check in SetUp
// looks at the same program that the tests start.
const std::string kSox = "/usr/bin/sox";
const std::string kPython = "/usr/bin/python3";

// Frames that every sample size holds exactly.
std::vector<float> signal(int32 channels, int32 frames)
{
    // The values are whole steps of 1/128 between -100/128 and 99/128, so even 8 bits hold them
    // and full scale is not reached, which keeps rounding and clipping out of the comparisons.
    // Channels are interleaved: a stereo signal begins with -100/128 and -87/128, and its frame 30
    // begins with (210 % 200 - 100) / 128, which is -90/128.
    std::vector<float> values;
    for (int32 i = 0; i < frames; ++i)
        for (int32 c = 0; c < channels; ++c)
            values.push_back(static_cast<float>((7 * i + 13 * c) % 200 - 100) / 128.0f);
    return values;
}

// The first index where the two differ, or -1 (also -2 for other lengths).
long long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // Lengths are compared first, because the loop below indexes b by the size of a. An empty
    // decode against real frames therefore ends here with -2.
    if (a.size() != b.size())
    {
        std::fprintf(stderr, "lengths differ: %zu and %zu\n", a.size(), b.size());
        return -2;
    }
    // The comparison is exact, without a tolerance, since the values of signal survive the
    // conversions unrounded. A NaN counts as a difference, because it is unequal even to itself.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
        {
            std::fprintf(stderr, "at %zu: %.9g and %.9g\n", i, double(a[i]), double(b[i]));
            return static_cast<long long>(i);
        }
    return -1;
}

// Gives the samples as raw floats in the host's byte order and without a header, which is what sox
// takes as type f32. The rate and the channel count have to be told to the reader separately.
std::string bytesOf(const std::vector<float>& values)
{
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4);
}

// Collects what the tests of both directions share: the check for the tools, the decoders, and the
// list of written files that are decoded together at the end of a test.
class OutsideToolsTest : public FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        // The chain stops at the first tool that is not there. The outcome is only kept here, and
        // a test has to assert ready itself before it starts a tool.
        ready = haveTool(kSox.c_str(), "sox (with libsox-fmt-base)") &&
                haveTool("/usr/bin/sndfile-info", "sndfile-programs") &&
                haveTool("/usr/bin/sndfile-metadata-get", "sndfile-programs") &&
                haveTool("/usr/bin/xmllint", "libxml2-utils") && havePythonSoundfile(root);
    }

    // sox's decode, without dither.
    std::vector<float> soxDecode(const std::string& name)
    {
        // The output goes to stdout as headerless floats, so the result can be compared directly
        // with interleaved frames.
        const RunResult result = run({kSox, "-D", at(name), "-t", "f32", "-"}, root);
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        // sox can end with status 0 and still warn about a header or about clipped samples, so a
        // warning counts as a failure too.
        EXPECT_EQ(result.err.find("WARN"), std::string::npos) << name << ": " << result.err;
        return floatsOf(result.out);
    }

    std::vector<float> soundfileDecode(const std::string& name)
    {
        // A name that the decoder did not deliver gives an empty vector through the map's
        // operator, which firstDifference then reports as another length instead of stopping the
        // test.
        return soundfileDecodes(root, {name})[name];
    }

    // sndfile-info's listing; it reports sizes it finds wrong as "should be".
    // Odd sample data with their pad byte are standard RIFF, which
    // libsndfile writes itself and still remarks on.
    std::string soundfileInfo(const std::string& name)
    {
        const RunResult result = run({"/usr/bin/sndfile-info", at(name)}, root);
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        // The remark is cut out of a copy, because it contains "should be" itself and would trip
        // the check below. The caller gets the listing as the tool printed it.
        std::string listing = result.out;
        const std::string oddData = "*** 'data' chunk should be an even number of bytes in length.";
        // Searching from the start again after an erase is enough, as the listing gets shorter
        // with each round and the loop ends when no remark is left.
        for (size_t at = listing.find(oddData); at != std::string::npos; at = listing.find(oddData))
            listing.erase(at, oddData.size());
        EXPECT_EQ(listing.find("should be"), std::string::npos) << name << ":\n" << result.out;
        return result.out;
    }

    // sox decodes float Wave64 files (its own too) as integers, so those are
    // checked against libsndfile only.
    static bool soxDecodes(const std::string& name) { return name.find("f32.w64") == std::string::npos; }

    // sox and sndfile-info on the file; libsndfile's decode is left to
    // expectSoundfileReads, which takes the files of a test together.
    void expectToolsRead(const std::string& name, const std::vector<float>& frames, const char* chunk)
    {
        if (soxDecodes(name))
        {
            EXPECT_EQ(firstDifference(soxDecode(name), frames), -1) << name;
        }
        EXPECT_NE(soundfileInfo(name).find(chunk), std::string::npos) << name;
        // The frames are kept under the file's name for expectSoundfileReads, so a test has to use
        // different names for its files: a second entry with the same name would replace the
        // first.
        written[name] = frames;
    }

    // libsndfile decodes every file that expectToolsRead saw to the frames
    // written into it.
    void expectSoundfileReads()
    {
        // This has to run after the last expectToolsRead of a test. Files that were not noted by
        // then are not decoded by libsndfile, and no expectation would tell.
        std::vector<std::string> names;
        for (const auto& [name, frames] : written)
            names.push_back(name);
        // All names go into one call, so the decoder is not started anew for each file. A file
        // left out of the answer appears as an empty vector below and fails by its length.
        std::map<std::string, std::vector<float>> decoded = soundfileDecodes(root, names);
        for (const auto& [name, frames] : written)
            EXPECT_EQ(firstDifference(decoded[name], frames), -1) << name;
    }

    bool ready = false;
    std::map<std::string, std::vector<float>> written;
};

} // namespace

// The cases cover the three containers with several sample sizes. Some have an odd number of data
// bytes on purpose: u8.wav has 101, and s24.aif and s24.w64 have 99 frames of 3 bytes, or 297, so
// the padding behind the samples is tested as well.
TEST_F(OutsideToolsTest, ToolsReadWhatWeWrite)
{
    ASSERT_TRUE(ready);
    struct Case
    {
        const char* name;
        int32 channels, bits, frames;
        // Text that has to appear in sndfile-info's listing. It need not be a chunk's name: for
        // six.wav it is the channel mask, for f32.aif the compression type.
        const char* chunk;
    } cases[] = {
        {"u8.wav", 1, 8, 101, "data"},   {"s16.wav", 2, 16, 100, "data"}, {"s24.wav", 2, 24, 100, "data"},
        {"f32.wav", 2, 32, 100, "data"}, {"six.wav", 6, 16, 100, "0x3F"}, {"s16.aif", 2, 16, 100, "SSND"},
        {"s24.aif", 1, 24, 99, "SSND"},  {"f32.aif", 2, 32, 100, "fl32"}, {"s16.w64", 2, 16, 100, "data"},
        {"s24.w64", 1, 24, 99, "data"},  {"f32.w64", 2, 32, 100, "data"},
    };
    for (const Case& c : cases)
    {
        const std::vector<float> frames = signal(c.channels, c.frames);
        writeFrames(c.name, c.channels, c.bits, 48000.0f, frames);
        expectToolsRead(c.name, frames, c.chunk);
    }
    // Placed behind the loop so that all eleven files are decoded in one go.
    expectSoundfileReads();
    // Six channels need the extensible format with a speaker mask. 0x3F has the lowest six bits
    // set, one for each channel, which is the 5.1 layout.
    const std::string six = soundfileInfo("six.wav");
    EXPECT_NE(six.find("WAVE_FORMAT_EXTENSIBLE"), std::string::npos);
    EXPECT_NE(six.find("Channel Mask  : 0x3F"), std::string::npos);
}

TEST_F(OutsideToolsTest, BroadcastWavesAndOddChunksForTheTools)
{
    ASSERT_TRUE(ready);
    FNPath* target = path("bwf.wav");
    // The type is set on the path before the AudioFile is made from it, so the file is a broadcast
    // wave from the beginning.
    target->setFileType(ABroadcastChunkHandler::getFileType());
    auto* file = new AudioFile(target, true);
    // Files in this list belong to the fixture. A test that releases one itself has to take it out
    // first.
    files.push_back(file);
    file->setChannels(2);
    file->setSampleSize(24);
    file->setSampleRate(44100.0f);
    file->setNarrowStringInfo("AudioBWFDescription", "Scene 4 take 2", 0);
    file->setNarrowStringInfo("MediaAuthor", "Field Recorder", 0);
    file->setNarrowStringInfo("AudioBWFOrigRef", "USREC0000000001", 2);
    // The date is given as day, month, year and stored as one count of seconds. It comes back from
    // the tool as two separate texts, 2008:05:17 and 10:20:30.
    file->setIntInfo("AudioRecordDate", CmTime(CmDate(17, 5, 2008), 10, 20, 30).getSeconds(), 2);
    // A history of odd length gives an odd broadcast chunk and its pad byte.
    std::string history = "A=PCM,F=44100,W=24,M=stereo,T=test;";
    // The text above has 35 characters, so 176 more make 211. The size is worked out from the
    // text, so editing the text leaves the total odd as long as it stays below 211.
    history += std::string(211 - history.size(), 'x');
    file->setNarrowStringInfo("AudioBWFCodingHistory", history.c_str(), 2);
    file->setOriginTime(2.0);
    file->setChunkEnabled("IXML", true);
    // The umlaut, the ampersand and the angle brackets are there for the XML: written without
    // escaping or in a wrong encoding, they would make the parsers below refuse the chunk.
    file->setWideStringInfo("AudioNotes", u"Ünder & <over>", 0);
    const std::vector<float> frames = signal(2, 77);
    appendFrames(file, frames);
    expectToolsRead("bwf.wav", frames, "bext");

    // The tool's output is searched for each value without regard to order or labels. The history
    // has to be there in full, so a shortened one fails.
    const RunResult meta =
        run({"/usr/bin/sndfile-metadata-get", "--bext-description", "--bext-originator", "--bext-orig-ref",
             "--bext-orig-date", "--bext-orig-time", "--bext-coding-hist", at("bwf.wav")},
            root);
    EXPECT_EQ(meta.status, 0) << meta.err;
    for (const std::string& expected :
         {std::string("Scene 4 take 2"), std::string("Field Recorder"), std::string("USREC0000000001"),
          std::string("2008:05:17"), std::string("10:20:30"), history})
        EXPECT_NE(meta.out.find(expected), std::string::npos) << expected << " in\n" << meta.out;

    // The iXML we wrote parses with xmllint and with Python's expat.
    const std::string bytes = readFile("bwf.wav");
    // The offset is that of the chunk's name. The size follows 4 bytes later and the content 8
    // bytes later, which the two additions below rely on. Without the assertion, a missing chunk
    // would make them wrap around.
    const size_t ixml = findChunk(bytes, "iXML");
    ASSERT_NE(ixml, std::string::npos);
    writeFile("chunk.xml", bytes.substr(ixml + 8, le32(bytes, ixml + 4)));
    EXPECT_EQ(run({"/usr/bin/xmllint", "--noout", at("chunk.xml")}, root).status, 0);
    EXPECT_EQ(run({kPython, scriptPath("expat.py"), at("chunk.xml")}, root).out, "ok\n");

    // 8-bit mono, an odd frame count, then an iXML chunk behind the pad byte.
    AudioFile* odd = writeFrames("odd.wav", 1, 8, 8000.0f, {}, false);
    odd->setChunkEnabled("IXML", true);
    odd->setNarrowStringInfo("AudioScene", "odd", 0);
    const std::vector<float> eight = signal(1, 13);
    appendFrames(odd, eight);
    expectToolsRead("odd.wav", eight, "iXML");
    // Chunks start at even offsets, so 13 bytes of samples need a pad byte before this one. A
    // missing chunk fails here too, since npos is an odd number.
    EXPECT_EQ(findChunk(readFile("odd.wav"), "iXML") % 2, 0u);
    // Reading the scene back shows that our own reader also steps over the pad byte.
    EXPECT_EQ(text(open("odd.wav"), "AudioScene"), "odd");
    expectSoundfileReads();
}

TEST_F(OutsideToolsTest, WeReadWhatSoxWrites)
{
    ASSERT_TRUE(ready);
    struct Case
    {
        const char* name;
        int32 channels;
        // Options for sox's output. The container is not among them, as sox takes it from the
        // extension of the name.
        std::vector<std::string> options;
        int64 sampleSize, sampleFormat;
    } cases[] = {
        {"u8.wav", 1, {"-e", "unsigned-integer", "-b", "8"}, 8, AudioCoding::kUnsigned},
        {"s16.wav", 2, {"-e", "signed-integer", "-b", "16"}, 16, AudioCoding::kSigned},
        {"s24.wav", 2, {"-e", "signed-integer", "-b", "24"}, 24, AudioCoding::kSigned},
        {"s32.wav", 2, {"-e", "signed-integer", "-b", "32"}, 32, AudioCoding::kSigned},
        {"f32.wav", 2, {"-e", "floating-point", "-b", "32"}, 32, AudioCoding::kFloat},
        {"six.wav", 6, {"-e", "signed-integer", "-b", "16"}, 16, AudioCoding::kSigned},
        {"s8.aiff", 1, {"-e", "signed-integer", "-b", "8"}, 8, AudioCoding::kSigned},
        {"s16.aiff", 2, {"-e", "signed-integer", "-b", "16"}, 16, AudioCoding::kSigned},
        {"s24.aiff",
         1,
         {"-e", "signed-integer", "-b", "24", "--comment", "a comment"},
         24,
         AudioCoding::kSigned},
        {"none.aifc", 2, {"-e", "signed-integer", "-b", "16"}, 16, AudioCoding::kSigned},
        {"fl32.aifc", 2, {"-e", "floating-point", "-b", "32"}, 32, AudioCoding::kFloat},
        {"s24.w64", 2, {"-e", "signed-integer", "-b", "24"}, 24, AudioCoding::kSigned},
        {"f32.w64", 1, {"-e", "floating-point", "-b", "32"}, 32, AudioCoding::kFloat},
    };
    for (const Case& c : cases)
    {
        // The raw input is overwritten for each case. With 101 frames, the 8-bit mono files have
        // 101 data bytes and s24.aiff has 303, so they are odd and padded.
        writeFile("input.f32", bytesOf(signal(c.channels, 101)));
        // In sox's command line the options apply to the file named after them. Type, rate and
        // channels therefore describe the headerless input, and the case's own options have to
        // come behind it and before the output's name.
        std::vector<std::string> command = {
            kSox, "-D", "-t", "f32", "-r", "22050", "-c", std::to_string(c.channels), at("input.f32")};
        command.insert(command.end(), c.options.begin(), c.options.end());
        command.push_back(at(c.name));
        const RunResult made = run(command, root);
        ASSERT_EQ(made.status, 0) << c.name << ": " << made.err;
        AudioFile* file = open(c.name);
        ASSERT_EQ(file->getStatus(), AudioFile::kStatusOk) << c.name;
        EXPECT_EQ(file->getSampleSize(), c.sampleSize) << c.name;
        EXPECT_EQ(file->getSampleFormat(), c.sampleFormat) << c.name;
        EXPECT_EQ(file->getSampleRate(), 22050.0f) << c.name;
        EXPECT_EQ(file->getFrameCount(), 101) << c.name;
        const std::vector<float> frames = readFrames(file);
        // The first comparison is with the source, the second with an outside decoder. Together
        // they tell whether a mismatch comes from our reader or from the file that sox made.
        EXPECT_EQ(firstDifference(frames, signal(c.channels, 101)), -1) << c.name;
        EXPECT_EQ(firstDifference(frames, soxDecodes(c.name) ? soxDecode(c.name) : soundfileDecode(c.name)),
                  -1)
            << c.name;
    }
    EXPECT_EQ(text(open("six.wav"), "AudioInfo"), "Configuration: 5.1");
    // Makes sure that the fixture really holds the comment chunk that the reader had to get past.
    EXPECT_NE(readFile("s24.aiff").find("COMT"), std::string::npos);
    // These two bytes are the extensible format tag 0xFFFE in little-endian order. They cannot
    // come from the samples, since each 32-bit value is a multiple of 2^24 and so has three zero
    // bytes.
    EXPECT_NE(readFile("s32.wav").find(std::string("\xFE\xFF", 2)), std::string::npos);
}

TEST_F(OutsideToolsTest, WeReadWhatLibsndfileWrites)
{
    ASSERT_TRUE(ready);
    struct Case
    {
        const char* name;
        const char* format;
        const char* subtype;
        int32 channels, frames;
        // FILE leaves the byte order to the container. LITTLE for an AIFF file gives the sowt
        // variant, which is why that case expects little-endian samples.
        const char* endian;
        int64 sampleSize, sampleFormat, byteOrder;
    } cases[] = {
        {"u8.wav", "WAV", "PCM_U8", 1, 51, "FILE", 8, AudioCoding::kUnsigned, AudioCoding::kLittleEndian},
        {"s16.wav", "WAV", "PCM_16", 2, 50, "FILE", 16, AudioCoding::kSigned, AudioCoding::kLittleEndian},
        {"s24.wav", "WAV", "PCM_24", 2, 50, "FILE", 24, AudioCoding::kSigned, AudioCoding::kLittleEndian},
        {"s32.wav", "WAV", "PCM_32", 2, 50, "FILE", 32, AudioCoding::kSigned, AudioCoding::kLittleEndian},
        {"float.wav", "WAV", "FLOAT", 2, 50, "FILE", 32, AudioCoding::kFloat, AudioCoding::kLittleEndian},
        {"wavex.wav", "WAVEX", "PCM_16", 2, 50, "FILE", 16, AudioCoding::kSigned, AudioCoding::kLittleEndian},
        {"s8.aiff", "AIFF", "PCM_S8", 1, 50, "FILE", 8, AudioCoding::kSigned, AudioCoding::kBigEndian},
        {"s24.aiff", "AIFF", "PCM_24", 2, 50, "FILE", 24, AudioCoding::kSigned, AudioCoding::kBigEndian},
        {"sowt.aiff", "AIFF", "PCM_16", 2, 50, "LITTLE", 16, AudioCoding::kSigned,
         AudioCoding::kLittleEndian},
        {"fl32.aiff", "AIFF", "FLOAT", 2, 50, "FILE", 32, AudioCoding::kFloat, AudioCoding::kBigEndian},
        {"s16.w64", "W64", "PCM_16", 2, 50, "FILE", 16, AudioCoding::kSigned, AudioCoding::kLittleEndian},
        {"float.w64", "W64", "FLOAT", 1, 50, "FILE", 32, AudioCoding::kFloat, AudioCoding::kLittleEndian},
    };
    // One start of Python writes every file, the one with a title too, and one
    // decodes them.
    std::vector<std::vector<std::string>> writes;
    std::vector<std::string> names;
    for (const Case& c : cases)
    {
        // The order of the fields is fixed: name, format, subtype, channels, frames, rate, byte
        // order and, if wanted, a title.
        writes.push_back({c.name, c.format, c.subtype, std::to_string(c.channels), std::to_string(c.frames),
                          "32000", c.endian});
        names.push_back(c.name);
    }
    // An odd data chunk with its pad byte, then the title in a LIST chunk.
    writes.push_back({"titled.wav", "WAV", "PCM_U8", "1", "33", "8000", "FILE", "A title"});
    names.push_back("titled.wav");
    ASSERT_TRUE(soundfileWrite(root, writes));
    std::map<std::string, std::vector<float>> decodes = soundfileDecodes(root, names);
    for (const Case& c : cases)
    {
        AudioFile* file = open(c.name);
        ASSERT_EQ(file->getStatus(), AudioFile::kStatusOk) << c.name;
        EXPECT_EQ(file->getSampleSize(), c.sampleSize) << c.name;
        EXPECT_EQ(file->getSampleFormat(), c.sampleFormat) << c.name;
        EXPECT_EQ(file->getByteOrder(), c.byteOrder) << c.name;
        EXPECT_EQ(file->getFrameCount(), c.frames) << c.name;
        const std::vector<float>& decoded = decodes[c.name];
        EXPECT_EQ(firstDifference(readFrames(file), decoded), -1) << c.name;
        // The script has to produce the same signal as the function above, so a change to the
        // formula there needs the same change in the script.
        EXPECT_EQ(firstDifference(decoded, signal(c.channels, c.frames)), -1) << c.name;
    }
    // Float files bring extra chunks beside the format and the samples. The searches prove that
    // they are present, so the reads above did have to cope with them.
    const std::string floats = readFile("float.wav");
    EXPECT_NE(floats.find("fact"), std::string::npos);
    EXPECT_NE(floats.find("PEAK"), std::string::npos);
    EXPECT_NE(readFile("sowt.aiff").find("sowt"), std::string::npos);
    // libsndfile spells the type in capitals, while sndfile-info lists it as fl32 for the file we
    // write, so the reader has to accept the capitals as well.
    EXPECT_NE(readFile("fl32.aiff").find("FL32"), std::string::npos);

    const std::string bytes = readFile("titled.wav");
    EXPECT_NE(bytes.find("LIST"), std::string::npos);
    AudioFile* odd = open("titled.wav");
    ASSERT_EQ(odd->getStatus(), AudioFile::kStatusOk);
    // The data chunk has 33 bytes and a pad byte, which must not be counted as a 34th frame.
    EXPECT_EQ(odd->getFrameCount(), 33);
    EXPECT_EQ(firstDifference(readFrames(odd), decodes["titled.wav"]), -1);
}

TEST_F(OutsideToolsTest, BroadcastRecordsSetByLibsndfileAndCraftedOddChunks)
{
    ASSERT_TRUE(ready);
    ASSERT_TRUE(soundfileWrite(root, {{"plain.wav", "WAV", "PCM_16", "1", "40", "44100"}}));
    // The tool reads plain.wav and writes bext.wav with the record added. The time reference
    // counts samples, so 88200 at 44100 Hz has to come back as an origin time of 2.0 seconds.
    const RunResult set =
        run({"/usr/bin/sndfile-metadata-set", "--bext-description", "Library take", "--bext-originator",
             "libsndfile", "--bext-orig-ref", "REF42", "--bext-time-ref", "88200", "--bext-coding-hist",
             "A=PCM,F=44100", "--bext-orig-date", "2008-05-17", "--bext-orig-time", "10:20:30",
             at("plain.wav"), at("bext.wav")},
            root);
    ASSERT_EQ(set.status, 0) << set.err;
    AudioFile* file = open("bext.wav");
    ASSERT_EQ(file->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(text(file, "AudioBWFDescription"), "Library take");
    EXPECT_EQ(text(file, "MediaAuthor"), "libsndfile");
    EXPECT_EQ(text(file, "AudioBWFOrigRef"), "REF42");
    EXPECT_EQ(number(file, "AudioOriginTime"), 2.0);
    // The history is searched for the line rather than compared as a whole, so lines added by the
    // library do no harm.
    EXPECT_NE(text(file, "AudioBWFCodingHistory").find("A=PCM,F=44100"), std::string::npos);
    EXPECT_EQ(integer(file, "AudioRecordDate"), int64(CmTime(CmDate(17, 5, 2008), 10, 20, 30).getSeconds()));
    EXPECT_EQ(integer(file, "ChunkBroadast"), 1);
    EXPECT_EQ(firstDifference(readFrames(file), soundfileDecode("bext.wav")), -1);

    // A crafted file with an odd LIST and its pad byte before the format
    // chunk: sox reads it too, so the fixture is sound.
    Bytes chunks;
    chunks.chunk("LIST", "INFOx", true);
    // The fields are PCM, one channel, 8000 Hz, 16000 bytes a second, 2 bytes a frame and 16 bits.
    // They have to agree with each other: 8000 frames of 2 bytes make the 16000.
    chunks.chunk("fmt ", Bytes().u16(1).u16(1).u32(8000).u32(16000).u16(2).u16(16).str());
    Bytes samples;
    for (int i = 0; i < 10; ++i)
        samples.u16(static_cast<uint16>(i * 1000));
    chunks.chunk("data", samples.str());
    // The RIFF size covers the chunks and the four letters WAVE, but not its own 8-byte header.
    // Here the chunks take 14, 24 and 28 bytes with the pad byte, so the size is 70.
    writeFile("crafted.wav", Bytes().id("RIFF").u32(chunks.size() + 4).id("WAVE").raw(chunks.str()).str());
    AudioFile* crafted = open("crafted.wav");
    ASSERT_EQ(crafted->getStatus(), AudioFile::kStatusOk);
    EXPECT_EQ(firstDifference(readFrames(crafted), soxDecode("crafted.wav")), -1);
}
