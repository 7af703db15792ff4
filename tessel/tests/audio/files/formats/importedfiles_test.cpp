// Files as an import meets them: what fails to parse is never offered, what
// is offered reads every frame it claims, and no read, preview or import
// changes a byte of the file. The only write a read makes is the repair of
// our own recording cut off before its header was finished.

#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/wave64filehandler.h"
#include "audio/media/audiofilefactory.h"
#include "base/files/fnpath.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"

#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <tuple>

using namespace FormatTesting;

// Named, as the tests of a folder compile together.
namespace ImportedFiles
{

const std::string kSoxProgram = "/usr/bin/sox";
const std::string kPcmSubFormat("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
const std::string kFloatSubFormat("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);

// A format chunk; `align` 0 takes the one that fits.
std::string fmtChunk(uint16 tag, uint16 channels, uint32 rate, uint16 bits, uint16 align = 0,
                     const std::string* extensionBytes = nullptr)
{
    if (align == 0) align = static_cast<uint16>(channels * ((bits + 7) / 8));
    Bytes bytes;
    bytes.u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
    if (extensionBytes) bytes.u16(extensionBytes->size()).raw(*extensionBytes);
    return bytes.str();
}

std::string extensionBytes(uint16 bits, const std::string& guid)
{
    return Bytes().u16(bits).u32(0).raw(guid).str();
}

std::string riffForm(const std::string& chunks)
{
    return Bytes().id("RIFF").u32(chunks.size() + 4).id("WAVE").raw(chunks).str();
}

std::string waveFile(const std::string& format, const std::string& samples)
{
    return riffForm(Bytes().chunk("fmt ", format).chunk("data", samples).str());
}

// 16-bit samples 0, 100, 200, ...
std::string ramp16(int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.u16(static_cast<uint16>(i * 100));
    return bytes.str();
}

// An 80-bit rate from its ten bytes.
std::string extendedOf(uint16 signAndExponent, uint64 mantissa)
{
    return Bytes(true).u16(signAndExponent).u64(mantissa).str();
}
const std::string kRate8000 = extendedOf(0x400B, 0xFA00000000000000ull);

std::string commonChunk(uint16 channels, uint32 frames, uint16 bits, const std::string& rate,
                        const char* compression = nullptr)
{
    Bytes bytes(true);
    bytes.u16(channels).u32(frames).u16(bits).raw(rate);
    if (compression) bytes.id(compression).u8(0).u8(0);
    return bytes.str();
}

std::string formOf(const char* type, const std::string& chunks)
{
    return Bytes(true).id("FORM").u32(chunks.size() + 4).id(type).raw(chunks).str();
}

std::string aiffFile(const std::string& common, const std::string& samples, const char* type = "AIFF")
{
    return formOf(
        type, Bytes(true).chunk("COMM", common).chunk("SSND", Bytes(true).u32(0).u32(0).raw(samples)).str());
}

} // namespace ImportedFiles

namespace
{

class ImportedFileTest : public FormatTest
{
protected:
    // Whether the import offers the file as a medium.
    bool offered(const std::string& name)
    {
        WzMedia::AudioFileFactory factory;
        FNPath* target = path(name);
        WzMedia::IMedium* medium = factory.createMedium(static_cast<Veltraxon::FUnknown*>(target));
        if (!medium) return false;
        medium->release();
        return true;
    }

    // Everything a user can do with a file without editing it: import it,
    // open it, ask its format, read all its frames plainly and through the
    // block cache (the preview's and the engine's road).
    struct Look
    {
        bool offered = false;
        int32 status = -1;
        int64 frames = -1;
        std::vector<float> samples;
    };
    Look lookAt(const std::string& name)
    {
        Look look;
        look.offered = offered(name);
        AudioFile* file = open(name);
        look.status = file->getStatus();
        look.frames = file->getFrameCount();
        if (look.status == AudioFile::kStatusOk && look.frames > 0)
        {
            look.samples = readFrames(file);
            AudioAccessStream* direct = file->openAccessStream(AudioCoding::kRead | AudioCoding::kDirect);
            EXPECT_NE(direct, nullptr);
            if (direct)
            {
                std::vector<char> bytes(static_cast<size_t>(look.frames * file->getFrameSize()));
                direct->setPosition(0);
                EXPECT_EQ(direct->read(static_cast<int32>(look.frames), bytes.data()), look.frames) << name;
                direct->close();
                direct->destroy();
            }
        }
        return look;
    }

    // Looks at the file and answers whether its bytes stayed as they were.
    Look lookWithoutChange(const std::string& name, const std::string& bytes)
    {
        writeFile(name, bytes);
        const Look look = lookAt(name);
        EXPECT_EQ(readFile(name) == bytes, true) << name << " was changed by reading it";
        return look;
    }

    std::vector<float> soundfileDecode(const std::string& name)
    {
        return soundfileDecodes(root, {name})[name];
    }
};

} // namespace

TEST_F(ImportedFileTest, AIFFThatFailsToParseIsNeverOffered)
{
    using namespace ImportedFiles;
    const std::string samples = ramp16(20);
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"rate0.aif", aiffFile(commonChunk(1, 20, 16, std::string(10, '\0')), samples)},
        {"nan.aif", aiffFile(commonChunk(1, 20, 16, extendedOf(0x7FFF, 0xC000000000000000ull)), samples)},
        {"infinite.aif",
         aiffFile(commonChunk(1, 20, 16, extendedOf(0x7FFF, 0x8000000000000000ull)), samples)},
        {"negative.aif",
         aiffFile(commonChunk(1, 20, 16, extendedOf(0xC00B, 0xFA00000000000000ull)), samples)},
        {"fl64.aifc", aiffFile(commonChunk(1, 10, 64, kRate8000, "fl64"), samples, "AIFC")},
        {"twos.aifc", aiffFile(commonChunk(1, 20, 16, kRate8000, "twos"), samples, "AIFC")},
        {"raw.aifc", aiffFile(commonChunk(1, 40, 8, kRate8000, "raw "), samples, "AIFC")},
        {"ulaw.aifc", aiffFile(commonChunk(1, 40, 16, kRate8000, "ulaw"), samples, "AIFC")},
        {"alaw.aifc", aiffFile(commonChunk(1, 40, 16, kRate8000, "alaw"), samples, "AIFC")},
        {"unknown.aifc", aiffFile(commonChunk(1, 20, 16, kRate8000, "abcd"), samples, "AIFC")},
        {"nosound.aif",
         formOf("AIFF", Bytes(true).chunk("COMM", commonChunk(1, 20, 16, kRate8000)).raw(samples).str())},
        {"bits0.aif", aiffFile(commonChunk(1, 20, 0, kRate8000), samples)},
        {"bits33.aif", aiffFile(commonChunk(1, 5, 33, kRate8000), samples)},
        {"bits64.aif", aiffFile(commonChunk(1, 5, 64, kRate8000), samples)},
        {"channels0.aif", aiffFile(commonChunk(0, 20, 16, kRate8000), samples)},
        {"channels65535.aif", aiffFile(commonChunk(65535, 20, 16, kRate8000), samples)},
    };
    for (const Case& c : cases)
    {
        const Look look = lookWithoutChange(c.name, c.bytes);
        EXPECT_FALSE(look.offered) << c.name;
        EXPECT_NE(look.status, AudioFile::kStatusOk) << c.name;
        EXPECT_EQ(look.frames, 0) << c.name;
    }
    // The same file with a sound rate and coding is offered and reads whole.
    const Look good = lookWithoutChange("good.aif", aiffFile(commonChunk(1, 20, 16, kRate8000), samples));
    EXPECT_TRUE(good.offered);
    EXPECT_EQ(good.status, AudioFile::kStatusOk);
    EXPECT_EQ(good.frames, 20);
    ASSERT_EQ(good.samples.size(), 20u);
    // The bytes of 1900 little-endian (6C 07), read big-endian.
    EXPECT_EQ(good.samples[19], static_cast<float>(int16(0x6C07)) / 32768.0f);
}

