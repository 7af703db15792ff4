// The audio under a fade: each column's peaks times the fade curve there,
// against numpy's product of the same peaks and the curve sampled per
// column; the dry waveform only on request; a range change asks again.

#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/images/audioimage.h"
#include "audiotesting.h"
#include "base/messages/fmessenger.h"
#include "editors/audio/pfadeeditview.h"
#include "events/waveformtesting.h"
#include "model/curves/minterpolator.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using Veltraxon::Rect;
using WaveformTesting::WaveRecorder;

constexpr int32 kEntries = 64;
constexpr int32 kWidth = 40;

class ClipInterpolatorTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        if (!FMessenger::instance()) ownMessenger = new FMessenger;
        // Stereo floats: a louder left, a quieter right, varying by step.
        std::vector<float> samples(static_cast<std::size_t>(2 * 256 * kEntries), 0.0f);
        for (int32 k = 0; k < kEntries; ++k)
        {
            samples[static_cast<std::size_t>(2 * (256 * k + 7))] = 0.2f + 0.6f * k / kEntries;
            samples[static_cast<std::size_t>(2 * (256 * k + 9) + 1)] = -0.3f;
        }
        writeFile("wave.qraw",
                  AudioTesting::rawFile(2, 32, 2, 48000.0f, 256 * kEntries,
                                        std::string(reinterpret_cast<const char*>(samples.data()),
                                                    samples.size() * sizeof(float))));
        clip = new PAudioClip(path("wave.qraw"));
        PAudioImage* image = clip->getImage(true);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->getData()->build(false, 0, 0, nullptr));
        ASSERT_TRUE(image->prepare());
        // A bent fade-in in the editing ranges.
        curve = new MLinearInterpolator;
        curve->setRange(0.0, 100.0, 0.0, 100.0);
        for (const auto& [x, y] :
             std::vector<std::pair<double, double>>{{0, 0}, {20, 60}, {70, 80}, {100, 100}})
            curve->addPoint(MPoint(x, y));
        curve->recalculate();
        view = new PClipInterpolatorView(Rect(0, 0, kWidth, 30), nullptr, clip, curve);
    }
    void TearDown() override
    {
        view->releaseRef();
        curve->releaseRef();
        if (FMessenger* messenger = FMessenger::instance(); messenger && clip->getImage())
            messenger->cancelMessages(clip->getImage(), nullptr);
        clip->releaseRef();
        PImageWorkerThread::shutDown();
        if (ownMessenger) ownMessenger->releaseRef();
        AudioFileTest::TearDown();
    }
    size_t drawnLines()
    {
        WaveRecorder port;
        view->drawWaveform(port, Rect(0, 0, kWidth - 1, 30), 0);
        return port.lines.size() + port.polylines.size();
    }

    FMessenger* ownMessenger = nullptr;
    PAudioClip* clip = nullptr;
    MLinearInterpolator* curve = nullptr;
    PClipInterpolatorView* view = nullptr;
};

} // namespace

TEST_F(ClipInterpolatorTest, ScaledPeaksAreThePeaksTimesTheCurvePerColumn)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "Debian's python3 with python3-numpy is needed";
    const size_t dryOnly = (view->setShowDry(false), drawnLines());
    const std::vector<float> scaled = view->getScaledPeaks();
    ASSERT_EQ(scaled.size(), static_cast<size_t>(kWidth * 2 * 2));

    // The same peaks as the view takes them.
    PAudioImage* image = clip->getImage();
    std::vector<float> dry(static_cast<size_t>(image->bytesForPixels(kWidth)) / sizeof(float));
    ASSERT_TRUE(image->getPeaksScaled(dry.data(), 0, kWidth, 256 * kEntries, kWidth));
    bool anyNonZero = false;
    for (float peak : dry)
        anyNonZero = anyNonZero || peak != 0.0f;
    ASSERT_TRUE(anyNonZero) << "the fixture's peaks";

    QuivraTesting::TempFolder folder("quivra-fadepeaks");
    std::ofstream(folder.at("check.py")) << R"(import sys
