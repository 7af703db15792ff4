/*
 * Presents an edited recording as one continuous stream: a list of segments laid end to end, each
 * a run of frames from some stream or, with no stream, silence. Edits rewrite this list and leave
 * sample data alone; they count on segments that start at 0 and follow each other without gaps.
 * Segments point at their streams without counting them, so the substream list has to hold
 * whatever a segment names. The first substream answers for the format of the whole. An access
 * stream opens accessors on the substreams and turns cluster positions into stream positions,
 * walking its own copy of the segments or, when opened for writing, the live list.
 */
#include "audio/streams/audiocluster.h"

#include "audio/events/paudiosegment.h"
#include "audio/files/audiofile.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/files/fpath.h"
#include "base/streams/fstream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

CM_IMPLEMENT_CLASS(AClusterSegment, CmObject, 0);
CM_IMPLEMENT_CLASS(AudioCluster, AudioStream, 0);

// ---------------------------------------------------------------------------
// Segments

bool AClusterSegment::contains(const AClusterSegment& other) const
{
    // Shared edges count here, unlike in liesInside: a segment over frames 0 to 99 contains
    // another over 0 to 99, but neither lies inside the other.
    return start <= other.start && getLast() >= other.getLast();
}

bool AClusterSegment::liesInside(const AClusterSegment& other) const
{
    return start > other.start && getLast() < other.getLast();
}

// Called on the range being cut out, with `other` as the segment it cuts. The piece keeps the
// segment's offset and start and ends where the range begins; the caller must make sure that the
// range starts inside the segment, or the length comes out zero or negative.
AClusterSegment* AClusterSegment::headBefore(const AClusterSegment& other) const
{
    return new AClusterSegment(other.stream, other.offset, other.start, start - other.start);
}

// The counterpart of headBefore for what follows the range. With a range of 20 to 49 in a segment
// of offset 0, start 0 and length 100, `end` is 50 and `rest` is 50, so the tail gets offset 50,
// start 50 and length 50. It still stands at its old place; closing the hole is up to the caller.
AClusterSegment* AClusterSegment::tailAfter(const AClusterSegment& other) const
{
    const int64 end = start + length;
    const int64 rest = other.start + other.length - end;
    return new AClusterSegment(other.stream, other.length - rest + other.offset, end, rest);
}

// The order stream, offset, length, start is the record's layout, and readBinary must follow it
// exactly. A silent segment writes a null object in the stream's place.
bool AClusterSegment::writeBinary(FArchive& archive)
{
    FStream* out = archive.getStream();
    if (!out) return false;
    archive.writeObject(stream);
    out->writeInt64(offset);
    out->writeInt64(length);
    out->writeInt64(start);
    return archive.getError() == 0;
}

bool AClusterSegment::readBinary(FArchive& archive)
{
    FStream* in = archive.getStream();
    if (!in) return false;
    stream = nullptr;
    if (CmObject* read = archive.readObject("AudioStream"))
    {
        // Not counted: the archive keeps the reference until it ends, and the
        // cluster that reads this segment holds the stream in its list.
        stream = static_cast<AudioStream*>(read);
        if (!archive.keepObject(read)) read->releaseRef();
    }
    if (!in->readInt64(offset) || !in->readInt64(length) || !in->readInt64(start)) return false;
    return archive.getError() == 0;
}

bool AClusterSegment::storeAttributes(FAttributes& list)
{
    // Silence is stored by leaving the stream out, and restoreAttributes takes a missing stream as
    // silence again.
    if (stream) list.setObject("Stream", stream, 2);
    list.setInt64("Offset", offset);
    list.setInt64("Length", length);
    list.setInt64("Start", start);
    return true;
}

bool AClusterSegment::restoreAttributes(FAttributes& list)
{
    stream = nullptr;
    // The list (or the cluster restoring this segment) keeps it alive.
    if (CmObject* read = list.getXmlObject("Stream", "AudioStream")) stream = static_cast<AudioStream*>(read);
    if (!list.getInt64("Offset", offset) || !list.getInt64("Length", length)) return false;
    return list.getInt64("Start", start);
}

// ---------------------------------------------------------------------------
// The cluster

namespace
{

// Unsigned 8-bit samples rest at the middle of their range, 128; the other codings are filled with
// zero bytes. One byte value is enough, since the callers fill whole frames with memset.
inline uint8 silenceByteOf(AudioStream* stream)
{
    return stream && stream->getSampleFormat() == AudioCoding::kUnsigned && stream->getSampleSize() == 8 ? 128
                                                                                                         : 0;
}

} // namespace

AudioCluster::AudioCluster()
{
    // With ownership 2 the list takes a reference of its own to each stream, so the caller keeps
    // its own. With 1 the segment list takes over the creation reference, which is why new
    // segments are appended without a release.
    substreams.ownership = 2;
    segments.ownership = 1;
}

AudioCluster::AudioCluster(AudioStream* stream) : AudioCluster()
{
    // A null stream leaves a cluster with neither substreams nor segments, which the format
    // getters answer from the base class.
    if (!stream) return;
    substreams.append(stream);
    segments.append(new AClusterSegment(stream, 0, 0, stream->getFrameCount()));
}

// A new file gets one segment of length 0 rather than none, because
// AudioClusterAccessStream::write needs a last segment to extend.
AudioCluster::AudioCluster(FPath* path, bool newFile) : AudioCluster()
{
    auto* file = new AudioFile(path, newFile);
    substreams.ownership = 1; // the creation reference becomes the list's
    substreams.append(file);
    substreams.ownership = 2;
    segments.append(new AClusterSegment(file, 0, 0, newFile ? 0 : file->getFrameCount()));
}

AudioCluster::AudioCluster(const AudioCluster& other) : AudioStream(other)
{
    // This constructor starts from the base's copy constructor and not from the default one, so
    // the ownership modes have to be set here before copyFrom appends anything.
    substreams.ownership = 2;
    segments.ownership = 1;
    copyFrom(other);
}

AudioCluster::~AudioCluster()
{
    removeAll();
}

// Segments go first: they hold bare pointers to streams that the substream list may be the last to
// keep alive.
void AudioCluster::removeAll()
{
    segments.removeAll();
    substreams.removeAll();
}

