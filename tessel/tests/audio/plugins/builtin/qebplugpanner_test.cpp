/*
 * Checks the stereo panner on its own and as the host creates it: gains per law, registration,
 * parameter texts, the stored record, the choice of processing mode and the sound of its blocks.
 * PannerRig holds a prepared, running panner with its buffers; a test queues parameter changes and
 * calls run, and the changes take effect in that block and are then cleared. Because gains ramp
 * towards new targets, a test that wants settled levels runs a second block and reads that one.
 * ReferencePanner repeats the mono-to-stereo and balance arithmetic, so the closing test can
 * compare output bit by bit over several buffer layouts.
 */
#include "audio/dsp/optchannelsplitter.h"
#include "audio/plugins/builtin/qebplugpanner.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "audio/plugins/host/qebparameterchanges.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace PannerTesting
{

constexpr SpeakerArrangement kMono = kSpeakerMono;
constexpr SpeakerArrangement kStereo = 3;
constexpr SpeakerArrangement kSix = 0x3F;

// Narrows unit by unit, which suits the plain ASCII texts compared here; a null pointer gives an
// empty string.
std::string ascii(const char16* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

std::u16string wide(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out += static_cast<char16_t>(*text);
    return out;
}

// Builds the 20 stored bytes in the machine's byte order: pan at 0, second pan at 4, law at 8,
// mode at 12, bypass at 16. The case that cuts the string short relies on these offsets.
std::string record(float pan, float secondPan, int32 law, int32 mode, int32 bypass)
{
    std::string bytes(20, '\0');
    std::memcpy(&bytes[0], &pan, 4);
    std::memcpy(&bytes[4], &secondPan, 4);
    std::memcpy(&bytes[8], &law, 4);
    std::memcpy(&bytes[12], &mode, 4);
    std::memcpy(&bytes[16], &bypass, 4);
    return bytes;
}

// A stream over the given bytes, read from the start.
struct RecordStream
{
    explicit RecordStream(const std::string& content)
    {
        stream.writeRaw(content.data(), static_cast<int64>(content.size()));
        stream.rewind();
    }
    FMemoryStream stream;
};

std::string recordOf(FMemoryStream& stream)
{
    return std::string(static_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getSize()));
}

// One panner with its buses arranged, prepared and running, and the buffers
// of one block.
class PannerRig
{
public:
    PannerRig(SpeakerArrangement in, SpeakerArrangement out, int32 frames = 256)
        : frames(frames), inputs(count(in)), outputs(count(out))
    {
        panner->initialize(nullptr);
        panner->setSpeakerLayouts(&in, 1, &out, 1);
        // The announced maximum stays 1024 whatever `frames` is, so at 44100 Hz the ramp is 440
        // samples even for shorter blocks.
        ProcessSetup setup{kRealtime, kSample32, 1024, 44100.0};
        panner->prepareProcessing(setup);
        panner->setActive(1);
        panner->setProcessingRunning(1);
        changes.allocate(8);
        for (auto& channel : inputs)
            channel.assign(static_cast<size_t>(frames), 0.0f);
        for (auto& channel : outputs)
            channel.assign(static_cast<size_t>(frames), 0.0f);
    }
    ~PannerRig() { panner->release(); }

    // Clears the lowest set bit per turn, so the turns count the bits: 0x3F takes six, and 0 gives
    // no channels.
    static int32 count(SpeakerArrangement arrangement)
    {
        int32 n = 0;
        for (; arrangement; arrangement &= arrangement - 1)
            ++n;
        return n;
    }

    // Queues one point at sample 0 with a normalised value; the next run hands it to the panner.
    // index first receives the queue's place and is then reused for the point's.
    void change(ParamID id, double value)
    {
        int32 index = 0;
        IParamValueQueue* queue = changes.findOrAddQueue(id, index);
        queue->addPoint(0, value, index);
    }

    // The inputs filled with a constant per channel.
    void fill(std::vector<float> levels)
    {
        // A channel without a level of its own takes the first one, so levels must not be empty
        // when there are inputs.
        for (size_t c = 0; c < inputs.size(); ++c)
            inputs[c].assign(static_cast<size_t>(frames), levels[c < levels.size() ? c : 0]);
    }

    tresult run(uint64 inputSilence = 0)
    {
        // The pointers are gathered anew for each run, since tests reassign or resize the channel
        // buffers in between.
        std::vector<float*> in, out;
        for (auto& channel : inputs)
            in.push_back(channel.data());
        for (auto& channel : outputs)
            out.push_back(channel.data());
        AudioBusBuffers inBus{static_cast<int32>(in.size()), inputSilence, in.data()};
        AudioBusBuffers outBus{static_cast<int32>(out.size()), 0, out.data()};
        ProcessData data;
        std::memset(&data, 0, sizeof(data));
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        const tresult result = panner->process(data);
        outputSilence = outBus.silenceFlags;
        // Otherwise the same change would be sent again with the next block.
        changes.clear();
        return result;
    }

    QebPlugPanner* panner = new QebPlugPanner;
    QebParameterChanges changes;
    int32 frames;
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    uint64 outputSilence = 0;
};

} // namespace PannerTesting

using namespace PannerTesting;

