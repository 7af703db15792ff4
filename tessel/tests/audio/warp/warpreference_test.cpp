// The grain stream against known truth and an outside reference: a click
// train warped by a clip's tabs, with the onsets found by aubioonset in our
// output and in rubberband's output for the same time map.

#include "audio/streams/audiowarpstream.h"
#include "audio/warp/paudiowarpscale.h"
#include "files/formats/formattesting.h"
#include "streams/streamtesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

namespace
{

constexpr double kReferenceRate = 44100.0;

AudioTesting::MemoryStream* referenceFloatStream(const std::vector<float>& samples)
{
    AudioTesting::MemoryStream::Coding coding;
    coding.channels = 1;
    coding.sampleSize = 32;
    coding.sampleFormat = AudioCoding::kFloat;
    auto* stream = new AudioTesting::MemoryStream(coding, static_cast<int64>(samples.size()));
    std::memcpy(stream->bytes.data(), samples.data(), samples.size() * sizeof(float));
    return stream;
}

// Raw floats to a 16-bit wave file through sox.
bool referenceWriteWave(const std::vector<float>& samples, const std::string& folder, const std::string& name)
{
    const std::string raw = folder + "/" + name + ".f32";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * 4));
    const FormatTesting::RunResult converted =
        FormatTesting::run({"/usr/bin/sox", "-t", "f32", "-r", "44100", "-c", "1", raw, "-b", "16",
                            folder + "/" + name + ".wav"},
                           folder);
    return converted.status == 0;
}

std::vector<double> referenceOnsets(const std::string& folder, const std::string& wave)
{
    const FormatTesting::RunResult found = FormatTesting::run(
        {"/usr/bin/aubioonset", "-i", wave, "-H", "64", "-B", "512", "-M", "0.05"}, folder);
    std::vector<double> onsets;
    std::istringstream lines(found.out);
    double time = 0.0;
    while (lines >> time)
        if (time > 0.01) onsets.push_back(time);
    return onsets;
}

// The largest distance from an expected onset to the nearest one found.
double referenceWorstMiss(const std::vector<double>& expected, const std::vector<double>& found)
{
    double worst = 0.0;
    for (double want : expected)
    {
        double nearest = 1e9;
        for (double got : found)
            nearest = std::min(nearest, std::abs(got - want));
        worst = std::max(worst, nearest);
    }
    return worst;
}

} // namespace