TEST_F(ImportedFileTest, WaveCodingsTheConverterCannotReadAreRefusedAtParseTime)
{
    using namespace ImportedFiles;
    const std::string samples(512, '\x11');
    const std::string float64 = extensionBytes(64, kFloatSubFormat);
    const std::string pcm64 = extensionBytes(64, kPcmSubFormat);
    const std::string float16 = extensionBytes(16, kFloatSubFormat);
    struct Case
    {
        const char* name;
        std::string format;
    } cases[] = {
        {"float64.wav", fmtChunk(3, 1, 8000, 64)},
        {"float16.wav", fmtChunk(3, 1, 8000, 16)},
        {"extensible-float64.wav", fmtChunk(0xFFFE, 1, 8000, 64, 0, &float64)},
        {"extensible-float16.wav", fmtChunk(0xFFFE, 1, 8000, 16, 0, &float16)},
        {"extensible-pcm64.wav", fmtChunk(0xFFFE, 1, 8000, 64, 0, &pcm64)},
        {"pcm33.wav", fmtChunk(1, 1, 8000, 33)},
        {"pcm48.wav", fmtChunk(1, 1, 8000, 48)},
        {"pcm64.wav", fmtChunk(1, 2, 8000, 64)},
        {"pcm0.wav", fmtChunk(1, 1, 8000, 0, 2)},
        {"channels0.wav", fmtChunk(1, 0, 8000, 16, 2)},
        {"channels65535.wav", fmtChunk(1, 65535, 8000, 16, 2)},
        {"channels32767.wav", fmtChunk(1, 32767, 8000, 16, 2)},
    };
    for (const Case& c : cases)
    {
        const Look look = lookWithoutChange(c.name, waveFile(c.format, samples));
        EXPECT_FALSE(look.offered) << c.name;
        EXPECT_NE(look.status, AudioFile::kStatusOk) << c.name;
        EXPECT_EQ(look.frames, 0) << c.name;
    }

    // Every integer width from 1 to 32 bits is read, in the container its
    // bytes make.
    for (uint16 bits : {1, 8, 12, 16, 20, 24, 25, 32})
    {
        const std::string name = "pcm" + std::to_string(bits) + ".wav";
        const Look look = lookWithoutChange(name, waveFile(fmtChunk(1, 2, 8000, bits), samples));
        const int64 bytes = (bits + 7) / 8;
        EXPECT_TRUE(look.offered) << name;
        EXPECT_EQ(look.frames, 512 / (2 * bytes)) << name;
        EXPECT_EQ(look.samples.size(), size_t(look.frames * 2)) << name;
    }
}

