// The fade gains of the curve and crossfade streams against a numpy model
// of the rule: lines at most 100 frames long that also end at the edges of
// each side's range, in single precision, and the exact curve within the
// last 100 frames of the stream. The model is handed the curve's exact
// values, so it checks the lines, edges and tails, not the curve.

#include "audio/streams/acrossfadestream.h"
#include "audio/streams/audiocurvestream.h"
#include "model/curves/minterpolator.h"

#include "../files/formats/formattesting.h"
#include "streamtesting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace FadeGainTesting
{

// A mono float stream holding `value` in every frame.
AudioTesting::MemoryStream* constant(int64 frames, float value)
{
    // When the value is 1, whatever a stream delivers from this source is its gain alone, and when
    // it is 0 the source adds nothing to a mix.
    AudioTesting::MemoryStream::Coding coding;
    coding.channels = 1;
    coding.sampleSize = 32;
    coding.sampleFormat = AudioCoding::kFloat;
    auto* stream = new AudioTesting::MemoryStream(coding, frames);
    auto* samples = reinterpret_cast<float*>(stream->bytes.data());
    for (int64 k = 0; k < frames; ++k)
        samples[k] = value;
    return stream;
}

// A fade with kinks between the lines' ends, so that a line drawn across
// one, or where the exact curve is due, shows.
MInterpolator* kinkedCurve(bool fadeIn)
{
    auto* curve = new MLinearInterpolator;
    // On a fade of 1000 frames the inner points fall at 370, 555 and 910, none of them at a
    // multiple of 100. A fade-out mirrors the positions and keeps the values, so (0.37, 0.8)
    // becomes (0.63, 0.8) and the curve runs from 1 down to 0.
    const double points[][2] = {{0.0, 0.0}, {0.37, 0.8}, {0.555, 0.3}, {0.91, 0.6}, {1.0, 1.0}};
    for (const auto& point : points)
        curve->addPoint(MPoint(fadeIn ? point[0] : 1.0 - point[0], point[1]));
    curve->recalculate();
    return curve;
}

// The curve mapped onto [0, length] as the streams map it: its values at
// 0..length in float.
std::vector<float> curveValues(bool fadeIn, int64 length)
{
    MInterpolator* curve = kinkedCurve(fadeIn);
    if (curve->setRange(0.0, static_cast<double>(length), 0.0, 1.0)) curve->recalculate();
    std::vector<float> values;
    int32 hint = 0;
    // The value at length itself is included, making length + 1 entries, because the model's last
    // line ends there and looks up its end value at that index.
    for (int64 x = 0; x <= length; ++x)
        values.push_back(static_cast<float>(curve->calculate(static_cast<double>(x), hint)));
    curve->releaseRef();
    return values;
}

void writeFloats(const std::string& path, const std::vector<float>& values)
{
    // The values are written as raw 4-byte floats without a header, which is how the model's
    // np.fromfile reads them. The temporary file object closes at the end of the statement, so the
    // data is complete before the model starts.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
}

// Each line is kept as a slope and an intercept in single precision, and a gain is intercept + x *
// slope. A line's end value is judged by where the line begins, so one that runs up to B's entry
// stays at 0 instead of climbing towards the ratio. Comparing the floats' bit patterns as integers
// counts the steps between neighbouring floats, and up to 4 of them pass.
const char* const kModel = R"(import numpy as np, sys, json
f = np.float32
case = json.load(open(sys.argv[1]))
got = np.fromfile(sys.argv[2], dtype=np.float32)

def line(x, to, fv, tv):
    slope = f((tv - fv) / f(to - x)) if to > x else f(0)
    return to, slope, f(fv - f(x) * slope)

def curve_stream(c, L, reads):
    out = []
    for pos, count in reads:
        end = pos + count + 100
        nxt = lambda x: min(x + 100, L) if x < L else x + 100
        cv = lambda x: c[x]
        to, slope, ic = line(pos, nxt(pos), cv(pos), cv(nxt(pos)))
        for i in range(count):
            x = pos + i
            if x >= L: g = f(0)
            elif L < end and count - 1 - i < 100: g = cv(x)
            else:
                if x >= to: to, slope, ic = line(x, nxt(x), cv(x), cv(nxt(x)))
                g = f(ic + f(x) * slope)
            out.append(g)
    return out

def side(c, L, fade_in, ratio, x, inside):
    if fade_in:
        if inside < 0: return f(0)
        if inside >= L or c is None: return f(ratio)
        return f(f(ratio) * c[x])
    if inside >= L: return f(0)
    if inside < 0 or c is None: return f(1)
    return c[x]

def crossfade(cA, LA, cB, LB, offset, ratio, reads, which):
    shiftA, shiftB = max(-offset, 0), max(offset, 0)
    count = max(shiftB + LB, shiftA + LA)
    out = []
    for pos, n in reads:
        n = min(n, count - pos)
        gains = []
        for c, L, fade_in, p0 in ((cA, LA, False, pos - shiftA), (cB, LB, True, pos - shiftB)):
            nxt = lambda x: min(x + 100, 0) if x < 0 else (min(x + 100, L) if x < L else x + 100)
            value = lambda x, inside: side(c, L, fade_in, ratio, x, inside)
            exact = lambda x: value(x, x)
            to, slope, ic = line(p0, nxt(p0), value(p0, p0), value(nxt(p0), p0))
            g = []
            end_inside = count < pos + n + 100
            for i in range(n):
                x = p0 + i
                if end_inside and n - 1 - i < 100: g.append(exact(x)); continue
                if x >= to: to, slope, ic = line(x, nxt(x), value(x, x), value(nxt(x), x))
                g.append(f(ic + f(x) * slope))
            gains.append(g)
        out += gains[which]
    return out

curves = {k: (np.fromfile(v, dtype=np.float32) if v else None) for k, v in case['curves'].items()}
if case['kind'] == 'curve':
    want = curve_stream(curves['a'], case['length'], case['reads'])
else:
    want = crossfade(curves['a'], case['lengthA'], curves['b'], case['lengthB'], case['offset'],
                     case['ratio'], case['reads'], case['which'])
want = np.array(want, dtype=np.float32)
if want.shape != got.shape:
    print('frames', got.shape[0], 'want', want.shape[0]); sys.exit(1)
ulps = np.abs(want.view(np.int32).astype(np.int64) - got.view(np.int32).astype(np.int64))
worst = int(np.argmax(ulps))
if ulps[worst] > 4:
    print('frame', worst, 'got', got[worst], 'want', want[worst]); sys.exit(1)
print('equal')
)";

