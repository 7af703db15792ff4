#include "audio/plugins/builtin/qebplugmissing.h"
#include "audio/plugins/host/qebaudiocomponent.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace MissingTesting
{

std::string keptBytesOf(FMemoryStream& stream)
{
    return std::string(static_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getSize()));
}

// A stream over the given bytes, positioned at `at`.
struct StateStream
{
    StateStream(const std::string& content, int64 at)
    {
        stream.writeRaw(content.data(), static_cast<int64>(content.size()));
        // Writing comes first, then the seek picks where the load begins: with "projectSTATE-ONE"
        // and 7 the next byte read is the S.
        stream.seek(at, 0);
    }
    FMemoryStream stream;
};

// A stream that claims more bytes than it delivers: its end lies `extra`
// bytes behind what a read hands out.
class ShortStream : public IBStream
{
public:
    ShortStream(std::string bytes, int64 extra) : bytes(std::move(bytes)), extra(extra) {}

    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is fixed because the tests keep these streams on the stack: a release by the
    // reader must not destroy them.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult read(void* buffer, int32 count, int32* got) override
    {
        const int64 left = static_cast<int64>(bytes.size()) - position;
        // A position behind the bytes makes left negative, which counts as 0. With "half" and a
        // request for 64 bytes, left is 4 and n is 4; the next read finds left 0 and answers
        // kResultFalse.
        const int32 n = static_cast<int32>(left < count ? (left < 0 ? 0 : left) : count);
        std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(n));
        position += n;
        if (got) *got = n;
        // A partial read still answers kResultOk, so the shortfall shows in the count and not in
        // the result.
        return n > 0 ? kResultOk : kResultFalse;
    }
    tresult write(const void*, int32, int32*) override { return kResultFalse; }
    tresult seek(int64 pos, int32 mode, int64* result) override
    {
        // The end used by mode 2 includes the bytes that never arrive: "half" with 60 extra ends
        // at 64, while reads stop at 4.
        const int64 end = static_cast<int64>(bytes.size()) + extra;
        position = mode == 2 ? end + pos : mode == 1 ? position + pos : pos;
        if (result) *result = position;
        return kResultOk;
    }
    tresult tell(int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }

private:
    std::string bytes;
    int64 extra;
    int64 position = 0;
};

// A class identifier no other test registers.
FUID freshClassId()
{
    // Static, so the last word differs from call to call in one process, starting at 1; a
    // description registered by an earlier case is therefore not found by a later one.
    static std::atomic<uint32> counter{0};
    return FUID(0x4D495353, 0x494E4721, 0x7E57C1A5, ++counter);
}

class Placeholder
{
public:
    explicit Placeholder(bool instrument = false) : plugin(new QebPlugMissing(instrument))
    {
        plugin->initialize(nullptr);
    }
    ~Placeholder()
    {
        // terminate has to come first, since release gives up the reference held from new and may
        // destroy the plug-in.
        plugin->terminate();
        plugin->release();
    }
    QebPlugMissing* operator->() const { return plugin; }
    QebPlugMissing* plugin;
};

// Buffers for buses of the given channel counts.
struct Buses
{
    // samples owns the memory, pointers lists the channel starts and buses points into those
    // lists, so this object has to outlive the process call.
    explicit Buses(std::vector<int32> channels, int32 frames, float level)
    {
        samples.resize(channels.size());
        pointers.resize(channels.size());
        for (size_t b = 0; b < channels.size(); ++b)
        {
            samples[b].assign(static_cast<size_t>(channels[b]),
                              std::vector<float>(static_cast<size_t>(frames), level));
            for (auto& channel : samples[b])
                pointers[b].push_back(channel.data());
            // Taken after the channel loop has finished: a push_back may move the list and leave
            // an earlier data() pointer dangling.
            buses.push_back({channels[b], 0, pointers[b].data()});
        }
    }
    std::vector<std::vector<std::vector<float>>> samples;
    std::vector<std::vector<float*>> pointers;
    std::vector<AudioBusBuffers> buses;
};