TEST(PannerLaws, GainsFollowTheLawOfThePosition)
{
    const float root2 = 0.70710677f;
    // Law 0 is linear: at 0.25 the left gain is 1 - 0.25 = 0.75 and the right 0.25. Law 2 holds
    // the nearer side at 1 and scales the other by twice its share, so 0.25 gives 1 and 0.5. Law 4
    // takes cosine and sine of a quarter turn times the position. Law 1 is 0.7071 at the centre;
    // past the band, at 0.50011, it follows two straight lines and gives about 0.70695 and
    // 0.70717.
    struct Case
    {
        int32 mode;
        int32 law;
        float position;
        float left;
        float right;
    } cases[] = {
        {4, 0, 0.5f, 0.5f, 0.5f},
        {4, 0, 0.25f, 0.75f, 0.25f},
        {4, 1, 0.5f, root2, root2},
        {4, 1, 1.0f, 0.0f, 1.0f},
        {4, 1, 0.0f, 1.0f, 0.0f},
        // The centre band reaches 0.5001 and no further.
        {4, 0, 0.5001f, 0.5f, 0.5f},
        {4, 0, 0.4999f, 0.5f, 0.5f},
        {4, 0, 0.50011f, 1.0f - 0.50011f, 0.50011f},
        {4, 1, 0.50011f, 1.4142135f * (1.0f - 0.50011f), 0.41421354f + 0.58578646f * 0.50011f},
        {4, 2, 0.25f, 1.0f, 0.5f},
        {4, 2, 0.75f, 0.5f, 1.0f},
        {4, 3, 0.5f, 0.59460354f, 0.59460354f},
        {4, 3, 1.0f, 0.0f, 1.0f},
        {4, 4, 0.5f, std::cos(0.78539819f), std::sin(0.78539819f)},
        {4, 4, 0.0f, 1.0f, 0.0f},
        // Laws outside the table are law 2, and balance always is.
        {4, 7, 0.25f, 1.0f, 0.5f},
        {4, -1, 0.75f, 0.5f, 1.0f},
        {2, 0, 0.25f, 1.0f, 0.5f},
        {2, 1, 0.5f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " law " << c.law << " at " << c.position);
        float left = -1.0f, right = -1.0f;
        getPanGains(c.mode, c.law, c.position, left, right);
        EXPECT_NEAR(left, c.left, 1e-6f);
        EXPECT_NEAR(right, c.right, 1e-6f);
    }
}

TEST(BuiltInPanner, IsRegisteredAndLoadsThroughTheHost)
{
    FInitializer::runAll();
    FComponentRegistry* registry = FComponentRegistry::instance();
    FComponentDescription* component = registry->findById(QebPlugPanner::kClassId);
    ASSERT_NE(component, nullptr);
    char text[33];
    component->getClassId().toString(text);
    EXPECT_STREQ(text, "44E1149EDB3E4387BDD827FEA3A39EE7");
    EXPECT_STREQ(component->getCategory(), "Audio Module Class");
    EXPECT_EQ(ascii(component->getName()), "Panner");
    EXPECT_EQ(component->getCardinality(), 0x7FFFFFFF);
    EXPECT_TRUE(component->getSubCategories() == "Spatial");
    EXPECT_TRUE(component->getVersion() == "1.0.0.0");
    EXPECT_TRUE(component->getSdkVersion() == "QEB 3.0.1");
    FComponentDescription* controller = registry->findById(QebPlugPanner::kControllerClassId);
    ASSERT_NE(controller, nullptr);
    EXPECT_STREQ(controller->getCategory(), "Component Controller Class");
    EXPECT_EQ(ascii(controller->getName()), "Standard Panner Controller");

    QebAudioComponent* instance = QebAudioComponent::create(QebPlugPanner::kClassId);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->isSuspendable());
    EXPECT_EQ(instance->busCount(kAudio, kInput), 1);
    BusInfo bus;
    ASSERT_TRUE(instance->busInfo(kAudio, kOutput, 0, bus));
    EXPECT_EQ(ascii(bus.name), "Stereo Out");
    EXPECT_EQ(bus.channelCount, 2);
    QebEditController* editor = instance->createController();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parameterCount(), 5);
    editor->release();
    instance->release();
}

TEST(BuiltInPanner, ControllerPublishesItsFiveParameters)
{
    auto* controller = new QebPlugCtrlerPanner;
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    struct Row
    {
        ParamID id;
        const char* title;
        const char* shortTitle;
        int32 steps;
        double defaultValue;
        // The default the controller announces and the value it holds after initialize are
        // separate: StereoMode announces 0.5 and holds 1.0, the balance mode.
        double value;
        int32 flags;
        int32 unit;
    } rows[] = {
        {0, "Left-Right", "PanLR", 0, 0.5, 0.5, 1, -1},
        {3, "Pan Left-Right2", "PanLR2", 0, 0.5, 0.5, 0, -1},
        {101, "StereoMode", "PanLR2", 2, 0.5, 1.0, 0, -1},
        {100, "Bypass", "", 1, 0.0, 0.0, 0x10000, 0},
        {13, "PanLaw", "PanLR2", 4, 0.5, 0.5, 0, -1},
    };
    ASSERT_EQ(controller->countParameters(), 5);
    // The index is the place in the list and not the identifier: place 3 holds parameter 100.
    for (int32 i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(rows[i].title);
        ParameterInfo info;
        ASSERT_EQ(controller->describeParameter(i, info), kResultOk);
        EXPECT_EQ(info.id, rows[i].id);
        EXPECT_EQ(ascii(info.title), rows[i].title);
        EXPECT_EQ(ascii(info.shortTitle), rows[i].shortTitle);
        EXPECT_EQ(ascii(info.units), "");
        EXPECT_EQ(info.stepCount, rows[i].steps);
        EXPECT_EQ(info.defaultNormalizedValue, rows[i].defaultValue);
        EXPECT_EQ(info.flags, rows[i].flags);
        EXPECT_EQ(info.unitId, rows[i].unit);
        EXPECT_EQ(controller->getParameterValue(rows[i].id), rows[i].value);
    }
    // A second initialize adds nothing.
    EXPECT_EQ(controller->initialize(nullptr), kResultFalse);
    EXPECT_EQ(controller->countParameters(), 5);
    controller->terminate();
    controller->release();
}

