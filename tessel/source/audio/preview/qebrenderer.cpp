/*
 * Renders blocks of a preview into one float buffer per channel, from a stream, from a file
 * handler's own player or from a playlist. createRenderer() picks the source. Unsynced, fill()
 * uses only the length of its range and continues from the renderer's own position, counted from
 * the section's start; synced, the range itself says what to read. The section and the reading
 * state are guarded by the lock, while position and flags are atomic. Playlists are read through
 * QebPlaylistReader, which walks the segments and keeps an accessor for each.
 */
#include "audio/preview/qebrenderer.h"

#include "audio/channels/iaudiochannel.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiosegment.h"
#include "audio/files/audiofile.h"
#include "audio/files/audiofilehandler.h"
#include "audio/preview/paudiopreviewer.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "transport/scrub/engineaudiosettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Null buffers are skipped and a count of zero or less does nothing, so callers pass differences
// such as frames - done unchecked.
void zero(int16 count, float** buffers, int32 offset, int32 frames)
{
    if (frames <= 0) return;
    for (int16 c = 0; c < count; ++c)
        if (buffers[c]) std::memset(buffers[c] + offset, 0, static_cast<size_t>(frames) * sizeof(float));
}

} // namespace

// ---------------------------------------------------------------------------
// QEBRenderer

QEBRenderer::QEBRenderer(int64 sectionStart, int64 sectionLength, CmObject* owner)
    : start(sectionStart), length(sectionLength), previewer(owner)
{
}

void QEBRenderer::seek(int64 value)
{
    // A synced renderer takes its place from the range given to fill(), so a seek has no say.
    if (hasFlag(kSynced)) return;
    position.store(value, std::memory_order_release);
}

void QEBRenderer::attach(const ASpeakerArrangement& output)
{
    std::lock_guard<std::mutex> hold(lock);
    arrangement.assign(output);
}

int64 QEBRenderer::getStart() const
{
    // Locked because a seek before the section changes start and length as a pair.
    std::lock_guard<std::mutex> hold(lock);
    return start;
}

int64 QEBRenderer::getLength() const
{
    std::lock_guard<std::mutex> hold(lock);
    return length;
}

