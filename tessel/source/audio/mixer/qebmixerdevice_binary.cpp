// The mixer read from a binary archive stream: the chunked form of current
// projects, and the hand-over to the older form's reader. The whole load runs
// on the GUI thread with the engine suspended; every way out schedules the
// resume.
//
// The stream comes from outside: sizes and counts are checked before they
// move the stream, a negative one is an error, and no size ever seeks
// backwards. Only positions this reader remembered itself are sought back to.

#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/mixer/qebexternaleffectmanager.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/actions/gaction.h"
#include "base/archive/farchive.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fstream.h"
#include "gui/dialogs/uprogressdialog.h"

namespace
{

// Bytes between the stream's position and its end.
int64 binaryBytesLeft(FStream& stream)
{
    const int64 here = stream.tell();
    const int64 end = stream.seek(0, 2);
    stream.seek(here, 0);
    return end > here ? end - here : 0;
}

// Moves over `count` bytes that the stream holds; false (not moved) for a
// negative count or one beyond the stream's end.
bool binarySkip(FStream& stream, int64 count)
{
    if (count < 0 || count > binaryBytesLeft(stream)) return false;
    const int64 target = stream.tell() + count;
    return stream.seek(target, 0) == target;
}

bool binaryReadTag(FStream& stream, uint32 expected)
{
    uint32 tag = 0;
    return stream.readInt32u(tag) && tag == expected;
}

// A sized block: its size, which the stream must hold whole.
bool binaryReadBlockSize(FStream& stream, int32& size)
{
    return stream.readInt32(size) && size >= 0 && size <= binaryBytesLeft(stream);
}

} // namespace

bool QEBMixerDevice::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;

    setLoading(true);
    setLegacyLoad(false);
    clearWarnings();
    for (int32 i = 0; i < 8; ++i)
        outputIndexMap[i] = i;
    suspendEngine();

    if (ASlotFolder* rack = getInstrumentRack()) rack->reset();
    removeAllChannels();
    importedFxChannels.removeAll();
    {
        // The mixer windows show the channels that just went.
        auto* action = new GAction("Mixer", "Windows: Close All");
        FMessage message("Interpret");
        message.setObject("Action", action, 1);
        notify(message);
    }
    FDependencies::instance()->flushDeferred(this);

    setBatch(true);
    int32 version = 0;
    if (!stream->readInt32(version)) return failBinaryLoad();
    if (version < kChunkedBase)
    {
        const bool result = readLegacy(archive, version);
        setBatch(false);
        refreshRoutingWindow();
        setLoading(false);
        resumeEngineLater();
        return result;
    }
    if (version < kChunkedFirst || version > kChunkedLast)
    {
        // Versions this program cannot read, the two never-released ones
        // and those of a newer program alike.
        setBatch(false);
        setLoading(false);
        resumeEngineLater();
        return false;
    }

    if (!progress)
    {
        loadingProgress.reset(new UProgressDialog(kLoadingMixerTitle));
        loadingProgress->show();
        progress = loadingProgress.get();
    }
    if (!readChunked(archive, version)) return failBinaryLoad();

    // No output channel holds the default output bus: output channel 0's
    // input bus becomes it. The holder's click is switched on.
    if (!defaultOutputChannel())
        if (QEBChannel* first = channelIn(kOutputArray, 0))
            if (QebOpBus* in = first->getInputBus(); in && in != defaultOutputBus)
            {
                defaultOutputBus = in;
                deferChanged(kDefaultOutputChanged);
            }
    if (QEBOutputChannel* holder = defaultOutputChannel())
        if (CmObject* click = holder->getValueByTag(QEBChannel::kClickTag); click && click->isA("UValue"))
            static_cast<UValue*>(click)->setValue(1);

    setLoading(false);
    setProgressText(u"");
    resumeEngineLater();
    return true;
}