TEST_F(ImportedFileTest, WideFloatFilesOfOtherProgramsAreRefusedAndTheirOtherCodingsReadExactly)
{
    using namespace ImportedFiles;
    ASSERT_TRUE(havePythonSoundfile(root));
    const std::pair<const char*, const char*> wide[] = {
        {"f64.wav", "WAV"}, {"f64x.wav", "WAVEX"}, {"f64.w64", "W64"}, {"f64.aifc", "AIFF"}};
    const std::tuple<const char*, const char*, const char*> read[] = {
        {"s16x.wav", "WAVEX", "PCM_16"}, {"s24x.wav", "WAVEX", "PCM_24"}, {"s32x.wav", "WAVEX", "PCM_32"},
        {"f32x.wav", "WAVEX", "FLOAT"},  {"u8x.wav", "WAVEX", "PCM_U8"},  {"s32.w64", "W64", "PCM_32"},
        {"f32.w64", "W64", "FLOAT"},     {"s32.aif", "AIFF", "PCM_32"}};
    // One start of Python writes every file and one decodes those we read.
    std::vector<std::vector<std::string>> writes;
    for (const auto& [name, kind] : wide)
        writes.push_back({name, kind, "DOUBLE", "2", "50", "44100"});
    std::vector<std::string> names;
    for (const auto& [name, kind, subtype] : read)
    {
        writes.push_back({name, kind, subtype, "3", "61", "48000"});
        names.push_back(name);
    }
    ASSERT_TRUE(soundfileWrite(root, writes));
    std::map<std::string, std::vector<float>> decoded = soundfileDecodes(root, names);

    // 64-bit floats: refused at parse time in every container.
    for (const auto& [name, kind] : wide)
    {
        const std::string bytes = readFile(name);
        const Look look = lookAt(name);
        EXPECT_FALSE(look.offered) << name;
        EXPECT_NE(look.status, AudioFile::kStatusOk) << name;
        EXPECT_EQ(readFile(name), bytes) << name;
    }
    // The extensible format and Wave64 with the codings the converter reads:
    // the samples libsndfile decodes.
    for (const auto& [name, kind, subtype] : read)
    {
        const std::string bytes = readFile(name);
        const Look look = lookAt(name);
        EXPECT_TRUE(look.offered) << name;
        EXPECT_EQ(look.frames, 61) << name;
        EXPECT_EQ(look.samples, decoded[name]) << name;
        EXPECT_EQ(readFile(name), bytes) << name;
    }
}

