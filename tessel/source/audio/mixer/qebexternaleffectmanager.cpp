/*
 * Reads stored effect sections with two static helpers, one accepting only an empty listing and
 * one stepping over a sized block, beside a device class and a start-up record that sets nothing
 * up.
 */
#include "audio/mixer/qebexternaleffectmanager.h"

#include "base/object/finitializer.h"
#include "base/streams/fstreamer.h"

CM_IMPLEMENT_CLASS(QebExternalEffectManager, PDevice, 1);

namespace
{

// Nothing to set up: the record only keeps the start-up order known.
void startExternalEffects() {}

FInitializer gExternalEffectsRecord(&startExternalEffects, QebExternalEffectManager::kRecordName,
                                    QebExternalEffectManager::kAfterRecord);

} // namespace

QebExternalEffectManager::QebExternalEffectManager() : PDevice(nullptr) {}

const FInitializer& QebExternalEffectManager::getRecord()
{
    return gExternalEffectsRecord;
}

bool QebExternalEffectManager::activatePorts()
{
    PDevice::activatePorts();
    return true;
}

bool QebExternalEffectManager::deactivatePorts()
{
    PDevice::deactivatePorts();
    return true;
}

bool QebExternalEffectManager::readEffectCount(Veltraxon::FStreamer& stream)
{
    int32 count = 0;
    if (!stream.readInt32(count)) count = 0;
    return count <= 0;
}

bool QebExternalEffectManager::skipEffectBlock(Veltraxon::FStreamer& stream)
{
    const int64 start = stream.tell();
    int32 value = 0;
    int32 size = 0;
    if (!stream.readInt32(value) || !stream.readInt32(size) || size < 0)
    {
        stream.seek(start, 0);
        return false;
    }
    // A size past the stream's end would leave the reader beyond the data.
    const int64 blockStart = stream.tell();
    // Seeking to the end measures the stream, so both outcomes below have to set the position
    // again. With 20 bytes left and a size of 24 the reader goes back to `start`; with a size of
    // 20 it passes and ends exactly at the stream's end.
    const int64 end = stream.seek(0, 2);
    if (end < 0 || end - blockStart < size)
    {
        stream.seek(start, 0);
        return false;
    }
    stream.seek(blockStart + size, 0);
    return true;
}