TEST(BuiltInPanner, ParameterTextsAndParsing)
{
    auto* controller = new QebPlugCtrlerPanner;
    controller->initialize(nullptr);
    // A position is shown as its distance from the centre times 200: 0.85 gives 0.35 * 200 = 70 on
    // the right, 0.505 gives R1. The centre and the two ends show a bare letter. Laws lie 0.25
    // apart and stereo modes 0.5 apart, because they have four and two steps.
    struct Shown
    {
        ParamID id;
        double value;
        const char* text;
    } shown[] = {
        {0, 0.85, "R70"},
        {0, 0.0, "L"},
        {0, 1.0, "R"},
        {0, 0.5, "C"},
        {0, 0.35, "L30"},
        {3, 0.505, "R1"},
        {13, 0.0, "-6dB"},
        {13, 0.25, "-3dB"},
        {13, 0.5, "0dB"},
        {13, 0.75, "-4.5dB"},
        {13, 1.0, "Equal Power"},
        {101, 0.0, "Stereo Dual Panner"},
        {101, 0.5, "Stereo Combined Panner"},
        {101, 1.0, "Stereo Balance Panner"},
    };
    for (const Shown& s : shown)
    {
        SCOPED_TRACE(s.text);
        String128 text;
        ASSERT_EQ(controller->formatParameter(s.id, s.value, text), kResultOk);
        EXPECT_EQ(ascii(text), s.text);
    }
    // Parsing undoes that scale: "L30" is 0.5 - 30 / 200 = 0.35. A number without a letter counts
    // to the right and a minus sign to the left, letters work in either case, a comma serves as
    // decimal point ("l12,5" is 0.4375), and "R250" stops at 1.0.
    struct Parsed
    {
        const char* text;
        double value;
    } parsed[] = {
        {"L30", 0.35}, {"R30", 0.65}, {"30", 0.65},      {"L", 0.0},    {"c", 0.5}, {"C", 0.5},
        {"r", 1.0},    {"-30", 0.35}, {"l12,5", 0.4375}, {"R250", 1.0}, {"", 1.0},
    };
    for (const Parsed& p : parsed)
    {
        SCOPED_TRACE(p.text);
        const std::u16string text = wide(p.text);
        ParamValue value = -1.0;
        ASSERT_EQ(controller->parseParameter(QebPlugPanner::kPan, text.c_str(), value), kResultOk);
        EXPECT_NEAR(value, p.value, 1e-12);
    }
    controller->terminate();
    controller->release();
}