import numpy as np
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
xs, ys, width = np.array(rows[0]), np.array(rows[1]), int(rows[2][0])
dry = np.array(rows[3]).reshape(width, -1)
scaled = np.array(rows[4]).reshape(width, -1)
gain = np.interp(np.arange(width), xs * width / 100.0, ys / 100.0)
expected = dry * gain[:, None]
if not np.allclose(scaled, expected, rtol=0, atol=1e-6):
    print(np.max(np.abs(scaled - expected)))
    sys.exit(1)
)";
    std::ostringstream out;
    out.precision(9);
    out << "0 20 70 100\n0 60 80 100\n" << kWidth << "\n";
    for (float v : dry)
        out << v << " ";
    out << "\n";
    for (float v : scaled)
        out << v << " ";
    out << "\n";
    std::ofstream(folder.at("peaks.txt")) << out.str();
    std::string output;
    EXPECT_EQ(QuivraTesting::runCommand("/usr/bin/python3 '" + folder.at("check.py") + "' '" +
                                            folder.at("peaks.txt") + "'",
                                        output),
              0)
        << "numpy disagrees by " << output;

    // The dry waveform adds its own lines, only when asked for.
    view->setShowDry(true);
    EXPECT_GT(drawnLines(), dryOnly);

    // A shorter range: new peaks, the scaled ones follow.
    view->setLength(128 * kEntries);
    drawnLines();
    EXPECT_NE(view->getScaledPeaks(), scaled);
}

// In the fade editor the clip view starts a pixel in: drawn there, the dry
// waveform is the one drawn at the view's own left edge moved by that pixel
// (it read a column past its peaks, and every column one off, before).
TEST_F(ClipInterpolatorTest, TheDryWaveformOfAViewAPixelInIsItsOwnMovedByThatPixel)
{
    view->setShowDry(true);
    WaveRecorder atEdge;
    view->drawWaveform(atEdge, Rect(0, 0, kWidth - 1, 30), 0);
    WaveRecorder inset;
    view->drawWaveform(inset, Rect(1, 0, kWidth, 30), 1);
    ASSERT_FALSE(atEdge.lines.empty());
    ASSERT_EQ(inset.lines.size(), atEdge.lines.size());
    for (size_t i = 0; i < atEdge.lines.size(); ++i)
    {
        const WaveformTesting::Line& a = atEdge.lines[i];
        const WaveformTesting::Line& b = inset.lines[i];
        EXPECT_EQ(b.x1, a.x1 + 1) << i;
        EXPECT_EQ(b.x2, a.x2 + 1) << i;
        EXPECT_EQ(b.y1, a.y1) << i;
        EXPECT_EQ(b.y2, a.y2) << i;
    }
}

namespace
{

// Opens the curve drawing of the fade's curve editor to the test.
class EditorProbe : public PFadeCurveEditor
{
public:
    using PFadeCurveEditor::PFadeCurveEditor;
    void drawInto(UDrawDevice& port) { drawCurve(port); }
};

} // namespace

// The curve editor puts the audio between its background and its curve, and
// the clip view adds nothing of its own on top.
TEST_F(ClipInterpolatorTest, TheCurveEditorDrawsTheAudioUnderItsCurve)
{
    auto* editor = new EditorProbe(Rect(0, 0, kWidth + 2, 31), clip, curve, 1);
    WaveRecorder port;
    editor->drawInto(port);
    EXPECT_FALSE(port.fills.empty()) << "the background";
    EXPECT_FALSE(port.lines.empty()) << "the scaled audio";
    ASSERT_FALSE(port.polylines.empty()) << "the curve";
    EXPECT_EQ(editor->getClipView()->getScaledPeaks().size(), static_cast<size_t>(kWidth * 2 * 2))
        << "one column per pixel of the clip view";
    editor->releaseRef();
}
