#include "audio/events/paudioimage.h"
#include "audio/events/waveformdrawstyle.h"
#include "audio/images/audioimage.h"
#include "audiotesting.h"
#include "base/messages/fmessenger.h"
#include "events/waveformtesting.h"
#include "files/formats/formattesting.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawdevice.h"
#include "gui/graphics/uscreen.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace waveformdrawing
{

using WaveformTesting::Line;
using WaveformTesting::WaveRecorder;

std::string floatBytes(const std::vector<float>& values)
{
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
}

// Peak buffers of `pixels` pixels, every pixel holding the same pairs.
std::vector<float> constantPeaks(int32 pixels, const std::vector<float>& pairs)
{
    std::vector<float> out;
    for (int32 i = 0; i < pixels; ++i)
        out.insert(out.end(), pairs.begin(), pairs.end());
    return out;
}

class WaveformTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        if (!FMessenger::instance()) ownMessenger = new FMessenger;
        savedInterpolate = PAudioImage::getInterpolate();
    }
    void TearDown() override
    {
        PAudioImage::setInterpolate(savedInterpolate);
        PImageWorkerThread::shutDown();
        for (CmObject* object : owned)
            object->releaseRef();
        owned.clear();
        if (ownMessenger) ownMessenger->releaseRef();
        AudioFileTest::TearDown();
    }

    // A float file of interleaved frames, with a complete image.
    PAudioImage* imageOf(const std::string& name, int32 channels, const std::vector<float>& interleaved)
    {
        const auto frames = static_cast<int64>(interleaved.size()) / channels;
        writeFile(name, AudioTesting::rawFile(static_cast<uint16>(channels), 32, 2, 48000.0f, frames,
                                              floatBytes(interleaved)));
        return completeImage(open(name));
    }
    PAudioImage* completeImage(AudioStream* stream)
    {
        auto* image = new PAudioImage(stream, nullptr, false);
        owned.push_back(image);
        EXPECT_TRUE(image->getData()->build(false, 0, 0, nullptr));
        EXPECT_TRUE(image->prepare());
        return image;
    }

    FMessenger* ownMessenger = nullptr;
    std::vector<CmObject*> owned;
    bool savedInterpolate = false;
};

// ---------------------------------------------------------------------------
// Rows, amplitudes and zoom of the peak drawing

