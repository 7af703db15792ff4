/*
 * Runs one plug-in, named by its class identifier in `name`, over a range of a clip and mixes the
 * result with the dry audio. loadPlugin makes the device and hands it the bytes in `program`;
 * setupPlugin gives it the clip's rate and speakers; beginRun switches it on and process works
 * through the range block by block. endProcess saves the plug-in's state back into `program`,
 * writes that to the settings and unloads the device. `program` therefore outlives the plug-in,
 * and the archive and attribute methods store it too. A run needs prepare first, since beginRun
 * and process refuse without a loaded operator.
 */
#include "audio/process/pafxprocess.h"

#include "audio/engine/qebprocessroot.h"
#include "audio/events/paudioclip.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/host/qebprocesscontext.h"
#include "audio/plugins/interface/qebinterfaces.h"
#include "audio/plugins/qebopeffect.h"
#include "audio/plugins/scanner/qebpluginfomanager.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

CM_IMPLEMENT_CLASS(PAFxProcess, PAudioProcess, 2);

namespace
{

// The 16-byte identifier of a 32-digit text; the zero identifier otherwise.
Veltraxon::FUID fxClassIdOf(const FString& text)
{
    Veltraxon::FUID uid;
    const char8* narrow = text.text8();
    // fromString is given no length, so a text of any other size is turned away here and the
    // identifier stays as constructed.
    if (narrow && std::strlen(narrow) == 32) uid.fromString(narrow);
    return uid;
}

Veltraxon::FUID fxClassIdOf(const char16* text)
{
    FString value;
    value.assign(text ? text : u"");
    return fxClassIdOf(value);
}

// The engine's settings while its root exists.
int32 fxBlockSize()
{
    QebProcessRoot* root = QebProcessRoot::instance();
    const int32 block = root ? root->getBlockSize() : 0;
    // Values below 1 are not passed on: process takes the block off its frame count each time
    // round, so a block of 0 would never end its loop.
    return block >= 1 ? block : PAFxProcess::kDefaultBlockSize;
}

// 0 stands for "no engine"; setupPlugin then falls back to 44100.
double fxEngineRate()
{
    QebProcessRoot* root = QebProcessRoot::instance();
    return root ? root->getSampleRate() : 0.0;
}

} // namespace

PAFxProcess::PAFxProcess()
{
    mixMode = kMixMode;
}

// The order matters: loadSettings finds its group by `name`, and loadPlugin applies the `program`
// that loadSettings has read. If the plug-in cannot be loaded the object still exists, without a
// plug-in, and later calls to loadPlugin try again.
PAFxProcess::PAFxProcess(const char16* classIdText)
{
    mixMode = kMixMode;
    name.assign(classIdText ? classIdText : u"");
    loadSettings();
    loadPlugin();
}

// Takes the other's stored bytes, not its running plug-in. Changes made in that plug-in since its
// last storeProgram are not in the copy.
PAFxProcess::PAFxProcess(const PAFxProcess& other)
    : PAudioProcess(other), program(other.program), title(other.title)
{
}

PAFxProcess::~PAFxProcess()
{
    unloadPlugin();
}

// Asks the plug-in manager alone and loads nothing. loadPlugin also accepts device classes from
// the component registry, so a false here does not prove that loading would fail.
bool PAFxProcess::isInstalled(const char16* classIdText)
{
    const Veltraxon::FUID uid = fxClassIdOf(classIdText);
    if (!uid.isValid()) return false;
    QebPlugInfoManager& manager = QebPlugInfoManager::instance();
    return manager.findInfo(uid) != nullptr && !manager.isFailed(uid);
}

// The group is keyed by the class identifier, not the title, so each plug-in class keeps settings
// of its own.
void PAFxProcess::getSettingsName(std::string& out) const
{
    out = "AudioProcess\\";
    out += name.text8() ? name.text8() : "";
}

// Null without a plug-in, and also for a device whose operator is of another class. The other
// methods use it as their test for a usable plug-in.
QebOpEffect* PAFxProcess::effectOperator() const
{
    QebOpEffect* op = plugin ? plugin->getOperator() : nullptr;
    return op && op->isA("QebOpEffect") ? op : nullptr;
}

