// The module's three routines over a table of cases, every sample compared
// bit for bit with two models of the module's order of arithmetic: a scalar
// one here and numpy's (data/splitmodel.py), which computes the set-up values
// in its own long double. Where a case states a gain exactly, each sample is
// also the source times that gain. A loose tolerance would hide an order
// mistake (a ramp summed frame by frame, a gain after the ramp summed rather
// than rounded once), so there is none.
#include "velmoratesting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

namespace
{

using namespace VelmoraTesting;

// The gain a case states for output `output` (-1: the thru) on `frame`;
// NaN where it states none.
using StatedGain = std::function<float(int32 output, int32 frame)>;

// One call with the gain it should show. An empty `stated` leaves the case to the two models
// alone, which is needed wherever a gain comes from rounded sums and has no closed form.
struct TableCase
{
    // Also a key: the peak checks at the end of the test look cases up by this exact text, so
    // renaming a case means renaming it there.
    const char* name;
    Call call;
    StatedGain stated;
};

// Serves as a step and as a sample in the cases, as the mark for no stated gain, and as the answer
// to an unknown case name.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds a call whose `count` follows from the gains. `steps` needs as many entries as `gains`,
// since both the model and the test index it up to `count`.
Call makeCall(Operation operation, int32 frames, int32 rampFrames, std::vector<float> gains, std::vector<float> steps,
              float thruGain = 0.0f, float thruStep = 0.0f, float peak = 0.0f, uint32_t seed = 1)
{
    Call call;
    call.operation = operation;
    call.frames = frames;
    call.rampFrames = rampFrames;
    call.count = static_cast<int32>(gains.size());
    call.gains = std::move(gains);
    call.steps = std::move(steps);
    call.thruGain = thruGain;
    call.thruStep = thruStep;
    call.peak = peak;
    // The seed fixes the samples, so the module, the scalar model and numpy all work on the same
    // source.
    call.source = awkwardSource(frames, seed);
    return call;
}

// Swaps in a hand-written source and takes `frames` from its length, so the frame count given to
// makeCall before this does not matter; the cases pass 0 there.
Call withSource(Call call, std::vector<float> source)
{
    call.source = std::move(source);
    call.frames = static_cast<int32>(call.source.size());
    return call;
}

std::vector<TableCase> tableCases()
{
    std::vector<TableCase> cases;
    // Ten frames are two blocks of four and a tail of two. The ramp length of 8 has no effect
    // because the single step is zero.
    cases.push_back({"one output without a ramp, tail frames included",
                     makeCall(Operation::split, 10, 8, {0.5f}, {0.0f}), [](int32, int32) { return 0.5f; }});
    // The four lanes start at -0.375, -0.25, -0.125 and 0 and grow by 0.5, so frames 0 to 3 get
    // 0.125 to 0.5 and frame 7 gets 1. The second half holds 0 + 0.125 x 8 = 1.
    cases.push_back({"one output ramping by exact steps",
                     makeCall(Operation::split, 16, 8, {0.0f}, {0.125f}),
                     [](int32, int32 k) { return k < 8 ? 0.125f * static_cast<float>(k + 1) : 1.0f; }});
    // The steps count as a ramp, but its end is g + s x 0 = g, so all 14 frames get the start
    // gain.
    cases.push_back({"steps with no ramp length keep the start gains",
                     makeCall(Operation::split, 14, 0, {0.3f, -0.7f}, {0.01f, -0.02f}),
                     [](int32 c, int32) { return c == 0 ? 0.3f : -0.7f; }});
    // 1/64 is exact in binary, so the lane sums carry no rounding and the closed form holds to the
    // bit: frame 15 gets 0.25 + 16/64 = 0.5.
    cases.push_back({"the whole block ramps",
                     makeCall(Operation::split, 16, 16, {0.25f}, {1.0f / 64.0f}),
                     [](int32, int32 k) { return 0.25f + static_cast<float>(k + 1) / 64.0f; }});
    // Neither step is exact in binary, so the repeated lane sums round along the way and no simple
    // formula gives their bits. The models alone judge this case.
    cases.push_back({"the whole block ramps by an inexact step",
                     makeCall(Operation::split, 32, 32, {0.1f, 0.9f}, {0.003f, -0.007f}), nullptr});
    // The thru's ramp needs no outputs. Frame 0 gets 0.875, frame 7 gets 0, and the block and tail
    // after it stay at 0.
    cases.push_back({"a thru fade out without outputs",
                     makeCall(Operation::thru, 14, 8, {}, {}, 1.0f, -0.125f),
                     [](int32, int32 k) { return k < 8 ? 1.0f - 0.125f * static_cast<float>(k + 1) : 0.0f; }});
    // The thru is asked for under the index `count`, here 2, so it falls through to NaN and goes
    // unstated. The outputs must hold their gains through the eight frames in which the thru
    // ramps.
    cases.push_back({"constant outputs beside a ramping thru",
                     makeCall(Operation::thru, 22, 8, {0.5f, -0.25f}, {0.0f, 0.0f}, 0.2f, 0.1f),
                     [](int32 c, int32) { return c == 0 ? 0.5f : c == 1 ? -0.25f : kNaN; }});
    cases.push_back({"a 240-frame fade in with the thru fading out",
                     makeCall(Operation::thru, 256, 240, {0.0f}, {1.0f / 240.0f}, 1.0f, -1.0f / 240.0f), nullptr});
    // One nonzero step puts all three outputs on the ramp path, the middle one with an increment
    // of zero. After 12 ramp frames come 12 steady ones and a tail of 3.
    cases.push_back({"three ramping outputs and a constant thru with a tail",
                     makeCall(Operation::thru, 27, 12, {0.7f, -0.3f, 1.9f}, {-0.011f, 0.0f, 0.033f}, 0.6f, 0.0f),
                     nullptr});
    // NaN differs from 0, so the test for a nonzero step takes it as a ramp for both outputs. The
    // first keeps 0.5 through a zero step, while the second becomes NaN from the first frame on.
    cases.push_back({"a NaN step makes the outputs ramp",
                     makeCall(Operation::split, 13, 4, {0.5f, 0.25f}, {0.0f, kNaN}), nullptr});
    // 41 frames split into 20 of ramp, 20 steady and one of tail, with outputs and thru all on the
    // ramp path.
    cases.push_back({"eight ramping outputs",
                     makeCall(Operation::thru, 41, 20,
                              {0.1f, -0.2f, 0.3f, -0.4f, 0.55f, -0.66f, 0.77f, -0.88f},
                              {0.001f, -0.002f, 0.0f, 0.004f, -0.005f, 0.006f, -0.007f, 0.008f}, 0.9f, -0.01f),
                     nullptr});
    // The largest magnitude is 0.25, below the incoming 0.5. The thru is a plain copy here, hence
    // the stated gain of 1.
    cases.push_back({"the peak above the block stays",
                     withSource(makeCall(Operation::thruPeak, 0, 8, {}, {}, 0.0f, 0.0f, 0.5f),
                                {0.1f, -0.25f, 0.2f, 0.0f, 0.25f, -0.1f, 0.05f, 0.15f, -0.2f, 0.125f}),
                     [](int32, int32) { return 1.0f; }});
    // The -0.9 sits at frame 2, inside the first block, so it reaches the result through a lane's
    // peak and the fold after the blocks. Its magnitude counts, not its sign.
    cases.push_back({"a block sample raises the peak",
                     withSource(makeCall(Operation::thruPeak, 0, 0, {}, {}, 0.0f, 0.0f, 0.5f),
                                {0.1f, -0.25f, -0.9f, 0.0f, 0.25f, -0.1f, 0.05f, 0.15f, -0.2f, 0.125f}),
                     nullptr});
    // The -0.9 is frame 9, in the tail of two after eight block frames, so it must be compared
    // after the lanes have been folded.
    cases.push_back({"a tail sample raises the peak",
                     withSource(makeCall(Operation::thruPeak, 0, 0, {}, {}, 0.0f, 0.0f, 0.5f),
                                {0.1f, -0.25f, 0.2f, 0.0f, 0.25f, -0.1f, 0.05f, 0.15f, 0.3f, -0.9f}),
                     nullptr});
    // A comparison with NaN is false and the magnitude of -0 is 0, so neither passes the strict
    // greater-than test, in the blocks or in the tail.
    cases.push_back({"NaN and negative zero never raise the peak",
                     withSource(makeCall(Operation::thruPeak, 0, 0, {}, {}, 0.0f, 0.0f, 0.5f),
                                {kNaN, -0.0f, 0.2f, 0.0f, 0.25f, kNaN, -0.0f, 0.15f, kNaN, -0.0f}),
                     nullptr});
    // Five frames put a negative zero in each lane and one in the tail. The result must keep the
    // bits of +0, which a maximum taken on the signed samples could lose.
    cases.push_back({"negative zero never raises a zero peak",
                     withSource(makeCall(Operation::thruPeak, 0, 0, {}, {}, 0.0f, 0.0f, 0.0f),
                                {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f}),
                     nullptr});
    // +0 is not greater than -0, so the incoming peak keeps its sign bit. Replacing the strict
    // comparison with greater-or-equal would turn it into +0.
    cases.push_back({"a negative zero peak stays over silence",
                     withSource(makeCall(Operation::thruPeak, 0, 0, {}, {}, 0.0f, 0.0f, -0.0f),
                                {0.0f, -0.0f, 0.0f, 0.0f, 0.0f, -0.0f}),
                     nullptr});
    // The nonzero output steps give this routine a ramp of 8 frames, followed by 8 steady ones and
    // a tail of 3, while the peak is taken across all of them.
    cases.push_back({"the peak beside ramping outputs",
                     makeCall(Operation::thruPeak, 19, 8, {0.4f, -1.1f, 0.0f}, {0.02f, 0.0f, 0.125f}, 0.0f, 0.0f,
                              0.0f, 7),
                     nullptr});
    // With all output steps zero this routine has no ramp, so the given length of 8 changes
    // nothing. Index 2 is the thru, a copy with gain 1.
    cases.push_back({"the peak beside constant outputs ignores the ramp length",
                     makeCall(Operation::thruPeak, 18, 8, {0.4f, -1.1f}, {0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 3),
                     [](int32 c, int32) { return c == 0 ? 0.4f : c == 1 ? -1.1f : 1.0f; }});
    // Steady phases longer than the stretch the module writes output by
    // output: every stretch, the one cut short and the tail after them.
    cases.push_back({"three outputs and a thru over several stretches after a ramp",
                     makeCall(Operation::thru, 1103, 240, {0.8f, -0.45f, 1.3f}, {0.001f, 0.0f, -0.002f}, 0.7f,
                              0.0005f, 0.0f, 5),
                     nullptr});
    // 1030 frames are 1028 in whole blocks and a tail of 2, all at constant gains, so each sample
    // can be checked against a single product.
    cases.push_back({"two constant outputs over several stretches",
                     makeCall(Operation::split, 1030, 0, {0.35f, -1.25f}, {0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 6),
                     [](int32 c, int32) { return c == 0 ? 0.35f : -1.25f; }});
    // One stream alone over a steady phase long enough to go eight blocks a
    // pass: the passes, the blocks after them and the tail.
    cases.push_back({"a thru alone over a long steady phase after a fade",
                     makeCall(Operation::thru, 2311, 240, {}, {}, 1.0f, -1.0f / 480.0f, 0.0f, 8), nullptr});
    // 4121 frames leave one for the tail after 4120 in whole blocks.
    cases.push_back({"one constant output over a long block",
                     makeCall(Operation::split, 4121, 0, {-0.6f}, {0.0f}, 0.0f, 0.0f, 0.0f, 9),
                     [](int32, int32) { return -0.6f; }});
    // The largest sample in a late stretch, and then in the blocks after
    // the last whole stretch, above all the others.
    for (const int32 at : {1100, 1190})
    {
        // These samples stay within 0.97 in magnitude, so the -0.99 written next is the single
        // largest. Both positions lie before frame 1204, where the tail begins.
        std::vector<float> late = awkwardSource(1205, 7);
        late[static_cast<std::size_t>(at)] = -0.99f;
        cases.push_back({at < 1152 ? "the peak in a late stretch beside two outputs"
                                   : "the peak after the last whole stretch beside two outputs",
                         withSource(makeCall(Operation::thruPeak, 0, 0, {0.25f, -0.5f}, {0.0f, 0.0f}), late),
                         nullptr});
    }
    return cases;
}

// Writes each value's bits as eight hex digits with a space in front, so the results can be joined
// directly. Decimal text could lose NaN payloads.
std::string hexWords(const std::vector<float>& values)
{
    std::string text;
    char word[16];
    for (const float x : values)
    {
        std::snprintf(word, sizeof word, " %08x", bitsOf(x));
        text += word;
    }
    return text;
}

// The reverse of hexWords. A lone "-" stands for a part without values and yields an empty vector.
std::vector<float> parseWords(const std::string& text)
{
    std::vector<float> values;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        if (word != "-") values.push_back(floatOf(static_cast<uint32_t>(std::stoul(word, nullptr, 16))));
    return values;
}

// numpy's results for every case: the outputs, then the thru (empty for
// splitChannels), then the peak.
std::vector<std::vector<std::vector<float>>> numpyResults(const std::vector<TableCase>& cases,
                                                          const QuivraTesting::TempFolder& folder, std::string& problem)
{
    std::vector<std::vector<std::vector<float>>> results;
    std::string output;
    // Checked apart from the model run so that a missing numpy gets its own message. On failure
    // the non-empty `problem` stops the test before it indexes the empty results.
    if (QuivraTesting::runCommand("/usr/bin/python3 -c 'import numpy' 2>&1", output) != 0)
    {
        problem = "numpy is missing: install python3-numpy (./dev deps): " + output;
        return results;
    }
    std::ofstream table(folder.at("cases.txt"));
    for (const TableCase& c : cases)
    {
        const Call& call = c.call;
        table << operationName(call.operation) << ' ';
        // After the three counts come the thru gain, the thru step and the peak, then `count`
        // gains, `count` steps and `frames` samples. Nothing separates these groups, so the counts
        // alone tell where each one ends.
        table << call.frames << ' ' << call.rampFrames << ' ' << call.count
              << hexWords({call.thruGain, call.thruStep, call.peak}) << hexWords(call.gains) << hexWords(call.steps)
              << hexWords(call.source) << '\n';
    }
    // Closing flushes the table; the model runs as another process and must find the whole file.
    table.close();
    const std::string script = (QuivraTesting::sourcePath(__FILE__).parent_path() / "data/splitmodel.py").string();
    if (QuivraTesting::runCommand("/usr/bin/python3 '" + script + "' '" + folder.at("cases.txt") + "' '" +
                                      folder.at("results.txt") + "' 2>&1",
                                  output) != 0)
    {
        problem = "the numpy model failed: " + output;
        return results;
    }
    std::ifstream in(folder.at("results.txt"));
    std::string line;
    while (std::getline(in, line))
    {
        // Bars separate the parts, so a line with two bars gives three. The last part has no bar
        // after it and runs to the end of the line.
        std::vector<std::vector<float>> parts;
        std::size_t from = 0;
        while (true)
        {
            const std::size_t bar = line.find('|', from);
            parts.push_back(parseWords(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from)));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        results.push_back(std::move(parts));
    }
    // The test indexes these results by case number, so a shortage has to be reported even when
    // the model ended with success.
    if (results.size() != cases.size()) problem = "numpy answered " + std::to_string(results.size()) + " cases";
    return results;
}

// The bits of a buffer against another's, named for the failure.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what)
{
    // Buffers of different length are reported as differing at frame 0, which may lie past the end
    // of an empty one. That is why the message checks the index against each size before it reads
    // a sample.
    const int32 at = firstDifference(actual, expected);
    if (at < 0) return;
    ADD_FAILURE() << what << ": first difference at frame " << at << " of " << actual.size() << "/"
                  << expected.size() << ": "
                  << (at < static_cast<int32>(actual.size()) ? actual[static_cast<std::size_t>(at)] : 0.0f) << " vs "
                  << (at < static_cast<int32>(expected.size()) ? expected[static_cast<std::size_t>(at)] : 0.0f);
}

TEST(VelmoraTable, EveryCaseIsBitForBitWhatBothModelsOfTheModulesOrderGive)
{
    // Declared first and so destroyed last: the library's code must still be loaded when the
    // module's object is released at the end.
    Library library;
    ASSERT_TRUE(library.isOpen()) << moduleCode() << ": " << dlerror();
    RecordingSplitter generic;
    OptChannelSplitter* module = library.make(&generic);
    ASSERT_NE(module, nullptr);

    const std::vector<TableCase> cases = tableCases();
    QuivraTesting::TempFolder folder("velmoratable");
    std::string problem;
    const auto numpy = numpyResults(cases, folder, problem);
    ASSERT_TRUE(problem.empty()) << problem;

    for (std::size_t index = 0; index < cases.size(); ++index)
    {
        const TableCase& c = cases[index];
        SCOPED_TRACE(std::string(operationName(c.call.operation)) + ": " + c.name);
        const Outcome run = runSplit(*module, c.call);
        const Result model = modelSplit(c.call);
        EXPECT_TRUE(run.result.answer);
        EXPECT_TRUE(run.guardsIntact) << "a write outside the buffers";
        EXPECT_TRUE(run.gainsUnchanged && run.stepsUnchanged) << "the gains or steps were written";
        // The count is never reset between cases, so one call passed on also fails the cases after
        // it.
        EXPECT_EQ(generic.calls, 0) << "a call within the limits went to the generic splitter";

        const auto& fromNumpy = numpy[index];
        // One part for each output, then the thru and the peak. The thru's part is present even
        // for splitChannels, where it is empty.
        ASSERT_EQ(fromNumpy.size(), model.outputs.size() + 2);
        for (std::size_t o = 0; o < model.outputs.size(); ++o)
        {
            expectSameBits(run.result.outputs[o], model.outputs[o], "output " + std::to_string(o) + " vs the model");
            expectSameBits(run.result.outputs[o], fromNumpy[o], "output " + std::to_string(o) + " vs numpy");
        }
        expectSameBits(run.result.thru, model.thru, "the thru vs the model");
        expectSameBits(run.result.thru, fromNumpy[model.outputs.size()], "the thru vs numpy");
        if (c.call.operation == Operation::thruPeak)
        {
            EXPECT_EQ(bitsOf(run.result.peak), bitsOf(model.peak)) << run.result.peak << " vs " << model.peak;
            EXPECT_EQ(bitsOf(run.result.peak), bitsOf(fromNumpy.back().at(0)));
        }
        else
            EXPECT_EQ(bitsOf(run.result.peak), bitsOf(c.call.peak));

        if (!c.stated) continue;
        for (int32 k = 0; k < c.call.frames; ++k)
        {
            const float x = c.call.source[static_cast<std::size_t>(k)];
            // Index -1 stands for the thru in this loop and is passed to `stated` as `count`.
            // splitChannels has no thru, so that turn is skipped.
            for (int32 o = -1; o < c.call.count; ++o)
            {
                if (o < 0 && run.result.thru.empty()) continue;
                const float gain = c.stated(o < 0 ? c.call.count : o, k);
                if (std::isnan(gain)) continue;
                const float actual = o < 0 ? run.result.thru[static_cast<std::size_t>(k)]
                                           : run.result.outputs[static_cast<std::size_t>(o)][static_cast<std::size_t>(k)];
                // One float product, rounded once, must match to the bit, so a case may state a
                // gain only where the module reaches exactly that float.
                EXPECT_EQ(bitsOf(actual), bitsOf(x * gain))
                    << (o < 0 ? std::string("thru") : "output " + std::to_string(o)) << " frame " << k << ": "
                    << actual << " is not " << x << " x " << gain;
            }
        }
    }
    // The peaks the cases state.
    auto peakOf = [&](const char* name)
    {
        // Runs the named case again. An unknown name gives NaN, which equals nothing, so a
        // misspelt name fails the check.
        for (const TableCase& c : cases)
            if (std::string(c.name) == name) return runSplit(*module, c.call).result.peak;
        return kNaN;
    };
    EXPECT_EQ(peakOf("the peak above the block stays"), 0.5f);
    EXPECT_EQ(peakOf("a block sample raises the peak"), 0.9f);
    EXPECT_EQ(peakOf("a tail sample raises the peak"), 0.9f);
    EXPECT_EQ(peakOf("NaN and negative zero never raise the peak"), 0.5f);
    // Compared as bits, since 0 and -0 are equal as floats and the sign of the zero is the point
    // of these two cases.
    EXPECT_EQ(bitsOf(peakOf("negative zero never raises a zero peak")), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(peakOf("a negative zero peak stays over silence")), bitsOf(-0.0f));
    // The one release of the module's object, after its last use. The count on `generic` then
    // shows that it was let go with it.
    module->release();
    EXPECT_EQ(generic.releases, 1);
}

} // namespace
