#pragma once
// AudioCluster: a stream assembled from runs of other streams.
//
// A cluster keeps a list of segments, each mapping a run of its own frames
// onto a run of one sub-stream (usually an audio file) or onto silence. Edits
// cut, insert and replace ranges by rearranging segments; no file changes.
// The segments stay in order of start and follow each other without gaps, the
// first at 0; a cluster emptied by removing everything holds one empty
// silence segment.
//
// A reading access stream takes its own copy of the segments and one accessor
// per sub-stream, each holding a reference to its stream, so later edits of
// the cluster never reach a reader on another thread. A writing access stream
// works on the cluster's live list and appends at its end; edits of that
// cluster must not overlap the writing.

#include "audio/streams/audiostream.h"
#include "base/containers/cmlinkedlist.h"

class AudioAccessor;

class AClusterSegment : public CmObject
{
    CM_DECLARE_CLASS(AClusterSegment, CmObject)

    AClusterSegment() = default;
    // The stream is not counted: the cluster's sub-stream list keeps it alive.
    AClusterSegment(AudioStream* stream, int64 offset, int64 start, int64 length)
        : stream(stream), offset(offset), length(length), start(start)
    {
    }
    AClusterSegment(const AClusterSegment& other) = default;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    AudioStream* getStream() const { return stream; }
    void setStream(AudioStream* value) { stream = value; }
    int64 getOffset() const { return offset; }
    void setOffset(int64 value) { offset = value; }
    int64 getLength() const { return length; }
    void setLength(int64 value) { length = value; }
    int64 getStart() const { return start; }
    void setStart(int64 value) { start = value; }
    // One past the last frame, and the last frame.
    int64 getEnd() const { return start + length; }
    int64 getLast() const { return start + length - 1; }

    // This segment covers the other's frames.
    bool contains(const AClusterSegment& other) const;
    // This segment lies strictly within the other.
    bool liesInside(const AClusterSegment& other) const;
    // The part of `other` in front of this segment, and the part behind it.
    AClusterSegment* headBefore(const AClusterSegment& other) const;
    AClusterSegment* tailAfter(const AClusterSegment& other) const;

private:
    AudioStream* stream = nullptr;
    int64 offset = 0;
    int64 length = 0;
    int64 start = 0;
};

class AudioCluster : public AudioStream
{
    CM_DECLARE_CLASS(AudioCluster, AudioStream)

    AudioCluster();
    // One segment over the whole stream.
    explicit AudioCluster(AudioStream* stream);
    // An audio file on the path (`newFile` as AudioFile takes it) as the
    // only sub-stream, with one segment over its length.
    AudioCluster(FPath* path, bool newFile);
    AudioCluster(const AudioCluster& other);
    AudioCluster& operator=(const AudioCluster&) = delete;
    ~AudioCluster() override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // The same content over this cluster's length; false for null and for
    // objects that are not clusters.
    bool isEqual(const CmObject* other) const override;

    // AudioStream
    bool isValid() override;
    FPath* getPath() override;
    bool setPath(FPath* path) override;
    AudioAccessStream* createAccessStream(int32 mode) override;
    AudioAccessStream* openAccessStream(int32 mode) override;
    void setWriting(bool writing) override;
    bool isWriting() override;
    bool deleteFiles() override;
    bool isWriteProtected() override;
    int32 getFrameFormat() override;
    int32 getFrameSize() override;
    int32 getByteOrder() override;
    int32 getChannels() override;
    bool getSpeakerArrangement(ASpeakerArrangement& out) override;
    float getSampleRate() override;
    int64 getFrameCount() override;
    int32 getSampleFormat() override;
    int32 getSampleSize() override;
    AudioFile* getAudioFile() override;

    void removeAll();
    bool copyFrom(const AudioCluster& other);
    bool moveToFront(AudioStream* stream);
    AudioFile* getAudioFileAt(int32 index);
    // The first sub-stream, which holds the original frames at their
    // positions; no reference added.
    AudioStream* getBaseStream() const { return primary(); }
    int32 countAudioFiles();
    bool isWholeFile();
    bool syncLengthWithFile();
    bool validateFile(int32 index);
    bool removeUnusedStreams();
    AClusterSegment* segmentAt(int64 position);
    AClusterSegment* nextStreamSegment(AClusterSegment* segment);
    void collectSegments(CmContainer& out, int64 from, int64 to);
    // A new cluster of the range, or null when nothing was copied.
    AudioCluster* copyRange(int64 start, int64 length);
    bool removeRange(int64 start, int64 length);
    bool insertRange(int64 start, int64 length, AudioStream* source);
    bool replaceRange(int64 start, int64 length, AudioStream* source);
    // The range as a new cluster; silence takes its place here.
    AudioCluster* cutToSilence(int64 start, int64 length);
    void mergeSegments();
    bool sameContent(const AudioCluster& other, int64 start, int64 length, bool identical) const;
    // An empty cluster on a new audio file named after the first one with the
    // next free number; `temporary` deletes the file with the object.
    AudioCluster* createNewVersion(FPath* folder, bool temporary);
    // A PAudioSegment (times in seconds) for every stream segment that
    // overlaps the range; `out` shares them.
    void getAudioSegments(CmContainer& out, int64 start, int64 length);

    const CmLinkedList& getSegments() const { return segments; }
    const CmLinkedList& getSubstreams() const { return substreams; }
    int32 countSegments() const { return segments.count(); }
    AClusterSegment* getSegment(int32 index) const
    {
        return static_cast<AClusterSegment*>(segments.at(index));
    }
    AudioStream* getSubstream(int32 index) const { return static_cast<AudioStream*>(substreams.at(index)); }

private:
    friend class AudioClusterAccessStream;

    AudioStream* primary() const;
    void addSubstream(AudioStream* stream);
    int32 indexOfSegment(const AClusterSegment* segment) const;
    bool validateStream(AudioStream* stream);

    CmLinkedList substreams;
    CmLinkedList segments;
};

class AudioClusterAccessStream : public AudioAccessStream
{
public:
    // Accessors on every sub-stream in `mode`, in the cluster's coding.
    AudioClusterAccessStream(AudioCluster* cluster, int32 mode);
    // The given accessor (taken over) as the only one.
    AudioClusterAccessStream(AudioCluster* cluster, AudioAccessor* accessor);
    ~AudioClusterAccessStream() override;

    int32 read(int32 frames, void* buffer) override;
    // In place only for a run inside one segment of a stream: silence, gaps
    // and ends of segments take the copying read, which knows them.
    int32 readInPlace(int32 frames, AudioBytesSink& sink) override;
    // A null buffer writes silence.
    int32 write(int32 frames, const void* buffer) override;
    int64 setPosition(int64 position) override;
    int64 getPosition() override { return position; }
    // The cluster's format is its first sub-stream's: through that one's
    // access stream where it answers it.
    bool getStreamFormat(AudioStreamFormat& format) override;
    bool close() override;

    AudioAccessor* findAccessor(AudioStream* stream);
    bool hasAccessors() const { return !accessors.isEmpty(); }

private:
    AudioCluster* cluster() const { return static_cast<AudioCluster*>(stream); }
    void takeSegments();

    int64 position = 0;
    CmLinkedList accessors;
    CmLinkedList segments;
    bool writeMode = false;
};
