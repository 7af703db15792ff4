#pragma once
// ClusterSegmentSplitter: turns the playback segments of a track into
// segments over plain streams. A segment whose stream is an AudioCluster
// comes out as one piece per cluster segment it covers, each playing that
// segment's own stream at its place; any other segment comes out unchanged.
// Nested clusters are resolved level by level: a piece lies inside every
// enclosing segment, and the split goes on from where the piece ends.
//
// Works in samples at the project rate; segments keep their times in
// seconds, rounded to whole samples on the way in.

#include "base/object/ftypes.h"

class AudioCluster;
class AudioStream;
class PAudioSegment;

// Hands out playback segments one by one (a new reference each, null at the
// end) and starts again on rewind.
class IAudioSegmentSource
{
public:
    virtual PAudioSegment* nextSegment() = 0;
    virtual void rewind() = 0;

protected:
    ~IAudioSegmentSource() = default;
};

class ClusterSegmentSplitter
{
public:
    // The source is not owned.
    ClusterSegmentSplitter(IAudioSegmentSource* source, double sampleRate);
    ClusterSegmentSplitter(const ClusterSegmentSplitter&) = delete;
    ClusterSegmentSplitter& operator=(const ClusterSegmentSplitter&) = delete;
    ~ClusterSegmentSplitter();

    // The next segment with one reference for the caller, or null at the end.
    PAudioSegment* next();
    void rewind();

private:
    // A stretch of a plain stream, placed in the outer cluster's frames.
    struct Piece
    {
        AudioStream* stream = nullptr;
        int64 start = 0;
        int64 length = 0;
        int64 offset = 0;
        int64 end() const { return start + length; }
    };
    // The first piece whose end lies after `position` (it may begin after
    // it); false when the cluster holds none.
    static bool pieceAt(AudioCluster* cluster, int64 position, Piece& out);
    void dropCurrent();

    IAudioSegmentSource* source;
    PAudioSegment* current = nullptr;
    int64 clusterPosition = 0;
    double sampleRate;
    bool fresh = false;
};