TEST(BuiltInPanner, StateRecordRoundTripsAndIsReadSafely)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A stored mode of 0, 1 or below 0 loads as mode 2 with the pan set to the centre, while the
    // second pan is kept; a mode of 7 also becomes 2 but keeps the pan of 0.3. Positions are held
    // within 0 to 1, and NaN becomes 0.5. The short record has 10 bytes, both positions and half
    // of the law: its result is that of law 0 and mode 0, so its pan of 0.3 is centred as well.
    struct Case
    {
        const char* name;
        std::string stored;
        float pan;
        float secondPan;
        int32 law;
        int32 mode;
        int32 bypass;
    } cases[] = {
        {"whole", record(0.25f, 0.75f, 3, 2, 1), 0.25f, 0.75f, 3, 2, 1},
        {"dual mode", record(0.1f, 0.9f, 0, 0, 0), 0.5f, 0.9f, 0, 2, 0},
        {"combined mode", record(0.1f, 0.9f, 4, 1, 0), 0.5f, 0.9f, 4, 2, 0},
        {"negative mode", record(0.1f, 0.9f, 4, -3, 0), 0.5f, 0.9f, 4, 2, 0},
        // Outside values would play +60 dB, NaN or nothing at all.
        {"pan far right", record(1000.0f, -5.0f, 0, 2, 0), 1.0f, 0.0f, 0, 2, 0},
        {"pan not a number", record(nan, nan, 1, 2, 0), 0.5f, 0.5f, 1, 2, 0},
        {"mode above the range", record(0.3f, 0.5f, 1, 7, 0), 0.3f, 0.5f, 1, 2, 0},
        {"short", record(0.3f, 0.6f, 3, 2, 1).substr(0, 10), 0.5f, 0.6f, 0, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* panner = new QebPlugPanner;
        panner->initialize(nullptr);
        RecordStream in(c.stored);
        ASSERT_EQ(panner->loadState(&in.stream), kResultOk);
        EXPECT_EQ(panner->getPan(), c.pan);
        EXPECT_EQ(panner->getSecondPan(), c.secondPan);
        EXPECT_EQ(panner->getPanLaw(), c.law);
        EXPECT_EQ(panner->getStereoMode(), c.mode);
        EXPECT_EQ(panner->getBypass(), c.bypass);
        FMemoryStream out;
        ASSERT_EQ(panner->saveState(&out), kResultOk);
        // What is saved is the corrected state and not the bytes that were loaded, so a second
        // load gives the same values.
        EXPECT_EQ(recordOf(out), record(c.pan, c.secondPan, c.law, c.mode, c.bypass));

        // The controller reads the same record the same way.
        auto* controller = new QebPlugCtrlerPanner;
        controller->initialize(nullptr);
        RecordStream again(c.stored);
        EXPECT_EQ(controller->syncFromComponentState(&again.stream), kResultOk);
        EXPECT_FLOAT_EQ(controller->getParameterValue(QebPlugPanner::kPan), c.pan);
        EXPECT_FLOAT_EQ(controller->getParameterValue(QebPlugPanner::kSecondPan), c.secondPan);
        // Normalised by the step count: law 3 of 4 is 0.75, mode 2 of 2 is 1.0.
        EXPECT_EQ(controller->getParameterValue(QebPlugPanner::kPanLaw), c.law * 0.25);
        EXPECT_EQ(controller->getParameterValue(QebPlugPanner::kStereoMode), c.mode * 0.5);
        EXPECT_EQ(controller->getParameterValue(QebPlugPanner::kBypass), c.bypass ? 1.0 : 0.0);
        controller->terminate();
        controller->release();
        panner->terminate();
        panner->release();
    }
    auto* panner = new QebPlugPanner;
    EXPECT_EQ(panner->loadState(nullptr), kInvalidArgument);
    EXPECT_EQ(panner->saveState(nullptr), kInvalidArgument);
    panner->release();
}

TEST(BuiltInPanner, ProcessingModeFollowsTheChannelCounts)
{
    // An arrangement of 0 is a bus without channels; on either side it gives mode 3. The pairs
    // that involve six channels give 7, except the fold to mono with 9.
    struct Case
    {
        SpeakerArrangement in;
        SpeakerArrangement out;
        int32 mode;
    } cases[] = {
        {kMono, kMono, 6}, {kMono, kStereo, 4}, {kStereo, kMono, 8}, {kStereo, kStereo, 2},
        {kMono, kSix, 7},  {kStereo, kSix, 7},  {kSix, kMono, 9},    {kSix, kStereo, 7},
        {kSix, kSix, 7},   {0, kStereo, 3},     {kStereo, 0, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.in << " to " << c.out);
        PannerRig rig(c.in, c.out);
        EXPECT_EQ(rig.panner->getMode(), c.mode);
    }
    PannerRig rig(kMono, kStereo);
    // The stereo mode chooses among the stereo processing modes.
    rig.panner->setSpeakerLayouts(const_cast<SpeakerArrangement*>(&kStereo), 1,
                                  const_cast<SpeakerArrangement*>(&kStereo), 1);
    rig.change(QebPlugPanner::kStereoMode, 0.0);
    // The rig was built for one input channel; the panner now expects two, so the second buffer
    // has to exist before the run.
    rig.inputs.resize(2, std::vector<float>(256, 0.0f));
    // The queued stereo mode reaches the panner inside process, so the mode is read after a block.
    rig.run();
    EXPECT_EQ(rig.panner->getMode(), 0);
    // Nothing given clears the bus; more than one bus is refused.
    EXPECT_EQ(rig.panner->setSpeakerLayouts(nullptr, 0, const_cast<SpeakerArrangement*>(&kStereo), 1),
              kResultOk);
    EXPECT_EQ(rig.panner->getMode(), 3);
    SpeakerArrangement two[] = {kStereo, kStereo};
    EXPECT_EQ(rig.panner->setSpeakerLayouts(two, 1, two, 2), kResultFalse);
    EXPECT_EQ(rig.panner->setSpeakerLayouts(two, 2, two, 1), kResultFalse);
    EXPECT_EQ(rig.panner->getMode(), 3);
}

TEST(BuiltInPanner, RampLengthFollowsTheSetup)
{
    auto* panner = new QebPlugPanner;
    panner->initialize(nullptr);
    EXPECT_EQ(panner->getRampLength(), 440);
    // The ramp is a hundredth of a second, no longer than the block, cut to a multiple of 4 and at
    // least 4: 44100 gives 441 and so 440, 96000 gives 960 but the block allows 512, 255 becomes
    // 252, and a block of 3 becomes 0 and is raised to 4. A rate of 0 or NaN ends at 4 too.
    struct Case
    {
        double rate;
        int32 block;
        int32 ramp;
    } cases[] = {
        {44100.0, 1024, 440}, {48000.0, 4096, 480}, {96000.0, 512, 512},
        {44100.0, 255, 252},  {44100.0, 7, 4},      {44100.0, 3, 4},
        {44100.0, 0, 4},      {0.0, 512, 4},        {std::numeric_limits<double>::quiet_NaN(), 512, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block);
        ProcessSetup setup{kRealtime, kSample32, c.block, c.rate};
        panner->prepareProcessing(setup);
        EXPECT_EQ(panner->getRampLength(), c.ramp);
    }
    panner->terminate();
    panner->release();
}

