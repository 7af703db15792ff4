/*
 * Stands in for a plug-in that is not installed: it registers a component and a controller under
 * the missing identifiers, carries their state bytes from load to save and produces neutral audio.
 * Both classes share `keepState` and `writeState`, which move a state as an opaque block that is
 * never parsed. The sub-category text written by `registerMissingPlugin` is read back by
 * `createMissing`, and that is how a new instance learns whether it is an instrument. Bus layouts
 * follow a two-step exchange in which the first request shapes the buses and later ones are
 * compared with them. A static object at the end hands the registration function to the device
 * code at start-up.
 */
#include "audio/plugins/builtin/qebplugmissing.h"

#include "audio/plugins/device/qebctrlinternaleffect.h"

#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/cmuid.h"
#include "base/strings/vstring.h"

#include <cstring>
#include <memory>
#include <new>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

constexpr int32 kSeekSet = 0;
constexpr int32 kSeekEnd = 2;

// The bytes from the stream's position to its end, read in one go, replace
// the kept state. A stream that cannot say where it ends, or delivers fewer
// bytes than it holds, leaves nothing kept and answers false: a partial
// state written back later would pass for the plug-in's own.
tresult keepState(IBStream* stream, FMemoryStream& kept)
{
    // A null stream returns before `kept` is touched, so an earlier state survives this case,
    // unlike a failed read.
    if (!stream) return kInvalidArgument;
    FMemoryStream fresh;
    int64 position = 0;
    int64 end = 0;
    // The size is found by seeking to the end and back, so a stream at position 8 that ends at 108
    // yields 100 bytes. The upper limit is there because `read` and `writeRaw` take the count as
    // an int32.
    bool whole = stream->tell(&position) == kResultOk && stream->seek(0, kSeekEnd, &end) == kResultOk &&
                 stream->seek(position, kSeekSet, nullptr) == kResultOk && end >= position &&
                 end - position <= 0x7FFFFFFF;
    // A stream already at its end skips the read with `whole` still true, so an empty state
    // replaces the kept one and counts as success.
    if (whole && end > position)
    {
        const auto count = static_cast<int32>(end - position);
        std::unique_ptr<uint8[]> block(new (std::nothrow) uint8[static_cast<size_t>(count)]);
        int32 got = 0;
        // The allocation is the non-throwing kind, so a null block ends here as an ordinary
        // failure. The data lands in `fresh` first, and `kept` changes only once the outcome is
        // known.
        whole = block && stream->read(block.get(), count, &got) == kResultOk && got == count &&
                fresh.writeRaw(block.get(), count) == count && fresh.isValid();
    }
    if (!whole)
    {
        FMemoryStream empty;
        kept.take(empty);
        return kResultFalse;
    }
    fresh.rewind();
    kept.take(fresh);
    return kResultOk;
}

tresult writeState(IBStream* stream, FMemoryStream& kept)
{
    if (!stream) return kInvalidArgument;
    const int64 size = kept.getSize();
    // An empty state is a success with nothing written, so a placeholder that never loaded a state
    // does not make saving fail.
    if (size <= 0) return kResultOk;
    kept.rewind();
    int32 written = 0;
    // The narrowing loses nothing, because `keepState` refuses anything longer than an int32 can
    // count.
    const auto count = static_cast<int32>(size);
    if (stream->write(kept.getData(), count, &written) != kResultOk || written != count) return kResultFalse;
    return kResultOk;
}

// Consumes the caller's reference to `object` on both paths. The wrapper is built around the
// pointer answered for FUnknown, since an object with several interface bases has several FUnknown
// addresses. Both references held here are given back only after the wrapper exists; releasing
// earlier could destroy the object under it.
CmObject* wrap(FUnknown* object)
{
    void* root = nullptr;
    if (object->queryInterface(kFUnknownIid.toTUID(), &root) != kResultOk || !root)
    {
        object->release();
        return nullptr;
    }
    auto* wrapper = new CmDelegatingUnknown(static_cast<FUnknown*>(root));
    static_cast<FUnknown*>(root)->release();
    object->release();
    return wrapper;
}