TEST(WaveformPeakBuffer, RowsZeroLinesAndPeakExtentsFollowTheRectangleAndTheZoom)
{
    struct Case
    {
        const char* what;
        int32 height;
        int32 channels;
        double zoom;
        std::vector<float> pairs; // per channel
        std::vector<int32> zeroLines;
        std::vector<std::pair<int32, int32>> extents; // per channel, at every pixel
    };
    const Case cases[] = {
        // Rows of 16: zero lines 8 below each row top, A = 8.
        {"two channels in 32", 32, 2, 1.0, {0.5f, 0.25f, 1.0f, 0.5f}, {8, 24}, {{4, 10}, {16, 28}}},
        // A = 15.5 (not rounded to the half height 15).
        {"one channel in 31", 31, 1, 1.0, {1.0f, 0.5f}, {15}, {{0, 22}}},
        {"zoom 2 doubles", 32, 2, 2.0, {0.25f, 0.25f, 0.125f, 0.5f}, {8, 24}, {{4, 12}, {22, 32}}},
        {"zoom 0 draws the grid only", 32, 2, 0.0, {0.5f, 0.5f, 0.5f, 0.5f}, {8, 24}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WaveRecorder port;
        const Rect rect(10, 0, 30, c.height);
        const std::vector<float> peaks = constantPeaks(21, c.pairs);
        WaveformDrawStyle style(c.zoom, WaveformDrawStyle::kZeroLines);
        style.setColor(UColor(UColor::kRed));
        ASSERT_TRUE(PAudioImage::drawPeakBuffer(port, rect, peaks.data(), c.channels, 0, style));

        std::vector<int32> zeroLines;
        for (const Line& line : port.horizontal())
        {
            EXPECT_EQ(line.x1, 10);
            EXPECT_EQ(line.x2, 30);
            EXPECT_EQ(line.color, UColor(UColor::kBlack));
            zeroLines.push_back(line.y1);
        }
        EXPECT_EQ(zeroLines, c.zeroLines);
        for (int32 x = 10; x <= 30; ++x) // the span includes the right edge
        {
            const std::vector<Line> column = port.columnAt(x);
            ASSERT_EQ(column.size(), c.extents.size()) << x;
            for (std::size_t row = 0; row < column.size(); ++row)
            {
                EXPECT_EQ(std::make_pair(column[row].y1, column[row].y2), c.extents[row]) << x;
                EXPECT_EQ(column[row].color, UColor(UColor::kRed));
            }
        }
        EXPECT_TRUE(port.columnAt(31).empty());
        EXPECT_EQ(port.clip, Rect(-100000, -100000, 100000, 100000)); // given back
    }
}

TEST(WaveformPeakBuffer, GridLinesStayStrictlyInsideTheirRows)
{
    // 0x2: the full-scale lines at ceil(zero -/+ h/2 x zoom); at zoom 1 they
    // fall on the row edges and are left out, at 0.5 they are inside.
    struct Case
    {
        double zoom;
        int32 offset;
        std::vector<int32> levels;
    };
    for (const Case& c : {Case{1.0, 0, {}}, Case{0.5, 0, {4, 12, 20, 28}}, Case{0.5, 6, {10, 26}}})
    {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " offset " << c.offset);
        WaveRecorder port;
        WaveformDrawStyle style(c.zoom, WaveformDrawStyle::kLevelLines);
        style.verticalOffset = c.offset;
        ASSERT_TRUE(PAudioImage::drawPeakBuffer(port, Rect(0, 0, 20, 32), nullptr, 2, 0, style));
        std::vector<int32> levels;
        for (const Line& line : port.horizontal())
        {
            EXPECT_EQ(line.color, UColor(UColor::kGray50)); // standard pen 7
            levels.push_back(line.y1);
        }
        EXPECT_EQ(levels, c.levels);
    }
    // Separators: at the top of every row but the first.
    WaveRecorder port;
    WaveformDrawStyle style(1.0, WaveformDrawStyle::kSeparators);
    ASSERT_TRUE(PAudioImage::drawPeakBuffer(port, Rect(0, 0, 20, 48), nullptr, 3, 0, style));
    ASSERT_EQ(port.horizontal().size(), 2u);
    EXPECT_EQ(port.horizontal()[0].y1, 16);
    EXPECT_EQ(port.horizontal()[1].y1, 32);
}

TEST(WaveformPeakBuffer, NoChannelsOrNoRowsDrawNothing)
{
    // A stream that reports no channels (damaged or empty) would divide by zero.
    const std::vector<float> peaks = constantPeaks(40, {0.5f, 0.5f});
    WaveformDrawStyle style(1.0, WaveformDrawStyle::kZeroLines | WaveformDrawStyle::kSeparators);
    for (const auto& [channels, height] : {std::pair{0, 32}, std::pair{3, 2}})
    {
        WaveRecorder port;
        EXPECT_FALSE(
            PAudioImage::drawPeakBuffer(port, Rect(0, 0, 20, height), peaks.data(), channels, 0, style));
        EXPECT_TRUE(port.lines.empty());
        EXPECT_TRUE(port.fills.empty());
    }
}