TEST(WarpReference, ClickOnsetsLandWhereTheTabsPutThem)
{
    QuivraTesting::TempFolder folder;
    if (!FormatTesting::haveTool("/usr/bin/sox", "sox") ||
        !FormatTesting::haveTool("/usr/bin/aubioonset", "aubio-tools") ||
        !FormatTesting::haveTool("/usr/bin/rubberband", "rubberband-cli"))
        return;

    // Three seconds: a click every 0.25 s from 0.1 s over a faint noise floor.
    const int64 frames = 132300;
    std::vector<float> input(static_cast<std::size_t>(frames));
    std::mt19937 random(20104);
    std::normal_distribution<float> noise(0.0f, 0.001f);
    for (float& sample : input)
        sample = noise(random);
    std::vector<double> clicks;
    for (int64 k = 4410; k < frames - 2000; k += 11025)
    {
        clicks.push_back(static_cast<double>(k) / kReferenceRate);
        for (int32 j = 0; j < 20; ++j)
            input[static_cast<std::size_t>(k + j)] +=
                static_cast<float>(0.9 * 0.5 * (1.0 - std::cos(2.0 * 3.141592653589793 * j / 19.0)));
    }
    // Source seconds 0-1 play 1.5 times as long, 1-2 as they are, 2-3 in half.
    const std::vector<std::pair<double, double>> tabs = {
        {0, 0}, {44100, 66150}, {88200, 110250}, {132300, 132300}};
    auto warpedSeconds = [&](double seconds)
    {
        const double s = seconds * kReferenceRate;
        for (std::size_t i = 1; i < tabs.size(); ++i)
            if (s <= tabs[i].first)
                return (tabs[i - 1].second + (s - tabs[i - 1].first) * (tabs[i].second - tabs[i - 1].second) /
                                                 (tabs[i].first - tabs[i - 1].first)) /
                       kReferenceRate;
        return tabs.back().second / kReferenceRate;
    };

    AudioTesting::MemoryStream* source = referenceFloatStream(input);
    auto* scale = new PAudioWarpScale;
    for (const auto& [position, warped] : tabs)
        scale->insertTab(new PWarpTab(position, warped));
    auto* context = new TWarpContext;
    context->addScale(scale);
    auto* stream = new AudioWarpStream(source);
    stream->setGrainSize(1740);
    stream->setPrecision(3);
    stream->setOverlap(static_cast<double>(0.2f));
    stream->setVariance(1.0);
    ASSERT_TRUE(stream->buildTimeMap(nullptr, context));
    // The output is as long as the map says.
    ASSERT_EQ(stream->getFrameCount(), 132300);
    std::vector<float> output(static_cast<std::size_t>(stream->getFrameCount()));
    AudioAccessStream* access = stream->openAccessStream(AudioCoding::kRead);
    ASSERT_NE(access, nullptr);
    for (int64 at = 0; at < stream->getFrameCount(); at += 4096)
    {
        const auto n = static_cast<int32>(std::min<int64>(4096, stream->getFrameCount() - at));
        ASSERT_EQ(access->read(n, output.data() + at), n);
    }
    access->close();
    access->destroy();

    ASSERT_TRUE(referenceWriteWave(input, folder.path, "input"));
    ASSERT_TRUE(referenceWriteWave(output, folder.path, "ours"));
    {
        std::ofstream map(folder.path + "/map.txt");
        for (const auto& [position, warped] : tabs)
            map << static_cast<int64>(position) << " " << static_cast<int64>(warped) << "\n";
    }
    const FormatTesting::RunResult reference =
        FormatTesting::run({"/usr/bin/rubberband", "-D", "3.0", "--timemap", folder.path + "/map.txt",
                            folder.path + "/input.wav", folder.path + "/rubberband.wav"},
                           folder.path);
    ASSERT_EQ(reference.status, 0) << reference.out;

    // aubio's own lag, measured on the input, is added to every expectation.
    const std::vector<double> inputOnsets = referenceOnsets(folder.path, folder.path + "/input.wav");
    ASSERT_EQ(inputOnsets.size(), clicks.size());
    double lag = 0.0;
    for (std::size_t i = 0; i < clicks.size(); ++i)
        lag += inputOnsets[i] - clicks[i];
    lag /= static_cast<double>(clicks.size());
    std::vector<double> expected;
    for (double click : clicks)
        expected.push_back(warpedSeconds(click) + lag);

    const std::vector<double> oursFound = referenceOnsets(folder.path, folder.path + "/ours.wav");
    const double ours = referenceWorstMiss(expected, oursFound);
    const double theirs =
        referenceWorstMiss(expected, referenceOnsets(folder.path, folder.path + "/rubberband.wav"));
    RecordProperty("worst_onset_miss_ours_ms", std::to_string(ours * 1000.0));
    RecordProperty("worst_onset_miss_rubberband_ms", std::to_string(theirs * 1000.0));
    std::cout << "worst onset miss: ours " << ours * 1000.0 << " ms, rubberband " << theirs * 1000.0
              << " ms\n";
    // Grains carry a click wherever their source window holds it, and the
    // search moves a grain by up to a fifth of its variance to line it up
    // with its predecessor: a stretched click comes out doubled, up to about
    // 30 ms early (measured 29 ms, against 23 ms for the reference). The
    // bound keeps that from growing.
    EXPECT_LE(ours, 0.035);
    EXPECT_LE(theirs, 0.05);

    for (CmObject* object : std::initializer_list<CmObject*>{stream, context, scale, source})
        object->releaseRef();
}