// Streams are shared with the other cluster while segments are duplicated, so later edits of
// either list leave the other alone. The self check matters, since removeAll would otherwise empty
// the source before it is read.
bool AudioCluster::copyFrom(const AudioCluster& other)
{
    if (&other == this) return true;
    removeAll();
    for (int32 i = 0; i < other.substreams.count(); ++i)
        substreams.append(other.substreams.at(i));
    for (int32 i = 0; i < other.segments.count(); ++i)
        segments.append(new AClusterSegment(*other.getSegment(i)));
    return true;
}

AudioStream* AudioCluster::primary() const
{
    return substreams.isEmpty() ? nullptr : static_cast<AudioStream*>(substreams.at(0));
}

// Keeps each stream in the list once and ignores null, so silent segments can be passed through
// without a check.
void AudioCluster::addSubstream(AudioStream* stream)
{
    if (stream && !substreams.containsIdentical(stream)) substreams.append(stream);
}

int32 AudioCluster::indexOfSegment(const AClusterSegment* segment) const
{
    for (int32 i = 0; i < segments.count(); ++i)
        if (segments.at(i) == segment) return i;
    return -1;
}

bool AudioCluster::moveToFront(AudioStream* stream)
{
    if (!stream || !substreams.containsIdentical(stream)) return false;
    // The list's reference may be the last one, so the stream is held across its removal and
    // reinsertion.
    stream->retain();
    substreams.remove(stream);
    substreams.prepend(stream);
    stream->releaseRef();
    return true;
}

// Gives the first substream only if that is an audio file; a file further back in the list is
// found by getAudioFileAt alone.
AudioFile* AudioCluster::getAudioFile()
{
    AudioStream* first = primary();
    return first && first->isA("AudioFile") ? static_cast<AudioFile*>(first) : nullptr;
}

// `index` counts audio files and not list places. It goes down only when the class test has
// passed, so with a non-file stream first and two files after it, index 1 gives the second file,
// at list place 2.
AudioFile* AudioCluster::getAudioFileAt(int32 index)
{
    for (int32 i = 0; i < substreams.count(); ++i)
    {
        auto* stream = static_cast<AudioStream*>(substreams.at(i));
        if (stream->isA("AudioFile") && index-- == 0) return static_cast<AudioFile*>(stream);
    }
    return nullptr;
}

int32 AudioCluster::countAudioFiles()
{
    int32 files = 0;
    for (int32 i = 0; i < substreams.count(); ++i)
        if (substreams.at(i)->isTypeOf("AudioFile")) ++files;
    return files;
}

// True when the cluster adds nothing to its file: one segment from offset 0 over the file's full
// length, or no segments and an empty file. A cluster without a primary file counts as whole as
// long as it has at most one segment.
bool AudioCluster::isWholeFile()
{
    AudioFile* file = getAudioFile();
    if (segments.count() > 1) return false;
    if (segments.count() == 1)
    {
        AClusterSegment* only = getSegment(0);
        if (!file) return true;
        if (only->getStream() != file) return false;
        return only->getOffset() == 0 && only->getLength() == file->getFrameCount();
    }
    return !file || file->getFrameCount() == 0;
}

// Returns true only when it changed the length, so the result tells a caller whether anything has
// to be refreshed.
bool AudioCluster::syncLengthWithFile()
{
    AudioFile* file = getAudioFile();
    if (segments.isEmpty() || !file) return false;
    AClusterSegment* first = getSegment(0);
    const int64 frames = file->getFrameCount();
    if (first->getLength() == frames) return false;
    first->setLength(frames);
    return true;
}

// Checks that segments stay within their streams; a null `stream` checks them all, and silent
// segments always pass. With several segments an overrun is a failure, since shortening one would
// leave a gap before the next. A lone segment is shortened instead: with offset 100 and length 500
// on a stream of 400 frames it becomes 300 long, while a stream of 80 frames fails because even
// the offset lies past the end.
bool AudioCluster::validateStream(AudioStream* stream)
{
    for (int32 i = 0; i < segments.count(); ++i)
    {
        AClusterSegment* segment = getSegment(i);
        if (!segment->getStream() || (stream && segment->getStream() != stream)) continue;
        const int64 frames = segment->getStream()->getFrameCount();
        if (segment->getOffset() + segment->getLength() <= frames) continue;
        if (segments.count() != 1) return false;
        // A single segment follows a file that became shorter.
        if (frames - segment->getOffset() < 0) return false;
        segment->setLength(frames - segment->getOffset());
    }
    return true;
}

// With a single segment one invalid substream is enough to fail, used or not. With any other
// number of segments an invalid stream counts only if a segment draws on it. The final
// validateStream may shorten a lone segment, so this query can change the cluster.
bool AudioCluster::isValid()
{
    for (int32 i = 0; i < substreams.count(); ++i)
    {
        auto* stream = static_cast<AudioStream*>(substreams.at(i));
        if (stream->isValid()) continue;
        if (segments.count() == 1) return false;
        for (int32 k = 0; k < segments.count(); ++k)
            if (getSegment(k)->getStream() == stream) return false;
    }
    return validateStream(nullptr);
}

bool AudioCluster::validateFile(int32 index)
{
    AudioFile* file = getAudioFileAt(index);
    if (!file || !file->isValid()) return false;
    return validateStream(file);
}

bool AudioCluster::removeUnusedStreams()
{
    // Goes backwards so that a removal does not shift the places still to be visited, and stops
    // before index 0 because the primary stream defines the cluster's format even when no segment
    // uses it. Streams that are not audio files stay too.
    for (int32 i = substreams.count() - 1; i >= 1; --i)
    {
        auto* stream = static_cast<AudioStream*>(substreams.at(i));
        if (!stream->isA("AudioFile")) continue;
        bool used = false;
        for (int32 k = 0; k < segments.count() && !used; ++k)
            used = getSegment(k)->getStream() == stream;
        if (!used) substreams.removeAt(i);
    }
    return true;
}

// Finds the stream segment at a position, passing over silence: a position within a silent segment
// gives the next segment that has a stream. Zero and negative positions give the first one, and a
// position past the end gives null.
AClusterSegment* AudioCluster::segmentAt(int64 position)
{
    for (int32 i = 0; i < segments.count(); ++i)
    {
        AClusterSegment* segment = getSegment(i);
        if (!segment->getStream()) continue;
        if (position <= 0 || segment->getLast() >= position) return segment;
    }
    return nullptr;
}