// Saves nothing: whoever wants to keep the plug-in's current state calls storeProgram first, as
// endProcess does.
void PAFxProcess::unloadPlugin()
{
    if (!plugin) return;
    plugin->unloadPlugin();
    plugin->releaseRef();
    plugin = nullptr;
}

void PAFxProcess::updateTitle()
{
    if (plugin && !plugin->getTitleString().isEmpty())
        title.assign(plugin->getTitleString().text16());
    else
        title = name;
}

// Costs little when a usable plug-in is already there, so prepare, canProcess and createEditorView
// all call it freely. A device left without a usable operator is unloaded and made anew.
bool PAFxProcess::loadPlugin()
{
    if (plugin && effectOperator()) return true;
    unloadPlugin();
    const Veltraxon::FUID uid = fxClassIdOf(name);
    if (!uid.isValid()) return false;
    // A device class of our own registered under the identifier, else the
    // hosted plug-in of an installed class.
    QebCtrlEffect* device = nullptr;
    CmObject* made = FComponentRegistry::instance()->createComponentById(nullptr, uid);
    if (made && made->isA("QebCtrlEffect"))
        device = static_cast<QebCtrlEffect*>(made);
    else
    {
        // Something is registered under the identifier but is no effect, so its reference is given
        // back before the installed plug-ins are tried.
        if (made) made->releaseRef();
        if (!QebPlugInfoManager::instance().findInfo(uid)) return false;
        auto* internal = new QebCtrlInternalEffect;
        internal->setPlugin(uid, nullptr);
        device = internal;
    }
    // Only a device that was made but did not load brings up the message; an invalid or unknown
    // identifier returns false silently.
    if (!device->isLoaded() || !device->getOperator())
    {
        device->releaseRef();
        FString text;
        text.assign(u"Sorry, but the plug-in ");
        text.append(name.text16() ? name.text16() : u"");
        text.append(u" could not be installed.");
        UAlert::showMessage(text.text16());
        return false;
    }
    // The member has to be set before the next calls, because updateTitle and applyProgram both
    // work on `plugin`.
    plugin = device;
    updateTitle();
    plugin->setKind(QebCtrlEffect::kOffline);
    applyProgram();
    return true;
}

// Returns false only without an operator. The clip's own rate goes before the engine's, since it
// is the clip's samples that will be processed.
bool PAFxProcess::setupPlugin(bool withArrangement)
{
    QebOpEffect* op = effectOperator();
    if (!op) return false;
    const double engineRate = fxEngineRate();
    const double rate =
        clip ? static_cast<double>(clip->getSampleRate()) : (engineRate > 0.0 ? engineRate : 44100.0);
    op->setSampleRate(rate);
    op->setBlockSize(fxBlockSize(), 0);
    if (withArrangement && clip && clip->getClusterObject())
    {
        ASpeakerArrangement input;
        if (clip->getClusterObject()->getSpeakerArrangement(input) && input.getSpeakerCount() > 0)
        {
            ASpeakerArrangement output(input);
            // The same speakers are asked for on both sides. The answer is not looked at here;
            // process reads the arrangements the plug-in really has and maps channels onto those.
            op->setArrangement(input, output);
        }
    }
    return true;
}

int32 PAFxProcess::getLatency() const
{
    QebOpEffect* op = effectOperator();
    // Held to 0 through 16777216 (1 << 24) so that it fits an int32: a reported -5 counts as 0.
    return op ? static_cast<int32>(std::clamp<int64>(op->getLatencySamples(), 0, 1 << 24)) : 0;
}

void PAFxProcess::applyProgram()
{
    // With no stored bytes the plug-in keeps the state it started with.
    if (program.getSize() <= 0 || !plugin) return;
    program.rewind();
    plugin->restoreComponentState(&program);
}

void PAFxProcess::storeProgram()
{
    // Without an operator the bytes stay as they are, so a process whose plug-in has been unloaded
    // can still be saved with its last state.
    if (!effectOperator()) return;
    // Emptied first and cut at the write position afterwards, so that no bytes of a longer earlier
    // state remain behind a shorter one. A failed save leaves it empty.
    program.setSize(0);
    program.rewind();
    if (plugin->saveComponentState(&program))
        program.setSize(program.tell());
    else
        program.setSize(0);
}