tresult runPlaceholder(QebPlugMissing* plugin, Buses& in, Buses& out, int32 frames)
{
    ProcessData data;
    std::memset(&data, 0, sizeof(data));
    data.numSamples = frames;
    data.numInputs = static_cast<int32>(in.buses.size());
    data.numOutputs = static_cast<int32>(out.buses.size());
    data.inputs = in.buses.empty() ? nullptr : in.buses.data();
    data.outputs = out.buses.empty() ? nullptr : out.buses.data();
    return plugin->process(data);
}

} // namespace MissingTesting

using namespace MissingTesting;

TEST(MissingPlugin, KeepsTheStatesItWasGiven)
{
    Placeholder placeholder;
    FMemoryStream nothing;
    // With no load before it, a save succeeds and writes no bytes.
    EXPECT_EQ(placeholder->saveState(&nothing), kResultOk);
    EXPECT_EQ(nothing.getSize(), 0);

    // Only the bytes behind the position at load are the plug-in's.
    StateStream first("projectSTATE-ONE", 7);
    ASSERT_EQ(placeholder->loadState(&first.stream), kResultOk);
    FMemoryStream saved;
    ASSERT_EQ(placeholder->saveState(&saved), kResultOk);
    EXPECT_EQ(keptBytesOf(saved), "STATE-ONE");
    // A second load replaces the first.
    StateStream second("two", 0);
    // The shorter state shows that the old bytes are dropped: writing over them would leave
    // "twoTE-ONE".
    ASSERT_EQ(placeholder->loadState(&second.stream), kResultOk);
    FMemoryStream again;
    placeholder->saveState(&again);
    EXPECT_EQ(keptBytesOf(again), "two");

    auto* controller = new QebPlugCtrlerMissing;
    // The length 7 is given because the content begins with a zero byte, at which a plain string
    // literal would end. Offset 4 is the c of "ctl".
    StateStream controllerState(std::string("\0\1\2\3ctl", 7), 4);
    // Both calls share one stream, so the sync must leave its position at 4, or the load below
    // would miss part of "ctl".
    EXPECT_EQ(controller->syncFromComponentState(&controllerState.stream), kResultOk);
    ASSERT_EQ(controller->loadControllerState(&controllerState.stream), kResultOk);
    FMemoryStream written;
    controller->saveControllerState(&written);
    EXPECT_EQ(keptBytesOf(written), "ctl");
    EXPECT_EQ(controller->loadControllerState(nullptr), kInvalidArgument);
    EXPECT_EQ(controller->saveControllerState(nullptr), kInvalidArgument);
    controller->release();

    EXPECT_EQ(placeholder->loadState(nullptr), kInvalidArgument);
    EXPECT_EQ(placeholder->saveState(nullptr), kInvalidArgument);
}

// A stream that delivers less than it holds would leave half a state, which
// a later save would write back as the plug-in's.
TEST(MissingPlugin, AStateCutShortIsDroppedNotHalfKept)
{
    Placeholder placeholder;
    StateStream whole("complete", 0);
    // A whole state goes in first, so the empty save further down proves that the failed load also
    // discards what was kept before.
    ASSERT_EQ(placeholder->loadState(&whole.stream), kResultOk);
    ShortStream cut("half", 60);
    EXPECT_EQ(placeholder->loadState(&cut), kResultFalse);
    FMemoryStream saved;
    EXPECT_EQ(placeholder->saveState(&saved), kResultOk);
    EXPECT_EQ(saved.getSize(), 0);

    auto* controller = new QebPlugCtrlerMissing;
    ShortStream cutToo("abc", 1);
    EXPECT_EQ(controller->loadControllerState(&cutToo), kResultFalse);
    FMemoryStream written;
    controller->saveControllerState(&written);
    EXPECT_EQ(written.getSize(), 0);
    controller->release();
}