void QEBRenderer::setFlag(int32 flag, bool on)
{
    // Atomic bit operations, so that two threads changing different flags do not undo each other.
    if (on)
        flags.fetch_or(flag, std::memory_order_acq_rel);
    else
        flags.fetch_and(~flag, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------
// AStreamRenderer

AStreamRenderer::AStreamRenderer(AudioStream* source, int64 sectionStart, int64 sectionLength,
                                 CmObject* owner, bool matchEngineRate)
    : QEBRenderer(sectionStart, sectionLength, owner), stream(source)
{
    // Without a stream the object stays empty and fill() returns false.
    if (!stream) return;
    stream->retain();
    sourceChannels = std::max<int32>(1, stream->getChannels());
    stream->getSpeakerArrangement(sourceArrangement);

    AudioFile* file = stream->getAudioFile();
    AudioFileHandler* handler = file ? file->getHandler() : nullptr;
    // A handler that starts its own preview takes the accessor's place: the section becomes its
    // whole loop and the constructor ends with no accessor and no buffer.
    if (matchEngineRate && handler && handler->hasREXDocument() && handler->startREXPreview())
    {
        directSource = handler;
        start = 0;
        length = handler->getREXLoopLength();
        return;
    }

    accessor = new AudioAccessor(stream, AudioCoding::kRead | AudioCoding::kPassOn, 1);
    // Without an accessor fill() still succeeds but gives silence.
    if (!accessor->isValid())
    {
        accessor->releaseRef();
        accessor = nullptr;
        return;
    }
    accessor->setSampleSize(32);
    accessor->setSampleFormat(AudioCoding::kFloat);
    accessor->setFrameFormat(AudioCoding::kInterleaved);
    // No length means up to the stream's end: from 1000 in 5000 frames, 4000. Must come before the
    // rate conversion, as the frame count is in the stream's own rate.
    if (length <= 0) length = stream->getFrameCount() - start;
    if (matchEngineRate)
    {
        const double engineRate = EngineAudioSettings::getSampleRate();
        const double streamRate = stream->getSampleRate();
        if (engineRate > 0.0 && streamRate > 0.0 && engineRate != streamRate)
        {
            accessor->setSampleRate(static_cast<float>(engineRate));
            // From here on the section counts engine frames: start 44100 in a 44100 Hz stream
            // becomes 48000 at 48000 Hz.
            start = static_cast<int64>(static_cast<double>(start) * engineRate / streamRate);
            length = static_cast<int64>(static_cast<double>(length) * engineRate / streamRate);
        }
    }
    // Sized once for the largest read; both ways of filling cap their reads at kRefillFrames and
    // never resize it.
    buffer.assign(static_cast<size_t>(kRefillFrames) * static_cast<size_t>(sourceChannels), 0.0f);
    accessor->setPosition(start);
}

AStreamRenderer::~AStreamRenderer()
{
    // Set only after the handler's preview had started, so a stop always has its start.
    if (directSource) directSource->stopREXPreview();
    if (accessor) accessor->releaseRef();
    if (stream) stream->releaseRef();
}

// Takes a frame of the stream, not of the section. One before the start widens the section and
// leaves its end in place: with start 1000 and length 500, a seek to 800 gives start 800 and
// length 700. One past the end is ignored.
void AStreamRenderer::seek(int64 frame)
{
    std::lock_guard<std::mutex> hold(lock);
    if (!accessor || hasFlag(kSynced) || frame > start + length) return;
    if (frame < start)
    {
        length += start - frame;
        start = frame;
    }
    accessor->setPosition(frame);
    // What is still buffered was read at the old place and would be heard first.
    emptyBuffer();
    position.store(frame - start, std::memory_order_release);
    // Moved back into the section, a renderer that had played out plays on.
    if (frame < start + length) setFlag(kFinished, false);
}

bool AStreamRenderer::canSeek()
{
    AudioFile* file = stream ? stream->getAudioFile() : nullptr;
    AudioFileHandler* handler = file ? file->getHandler() : nullptr;
    return !handler || handler->canSeek();
}

bool AStreamRenderer::getArrangement(ASpeakerArrangement& out)
{
    out.assign(sourceArrangement);
    return true;
}

void AStreamRenderer::attach(const ASpeakerArrangement& output)
{
    // The base method takes the same lock, which is not recursive, so it has to return before the
    // lock is taken here.
    QEBRenderer::attach(output);
    std::lock_guard<std::mutex> hold(lock);
    // No block has this count, so the next channelMap() builds the map again for the new
    // arrangement.
    mapCount = -1;
}

// Source channel for each output, or -1 for silence, kept until the count or the arrangement
// changes. With an output arrangement channels are matched by speaker type, without one by index:
// stereo on four outputs gives 0, 1, -1, -1. Runs under the lock that fill() holds.
const int32* AStreamRenderer::channelMap(int16 count)
{
    if (count == mapCount) return map;
    const int32 speakers = arrangement.getSpeakerCount();
    for (int32 d = 0; d < std::min<int32>(count, kMaxChannels); ++d)
    {
        int32 source = -1;
        if (speakers > 0)
        {
            if (d < speakers)
                if (const ASpeakerProperty* speaker = arrangement.getSpeaker(d))
                    source = sourceArrangement.findSpeaker(speaker->getType());
            // A speaker found beyond the stream's real channels would make spread() read outside
            // the frame.
            if (source >= sourceChannels) source = -1;
        }
        else if (d < sourceChannels)
            source = d;
        // A mono source sounds on every output, not on the first alone.
        if (source < 0 && sourceChannels == 1 && (speakers == 0 || d < speakers)) source = 0;
        map[d] = source;
    }
    mapCount = count;
    return map;
}

// Splits interleaved frames into the output buffers, starting at outOffset. Each buffer that is
// not null is written for all the frames, with silence if it has no source, so nothing old remains
// in it.
void AStreamRenderer::spread(const float* interleaved, int32 frames, int32 outOffset, int16 count,
                             float** buffers)
{
    const int32* sources = channelMap(count);
    for (int16 c = 0; c < count; ++c)
    {
        float* out = buffers[c];
        if (!out) continue;
        out += outOffset;
        const int32 source = c < kMaxChannels ? sources[c] : -1;
        if (source < 0)
        {
            std::memset(out, 0, static_cast<size_t>(frames) * sizeof(float));
            continue;
        }
        // Starts at the wanted channel and steps by whole frames; with one channel the samples lie
        // side by side and can be copied at once.
        const float* in = interleaved + source;
        if (sourceChannels == 1)
            std::memcpy(out, in, static_cast<size_t>(frames) * sizeof(float));
        else
            for (int32 f = 0; f < frames; ++f)
                out[f] = in[static_cast<size_t>(f) * static_cast<size_t>(sourceChannels)];
    }
}

bool AStreamRenderer::fill(int64 from, int64 to, int16 count, float** buffers)
{
    if (!stream || count < 1 || !buffers) return false;
    const int32 frames = static_cast<int32>(std::max<int64>(0, to - from));
    std::lock_guard<std::mutex> hold(lock);
    if (hasFlag(kSynced))
    {
        if (from > start + length)
        {
            zero(count, buffers, 0, frames);
            return true;
        }
        // The caller's place becomes the position, and the accessor is moved for every block
        // because the transport may have jumped since the last one.
        position.store(from - start, std::memory_order_release);
        if (accessor) accessor->setPosition(from);
    }
    if (length <= 0) setFlag(kFinished, true);
    if (isFinished())
    {
        zero(count, buffers, 0, frames);
        return true;
    }
    // Tested before the accessor, which is null when the handler plays by itself.
    if (directSource) return fillDirect(frames, count, buffers);
    if (!accessor)
    {
        zero(count, buffers, 0, frames);
        return true;
    }
    if (hasFlag(kSynced))
        fillSynced(from, frames, count, buffers);
    else
        fillFromRefills(frames, count, buffers);
    return true;
}

bool AStreamRenderer::fillDirect(int32 frames, int16 count, float** buffers)
{
    // The handler writes straight into the buffers, without channelMap(), so it needs at least one
    // output per source channel.
    if (count < sourceChannels) return false;
    if (!directSource->renderREXPreview(frames, buffers)) zero(count, buffers, 0, frames);
    if (sourceChannels == 1 && count >= 2 && buffers[0] && buffers[1])
        std::memcpy(buffers[1], buffers[0], static_cast<size_t>(frames) * sizeof(float));
    // Only the counter wraps here; the handler is not moved. At 900 of 1000, a block of 256 gives
    // 1156 and, looped, position 156.
    int64 next = position.load(std::memory_order_relaxed) + frames;
    if (length > 0 && next >= length)
    {
        if (hasFlag(kLoop))
            next %= length;
        else
            setFlag(kFinished, true);
    }
    position.store(next, std::memory_order_release);
    return true;
}

void AStreamRenderer::fillSynced(int64 from, int32 frames, int16 count, float** buffers)
{
    // The caller's block as it stands in the stream, read at once: a synced
    // preview jumps with the transport, so a refill ahead would be wasted.
    const int32 wanted = static_cast<int32>(std::min<int64>(frames, start + length - from));
    // At 900 in a section of 1000 frames, a block of 256 reads 100 frames and ends in 156 frames
    // of silence.
    int32 done = 0;
    while (done < wanted)
    {
        const int32 step = std::min(wanted - done, kRefillFrames);
        reads.fetch_add(1, std::memory_order_relaxed);
        const int32 got = accessor->readFrames(step, buffer.data());
        // An error or an early end of the stream is not passed on; the rest of the block is
        // silent.
        if (got <= 0) break;
        spread(buffer.data(), got, done, count, buffers);
        done += got;
    }
    zero(count, buffers, done, frames - done);
    position.store(from - start + done, std::memory_order_release);
    // The refill buffer served as scratch space, so frames counted as available would no longer be
    // the right ones.
    emptyBuffer();
}

// Reads kRefillFrames at a time and serves blocks from the buffer; readIndex and available carry
// the rest over to the next call. After a refill of 1000 frames and a block of 256, 744 remain
// from index 256.
void AStreamRenderer::fillFromRefills(int32 frames, int16 count, float** buffers)
{
    int32 done = 0;
    // A loop that comes back without a frame read would spin for ever.
    bool progressSinceRestart = true;
    while (done < frames)
    {
        int64 at = position.load(std::memory_order_relaxed);
        bool ended = at >= length;
        if (!ended && available <= 0)
        {
            reads.fetch_add(1, std::memory_order_relaxed);
            const int32 got = accessor->readFrames(kRefillFrames, buffer.data());
            readIndex = 0;
            available = got > 0 ? got : 0;
            // A refill without frames ends the section even if its length promised more.
            ended = available == 0;
        }
        if (!ended)
        {
            // The smallest of three limits: room in the block, frames left in the section and
            // frames left in the buffer.
            const int32 take =
                static_cast<int32>(std::min<int64>(std::min<int64>(frames - done, length - at), available));
            spread(buffer.data() + static_cast<size_t>(readIndex) * static_cast<size_t>(sourceChannels), take,
                   done, count, buffers);
            done += take;
            readIndex += take;
            available -= take;
            at += take;
            position.store(at, std::memory_order_release);
            progressSinceRestart = true;
            ended = at >= length;
        }
        if (!ended) continue;
        if (hasFlag(kLoop) && progressSinceRestart)
        {
            // Three things go back together: the position, the buffer, which may hold frames from
            // past the section's end, and the accessor.
            position.store(0, std::memory_order_release);
            emptyBuffer();
            accessor->setPosition(start);
            progressSinceRestart = false;
            continue;
        }
        setFlag(kFinished, true);
        break;
    }
    zero(count, buffers, done, frames - done);
}

// ---------------------------------------------------------------------------
// QEBOutputRenderer

QEBOutputRenderer::QEBOutputRenderer(Veltraxon::IAudioPlaylist* list, int64 sectionStart, int64 sectionLength,
                                     CmObject* owner)
    : QEBRenderer(sectionStart, sectionLength, owner), playlist(list), reader(list)
{
    if (!playlist) return;
    playlist->addRef();
    // The whole list once, by stepping on from each segment: its end and its
    // widest stream.
    int32 widest = 0;
    // Ends when the playlist answers null, so the list has to be finite.
    PAudioSegment* segment = playlist->getEventAt(0.0, nullptr);
    while (segment)
    {
        duration = std::max(duration, segment->getEnd());
        if (AudioStream* stream = segment->getStream(); stream && stream->getChannels() > widest)
        {
            widest = stream->getChannels();
            stream->getSpeakerArrangement(ownArrangement);
            if (ownArrangement.getSpeakerCount() != widest) ownArrangement.setChannelCount(widest);
        }
        // Asked for before the current segment is released, because the playlist still needs that
        // one as its previous.
        PAudioSegment* next = playlist->getEventAt(segment->getEnd(), segment);
        segment->releaseRef();
        segment = next;
    }
    // No length means up to the end of the last segment: 10 seconds at 48000 Hz from sample 48000
    // leave 432000. A start past the end gives 0.
    if (length <= 0) length = std::max<int64>(0, samples(duration) - start);
}

QEBOutputRenderer::~QEBOutputRenderer()
{
    // Done while the playlist is still held, since the reader itself keeps only a plain pointer to
    // it.
    reader.forgetAllBut(nullptr);
    if (playlist) playlist->release();
}

// Widens the section like AStreamRenderer::seek(), but has no buffer to empty, as the reader is
// given its range anew with each call.
void QEBOutputRenderer::seek(int64 sample)
{
    std::lock_guard<std::mutex> hold(lock);
    if (hasFlag(kSynced) || sample > start + length) return;
    if (sample < start)
    {
        length += start - sample;
        start = sample;
    }
    position.store(sample - start, std::memory_order_release);
    if (sample < start + length) setFlag(kFinished, false);
}

bool QEBOutputRenderer::getArrangement(ASpeakerArrangement& out)
{
    out.assign(ownArrangement);
    return ownArrangement.getSpeakerCount() > 0;
}

bool QEBOutputRenderer::fill(int64 from, int64 to, int16 count, float** buffers)
{
    if (!playlist || count < 1 || !buffers) return false;
    const int32 frames = static_cast<int32>(std::max<int64>(0, to - from));
    std::lock_guard<std::mutex> hold(lock);
    // The attached output decides the width, or without one the widest stream of the list; a block
    // of any other width is refused.
    const int32 speakers =
        arrangement.getSpeakerCount() > 0 ? arrangement.getSpeakerCount() : ownArrangement.getSpeakerCount();
    if (count != speakers) return false;
    if (hasFlag(kSynced))
    {
        if (from > start + length)
        {
            zero(count, buffers, 0, frames);
            return true;
        }
        const int64 end = std::min(to, start + length);
        const int32 wanted = static_cast<int32>(std::max<int64>(0, end - from));
        reader.render(from, from + wanted, count, buffers, 0);
        zero(count, buffers, wanted, frames - wanted);
        // A block that ends before the section would give a negative position and reports 0.
        position.store(std::max<int64>(0, from - start + wanted), std::memory_order_release);
        return true;
    }
    if (length <= 0) setFlag(kFinished, true);
    int32 done = 0;
    // A loop that comes back without a frame played would spin for ever.
    bool progressSinceRestart = true;
    while (!isFinished() && done < frames)
    {
        int64 at = position.load(std::memory_order_relaxed);
        if (at < length)
        {
            // A block may span the loop point: at 900 of 1000 with 256 frames wanted, the first
            // pass renders 100 and the next, from 0, the other 156, leaving the position at 156.
            const int32 take = static_cast<int32>(std::min<int64>(frames - done, length - at));
            reader.render(start + at, start + at + take, count, buffers, done);
            done += take;
            at += take;
            position.store(at, std::memory_order_release);
            progressSinceRestart = true;
        }
        if (at < length) continue;
        if (hasFlag(kLoop) && progressSinceRestart)
        {
            position.store(0, std::memory_order_release);
            progressSinceRestart = false;
            continue;
        }
        setFlag(kFinished, true);
    }
    zero(count, buffers, done, frames - done);
    return true;
}

// ---------------------------------------------------------------------------
// QebPlaylistReader

QebPlaylistReader::QebPlaylistReader(Veltraxon::IAudioPlaylist* list, double readRate) : playlist(list)
{
    // A given rate wins over the engine's; with neither, the member keeps its initial value. The
    // playlist is not retained, so the owner has to keep it alive as long as the reader is used.
    if (readRate > 0.0)
        rate = readRate;
    else if (const double engineRate = EngineAudioSettings::getSampleRate(); engineRate > 0.0)
        rate = engineRate;
}

QebPlaylistReader::~QebPlaylistReader()
{
    forgetAllBut(nullptr);
}

// Null drops every reader, since an entry always has a segment.
void QebPlaylistReader::forgetAllBut(const PAudioSegment* kept)
{
    std::erase_if(readers,
                  [kept](Reader& reader)
                  {
                      if (reader.segment == kept) return false;
                      // The accessor goes before the segment whose stream it reads.
                      reader.accessor->releaseRef();
                      reader.segment->releaseRef();
                      return true;
                  });
}

int64 QebPlaylistReader::samples(double seconds) const
{
    return static_cast<int64>(std::llround(seconds * rate));
}

// Fills the range completely, segment by segment, with silence in the gaps. For samples 0 to 256
// and a segment over 100 to 200, it writes 100 silent samples, 100 of audio and, if no other
// segment follows, 56 more silent ones.
void QebPlaylistReader::render(int64 from, int64 to, int16 count, float** buffers, int32 outOffset)
{
    if (!playlist)
    {
        zero(count, buffers, outOffset, static_cast<int32>(std::max<int64>(0, to - from)));
        return;
    }
    int64 at = from;
    PAudioSegment* previous = nullptr;
    while (at < to)
    {
        // Asked at the sample's centre, as the track's loader asks: a segment
        // ending on this sample's start would be answered again otherwise.
        PAudioSegment* segment = playlist->getEventAt((static_cast<double>(at) + 0.5) / rate, previous);
        // Compared while the old reference is still held, so a new segment cannot have taken over
        // the old one's address.
        const bool same = segment && segment == previous;
        if (previous) previous->releaseRef();
        // The reference just received is kept for the next question; the release after the loop
        // covers every way out.
        previous = segment;
        if (!segment) break;
        const int64 segmentStart = samples(segment->getStart());
        const int64 segmentEnd = samples(segment->getEnd());
        // Belongs to a later block; the silence after the loop fills the rest of this one.
        if (segmentStart >= to) break;
        if (segmentEnd <= at)
        {
            // Passed over; a playlist that answers it again has nothing more.
            if (same) break;
            // The sample stays the same, but this segment is now the previous one, which lets the
            // playlist step on.
            continue;
        }
        if (segmentStart > at)
        {
            zero(count, buffers, outOffset + static_cast<int32>(at - from),
                 static_cast<int32>(segmentStart - at));
            at = segmentStart;
        }
        const int64 frames = std::min(segmentEnd, to) - at;
        // Segment offset plus the distance already into the segment: with offset 500 and start
        // 1000, sample 1200 reads stream frame 700.
        readSegment(*segment, samples(segment->getOffset()) + (at - segmentStart), frames, count, buffers,
                    outOffset + static_cast<int32>(at - from));
        at += frames;
    }
    if (previous) previous->releaseRef();
    zero(count, buffers, outOffset + static_cast<int32>(at - from), static_cast<int32>(to - at));
}

// One accessor per segment, kept across blocks until forgetAllBut() drops it. The segment is
// retained because its address is the key and must not be reused while the entry exists. Null if
// the segment has no stream.
AudioAccessor* QebPlaylistReader::accessorFor(PAudioSegment& segment)
{
    for (const Reader& reader : readers)
        if (reader.segment == &segment) return reader.accessor;
    AudioStream* stream = segment.getStream();
    if (!stream) return nullptr;
    auto* made = new AudioAccessor(stream, AudioCoding::kRead | AudioCoding::kPassOn, 1);
    made->setSampleSize(32);
    made->setSampleFormat(AudioCoding::kFloat);
    made->setFrameFormat(AudioCoding::kInterleaved);
    segment.retain();
    readers.push_back({&segment, made});
    return made;
}

// Writes the given number of frames whatever happens; what cannot be read becomes silence.
void QebPlaylistReader::readSegment(PAudioSegment& segment, int64 frame, int64 frames, int16 count,
                                    float** buffers, int32 outOffset)
{
    AudioAccessor* accessor = accessorFor(segment);
    // Zero channels stand for an unreadable segment: both steps below are skipped and the last
    // line silences the whole stretch.
    const int32 channels = accessor && accessor->isValid() ? std::max<int32>(1, accessor->getChannels()) : 0;
    int64 done = 0;
    if (channels > 0 && frame < 0)
    {
        // An offset before the stream's start: silence up to it.
        done = std::min(-frame, frames);
        zero(count, buffers, outOffset, static_cast<int32>(done));
    }
    if (channels > 0 && done < frames && accessor->setPosition(frame + done) >= 0)
    {
        accessor->setVolume(segment.getVolume());
        scratch.resize(static_cast<size_t>(kReadFrames) * static_cast<size_t>(channels));
        while (done < frames)
        {
            const auto step = static_cast<int32>(std::min<int64>(kReadFrames, frames - done));
            const int32 got = accessor->readFrames(step, scratch.data());
            if (got <= 0) break;
            for (int16 c = 0; c < count; ++c)
            {
                float* out = buffers[c];
                if (!out) continue;
                out += outOffset + done;
                // A mono segment sounds on every output.
                const int32 source = channels == 1 ? 0 : c;
                // Outputs beyond the segment's channels are cleared, not skipped, or they would
                // keep what the buffer held before.
                if (source >= channels)
                {
                    std::memset(out, 0, static_cast<size_t>(got) * sizeof(float));
                    continue;
                }
                for (int32 f = 0; f < got; ++f)
                    out[f] = scratch[static_cast<size_t>(f) * static_cast<size_t>(channels) + source];
            }
            done += got;
        }
    }
    zero(count, buffers, outOffset + static_cast<int32>(done), static_cast<int32>(frames - done));
}

// ---------------------------------------------------------------------------
// createRenderer

QEBRenderer* createRenderer(CmObject* previewer, CmObject* media, int64 start, int64 length,
                            bool matchEngineRate)
{
    if (!media) return nullptr;
    AudioStream* stream = nullptr;
    // A clip is played through its cluster. Only media that yields no stream is asked for a
    // playlist.
    if (media->isA("PAudioClip")) stream = static_cast<PAudioClip*>(media)->getCluster();
    if (!stream && media->isA("AudioStream")) stream = static_cast<AudioStream*>(media);
    if (!stream)
    {
        Veltraxon::IAudioPlaylist* playlist = nullptr;
        if (media->queryInterface(Veltraxon::IAudioPlaylist::iid, reinterpret_cast<void**>(&playlist)) !=
                Veltraxon::kResultOk ||
            !playlist)
            return nullptr;
        auto* made = new QEBOutputRenderer(playlist, start, length, previewer);
        // The renderer took its own reference in its constructor, so the one from queryInterface()
        // is given back.
        playlist->release();
        return made;
    }
    if (!stream->isValid()) return nullptr;
    if (stream->isA("AudioCluster"))
    {
        auto* cluster = static_cast<AudioCluster*>(stream);
        // A cluster that is just one whole stream, from frame 0 to its full length, is replaced by
        // that stream, so the steps below ask the stream itself for its file.
        if (cluster->countSegments() == 1)
            if (AClusterSegment* segment = cluster->getSegment(0))
                if (AudioStream* whole = segment->getStream(); whole && segment->getStart() == 0 &&
                                                               segment->getOffset() == 0 &&
                                                               segment->getLength() == whole->getFrameCount())
                    stream = whole;
    }
    if (auto* owner = dynamic_cast<PAudioPreviewer*>(previewer); owner && owner->isContextMode())
    {
        // The context renderer sets its own section, so start, length and matchEngineRate have no
        // effect on it.
        if (QebContextPreviewPlaylist* context = QebContextPreviewPlaylist::create(previewer, stream))
            return context;
        // The stream cannot follow the project, so the previewer leaves context mode to agree with
        // the plain renderer it gets.
        owner->clearContextMode();
    }
    return new AStreamRenderer(stream, start, length, previewer, matchEngineRate);
}
