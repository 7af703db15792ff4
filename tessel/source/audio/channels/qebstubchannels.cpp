#include "audio/channels/qebpreviewaudiochannel.h"

#include "audio/channels/qebaudiochannel.h"
#include "audio/operators/qeboptrack.h"

QEBPreviewAudioChannel::QEBPreviewAudioChannel(const char16* channelName, CmObject* device)
    : name(channelName ? channelName : u"Preview"), mixerDevice(device)
{
}

QEBPreviewAudioChannel::~QEBPreviewAudioChannel()
{
    setPlaybackChannel(nullptr);
}

void QEBPreviewAudioChannel::setPlaybackChannel(QEBAudioChannel* channel)
{
    if (channel == playback) return;
    if (channel)
    {
        channel->retain();
        if (QebOpTrack* track = channel->getTrack())
        {
            track->setPlaybackStream(nullptr);
            track->setReadWhileStopped(true);
        }
    }
    QEBAudioChannel* old = playback;
    playback = channel;
    setTrack(channel ? channel->getTrack() : nullptr);
    if (old) old->releaseRef();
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