TEST(MissingPlugin, EffectPassesThroughAndInstrumentIsSilent)
{
    const int32 frames = 32;
    {
        // Mono in, stereo out: the one channel is copied, the other zeroed.
        Placeholder effect;
        // The outputs start at 9.0, a value no case expects, so a sample the plug-in leaves
        // unwritten fails the comparison.
        Buses in({1}, frames, 0.25f), out({2}, frames, 9.0f);
        EXPECT_EQ(runPlaceholder(effect.plugin, in, out, frames), kResultOk);
        EXPECT_EQ(out.samples[0][0][31], 0.25f);
        EXPECT_EQ(out.samples[0][1][0], 0.0f);
        // One channel still carries signal, so the bus is not flagged although its other channel
        // is zero.
        EXPECT_EQ(uint64(out.buses[0].silenceFlags), 0u);
    }
    {
        // A second output bus without an input is silence, flagged.
        Placeholder effect;
        Buses in({2}, frames, 0.5f), out({2, 2}, frames, 9.0f);
        runPlaceholder(effect.plugin, in, out, frames);
        EXPECT_EQ(out.samples[0][1][5], 0.5f);
        EXPECT_EQ(out.samples[1][0][5], 0.0f);
        EXPECT_EQ(out.samples[1][1][31], 0.0f);
        EXPECT_EQ(uint64(out.buses[1].silenceFlags), QebPlugMissing::kSilent);
    }
    {
        // In place, the samples stay.
        Placeholder effect;
        // Input and output share the same channel pointers, so clearing the output before copying
        // would lose the signal.
        Buses both({2}, frames, 0.75f);
        runPlaceholder(effect.plugin, both, both, frames);
        EXPECT_EQ(both.samples[0][1][3], 0.75f);
    }
    {
        Placeholder instrument(true);
        Buses in({2}, frames, 0.5f), out({2, 1}, frames, 9.0f);
        runPlaceholder(instrument.plugin, in, out, frames);
        for (size_t b = 0; b < 2; ++b)
        {
            EXPECT_EQ(uint64(out.buses[b].silenceFlags), QebPlugMissing::kSilent);
            for (const auto& channel : out.samples[b])
                for (float sample : channel)
                    ASSERT_EQ(sample, 0.0f);
        }
    }
}

TEST(MissingPlugin, TakesTheFirstLayoutAndComparesLaterOnes)
{
    Placeholder placeholder;
    EXPECT_EQ(placeholder->countBuses(kAudio, kInput), 1);
    BusInfo info;
    placeholder->describeBus(kAudio, kInput, 0, info);
    EXPECT_EQ(std::u16string(info.name), u"Stereo In");
    EXPECT_EQ(info.channelCount, 2);

    // The second entry is left out while the count passed is 1 and comes into play in the request
    // for two inputs. The channel count is the number of set bits: 0x3F has six, 3 has two.
    SpeakerArrangement inputs[] = {kSpeakerMono, 3};
    SpeakerArrangement outputs[] = {0x3F};
    // The first request sets the buses up and still answers false.
    EXPECT_EQ(placeholder->setSpeakerLayouts(inputs, 1, outputs, 1), kResultFalse);
    EXPECT_EQ(placeholder->countBuses(kAudio, kOutput), 1);
    placeholder->describeBus(kAudio, kOutput, 0, info);
    EXPECT_EQ(std::u16string(info.name), u"Out");
    EXPECT_EQ(info.channelCount, 6);
    EXPECT_EQ(placeholder->setSpeakerLayouts(inputs, 1, outputs, 1), kResultOk);
    // One more input bus is refused and changes nothing.
    EXPECT_EQ(placeholder->setSpeakerLayouts(inputs, 2, outputs, 1), kResultFalse);
    EXPECT_EQ(placeholder->countBuses(kAudio, kInput), 1);
    SpeakerArrangement other[] = {3};
    EXPECT_EQ(placeholder->setSpeakerLayouts(other, 1, outputs, 1), kResultFalse);
    SpeakerArrangement arrangement = 0;
    placeholder->getSpeakerLayout(kInput, 0, arrangement);
    EXPECT_EQ(arrangement, kSpeakerMono);
}