// Writes a case and the gains measured for it to a temporary folder and lets the Python model
// judge them. File names are reused from case to case, so each case must call expectModel before
// the next one writes its files.
class FadeGainModel : public ::testing::Test
{
protected:
    // Runs the model on the case and the gains; true when they agree.
    void expectModel(const std::string& json, const std::vector<float>& gains)
    {
        std::ofstream(folder.at("case.json")) << json;
        writeFloats(folder.at("got.f32"), gains);
        std::ofstream(folder.at("model.py")) << kModel;
        const FormatTesting::RunResult result = FormatTesting::run(
            {"/usr/bin/python3", folder.at("model.py"), folder.at("case.json"), folder.at("got.f32")}, folder.at(""));
        // Both the exit status and the printed word are checked, so a model that stops early
        // without comparing anything does not count as agreement. Its output is added to the
        // failure message, where it names the worst frame.
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(result.out, "equal\n") << result.err;
    }
    std::string curveFile(const char* name, const std::vector<float>& values)
    {
        const std::string path = folder.at(name);
        writeFloats(path, values);
        return path;
    }
    static std::string reads(const std::vector<std::pair<int64, int32>>& list)
    {
        std::string text = "[";
        // The text begins with one bracket, so a length above 1 means an entry is already there
        // and a comma is due. Reads of 257 frames at 0 and 500 at 257 give [[0,257],[257,500]],
        // and an empty list gives [].
        for (const auto& [position, count] : list)
            text += (text.size() > 1 ? "," : "") + std::string("[") + std::to_string(position) + "," +
                    std::to_string(count) + "]";
        return text + "]";
    }

    // The fixture is built anew for each test, and the folder with it, so the two tests do not
    // share files.
    QuivraTesting::TempFolder folder{"fadegains"};
};

} // namespace FadeGainTesting

