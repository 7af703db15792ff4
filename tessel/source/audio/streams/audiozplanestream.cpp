/*
 * Plays a warped clip period by period from a playlist of pitch marks, rendering directly into the
 * reader's buffer. The map is built first and the clip kept; the first opening then fetches or
 * makes the marks and plans the playlist, and reads advance position. Map building and opening go
 * to AudioWarpStreamBase directly, so the grain schedule and buffers are not set up.
 */
#include "audio/events/paudioclip.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiowarpstream.h"
#include "audio/warp/ppitchmarklist.h"
#include "base/utilities/fapprox.h"

#include <algorithm>

AudioZPlaneStream::AudioZPlaneStream(AudioStream* clipStream)
    : AudioWarpStream(clipStream), playlist(new PPsolaPlaylist)
{
}

AudioZPlaneStream::AudioZPlaneStream(const AudioZPlaneStream& other)
    : AudioWarpStream(other), playlist(new PPsolaPlaylist(*other.playlist))
{
    // Points the copied playlist at this stream instead of the one it was copied from.
    playlist->setHook(this);
}

AudioZPlaneStream::~AudioZPlaneStream()
{
    delete playlist;
}

bool AudioZPlaneStream::buildTimeMap(PAudioClip* value, TWarpContext* context)
{
    setClip(value);
    return AudioWarpStreamBase::buildTimeMap(value, context);
}

AudioAccessStream* AudioZPlaneStream::openAccessStream(int32 mode)
{
    const bool first = getAccessor() == nullptr;
    PAudioClip* owner = getClip();
    // The marks are stored with the clip, so the first opening needs one.
    if (first && !owner) return nullptr;
    AudioAccessStream* opened = AudioWarpStreamBase::openAccessStream(mode);
    if (!opened || !first) return opened;

    // The clip's marks, or an analysis of its source kept with the clip.
    Veltraxon::IPitchMarks* marks = nullptr;
    if (CmObject* stored = owner->getObject("OLA src segments", "PPitchMarkList"))
        marks = static_cast<PPitchMarkList*>(stored);
    else
    {
        ZPlanePitchAnalyzer analyzer;
        if (Veltraxon::IPitchMarks* made = analyzer.analyze(source))
        {
            // The clip's entry takes over the analysis's reference.
            owner->setObject("OLA src segments", CmObject::castFromUnknown(made, "PPitchMarkList"), 1);
            marks = made;
        }
    }
    // Hook, marks and rate are set before planning up to the range's end. The marks may still be
    // null if the analysis gave none.
    playlist->setHook(this);
    playlist->setPitchMarks(marks);
    playlist->setRate(rateRatio);
    playlist->ensurePlanned(rangeEnd);
    position = 0;
    return opened;
}

int64 AudioZPlaneStream::tell()
{
    if (!getAccessor()) return -1;
    if (!timeMap || !warpEnabled) return getAccessor()->getPosition();
    return position;
}

int64 AudioZPlaneStream::seek(int64 target)
{
    if (!getAccessor()) return -1;
    if (!timeMap || !warpEnabled) return getAccessor()->setPosition(target);
    if (target >= 0 && target != position)
    {
        // Reads render from position, so moving it is all a seek needs; negative targets are
        // ignored.
        position = target;
        fifoFrames = fifoReadIndex = 0;
    }
    return tell();
}

int32 AudioZPlaneStream::read(int32 frames, void* out)
{
    AudioAccessor* reader = getAccessor();
    if (!reader) return -1;
    if (frames <= 0 || !out) return 0;
    auto* buffer = static_cast<float*>(out);
    if (!timeMap || !warpEnabled)
    {
        if (tell() >= (source ? source->getFrameCount() : 0)) return 0;
        return reader->readFrames(frames, out);
    }
    int32 done = playlist->render(reader, buffer, frames, position);
    if (!isApproxEqual(rateRatio, 1.0, 0.001)) blendEdges(buffer, position, done);
    // Whatever the playlist did not fill becomes silence. In stereo, 300 of 512 frames rendered
    // leaves samples 600 to 1023 to clear.
    std::fill(buffer + static_cast<std::size_t>(std::max(0, done)) * channelCount,
              buffer + static_cast<std::size_t>(frames) * channelCount, 0.0f);
    // Moves by the frames asked for, not those rendered, so time runs on through silence.
    position += frames;
    return frames;
}
