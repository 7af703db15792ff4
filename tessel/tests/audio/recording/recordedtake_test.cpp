// A recording writes its take into the file and rewrites the header in place
// when it is finished. A crash must lose no frame that reached the disk: a
// child records takes until it is killed with SIGKILL, and the next open of
// the file finds every frame written before the kill, sample for sample, with
// a header libsndfile and sox read.

#include "testsupport/killwhilesaving.h"

#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace FormatTesting;

namespace
{

constexpr int32 kBlockFrames = 64;
constexpr int32 kBlocks = 48;

// The 4 bytes of frame i of a take: nothing repeats within a take, and the
// last byte tells the even takes of a child from the odd ones.
void frameBytes(int64 i, int take, uint8* out)
{
    out[0] = static_cast<uint8>(i);
    out[1] = static_cast<uint8>(i >> 8);
    out[2] = static_cast<uint8>(i * 7 + 3);
    out[3] = static_cast<uint8>(0x5A ^ (take & 1));
}

class RecordedTakeTest : public FormatTest
{
protected:
    // The frames the child has written in its even (0) or odd (1) takes,
    // told through a side file after each write returned.
    int64 framesWritten(int parity)
    {
        const int side = ::open(at("written").c_str(), O_RDONLY | O_CLOEXEC);
        int64 count = 0;
        if (side >= 0)
        {
            if (::pread(side, &count, sizeof count, parity * 8) != sizeof count) count = 0;
            ::close(side);
        }
        return count;
    }

    // Take n of a child, in the child: unbuffered writes, each followed by
    // the count, which starts at 0 before the file is made again.
    bool recordTake(const std::string& name, int take)
    {
        static int side = -1;
        if (side < 0) side = ::open(at("written").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        const off_t slot = (take & 1) * 8;
        int64 count = 0;
        if (side < 0 || ::pwrite(side, &count, sizeof count, slot) != sizeof count) return false;
        auto* file = new AudioFile(path(name), true);
        file->setChannels(2);
        file->setSampleSize(16);
        file->setSampleFormat(AudioCoding::kSigned);
        file->setSampleRate(8000.0f);
        AudioAccessStream* access =
            file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite | AudioCoding::kDirect);
        if (!access) return false;
        uint8 block[kBlockFrames * 4];
        bool ok = true;
        for (int32 b = 0; b < kBlocks && ok; ++b)
        {
            for (int32 f = 0; f < kBlockFrames; ++f)
                frameBytes(count + f, take, block + f * 4);
            ok = access->write(kBlockFrames, block) == kBlockFrames;
            count += kBlockFrames;
            ok = ok && ::pwrite(side, &count, sizeof count, slot) == sizeof count;
        }
        ok = access->close() && ok;
        access->destroy();
        file->releaseRef();
        return ok;
    }

    // After a kill: what the next open finds. Empty when every frame written
    // is there.
    std::string inspect(const std::string& name, bool withTools)
    {
        // The newest take cleared its count before it made the file.
        const bool newestEmpty = framesWritten(0) == 0 || framesWritten(1) == 0;
        if (!exists(name)) return newestEmpty ? "" : "the file is gone";
        const std::string before = readFile(name);
        AudioFile* file = open(name);
        if (file->getStatus() != AudioFile::kStatusOk || file->getFrameCount() == 0)
            return newestEmpty ? "" : "frames written, none found";
        if (readFile(name) != before) ++repaired;
        const int64 frames = file->getFrameCount();
        AudioAccessStream* access = file->openAccessStream(AudioCoding::kRead);
        if (!access) return "no access";
        std::vector<uint8> bytes(static_cast<size_t>(frames * 4));
        access->setPosition(0);
        const int32 got = access->read(static_cast<int32>(frames), bytes.data());
        access->close();
        access->destroy();
        if (got != frames) return "read " + std::to_string(got) + " of " + std::to_string(frames);
        const int parity = (bytes[3] ^ 0x5A) & 1;
        const int64 written = framesWritten(parity);
        // At most the block in flight may be on the disk without being told.
        if (frames < written || frames > written + kBlockFrames)
            return std::to_string(written) + " frames written, " + std::to_string(frames) + " found";
        for (int64 i = 0; i < frames; ++i)
        {
            uint8 expected[4];
            frameBytes(i, parity, expected);
            if (std::memcmp(expected, bytes.data() + i * 4, 4) != 0)
                return "frame " + std::to_string(i) + " differs";
        }
        if (frames < kBlocks * kBlockFrames) ++cutOff;
        if (!withTools) return "";
        ++checkedByTools;
        const std::vector<float> ours = readFrames(file);
        const RunResult decoded = run({"/usr/bin/python3", scriptPath("decode.py"), at(name)}, root);
        const std::string answer =
            QuivraTesting::answerOf(QuivraTesting::answersPerFile(decoded.out), at(name));
        const std::vector<float> theirs = floatsOf(readFile(name + ".f32"));
        std::remove(at(name + ".f32").c_str());
        if (decoded.status != 0 || answer != "ok\n")
            return "libsndfile cannot read it: " + answer + decoded.err;
        if (theirs != ours) return "libsndfile reads other samples";
        const RunResult sox = run({"/usr/bin/sox", "-D", at(name), "-t", "f32", "-"}, root);
        if (sox.status != 0) return "sox cannot read it: " + sox.err;
        if (floatsOf(sox.out).size() != ours.size()) return "sox reads another length";
        return "";
    }

    int repaired = 0, cutOff = 0, checkedByTools = 0;
};

} // namespace

TEST_F(RecordedTakeTest, AKilledRecordingKeepsEveryFrameItWrote)
{
    ASSERT_TRUE(havePythonSoundfile(root));
    ASSERT_TRUE(haveTool("/usr/bin/sox", "sox"));
    for (const char* name : {"take.wav", "take.aif", "take.w64"})
    {
        SCOPED_TRACE(name);
        std::filesystem::remove(at("written"));
        repaired = cutOff = checkedByTools = 0;
        int inspections = 0;
        QuivraTesting::KillWhileSaving killing;
        killing.kills = 40;
        // Each child starts from nothing: its takes are 0, 1, ...
        killing.prepare = [&]()
        {
            std::filesystem::remove(at(name));
            std::filesystem::remove(at("written"));
        };
        killing.save = [&](int take) { return recordTake(name, take); };
        // Every third inspection reads the file with the outside tools too, and
        // so does each one until a file with frames has been through them: on
        // a loaded machine the kills may all land before any frame.
        killing.inspect = [&]() { return inspect(name, ++inspections % 3 == 0 || checkedByTools == 0); };
        killing.enough = [&]() { return cutOff > 0 && repaired > 0 && checkedByTools > 0; };
        const QuivraTesting::KillWhileSaving::Report report = killing.run();
        EXPECT_EQ(report.broken, "");
        EXPECT_GE(report.killed, killing.kills);
        EXPECT_EQ(report.faults, std::vector<std::string>{});
        // The kills fell inside takes, and the next open repaired them.
        EXPECT_GT(cutOff, 0);
        EXPECT_GT(repaired, 0);
        EXPECT_GT(checkedByTools, 0);
    }
}