TEST(MissingPlugin, EventBusesAreThoseTheHostStored)
{
    Placeholder placeholder;
    String128 before[3] = {};
    // No input names, so the null pointer goes with a count of 0; three empty names still make
    // three output buses.
    placeholder->setBusNames(0, nullptr, 3, before);
    ASSERT_EQ(placeholder->countBuses(kEvent, kOutput), 3);

    // Reached as the host reaches it, through its interface.
    void* found = nullptr;
    ASSERT_EQ(placeholder->queryInterface(IMissingSetup::iid.toTUID(), &found), kResultOk);
    auto* setup = static_cast<IMissingSetup*>(found);
    String128 names[2] = {};
    // sizeof includes the terminator, so five units are copied.
    std::memcpy(names[0], u"Keys", sizeof(u"Keys"));
    std::memcpy(names[1], u"Pads", sizeof(u"Pads"));
    EXPECT_EQ(setup->setBusNames(2, names, 0, nullptr), kResultOk);
    setup->release();
    // The new lists replace the old ones: a count of 0 takes the three outputs away.
    EXPECT_EQ(placeholder->countBuses(kEvent, kOutput), 0);
    ASSERT_EQ(placeholder->countBuses(kEvent, kInput), 2);
    BusInfo info;
    placeholder->describeBus(kEvent, kInput, 1, info);
    EXPECT_EQ(std::u16string(info.name), u"Pads");
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(info.flags, BusInfo::kDefaultActive);
}

TEST(MissingPlugin, RegisteredUnderTheMissingClass)
{
    char text[33];
    IMissingSetup::iid.toString(text);
    EXPECT_STREQ(text, "C21577FCFDA748C6821928622198ED8A");
    QebPlugMissing::kControllerClassId.toString(text);
    EXPECT_STREQ(text, "0ADC3C151C20423A8B337CF9C47E695C");

    struct Case
    {
        bool instrument;
        const char* version;
        const char* subCategories;
    } cases[] = {{true, "QEB 2.x", "Missing|Instrument"}, {false, nullptr, "Missing|Fx"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.subCategories);
        const FUID classId = freshClassId();
        EXPECT_TRUE(registerMissingPlugin("Gone Away", classId, c.instrument, c.version));
        FComponentRegistry* registry = FComponentRegistry::instance();
        FComponentDescription* description = registry->findById(classId);
        ASSERT_NE(description, nullptr);
        EXPECT_STREQ(description->getCategory(), "Audio Module Class");
        EXPECT_TRUE(description->getSubCategories() == c.subCategories);
        EXPECT_GT(description->peekUniqueNumber(), 0);
        if (c.version)
        {
            EXPECT_TRUE(description->getSdkVersion() == c.version);
        }
        ASSERT_NE(registry->findById(QebPlugMissing::kControllerClassId), nullptr);

        // The host makes it as it would the real plug-in; the kind follows
        // the sub-category.
        QebAudioComponent* instance = QebAudioComponent::create(classId);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->busCount(kAudio, kOutput), 1);
        void* found = nullptr;
        ASSERT_EQ(instance->getComponent()->queryInterface(IMissingSetup::iid.toTUID(), &found), kResultOk);
        // The void pointer holds the address of the IMissingSetup part, so it is cast back to that
        // type first; the second cast then makes whatever adjustment leads to the whole object.
        auto* placeholder = static_cast<QebPlugMissing*>(static_cast<IMissingSetup*>(found));
        EXPECT_EQ(placeholder->isInstrument(), c.instrument);
        // Returns the reference queryInterface handed out; the instance still needs the component
        // until its own release.
        placeholder->release();
        QebEditController* controller = instance->createController();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->parameterCount(), 0);
        controller->release();
        instance->release();
    }
}
