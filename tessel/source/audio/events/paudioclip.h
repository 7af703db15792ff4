#pragma once
// PAudioClip: the audio material of the project's pool. A clip owns the audio
// of one or more audio files joined in an AudioCluster, keeps its musical,
// warp, hit-point and loop settings in its named attributes, and the history
// of the offline processes applied to it. Audio events play ranges of a clip.
//
// The archived form below is the one form of a clip for project files and
// binary snapshots. File identifiers travel as repeated "UID" texts in the
// attribute form, and inside a transient "AUID" list in the binary form.
//
// The clip's own events (hit points, markers and regions) are positions in
// its audio: whatever changes the audio (a rate change, an audio command,
// minimising the file) moves them along, as it moves the events that play
// the clip. Audio commands change the cluster, not the file; the clip keeps
// them as its process history until flattening or rewriting the file makes
// the result permanent. Everything here runs on the GUI thread.

#include "audio/events/pmediadescriptor.h"
#include "base/containers/cmlinkedlist.h"
#include "model/commands/mcommand.h"

#include <utility>
#include <vector>

class AiffRexData;
class AudioCluster;
class AudioStream;
class FNPath;
class MAudioEvent;
class MContext;
class MEvent;
class MEventFilter;
class MMacroCommand;
class MMarkerEvent;
class PAudioCommand;
class PAudioEditData;
class PAudioImage;
class PAudioWarpScale;
class PGridDefinition;
class PRhythmInfo;
class UBitmap;
class UProgressHook;

class PAudioClip : public PMediaDescriptor
{
    CM_DECLARE_CLASS(PAudioClip, PMediaDescriptor)

    // Change bits the clip sets on itself (the node's pending word).
    enum ClipChanges : uint32
    {
        kClipAudioChanged = 0x2,
        kClipClusterReplaced = 0x3,
        kClipSnapChanged = 0x2,
        kClipRexChanged = 0x8,
        kClipImageRange = 0x100,
        kClipDomainReset = 0x200,
        kClipClusterRange = 0x400,
        kClipImageSection = 0x1000,
        kClipHistoryCleared = 0x2000,
        kClipImageReady = 0x4000,
        kClipLoopChanged = 0x20000,
        kClipGridChanged = 0x100000,
        kClipStretchChanged = 0x400000,
        kClipSwitchChanged = 0x800000,
    };

    // The clip's edit flags.
    enum EditFlags : uint16
    {
        // An audio command is changing the cluster.
        kClipBeingEdited = 0x2,
    };

    // Types of the clip's markers (the marker's identifier).
    enum MarkerType : int32
    {
        kLoopStartMarker = 1,
        kLoopEndMarker = 2,
        kSnapMarker = 3,
    };

    // Modes of `canChangeHistoryEntry`.
    enum HistoryChange : int32
    {
        kHistoryRemove = 0,
        kHistoryModify = 1,
        kHistoryDisable = 2,
        kHistoryEnable = 3,
    };

    // Bits of `flattenEdits`.
    enum FlattenMode : int32
    {
        kFlattenInteractive = 1,
        kFlattenNewFile = 2,
    };

    static constexpr double kDefaultRate = 44100.0;
    // Time-stretch settings without attributes.
    static constexpr int32 kDefaultGrainSize = 1740;
    static constexpr int32 kDefaultWarpPrecision = 3;
    static constexpr double kDefaultWarpOverlap = static_cast<double>(0.2f);
    static constexpr double kDefaultWarpVariance = 1.0;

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

    // The audio events that play the clip.
    int32 countEventUsers() const;
    // A copy in the clip's project and pool (the caller's reference), for an
    // event that is to play it alone; `discardCopy` takes one back that no
    // command took over.
    PAudioClip* makeCopyInPool() const;
    static void discardCopy(PAudioClip* copy);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;