void PAFxProcess::rememberSettings()
{
    std::string group;
    getSettingsName(group);
    FDefaults* defaults = FDefaultPool::instance()->getDefaults(group.c_str(), 0, true);
    if (!defaults) return;
    writeSettings(*defaults);
    // The settings get a copy, since `program` goes on changing. An empty program replaces the
    // stored one with null, so an old state is not picked up next time.
    if (program.getSize() > 0)
        defaults->setObject("program", new FMemoryStream(program));
    else
        defaults->setObject("program", nullptr);
}

void PAFxProcess::loadSettings()
{
    std::string group;
    getSettingsName(group);
    FDefaults* defaults = FDefaultPool::instance()->getDefaults(group.c_str(), 0, false);
    // Called before the null test, so readSettings gets a null pointer when there is no group.
    readSettings(defaults);
    if (!defaults) return;
    if (auto* stored = static_cast<FMemoryStream*>(defaults->getObject("program", "FMemoryStream")))
    {
        program = *stored;
        // A plug-in that is already loaded takes the state at once; otherwise loadPlugin applies
        // it when it makes one.
        if (plugin) applyProgram();
    }
}

void PAFxProcess::setTailLength(int32 milliseconds)
{
    tailLength = milliseconds;
}

void PAFxProcess::setTailEnabled(bool on)
{
    tailEnabled = on;
    setTailLength(tailLength);
}

// The plug-in is loaded and set to the clip's rate and speakers before the base class opens the
// dialog.
bool PAFxProcess::runDialog(int32 dialogFlags)
{
    if (!prepare()) return false;
    setupPlugin(true);
    setTailLength(tailLength);
    return PAudioProcess::runDialog(dialogFlags);
}

// Not a mere query: it loads the plug-in if need be, and so can bring up loadPlugin's message.
bool PAFxProcess::canProcess(FString* /*feedback*/)
{
    return loadPlugin() && clip;
}

CmObject* PAFxProcess::createEditorView()
{
    if (!loadPlugin()) return nullptr;
    // An exception thrown while the view is made ends here, and the caller gets null as it does
    // for a plug-in that cannot be loaded.
    try
    {
        return plugin->createEditorView(2);
    }
    catch (...)
    {
        return nullptr;
    }
}

bool PAFxProcess::beginRun()
{
    if (!effectOperator() || !setupPlugin(true)) return false;
    plugin->getOnValue().setValue(1);
    return PAudioProcess::beginRun();
}

bool PAFxProcess::endRun()
{
    if (!effectOperator()) return false;
    plugin->getOnValue().setValue(0);
    return PAudioProcess::endRun();
}

bool PAFxProcess::prepare()
{
    return loadPlugin();
}

