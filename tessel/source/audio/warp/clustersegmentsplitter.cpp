/*
 * Takes playback segments from a source one at a time and cuts those that play a cluster into
 * pieces over the streams inside it. next() keeps the segment being split in current and the place
 * reached in clusterPosition, counted in the cluster's own frames, so one cluster segment can take
 * several calls. pieceAt() searches in cluster frames; next() then moves the result to project
 * time and cuts it at the segment's end. Both fields outlive a call, which is why rewind() resets
 * them along with the source.
 */
#include "audio/warp/clustersegmentsplitter.h"

#include "audio/dsp/dspmath.h"
#include "audio/events/paudiosegment.h"
#include "audio/streams/audiocluster.h"

#include <algorithm>

namespace
{

// Clusters within clusters beyond this depth are not followed (a cluster
// that reached itself would never end).
constexpr int32 kSplitterDeepest = 16;

} // namespace

ClusterSegmentSplitter::ClusterSegmentSplitter(IAudioSegmentSource* source, double sampleRate)
    : source(source), sampleRate(sampleRate)
{
}

ClusterSegmentSplitter::~ClusterSegmentSplitter()
{
    dropCurrent();
}

void ClusterSegmentSplitter::dropCurrent()
{
    if (current) current->releaseRef();
    current = nullptr;
}

void ClusterSegmentSplitter::rewind()
{
    if (source) source->rewind();
    dropCurrent();
    clusterPosition = 0;
}

bool ClusterSegmentSplitter::pieceAt(AudioCluster* cluster, int64 position, Piece& out)
{
    int64 from = position;
    for (int32 guard = 0; guard < 1 << 20; ++guard)
    {
        AClusterSegment* segment = cluster->segmentAt(from);
        if (!segment) return false;
        Piece piece{segment->getStream(), segment->getStart(), segment->getLength(), segment->getOffset()};
        bool found = true;
        for (int32 depth = 0; piece.stream && piece.stream->isA("AudioCluster"); ++depth)
        {
            auto* inner = static_cast<AudioCluster*>(piece.stream);
            // The inner segment at the inner position of the piece's start
            // (or of `from` when the piece begins before it).
            const int64 at = std::max(from, piece.start);
            // Past the depth limit the lookup counts as finding nothing, so the outer segment is
            // skipped and no piece that is still a cluster gets out.
            AClusterSegment* deeper =
                depth < kSplitterDeepest ? inner->segmentAt(at - piece.start + piece.offset) : nullptr;
            if (!deeper)
            {
                found = false;
                break;
            }
            // Its frames in the outer cluster, cut to the enclosing piece.
            const int64 innerStart = deeper->getStart() - piece.offset + piece.start;
            // An inner segment may begin before the enclosing piece; the offset then grows by what
            // is cut. Piece at 1000, length 500, offset 200, with an inner segment at 100, length
            // 300, offset 0: innerStart is 900, start 1000, end 1200, new offset 100.
            const int64 start = std::max(piece.start, innerStart);
            const int64 end = std::min(piece.end(), innerStart + deeper->getLength());
            if (end <= start)
            {
                found = false;
                break;
            }
            piece =
                Piece{deeper->getStream(), start, end - start, deeper->getOffset() + (start - innerStart)};
        }
        if (found && piece.stream && piece.end() > from)
        {
            out = piece;
            return true;
        }
        // Nothing more inside that segment: go on after it.
        const int64 after = segment->getEnd();
        // A segment that does not end after from would be looked up again without progress.
        if (after <= from) return false;
        from = after;
    }
    return false;
}

PAudioSegment* ClusterSegmentSplitter::next()
{
    if (!source || !(sampleRate > 0.0)) return nullptr;
    for (;;)
    {
        if (!current)
        {
            current = source->nextSegment();
            if (!current) return nullptr;
            fresh = true;
        }
        auto samples = [&](double seconds)
        { return static_cast<int64>(roundToNearest(seconds * sampleRate)); };
        // The project sample where the cluster's frame 0 would lie. A segment at 2 s with offset
        // 0.5 s at 1000 Hz gives zero 1500 and a first clusterPosition of 500.
        const int64 zero = samples(current->getStart() - current->getOffset());
        const int64 start = samples(current->getStart());
        const int64 end = samples(current->getEnd());
        if (fresh)
        {
            clusterPosition = start - zero;
            fresh = false;
        }
        AudioStream* stream = current->getStream();
        if (!stream || !stream->isA("AudioCluster"))
        {
            // The reference received from the source passes to the caller, so current is cleared
            // without a release.
            PAudioSegment* plain = current;
            current = nullptr;
            return plain;
        }
        auto* cluster = static_cast<AudioCluster*>(stream);
        Piece piece;
        if (!pieceAt(cluster, clusterPosition, piece))
        {
            dropCurrent();
            continue;
        }

        int64 newStart = 0;
        int64 newOffset = 0;
        if (piece.start <= clusterPosition)
        {
            newStart = zero + clusterPosition;
            newOffset = piece.offset + (clusterPosition - piece.start);
        }
        else
        {
            // The position lies in a gap of the cluster, and the next piece would begin only at or
            // after the segment's end.
            if (zero + piece.start >= end)
            {
                dropCurrent();
                continue;
            }
            newStart = zero + piece.start;
            newOffset = piece.offset;
        }
        auto* made = new PAudioSegment(piece.stream);
        made->setVolume(current->getVolume());
        made->setFlags(current->getFlags());
        made->setSourceStream(current->getSourceStream() ? current->getSourceStream() : current->getStream());
        made->setStart(static_cast<double>(newStart) / sampleRate);
        made->setOffset(static_cast<double>(newOffset) / sampleRate);

        clusterPosition = piece.end();
        if (zero + clusterPosition < end)
        {
            made->setEnd(static_cast<double>(zero + clusterPosition) / sampleRate);
            Piece following;
            // Looks ahead so that a segment with no further piece is dropped now; otherwise
            // clusterPosition jumps the gap and the next call begins at the following piece.
            if (pieceAt(cluster, clusterPosition, following))
            {
                clusterPosition = std::max(clusterPosition, following.start);
                if (zero + following.start <= end) return made;
            }
        }
        else
            made->setEnd(static_cast<double>(end) / sampleRate);
        dropCurrent();
        return made;
    }
}