    // Base test, then equal clusters.
    bool isEqual(const CmObject* other) const override;
    // Also drops the range and event of the last edit.
    void didChange(int32 code) override;
    void update(CmObject* subject, int32 code) override;
    // "PostRecord" and "TestConstraints".
    bool notify(FMessage& message) override;
    MAccessor* createAccessor(int32 mode) override;
    const TTimeDomain& getDomain() const override;
    // Writes the first file's "TempoSync" first.
    void setDomain(const TTimeDomain& newDomain) override;
    // A pending musical check runs when the clip first enters a project.
    void setRoot(MRoot* newRoot) override;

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
    // The first file of the cluster, or null.
    AudioFile* getAudioFile() const;
    float getSampleRate() const override;
    int64 getFrameCount() const override;
    int32 getFileCount() const;
    // 0: the clip's own medium; others: that sub-stream's file. No reference.
    AudioFile* getFile(int32 index) const;
    // Media present, no accessor open, first file not fixed.
    bool isEditable() const;
    bool isMusical() const { return PMediaDescriptor::getDomain().getType() == TTimeDomain::kMusical; }
    // The project's rate inside a project, else the clip's own.
    double getWorkingRate() const;

    // Appends every audio file type registered with the audio file layer,
    // in registration order (the list does not own them).
    static void addAudioFileTypes(CmContainer& list);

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
    // Rebuilds the dirty range after an edit, or the whole image.
    void updateImage();
    // The waveform's entries, once the image is complete.
    bool updateImage(FArchive& archive) override;
    // A complete image from the entries, which replaces the clip's own; false
    // when they do not fit the clip's audio.
    bool rebuildImage(FArchive& archive) override;

    // ----- Musical mode and tempo -----
    // "CheckMusicalMode": transient, never saved.
    void setCheckMusicalMode(bool on);
    bool hasCheckMusicalMode() const;
    // The grid's tempo, else the first file's integer "MusicalTempo", else 0.
    double getMusicalTempo() const;
    void setMusicalTempo(double tempo);
    // From the grid, else the first file's "MusicalSignature"; else 4/4 and
    // false.
    bool getMusicalSignature(int32& numerator, int32& denominator) const;
    // A 0 numerator or denominator becomes 4.
    void setMusicalSignature(int32 numerator, int32 denominator);
    // Whole bars and remaining beats; 0 and 0 without a signature, or with a
    // numerator that is not positive.
    void getLengthInBars(int32& bars, int32& beats) const;
    void setLengthInBars(int32 bars, int32 beats);
    // The file's "MusicalRootKey", else "RootKey", else -1.
    int32 getRootKey() const;
    void setRootKey(int16 key);
    bool isTransposeLocked() const;
    void setTransposeLock(bool on);
    // Adds the commands that switch the clip to the macro; false (the macro
    // untouched) when it cannot switch.
    bool setMusicalMode(MMacroCommand* macro, bool on);
    // The file's original tempo as the user enters it.
    double askOriginalTempo();
    // Asks for a number between the limits, starting at `value`; false when
    // the user cancels.
    using NumberEntry = bool (*)(const char16* title, double minimum, double maximum, double& value);
    static void setNumberEntry(NumberEntry entry);
    // The program's entry, installed at start-up: the common number dialog
    // with the translated title.
    static bool askNumberInDialog(const char16* title, double minimum, double maximum, double& value);

    // ----- Warp scale and stretch settings -----
    // The object under "Warpscale"; callers test its class.
    CmObject* getWarpScale() const;
    // The scale under "Warpscale" when it is one.
    PAudioWarpScale* getAudioWarpScale() const;
    // Stores the object (taking over the reference), or removes the key.
    void setObjectAttribute(CmObject* object, const char8* key);
    int32 getStretchPreset() const;
    int32 getGrainSize() const;
    int32 getWarpPrecision() const;
    double getWarpOverlap() const;
    double getWarpVariance() const;
    void setGrainSize(int32 size);
    void setWarpPrecision(int32 precision);
    void setWarpOverlap(double overlap);
    void setWarpVariance(double variance);
    // False, nothing changed, when the preset is refused.
    bool setStretchPreset(int32 preset);
    // A stored preset of 0 to 6, else one from the media category.
    int32 ensureStretchPreset();
    // The events that play the clip follow a new warp scale.
    void warpScaleChanged(PAudioWarpScale* oldScale, PAudioWarpScale* newScale);
    // What depends on the clip's length follows a rate change.
    void clipRateChanged(float factor);