TEST_F(ImportedFileTest, FramesAreCountedAsTheReadsTakeThem)
{
    using namespace ImportedFiles;
    // 100 stereo 16-bit frames; the block align says 2, then 8 bytes.
    const std::string samples = ramp16(200);
    const Look right = lookWithoutChange("right.wav", waveFile(fmtChunk(1, 2, 8000, 16), samples));
    ASSERT_EQ(right.frames, 100);
    for (uint16 align : {1, 2, 3, 8, 65535})
    {
        const std::string name = "align" + std::to_string(align) + ".wav";
        const Look look = lookWithoutChange(name, waveFile(fmtChunk(1, 2, 8000, 16, align), samples));
        EXPECT_EQ(look.frames, 100) << name;
        EXPECT_EQ(look.samples, right.samples) << name;
    }
}

TEST_F(ImportedFileTest, AFormatChunkBehindTheDataIsFoundAndNeverPlayed)
{
    using namespace ImportedFiles;
    const std::string samples = ramp16(10);
    const std::string format = fmtChunk(1, 1, 8000, 16);
    const std::string late = riffForm(Bytes().chunk("data", samples).chunk("fmt ", format).str());
    const Look look = lookWithoutChange("late.wav", late);
    EXPECT_TRUE(look.offered);
    EXPECT_EQ(look.frames, 10);
    const Look early = lookWithoutChange("early.wav", waveFile(format, samples));
    EXPECT_EQ(look.samples, early.samples);

    // The same with a chunk in between and in Wave64.
    const std::string between = riffForm(
        Bytes().chunk("data", samples).chunk("LIST", std::string(30, 'x')).chunk("fmt ", format).str());
    EXPECT_EQ(lookWithoutChange("between.wav", between).samples, early.samples);
    auto chunk64 = [](const AUID& id, const std::string& contents)
    {
        uint8 idBytes[16];
        id.getIDBytes(idBytes);
        Bytes bytes;
        bytes.raw(std::string(reinterpret_cast<const char*>(idBytes), 16))
            .u64(contents.size() + 24)
            .raw(contents);
        while (bytes.size() % 8 != 0)
            bytes.u8(0);
        return bytes.str();
    };
    const std::string chunks =
        chunk64(Wave64FileHandler::dataID(), samples) + chunk64(Wave64FileHandler::formatID(), format);
    uint8 riffID[16], waveID[16];
    Wave64FileHandler::riffID().getIDBytes(riffID);
    Wave64FileHandler::waveID().getIDBytes(waveID);
    const std::string w64 = Bytes()
                                .raw(std::string(reinterpret_cast<const char*>(riffID), 16))
                                .u64(chunks.size() + 40)
                                .raw(std::string(reinterpret_cast<const char*>(waveID), 16))
                                .raw(chunks)
                                .str();
    const Look wide = lookWithoutChange("late.w64", w64);
    EXPECT_EQ(wide.frames, 10);
    EXPECT_EQ(wide.samples, early.samples);
}