AClusterSegment* AudioCluster::nextStreamSegment(AClusterSegment* segment)
{
    if (!segment) return nullptr;
    const int32 index = indexOfSegment(segment);
    if (index < 0) return nullptr;
    for (int32 i = index + 1; i < segments.count(); ++i)
        if (getSegment(i)->getStream()) return getSegment(i);
    return nullptr;
}

// Collects the segments touching `from` to `to`, where `to` is inclusive: a segment starting
// exactly at `to` is still taken. The walk stops at the first one starting later, which relies on
// the list being in time order.
void AudioCluster::collectSegments(CmContainer& out, int64 from, int64 to)
{
    bool started = false;
    for (int32 i = 0; i < segments.count(); ++i)
    {
        AClusterSegment* segment = getSegment(i);
        if (!started && segment->getEnd() <= from) continue;
        started = true;
        if (segment->getStart() > to) break;
        out.add(segment);
    }
}

// ----- Stream answers -----

FPath* AudioCluster::getPath()
{
    AudioStream* first = primary();
    return first ? first->getPath() : nullptr;
}

bool AudioCluster::setPath(FPath* path)
{
    AudioFile* file = getAudioFile();
    if (!file) return true;
    // A whole-file cluster whose file could not be used gets its length from the file found at the
    // new path. In the other cases the segments are kept, since they may describe an edit that the
    // new file's length must not overwrite.
    if (isWholeFile() && !file->isValid())
    {
        file->setPath(path);
        if (file->isValid() && !segments.isEmpty()) getSegment(0)->setLength(file->getFrameCount());
        return true;
    }
    file->setPath(path);
    return true;
}

void AudioCluster::setWriting(bool writing)
{
    if (AudioFile* file = getAudioFile()) file->setWriting(writing);
}

bool AudioCluster::isWriting()
{
    AudioFile* file = getAudioFile();
    return file && file->isWriting();
}

bool AudioCluster::deleteFiles()
{
    // A failed deletion does not stop the loop; the remaining files are still tried and the
    // failure is only reported at the end.
    bool all = true;
    for (int32 i = 0; i < substreams.count(); ++i)
    {
        auto* stream = static_cast<AudioStream*>(substreams.at(i));
        if (stream->isA("AudioFile") && !stream->deleteFiles()) all = false;
    }
    return all;
}

// A cluster of several segments cannot be written like a plain file, whatever its files allow;
// AudioClusterAccessStream::setPosition keeps to the same limit.
bool AudioCluster::isWriteProtected()
{
    if (segments.count() > 1) return true;
    AudioFile* file = getAudioFile();
    return file && file->isWriteProtected();
}

// Like the other format getters below, this asks the first substream and falls back to the base
// class when there is none. Changing the order of substreams, as moveToFront does, can therefore
// change the format of the whole cluster.
int32 AudioCluster::getFrameFormat()
{
    AudioStream* first = primary();
    return first ? first->getFrameFormat() : AudioStream::getFrameFormat();
}

int32 AudioCluster::getFrameSize()
{
    AudioStream* first = primary();
    return first ? first->getFrameSize() : AudioStream::getFrameSize();
}

int32 AudioCluster::getByteOrder()
{
    AudioStream* first = primary();
    return first ? first->getByteOrder() : AudioStream::getByteOrder();
}

int32 AudioCluster::getChannels()
{
    AudioStream* first = primary();
    return first ? first->getChannels() : AudioStream::getChannels();
}

bool AudioCluster::getSpeakerArrangement(ASpeakerArrangement& out)
{
    AudioStream* first = primary();
    return first ? first->getSpeakerArrangement(out) : AudioStream::getSpeakerArrangement(out);
}

float AudioCluster::getSampleRate()
{
    AudioStream* first = primary();
    return first ? first->getSampleRate() : AudioStream::getSampleRate();
}

int32 AudioCluster::getSampleFormat()
{
    AudioStream* first = primary();
    return first ? first->getSampleFormat() : AudioStream::getSampleFormat();
}

int32 AudioCluster::getSampleSize()
{
    AudioStream* first = primary();
    return first ? first->getSampleSize() : AudioStream::getSampleSize();
}

// Adds up lengths, silence included. This equals the end of the last segment only while the list
// starts at 0 and has no gaps, and insertRange uses it as that end.
int64 AudioCluster::getFrameCount()
{
    int64 frames = 0;
    for (int32 i = 0; i < segments.count(); ++i)
        frames += getSegment(i)->getLength();
    return frames;
}

// Works only for a cluster of exactly one substream, whose own access stream is wrapped. The
// accessor is told to own that access stream and is in turn handed to the cluster's access stream.
AudioAccessStream* AudioCluster::createAccessStream(int32 mode)
{
    if (substreams.count() != 1) return nullptr;
    AudioAccessStream* access = primary()->createAccessStream(mode);
    if (!access) return nullptr;
    auto* accessor = new AudioAccessor(access, 1, true);
    return new AudioClusterAccessStream(this, accessor);
}

AudioAccessStream* AudioCluster::openAccessStream(int32 mode)
{
    // The constructor cannot return a failure, so it leaves no accessors when a stream that a
    // segment needs does not open; that is tested here and the useless object is destroyed.
    auto* access = new AudioClusterAccessStream(this, mode);
    if (access->hasAccessors()) return access;
    access->destroy();
    return nullptr;
}

// ----- Editing -----