namespace FadeGainTesting
{

// A fade longer and shorter than a line, read in pieces that start lines
// anew, one of them running past the stream's end.
TEST_F(FadeGainModel, TheCurveStreamFollowsTheModel)
{
    // Without the interpreter the test fails and is not skipped, as nothing else here computes the
    // expected gains.
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/python3", "python3"));
    struct Case
    {
        const char* name;
        int64 length;
        std::vector<std::pair<int64, int32>> reads;
    };
    // In the first case the last read covers 757 to 1056. It passes the fade's end at 1000, so its
    // last 100 frames, from 957 on, take the exact curve, and those from 1000 on are 0. In the
    // second case all 60 frames are within the last 100, so no line is used at all.
    const std::vector<Case> cases = {
        {"a long fade in three reads", 1000, {{0, 257}, {257, 500}, {757, 300}}},
        {"a fade shorter than a line", 40, {{0, 60}}},
        {"one read over all of it", 777, {{0, 777}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioTesting::MemoryStream* source = constant(5000, 1.0f);
        MInterpolator* curve = kinkedCurve(true);
        // The source holds the same value everywhere and is longer than any of the fades, so where
        // the stream starts in it has no effect on the gains.
        auto* stream = new AudioCurveStream(source, 100, curve, c.length);
        ASSERT_NE(stream->openAccessStream(AudioCoding::kRead), nullptr);
        std::vector<float> gains;
        for (const auto& [position, count] : c.reads)
        {
            // The gain is applied to the buffer in place, so a buffer of ones comes back holding
            // the gains themselves.
            std::vector<float> ones(static_cast<size_t>(count), 1.0f);
            // The position is handed over with each call. Consecutive calls still begin a new line
            // at their first frame, so the second read's first line runs from 257 to 357, not to
            // 300.
            ASSERT_TRUE(stream->process(ones.data(), count, 1, position));
            gains.insert(gains.end(), ones.begin(), ones.end());
        }
        stream->close();
        const std::string json = "{\"kind\":\"curve\",\"length\":" + std::to_string(c.length) +
                                 ",\"reads\":" + reads(c.reads) + ",\"curves\":{\"a\":\"" +
                                 curveFile("a.f32", curveValues(true, c.length)) + "\"}}";
        expectModel(json, gains);
        // Past the end it is silent; a short fade ends on its curve, not on a
        // line that spreads it over 100 frames.
        if (c.length < 60) EXPECT_EQ(gains.back(), 0.0f);
        stream->releaseRef();
        curve->releaseRef();
        source->releaseRef();
    }
}

// Each side's gain, read alone (the other side's source silent), on both
// sides of the partner's entry and for fades shorter than a line.
TEST_F(FadeGainModel, TheCrossfadeStreamFollowsTheModel)
{
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/python3", "python3"));
    struct Case
    {
        const char* name;
        int64 lengthA;
        int64 lengthB;
        int64 offset;
        float ratio;
        bool curves;
        std::vector<std::pair<int64, int32>> reads;
    };
    // A negative offset delays A instead of B. With -50, A starts at 50 and the stream is 1050
    // frames long, so the read of 700 at 400 returns 650. With 130, B ends at 130 + 900 = 1030,
    // and the read at 666 returns 364. The short fades end at 55. Without curves A stays at 1
    // until its end and B enters at the ratio.
    const std::vector<Case> cases = {
        {"B 50 frames before A", 1000, 1000, -50, 1.0f, true, {{0, 400}, {400, 700}}},
        {"B later and quieter", 600, 900, 130, 0.5f, true, {{0, 333}, {333, 333}, {666, 500}}},
        {"short fades", 30, 45, 10, 0.8f, true, {{0, 100}}},
        {"no curves", 300, 200, 50, 0.7f, false, {{0, 400}}},
    };
    for (const Case& c : cases)
        for (const int32 which : {0, 1})
        {
            SCOPED_TRACE(std::string(c.name) + (which == 0 ? ": A" : ": B"));
            // The stream delivers the sum of both sides, so with one source at 1 and the other at
            // 0 the sum is the gain of the chosen side.
            AudioTesting::MemoryStream* a = constant(5000, which == 0 ? 1.0f : 0.0f);
            AudioTesting::MemoryStream* b = constant(5000, which == 1 ? 1.0f : 0.0f);
            MInterpolator* out = c.curves ? kinkedCurve(false) : nullptr;
            MInterpolator* in = c.curves ? kinkedCurve(true) : nullptr;
            auto* stream = new ACrossfadeStream(a, 1000, out, c.lengthA, b, 1000, in, c.lengthB, c.offset, c.ratio);
            ASSERT_NE(stream->openAccessStream(AudioCoding::kRead), nullptr);
            std::vector<float> gains;
            for (const auto& [position, count] : c.reads)
            {
                // No gain comes near -7, so a frame the stream failed to write, or added to
                // instead of replacing, would stand out.
                std::vector<float> frames(static_cast<size_t>(count), -7.0f);
                // The position is set before each read, even where the reads follow one another,
                // and the model likewise begins a new line at the start of each read.
                ASSERT_EQ(stream->setPosition(position), position);
                const int32 got = stream->read(count, frames.data());
                ASSERT_GT(got, 0);
                // Just the frames actually delivered are kept. The model cuts its reads at the
                // stream's length too, and a different number of frames counts as a failure.
                gains.insert(gains.end(), frames.begin(), frames.begin() + got);
            }
            stream->close();
            // An empty path tells the model that this side has no curve, and it then uses the
            // constant gains.
            const std::string curveA = c.curves ? curveFile("a.f32", curveValues(false, c.lengthA)) : "";
            const std::string curveB = c.curves ? curveFile("b.f32", curveValues(true, c.lengthB)) : "";
            // std::to_string writes the ratio with six decimals, so 0.8f becomes 0.800000, which
            // the model turns back into the same single-precision value.
            const std::string json = "{\"kind\":\"crossfade\",\"lengthA\":" + std::to_string(c.lengthA) +
                                     ",\"lengthB\":" + std::to_string(c.lengthB) +
                                     ",\"offset\":" + std::to_string(c.offset) +
                                     ",\"ratio\":" + std::to_string(c.ratio) + ",\"which\":" + std::to_string(which) +
                                     ",\"reads\":" + reads(c.reads) + ",\"curves\":{\"a\":\"" + curveA +
                                     "\",\"b\":\"" + curveB + "\"}}";
            expectModel(json, gains);
            stream->releaseRef();
            // The curves are null in the case without them, so they are released only if they were
            // made.
            if (out) out->releaseRef();
            if (in) in->releaseRef();
            b->releaseRef();
            a->releaseRef();
        }
}

} // namespace FadeGainTesting
