// Files cut short and files with flipped bytes: every reader either reads
// them or refuses them cleanly (the sanitizers of the debug build watch), and
// reading their frames or finishing them again stays inside the file.

#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/files/formats/wave64filehandler.h"
#include "base/notify/uhostlist.h"

#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

#include <random>

using namespace FormatTesting;

namespace
{

// Supplies the two halves of each test: one method makes an intact file and returns its bytes, the
// other stores a damaged copy and takes it through opening, reading and finishing. The tests
// between them only decide which bytes to damage.
class DamagedFileTest : public FormatTest
{
protected:
    // A file of the format with every kind of chunk its handler reads.
    std::string richFile(const std::string& name)
    {
        // The file type is set on the path before the file is made from it, so that the WAV file
        // gets the broadcast handler.
        FNPath* target = path(name);
        if (name.find(".wav") != std::string::npos)
            target->setFileType(ABroadcastChunkHandler::getFileType());
        auto* file = new AudioFile(target, true);
        files.push_back(file);
        file->setChannels(2);
        file->setSampleSize(16);
        file->setSampleRate(44100.0f);
        file->setNarrowStringInfo("AudioBWFDescription", "damaged", 0);
        file->setChunkEnabled("BWF", true);
        file->setChunkEnabled("IXML", true);
        file->setNarrowStringInfo("AudioScene", "1", 0);
        file->setIntInfo("MusicalBeats", 8, 0);
        // The limit comes first and leaves room for exactly the two regions added after it.
        file->setRegionLimit(2);
        file->addRegion(1, 5);
        file->addRegion(6, 9);
        Veltraxon::IList* slices = MediaInfo::newObjectList();
        WzMedia::IAttributes* slice = MediaInfo::newAttributeSet();
        MediaInfo::setFloat(slice, "AudioMarkerStart", 0, 0);
        MediaInfo::setFloat(slice, "AudioMarkerEnd", 4, 0);
        slices->add(slice);
        slice->release();
        // The slice list goes only into the AIFF file, but the list is released for each format
        // because it is created for each.
        if (name.find(".aif") != std::string::npos)
            MediaInfo::setObject(&file->getAttributes(), "AudioREXSliceList", slices, 2);
        slices->release();
        // 40 values over 2 channels make 20 frames, the count the truncation test expects from the
        // intact file.
        appendFrames(file, std::vector<float>(40, 0.25f));
        std::string bytes = readFile(name);
        if (name.find(".wav") != std::string::npos)
        {
            // acid and strc chunks, which this handler never writes itself.
            const std::string acid = Bytes().u32(2).u32(60).f32(0).u32(16).u16(4).u16(4).f32(120).str();
            const std::string strc = Bytes()
                                         .u32(0)
                                         .u32(2)
                                         .zeros(20)
                                         .u32(0)
                                         .u32(0)
                                         .u32(3)
                                         .u32(0)
                                         .u32(1)
                                         .u32(0)
                                         .u32(0)
                                         .u32(0)
                                         .zeros(32)
                                         .str();
            bytes += Bytes().chunk("acid", acid).chunk("strc", strc).str();
            // The RIFF size at offset 4 counts everything after the first 8 bytes. Without the new
            // value the appended chunks would lie outside the size the file declares.
            const uint32 riffSize = static_cast<uint32>(bytes.size() - 8);
            bytes.replace(4, 4, Bytes().u32(riffSize).str());
        }
        return bytes;
    }

    // Opens, reads every frame, and finishes the file again.
    void exercise(const std::string& name, const std::string& bytes)
    {
        writeFile(name, bytes);
        auto* file = new AudioFile(path(name));
        file->getStatus();
        file->getInfo();
        // Refused files skip the reading, and so do files whose damaged header claims a huge
        // number of frames.
        if (file->getStatus() == AudioFile::kStatusOk && file->getFrameCount() < 100000)
        {
            AudioAccessStream* access = file->openAccessStream(AudioCoding::kRead);
            if (access)
            {
                // A damaged frame size may be 0 or negative, so at least one byte per frame is
                // reserved. Each read asks for 64 frames, which is what the buffer holds.
                std::vector<uint8> buffer(static_cast<size_t>(std::max(file->getFrameSize(), 1)) * 64);
                // At most 40 reads are made, 2560 frames in all, so a stream that never reports
                // its end cannot hold up the test.
                for (int32 i = 0; i < 40 && access->read(64, buffer.data()) > 0; ++i)
                {
                }
                access->close();
                access->destroy();
            }
            // The channel count sizes the buffer below, so only 1 to 64 channels go through the
            // accessor.
            if (file->getChannels() >= 1 && file->getChannels() <= 64)
            {
                AudioAccessor accessor(file, AudioCoding::kRead, 1);
                accessor.setSampleSize(32);
                accessor.setSampleFormat(AudioCoding::kFloat);
                std::vector<float> frames(static_cast<size_t>(file->getChannels()) * 64);
                accessor.readFrames(64, frames.data());
            }
            if (file->getHandler()) file->getHandler()->writeInfo();
        }
        // The file is released before its size is measured on disk.
        file->releaseRef();
        // Finishing adds at most a new iXML chunk; a forged size never makes
        // it write to where the size points.
        EXPECT_LT(std::filesystem::file_size(at(name)), bytes.size() + 65536) << name;
    }
};

} // namespace

TEST_F(DamagedFileTest, TruncatedFilesReadOrFailCleanly)
{
    for (const char* name : {"rich.wav", "rich.aif", "rich.w64"})
    {
        const std::string bytes = richFile(name);
        ASSERT_GT(bytes.size(), 200u) << name;
        const std::string cut = std::string("cut-") + name;
        // Every length below 200 is tried, where the headers at the start are cut at each possible
        // byte. After that it goes in steps of seven: 199, 200, 207, 214.
        for (size_t length = 0; length < bytes.size(); length += (length < 200 ? 1 : 7))
            exercise(cut, bytes.substr(0, length));
        // The intact file still reads whole.
        writeFile(cut, bytes);
        AudioFile* intact = open(cut);
        EXPECT_EQ(intact->getStatus(), AudioFile::kStatusOk) << name;
        EXPECT_EQ(intact->getFrameCount(), 20) << name;
    }
}

TEST_F(DamagedFileTest, FlippedBytesReadOrFailCleanly)
{
    // The fixed seed repeats the same damage on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240601);
    for (const char* name : {"rich.wav", "rich.aif", "rich.w64"})
    {
        const std::string bytes = richFile(name);
        const std::string damaged = std::string("flip-") + name;
        std::uniform_int_distribution<size_t> position(0, bytes.size() - 1);
        std::uniform_int_distribution<int> value(0, 255);
        for (int round = 0; round < 400; ++round)
        {
            std::string copy = bytes;
            // Rounds change one to four bytes in turn.
            const int flips = 1 + round % 4;
            for (int i = 0; i < flips; ++i)
            {
                // In the first 256 rounds the first change walks through the file from its start,
                // one offset per round, so header bytes are hit for certain. Further changes and
                // later rounds fall anywhere.
                const size_t at = round < 256 && i == 0 ? size_t(round) % bytes.size() : position(random);
                // Every third round writes 0xFF, which drives size fields to extremes. Round 6
                // puts it at offset 6 and two random places, while round 5 puts random values at
                // offset 5 and one random place.
                copy[at] = static_cast<char>(round % 3 == 0 ? 0xFF : value(random));
            }
            exercise(damaged, copy);
        }
    }
}