AudioCluster* AudioCluster::copyRange(int64 start, int64 length)
{
    AudioStream* first = primary();
    if (!first) return nullptr;
    // Built on the primary stream so that the copy reports the same format even if none of its
    // segments comes from that stream; the full-length segment this brings along is dropped at
    // once.
    auto* copy = new AudioCluster(first);
    copy->segments.removeAll();
    int64 silence = 0;
    if (start < 0)
    {
        // Frames before 0 become leading silence. With start -10 and length 30 the copy opens with
        // 10 silent frames, and the 20 frames from position 0 are placed at 10.
        silence = -start;
        copy->segments.append(new AClusterSegment(nullptr, 0, 0, silence));
        length -= silence;
        start = 0;
    }
    int64 copied = 0;
    if (length > 0)
    {
        for (int32 i = 0; i < segments.count() && copied < length; ++i)
        {
            AClusterSegment* segment = getSegment(i);
            if (segment->getEnd() <= start + copied) continue;
            // `rel` is how far into this segment the next wanted frame lies. It is above 0 at most
            // for the first segment copied; later ones are entered at their first frame, because
            // `copied` then ends where they begin.
            const int64 rel = start + copied - segment->getStart();
            if (rel < 0) break; // a gap in the list: nothing more lines up
            const int64 n = std::min(segment->getLength() - rel, length - copied);
            if (n <= 0) continue;
            copy->segments.append(
                new AClusterSegment(segment->getStream(), rel + segment->getOffset(), silence + copied, n));
            copy->addSubstream(segment->getStream());
            copied += n;
        }
    }
    if (copy->segments.isEmpty())
    {
        copy->releaseRef();
        return nullptr;
    }
    return copy;
}

bool AudioCluster::removeRange(int64 start, int64 length)
{
    // Removing everything leaves one default segment and not an empty list; insertRange discards
    // that placeholder again when it finds a frame count of 0.
    if (length >= getFrameCount() && start == 0)
    {
        segments.removeAll();
        segments.append(new AClusterSegment);
        return true;
    }
    if (length <= 0) return true;
    const int64 rangeLast = start + length - 1;
    AClusterSegment* before = nullptr;
    AClusterSegment* after = nullptr;
    AClusterSegment* split = nullptr;
    CmLinkedList doomed; // holds, does not own
    // Sorts the segments by how they meet the range. `before` is the one that keeps its front,
    // `after` the one that keeps its back, `split` surrounds the range on both sides, and those
    // wholly covered are only noted, since removing them here would upset the loop's index.
    for (int32 i = 0; i < segments.count(); ++i)
    {
        AClusterSegment* segment = getSegment(i);
        if (segment->getEnd() == start)
        {
            before = segment;
            continue;
        }
        if (segment->getLast() < start || segment->getStart() > rangeLast) continue;
        if (segment->getStart() < start && segment->getLast() > rangeLast)
        {
            split = segment;
            break;
        }
        if (segment->getStart() >= start && segment->getLast() <= rangeLast)
        {
            doomed.append(segment);
            continue;
        }
        // The first segment reaching into the range is cut at its start; the
        // one reaching past its end (possibly the same) starts later.
        if (!before) before = segment;
        after = segment;
        if (segment->getLast() >= rangeLast) break;
    }
    // Done before any index is looked up below, so that `shiftFrom` refers to the list without the
    // covered segments.
    while (!doomed.isEmpty())
        segments.remove(doomed.removeFirst());

    int32 shiftFrom = 0;
    if (split)
    {
        const AClusterSegment range(nullptr, 0, start, length);
        const int32 index = indexOfSegment(split);
        // Both pieces are computed before replaceAt takes the old segment out of the list. The
        // head keeps its place and the tail, now at index + 1, is the first to be moved forward.
        AClusterSegment* head = range.headBefore(*split);
        AClusterSegment* tail = range.tailAfter(*split);
        segments.replaceAt(index, tail);
        segments.insertAt(index, head);
        shiftFrom = index + 1;
    }
    else if (start == 0 && after)
    {
        // At start 0 the same segment may be both `before` and `after`, and only its front goes.
        // Removing 30 frames from a segment over 0 to 99 with offset 0 gives start 30, offset 30
        // and length 70; the shift below then brings the start back to 0.
        const int64 cut = length - after->getStart();
        after->setStart(length);
        after->setOffset(after->getOffset() + cut);
        after->setLength(after->getLength() - cut);
        shiftFrom = 0;
    }
    else
    {
        if (before)
        {
            shiftFrom = indexOfSegment(before) + 1;
            if (before->getEnd() > start) before->setLength(start - before->getStart());
        }
        if (after && after != before && after->getStart() >= start && after->getStart() <= rangeLast)
        {
            // Example for a range across segments: A at 0, B at 100 and C at 200, each 100 long
            // with offset 0, lose 200 frames from 50. A is cut to 50 and B is gone. For C `cut` is
            // 50, so it gets start 250, offset 50 and length 50, and the shift puts it at 50,
            // right behind A.
            const int64 cut = start + length - after->getStart();
            after->setStart(start + length);
            after->setOffset(after->getOffset() + cut);
            after->setLength(after->getLength() - cut);
        }
    }
    // Closes the hole. Trimmed segments were given starts measured before the removal, so one
    // subtraction of `length` is right for all that follow the cut.
    for (int32 i = shiftFrom; i < segments.count(); ++i)
    {
        AClusterSegment* segment = getSegment(i);
        segment->setStart(segment->getStart() - length);
    }
    mergeSegments();
    return true;
}