TEST(BuiltInPanner, MonoToStereoPansWithTheLaw)
{
    // law is normalised: 0.25 is law 1 and 1.0 is law 4. The tiny negative left gain at the far
    // right is the cosine of a quarter turn in float arithmetic, which does not reach exactly 0.
    struct Case
    {
        double law;
        double pan;
        float left;
        float right;
    } cases[] = {
        {0.25, 0.5, 0.70710677f, 0.70710677f},
        {0.0, 0.5, 0.5f, 0.5f},
        {0.0, 0.25, 0.75f, 0.25f},
        {1.0, 1.0, -4.371139e-08f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "law " << c.law << " pan " << c.pan);
        PannerRig rig(kMono, kStereo);
        rig.fill({0.5f});
        rig.change(QebPlugPanner::kPanLaw, c.law);
        rig.change(QebPlugPanner::kPan, c.pan);
        EXPECT_EQ(rig.run(), kResultOk);
        // After the ramp of the first block the gains hold.
        rig.run();
        for (int32 i : {0, 100, 255})
        {
            EXPECT_NEAR(rig.outputs[0][i], 0.5f * c.left, 1e-6f);
            EXPECT_NEAR(rig.outputs[1][i], 0.5f * c.right, 1e-6f);
        }
    }
}

// As built: the ramp stops at the block's end, and the next block starts
// from the targets, which is a step in the gain.
TEST(BuiltInPanner, RampEndsWithItsBlock)
{
    PannerRig rig(kMono, kStereo, 64);
    rig.fill({1.0f});
    rig.change(QebPlugPanner::kPanLaw, 0.0);
    rig.run();
    // After this block both gains rest at 0.5, so the coming ramp has a known start.
    rig.run();
    ASSERT_FLOAT_EQ(rig.outputs[0][63], 0.5f);
    rig.change(QebPlugPanner::kPan, 1.0);
    rig.run();
    // The pan to the right takes the left gain from 0.5 to 0 over 440 samples, but the block has
    // 64: its last sample has made 63 steps, 0.5 - 63 * 0.5 / 440 = 0.4284, and the right one
    // mirrors it at 0.5716.
    const float step = static_cast<float>(-0.5 / 440.0);
    EXPECT_FLOAT_EQ(rig.outputs[0][0], 0.5f);
    EXPECT_NEAR(rig.outputs[0][63], 0.5f + 63 * step, 1e-5f);
    EXPECT_NEAR(rig.outputs[1][63], 0.5f - 63 * step, 1e-5f);
    // The stored gain is already the target although the ramp got no further than 0.43.
    EXPECT_FLOAT_EQ(rig.panner->getGains()[0], 0.0f);
    rig.run();
    EXPECT_FLOAT_EQ(rig.outputs[0][0], 0.0f);
    EXPECT_FLOAT_EQ(rig.outputs[1][0], 1.0f);
}

TEST(BuiltInPanner, BypassedDualAndCombinedPassStereoUnchanged)
{
    for (double mode : {0.0, 0.5})
        for (int32 law = 0; law <= 4; ++law)
        {
            SCOPED_TRACE(testing::Message() << "stereo mode " << mode << " law " << law);
            PannerRig rig(kStereo, kStereo);
            rig.fill({0.25f, -0.75f});
            rig.change(QebPlugPanner::kStereoMode, mode);
            rig.change(QebPlugPanner::kPanLaw, law * 0.25);
            // Both positions lie off the centre, so a bypass that still applied them would alter
            // the levels.
            rig.change(QebPlugPanner::kPan, 0.3);
            rig.change(QebPlugPanner::kSecondPan, 0.6);
            rig.change(QebPlugPanner::kBypass, 1.0);
            rig.run();
            rig.run();
            EXPECT_EQ(rig.panner->getMode(), static_cast<int32>(mode * 2.0 + 0.5));
            for (int32 i : {0, 255})
            {
                EXPECT_NEAR(rig.outputs[0][i], 0.25f, 1e-6f);
                EXPECT_NEAR(rig.outputs[1][i], -0.75f, 1e-6f);
            }
        }
}

