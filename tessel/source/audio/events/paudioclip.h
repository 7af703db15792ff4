#pragma once
// PAudioClip: the audio material of the project's pool. A clip owns the audio
// of one or more audio files joined in an AudioCluster, keeps its musical,
// warp, hit-point and loop settings in its named attributes, and the history
// of the offline processes applied to it. Audio events play ranges of a clip.
//
// The archived form below is the one form of a clip for project files and
// binary snapshots. File identifiers travel as repeated "UID" texts in the
// attribute form, and inside a transient "AUID" list in the binary form.

#include "audio/events/pmediadescriptor.h"
#include "base/containers/cmlinkedlist.h"
#include "model/commands/mcommand.h"

class AudioCluster;
class AudioStream;
class MEvent;
class MEventFilter;
class PAudioImage;
class PGridDefinition;

class PAudioClip : public PMediaDescriptor
{
    CM_DECLARE_CLASS(PAudioClip, PMediaDescriptor)

    // Change bits the clip sets on itself (the node's pending word).
    enum ClipChanges : uint32
    {
        kClipAudioChanged = 0x2,
        kClipClusterReplaced = 0x3,
        kClipImageRange = 0x100,
        kClipDomainReset = 0x200,
        kClipClusterRange = 0x400,
        kClipImageSection = 0x1000,
        kClipHistoryCleared = 0x2000,
        kClipImageReady = 0x4000,
        kClipLoopChanged = 0x20000,
        kClipGridChanged = 0x100000,
        kClipSwitchChanged = 0x800000,
    };

    static constexpr double kDefaultRate = 44100.0;

    // No cluster.
    PAudioClip();
    // The file's path as the clip's media, a new cluster opened on it.
    explicit PAudioClip(FPath* path);
    // A cluster of the file; the domain runs at the file's rate.
    explicit PAudioClip(AudioFile* file);
    // A range of another clip: the given cluster, else a copy of the range
    // (or of the whole cluster), in the source's domain.
    PAudioClip(const PAudioClip& source, int64 start, int64 length, AudioCluster* given = nullptr);
    PAudioClip(const PAudioClip& other);
    PAudioClip& operator=(const PAudioClip&) = delete;
    ~PAudioClip() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;

    // Base test, then equal clusters.
    bool isEqual(const CmObject* other) const override;
    // Also drops the range and event of the last edit.
    void didChange(int32 code) override;
    void update(CmObject* subject, int32 code) override;
    bool notify(FMessage& message) override;
    MAccessor* createAccessor(int32 mode) override;
    const TTimeDomain& getDomain() const override;

    bool writeAttributes(FAttributes& list) override;
    bool readAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    AudioFile* getMediaFile() const override;
    // With a file the origin lives in the file's description, where the
    // setter writes it.
    double getOriginTime() const override;
    void setOriginTime(double seconds) override;

    // ----- The clip's audio -----
    AudioCluster* getClusterObject() const { return cluster; }
    // Takes one reference; the old cluster is released. `keepImage` keeps the
    // waveform (the process history tells it what changed).
    bool setCluster(AudioStream* stream, bool keepImage);
    // The first file of the cluster, or null.
    AudioFile* getAudioFile() const;
    float getSampleRate() const;
    int64 getFrameCount() const;
    int32 getFileCount() const;
    // 0: the clip's own medium; others: that sub-stream's file. No reference.
    AudioFile* getFile(int32 index) const;
    // Media present, no accessor open, first file not fixed.
    bool isEditable() const;
    bool isMusical() const { return PMediaDescriptor::getDomain().getType() == TTimeDomain::kMusical; }

    // ----- The waveform image -----
    // The image; without one and with `create` (or when the cluster is
    // neither recording nor incomplete) a new one for the cluster is made.
    PAudioImage* getImage(bool create);
    PAudioImage* getImage() const { return image; }
    // An image with its file in "Images" of the folder (else of the pool's
    // folder), found or made; null without a complete first file or folder.
    PAudioImage* createImage(FPath* folder);
    // With a path, a pool and no image yet the image is made.
    void setPool(PPool* newPool) override;
    bool rebuildImageRange(int64 start, int64 length);
    bool shiftImageRange(int64 start, int64 length);
    void stopImage();

    // ----- Settings kept as named attributes -----
    // "CheckMusicalMode": transient, never saved.
    void setCheckMusicalMode(bool on);
    bool hasCheckMusicalMode() const;
    void setDirtyEvent(MEvent* event);
    PGridDefinition* getGridDefinition() const;
    // Stores the grid as "GridDef" (one reference taken over) and follows it.
    void setGridDefinition(PGridDefinition* grid);

    const CmLinkedList& getHistory() const { return history; }
    CmLinkedList& getHistory() { return history; }

    // ----- The clip's interface for other components -----
    AudioStream* getCluster() const;
    // The object as an AudioStream becomes the cluster; 0 when unusable.
    int32 replaceStream(CmObject* object);
    // A process request for the range added to an open edit: 0, else 2.
    int32 queueProcess(int64 start, int64 length, int64 offset, CmObject* stream, CmObject* edit);

    // "PostRecord": a recording into the clip ended.
    void postRecord();

private:
    void importFileAttributes() {}
    void ensureStretchPreset() {}
    void recomputeHistoryPositions() {}
    void adoptWarpScale();
    void adoptGrid();
    void refreshDomain() const;
    bool anyFileIdentifier() const;
    void adoptImage(PAudioImage* newImage);
    void dropImage();

    PAudioImage* image = nullptr;
    AudioCluster* cluster = nullptr;
    CmLinkedList history;
};

// The record of one queued offline process on a clip's range, collected by a
// project edit. The clip and the stream are held with one reference each.
class PAudioProcessRequest : public MCommand
{
    CM_DECLARE_CLASS_NO_RECORD(PAudioProcessRequest, MCommand)

    PAudioProcessRequest(PAudioClip* clip, int64 start, int64 length, int64 offset, AudioStream* stream);
    PAudioProcessRequest(const PAudioProcessRequest& other);
    PAudioProcessRequest& operator=(const PAudioProcessRequest&) = delete;
    ~PAudioProcessRequest() override;

    PAudioClip* getClip() const { return clip; }
    int64 getStart() const { return start; }
    int64 getLength() const { return length; }
    int64 getOffset() const { return offset; }
    AudioStream* getStream() const { return stream; }

private:
    PAudioClip* clip;
    int64 start;
    int64 length;
    int64 offset;
    AudioStream* stream;
};
