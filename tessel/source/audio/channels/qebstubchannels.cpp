/*
 * Records blocks of float audio into a new sound file, and plays through the track of a channel it
 * is given. startRecording makes the file and its writer, recordBlock feeds that writer and
 * stopRecording drops both; recordLock guards them, so a block and a stop cannot overlap. The
 * preview stream pointer has a lock of its own, streamLock. The channel count and the bus id must
 * be set before a recording starts, as they are read at that moment.
 */
#include "audio/channels/qebpreviewaudiochannel.h"

#include "audio/channels/qebaudiochannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/files/audiofile.h"
#include "audio/files/formats/wavefilehandler.h"
#include "audio/operators/qeboptrack.h"
#include "audio/streams/audioaccessor.h"
#include "base/files/ffiletype.h"
#include "base/files/fpath.h"
#include "transport/scrub/engineaudiosettings.h"

#include <algorithm>
#include <vector>

constinit const Veltraxon::FUID Veltraxon::IOfflineRecorder::iid =
    Veltraxon::FUID::fromHex("7C41E9D05A2B4E8F93D6B1A0C84F2E57");

QEBPreviewAudioChannel::QEBPreviewAudioChannel(const char16* channelName, CmObject* device)
    : name(channelName ? channelName : u"Preview"), mixerDevice(device)
{
}

QEBPreviewAudioChannel::~QEBPreviewAudioChannel()
{
    // Both calls give back references: the first the writer and the file, the second the playback
    // channel.
    stopRecording();
    setPlaybackChannel(nullptr);
}

tresult QEBPreviewAudioChannel::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IOfflineRecorder::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IOfflineRecorder*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// Returns the file with a reference for the caller, next to the one kept in recordFile. Null means
// that a recording is already running, the path is no FPath, the bus id is 0, the bit depth is not
// 16, 24 or 32, or the stream could not be opened.
Veltraxon::FUnknown* QEBPreviewAudioChannel::startRecording(Veltraxon::FUnknown* pathUnknown, int32 bits)
{
    std::lock_guard<std::mutex> hold(recordLock);
    if (recordWriter) return nullptr;
    auto* path = static_cast<FPath*>(CmObject::castFromUnknown(pathUnknown, "FPath"));
    if (!path || outputBusId == 0) return nullptr;
    if (bits != 16 && bits != 24 && bits != 32) return nullptr;
    FFileType* type = nullptr;
    if (QebDeck* deck = QebDeck::instance()) type = dynamic_cast<FFileType*>(deck->getRecordFileFormat());
    if (!type) type = &WaveFileHandler::getFileType();
    path->setFileType(*type);
    auto* file = new AudioFile(path, true);
    file->setSampleRate(static_cast<float>(EngineAudioSettings::getSampleRate()));
    file->setChannels(channelCount);
    file->setSampleSize(bits);
    file->setSampleFormat(bits == 32 ? AudioCoding::kFloat : AudioCoding::kSigned);
    AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    if (!access)
    {
        // Whatever the attempt made goes with it.
        file->deleteFiles();
        file->releaseRef();
        return nullptr;
    }
    recordWriter = new AudioAccessor(access, 1, true);
    // Blocks arrive as 32-bit float whatever the file stores, so the writer's format is set apart
    // from the file's.
    recordWriter->setSampleSize(32);
    recordWriter->setSampleFormat(AudioCoding::kFloat);
    recordFile = file;
    // Fixed for this recording: a later setChannelCount does not alter the width of its blocks.
    recordChannels = channelCount;
    file->addRef();
    return static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(file));
}

bool QEBPreviewAudioChannel::stopRecording()
{
    std::lock_guard<std::mutex> hold(recordLock);
    // The writer finishes the file as it goes.
    if (recordWriter) recordWriter->releaseRef();
    recordWriter = nullptr;
    if (recordFile) recordFile->releaseRef();
    recordFile = nullptr;
    return true;
}

bool QEBPreviewAudioChannel::isRecording()
{
    std::lock_guard<std::mutex> hold(recordLock);
    return recordWriter != nullptr;
}

void QEBPreviewAudioChannel::recordBlock(int32 frames, int32 channels, const float* interleaved)
{
    std::lock_guard<std::mutex> hold(recordLock);
    if (!recordWriter || frames <= 0 || channels <= 0 || !interleaved) return;
    // Fits the block to the file's width. A mono block in a stereo recording lands on both sides,
    // since min(1, 0) is 0; a six-channel block keeps its first two channels.
    std::vector<float> spread(static_cast<size_t>(frames) * static_cast<size_t>(recordChannels));
    for (int32 f = 0; f < frames; ++f)
        for (int32 c = 0; c < recordChannels; ++c)
            spread[static_cast<size_t>(f) * recordChannels + c] =
                interleaved[static_cast<size_t>(f) * channels + std::min(c, channels - 1)];
    recordWriter->writeFrames(frames, spread.data(), false);
}

void QEBPreviewAudioChannel::setPlaybackChannel(QEBAudioChannel* channel)
{
    if (channel == playback) return;
    if (channel)
    {
        // The new channel is held before the old one is let go, and setTrack switches in between,
        // so the old track is out of use by the time its channel may vanish.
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
    // A count below 1 leaves the previous width in place.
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