bool QEBMixerDevice::readChunked(FArchive& archive, int32 version)
{
    FStream& stream = *archive.getStream();
    for (int32 i = 0; i < 8; ++i)
    {
        int32 reserved = 0;
        if (!stream.readInt32(reserved)) return false;
    }
    if (!binaryReadTag(stream, kMixerTag)) return false;
    int32 mixerSize = 0;
    if (!binaryReadBlockSize(stream, mixerSize)) return false;
    const int64 mixerEnd = stream.tell() + mixerSize;

    // The driver manager reads its own part; without one a manager that
    // keeps nothing reads it.
    if (PDroskManager* manager = PDroskManager::instance())
    {
        if (!manager->readBinary(archive)) return false;
    }
    else
    {
        auto* reader = new PDroskManager;
        const bool read = reader->readBinary(archive);
        reader->releaseRef();
        if (!read) return false;
    }

    // From 0x60000004 on the channels are passed over first and read in full
    // after the external effects, the rack after them.
    const bool twoPasses = version >= 0x60000004;
    if (!binaryReadTag(stream, kInputsTag)) return false;
    const int64 inputsAt = stream.tell();
    if (!restoreInputChannels(archive, twoPasses)) return false;
    if (!binaryReadTag(stream, kOutputsTag)) return false;
    const int64 outputsAt = stream.tell();
    if (!restoreOutputChannels(archive, twoPasses)) return false;
    if (!binaryReadTag(stream, kRackTag)) return false;
    ASlotFolder* rack = getInstrumentRack();
    int64 rackAt = -1;
    int32 rackSize = 0;
    if (!twoPasses)
    {
        if (rack && !rack->readBinary(archive)) return false;
    }
    else
    {
        int32 ignored = 0;
        if (!stream.readInt32(ignored) || !binaryReadBlockSize(stream, rackSize)) return false;
        rackAt = stream.tell();
        if (!binarySkip(stream, rackSize)) return false;
    }

    if (version >= 0x60000003)
    {
        int16 muteSetting = 0;
        if (!stream.readInt16(muteSetting)) return false;
        setMutePreSend(muteSetting > 0);
    }
    // No external effect manager is made in this program, so the section is
    // read by the manager's own rules: an empty listing, or a block passed over.
    if (version == 0x60000003)
    {
        if (stream.tell() < mixerEnd && !QebExternalEffectManager::readEffectCount(stream)) return false;
    }
    else if (version == 0x60000004 || version == 0x60000005)
    {
        if (!QebExternalEffectManager::readEffectCount(stream)) return false;
    }
    else if (version >= 0x60000006)
    {
        if (!QebExternalEffectManager::skipEffectBlock(stream)) return false;
    }

    int32 defaultInput = -1;
    int32 defaultOutput = -1;
    if (version >= 0x60000005 && (!stream.readInt32(defaultInput) || !stream.readInt32(defaultOutput)))
        return false;

    if (twoPasses)
    {
        const int64 resumeAt = stream.tell();
        if (stream.seek(inputsAt, 0) != inputsAt || !restoreInputChannels(archive, false)) return false;
        if (stream.seek(outputsAt, 0) != outputsAt || !restoreOutputChannels(archive, false)) return false;
        setProgressText(kLoadingInstrumentsText);
        if (rack && rackSize > 0)
            if (stream.seek(rackAt, 0) != rackAt || !rack->readBinary(archive)) return false;
        if (stream.seek(resumeAt, 0) != resumeAt) return false;
    }

    if (version >= 0x60000005)
    {
        setProgressText(kAssigningDefaultsText);
        if (QEBChannel* input = channelIn(kInputArray, defaultInput))
            if (QebOpBus* bus = input->getOutputBus(); bus && bus->isA("QebOpRecorder"))
            {
                defaultInputBus = bus;
                deferChanged(kDefaultInputChanged);
            }
        if (QEBChannel* output = channelIn(kOutputArray, defaultOutput))
            if (QebOpBus* bus = output->getInputBus(); bus && bus != defaultOutputBus)
            {
                defaultOutputBus = bus;
                deferChanged(kDefaultOutputChanged);
            }
    }
    return archive.getError() == 0;
}

bool QEBMixerDevice::failBinaryLoad()
{
    closeLoadProgress();
    setBatch(false);
    setLoading(false);
    refreshRoutingWindow();
    resumeEngineLater();
    return false;
}

void QEBMixerDevice::closeLoadProgress()
{
    if (!loadingProgress) return;
    if (progress == loadingProgress.get()) progress = nullptr;
    loadingProgress.reset();
}

int32 QEBMixerDevice::getLegacyOutputIndex(int32 position) const
{
    return position >= 0 && position < 8 ? outputIndexMap[position] : -1;
}