    // ----- Hit points, markers, grid and quantize -----
    double getHitpointThreshold() const;
    void setHitpointThreshold(double threshold);
    bool hasHitPoints(bool validOnly);
    MMarkerEvent* findMarker(int32 type);
    int64 getMarkerPosition(int32 type);
    void setMarker(int32 type, int64 position);
    // With `create` a grid is read from the file or made.
    PGridDefinition* getGridDefinition(bool create = false);
    PGridDefinition* createGridDefinition(bool force);
    // Stores the grid as "GridDef" (one reference taken over) and follows it.
    void setGridDefinition(PGridDefinition* grid);
    bool saveGridToFile();
    PRhythmInfo* getRhythmInfo(bool create);
    void setRhythmInfo(PRhythmInfo* info);
    void getQuantizeSettings(int32& kind, double& swing) const;
    void setQuantizeSettings(int32 kind, double swing);
    bool isQuantizeUsed() const;
    void setQuantizeUsed(bool on);
    // A new scale over the grid, not stored; one reference for the caller.
    PAudioWarpScale* buildQuantizeWarpScale();
    PAudioWarpScale* buildQuantizeWarpScale(int32 kind, double swing);
    // After the grid's tempo or first beat changed: the commands that keep
    // the scale, the events and the snap point with it.
    void addGridChangeCommands(PAudioWarpScale* oldScale, MMacroCommand* macro);

    // ----- Loop range and slices -----
    void getLoopRange(int64& left, int64& right);
    bool setLoopRange(int64 left, int64 right);
    int64 getLoopLength();
    // No reference added.
    AiffRexData* getRexData();
    // Takes over the caller's reference; data without slices only removes.
    void setRexData(AiffRexData* data);
    bool isSliced() { return getRexData() != nullptr; }
    // "RexFile", "SliceFile" or "AudioClip".
    const char8* getIconName();
    // The skin's bitmap of that name; no reference added.
    UBitmap* getIcon();
    bool getFileTypeText(Veltraxon::String& text);

    // ----- File metadata -----
    // Takes over what the first file's attributes say.
    void importFileAttributes();
    int32 presetFromCategory();
    void getInfoText(Veltraxon::String& text) const override;
    bool getDateText(Veltraxon::String& text);
    bool getMetadataText(Veltraxon::String& text);

    // ----- Process history -----
    // An audio command enters the history when it is done and leaves it when
    // it is undone, so that the history holds what the clip's audio shows;
    // it is saved with the project, and the project's read hands its
    // commands back to the project's undo history (restoreHistoryActions).
    const CmLinkedList& getHistory() const { return history; }
    // The entry of the command, made when there is none (one reference taken).
    PAudioEditData* addToHistory(PAudioCommand* command);
    // The command's entry goes; false when it had none.
    bool removeFromHistory(PAudioCommand* command);
    PAudioEditData* findHistoryEntry(const PAudioCommand* command) const;
    // Every command of the history, in order, as a done step of the root's
    // undo history (a project just read, whose history is empty).
    void restoreHistoryActions(MRoot* root);
    void recomputeHistoryPositions();
    void refreshEditHistory() { recomputeHistoryPositions(); }
    bool canChangeHistoryEntry(PAudioEditData* entry, int32 mode);
    void clearHistory();
    bool canFlatten();
    bool flatten();
    void setDirtyRange(int64 start, int64 end);
    void markDirty(int64 start, int64 end) { setDirtyRange(start, end); }
    bool getDirtyRange(int64& start, int64& length) const;
    void setDirtyEvent(MEvent* event);
    uint16 getEditFlags() const { return editFlags; }
    void setEditFlags(uint16 bits) { editFlags = static_cast<uint16>(editFlags | bits); }
    void clearEditFlags(uint16 bits) { editFlags = static_cast<uint16>(editFlags & ~bits); }
    // What an audio command tells the clip; false for a count of 0.
    virtual bool framesReplaced(int64 start, int64 count);
    virtual bool framesInserted(int64 start, int64 count);