// Puts the first `length` frames of `source`, or silence for null, before frame `start` and moves
// the rest back. A source shorter than `length` is refused. A start past the end is allowed and
// filled up with silence.
bool AudioCluster::insertRange(int64 start, int64 length, AudioStream* source)
{
    if (source && source->getFrameCount() < length) return false;
    if (length <= 0 || start < 0) return false;
    CmLinkedList inserted;
    inserted.ownership = 1;
    if (!source)
        inserted.append(new AClusterSegment(nullptr, 0, start, length));
    else if (!source->isA("AudioCluster"))
    {
        inserted.append(new AClusterSegment(source, 0, start, length));
        addSubstream(source);
    }
    else
    {
        // Another cluster is taken apart into copies of its segments, so clusters do not nest and
        // its streams are added to this one. The last piece is shortened to fit: from segments of
        // 60 and 60 frames with length 100, the second is cut to 40.
        auto* other = static_cast<AudioCluster*>(source);
        int64 taken = 0;
        for (int32 i = 0; i < other->segments.count() && taken < length; ++i)
        {
            auto* copy = new AClusterSegment(*other->getSegment(i));
            copy->setStart(copy->getStart() + start);
            if (taken + copy->getLength() > length) copy->setLength(length - taken);
            taken += copy->getLength();
            addSubstream(copy->getStream());
            inserted.append(copy);
        }
    }

    const int64 last = getFrameCount() - 1;
    if (last < start)
    {
        // A frame count of 0 means that the list holds at most empty placeholders, which must not
        // stay ahead of the new segments.
        if (last == -1) segments.removeAll();
        // Bridges the distance with silence to keep the list free of gaps. With 100 frames present
        // and a start of 150, `last` is 99 and the filler begins at 100 and is 50 long.
        if (start > last + 1) segments.append(new AClusterSegment(nullptr, 0, last + 1, start - last - 1));
        while (!inserted.isEmpty())
            segments.append(inserted.removeFirst());
        return true;
    }

    const int64 rangeLast = start + length - 1;
    int32 at = -1;
    for (int32 i = 0; i < segments.count() && at < 0; ++i)
    {
        AClusterSegment* segment = getSegment(i);
        if (start == 0)
            at = 0;
        else if (segment->getEnd() == start)
            at = i + 1;
        else if (segment->getStart() < start && start < segment->getEnd())
        {
            // A range of length 0 cuts the segment in two without losing a frame: the head ends at
            // `start` and the tail begins there. The new segments then go in between, at i + 1.
            const AClusterSegment point(nullptr, 0, start, 0);
            AClusterSegment* head = point.headBefore(*segment);
            AClusterSegment* tail = point.tailAfter(*segment);
            segments.replaceAt(i, tail);
            segments.insertAt(i, head);
            at = i + 1;
        }
        else if (segment->getLast() >= rangeLast)
            return false; // `inserted` releases the new segments
    }
    if (at < 0) return false;
    // Counted before the loop empties `inserted`, because the segments behind the new ones are
    // found by this number and moved back by `length`.
    const int32 added = inserted.count();
    int32 index = at;
    while (!inserted.isEmpty())
        segments.insertAt(index++, inserted.removeFirst());
    for (int32 i = at + added; i < segments.count(); ++i)
    {
        AClusterSegment* segment = getSegment(i);
        segment->setStart(segment->getStart() + length);
    }
    mergeSegments();
    return true;
}

// The removal closes the hole first and the insertion opens it again at the same place, so later
// material returns to its old position when both cover the same number of frames. If the insertion
// fails, the removal has already taken place.
bool AudioCluster::replaceRange(int64 start, int64 length, AudioStream* source)
{
    if (!removeRange(start, length)) return false;
    return insertRange(start, length, source);
}

AudioCluster* AudioCluster::cutToSilence(int64 start, int64 length)
{
    // The copy has to be taken before the range is replaced, as it is what the caller gets back. A
    // null copy means nothing was found in the range, and the cluster stays as it was.
    AudioCluster* copy = copyRange(start, length);
    if (!copy) return nullptr;
    auto* silence = new AudioCluster(primary());
    silence->segments.removeAll();
    silence->segments.append(new AClusterSegment(nullptr, 0, 0, length));
    const bool replaced = replaceRange(start, length, silence);
    silence->releaseRef();
    if (!replaced)
    {
        copy->releaseRef();
        return nullptr;
    }
    return copy;
}

// Tidies the list after an edit. Empty segments go, except that one is kept if it is all there is.
// Neighbours join when both are silent or when the second continues the same stream: offset 0 with
// length 50 followed by offset 50 joins, offset 60 does not. `i` stays put after a removal, since
// the next segment has moved into its place.
void AudioCluster::mergeSegments()
{
    AClusterSegment* previous = nullptr;
    for (int32 i = 0; i < segments.count();)
    {
        AClusterSegment* segment = getSegment(i);
        if (segment->getLength() <= 0 && segments.count() > 1)
        {
            segments.removeAt(i);
            continue;
        }
        if (previous && previous->getStream() == segment->getStream() &&
            (!segment->getStream() || segment->getOffset() == previous->getOffset() + previous->getLength()))
        {
            previous->setLength(previous->getLength() + segment->getLength());
            segments.removeAt(i);
            continue;
        }
        previous = segment;
        ++i;
    }
}

bool AudioCluster::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    // Nothing, or something that is no cluster, has other content.
    if (!other || !other->isA("AudioCluster")) return false;
    auto* cluster = static_cast<const AudioCluster*>(other);
    // The cast is needed only because getFrameCount is not const; it adds up lengths and changes
    // nothing.
    return sameContent(*cluster, 0, const_cast<AudioCluster*>(this)->getFrameCount(), false);
}

// Compares which source frames lie at each position, not the samples, so a stream holding only
// zeros differs from silence. With `identical` the streams must be the same objects; otherwise
// streams that call themselves equal will do. If either cluster ends before the range does, the
// answer is false.
bool AudioCluster::sameContent(const AudioCluster& other, int64 start, int64 length, bool identical) const
{
    if (start < 0)
    {
        length += start;
        if (length <= 0) return true;
        start = 0;
    }
    if (length <= 0) return true;
    const int64 end = start + length;
    int32 mine = 0, theirs = 0;
    // Resumes at the index of the last hit, which is enough because `frame` only grows.
    auto findFrom = [](const CmLinkedList& list, int64 frame, int32 from)
    {
        for (int32 i = from; i < list.count(); ++i)
            if (static_cast<AClusterSegment*>(list.at(i))->getEnd() > frame) return i;
        return list.count();
    };
    int64 frame = start;
    while (frame < end)
    {
        mine = findFrom(segments, frame, mine);
        theirs = findFrom(other.segments, frame, theirs);
        if (mine >= segments.count() || theirs >= other.segments.count()) return false;
        auto* a = static_cast<AClusterSegment*>(segments.at(mine));
        auto* b = static_cast<AClusterSegment*>(other.segments.at(theirs));
        AudioStream* sa = a->getStream();
        AudioStream* sb = b->getStream();
        if (sa || sb)
        {
            if (!sa || !sb) return false;
            if (identical ? sa != sb : !(sa == sb || sa->isEqual(sb))) return false;
            // Both sides must reach the same frame of their streams at this position; equal
            // offsets alone would not do, as the segments may start at different places.
            if (frame - a->getStart() + a->getOffset() != frame - b->getStart() + b->getOffset())
                return false;
        }
        // Jumps to the nearer segment end, so clusters that are cut differently can still match:
        // one segment of 100 frames against pieces of 40 and 60 from the same source is compared
        // at 0 and again at 40.
        frame = std::min(a->getEnd(), b->getEnd());
    }
    return true;
}