CmObject* createMissing(FUnknown* /*context*/, FComponentDescription* description)
{
    bool instrument = false;
    if (description)
    {
        const char* categories = description->getSubCategories().text8();
        // `registerMissingPlugin` stores "Missing|Instrument" or "Missing|Fx", so finding the word
        // is enough to tell them apart. Without a description or categories the placeholder
        // becomes an effect.
        instrument = categories && std::strstr(categories, "Instrument");
    }
    auto* plugin = new QebPlugMissing(instrument);
    return wrap(static_cast<IPluginBase*>(static_cast<ComponentBase*>(plugin)));
}

CmObject* createMissingController(FUnknown* /*context*/, FComponentDescription* /*description*/)
{
    auto* controller = new QebPlugCtrlerMissing;
    return wrap(static_cast<IPluginBase*>(static_cast<ComponentBase*>(controller)));
}

void fill(float* channel, int32 n) QUIVRA_NONBLOCKING
{
    if (channel) std::memset(channel, 0, sizeof(float) * static_cast<size_t>(n));
}

} // namespace

// ----- QebPlugMissing -----

QebPlugMissing::QebPlugMissing(bool instrument) : instrument(instrument)
{
    // All placeholders name the same controller class, the one `registerMissingPlugin` registers
    // with `createMissingController`.
    setControllerClass(kControllerClassId);
}

tresult QebPlugMissing::queryInterface(const TUID iid, void** obj)
{
    if (sameIid(iid, IMissingSetup::iid))
    {
        // The caller receives a counted reference. The cast matters because the IMissingSetup base
        // lies at another address than the AudioEffect base.
        addRef();
        *obj = static_cast<IMissingSetup*>(this);
        return kResultOk;
    }
    return AudioEffect::queryInterface(iid, obj);
}

tresult QebPlugMissing::initialize(FUnknown* context)
{
    // A second call would add a second pair of buses.
    if (initialized) return kResultFalse;
    // `terminate` clears this flag, so the object can be initialized again afterwards.
    initialized = true;
    addAudioInput(u"Stereo In", 3);
    addAudioOutput(u"Stereo Out", 3);
    return AudioEffect::initialize(context);
}

tresult QebPlugMissing::loadState(IBStream* stream)
{
    return keepState(stream, keptState);
}

tresult QebPlugMissing::saveState(IBStream* stream)
{
    return writeState(stream, keptState);
}

tresult QebPlugMissing::setSpeakerLayouts(SpeakerArrangement* inputs, int32 inputCount,
                                          SpeakerArrangement* outputs, int32 outputCount)
{
    // A null array is accepted only with a count of zero or less; the negative counts are then
    // treated as zero.
    if ((inputCount > 0 && !inputs) || (outputCount > 0 && !outputs)) return kInvalidArgument;
    if (inputCount < 0) inputCount = 0;
    if (outputCount < 0) outputCount = 0;
    if (!busesSetUp)
    {
        // The pair added by `initialize` goes first, so the new buses are the only ones. A first
        // request for one stereo input and output answers false, and the same request repeated
        // answers kResultOk.
        removeAudioBuses();
        for (int32 i = 0; i < inputCount; ++i)
            addAudioInput(u"In", inputs[i]);
        for (int32 i = 0; i < outputCount; ++i)
            addAudioOutput(u"Out", outputs[i]);
        busesSetUp = true;
        // The buses match now, but the host is told to ask again.
        return kResultFalse;
    }
    // The counts must agree before the loops run, because they use the result of `at(i)` without a
    // null check.
    if (audioInputs.count() != inputCount || audioOutputs.count() != outputCount) return kResultFalse;
    for (int32 i = 0; i < inputCount; ++i)
        if (static_cast<AudioBus*>(audioInputs.at(i))->arrangement != inputs[i]) return kResultFalse;
    for (int32 i = 0; i < outputCount; ++i)
        if (static_cast<AudioBus*>(audioOutputs.at(i))->arrangement != outputs[i]) return kResultFalse;
    return kResultOk;
}