bool PAFxProcess::endProcess()
{
    // While a preview runs the plug-in stays loaded. Otherwise the order counts: storeProgram
    // needs the loaded plug-in, and rememberSettings writes the bytes it has just stored.
    if (effectOperator() && !PAudioWorkState::previewRunning.load())
    {
        storeProgram();
        rememberSettings();
        unloadPlugin();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Persistence

bool PAFxProcess::storeAttributes(FAttributes& list)
{
    if (!PAudioProcess::storeAttributes(list)) return false;
    // Brings `program` up to date with the loaded plug-in; without one, the bytes last stored are
    // written.
    storeProgram();
    list.setBinary("Program", program.getData(), static_cast<uint32>(program.getSize()), true);
    return true;
}

bool PAFxProcess::restoreAttributes(FAttributes& list)
{
    if (!PAudioProcess::restoreAttributes(list)) return false;
    if (name.isEmpty()) return false;
    const uint32 size = list.getBinarySize("Program");
    // Emptied even when the list holds no program, so that bytes from before do not pass for
    // restored ones.
    program.setSize(0);
    program.rewind();
    if (size > 0 && list.getBinaryPtr("Program"))
    {
        program.writeRaw(list.getBinaryPtr("Program"), size);
        program.rewind();
    }
    updateTitle();
    return true;
}

bool PAFxProcess::writeBinary(FArchive& archive)
{
    if (!PAudioProcess::writeBinary(archive)) return false;
    storeProgram();
    return program.writeBinary(archive) && archive.getError() == 0;
}

bool PAFxProcess::readBinary(FArchive& archive)
{
    if (!PAudioProcess::readBinary(archive)) return false;
    if (name.isEmpty()) return false;
    // Version 2 and up holds an attribute list and returns early, version 1 a component state,
    // version 0 no program at all. Versions 0 and 1 go on to the conversion of the name below.
    const int32 version = archive.getClassVersion("PAFxProcess");
    if (version >= 1)
    {
        if (!program.readBinary(archive)) return false;
        program.rewind();
        if (plugin && version >= 2)
        {
            // The program's bytes are the device's attribute list.
            FAttributes attributes;
            FXmlArchive reading(&program, false);
            if (reading.readAttributes(nullptr, attributes)) plugin->restoreAttributes(attributes);
            // Reading the attributes moved the stream's position; the next reader expects the
            // start.
            program.rewind();
            updateTitle();
            return archive.getError() == 0;
        }
        if (plugin && version == 1) plugin->restoreComponentState(&program);
        if (version >= 2)
        {
            updateTitle();
            return archive.getError() == 0;
        }
    }
    // Older archives may name the plug-in in its older form.
    Veltraxon::FUID uid;
    Veltraxon::String pluginName;
    QebCtrlEffect::classIdFromText(name.text16(), uid, pluginName);
    if (uid.isValid())
    {
        char digits[33] = {};
        uid.toString(digits);
        // From here on `name` is the 32-digit form that fxClassIdOf accepts. A name that gives no
        // valid identifier is left alone.
        name.assign(digits);
    }
    updateTitle();
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// The block loop

namespace
{

// The clip's arrangement made to fit one side of the plug-in: mono for a
// mono side on a stereo clip, stereo for a stereo side on a mono clip.
void fxFitArrangement(ASpeakerArrangement& clipSide, int32 pluginChannels)
{
    if (pluginChannels == 1 && clipSide.getSpeakerCount() == 2)
        clipSide.setType(ASpeakerArrangement::kMono);
    else if (pluginChannels == 2 && clipSide.getSpeakerCount() == 1)
        clipSide.setType(ASpeakerArrangement::kStereo);
}

// For each channel of the clip's side, the bus channel of the same speaker
// (-1 when the bus lacks it). Bounded by the arrangements' sizes.
std::vector<int32> fxChannelMap(const ASpeakerArrangement& clipSide, const ASpeakerArrangement* bus,
                                int32 busChannels)
{
    std::vector<int32> map(static_cast<size_t>(clipSide.getSpeakerCount()), -1);
    for (int32 i = 0; i < clipSide.getSpeakerCount(); ++i)
    {
        int32 index = -1;
        if (bus && bus->getSpeakerCount() > 0)
            index = bus->findSpeaker(clipSide.getSpeaker(i)->getType());
        else if (i < busChannels)
            index = i;
        // A speaker that the bus names beyond the channels it really has counts as missing, so a
        // map entry can index the pointer arrays directly.
        map[static_cast<size_t>(i)] = index < busChannels ? index : -1;
    }
    return map;
}

// 32-bit floats with each channel in one run, which is the layout the block loop's offsets rely
// on.
void fxSerialFormat(AudioAccessor& accessor, int32 channels)
{
    accessor.initFormat();
    accessor.setSampleSize(32);
    accessor.setSampleFormat(AudioCoding::kFloat);
    accessor.setFrameFormat(1);
    accessor.setChannels(static_cast<int16>(channels));
}

} // namespace

bool PAFxProcess::process(AudioAccessor& reader, AudioAccessor* writer)
{
    QebOpEffect* op = effectOperator();
    // Tested before beginProgress and start, so that a refusal has nothing to undo.
    if (!op || !rangeFits() || !clip || !clip->getClusterObject()) return false;
    const int32 B = fxBlockSize();
    beginProgress();
    const int32 L = getLatency();

    const int32 Cin = op->getMainInputChannels();
    const int32 Cout = op->getMainOutputChannels();
    ASpeakerArrangement Ain;
    if (!clip->getClusterObject()->getSpeakerArrangement(Ain) || Ain.getSpeakerCount() < 1)
        Ain.setChannelCount(std::max(reader.getChannels(), int16(1)));
    // Copied before the input side is fitted, so each side is fitted on its own: a stereo clip
    // through a plug-in with one input and two outputs is read as mono and written as stereo.
    ASpeakerArrangement Aout(Ain);
    fxFitArrangement(Ain, Cin);
    fxFitArrangement(Aout, Cout);
    const int32 Nin = Ain.getSpeakerCount();
    const int32 Nout = Aout.getSpeakerCount();
    const std::vector<int32> mapIn = fxChannelMap(Ain, op->getInputArrangement(0), Cin);
    const std::vector<int32> mapOut = fxChannelMap(Aout, op->getOutputArrangement(0), Cout);

    fxSerialFormat(reader, Nin);
    if (writer) fxSerialFormat(*writer, Nout);
    // A second reader with its own position: with latency, `reader` runs ahead by that many frames
    // while the dry signal must line up with the plug-in's output.
    AudioAccessor dryReader(reader);
    dryReader.copyFormat(reader);
    const int32 dryChannels = std::max<int32>(dryReader.getChannels(), 1);

    const size_t b = static_cast<size_t>(B);
    std::vector<float> input(static_cast<size_t>(Nin) * b, 0.0f);
    std::vector<float> output(static_cast<size_t>(Nout) * b, 0.0f);
    std::vector<float> dryCopy(static_cast<size_t>(Nin) * b, 0.0f);
    std::vector<float> dryBlock(static_cast<size_t>(dryChannels) * b, 0.0f);
    std::vector<float> silentIn(b, 0.0f);
    std::vector<float> silentOut(b, 0.0f);
    // Bus channels that no clip channel maps to all point at one shared silent buffer per side.
    std::vector<float*> inPointers(static_cast<size_t>(std::max(Cin, Nin)), silentIn.data());
    std::vector<float*> outPointers(static_cast<size_t>(std::max(Cout, Nout)), silentOut.data());

    // R counts down the range, T is the tail, W the frames to write, and F the frames to feed, L
    // more than W because the first L frames out come before the range. With a range of 1000, no
    // tail, L = 300 and B = 512, F is 1300: three blocks, which write 212, 512 and 276 frames.
    int64 R = frameCount;
    const float rate = clip->getSampleRate();
    const int64 T = tailFrames();
    const int64 W = R + T;
    int64 F = L + W;
    int64 position = startFrame;
    int64 written = 0;
    int64 fed = 0;
    double wet = 1.0, dry = 0.0;
    getMix(wet, dry);

    // The crossfades of the base loop, over the W frames written.
    int64 preEnd = 0;
    float preLength = 0.0f;
    // preEnd doubles as the switch: 0 means no fade. At 44100 Hz, 100 ms gives a preLength of 4410
    // frames; a length that comes to no whole frame switches the fade off.
    if (preFadeEnabled)
    {
        preEnd = static_cast<int64>(static_cast<float>(startFrame) +
                                    static_cast<float>(preFadeLength) * rate / 1000.0f);
        preLength = static_cast<float>(preEnd - startFrame);
        if (preLength <= 0.0f) preEnd = 0;
    }
    int64 postStart = 0;
    float postEnd = 0.0f;
    if (postFadeEnabled)
    {
        postEnd = static_cast<float>(startFrame + W);
        postStart = static_cast<int64>(postEnd - static_cast<float>(postFadeLength) * rate / 1000.0f);
        // Keeps the fades apart. With a start of 0, W = 1000 and two fades of 600 frames, preEnd
        // is 600 and postStart would be 400; it becomes 601, so the fade out is shortened.
        if (preEnd > postStart) postStart = preEnd + 1;
        if (postEnd - static_cast<float>(postStart) <= 0.0f) postStart = 0;
    }

    reader.setPosition(startFrame);
    dryReader.setPosition(startFrame);
    op->start();
    QebProcessContext context{};
    context.state = Veltraxon::Qeb::ProcessContext::kPlaying;
    context.sampleRate = static_cast<double>(rate);

    bool outcome = true;
    bool tailStarted = false;
    int64 tailStart = 0;
    while (F > 0)
    {
        const int32 n = reader.readFrames(B, input.data());
        if (n < 0)
        {
            outcome = false;
            break;
        }
        if (n < B)
        {
            // Serial frames: each channel's run is n long; spread them to B.
            for (int32 c = Nin - 1; c >= 0; --c)
            {
                std::copy_backward(input.begin() + static_cast<std::ptrdiff_t>(c) * n,
                                   input.begin() + static_cast<std::ptrdiff_t>(c + 1) * n,
                                   input.begin() + static_cast<std::ptrdiff_t>(c) * B + n);
                std::fill(input.begin() + static_cast<std::ptrdiff_t>(c) * B + n,
                          input.begin() + static_cast<std::ptrdiff_t>(c + 1) * B, 0.0f);
            }
        }
        for (int32 i = 0; i < Nin; ++i)
            if (mapIn[static_cast<size_t>(i)] >= 0)
                inPointers[static_cast<size_t>(mapIn[static_cast<size_t>(i)])] =
                    input.data() + static_cast<size_t>(i) * b;
        // Cleared for every block, since the plug-in is handed both buffers and may have written
        // into them.
        std::fill(silentIn.begin(), silentIn.end(), 0.0f);
        std::fill(silentOut.begin(), silentOut.end(), 0.0f);
        for (int32 i = 0; i < Nout; ++i)
        {
            float* channel = output.data() + static_cast<size_t>(i) * b;
            if (mapOut[static_cast<size_t>(i)] < 0)
            {
                // The plug-in has no output for this speaker, so the input takes the place of its
                // wet signal; an output beyond the input channels takes the last one.
                const int32 from = std::min(i, Nin - 1);
                std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(from) * B, std::max(n, 0), channel);
            }
            else
            {
                outPointers[static_cast<size_t>(mapOut[static_cast<size_t>(i)])] = channel;
                std::fill(channel, channel + B, 0.0f);
            }
        }
        // From here the plug-in gets silence and rings out. With L = 0, R = 100 and B = 512 that
        // is from frame 100 of this block, and from frame 0 in later ones. Without latency the
        // input is also the dry signal, so it is copied before the zeros go in.
        if (T > 0 && (tailStarted || R + L < B))
        {
            if (L == 0) std::copy(input.begin(), input.end(), dryCopy.begin());
            tailStart = std::clamp<int64>(tailStarted ? 0 : R + L, 0, B);
            for (int32 c = 0; c < Cin; ++c)
                std::fill(inPointers[static_cast<size_t>(c)] + tailStart,
                          inPointers[static_cast<size_t>(c)] + B, 0.0f);
            tailStarted = true;
        }
        if (!op->processBlock(inPointers.data(), outPointers.data(), B, &context))
        {
            outcome = false;
            break;
        }
        F -= B;
        fed += B;
        R -= B;
        int32 produced = B;
        int32 skip = 0;
        const float* drySignal = tailStarted && L == 0 ? dryCopy.data() : input.data();
        int32 dryStride = B;
        int32 dryCount = Nin;
        if (L > 0)
        {
            // The whole block is still latency, so nothing is mixed or written and `position`
            // stays. With L = 1024 and B = 512 the first two blocks end here.
            if (fed <= L) continue;
            // The block in which the latency ends is used in part: with L = 300 and B = 512 the
            // first 300 frames are dropped and 212 remain.
            skip = fed - B < L ? static_cast<int32>(L - (fed - B)) : 0;
            produced = B - skip;
            // The dry signal comes from its own reader, latency frames behind.
            const int32 got = dryReader.readFrames(produced, dryBlock.data());
            // A short read is spread as above, but to `produced` frames per channel. A failed read
            // counts as 0 frames and gives a silent dry signal; it does not end the run.
            if (got < produced)
                for (int32 c = dryChannels - 1; c >= 0; --c)
                {
                    const int32 have = std::max(got, 0);
                    std::copy_backward(dryBlock.begin() + static_cast<std::ptrdiff_t>(c) * have,
                                       dryBlock.begin() + static_cast<std::ptrdiff_t>(c + 1) * have,
                                       dryBlock.begin() + static_cast<std::ptrdiff_t>(c) * produced + have);
                    std::fill(dryBlock.begin() + static_cast<std::ptrdiff_t>(c) * produced + have,
                              dryBlock.begin() + static_cast<std::ptrdiff_t>(c + 1) * produced, 0.0f);
                }
            drySignal = dryBlock.data();
            dryStride = produced;
            dryCount = dryChannels;
        }
        // The last block usually reaches past the end; only what is still missing from W is
        // written.
        const auto toWrite = static_cast<int32>(std::min<int64>(produced, W - written));
        // Asked again for each block, so a mix that changes during the run takes effect from the
        // next block.
        getMix(wet, dry);
        const auto fw = static_cast<float>(wet);
        const auto fd = static_cast<float>(dry);
        // Where the dry audio goes on under the tail in this block's output.
        const int64 dryTailFrom = tailStarted ? (L == 0 ? tailStart : std::max<int64>(0, R + L)) : produced;
        for (int32 c = 0; c < Nout; ++c)
        {
            float* out = output.data() + static_cast<size_t>(c) * b + skip;
            // The dry channels repeat when there are fewer of them than outputs: a mono dry signal
            // feeds both sides of a stereo output.
            const float* drySamples =
                drySignal + static_cast<size_t>(c % std::max(dryCount, 1)) * static_cast<size_t>(dryStride);
            for (int32 frame = 0; frame < produced; ++frame)
            {
                const int64 p = position + frame;
                const float wetSample = out[frame];
                const float drySample = drySamples[frame];
                float sample;
                if (preEnd > 0 && p <= preEnd)
                {
                    // Runs from 0 at the range's start to 1 at preEnd. With fw = 1, fd = 0 and a
                    // share of 0.25 the sample is a quarter wet and three quarters dry, so the
                    // range joins the untouched audio before it without a step.
                    const float share = static_cast<float>(p - startFrame) / preLength;
                    sample = fw * share * wetSample + (1.0f + (fd - 1.0f) * share) * drySample;
                }
                else if (postStart > 0 && p >= postStart)
                {
                    // Falls from 1 at postStart towards 0 at the end of the written frames, tail
                    // included. Once the tail has started the dry signal stays at full level and
                    // only the wet one fades.
                    const float share =
                        (postEnd - static_cast<float>(p)) / (postEnd - static_cast<float>(postStart));
                    sample = tailStarted ? fw * share * wetSample + drySample
                                         : fw * share * wetSample + (1.0f - (1.0f - fd) * share) * drySample;
                }
                else
                {
                    sample = fd >= 1e-32f ? fd * drySample + fw * wetSample
                                          : (fw != 1.0f ? fw * wetSample : wetSample);
                    if (tailStarted && frame >= dryTailFrom) sample += drySample;
                }
                out[frame] = sample;
            }
        }
        // R drops below 0 in the last block and through the tail; the clamp keeps the report
        // within the range's length.
        PAudioWorkState::reportProgress(static_cast<int32>(std::clamp<int64>(frameCount - R, 0, frameCount)));
        if (PAudioWorkState::isCancelRequested())
        {
            outcome = false;
            break;
        }
        if (toWrite > 0)
        {
            // Channel c's first toWrite samples to float offset c x toWrite.
            for (int32 c = 0; c < Nout; ++c)
                std::copy_n(output.begin() + static_cast<std::ptrdiff_t>(c) * B + skip, toWrite,
                            output.begin() + static_cast<std::ptrdiff_t>(c) * toWrite);
            if (writer && writer->writeFrames(toWrite, output.data(), false) < 1)
            {
                outcome = false;
                break;
            }
            written += toWrite;
        }
        position += produced;
    }
    // Errors and a cancel leave the loop by break, not return, so that the plug-in is stopped and
    // the progress ended on those paths too.
    op->stop();
    PAudioWorkState::endProgress();
    return outcome;
}