TEST_F(ImportedFileTest, ReadingADamagedFileNeverWritesIt)
{
    using namespace ImportedFiles;
    const std::string format = fmtChunk(1, 1, 8000, 16);
    const std::string samples = ramp16(10);
    Bytes unknown;
    for (int i = 0; i < 20; ++i)
        unknown.chunk("junk", "ab");
    struct Case
    {
        const char* name;
        std::string bytes;
        int64 frames;
    } cases[] = {
        // The data chunk claims more than the file holds.
        {"short.wav",
         riffForm(Bytes().chunk("fmt ", format).str()) + Bytes().id("data").u32(1000).raw(samples).str(), 10},
        // A streamed file: sizes of 0xFFFFFFFF.
        {"streamed.wav",
         Bytes()
             .id("RIFF")
             .u32(0xFFFFFFFF)
             .id("WAVE")
             .chunk("fmt ", format)
             .id("data")
             .u32(0xFFFFFFFF)
             .raw(samples)
             .str(),
         10},
        // An empty data chunk with chunks behind it holds no samples.
        {"many.wav", riffForm(Bytes().chunk("fmt ", format).chunk("data", "").raw(unknown).str()), 0},
        // AIFF frames past the end of the file.
        {"claims.aif",
         formOf("AIFF", Bytes(true)
                            .chunk("COMM", commonChunk(1, 1000, 16, kRate8000))
                            .chunk("SSND", Bytes(true).u32(0).u32(0).raw(samples))
                            .str()),
         10},
        // A sound chunk that never got its size, someone else's.
        {"unsized.aif",
         formOf("AIFF", Bytes(true).chunk("COMM", commonChunk(1, 0, 16, kRate8000)).str()) +
             Bytes(true).id("SSND").u32(0).u32(0).u32(0).raw(samples).str(),
         10},
    };
    for (const Case& c : cases)
    {
        const Look look = lookWithoutChange(c.name, c.bytes);
        EXPECT_EQ(look.frames, c.frames) << c.name;
        EXPECT_EQ(look.samples.size(), size_t(c.frames)) << c.name;
    }

    // A broadcast file cut short, read only by its owner: opened, read and
    // imported, it stays as it was.
    AudioFile* source = writeFrames("bwf.wav", 1, 16, 8000.0f, {}, false);
    source->setChunkEnabled("BWF", true);
    source->setNarrowStringInfo("AudioBWFDescription", "take", 0);
    appendFrames(source, std::vector<float>(50, 0.25f));
    const std::string whole = readFile("bwf.wav");
    writeFile("locked.wav", whole.substr(0, whole.size() - 40));
    ASSERT_EQ(::chmod(at("locked.wav").c_str(), 0444), 0);
    const std::string before = readFile("locked.wav");
    const Look locked = lookAt("locked.wav");
    EXPECT_TRUE(locked.offered);
    EXPECT_EQ(locked.frames, 30);
    EXPECT_EQ(readFile("locked.wav"), before);
}

TEST_F(ImportedFileTest, AnEditWritesBackEveryFieldItDidNotChange)
{
    using namespace ImportedFiles;
    // A broadcast record as another program writes it: a date with '-', a
    // version 2 record with loudness values, text padded with spaces.
    std::string record(602, '\0');
    record.replace(0, 8, "original");
    record.replace(256, 12, "Recorder    ");
    record.replace(320, 10, "2020-01-02");
    record.replace(330, 8, "03:04:05");
    record[346] = 2;
    record.replace(412, 10, std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 10));
    const std::string samples = ramp16(40);
    // The file is short by 20 frames: the edit writes only what it holds.
    const std::string bytes =
        riffForm(Bytes().chunk("bext", record).chunk("fmt ", fmtChunk(1, 1, 8000, 16)).str()) +
        Bytes().id("data").u32(120).raw(samples).str();
    writeFile("edited.wav", bytes);
    AudioFile* file = open("edited.wav");
    ASSERT_EQ(file->getFrameCount(), 40);
    EXPECT_EQ(readFile("edited.wav"), bytes);
    file->setNarrowStringInfo("AudioBWFDescription", "edited", 0);
    ASSERT_TRUE(file->saveInfo());

    const std::string after = readFile("edited.wav");
    const size_t bext = findChunk(after, "bext") + 8;
    EXPECT_EQ(after.substr(bext, 8), std::string("edited\0\0", 8));
    EXPECT_EQ(after.substr(bext + 256, 32), record.substr(256, 32));
    EXPECT_EQ(after.substr(bext + 320, 18), record.substr(320, 18));
    EXPECT_EQ(after.substr(bext + 346, 2), record.substr(346, 2));
    EXPECT_EQ(after.substr(bext + 412, 190), record.substr(412, 190));
    const size_t data = findChunk(after, "data");
    EXPECT_EQ(le32(after, data + 4), 80u);
    EXPECT_EQ(after.substr(data + 8, 80), samples);

    // The date of the edited record reads back the same.
    AudioFile* back = open("edited.wav");
    EXPECT_EQ(integer(back, "AudioRecordDate"), int64(CmTime(CmDate(2, 1, 2020), 3, 4, 5).getSeconds()));
    EXPECT_EQ(text(back, "AudioBWFDescription"), "edited");
}

