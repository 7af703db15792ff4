// The module beside the program's own splitter and found by the program's
// factory: where both orders of arithmetic agree the results are the same
// bits, where both ramp by an inexact step they differ by rounding only; a
// missing or broken module leaves the generic splitter, silently.
#include "velmoratesting.h"

#include "audio/dsp/modulefactory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

namespace
{

namespace fs = std::filesystem;
using namespace VelmoraTesting;

// Holds the two splitters to compare. The module's object gets a generic of its own on the heap,
// which goes with it on release; the member generic is a second one, called directly. The library
// is declared first because the module is made from it, and the destructor's body releases the
// module before the library member is destroyed.
struct Pair
{
    Pair() : module(library.make(new OptChannelSplitterGeneric)) {}
    ~Pair()
    {
        // Null when the module could not be made; the tests then stop at their assertion, and this
        // destructor still runs.
        if (module) module->release();
    }
    Library library;
    OptChannelSplitterGeneric generic;
    OptChannelSplitter* module;
};

// Fills in a call from its gains, steps and lengths. The source depends on the frame counts alone,
// so both splitters get the same samples and a failing case repeats exactly.
Call pairCall(Operation operation, int32 frames, int32 rampFrames, std::vector<float> gains, std::vector<float> steps,
              float thruGain = 1.0f, float thruStep = 0.0f)
{
    Call call;
    call.operation = operation;
    call.frames = frames;
    call.rampFrames = rampFrames;
    // Taken before the gains are moved from on the next line; afterwards the size could no longer
    // be relied on.
    call.count = static_cast<int32>(gains.size());
    call.gains = std::move(gains);
    call.steps = std::move(steps);
    call.thruGain = thruGain;
    call.thruStep = thruStep;
    call.peak = 0.125f;
    call.source = awkwardSource(frames, static_cast<uint32_t>(frames + rampFrames));
    return call;
}

// Bit equality can be asked for only where rounding has no part in the ramp: with steps of zero,
// or with steps whose sums a float holds exactly. From 1.0, 240 steps of -1/256 end at exactly
// 0.0625, whether added one by one or multiplied. Calls with nine outputs match for another
// reason: the module hands them to its own generic.
TEST(VelmoraBesideTheGenericSplitter, WhereBothOrdersAgreeTheSamplesAreTheSameBits)
{
    Pair pair;
    ASSERT_NE(pair.module, nullptr);
    struct Case
    {
        const char* what;
        Call call;
    };
    const std::vector<float> nine = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    // Some of these are not exact binary fractions, which does not matter here, since the
    // generic's arithmetic makes both results.
    const std::vector<float> nineSteps = {0.001f, 0.0f, -0.003f, 0.0f, 0.005f, 0.0f, 0.0f, 0.0f, -0.009f};
    const Case cases[] = {
        {"no ramp", pairCall(Operation::split, 258, 240, {0.7f, -0.3f, 1.5f}, {0.0f, 0.0f, 0.0f})},
        {"no ramp with a constant thru", pairCall(Operation::thru, 131, 64, {0.7f, -0.3f}, {0.0f, 0.0f}, 0.6f, 0.0f)},
        {"the thru copy and the peak", pairCall(Operation::thruPeak, 77, 16, {0.7f, 0.2f}, {0.0f, 0.0f})},
        {"the peak without outputs", pairCall(Operation::thruPeak, 1023, 240, {}, {})},
        {"a thru without outputs by exact steps", pairCall(Operation::thru, 250, 240, {}, {}, 1.0f, -1.0f / 256.0f)},
        {"a ramp by exact steps", pairCall(Operation::split, 16, 8, {0.0f}, {0.125f})},
        {"a ramp by exact steps beside the thru", pairCall(Operation::thru, 30, 8, {0.0f, 1.0f}, {0.125f, -0.0625f}, 0.0f, 0.25f)},
        {"nine outputs", pairCall(Operation::thru, 100, 48, nine, nineSteps, 0.5f, 0.01f)},
        {"nine outputs with the peak", pairCall(Operation::thruPeak, 100, 48, nine, nineSteps)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(operationName(c.call.operation)) + ": " + c.what);
        const Outcome fromModule = runSplit(*pair.module, c.call);
        const Outcome fromGeneric = runSplit(pair.generic, c.call);
        EXPECT_TRUE(fromModule.guardsIntact);
        for (std::size_t o = 0; o < fromGeneric.result.outputs.size(); ++o)
            EXPECT_EQ(firstDifference(fromModule.result.outputs[o], fromGeneric.result.outputs[o]), -1) << "output " << o;
        EXPECT_EQ(firstDifference(fromModule.result.thru, fromGeneric.result.thru), -1) << "the thru";
        EXPECT_EQ(bitsOf(fromModule.result.peak), bitsOf(fromGeneric.result.peak));
        // Up to eight outputs the gains stay; with more they hold what the
        // generic wrote into them.
        EXPECT_EQ(firstDifference(fromModule.gainsAfter, fromGeneric.gainsAfter), -1);
        // Three conditions in one: up to eight outputs must leave the gains alone, and the two
        // cases with nine must show them changed.
        EXPECT_EQ(fromModule.gainsUnchanged, c.call.count <= 8);
    }
}

// Over a source of ones every sample is the gain itself: the module's gain
// on each frame is within rampFrames ulp of the largest gain of the generic's
// frame-by-frame sum.
TEST(VelmoraBesideTheGenericSplitter, InexactRampsDifferByRoundingOnly)
{
    Pair pair;
    ASSERT_NE(pair.module, nullptr);
    struct Case
    {
        int32 frames, rampFrames;
        float gain, step;
    };
    // A fade in, a fade out, a short ramp with a long hold, and a negative gain whose ramp fills
    // the whole block. The last has no frames after the ramp and skips the check of the gain
    // reached.
    for (const Case& c : {Case{256, 240, 0.0f, 1.0f / 240.0f}, Case{256, 240, 1.0f, -1.0f / 240.0f},
                          Case{512, 220, 0.3f, 0.0027f}, Case{64, 64, -0.8f, 0.0091f}})
    {
        SCOPED_TRACE("gain " + std::to_string(c.gain) + " step " + std::to_string(c.step) + " over " +
                     std::to_string(c.rampFrames));
        // The thru gets the same gain and step as the single output, so one bound serves for both.
        Call call = pairCall(Operation::thru, c.frames, c.rampFrames, {c.gain}, {c.step}, c.gain, c.step);
        call.source.assign(static_cast<std::size_t>(c.frames), 1.0f);
        const Outcome fromModule = runSplit(*pair.module, call);
        const Outcome fromGeneric = runSplit(pair.generic, call);
        // A linear ramp is largest in magnitude at one of its ends: from -0.8, 64 steps of 0.0091
        // lead to about -0.218, so 0.8 counts.
        const float largest = std::max(std::fabs(c.gain), std::fabs(c.gain + c.step * static_cast<float>(c.rampFrames)));
        // The second argument of nextafter lies above the largest gain in any case, so the
        // difference is one ulp upwards. For a gain of 1.0 that is about 1.19e-7, and over 240
        // frames the bound becomes about 2.9e-5.
        const float bound = static_cast<float>(c.rampFrames) * (std::nextafter(largest, 2.0f * largest + 1.0f) - largest);
        float worst = 0.0f;
        for (const auto& [a, b] : {std::pair{&fromModule.result.outputs[0], &fromGeneric.result.outputs[0]},
                                   std::pair{&fromModule.result.thru, &fromGeneric.result.thru}})
            for (int32 i = 0; i < c.frames; ++i)
                worst = std::max(worst, std::fabs((*a)[static_cast<std::size_t>(i)] - (*b)[static_cast<std::size_t>(i)]));
        EXPECT_LE(worst, bound);
        // Past the ramp the module holds the gain reached rounded once.
        if (c.frames > c.rampFrames)
        {
            // Product and sum are formed in long double, so the rounding to float happens once, in
            // the outer cast. Doing this in float would round twice and could miss the expected
            // bits.
            const float reached = static_cast<float>(static_cast<long double>(c.gain) +
                                                     static_cast<long double>(c.step) * c.rampFrames);
            EXPECT_EQ(bitsOf(fromModule.result.outputs[0].back()), bitsOf(reached));
        }
    }
}

// A folder of the test's own holding what the case puts there.
std::string factoryFolder(const QuivraTesting::TempFolder& temp, const char* name)
{
    const std::string folder = temp.at(name);
    fs::create_directories(folder);
    return folder;
}

// Goes through the places and states in which the factory can meet a module. Whatever it finds,
// the caller gets a working splitter and standard error stays empty.
TEST(VelmoraThroughTheFactory, TheModuleIsUsedWhereItLiesAndTheGenericOtherwiseWithoutAWord)
{
    QuivraTesting::TempFolder temp("velmorafactory");
    const std::string bundle = moduleFolder() + "/velmora.bundle";

    // A copy of the bundle, a plain library, a text file posing as either.
    const std::string besideBundle = factoryFolder(temp, "bundle");
    // A bundle is a tree of folders with the library deep inside; without the recursive option its
    // subfolders would not be copied.
    fs::copy(bundle, besideBundle + "/velmora.bundle", fs::copy_options::recursive);
    const std::string besidePlain = factoryFolder(temp, "plain");
    fs::copy_file(moduleCode(), besidePlain + "/velmora.so");
    const std::string notALibrary = factoryFolder(temp, "text");
    QuivraTesting::writeFile(notALibrary + "/velmora.so", "not a library\n");
    const std::string brokenBundle = factoryFolder(temp, "brokenbundle");
    // The literal is in two parts because a hex escape takes in all hex digits that follow, and
    // the E of ELF is one. The bytes begin like a real library, so the file fails later than plain
    // text does.
    QuivraTesting::writeFile(brokenBundle + "/velmora.bundle/Contents/x86_64-linux/velmora.so", "\x7f" "ELF garbage");
    const std::string empty = factoryFolder(temp, "empty");

    struct Case
    {
        const char* what;
        std::string folder;
        // 1 where the module's object is expected, 0 where the generic itself should come back;
        // the checks below derive all their expectations from it.
        int32 optimisation;
    };
    const Case cases[] = {
        {"the bundle", besideBundle, 1},   {"the plain library", besidePlain, 1},
        {"no module", empty, 0},           {"a text file", notALibrary, 0},
        {"a broken bundle", brokenBundle, 0}, {"the build's own bundle", moduleFolder(), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Begins before the factory is constructed, so a message from either the loading or the
        // create would be caught.
        testing::internal::CaptureStderr();
        OptChannelSplitterFactory factory(c.folder.c_str());
        auto* generic = new OptChannelSplitterGeneric;
        BaseModule* made = factory.create(generic, 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "");
        EXPECT_EQ(factory.isLoaded(), c.optimisation == 1);
        EXPECT_EQ(made->getOptimisation(), c.optimisation);
        EXPECT_EQ(made == generic, c.optimisation == 0);
        if (c.optimisation)
        {
            // It splits, and its release takes the generic with it (the
            // sanitizer sees a generic released twice, or never).
            alignas(16) float source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            alignas(16) float out[8] = {};
            float* outputs[1] = {out};
            float gains[1] = {0.5f};
            const float steps[1] = {0.0f};
            auto* splitter = static_cast<OptChannelSplitter*>(made);
            EXPECT_TRUE(splitter->splitChannels(8, 0, source, outputs, gains, steps, 1));
            // The last sample, 8 times 0.5, which is exact and can be compared directly.
            EXPECT_EQ(out[7], 4.0f);
        }
        // One release is enough either way: on the fallback this is the generic itself, otherwise
        // the module's object releases the generic it was given.
        made->release();
    }
}

TEST(VelmoraThroughTheFactory, AModuleInTheCurrentFolderIsNeverLoaded)
{
    QuivraTesting::TempFolder temp("velmoracurrent");
    const std::string here = factoryFolder(temp, "here");
    fs::copy_file(moduleCode(), here + "/velmora.so");
    // Both forms lie in the folder, so a search there would succeed whether it looked for the
    // bundle or the plain library.
    fs::copy(moduleFolder() + "/velmora.bundle", here + "/velmora.bundle", fs::copy_options::recursive);
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process. It is changed just for constructing the
    // factories and set back before the checks, so the temporary folder is not removed while it is
    // current.
    fs::current_path(here);
    // Beside this test program there is no module; relative folders are refused.
    OptChannelSplitterFactory besideProgram(nullptr);
    // This names the very folder that holds both copies, so if it stays unloaded, the path was
    // refused and not merely found empty.
    OptChannelSplitterFactory relative(".");
    OptChannelSplitterFactory named("here/..");
    fs::current_path(before);
    EXPECT_FALSE(besideProgram.isLoaded());
    EXPECT_FALSE(relative.isLoaded());
    EXPECT_FALSE(named.isLoaded());
}

} // namespace
