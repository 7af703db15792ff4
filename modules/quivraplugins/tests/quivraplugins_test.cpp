// The program's own plug-ins loaded as the host loads them: the module's
// factory, its classes' records and buses, and what the synth and the gain
// do with the notes, parameter changes and states they are handed.

#include "audio/plugins/interface/qebeventrecords.h"
#include "audio/plugins/interface/qebinterfaces.h"
#include "base/components/ipluginfactory.h"
#include "base/streams/fstreamer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace QuivraPluginsTest
{

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

// Module() asks the plain factory for this id and casts the answer to IPluginFactory16, so the id
// and that type have to stay a pair.
constexpr FUID kFactory16Iid = FUID::fromHex("C23E46FC425E47BD9836C7364B67D272");
constexpr double kRate = 48000.0;
// At kRate a block of 480 samples lasts 10 ms, so 100 blocks are one second; the block counts and
// windows in the tests rest on that. An event's offset has to stay below 480 to fall inside its
// block.
constexpr int32 kBlock = 480;

// Keeps one char per code unit, so only ASCII text survives the trip. A null pointer gives an
// empty string.
std::string ascii(const char16* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// The way back from ascii(), for ASCII text only. Unlike there, the pointer must not be null.
std::u16string wide(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out += static_cast<char16_t>(*text);
    return out;
}

// The host's side of the calls, each as small as the plug-ins need.
template <class Interface>
class Local : public Interface
{
public:
    // Offers no further interface, and clears the caller's pointer so that nothing stale is left
    // in it.
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The counts are constants because these objects live on a test's stack: a release by the
    // plug-in must not delete them, and they have to outlive the call they are passed to.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
};

// Events are handed out in the order they were added, without sorting by offset, so a test adds
// them in rising order of sampleOffset.
class Events final : public Local<IEventList>
{
public:
    int32 eventCount() QUIVRA_NONBLOCKING override { return static_cast<int32>(list.size()); }
    tresult eventAt(int32 index, Event& event) QUIVRA_NONBLOCKING override
    {
        if (index < 0 || index >= eventCount()) return kResultFalse;
        event = list[static_cast<size_t>(index)];
        return kResultOk;
    }
    tresult addEvent(Event&) QUIVRA_NONBLOCKING override { return kResultFalse; }

    void noteOn(int32 offset, int16 pitch, float velocity)
    {
        // Zeroed first, so the fields that are not set below have a known value.
        Event event{};
        event.sampleOffset = offset;
        event.type = Event::kNoteOn;
        // Filled by position, so the values must follow the record's own order of fields. A
        // velocity of 0 is passed on as it is; the release test uses that as a second way to let a
        // key go.
        writeRecord(event, NoteOnEvent{0, pitch, 0.0f, velocity, 0, -1});
        list.push_back(event);
    }
    void noteOff(int32 offset, int16 pitch)
    {
        Event event{};
        event.sampleOffset = offset;
        event.type = Event::kNoteOff;
        // The order differs from the note-on's: here the -1 stands fourth, there it stands last.
        writeRecord(event, NoteOffEvent{0, pitch, 0.0f, -1, 0.0f});
        list.push_back(event);
    }

    std::vector<Event> list;
};

// One parameter's change within a block, reduced to a single point.
class Queue final : public Local<IParamValueQueue>
{
public:
    Queue(ParamID id, ParamValue value) : id(id), value(value) {}
    ParamID parameterId() QUIVRA_NONBLOCKING override { return id; }
    int32 pointCount() QUIVRA_NONBLOCKING override { return 1; }
    tresult pointAt(int32 index, int32& offset, ParamValue& at) QUIVRA_NONBLOCKING override
    {
        if (index != 0) return kResultFalse;
        // The point lies on the block's first sample, so the new value is the target for the whole
        // block.
        offset = 0;
        at = value;
        return kResultOk;
    }
    tresult addPoint(int32, ParamValue, int32&) QUIVRA_NONBLOCKING override { return kResultFalse; }

private:
    ParamID id;
    ParamValue value;
};

class Changes final : public Local<IParameterChanges>
{
public:
    int32 queueCount() QUIVRA_NONBLOCKING override { return static_cast<int32>(queues.size()); }
    // The pointer leads into the vector, so all queues must be added before the block is
    // processed; growing the vector later could move them.
    IParamValueQueue* queueAt(int32 index) QUIVRA_NONBLOCKING override
    {
        return index >= 0 && index < queueCount() ? &queues[static_cast<size_t>(index)] : nullptr;
    }
    IParamValueQueue* addQueue(ParamID, int32&) QUIVRA_NONBLOCKING override { return nullptr; }

    std::vector<Queue> queues;
};

// Reading and writing do not share a position: write() always appends at the end, while `at` is
// moved by read(), seek() and rewind() alone.
class Stream final : public Local<IBStream>
{
public:
    tresult read(void* buffer, int32 size, int32* done) override
    {
        // A read past the end is cut short and still returns kResultOk; only `done` tells. With 10
        // bytes and `at` 8, asking for 4 yields 2, and asking again yields 0.
        const int32 count = std::max(0, std::min(size, static_cast<int32>(bytes.size()) - at));
        std::memcpy(buffer, bytes.data() + at, static_cast<size_t>(count));
        at += count;
        if (done) *done = count;
        return kResultOk;
    }
    tresult write(const void* buffer, int32 size, int32* done) override
    {
        bytes.insert(bytes.end(), static_cast<const char*>(buffer), static_cast<const char*>(buffer) + size);
        if (done) *done = size;
        return kResultOk;
    }
    tresult seek(int64 position, int32, int64* result) override
    {
        // The position is taken as counted from the start of the bytes.
        at = static_cast<int32>(position);
        if (result) *result = at;
        return kResultOk;
    }
    tresult tell(int64* position) override
    {
        *position = at;
        return kResultOk;
    }
    void rewind() { at = 0; }

    std::vector<char> bytes;
    int32 at = 0;
};

// Holds the loaded library and its factory. If a step of the loading fails, `factory` stays null,
// which find() and the first test check.
class Module
{
public:
    Module()
    {
        // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the
        // load instead of a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
        // afterwards.
        handle = dlopen(QUIVRA_PLUGINS_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        auto entry = reinterpret_cast<BundleEntryFunction>(dlsym(handle, "bundleEntry"));
        auto get = reinterpret_cast<GetPluginFactoryFunction>(dlsym(handle, "GetPluginFactory"));
        // The factory is asked for only after bundleEntry has run and returned true.
        if (!entry || !get || !entry(handle)) return;
        void* asked = nullptr;
        if (IPluginFactory* plain = get();
            plain && plain->queryInterface(kFactory16Iid.toTUID(), &asked) == kResultOk)
            factory = static_cast<IPluginFactory16*>(asked);
    }
    ~Module()
    {
        if (!handle) return;
        // bundleExit has to run before dlclose, which may unmap the very code it consists of.
        if (auto exit = reinterpret_cast<BundleExitFunction>(dlsym(handle, "bundleExit"))) exit();
        dlclose(handle);
    }
    // A copy would run bundleExit and dlclose a second time on the same handle.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The class of that name and category; false when there is none.
    bool find(const char* name, const char* category, PluginClassInfo16& found) const
    {
        // With a null factory the loop never starts and the answer is false. On false, `found` may
        // still hold the record of another class that was looked at, so it is only meaningful on
        // true.
        for (int32 i = 0; factory && i < factory->countClasses(); ++i)
            if (factory->getClassInfo16(i, &found) == kResultOk && ascii(found.name) == name &&
                std::string(found.category) == category)
                return true;
        return false;
    }

    void* handle = nullptr;
    IPluginFactory16* factory = nullptr;
};

Module& module()
{
    // Loaded by the first call and kept until the program exits. Plugin objects are locals of the
    // tests, so they are gone before the library is closed.
    static Module loaded;
    return loaded;
}

// A component, its processor and its controller, set up and running.
class Plugin
{
public:
    // Returns early when the class is missing or cannot be created, leaving the pointers null;
    // that is why the tests assert valid() before they use them.
    explicit Plugin(const char* name)
    {
        PluginClassInfo16 info{};
        if (!module().find(name, "Audio Module Class", info)) return;
        void* made = nullptr;
        if (module().factory->createInstance(info.cid, IComponent::iid.toTUID(), &made) != kResultOk) return;
        component = static_cast<IComponent*>(made);
        component->initialize(nullptr);
        // The processor is a further interface of the component and comes with a reference of its
        // own, which the destructor gives back separately.
        component->queryInterface(IAudioProcessor::iid.toTUID(), &made);
        processor = static_cast<IAudioProcessor*>(made);
        // The component names its controller's class, and the same factory makes it. The two are
        // not connected to each other here, so change() and the state test have to tell each of
        // them.
        TUID controllerClass{};
        if (component->getControllerClass(controllerClass) == kResultOk &&
            module().factory->createInstance(controllerClass, IEditController::iid.toTUID(), &made) ==
                kResultOk)
        {
            controller = static_cast<IEditController*>(made);
            controller->initialize(nullptr);
        }
        // The setup comes before activation, and activation before processing starts. The block
        // size and rate must agree with what process() hands over and what magnitude() reckons
        // with.
        ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
        processor->prepareProcessing(setup);
        component->setActive(true);
        processor->setProcessingRunning(true);
    }
    // Each pointer is tested because the constructor may have stopped halfway. terminate() comes
    // before the release that may destroy the object.
    ~Plugin()
    {
        if (controller)
        {
            controller->terminate();
            controller->release();
        }
        if (processor) processor->release();
        if (component)
        {
            component->setActive(false);
            component->terminate();
            component->release();
        }
    }
    // A copy would release the same references twice.
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool valid() const { return component && processor && controller; }

    // One block; the left and right channel and the output's silence flags.
    struct Block
    {
        std::vector<float> left, right;
        // One bit per channel, bit 0 for the left and bit 1 for the right: 3 means both are
        // silent.
        uint64 silence = 0;
    };
    Block process(Events* events = nullptr, Changes* changes = nullptr,
                  const std::vector<float>* input = nullptr)
    {
        Block block;
        // Filled with 7 rather than 0, so that a plug-in which leaves its output untouched fails
        // the silence checks instead of passing them.
        block.left.assign(kBlock, 7.0f);
        block.right.assign(kBlock, 7.0f);
        float* outputs[2] = {block.left.data(), block.right.data()};
        AudioBusBuffers out{2, 0, outputs};
        // A copy for each channel, so a plug-in that writes into its input buffers cannot change
        // the caller's samples.
        std::vector<float> inLeft = input ? *input : std::vector<float>(kBlock, 0.0f);
        std::vector<float> inRight = inLeft;
        float* inputs[2] = {inLeft.data(), inRight.data()};
        // Without an input the buffers are zeros and flagged 3, both channels silent; with one the
        // flags are 0.
        AudioBusBuffers in{2, input ? 0u : 3u, inputs};
        // Asked of the component itself: the synth has no audio input bus and so gets a count of 0
        // and a null pointer, while the gain gets one stereo bus.
        const bool effect = component->countBuses(kAudio, kInput) > 0;
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = kBlock;
        data.numInputs = effect ? 1 : 0;
        data.numOutputs = 1;
        data.inputs = effect ? &in : nullptr;
        data.outputs = &out;
        data.inputParameterChanges = changes;
        data.inputEvents = events;
        processor->process(data);
        // Read after the call, since the plug-in sets the flags in `out` and not in the block.
        block.silence = out.silenceFlags;
        return block;
    }
    // `blocks` blocks, the events in the first; the left channel.
    std::vector<float> play(Events& events, int blocks)
    {
        std::vector<float> all;
        for (int i = 0; i < blocks; ++i)
        {
            Events none;
            // Later blocks get an empty list; the same events again would strike the notes anew in
            // each block. Sample n of block i ends up at i * kBlock + n in the result.
            const Block block = process(i == 0 ? &events : &none);
            all.insert(all.end(), block.left.begin(), block.left.end());
        }
        return all;
    }
    // The processor learns the value from a block's parameter changes, the controller by a direct
    // call. This moves the plug-in on by one block, whose sound is dropped.
    void change(ParamID id, ParamValue value)
    {
        Changes changes;
        changes.queues.emplace_back(id, value);
        Events none;
        process(&none, &changes);
        controller->setParameterValue(id, value);
    }
    std::string text(ParamID id, ParamValue value)
    {
        String128 text{};
        controller->formatParameter(id, value, text);
        return ascii(text);
    }
    ParamValue parsed(ParamID id, const char* text)
    {
        // Starts at -1, outside the normalized range of 0 to 1, so a parse that writes nothing
        // does not pass for a real value.
        ParamValue value = -1.0;
        const std::u16string typed = wide(text);
        EXPECT_EQ(controller->parseParameter(id, typed.c_str(), value), kResultOk) << text;
        return value;
    }

    // Each pointer owns one reference, given back in the destructor.
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
};

// `to` is cut to the length of the samples. An empty range gives 0.0, the same as silence, so a
// window has to lie within what was played.
double peak(const std::vector<float>& samples, size_t from, size_t to)
{
    double most = 0.0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        most = std::max(most, std::fabs(static_cast<double>(samples[i])));
    return most;
}

// The magnitude of the samples' component at `hertz` (Goertzel), over
// `count` samples from `from`.
double magnitude(const std::vector<float>& samples, size_t from, size_t count, double hertz)
{
    // The angle per sample: 440 Hz at 48000 gives about 0.0576 radians.
    const double w = 2.0 * 3.14159265358979323846 * hertz / kRate;
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i)
    {
        // A resonator tuned to that angle: input at `hertz` builds up in s1 and s2, while other
        // frequencies largely cancel out.
        const double s0 = samples[i] + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Divided by `count`, so the result does not grow with the window: a sine of amplitude A at
    // `hertz` gives about A / 2. Samples that run out early still count in the divisor.
    return std::sqrt(s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) / static_cast<double>(count);
}

// Whether the samples' pitch is `hertz`: stronger there than an octave
// below, an octave above and a fifth above.
::testing::AssertionResult pitched(const std::vector<float>& samples, size_t from, double hertz)
{
    // Half a second, which tells frequencies a few hertz apart from each other. The caller must
    // leave that many samples after `from`.
    constexpr size_t kCount = 24000;
    const double at = magnitude(samples, from, kCount, hertz);
    // For 440 Hz the rivals are 220, 880 and 660. The comparison is written negated so that a NaN
    // fails as well.
    for (const double other : {hertz / 2.0, hertz * 2.0, hertz * 1.5})
        if (!(at > 1.5 * magnitude(samples, from, kCount, other)))
            return ::testing::AssertionFailure() << "at " << hertz << " Hz: " << at << ", at " << other
                                                 << " Hz: " << magnitude(samples, from, kCount, other);
    return ::testing::AssertionSuccess();
}

TEST(QuivraPlugins, TheFactoryOffersTheSynthAsAnInstrumentAndTheGainAsAnEffectEachWithItsBusesAndController)
{
    // Stops the test here, as the lines below call through the pointer.
    ASSERT_NE(module().factory, nullptr) << dlerror();
    PluginFactoryInfo factoryInfo{};
    ASSERT_EQ(module().factory->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "Quivra");
    EXPECT_TRUE(factoryInfo.flags & PluginFactoryInfo::kUnicode);
    struct Case
    {
        const char* name;
        const char* subCategories;
        int32 audioInputs, audioOutputs, eventInputs;
    };
    const Case cases[] = {
        {"Quivra Synth", "Instrument|Synth", 0, 1, 1},
        {"Quivra Gain", "Fx|Dynamics", 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PluginClassInfo16 info{};
        ASSERT_TRUE(module().find(c.name, "Audio Module Class", info));
        EXPECT_STREQ(info.subCategories, c.subCategories);
        EXPECT_EQ(ascii(info.vendor), "Quivra");
        // Filed as a third-generation class: the menus' folders come from
        // its sub-categories.
        EXPECT_EQ(ascii(info.sdkVersion).rfind("QEB 3.", 0), 0u);
        Plugin plugin(c.name);
        ASSERT_TRUE(plugin.valid());
        EXPECT_EQ(plugin.component->countBuses(kAudio, kInput), c.audioInputs);
        EXPECT_EQ(plugin.component->countBuses(kAudio, kOutput), c.audioOutputs);
        EXPECT_EQ(plugin.component->countBuses(kEvent, kInput), c.eventInputs);
        SpeakerArrangement arrangement = 0;
        EXPECT_EQ(plugin.processor->getSpeakerLayout(kOutput, 0, arrangement), kResultOk);
        // Two bits set, one for each of the two speakers.
        EXPECT_EQ(arrangement, 3u) << "stereo";
        // The controller's class is listed, and it describes parameters.
        TUID controllerClass{};
        ASSERT_EQ(plugin.component->getControllerClass(controllerClass), kResultOk);
        bool listed = false;
        for (int32 i = 0; i < module().factory->countClasses(); ++i)
        {
            PluginClassInfo16 other{};
            module().factory->getClassInfo16(i, &other);
            // Class ids are 16 raw bytes without a terminator, hence memcmp. The category has to
            // fit as well, so an id listed under another one does not count.
            listed = listed || (std::memcmp(other.cid, controllerClass, 16) == 0 &&
                                std::string(other.category) == "Component Controller Class");
        }
        EXPECT_TRUE(listed);
        EXPECT_GT(plugin.controller->countParameters(), 0);
    }
}

TEST(QuivraPlugins, TheSynthIsSilentUntilItsNoteAndThenSoundsAtTheNotesPitch)
{
    struct Case
    {
        int16 pitch;
        double hertz;
    };
    // Three A's an octave apart, by 440 * 2^((pitch - 69) / 12): pitch 57 gives 220 and 81 gives
    // 880.
    for (const Case& c : {Case{57, 220.0}, Case{69, 440.0}, Case{81, 880.0}})
    {
        SCOPED_TRACE(c.pitch);
        Plugin synth("Quivra Synth");
        ASSERT_TRUE(synth.valid());
        // No note yet: silence, and said so.
        Events none;
        const Plugin::Block quiet = synth.process(&none);
        // Exactly zero, which also shows that the synth wrote over the 7s in the buffer.
        EXPECT_EQ(peak(quiet.left, 0, kBlock), 0.0);
        EXPECT_EQ(quiet.silence & 3u, 3u);

        Events events;
        events.noteOn(100, c.pitch, 0.8f);
        const std::vector<float> played = synth.play(events, 100);
        EXPECT_EQ(peak(played, 0, 100), 0.0) << "nothing before the note's offset";
        // The window runs from sample 100 to 580, past the end of the first block, which gives the
        // attack 10 ms to rise.
        EXPECT_GT(peak(played, 100, 100 + 480), 0.01) << "the note starts at its offset";
        EXPECT_GT(peak(played, 90 * kBlock, 100 * kBlock), 0.05) << "a held note sustains";
        // Skips the first 100 ms, so the note's start does not weigh on the pitch.
        EXPECT_TRUE(pitched(played, kBlock * 10, c.hertz));
        // Both sides the same.
        Events again;
        // The note was never released, so it still sounds in this further block and the silence
        // flags must be clear.
        const Plugin::Block block = synth.process(&again);
        EXPECT_EQ(block.left, block.right);
        EXPECT_EQ(block.silence, 0u);
    }
}

TEST(QuivraPlugins, AReleasedNoteFadesToSilenceWhileAnotherKeyHeldSoundsOn)
{
    struct Case
    {
        const char* what;
        bool zeroVelocity;
    };
    for (const Case& c : {Case{"note-off", false}, Case{"note-on of velocity 0", true}})
    {
        SCOPED_TRACE(c.what);
        Plugin synth("Quivra Synth");
        ASSERT_TRUE(synth.valid());
        Events both;
        both.noteOn(0, 60, 1.0f);
        both.noteOn(0, 64, 1.0f);
        synth.play(both, 10);
        Events release;
        // Both forms must release the key: by MIDI custom a note-on of velocity 0 is a note-off.
        if (c.zeroVelocity)
            release.noteOn(10, 60, 0.0f);
        else
            release.noteOff(10, 60);
        // The release (about 300 ms) is over after a second: the other key
        // alone is left, at its own pitch.
        const std::vector<float> rest = synth.play(release, 120);
        EXPECT_GT(peak(rest, 100 * kBlock, 120 * kBlock), 0.05);
        // Measured from 0.6 s on, when the release is over. 329.63 Hz is key 64, still held, and
        // 261.63 Hz is key 60, let go.
        EXPECT_TRUE(pitched(rest, 60 * kBlock, 329.63));
        EXPECT_LT(magnitude(rest, 60 * kBlock, 24000, 261.63),
                  magnitude(rest, 60 * kBlock, 24000, 329.63) / 10.0)
            << "the released key is gone";
        Events last;
        if (c.zeroVelocity)
            last.noteOn(0, 64, 0.0f);
        else
            last.noteOff(0, 64);
        // A second for the last release to run out; the block after it has to be exactly zero and
        // flagged silent.
        synth.play(last, 100);
        Events none;
        const Plugin::Block after = synth.process(&none);
        EXPECT_EQ(peak(after.left, 0, kBlock), 0.0);
        EXPECT_EQ(after.silence & 3u, 3u);
    }
}

TEST(QuivraPlugins, MoreNotesThanVoicesTakeTheOldestAndAllEndWithTheirNoteOffs)
{
    Plugin synth("Quivra Synth");
    ASSERT_TRUE(synth.valid());
    Events on;
    // Offsets 0 to 190 all lie in the first block and keep the keys 40 to 59 in a clear order of
    // age, which decides which of them lose their voices.
    for (int16 i = 0; i < 20; ++i)
        on.noteOn(i * 10, static_cast<int16>(40 + i), 0.5f);
    const std::vector<float> chord = synth.play(on, 20);
    EXPECT_GT(peak(chord, 10 * kBlock, 20 * kBlock), 0.05);
    // The four oldest keys lost their voices: their note-offs alone leave
    // the sixteen others sounding.
    Events first;
    for (int16 i = 0; i < 4; ++i)
        first.noteOff(0, static_cast<int16>(40 + i));
    const std::vector<float> still = synth.play(first, 60);
    // The window starts half a second after the note-offs, so the fading of a released key cannot
    // account for the sound.
    EXPECT_GT(peak(still, 50 * kBlock, 60 * kBlock), 0.05);
    Events off;
    for (int16 i = 4; i < 20; ++i)
        off.noteOff(0, static_cast<int16>(40 + i));
    synth.play(off, 100);
    Events none;
    EXPECT_EQ(peak(synth.process(&none).left, 0, kBlock), 0.0) << "no voice hangs";
}

TEST(QuivraPlugins, AStateSavedAndLoadedPlaysTheSameAndAStrangeStateChangesNothing)
{
    Plugin source("Quivra Synth");
    ASSERT_TRUE(source.valid());
    // The text in decibels becomes the normalized value, and the next line turns it back into
    // text.
    const ParamValue volume = source.parsed(0, "-12");
    EXPECT_EQ(source.text(0, volume), "-12.0");
    EXPECT_EQ(source.text(0, 0.0), "-inf");
    source.change(0, volume);
    source.change(3, 0.25);
    Stream state;
    ASSERT_EQ(source.component->saveState(&state), kResultOk);

    Plugin loaded("Quivra Synth");
    ASSERT_TRUE(loaded.valid());
    state.rewind();
    ASSERT_EQ(loaded.component->loadState(&state), kResultOk);
    // The component has read on from the start; the controller needs the same bytes from their
    // beginning.
    state.rewind();
    ASSERT_EQ(loaded.controller->syncFromComponentState(&state), kResultOk);
    EXPECT_NEAR(loaded.controller->getParameterValue(0), volume, 1e-6);
    EXPECT_NEAR(loaded.controller->getParameterValue(3), 0.25, 1e-6);

    Plugin fresh("Quivra Synth");
    ASSERT_TRUE(fresh.valid());
    Events a, b, c;
    for (Events* events : {&a, &b, &c})
        events->noteOn(0, 62, 0.7f);
    const std::vector<float> fromState = loaded.play(a, 20);
    // Compared sample for sample, although `source` has already run two blocks in change() and
    // `loaded` none: a note may not depend on how long the synth idled before it.
    EXPECT_EQ(fromState, source.play(b, 20)) << "the loaded state plays as the saved one";
    // Without this the comparison above would hold even if the parameters had no effect on the
    // sound.
    EXPECT_NE(fromState, fresh.play(c, 20)) << "and not as the defaults";

    // Bytes of something else are refused, and the values stay.
    Stream strange;
    const char junk[] = "not a state of ours";
    // sizeof counts the terminating zero too, so 20 bytes are written.
    strange.write(junk, sizeof(junk), nullptr);
    EXPECT_NE(loaded.component->loadState(&strange), kResultOk);
    // Otherwise the controller might be refusing an empty rest of the stream and not the strange
    // bytes.
    strange.rewind();
    EXPECT_NE(loaded.controller->syncFromComponentState(&strange), kResultOk);
    EXPECT_NEAR(loaded.controller->getParameterValue(0), volume, 1e-6);
    Stream again;
    ASSERT_EQ(loaded.component->saveState(&again), kResultOk);
    // The line before the save covers the controller's values; this covers the component's. It
    // needs equal values to be saved as equal bytes.
    EXPECT_EQ(again.bytes, state.bytes);
}

TEST(QuivraPlugins, TheGainPassesItsInputAtFirstAndScalesItByItsDecibelsOnceMoved)
{
    Plugin gain("Quivra Gain");
    ASSERT_TRUE(gain.valid());
    std::vector<float> input(kBlock);
    // The last sample is sin(23.95), about -0.93, well away from zero, so the check on back()
    // below can tell the factors apart.
    for (int32 i = 0; i < kBlock; ++i)
        input[static_cast<size_t>(i)] = static_cast<float>(std::sin(i * 0.05));
    EXPECT_EQ(gain.text(0, gain.controller->getParameterValue(0)), "0.0");
    // Compared exactly: at 0 dB the samples must come through unaltered, not merely close.
    EXPECT_EQ(gain.process(nullptr, nullptr, &input).left, input);

    struct Case
    {
        const char* typed;
        double factor;
    };
    // The factor is 10^(dB / 20), so -6.0206 gives 0.5. The same plug-in runs all the cases, so
    // the gain moves from 1 to 0.5, then to 2, then to 0.
    for (const Case& c : {Case{"-6.0206", 0.5}, Case{"6.0206", 2.0}, Case{"-inf", 0.0}})
    {
        SCOPED_TRACE(c.typed);
        Changes changes;
        changes.queues.emplace_back(0, gain.parsed(0, c.typed));
        // The block of the change moves there; the next is there.
        const Plugin::Block moving = gain.process(nullptr, &changes, &input);
        // Only the last sample is checked, as those before it may still be on the way from the old
        // factor.
        EXPECT_NEAR(moving.left.back(), input.back() * c.factor, 1e-4);
        const Plugin::Block moved = gain.process(nullptr, nullptr, &input);
        // No change is passed for this block, so the gain has to have kept its value. The right
        // channel is read here, the left one above, so both get checked.
        for (int32 i = 0; i < kBlock; ++i)
            ASSERT_NEAR(moved.right[static_cast<size_t>(i)], input[static_cast<size_t>(i)] * c.factor, 1e-4)
                << i;
    }
}

} // namespace QuivraPluginsTest