TEST_F(ImportedFileTest, OnlyOurOwnCutOffRecordingIsRepairedAndOnlyInItsSizes)
{
    using namespace ImportedFiles;
    ASSERT_TRUE(havePythonSoundfile(root));
    ASSERT_TRUE(haveTool(kSoxProgram.c_str(), "sox"));
    const std::vector<float> frames(2 * 100, 0.5f);
    for (const char* name : {"cut.wav", "cut.aif", "cut.w64"})
    {
        // The provisional header of our writer, then the frames a crash
        // left behind it (and half a frame).
        AudioFile* recording = writeFrames(name, 2, 16, 8000.0f, {}, false);
        AudioAccessStream* access = recording->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
        ASSERT_NE(access, nullptr);
        access->close();
        access->destroy();
        std::string header = readFile(name);
        const std::string body = std::string(400, '\x01') + "\x02\x02";
        writeFile(name, header + body);

        // Read only, it is read but not repaired.
        ASSERT_EQ(::chmod(at(name).c_str(), 0444), 0);
        EXPECT_EQ(lookAt(name).frames, 100) << name;
        EXPECT_EQ(readFile(name), header + body) << name;
        ASSERT_EQ(::chmod(at(name).c_str(), 0644), 0);

        // Writable, the next open repairs the sizes and nothing else.
        const Look look = lookAt(name);
        EXPECT_EQ(look.frames, 100) << name;
        const std::string repaired = readFile(name);
        ASSERT_EQ(repaired.size(), header.size() + body.size()) << name;
        EXPECT_EQ(repaired.substr(header.size()), body) << name;
        size_t differing = 0;
        for (size_t i = 0; i < header.size(); ++i)
            differing += repaired[i] != header[i];
        EXPECT_LE(differing, 12u) << name;
        const std::vector<float> decoded = soundfileDecode(name);
        EXPECT_EQ(decoded.size(), 200u) << name;
        EXPECT_EQ(decoded, look.samples) << name;
        const RunResult sox = run({kSoxProgram, "-D", at(name), "-t", "f32", "-"}, root);
        EXPECT_EQ(sox.status, 0) << name << sox.err;
        EXPECT_EQ(floatsOf(sox.out).size(), 200u) << name;

        // A second open finds nothing to repair.
        lookAt(name);
        EXPECT_EQ(readFile(name), repaired) << name;
    }
}

TEST_F(ImportedFileTest, AnIXMLChunkNeverOverridesTheCodingOfTheHeader)
{
    using namespace ImportedFiles;
    const std::string xml = "<BWFXML><VELTRAXON><ATTR_LIST>"
                            "<ATTR><TYPE>int</TYPE><NAME>AudioSampleSize</NAME><VALUE>12</VALUE></ATTR>"
                            "<ATTR><TYPE>int</TYPE><NAME>MediaFrameCount</NAME><VALUE>99999</VALUE></ATTR>"
                            "<ATTR><TYPE>int</TYPE><NAME>AudioChannels</NAME><VALUE>7</VALUE></ATTR>"
                            "<ATTR><TYPE>string</TYPE><NAME>AudioScene</NAME><VALUE>kept</VALUE></ATTR>"
                            "</ATTR_LIST></VELTRAXON></BWFXML>";
    const std::string samples = ramp16(20);
    const Look look = lookWithoutChange(
        "ixml.wav",
        riffForm(
            Bytes().chunk("fmt ", fmtChunk(1, 1, 8000, 16)).chunk("data", samples).chunk("iXML", xml).str()));
    EXPECT_TRUE(look.offered);
    EXPECT_EQ(look.frames, 20);
    ASSERT_EQ(look.samples.size(), 20u);
    EXPECT_EQ(look.samples[19], 1900.0f / 32768.0f);
    AudioFile* file = open("ixml.wav");
    EXPECT_EQ(file->getSampleSize(), 16);
    EXPECT_EQ(file->getChannels(), 1);
    EXPECT_EQ(text(file, "AudioScene"), "kept");
}
