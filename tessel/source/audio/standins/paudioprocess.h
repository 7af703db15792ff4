#pragma once
// PAudioWork and PAudioProcess: an offline process over a range of a clip.
// A process writes its result as a new audio file in the "Edits" folder below
// a given folder and puts that file into the clip's cluster in place of the
// range; it may end with another length than the range had, or overwrite the
// frames behind it (write across). Processes are archived with their
// parameters (the tagged binary archive), never with their clip.
//
// PGainProcess ("Gain") multiplies the range by a factor: the stand-in of
// the offline processes until they arrive, with a result a test can predict.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class AudioFile;
class AudioStream;
class FPath;
class PAudioClip;

class PAudioWork : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(PAudioWork, CmObject)

    enum WorkFlags : int32
    {
        kWorkDone = 2,
        kWriteAcross = 4,
    };

    PAudioWork() = default;
    PAudioWork(const PAudioWork& other) = default;

    // Start and length; the clip is not archived.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    // The clip is not held.
    void setTarget(PAudioClip* clip, int32 first, int32 count);
    virtual void setClip(PAudioClip* value) { clip = value; }
    void setStart(int32 value) { start = value; }
    void setLength(int32 value) { length = value; }
    PAudioClip* getClip() const { return clip; }
    int32 getStart() const { return start; }
    int32 getLength() const { return length; }
    // The range's length after the work ran.
    int32 getResultLength() const { return resultLength; }
    int32 getFlags() const { return flags; }

    // False when the user cancels.
    virtual bool showDialog(bool /*firstTime*/) { return true; }
    virtual bool check(FString* error);

protected:
    PAudioClip* clip = nullptr;
    int32 start = 0;
    int32 length = 0;
    int32 resultLength = 0;
    int32 flags = 0;
};

class PAudioProcess : public PAudioWork
{
    CM_DECLARE_ABSTRACT_CLASS(PAudioProcess, PAudioWork)

    PAudioProcess() = default;
    PAudioProcess(const PAudioProcess& other) = default;

    virtual void getDisplayName(FString& name) const = 0;
    // Runs over the clip's range, writes the result below the folder's
    // "Edits" and puts it into the clip's cluster; true on success.
    virtual bool process(FPath* folder) = 0;
    // A process that plays the range backwards.
    virtual bool reversesAudio() const { return false; }

    // The "Edits" folder below the folder, made when missing; a new path with
    // one reference, or null.
    static FPath* editsFolder(FPath* folder);
    // A new file in the folder named after the clip's first file (made
    // unique), in its format; one reference, or null.
    static AudioFile* createResultFile(PAudioClip* clip, FPath* folder);
};

class PGainProcess : public PAudioProcess
{
    CM_DECLARE_CLASS(PGainProcess, PAudioProcess)

    explicit PGainProcess(double gain = 1.0) : gain(gain) {}
    PGainProcess(const PGainProcess& other) = default;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    void getDisplayName(FString& name) const override { name.assign(u"Gain"); }
    bool process(FPath* folder) override;

    double getGain() const { return gain; }

private:
    double gain;
};