tresult QebPlugMissing::process(ProcessData& data) QUIVRA_NONBLOCKING
{
    const int32 n = data.numSamples;
    if (n <= 0 || !data.outputs) return kResultOk;
    for (int32 i = 0; i < data.numOutputs; ++i)
    {
        AudioBusBuffers& output = data.outputs[i];
        if (!output.channelBuffers32) continue;
        // An instrument never looks at its inputs, and an effect pairs buses by index. An output
        // bus without a partner is zeroed and flagged silent.
        const AudioBusBuffers* input =
            !instrument && data.inputs && i < data.numInputs ? &data.inputs[i] : nullptr;
        if (!input)
        {
            for (int32 c = 0; c < output.numChannels; ++c)
                fill(output.channelBuffers32[c], n);
            output.silenceFlags = kSilent;
            continue;
        }
        // Only channels present on both sides are copied. With a mono input and a stereo output,
        // channel 0 is copied and channel 1 is zeroed.
        int32 shared = input->numChannels < output.numChannels ? input->numChannels : output.numChannels;
        if (!input->channelBuffers32) shared = 0;
        for (int32 c = 0; c < output.numChannels; ++c)
        {
            float* to = output.channelBuffers32[c];
            const float* from = c < shared ? input->channelBuffers32[c] : nullptr;
            if (!to) continue;
            if (!from)
                fill(to, n);
            else if (from != to)
                std::memcpy(to, from, sizeof(float) * static_cast<size_t>(n));
        }
    }
    return kResultOk;
}

tresult QebPlugMissing::setBusNames(int32 inputCount, const String128* inputNames, int32 outputCount,
                                    const String128* outputNames)
{
    // The old event buses go even when both name arrays are null, in which case none remain.
    removeEventBuses();
    for (int32 i = 0; inputNames && i < inputCount; ++i)
        addEventInput(inputNames[i], 16, kMain, BusInfo::kDefaultActive);
    for (int32 i = 0; outputNames && i < outputCount; ++i)
        addEventOutput(outputNames[i], 16, kMain, BusInfo::kDefaultActive);
    return kResultOk;
}

// ----- QebPlugCtrlerMissing -----

tresult QebPlugCtrlerMissing::loadControllerState(IBStream* stream)
{
    return keepState(stream, keptState);
}

tresult QebPlugCtrlerMissing::saveControllerState(IBStream* stream)
{
    return writeState(stream, keptState);
}

// ----- Registration -----

bool registerMissingPlugin(const char* name, const FUID& classId, bool instrument, const char* version)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    registry->registerComponent("Audio Module Class", name, FComponentDescription::kManyInstances,
                                createMissing, reinterpret_cast<const char*>(classId.toTUID()));
    registry->registerComponent("Component Controller Class", name, FComponentDescription::kManyInstances,
                                createMissingController,
                                reinterpret_cast<const char*>(QebPlugMissing::kControllerClassId.toTUID()));
    FComponentDescription* description = registry->findById(classId);
    // The description is only there to be annotated, so its absence does not change the answer.
    if (!description) return true;
    description->setSubCategories(instrument ? "Missing|Instrument" : "Missing|Fx");
    description->getUniqueNumber();
    if (version) description->setSdkVersion(version);
    return true;
}

namespace
{

// The device restoring a class that is not installed asks for a placeholder
// through this.
bool registerForDevice(const FUID& classId, const char16* name, bool instrument)
{
    // A null name becomes an empty one, and the text is converted to multi-byte form before
    // `text8` is asked for it. No version is passed, so `registerMissingPlugin` leaves the
    // interface version text alone.
    Veltraxon::String text(name ? name : u"");
    text.toMultiByte();
    return registerMissingPlugin(text.text8(), classId, instrument);
}

// The constructor runs during static initialization, so linking this unit in is enough to install
// the callback.
struct PlaceholderInstall
{
    PlaceholderInstall() { QebCtrlInternalEffect::setPlaceholderRegistrar(registerForDevice); }
} gPlaceholderInstall;

} // namespace