TEST(BuiltInPanner, StereoModesMixBothSides)
{
    // Dual: each input has its own position; law 0 at 0.25 and 0.75.
    PannerRig dual(kStereo, kStereo);
    dual.fill({1.0f, 0.5f});
    dual.change(QebPlugPanner::kStereoMode, 0.0);
    dual.change(QebPlugPanner::kPanLaw, 0.0);
    dual.change(QebPlugPanner::kPan, 0.25);
    dual.change(QebPlugPanner::kSecondPan, 0.75);
    dual.run();
    dual.run();
    // The left side is 0.75 + 0.125 = 0.875, the right 0.25 + 0.375 = 0.625. Unequal inputs show
    // which gain went to which side.
    EXPECT_NEAR(dual.outputs[0][10], 1.0f * 0.75f + 0.5f * 0.25f, 1e-6f);
    EXPECT_NEAR(dual.outputs[1][10], 1.0f * 0.25f + 0.5f * 0.75f, 1e-6f);

    // Balance ignores the law and the second position.
    PannerRig balance(kStereo, kStereo);
    balance.fill({1.0f, 1.0f});
    // No stereo mode is set, as balance is the one a panner starts in. Had law 0 applied, the left
    // gain at 0.25 would be 0.75 and not 1.
    balance.change(QebPlugPanner::kPanLaw, 0.0);
    balance.change(QebPlugPanner::kPan, 0.25);
    balance.change(QebPlugPanner::kSecondPan, 0.0);
    balance.run();
    balance.run();
    EXPECT_NEAR(balance.outputs[0][10], 1.0f, 1e-6f);
    EXPECT_NEAR(balance.outputs[1][10], 0.5f, 1e-6f);

    // Stereo to mono sums both sides with their gains.
    PannerRig fold(kStereo, kMono);
    fold.fill({1.0f, 0.5f});
    fold.change(QebPlugPanner::kPanLaw, 0.0);
    fold.change(QebPlugPanner::kPan, 0.25);
    fold.run();
    fold.run();
    EXPECT_NEAR(fold.outputs[0][10], 0.75f + 0.5f * 0.25f, 1e-6f);
}

TEST(BuiltInPanner, OtherModesCopyFoldOrClear)
{
    PannerRig mono(kMono, kMono);
    mono.fill({0.3f});
    EXPECT_EQ(mono.run(), kResultOk);
    EXPECT_EQ(mono.outputs[0][7], 0.3f);
    mono.outputs[0].assign(256, 9.0f);
    // The buffer still holds 0.3, so the zero comes from the flag and not from the samples.
    mono.run(1);
    EXPECT_EQ(mono.outputs[0][7], 0.0f);

    PannerRig many(kSix, kMono);
    many.fill({0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 1.2f});
    many.run();
    // The six channels are averaged: (0.6 + 1.2) / 6 = 0.3.
    EXPECT_NEAR(many.outputs[0][3], 0.3f, 1e-6f);
    many.outputs[0].assign(256, 9.0f);
    many.run(0x3F);
    EXPECT_EQ(many.outputs[0][3], 0.0f);

    // Channels the input lacks are cleared, the others left in place; the
    // mode answers false.
    PannerRig wide(kStereo, kSix);
    for (auto& channel : wide.outputs)
        channel.assign(256, 9.0f);
    EXPECT_EQ(wide.run(), kResultFalse);
    EXPECT_EQ(wide.outputs[1][0], 9.0f);
    EXPECT_EQ(wide.outputs[2][0], 0.0f);
    EXPECT_EQ(wide.outputs[5][255], 0.0f);
}

TEST(BuiltInPanner, SilentInputClearsTheOutputAndFlagsIt)
{
    PannerRig rig(kMono, kStereo);
    for (auto& channel : rig.outputs)
        channel.assign(256, 9.0f);
    rig.fill({0.5f});
    rig.change(QebPlugPanner::kPan, 1.0);
    // The flag alone decides: the input buffer still holds 0.5.
    EXPECT_EQ(rig.run(1), kResultOk);
    EXPECT_EQ(rig.outputs[0][0], 0.0f);
    EXPECT_EQ(rig.outputs[1][255], 0.0f);
    EXPECT_EQ(rig.outputSilence, QebPlugPanner::kSilentOutput);
    // The gains jumped to their targets: no ramp follows.
    rig.run();
    EXPECT_NEAR(rig.outputs[0][0], 0.0f, 1e-7f);
    EXPECT_NEAR(rig.outputs[1][0], 0.5f, 1e-6f);
}

