// An offline render through the built-in panner, created by the host from
// the registry like any plug-in, measured by sox: a centred mono sine comes
// out 3.01 dB down per side under the constant-power law and 6.02 dB down
// under the linear one.

#include "audio/plugins/builtin/qebplugpanner.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "files/formats/formattesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;
using namespace FormatTesting;

namespace PannerSoxTesting
{

constexpr int32 kRate = 44100;
constexpr int32 kBlock = 512;
// 86 blocks of 512 make 44032 frames, just under a second; the render loop hands over whole
// blocks, so the signal must be a multiple of kBlock long.
constexpr int32 kBlocks = 86;

// A 32-bit float WAV file of interleaved frames.
void writeWav(const std::string& path, const std::vector<std::vector<float>>& channels)
{
    const auto count = static_cast<uint32>(channels.size());
    const size_t frames = channels[0].size();
    Bytes body;
    // Frames run outside and channels inside, which interleaves the samples; the channels must be
    // as long as the first.
    for (size_t i = 0; i < frames; ++i)
        for (const auto& channel : channels)
            body.f32(channel[i]);
    Bytes format;
    // Format tag 3 is IEEE float. Two channels give 352800 bytes per second and 8 bytes per frame.
    format.u16(3).u16(count).u32(kRate).u32(kRate * 4 * count).u16(4 * count).u16(32);
    Bytes riff;
    riff.id("WAVE").chunk("fmt ", format).chunk("data", body);
    Bytes file;
    file.chunk("RIFF", riff);
    // The temporary stream closes at the end of the statement, so sox finds the file complete.
    std::ofstream(path, std::ios::binary) << file.str();
}

// The RMS amplitude sox measures in one channel of the file.
double rmsOf(const std::string& path, int channel, const std::string& folder)
{
    const RunResult result =
        run({"/usr/bin/sox", path, "-n", "remix", std::to_string(channel), "stat"}, folder);
    EXPECT_EQ(result.status, 0) << result.err;
    // sox writes the stat report to its error stream; joining both outputs finds it in either.
    const std::string text = result.err + result.out;
    const size_t at = text.find("RMS     amplitude:");
    if (at == std::string::npos)
    {
        ADD_FAILURE() << "sox printed no RMS amplitude: " << text;
        return 0.0;
    }
    // atof skips the padding behind the label and stops at the line's end.
    return std::atof(text.c_str() + at + std::strlen("RMS     amplitude:"));
}

// Renders the sine through a panner at the centre under the law.
std::vector<std::vector<float>> render(const std::vector<float>& sine, int32 law)
{
    QebAudioComponent* panner = QebAudioComponent::create(QebPlugPanner::kClassId);
    // An empty result makes the caller's size check fail before anything is measured.
    if (!panner) return {};
    ASpeakerArrangement mono, stereo;
    qebArrangementFromMask(kSpeakerMono, mono);
    qebArrangementFromMask(3, stereo);
    panner->setBusArrangements(mono, stereo);
    ProcessSetup setup{kOffline, kSample32, kBlock, static_cast<double>(kRate)};
    panner->setupProcessing(setup);
    // The law arrives with the stored state, as a project restores it.
    FMemoryStream state;
    const float centre = 0.5f;
    // Behind the two positions of 4 bytes each come law, stereo mode and bypass, 20 bytes in all.
    const int32 fields[3] = {law, 2, 0};
    state.writeRaw(&centre, 4);
    state.writeRaw(&centre, 4);
    state.writeRaw(fields, 12);
    // The load reads from the current position, which lies at the end after writing.
    state.rewind();
    panner->setState(&state);
    panner->setActive(true);
    panner->setProcessing(true);

    std::vector<std::vector<float>> out(2, std::vector<float>(sine.size()));
    for (size_t start = 0; start < sine.size(); start += kBlock)
    {
        // The cast only meets the non-const pointer type; input and output are separate buffers.
        float* in[1] = {const_cast<float*>(sine.data() + start)};
        float* outs[2] = {out[0].data() + start, out[1].data() + start};
        AudioBusBuffers inBus{1, 0, in};
        AudioBusBuffers outBus{2, 0, outs};
        ProcessData data;
        std::memset(&data, 0, sizeof(data));
        data.processMode = kOffline;
        data.numSamples = kBlock;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        panner->getProcessor()->process(data);
    }
    panner->setProcessing(false);
    panner->setActive(false);
    panner->release();
    return out;
}

} // namespace PannerSoxTesting

using namespace PannerSoxTesting;

TEST(BuiltInPannerSox, CentredMonoSineLevelsFollowThePanLaw)
{
    QuivraTesting::TempFolder folder("panner");
    ASSERT_TRUE(haveTool("/usr/bin/sox", "sox"));
    // Runs the registrations first; without them create may find no panner class.
    FInitializer::runAll();
    std::vector<float> sine(static_cast<size_t>(kBlock * kBlocks));
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * 1000.0 *
                                                     static_cast<double>(i) / kRate));
    const std::string source = folder.at("sine.wav");
    writeWav(source, {sine});
    const double reference = rmsOf(source, 1, folder.at(""));
    // A sine of amplitude 0.5 has an RMS near 0.354, so 0.3 tells a real tone from a failed
    // measurement, which gives 0.0 and would break the division below.
    ASSERT_GT(reference, 0.3);

    struct Case
    {
        int32 law;
        double decibels;
    } cases[] = {{1, -3.01}, {0, -6.02}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "law " << c.law);
        const auto rendered = render(sine, c.law);
        ASSERT_EQ(rendered.size(), 2u);
        const std::string path = folder.at("law" + std::to_string(c.law) + ".wav");
        writeWav(path, rendered);
        for (int channel : {1, 2})
        {
            SCOPED_TRACE(channel == 1 ? "left" : "right");
            // The level is relative to the source as sox measures it: a gain of 0.7071 gives
            // -3.0103 dB and 0.5 gives -6.0206 dB, both well within the tolerance of 0.005.
            const double level = 20.0 * std::log10(rmsOf(path, channel, folder.at("")) / reference);
            EXPECT_NEAR(level, c.decibels, 0.005);
        }
    }
}