// Makes a cluster on a new file named after the primary file with a higher trailing number, in
// `folder` or next to the original. The caller receives its reference; null means that there is no
// primary file with a path, or that `folder` is no folder.
AudioCluster* AudioCluster::createNewVersion(FPath* folder, bool temporary)
{
    AudioFile* file = getAudioFile();
    FPath* filePath = file ? file->getPath() : nullptr;
    if (!filePath) return nullptr;
    FPath* path = nullptr;
    if (folder)
    {
        if (!folder->isFolder()) return nullptr;
        path = new FPath(filePath->getName().text16(), *folder, FPath::kFile);
    }
    else
        path = static_cast<FPath*>(filePath->clone());

    // Base name and trailing number of a leaf name without extension.
    auto split = [](FPath* of, std::u16string& base, int64& number, bool& hasDigits, bool& readable)
    {
        Veltraxon::String name;
        of->getBaseName(name, true);
        std::u16string text(name.text16() ? name.text16() : u"");
        std::size_t digits = text.size();
        while (digits > 0 && text[digits - 1] >= u'0' && text[digits - 1] <= u'9')
            --digits;
        base = text.substr(0, digits);
        hasDigits = digits < text.size();
        readable = false;
        number = 0;
        // 18 digits always fit an int64, so the sum below cannot overflow. A longer run of digits
        // is still cut off the base name but counts as unreadable.
        if (hasDigits && text.size() - digits <= 18)
        {
            readable = true;
            for (std::size_t i = digits; i < text.size(); ++i)
                number = number * 10 + (text[i] - u'0');
        }
    };
    std::u16string base;
    int64 trailing = 0;
    bool hasDigits = false, readable = false;
    split(filePath, base, trailing, hasDigits, readable);
    // A name without a number continues with 1, \"take7\" with 8, and one whose number is
    // unreadable with 2. Leading zeros are not kept: \"take007\" becomes \"take8\".
    int64 next = !hasDigits ? 1 : (readable ? trailing + 1 : 2);
    for (int32 i = 0; AudioFile* other = getAudioFileAt(i); ++i)
    {
        FPath* otherPath = other->getPath();
        if (!otherPath) continue;
        // With a target folder given, only files lying beside the original take part in the
        // numbering; without one, all files of the cluster do.
        if (folder && std::u16string(otherPath->getFolderPath().text16()) !=
                          std::u16string(filePath->getFolderPath().text16()))
            continue;
        std::u16string otherBase;
        int64 otherNumber = 0;
        bool otherDigits = false, otherReadable = false;
        split(otherPath, otherBase, otherNumber, otherDigits, otherReadable);
        if (!otherDigits || otherBase != base) continue;
        // Goes past the highest number in use: with \"take7\" as the primary file and \"take9\"
        // also in the cluster, the new name is \"take10\".
        next = std::max(next, otherReadable ? otherNumber + 1 : int64(1));
    }
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(next));
    std::u16string name = base;
    for (const char* c = digits; *c; ++c)
        name.push_back(static_cast<char16_t>(*c));
    // The type is read from the original path and set again after the renaming, since setName gets
    // a name without extension. makeUnique comes last so that it judges the finished name.
    const FFileType type = filePath->peekFileType();
    path->setName(reinterpret_cast<const char16*>(name.c_str()));
    path->setFileType(type);
    path->appendExtension(true);
    path->makeUnique();

    auto* made = new AudioCluster(path, true);
    path->releaseRef();
    if (AudioFile* newFile = made->getAudioFile())
    {
        if (temporary) newFile->setFileFlags(AudioFile::kTemporary);
        newFile->takeOverFormat(primary(), false);
    }
    if (!made->segments.isEmpty()) made->getSegment(0)->setLength(0);
    return made;
}

// Describes the stream segments in the range as events timed in seconds from `start`; silence
// shows up only as a gap between them. At 48000 Hz with start 48000 and length 96000, a segment
// from 72000 to 240000 with offset 24000 gives start 0.5, end 2.0 and offset 0.5.
void AudioCluster::getAudioSegments(CmContainer& out, int64 start, int64 length)
{
    out.ownership = 2;
    // A rate of zero or less would spoil the divisions below, so 1 takes its place and the times
    // come out as frame counts.
    const double rate = getSampleRate() > 0.0f ? getSampleRate() : 1.0;
    const int64 end = start + length;
    for (int32 i = 0; i < segments.count(); ++i)
    {
        AClusterSegment* segment = getSegment(i);
        if (!segment->getStream() || segment->getEnd() <= start || segment->getStart() >= end) continue;
        const int64 from = std::max(start, segment->getStart());
        const int64 to = std::min(end, segment->getEnd());
        auto* event = new PAudioSegment(segment->getStream());
        event->setStart(static_cast<double>(from - start) / rate);
        event->setEnd(static_cast<double>(to - start) / rate);
        event->setOffset(static_cast<double>(from - segment->getStart() + segment->getOffset()) / rate);
        out.add(event);
        event->releaseRef(); // `out` keeps the one reference
    }
}

// ----- Persistence -----

bool AudioCluster::writeBinary(FArchive& archive)
{
    AudioFile* file = getAudioFile();
    // The path is written ahead of the lists, as a null object if there is no primary file, and
    // readBinary steps over it in the same place.
    archive.writeObject(file ? file->getPath() : nullptr);
    substreams.writeBinary(archive);
    segments.writeBinary(archive);
    return archive.getError() == 0;
}

bool AudioCluster::readBinary(FArchive& archive)
{
    removeAll();
    if (CmObject* path = archive.readObject("FPath"))
    {
        // The path is read only to get past its record; the cluster's files come from the
        // substream list.
        if (!archive.keepObject(path)) path->releaseRef();
    }
    // A damaged path record is no path: reading goes on past it.
    else if (archive.getError() == FArchive::kLoadFailed)
        archive.clearError();
    substreams.readBinary(archive);
    substreams.ownership = 2;
    segments.readBinary(archive);
    segments.ownership = 1;
    // The lists are read as objects of any class: what is no stream or no
    // segment is dropped, since both are used as such.
    for (int32 i = substreams.count() - 1; i >= 0; --i)
        if (!substreams.at(i)->isA("AudioStream")) substreams.removeAt(i);
    for (int32 i = segments.count() - 1; i >= 0; --i)
        if (!segments.at(i)->isA("AClusterSegment")) segments.removeAt(i);
    // Every stream a segment names must be held by the list, or the segment
    // would outlive it.
    for (int32 i = 0; i < segments.count(); ++i)
    {
        AClusterSegment* segment = getSegment(i);
        if (segment->getStream() && !segment->getStream()->isA("AudioStream")) segment->setStream(nullptr);
        addSubstream(segment->getStream());
    }
    return archive.getError() == 0;
}