TEST(WaveformPeakBuffer, DensityShadesEveryColumnAndSilenceDrawsNoLine)
{
    // Pixels 0..3: silence, a half-level pair, full scale, a pair that the
    // gain curve halves.
    struct Half : WaveformGainCurve
    {
        float getGain(int32 x) const override { return x == 3 ? 0.5f : 1.0f; }
    } gain;
    const std::vector<float> peaks = {0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    for (const bool densityOnly : {false, true})
    {
        SCOPED_TRACE(densityOnly ? "density only" : "density and lines");
        WaveRecorder port;
        WaveformDrawStyle style(1.0, WaveformDrawStyle::kDensity |
                                         (densityOnly ? WaveformDrawStyle::kDensityOnly : 0));
        style.densityColor = UColor(0x8000, 0x4000, 0xFF00);
        style.gainCurve = &gain;
        ASSERT_TRUE(PAudioImage::drawPeakBuffer(port, Rect(0, 0, 3, 16), peaks.data(), 1, 0, style));
        ASSERT_EQ(port.fills.size(), 4u);
        const UColor expected[] = {UColor(0x8000, 0x4000, 0xFF00), UColor(0x6000, 0x3000, 0xBF40),
                                   UColor(UColor::kBlack), UColor(0x4000, 0x2000, 0x7F80)};
        for (int32 x = 0; x < 4; ++x)
        {
            EXPECT_EQ(port.fills[x].rect, Rect(x, 0, x + 1, 16)) << x;
            EXPECT_EQ(port.fills[x].color, expected[x]) << x;
        }
        EXPECT_TRUE(port.columnAt(0).empty()); // (0, 0): no line in any look
        EXPECT_EQ(port.columnAt(2).size(), densityOnly ? 0u : 1u);
        if (!densityOnly)
        {
            EXPECT_EQ(port.columnAt(3)[0].y1, 4); // 8 - 8 x 1 x 0.5
        }
    }
}

TEST(WaveformPeakBuffer, OutlinesStartBeforeTheSpanTicksStopAtTheZeroLine)
{
    // Offset 1: entry 0 is the pixel before the span.
    const std::vector<float> peaks = {0.25f, 0.25f, 1.0f, 0.125f, 0.0f, 0.0f, 0.5f, 0.5f};
    WaveRecorder port;
    WaveformDrawStyle style(1.0, WaveformDrawStyle::kOutline);
    style.setColor(UColor(UColor::kBlue));
    ASSERT_TRUE(PAudioImage::drawPeakBuffer(port, Rect(0, 0, 2, 16), peaks.data(), 1, 1, style));
    ASSERT_EQ(port.polylines.size(), 2u);
    EXPECT_EQ(port.polylines[0], (std::vector<Point>{{-1, 6}, {0, 0}, {1, 8}, {2, 4}, {3, 4}}));
    EXPECT_EQ(port.polylines[1], (std::vector<Point>{{-1, 10}, {0, 9}, {1, 8}, {2, 12}, {3, 12}}));
    // Ticks of 3 pixels towards the zero line; the lower one at pixel 0 is
    // one pixel from it and stops there. Silent pixel 1 gets none.
    std::vector<std::pair<int32, int32>> ticks;
    for (const Line& line : port.lines)
        ticks.emplace_back(line.x1, line.y2 - line.y1);
    EXPECT_EQ(ticks, (std::vector<std::pair<int32, int32>>{{0, 3}, {0, -1}, {2, 3}, {2, -3}}));

    // Filled: vertical lines in white for a black pen, outlines in black.
    WaveRecorder filled;
    WaveformDrawStyle fill(1.0, WaveformDrawStyle::kOutline | WaveformDrawStyle::kFilledOutline);
    ASSERT_TRUE(PAudioImage::drawPeakBuffer(filled, Rect(0, 0, 2, 16), peaks.data(), 1, 1, fill));
    ASSERT_EQ(filled.lines.size(), 2u);
    EXPECT_EQ(filled.lines[0].color, UColor(UColor::kWhite));
    EXPECT_EQ(filled.columnAt(0)[0].y1, 0);
    ASSERT_EQ(filled.polylines.size(), 2u);
    EXPECT_EQ(filled.polylineColors[0], UColor(UColor::kBlack));
    EXPECT_EQ(filled.polylines[0], port.polylines[0]);
}

TEST(WaveformPeakBuffer, LinesGoToThePortInBatchesOf512)
{
    const std::vector<float> peaks = constantPeaks(1201, {0.5f, 0.5f});
    WaveRecorder port;
    ASSERT_TRUE(
        PAudioImage::drawPeakBuffer(port, Rect(0, 0, 1200, 16), peaks.data(), 1, 0, WaveformDrawStyle()));
    EXPECT_EQ(port.lines.size(), 1201u);
    EXPECT_EQ(port.batches, 3);
}

// ---------------------------------------------------------------------------
// Images and samples

TEST_F(WaveformTest, ReadErrorAndPendingImagesShowTheirTextAcrossTheEvent)
{
    auto writeSilence = [&](const std::string& name)
    {
        writeFile(name, AudioTesting::rawFile(1, 32, 2, 48000.0f, 4096,
                                              floatBytes(std::vector<float>(4096, 0.0f))));
        return open(name);
    };
    AudioFile* gone = writeSilence("gone.qraw");
    ASSERT_EQ(gone->getFrameCount(), 4096);
    std::filesystem::remove(at("gone.qraw"));
    auto* failing = new PAudioImage(gone, nullptr, false);
    owned.push_back(failing);
    EXPECT_FALSE(failing->getData()->build(false, 0, 0, nullptr));
    ASSERT_TRUE(failing->getData()->hasFlag(AudioImage::kReadError));

    // "Image construction error" is 24 characters: 144 + 20 pixels apart,
    // placed on the time axis (first pixel 200: the first text starts 36
    // pixels left of the rectangle).
    WaveRecorder port;
    EXPECT_TRUE(
        failing->drawPeaks(port, Rect(0, 0, 500, 40), 200, 512.0, WaveformDrawStyle(), nullptr, true));
    std::vector<int32> starts;
    for (const auto& [text, baseline] : port.texts)
    {
        EXPECT_EQ(text, "Image construction error");
        EXPECT_EQ(baseline.y, 23);
        starts.push_back(baseline.x);
    }
    EXPECT_EQ(starts, (std::vector<int32>{-36, 128, 292, 456}));
    EXPECT_TRUE(port.lines.empty());
    EXPECT_FALSE(failing->isBusy()); // drawing starts no job for a failed image

    // Not yet built: the first drawing asks for the image and says so.
    auto* pending = new PAudioImage(writeSilence("pending.qraw"), nullptr, false);
    owned.push_back(pending);
    WaveRecorder waiting;
    EXPECT_TRUE(pending->drawPeaksFast(waiting, Rect(0, 0, 100, 40), 0, 512.0, WaveformDrawStyle(), nullptr));
    ASSERT_FALSE(waiting.texts.empty());
    EXPECT_EQ(waiting.texts[0].first, "Image under construction...");
    EXPECT_EQ(waiting.texts[0].second.x, 0);
    EXPECT_TRUE(pending->isBusy());
    FMessenger::instance()->cancelMessages(pending, nullptr);
    pending->clearImageFlags(PAudioImage::kJobPending);

    // Nothing at all for a zoom of 0.
    WaveRecorder none;
    EXPECT_FALSE(failing->drawPeaks(none, Rect(0, 0, 100, 40), 0, 0.0, WaveformDrawStyle(), nullptr, false));
    EXPECT_TRUE(none.texts.empty());
}

TEST_F(WaveformTest, SamplesUseTheIntegerHalfHeight)
{
    // 31 px, one channel: H = 15 (peaks would take 15.5). At 0.25 frames per
    // pixel each sample is a step of 4 pixels.
    PAudioImage* image = imageOf("steps.qraw", 1, {0.6f, -0.6f, 0.2f, 0.2f, 1.0f, 0.0f, 0.0f, 0.0f});
    WaveRecorder port;
    WaveformDrawStyle style;
    ASSERT_TRUE(image->drawPeaks(port, Rect(0, 0, 12, 31), 0, 0.25, style, nullptr, false));
    std::vector<std::vector<int32>> steps;
    for (const Line& line : port.horizontal())
        if (line.x1 < 16) steps.push_back({line.x1, line.x2, line.y1});
    EXPECT_EQ(steps, (std::vector<std::vector<int32>>{{0, 4, 6}, {4, 8, 24}, {8, 12, 12}, {12, 16, 12}}));
    // Connectors where the level changes (none between the equal samples).
    std::vector<std::vector<int32>> risers;
    for (const Line& line : port.lines)
        if (line.x1 == line.x2 && line.x1 < 16) risers.push_back({line.x1, line.y1, line.y2});
    EXPECT_EQ(risers, (std::vector<std::vector<int32>>{{4, 6, 24}, {8, 24, 12}}));
    EXPECT_EQ(port.lines.front().color, UColor(UColor::kBlue)); // the sample pen, standard 18

    // Two channels in 32: H = 8 for both rows.
    PAudioImage* stereo = imageOf("stereo.qraw", 2, {0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f});
    WaveRecorder rows;
    ASSERT_TRUE(stereo->drawSamples(rows, Rect(0, 0, 4, 32), 0, 0.5, style, nullptr));
    std::vector<int32> levels;
    for (const Line& line : rows.horizontal())
        levels.push_back(line.y1);
    EXPECT_EQ(levels, (std::vector<int32>{4, 4, 4, 28, 28, 28}));
}

TEST_F(WaveformTest, SampleMarksAndTheSmoothCurveFollowFlagsAndPreference)
{
    std::vector<float> wave;
    for (int32 i = 0; i < 64; ++i)
        wave.push_back(static_cast<float>(std::sin(i * 0.7)) * 0.8f);
    PAudioImage* image = imageOf("wave.qraw", 1, wave);
    const Rect rect(0, 0, 99, 40);
    auto draw = [&](int32 flags, double samplesPerPixel)
    {
        WaveRecorder port;
        EXPECT_TRUE(
            image->drawPeaks(port, rect, 50, samplesPerPixel, WaveformDrawStyle(1.0, flags), nullptr, false));
        return port;
    };

    // 0.1 frames per pixel: 10 pixels a sample; the visible samples 5..14
    // each get a mark at the middle of their step; the steps read on either
    // side of the rectangle have theirs outside it.
    PAudioImage::setInterpolate(false);
    const WaveRecorder marked = draw(WaveformDrawStyle::kMarkSamples, 0.1);
    std::vector<int32> middles;
    for (const Rect& square : marked.squares)
        middles.push_back((square.left + square.right) / 2);
    EXPECT_EQ(middles, (std::vector<int32>{5, 15, 25, 35, 45, 55, 65, 75, 85, 95}));
    // At 3 pixels a sample there are no marks.
    EXPECT_TRUE(draw(WaveformDrawStyle::kMarkSamples, 1.0 / 3.0).squares.empty());

    // With the preference off, 0x40 changes nothing.
    EXPECT_EQ(draw(WaveformDrawStyle::kSmoothSamples, 0.1).summary(), draw(0, 0.1).summary());
    EXPECT_EQ(draw(WaveformDrawStyle::kSmoothSamples, 0.5).summary(), draw(0, 0.5).summary());

    // On: a curve in the style's pen instead of steps.
    PAudioImage::setInterpolate(true);
    const WaveRecorder curve = draw(WaveformDrawStyle::kSmoothSamples, 0.1);
    EXPECT_TRUE(curve.lines.empty());
    ASSERT_EQ(curve.polylines.size(), 1u);
    EXPECT_EQ(curve.polylines[0].size(), 101u); // every pixel from left - 1 to right
    // The curve passes through each sample at the middle of its step.
    for (int32 k = 5; k < 15; ++k)
    {
        const int32 x = (k - 5) * 10 + 5;
        const auto y = static_cast<int32>(20.0 - 20.0 * wave[static_cast<std::size_t>(k)]);
        EXPECT_NEAR(curve.polylines[0][static_cast<std::size_t>(x + 1)].y, y, 1) << k;
    }
    const WaveRecorder line = draw(WaveformDrawStyle::kSmoothSamples, 0.5);
    ASSERT_EQ(line.polylines.size(), 1u);
    EXPECT_NE(line.summary(), draw(0, 0.5).summary());
    // The preference alone does not smooth.
    EXPECT_FALSE(draw(0, 0.1).lines.empty());
}

// A fades out under its curve while B fades in under its own.
TEST_F(WaveformTest, CrossfadesMixOrOverlayTheTwoImagesUnderTheirGains)
{
    struct Ramp : WaveformGainCurve
    {
        explicit Ramp(bool up) : up(up) {}
        float getGain(int32 x) const override
        {
            return up ? static_cast<float>(x) / 16.0f : 1.0f - static_cast<float>(x) / 16.0f;
        }
        bool up;
    } fadeOut(false), fadeIn(true);
    struct One : WaveformGainCurve
    {
        float getGain(int32) const override { return 1.0f; }
    } one;
    PAudioImage* a = imageOf("a.qraw", 1, std::vector<float>(4096, 0.5f));
    PAudioImage* b = imageOf("b.qraw", 1, std::vector<float>(4096, 0.25f));
    PAudioImage* below = imageOf("below.qraw", 1, std::vector<float>(4096, -0.5f));
    const Rect rect(0, 0, 16, 16); // one row: zero 8, A = 8

    // Lines: A in the style's pen, B over it in the complementary colour.
    WaveformDrawStyle style;
    style.setColor(UColor(0xFF00, 0x0000, 0x4000));
    WaveRecorder lines;
    ASSERT_TRUE(a->drawCrossfade(b, lines, rect, style, 16.0, 10, 20, &fadeOut, &fadeIn));
    for (const int32 x : {4, 8, 12})
    {
        const std::vector<Line> column = lines.columnAt(x);
        ASSERT_EQ(column.size(), 2u) << x;
        EXPECT_EQ(column[0].y1, static_cast<int32>(8.0f - 8.0f * (0.5f * fadeOut.getGain(x)))) << x;
        EXPECT_EQ(column[0].color, UColor(0xFF00, 0x0000, 0x4000));
        EXPECT_EQ(column[1].y1, static_cast<int32>(8.0f - 8.0f * (0.25f * fadeIn.getGain(x)))) << x;
        EXPECT_EQ(column[1].color, UColor(0x0000, 0xFF00, 0xBF00));
    }
    EXPECT_EQ(lines.columnAt(16).size(), 1u); // A is silent at the end of its fade

    // Density: opposite halves cancel, same halves add.
    WaveformDrawStyle density(1.0, WaveformDrawStyle::kDensity | WaveformDrawStyle::kDensityOnly);
    density.densityColor = UColor(0xFF00, 0xFF00, 0xFF00);
    auto shadeAt = [&](PAudioImage* other, int32 x)
    {
        WaveRecorder port;
        EXPECT_TRUE(a->drawCrossfade(other, port, rect, density, 16.0, 0, 0, &one, &one));
        return port.fills.at(static_cast<std::size_t>(x)).color;
    };
    EXPECT_EQ(shadeAt(below, 3), UColor(0xFF00, 0xFF00, 0xFF00)); // 0.5 - 0.5: silence
    EXPECT_EQ(shadeAt(b, 3), UColor(0x9F60, 0x9F60, 0x9F60));     // 0.75: s = 0.625

    // Below one frame per pixel: one staircase of the sum in the sample pen,
    // two in the outline look.
    WaveRecorder sum;
    ASSERT_TRUE(a->drawCrossfade(below, sum, rect, WaveformDrawStyle(), 0.25, 8, 8, &one, &one));
    ASSERT_FALSE(sum.horizontal().empty());
    for (const Line& step : sum.horizontal())
        EXPECT_EQ(step.y1, 8);
    EXPECT_EQ(sum.lines[0].color, UColor(UColor::kBlue));
    WaveRecorder two;
    ASSERT_TRUE(a->drawCrossfade(below, two, rect, WaveformDrawStyle(1.0, WaveformDrawStyle::kOutline), 0.25,
                                 8, 8, &one, &one));
    std::set<int32> levels;
    for (const Line& step : two.horizontal())
        levels.insert(step.y1);
    EXPECT_EQ(levels, (std::set<int32>{4, 12}));

    // Reads of different lengths draw nothing.
    PAudioImage* brief = imageOf("brief.qraw", 1, std::vector<float>(3, 0.5f));
    WaveRecorder none;
    EXPECT_FALSE(a->drawCrossfade(brief, none, rect, WaveformDrawStyle(), 0.25, 8, 8, &one, &one));
    EXPECT_TRUE(none.lines.empty());
    // Nor do images of different channel counts.
    PAudioImage* stereo = imageOf("stereo.qraw", 2, std::vector<float>(8192, 0.5f));
    EXPECT_FALSE(a->drawCrossfade(stereo, none, rect, WaveformDrawStyle(), 16.0, 0, 0, &one, &one));
}

// Step 6 of drawPeaks: with `fastImage`, coarse zooms and small rows read the
// image's entries, never the samples. The samples are made unreadable after
// the image is built, so a drawing that reads them draws nothing.
TEST_F(WaveformTest, CoarseZoomsAndSmallRowsDrawFromTheImageAlone)
{
    PAudioImage* image = imageOf("gone.qraw", 1, std::vector<float>(256 * 64, 0.5f));
    std::filesystem::remove(at("gone.qraw"));
    struct Case
    {
        double samplesPerPixel;
        int32 rowHeight;
        bool fastImage;
        bool fromImage;
    };
    const Case cases[] = {
        {101.0, 32, true, true}, {80.0, 32, true, false},  {66.0, 15, true, true},    {66.0, 16, true, false},
        {55.0, 14, true, true},  {55.0, 15, true, false},  {49.0, 13, true, true},    {46.0, 12, true, true},
        {45.0, 12, true, false}, {300.0, 32, false, true}, {101.0, 32, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.samplesPerPixel << " fpp, rows of " << c.rowHeight
                                        << (c.fastImage ? ", fast" : ""));
        WaveRecorder port;
        const bool drawn = image->drawPeaks(port, Rect(0, 0, 40, c.rowHeight), 0, c.samplesPerPixel,
                                            WaveformDrawStyle(), nullptr, c.fastImage);
        EXPECT_EQ(drawn, c.fromImage);
        EXPECT_EQ(port.lines.size(), c.fromImage ? 41u : 0u);
    }
}

// The columns of a sox-made file drawn at 100 frames per pixel match the
// peak pairs numpy computes from the same file, scaled by A.
TEST_F(WaveformTest, DrawnColumnsMatchAnIndependentPeakComputation)
{
    const std::string script =
        (QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / "waveformcolumns.py").string();
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/sox", "sox") && FormatTesting::havePythonSoundfile(root));
    const FormatTesting::RunResult made =
        FormatTesting::run({"/usr/bin/sox", "-D", "-r", "44100", "-c", "2", "-n", "-b", "16", at("noise.wav"),
                            "synth", "30000s", "whitenoise", "sine", "220", "vol", "0.7"},
                           root);
    ASSERT_EQ(made.status, 0) << made.err;
    const int32 first = 7, width = 250, height = 70;
    const FormatTesting::RunResult expected =
        FormatTesting::run({"/usr/bin/python3", script, at("noise.wav"), "100", std::to_string(first),
                            std::to_string(width + 1), std::to_string(height), "5"},
                           root);
    ASSERT_EQ(expected.status, 0) << expected.err;

    PAudioImage* image = completeImage(open("noise.wav"));
    WaveRecorder port;
    ASSERT_TRUE(image->drawPeaks(port, Rect(20, 5, 20 + width, 5 + height), first, 100.0, WaveformDrawStyle(),
                                 nullptr, false));
    std::ostringstream drawn;
    for (int32 x = 20; x <= 20 + width; ++x)
        for (const Line& line : port.columnAt(x))
            drawn << x - 20 << " " << line.y1 << " " << line.y2 << "\n";
    EXPECT_EQ(drawn.str(), expected.out);
    EXPECT_GT(expected.out.size(), 2000u);
}

// ---------------------------------------------------------------------------
// Pixels of the columns

// Strokes each segment of a batch alone, through the device's own line
// drawing: the pixels the columns had when every one was stroked.
class StrokeEachSegment : public UOffscreen
{
public:
    explicit StrokeEachSegment(UBitmap* bitmap) : UOffscreen(bitmap) {}
    void drawLines(int32* c, int32 count) override
    {
        for (int32 i = 0; i + 3 < count; i += 4)
        {
            moveTo(Point(c[i], c[i + 1]));
            lineTo(Point(c[i + 2], c[i + 3]));
        }
    }
};

struct WaveformPixelCase
{
    const char* name;
    int32 channels;
    // The pair of a pixel column and a channel.
    std::function<std::pair<float, float>(int32, int32)> peaks;
    double verticalZoom = 1.0;
    int32 flags = WaveformDrawStyle::kZeroLines;
    int32 penWidth = 1;
    // The caller's clip, as a scroll's uncovered strip; empty for none.
    Rect clip = Rect();
};

float waveformNoise(int32 x, int32 channel)
{
    uint32 v = static_cast<uint32>(x * 7919 + channel * 104729) * 2654435761u;
    v ^= v >> 15;
    return static_cast<float>(v % 1000u) / 1000.0f;
}

// The waveform drawn in one batch of columns lights exactly the pixels of
// the columns stroked one by one, whatever the waveform, zoom, look, pen and
// clip.
TEST(WaveformPixels, BatchedColumnsLightThePixelsOfColumnsStrokedOneByOne)
{
    constexpr int32 kWidth = 160, kHeight = 100;
    const auto music = [](int32 x, int32 c) { return std::pair{waveformNoise(x, c), waveformNoise(x + 1, c) * 0.8f}; };
    const auto silence = [](int32, int32) { return std::pair{0.0f, 0.0f}; };
    const auto full = [](int32, int32) { return std::pair{1.0f, 1.0f}; };
    const auto spikes = [](int32 x, int32)
    { return x % 19 == 4 ? std::pair{1.0f, 0.0f} : x % 29 == 9 ? std::pair{0.0f, 1.0f} : std::pair{0.0f, 0.0f}; };
    const auto over = [](int32 x, int32 c) { return std::pair{1.5f + waveformNoise(x, c), 2.0f}; };
    const std::vector<WaveformPixelCase> cases = {
        {"music, mono", 1, music},
        {"music, stereo", 2, music},
        {"silence", 2, silence},
        {"full scale", 2, full},
        {"one-sample spikes", 1, spikes},
        {"zoomed in: columns past their rows, clipped to them", 2, music, 3.0},
        {"zoomed out", 2, music, 0.25},
        {"peaks above full scale", 2, over},
        {"grid lines and separators", 3, music, 1.0,
         WaveformDrawStyle::kZeroLines | WaveformDrawStyle::kLevelLines | WaveformDrawStyle::kSeparators},
        {"filled outline", 2, music, 1.0, WaveformDrawStyle::kOutline | WaveformDrawStyle::kFilledOutline},
        {"a wide pen", 2, music, 1.0, WaveformDrawStyle::kZeroLines, 3},
        {"the strip a scroll uncovers", 2, music, 1.0, WaveformDrawStyle::kZeroLines, 1, Rect(0, 41, kWidth, 61)},
        {"a strip of spikes", 1, spikes, 1.0, WaveformDrawStyle::kZeroLines, 2, Rect(30, 10, 120, 25)},
    };
    const Rect rect(3, 2, kWidth - 5, kHeight - 4);
    for (const WaveformPixelCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> peaks;
        for (int32 x = -1; x <= rect.getWidth() + 2; ++x)
            for (int32 channel = 0; channel < c.channels; ++channel)
            {
                const auto [up, down] = c.peaks(x, channel);
                peaks.insert(peaks.end(), {up, down});
            }
        WaveformDrawStyle style(c.verticalZoom, c.flags);
        style.setColor(UColor(uint32(0x2060A0)));
        style.setWidth(c.penWidth);
        style.zeroLineColor = UColor(uint32(0xC03030));
        UDIBitmap batched(UPoint(kWidth, kHeight), 32), single(UPoint(kWidth, kHeight), 32);
        for (UDIBitmap* bitmap : {&batched, &single})
        {
            UOffscreen* device =
                bitmap == &batched ? new UOffscreen(bitmap) : new StrokeEachSegment(bitmap);
            device->setBrush(UBrush(UColor::kWhite));
            device->fillRect(Rect(0, 0, kWidth, kHeight));
            if (!c.clip.isEmpty()) device->setClipRect(c.clip);
            // Peak entry 1 is the first pixel; entry 0 the one before it.
            EXPECT_TRUE(PAudioImage::drawPeakBuffer(*device, rect, peaks.data() + 2 * c.channels, c.channels, 0,
                                                    style));
            device->release();
        }
        int32 differing = 0, inked = 0;
        for (int32 y = 0; y < kHeight; ++y)
            for (int32 x = 0; x < kWidth; ++x)
            {
                differing += std::memcmp(batched.getPixel(x, y), single.getPixel(x, y), 4) != 0;
                const uint8* p = single.getPixel(x, y);
                inked += p[1] != 0xFF || p[2] != 0xFF || p[3] != 0xFF;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 0); // every case draws its zero lines at least
    }
}

} // namespace waveformdrawing
