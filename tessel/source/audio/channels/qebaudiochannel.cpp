#include "audio/channels/qebaudiochannel.h"

#include "audio/buses/qebopbus.h"
#include "audio/buses/qeboprecorder.h"
#include "base/object/cmref.h"

#include <cstring>

QEBAudioChannel::QEBAudioChannel(const char16* name, CmObject* device, int32 channels)
    : QEBChannel(kDisk, name, device, QebChannelDescription::audio()), channelCount(channels < 1 ? 1 : channels)
{
}

QEBAudioChannel::~QEBAudioChannel() = default;

bool QEBAudioChannel::hasPlayback() const
{
    return loader != nullptr;
}

void QEBAudioChannel::setPlaybackLoader(IAudioLoader* source)
{
    loader = source;
}

bool QEBAudioChannel::readPlayback(int64, int64, int32, float**)
{
    return false;
}

int32 QEBAudioChannel::process(int64 start, int64 end, int16 channels, float** buffers)
{
    return readPlayback(start, end, channels, buffers) ? 1 : 0;
}

void QEBAudioChannel::setPreloadTime(double seconds)
{
    preloadSeconds = seconds;
}

void QEBAudioChannel::setRecordEnable(int32 value)
{
    recordEnable.setValue(value);
}

UValue* QEBAudioChannel::findValueByPath(const char8* path)
{
    if (path && std::strcmp(path, "recordEnable") == 0) return &recordEnable;
    return QEBChannel::findValueByPath(path);
}

bool QEBAudioChannel::prepareRecordFile()
{
    return false;
}

bool QEBAudioChannel::startRecording(double)
{
    return false;
}

void QEBAudioChannel::markStopTime(double)
{
    punchOutPending.store(true, std::memory_order_relaxed);
}

bool QEBAudioChannel::stopRecording(double)
{
    return false;
}

bool QEBAudioChannel::writeRecordedAudio()
{
    return false;
}

void QEBAudioChannel::closeRecordFile(bool) {}

void QEBAudioChannel::renewRecordFile() {}

void QEBAudioChannel::rebuildRecorder() {}

void QEBAudioChannel::setRecordFolder(FNPath* folder)
{
    recordFolder = folder;
}

QebOpRecorder* QEBAudioChannel::getRecordSource() const
{
    QebOpBus* bus = getInputBus();
    return bus && bus->isA("QebOpRecorder") ? static_cast<QebOpRecorder*>(bus) : nullptr;
}

const QebRecordedTake* QEBAudioChannel::getFinishedTake(int32 index) const
{
    return index >= 0 && index < countFinishedTakes() ? finished[static_cast<size_t>(index)].get() : nullptr;
}

void QEBAudioChannel::setMonitoring(int32 state)
{
    if (state == kMonitoringOff || state == kMonitoringOn) monitoring = state;
}

void QEBAudioChannel::setPlaybackMode(int32 mode)
{
    if (mode == kPlaybackNormal || mode == kPlaybackScrub) playbackMode = mode;
}

void QEBAudioChannel::bypassInsertsForScrub(bool) {}

void QEBAudioChannel::setHardwareMonitoring(bool state)
{
    hardwareMonitoring = state;
}

void QEBAudioChannel::setInputBus(QebOpBus* bus)
{
    attachInputBus(bus);
}

QebRecordedTake* QEBAudioChannel::makeTake()
{
    return nullptr;
}

int64 QEBAudioChannel::recordShift() const
{
    return 0;
}
