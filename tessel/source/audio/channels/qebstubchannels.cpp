#include "audio/channels/qebpreviewaudiochannel.h"

QEBPreviewAudioChannel::QEBPreviewAudioChannel(const char16* channelName, CmObject* device)
    : name(channelName ? channelName : u"Preview"), mixerDevice(device)
{
}

void QEBPreviewAudioChannel::setSampleRate(double rate)
{
    if (rate > 0.0) sampleRate = rate;
}

void QEBPreviewAudioChannel::setChannelCount(int32 count)
{
    if (count >= 1) channelCount = count;
}

IAudioPlaybackStream* QEBPreviewAudioChannel::getPreviewStream()
{
    std::lock_guard<std::mutex> hold(streamLock);
    return previewStream;
}

void QEBPreviewAudioChannel::attachPreviewStream(IAudioPlaybackStream* stream)
{
    std::lock_guard<std::mutex> hold(streamLock);
    previewStream = stream;
}

void QEBPreviewAudioChannel::detachPreviewStream()
{
    std::lock_guard<std::mutex> hold(streamLock);
    previewStream = nullptr;
}
