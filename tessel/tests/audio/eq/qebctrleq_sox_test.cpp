// The channel EQ end to end against an outside tool: a 1 kHz sine through
// the device's band 2 at +6 dB and 1000 Hz, rendered by the EQ operator into
// a WAV file, measures 6 dB above the bypassed render in sox's statistics.

#include "eeqchain.h"

#include "audio/channels/qebctrleq.h"
#include "base/notify/fdependencies.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// Writes mono 32-bit float: a 44-byte header, then the samples as they lie in memory, so the
// fields come out right on a little-endian machine.
void ceqsWriteWav(const std::string& path, const std::vector<float>& samples, int32 rate)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](uint32 v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](uint16 v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<uint32>(samples.size() * 4);
    out.write("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: WAVE (4), the format chunk (24) and the data
    // header (8) make 36.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(3);
    u16(1);
    u32(static_cast<uint32>(rate));
    u32(static_cast<uint32>(rate) * 4);
    u16(4);
    u16(32);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// sox's "RMS amplitude" of a file; negative when it cannot be read.
double ceqsSoxRms(const std::string& path, const std::string& folder)
{
    // sox prints the stat report on standard error, so descriptor 2 goes to a file that is read
    // after the child ends.
    const std::string errPath = folder + "/.sox-err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> arguments = {"/usr/bin/sox", path, "-n", "stat"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // posix_spawn finds the end of the arguments by this null.
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(errPath);
    std::string line;
    // The label must match up to its colon, spaces included; stod skips the blanks before the
    // number. Without such a line the answer is -1.
    while (std::getline(in, line))
        if (line.rfind("RMS     amplitude:", 0) == 0) return std::stod(line.substr(line.find(':') + 1));
    return -1.0;
}

// The phase starts at zero on each call, so two renders get the same input. The first skipBlocks
// blocks are filtered but not kept, which leaves the start-up transient out of the measurement.
std::vector<float> ceqsRender(EeqChain& chain, int32 rate, int32 blocks, int32 skipBlocks)
{
    std::vector<float> rendered;
    int64 at = 0;
    for (int32 b = 0; b < blocks; ++b)
    {
        for (auto& channel : chain.source.block)
            channel.resize(static_cast<size_t>(chain.blockSize()));
        for (int32 i = 0; i < chain.blockSize(); ++i, ++at)
        {
            // At a rate of 48000, sample 12 is a quarter period in and gives the peak, 0.25; +6 dB
            // takes that to about 0.5, still below full scale.
            const auto sample = static_cast<float>(0.25 * std::sin(2.0 * M_PI * 1000.0 * at / rate));
            chain.source.block[0][static_cast<size_t>(i)] = sample;
            chain.source.block[1][static_cast<size_t>(i)] = sample;
        }
        chain.source.process();
        chain.eq.process();
        if (b < skipBlocks) continue;
        const auto output = chain.output();
        rendered.insert(rendered.end(), output[0].begin(), output[0].end());
    }
    return rendered;
}

} // namespace

TEST(QebCtrlEQSox, BandTwoAtSixDecibelsMeasuresSixDecibelsAboveTheBypass)
{
    ASSERT_EQ(access("/usr/bin/sox", X_OK), 0) << "/usr/bin/sox is missing: install the Debian package sox";
    QuivraTesting::TempFolder folder;
    EeqChain chain(false);
    const auto rate = static_cast<int32>(chain.root.getSampleRate());
    ASSERT_GT(rate, 0);
    // About two seconds, rounded down to whole blocks: 48000 with blocks of 512 gives 187, of
    // which the first 46 are skipped.
    const int32 blocks = static_cast<int32>(2 * rate / chain.blockSize());
    auto* device = new QebCtrlEQ(&chain.eq);
    device->reset();
    device->getBandFreq(1).setHz(1000.0f);
    device->getBandGain(1).fromString(u"6");
    FDependencies::instance()->flushDeferred();
    const std::vector<float> boosted = ceqsRender(chain, rate, blocks, blocks / 4);
    // Same chain, device and band settings as before, so the bypass alone separates the two
    // renders.
    device->getBypassValue().setValue(1);
    FDependencies::instance()->flushDeferred();
    const std::vector<float> bypassed = ceqsRender(chain, rate, blocks, blocks / 4);
    device->releaseRef();
    QEBFreqValue::setCubeRootMode(false);

    ceqsWriteWav(folder.at("boosted.wav"), boosted, rate);
    ceqsWriteWav(folder.at("bypassed.wav"), bypassed, rate);
    const double loud = ceqsSoxRms(folder.at("boosted.wav"), folder.at(""));
    const double plain = ceqsSoxRms(folder.at("bypassed.wav"), folder.at(""));
    // An unreadable report arrives as -1 and stops here, before the logarithm.
    ASSERT_GT(loud, 0.0);
    ASSERT_GT(plain, 0.0);
    // A ratio of 1.995 is 6 dB; the tolerance admits about 1.972 to 2.018.
    EXPECT_NEAR(20.0 * std::log10(loud / plain), 6.0, 0.1);
}
