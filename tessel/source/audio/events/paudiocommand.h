#pragma once
// The undoable commands that change a clip's audio: they rearrange the
// segments of the clip's AudioCluster in place and never touch its files.
//
// PAudioCommand names a frame range of one clip, keeps the audio it took out
// for undo (taken once, when first done, so a redo after an undo copies
// nothing) and announces every change to the clip and its waveform image.
// PAudioReplaceCommand puts frames of another stream in place of the range;
// PAudioProcessCommand runs an offline process over it and keeps the
// processed audio once undone, so that redo does not process again.
//
// Besides the action history, the clip keeps these commands as its process
// history, and saves them with itself. A command refers to its clip without
// holding it: the clip owns the history that owns the command.
//
// The process travels as a block (in both archives): a big-endian byte count
// n, n bytes of the process's name in UTF-8 with its terminating zero, then
// the process object in the tagged binary archive. A loaded command keeps
// the block and makes the process from it on first need.

#include "base/strings/fstring.h"
#include "model/commands/mcommand.h"

class AudioCluster;
class AudioStream;
class FMemoryStream;
class PAudioClip;
class PAudioProcess;

class PAudioCommand : public MCommand
{
    CM_DECLARE_ABSTRACT_CLASS(PAudioCommand, MCommand)

    enum AudioFlags : uint16
    {
        // The result overwrote the frames behind the range instead of
        // changing the clip's length.
        kWriteAcross = 0x1,
        // Do, undo and redo change nothing.
        kDisabled = 0x2,
    };

    PAudioCommand(PAudioClip* clip = nullptr, int32 start = 0, int32 frames = 0);
    // The same values, with a reference of its own to the undo audio.
    PAudioCommand(const PAudioCommand& other);
    PAudioCommand& operator=(const PAudioCommand&) = delete;
    ~PAudioCommand() override;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    // ----- Own virtual operations, in slot order -----
    // Not held.
    virtual void setClip(PAudioClip* newClip);
    virtual void getName(FString& name) const = 0;
    virtual bool isUndoDataUsable() const;
    // Back to never done, without undo audio.
    virtual void reset();
    virtual bool isRedoDataUsable() const { return false; }

    bool isEnabled() const { return (audioFlags & kDisabled) == 0; }
    void setEnabled(bool on);
    PAudioClip* getClip() const { return clip; }
    int32 getStartFrame() const { return startFrame; }
    int32 getFrames() const { return frames; }
    int32 getInsertedFrames() const { return insertedFrames; }
    uint16 getAudioFlags() const { return audioFlags; }
    AudioCluster* getUndoAudio() const { return undoAudio; }
    // Drops the undo audio (tests make it unusable so).
    void dropUndoAudio();

    // What the clip's history and constraint check ask.
    int64 getPosition() const { return startFrame; }
    int64 getRangeLength() const { return frames; }
    int64 getLengthChange() const { return insertedFrames; }
    bool isPerformed() const { return state == kCommandDone; }
    bool canUndo() const { return isUndoable() && !hasFailed(); }
    // The command is done and can be applied once more from scratch.
    bool isApplicable() const { return isEnabled() && isPerformed() && clip; }
    // Drops what undo needs and returns to never done: the change stays and
    // can no longer be taken back.
    void applyForGood();

protected:
    // Marks the clip as being edited.
    bool beginChange();
    // Tells the clip and its image what changed.
    void announce();
    // Rebuilds `count` frames at the start frame from the cluster's base
    // stream, which still holds the original frames at the same positions.
    bool rebuildFromSource(int64 count);
    AudioCluster* clusterOf() const;

    PAudioClip* clip;
    AudioCluster* undoAudio = nullptr;
    int32 startFrame;
    int32 frames;
    int32 insertedFrames = 0;
    uint16 audioFlags = 0;
    // A clip read from an archive outside its own history is held.
    bool holdsClip = false;
};

class PAudioReplaceCommand : public PAudioCommand
{
    CM_DECLARE_CLASS(PAudioReplaceCommand, PAudioCommand)

    // Takes over the caller's reference of the stream.
    PAudioReplaceCommand(PAudioClip* clip = nullptr, int32 start = 0, int32 framesToRemove = 0,
                         int32 framesToInsert = 0, AudioStream* stream = nullptr);
    PAudioReplaceCommand(const PAudioReplaceCommand& other);
    ~PAudioReplaceCommand() override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    void doIt() override;
    void undoIt() override;

    void getName(FString& out) const override { out.assign(name.text16()); }
    bool isRedoDataUsable() const override;

    void setName(const char16* text) { name.assign(text ? text : u""); }
    int32 getFramesToInsert() const { return framesToInsert; }
    AudioStream* getStream() const { return stream; }

private:
    AudioStream* stream;
    int32 framesToInsert;
    FString name;
};

class PAudioProcessCommand : public PAudioCommand
{
    CM_DECLARE_CLASS(PAudioProcessCommand, PAudioCommand)

    // Takes a reference to the process; clip and range are the process's.
    explicit PAudioProcessCommand(PAudioProcess* process = nullptr);
    PAudioProcessCommand(const PAudioProcessCommand& other);
    ~PAudioProcessCommand() override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    // False without a "Process" block.
    bool restoreAttributes(FAttributes& list) override;

    void doIt() override;
    void undoIt() override;
    void redoIt() override;

    void setClip(PAudioClip* newClip) override;
    void getName(FString& out) const override;
    void reset() override;
    bool isRedoDataUsable() const override;

    // The process, made from a stored block on first need; null when it
    // cannot be read (the block stays).
    PAudioProcess* getProcess();
    AudioCluster* getProcessedAudio() const { return processedAudio; }
    bool appliesToWholeClip();

    // The stored form of a process; one reference for the caller, null
    // without a process.
    static FMemoryStream* writeProcessBlock(PAudioProcess* process);
    // The process of a block; one reference for the caller, null when the
    // block is damaged.
    static PAudioProcess* readProcessBlock(FMemoryStream& block);
    // The name stored in a block; false when it cannot be read.
    static bool readBlockName(FMemoryStream& block, FString& name);

private:
    void takeUndoAudio();

    AudioCluster* processedAudio = nullptr;
    PAudioProcess* process = nullptr;
    FMemoryStream* block = nullptr;
};