    // ----- Replacing the audio and rewriting files -----
    // Takes one reference; the old cluster is released. With `keepRate` a
    // stream of another rate scales what depends on the length.
    bool setCluster(AudioStream* stream, bool keepRate);
    // The clip plays the file from now on (a reference of its own); with
    // `keepPositions` what lies inside the clip is scaled by the ratio of
    // the file's rate to the old one.
    bool setAudioFile(AudioFile* file, bool keepPositions) { return setCluster(file, keepPositions); }
    bool setPath(FPath* newPath, int32 index = 0) override;
    bool copyRangeToClipboard(int64 start, int64 length);
    // A new file with the clip's audio from `start` (to the end, or `limit`
    // frames), in the first file's format; null, and no file left, on
    // failure. `buffer` is an optional copy buffer of at least 16384 frames.
    AudioFile* writeToNewFile(FPath* path, bool checkSpace, UProgressHook* progress, int64 start = 0,
                              int64 limit = -1, void* buffer = nullptr);
    // 1 done, 0 nothing done, -1 refused or failed.
    int32 flattenEdits(int32 mode, FPath* path, UProgressHook* progress);
    int32 minimizeFile(bool checkOnly, FPath* path, UProgressHook* progress = nullptr);
    int64 findZeroCrossing(int64 position);

    // ----- The clip's interface for other components -----
    AudioStream* getCluster() const;
    // The object as an AudioStream becomes the cluster; 0 when unusable.
    int32 replaceStream(CmObject* object);
    // A process request for the range added to an open edit: 0, else 2.
    int32 queueProcess(int64 start, int64 length, int64 offset, CmObject* stream, CmObject* edit);
    // The media database is asked to refresh the first file's entry.
    void updateMediaEntry();

    // "PostRecord": a recording into the clip ended.
    void postRecord();

    // The events of the project that play the clip: audio events that lie
    // in a node of a part or track, with a context of their own (one
    // reference each), each track context once.
    struct EventPlace
    {
        MAudioEvent* event;
        MContext* context;
    };
    void collectEventPlaces(std::vector<EventPlace>& out, bool onlyInParts);
    static void releasePlaces(std::vector<EventPlace>& places);

    // The first writer of a binary clip, so that the clip's own commands
    // refer to it without writing it again.
    bool isWritingBinary() const { return writingBinary; }

private:
    void adoptWarpScale();
    void adoptGrid();
    void refreshDomain() const;
    bool anyFileIdentifier() const;
    void adoptImage(PAudioImage* newImage);
    void dropImage();
    void gridDefinitionChanged(PGridDefinition* grid);
    void importHitPoints();
    void checkMusicalModeOnImport(AudioFile* file);
    bool handleConstraints(FMessage& message);
    bool isFileSharedInPool() const;
    void removeAllOwnEvents();
    void dropClipboardClusters();
    bool replaceOriginalFile(AudioFile* written, bool interactive);
    void adoptWrittenFile(AudioFile* written, bool replacedOriginal);
    AudioFile* writeRanges(FPath* path, const std::vector<std::pair<int64, int64>>& ranges, int64 gap,
                           UProgressHook* progress);

    PAudioImage* image = nullptr;
    AudioCluster* cluster = nullptr;
    CmLinkedList history;
    uint16 editFlags = 0;
    bool writingBinary = false;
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