bool AudioCluster::storeAttributes(FAttributes& list)
{
    for (int32 i = 0; i < substreams.count(); ++i)
        list.addListObject("Substreams", substreams.at(i), false);
    for (int32 i = 0; i < segments.count(); ++i)
    {
        auto* sub = new FAttributes;
        getSegment(i)->storeAttributes(*sub);
        list.queueObject("Segments", sub);
    }
    return true;
}

bool AudioCluster::restoreAttributes(FAttributes& list)
{
    removeAll();
    const int32 stored = list.getListCount("Substreams");
    for (int32 i = 0; i < stored; ++i)
    {
        CmObject* object = list.nextListObject("Substreams", "AudioStream");
        if (!object) continue;
        // The list keeps each stream once, so a repeated one is dropped and the reference that
        // came with it given back.
        if (substreams.containsIdentical(object))
        {
            object->releaseRef();
            continue;
        }
        substreams.ownership = 0; // the handed-over reference becomes the list's
        substreams.append(object);
        substreams.ownership = 2;
    }
    while (FAttributes* sub = list.nextObject("Segments"))
    {
        // The stream first, so that the list holds it before the segment
        // gives its own reference back.
        if (CmObject* stream = sub->getXmlObject("Stream", "AudioStream"))
            addSubstream(static_cast<AudioStream*>(stream));
        AClusterSegment segment;
        segment.restoreAttributes(*sub);
        // The segment is read into a local object and copied into the list. `sub` is released only
        // afterwards, because until then it may be what keeps the stream alive.
        segments.append(new AClusterSegment(segment));
        sub->releaseRef();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Access

AudioClusterAccessStream::AudioClusterAccessStream(AudioCluster* cluster, int32 mode)
    : AudioAccessStream(cluster), writeMode((mode & AudioCoding::kWrite) != 0)
{
    accessors.ownership = 1;
    segments.ownership = 1;
    takeSegments();
    for (int32 i = 0; i < cluster->substreams.count(); ++i)
    {
        auto* sub = static_cast<AudioStream*>(cluster->substreams.at(i));
        auto* accessor = new AudioAccessor(sub, mode, 1);
        accessor->setFormatFromStream(static_cast<CmObject*>(cluster), true);
        if (accessor->isValid())
        {
            accessors.append(accessor);
            continue;
        }
        accessor->releaseRef();
        bool used = false;
        for (int32 k = 0; k < segments.count() && !used; ++k)
            used = static_cast<AClusterSegment*>(segments.at(k))->getStream() == sub;
        if (used)
        {
            // One needed stream is missing, so the whole access is given up; the empty accessor
            // list is the sign of failure that openAccessStream looks for.
            accessors.removeAll();
            return;
        }
    }
}

AudioClusterAccessStream::AudioClusterAccessStream(AudioCluster* cluster, AudioAccessor* accessor)
    : AudioAccessStream(cluster)
{
    accessors.ownership = 1;
    segments.ownership = 1;
    takeSegments();
    if (!accessor) return;
    accessor->setFormatFromStream(static_cast<CmObject*>(cluster), true);
    // Appended before the check so that the list owns the accessor in either case and removeAll
    // releases an invalid one.
    accessors.append(accessor);
    if (!accessor->isValid()) accessors.removeAll();
}

AudioClusterAccessStream::~AudioClusterAccessStream()
{
    accessors.removeAll();
    segments.removeAll();
}

// Copies the segments as they are now, so edits made to the cluster while it is being read do not
// disturb this access stream.
void AudioClusterAccessStream::takeSegments()
{
    const CmLinkedList& live = cluster()->segments;
    for (int32 i = 0; i < live.count(); ++i)
        segments.append(new AClusterSegment(*static_cast<AClusterSegment*>(live.at(i))));
}

// Takes the format from the access stream that is already open on the primary substream, and
// returns false when there is none to ask.
bool AudioClusterAccessStream::getStreamFormat(AudioStreamFormat& format)
{
    AudioStream* first = cluster() ? cluster()->primary() : nullptr;
    AudioAccessor* accessor = first ? findAccessor(first) : nullptr;
    AudioAccessStream* inner = accessor ? accessor->getAccessStream() : nullptr;
    return inner && inner->getStreamFormat(format);
}

AudioAccessor* AudioClusterAccessStream::findAccessor(AudioStream* sub)
{
    for (int32 i = 0; i < accessors.count(); ++i)
    {
        auto* accessor = static_cast<AudioAccessor*>(accessors.at(i));
        if (accessor->getStream() == sub) return accessor;
    }
    return nullptr;
}

// Gives up the accessors but keeps the segments. A later read that reaches a stream segment then
// finds no accessor and returns -1.
bool AudioClusterAccessStream::close()
{
    accessors.removeAll();
    return true;
}

// Fills the buffer from as many segments as it takes. Silent segments, gaps and everything past
// the end are written as silence and counted as delivered, so reaching the end of the cluster does
// not show in the result; a short count comes only from a last stream that ends before its segment
// does.
int32 AudioClusterAccessStream::read(int32 frames, void* buffer)
{
    AudioCluster* owner = cluster();
    AudioStream* first = owner->primary();
    const uint8 silence = silenceByteOf(owner);
    const int64 frameSize = first ? first->getFrameSize() : owner->getFrameSize();
    auto* out = static_cast<uint8*>(buffer);
    int32 delivered = 0;
    if (frames <= 0) return 0;
    if (position < 0)
    {
        // Positions before 0 are silence as well. From -10 a read of 30 frames clears 10, moves to
        // 0 and goes on with the remaining 20.
        const int32 n = static_cast<int32>(std::min<int64>(-position, frames));
        std::memset(out, silence, static_cast<std::size_t>(n * frameSize));
        out += n * frameSize;
        position += n;
        delivered = n;
        if (position < 0 || delivered == frames) return delivered;
    }

    // A writing access reads the live list, because write() extends the cluster's own segments and
    // the copy made at opening would not show the new frames.
    CmLinkedList& list = writeMode ? owner->segments : segments;
    bool endedEarly = false;
    const int32 count = list.count();
    for (int32 i = 0; i < count && delivered < frames; ++i)
    {
        auto* segment = static_cast<AClusterSegment*>(list.at(i));
        const int64 readPoint = position;
        if (readPoint > 0 && segment->getLast() < readPoint) continue;
        // `position` advances with each piece delivered, so `rel` is nonzero at most in the
        // segment where the read begins and 0 in those that follow.
        const int64 rel = readPoint - segment->getStart();
        if (rel < 0) break; // a gap: the rest is silence
        const int64 wanted = frames - delivered;
        const int32 n = static_cast<int32>(std::min(segment->getLength() - rel, wanted));
        if (n < 1) continue;
        if (!segment->getStream())
        {
            std::memset(out, silence, static_cast<std::size_t>(n * frameSize));
            out += n * frameSize;
            delivered += n;
            position += n;
            continue;
        }
        AudioAccessor* accessor = findAccessor(segment->getStream());
        if (!accessor) return -1;
        accessor->setPosition(rel + segment->getOffset());
        const int32 got = accessor->readFrames(n, out);
        if (got != n)
        {
            if (got == AudioCoding::kSubStreamFailed) return got;
            // A short read is accepted only in the last segment. Anywhere else, padding or closing
            // up would put the following material at the wrong time.
            if (i != count - 1 || got < 0) return -1;
            // The stream ended early: the segment ends where it did.
            segment->setLength(accessor->getPosition() - segment->getOffset());
            if (got > 0)
            {
                delivered += got;
                position += got;
            }
            endedEarly = true;
            break;
        }
        out += n * frameSize;
        delivered += n;
        position += n;
    }
    // Pads what no segment covered: 512 frames asked from 0 of a 300-frame cluster give 300 frames
    // and 212 of silence, and 512 is returned. A stream that ended early skips this, so that its
    // short count reaches the caller.
    if (!endedEarly && delivered < frames)
    {
        const int32 rest = frames - delivered;
        std::memset(out, silence, static_cast<std::size_t>(rest * frameSize));
        delivered += rest;
        position += rest;
    }
    return delivered;
}

// Serves a read without copying when it falls within a single stream segment. With kNotInPlace
// this stream's position has not moved, so the caller can ask read() for the same frames; that
// sets the accessor's position anew in any case.
int32 AudioClusterAccessStream::readInPlace(int32 frames, AudioBytesSink& sink)
{
    if (writeMode || frames <= 0 || position < 0) return AudioCoding::kNotInPlace;
    for (int32 i = 0, count = segments.count(); i < count; ++i)
    {
        auto* segment = static_cast<AClusterSegment*>(segments.at(i));
        if (segment->getStart() > position) break;
        if (segment->getEnd() <= position) continue;
        // Silence has no bytes lying anywhere, and a read across a segment's end would need two
        // places at once, so both are left to the copying read.
        if (position + frames > segment->getEnd() || !segment->getStream()) return AudioCoding::kNotInPlace;
        AudioAccessor* accessor = findAccessor(segment->getStream());
        const int64 at = position - segment->getStart() + segment->getOffset();
        // A stream shorter than its segment is the copying read's to handle.
        if (!accessor || at + frames > accessor->getFrameCount()) return AudioCoding::kNotInPlace;
        accessor->setPosition(at);
        const int32 got = accessor->readInPlace(frames, sink);
        if (got == frames || got == AudioCoding::kNotInPlace || got == AudioCoding::kSubStreamFailed)
        {
            if (got > 0) position += got;
            return got;
        }
        // The stream ended early, as the copying read has it.
        if (i != count - 1 || got < 0) return -1;
        segment->setLength(accessor->getPosition() - segment->getOffset());
        position += got;
        return got;
    }
    return AudioCoding::kNotInPlace;
}

// Writes at the end of the list through the first accessor; a null buffer stands for silence,
// which becomes a segment without a stream and takes no room in the file. Codes and counts below 1
// from the accessor are passed on with position and length unchanged.
int32 AudioClusterAccessStream::write(int32 frames, const void* buffer)
{
    AudioCluster* owner = cluster();
    if (owner->segments.isEmpty() || accessors.isEmpty()) return -1;
    auto* accessor = static_cast<AudioAccessor*>(accessors.at(0));
    auto* last = owner->getSegment(owner->segments.count() - 1);
    // Data and silence cannot share a segment, so a change of kind starts a new one. In a new
    // file, 100 silent frames replace the empty first segment; data after them gets a segment at
    // start 100 with the accessor's position, still 0, as its offset, so the file begins with
    // those data.
    if ((buffer && !last->getStream()) || (!buffer && last->getStream()))
    {
        if (last->getLength() == 0) owner->segments.removeAt(owner->segments.count() - 1);
        if (buffer)
            last = new AClusterSegment(accessor->getStream(), accessor->getPosition(), position, 0);
        else
            last = new AClusterSegment(nullptr, 0, position, 0);
        owner->segments.append(last);
    }
    int32 result = frames;
    if (buffer)
    {
        const int64 target = position - last->getStart() + last->getOffset();
        // Seeks only when needed and insists on landing exactly there, as frames written elsewhere
        // would not match the segment's offset.
        if (accessor->getPosition() != target && accessor->setPosition(target) != target) return -1;
        result = accessor->writeFrames(frames, buffer, false);
    }
    if (result < 1) return result;
    position += result;
    // The length only grows: writing again over frames inside the segment leaves it as it is.
    if (position - last->getStart() > last->getLength()) last->setLength(position - last->getStart());
    return result;
}

int64 AudioClusterAccessStream::setPosition(int64 newPosition)
{
    // write() works out its target from the last segment alone, so with several segments a move
    // into an earlier one would give a wrong place in the stream. The request is refused and the
    // unchanged position returned, by which the caller can tell.
    if (writeMode && newPosition != position && cluster()->segments.count() > 1) return position;
    position = newPosition;
    return position;
}