// A panner that already ran: the restart set its gains long ago, so only the
// silent block can bring them to a position the silence moved to.
TEST(BuiltInPanner, APositionMovedDuringSilenceSoundsAtOnceAfterIt)
{
    PannerRig mono(kMono, kStereo);
    mono.fill({0.5f});
    mono.run();
    ASSERT_NEAR(mono.outputs[0][0], 0.35355338f, 1e-6f);
    mono.change(QebPlugPanner::kPan, 1.0);
    // The change and the silence fall in the same block. Had the gains not moved here, the next
    // block would start at 0.35355 and ramp.
    mono.run(1);
    mono.run();
    EXPECT_NEAR(mono.outputs[0][0], 0.0f, 1e-7f);
    EXPECT_NEAR(mono.outputs[1][0], 0.5f, 1e-6f);

    // Dual mode: both positions, the second one included.
    PannerRig dual(kStereo, kStereo);
    dual.fill({1.0f, 0.5f});
    dual.change(QebPlugPanner::kStereoMode, 0.0);
    dual.change(QebPlugPanner::kPanLaw, 0.0);
    dual.run();
    dual.change(QebPlugPanner::kPan, 0.0);
    dual.change(QebPlugPanner::kSecondPan, 1.0);
    dual.run(3);
    dual.run();
    EXPECT_NEAR(dual.outputs[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(dual.outputs[1][0], 0.5f, 1e-6f);
}

TEST(BuiltInPanner, LoadedOutsideValuesPlayWithinRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const std::string& stored :
         {record(1000.0f, 0.5f, 0, 2, 0), record(nan, nan, 0, 2, 0), record(0.5f, 0.5f, 0, 9, 0)})
    {
        PannerRig rig(kStereo, kStereo);
        rig.fill({1.0f, 1.0f});
        RecordStream in(stored);
        rig.panner->loadState(&in.stream);
        rig.panner->setSpeakerLayouts(const_cast<SpeakerArrangement*>(&kStereo), 1,
                                      const_cast<SpeakerArrangement*>(&kStereo), 1);
        // 9.0 lies above the limit of 1.0 checked below, so a sample that was not written fails.
        for (auto& channel : rig.outputs)
            channel.assign(256, 9.0f);
        rig.run();
        rig.run();
        for (const auto& channel : rig.outputs)
            for (float sample : channel)
            {
                ASSERT_TRUE(std::isfinite(sample));
                ASSERT_LE(std::fabs(sample), 1.0f);
            }
    }
}

namespace PannerTesting
{

// The panner's mono-to-stereo and balance blocks as they were before the
// steady part was vectorised, kept as the reference its output must match
// bit for bit: the same fields, the same loops in the same order.
struct ReferencePanner
{
    // The difference and the product are taken in double and rounded to float once; rounding in
    // between could change the last bit and with it the ramp.
    static float toStep(float target, float current, double inverse)
    {
        return static_cast<float>((static_cast<double>(target) - current) * inverse);
    }

    // Finds the targets, derives a step per gain, and then either clears the output or plays the
    // ramp followed by the held part. gains carries over from block to block, so blocks have to be
    // fed in the order the panner gets them.
    void process(float** in, float** out, int32 n, bool silent)
    {
        // The first block starts at its targets, so its steps are 0 and no ramp is heard after a
        // start.
        if (restart)
        {
            getPanGains(mode, panLaw, pan, gains[0], gains[1]);
            getPanGains(mode, panLaw, 0.5f, gains[2], gains[3]);
            restart = false;
        }
        // The last two targets copy the current gains, as neither of the two modes here moves
        // them; their steps are 0.
        float targets[4] = {gains[0], gains[1], gains[2], gains[3]};
        getPanGains(mode, panLaw, pan, targets[0], targets[1]);
        float steps[4];
        bool ramping = false;
        for (int32 k = 0; k < 4; ++k)
        {
            steps[k] = toStep(targets[k], gains[k], 1.0 / rampLength);
            // One moving gain is enough to run the ramp for both channels; the other then moves by
            // a step of 0.
            ramping = ramping || steps[k] != 0.0f;
        }
        if (silent)
        {
            for (int32 c = 0; c < 2; ++c)
                std::memset(out[c], 0, sizeof(float) * static_cast<size_t>(n));
            // Silence moves the gains straight to the targets, so the next audible block starts
            // without a ramp.
            gains[0] = targets[0];
            gains[1] = targets[1];
            return;
        }
        // Cut to the block: with a ramp of 440, 256 frames ramp throughout and 1000 hold the
        // target from sample 440 on.
        const int32 ramp = ramping ? (rampLength < n ? rampLength : n) : 0;
        if (mode == QebPlugPanner::kMonoToStereo)
        {
            float l = gains[0], r = gains[1];
            int32 i = 0;
            for (; i < ramp; ++i)
            {
                // Read before either write, since an output may be the input buffer itself.
                const float x = in[0][i];
                out[0][i] = x * l;
                out[1][i] = x * r;
                l += steps[0];
                r += steps[1];
            }
            // When the left output is the input, the right one has to be made first, or it would
            // read samples already scaled by the left gain. In the other branch the left comes
            // first, which is what a right output lying on the input needs.
            if (out[0] == in[0])
            {
                for (int32 j = i; j < n; ++j)
                    out[1][j] = in[0][j] * targets[1];
                for (int32 j = i; j < n; ++j)
                    out[0][j] = in[0][j] * targets[0];
            }
            else
            {
                for (int32 j = i; j < n; ++j)
                    out[0][j] = in[0][j] * targets[0];
                for (int32 j = i; j < n; ++j)
                    out[1][j] = in[0][j] * targets[1];
            }
        }
        else
        {
            OptChannelSplitter& splitter = OptChannelSplitter::instance();
            for (int32 c = 0; c < 2; ++c)
            {
                // A channel at gain 1, without a step and in place already holds its result. Both
                // gain tests are exact, so a gain near 1 is still multiplied.
                if (targets[c] == 1.0f && steps[c] == 0.0f && in[c] == out[c]) continue;
                float gain = gains[c];
                float* destination = out[c];
                splitter.splitChannels(n, ramp, in[c], &destination, &gain, &steps[c], 1);
            }
        }
        // Set to the targets and not to where the ramp stopped, so a ramp cut short ends in a step
        // at the next block.
        gains[0] = targets[0];
        gains[1] = targets[1];
    }

    int32 mode = QebPlugPanner::kMonoToStereo;
    int32 panLaw = 1;
    float pan = 0.5f;
    int32 rampLength = 440;
    float gains[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    bool restart = true;
};

// Buffers of one side of the comparison: two inputs and two outputs, the
// channel pointers arranged as a case says.
struct IdentityBuffers
{
    enum Layout
    {
        kApart,
        kLeftOnInput,
        kRightOnInput,
        kInPlace,
        // The left output one sample into the left input: no channel is
        // handed such buffers, but the order of reads and writes shows.
        kLeftOverlapsInput
    };
    // One spare sample per buffer gives the left output room when it starts one sample into the
    // input.
    IdentityBuffers(Layout layout, int32 frames)
        : store(4, std::vector<float>(static_cast<size_t>(frames + 1)))
    {
        in[0] = store[0].data();
        in[1] = store[1].data();
        out[0] = store[2].data();
        out[1] = store[3].data();
        if (layout == kLeftOnInput || layout == kInPlace) out[0] = in[0];
        if (layout == kRightOnInput) out[1] = in[0];
        if (layout == kInPlace) out[1] = in[1];
        if (layout == kLeftOverlapsInput) out[0] = in[0] + 1;
    }
    // A signal of every sign and scale that differs from block to block.
    void fill(int32 frames, uint32 seed)
    {
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < frames; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                // The upper 24 bits less 2^23, divided by 2^23, give -1 up to just below 1; these
                // values fit a float exactly, so the conversion loses nothing.
                const float unit = static_cast<float>(static_cast<int32>(seed >> 8) - (1 << 23)) / (1 << 23);
                in[c][i] = unit * (i % 3 == 0 ? 1e-3f : 1.0f);
            }
    }
    std::vector<std::vector<float>> store;
    float* in[2];
    float* out[2];
};

bool sameBits(float a, float b)
{
    // Comparing the bits tells 0 from -0, which == would treat as equal, and accepts a NaN that
    // matches itself.
    uint32 x = 0, y = 0;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

} // namespace PannerTesting

// Every sample of mono to stereo and of balance, in every buffer layout a
// channel hands the panner (and, for balance, buffers that overlap in part),
// through ramps that end inside a block or with it, held gains, a law change
// and silence, is the one the earlier loops gave.
TEST(BuiltInPanner, OutputIsBitForBitTheEarlierRoutines)
{
    struct Step
    {
        double pan;
        double law;
        bool silent;
    };
    // A pan or law below 0 is left as it is.
    const Step steps[] = {{0.3, -1, false},  {-1, -1, false}, {-1, -1, false}, {0.9, 1.0, false},
                          {-1, -1, false},   {0.1, -1, true}, {-1, -1, false}, {0.75, 0.0, false},
                          {-1, 0.75, false}, {-1, -1, false}};
    const struct
    {
        SpeakerArrangement input;
        IdentityBuffers::Layout layout;
    } layouts[] = {
        {kMono, IdentityBuffers::kApart},        {kMono, IdentityBuffers::kLeftOnInput},
        {kMono, IdentityBuffers::kRightOnInput}, {kStereo, IdentityBuffers::kApart},
        {kStereo, IdentityBuffers::kInPlace},    {kStereo, IdentityBuffers::kLeftOverlapsInput},
    };
    // Against a ramp of 440, 256 frames cut it short and 1000 let it end inside the block; 37 and
    // 3 add block lengths that are no multiples of 4.
    for (const auto& layout : layouts)
        for (const int32 frames : {256, 1000, 37, 3})
        {
            SCOPED_TRACE(testing::Message()
                         << "input " << layout.input << " layout " << layout.layout << " frames " << frames);
            PannerRig rig(layout.input, kStereo, frames);
            ReferencePanner reference;
            // Mode and ramp length are taken over from the panner, so this test compares the sound
            // made with them and not how they were chosen.
            reference.mode = rig.panner->getMode();
            reference.rampLength = rig.panner->getRampLength();
            ASSERT_TRUE(reference.mode == QebPlugPanner::kMonoToStereo ||
                        reference.mode == QebPlugPanner::kBalance);
            IdentityBuffers built(layout.layout, frames);
            IdentityBuffers expected(layout.layout, frames);
            uint32 seed = 7;
            for (const Step& step : steps)
            {
                if (step.pan >= 0.0)
                {
                    rig.change(QebPlugPanner::kPan, step.pan);
                    reference.pan = static_cast<float>(step.pan);
                }
                if (step.law >= 0.0)
                {
                    rig.change(QebPlugPanner::kPanLaw, step.law);
                    reference.panLaw = static_cast<int32>(step.law * 4.0 + 0.5);
                }
                // Raised once and used twice: both sides get the same signal, and the next step a
                // new one.
                built.fill(frames, ++seed);
                expected.fill(frames, seed);
                AudioBusBuffers inBus{layout.input == kMono ? 1 : 2, step.silent ? ~uint64(0) : 0, built.in};
                AudioBusBuffers outBus{2, 0, built.out};
                ProcessData data;
                std::memset(&data, 0, sizeof(data));
                data.numSamples = frames;
                data.numInputs = data.numOutputs = 1;
                data.inputs = &inBus;
                data.outputs = &outBus;
                data.inputParameterChanges = &rig.changes;
                ASSERT_EQ(rig.panner->process(data), kResultOk);
                // process is called directly and not through run, so the changes have to be
                // cleared here.
                rig.changes.clear();
                reference.process(expected.in, expected.out, frames, step.silent);
                for (int32 c = 0; c < 2; ++c)
                    for (int32 i = 0; i < frames; ++i)
                        ASSERT_TRUE(sameBits(built.out[c][i], expected.out[c][i]))
                            << "channel " << c << " sample " << i << ": " << built.out[c][i] << " against "
                            << expected.out[c][i];
            }
        }
}
