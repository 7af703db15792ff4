#pragma once
// The transpose context: the one object that tells MIDI and audio playback
// which semitone offsets are in force over a time range. It combines the
// project root key against a part's own key, the transpose track's events
// with its bounding option, and the caller's own offset. It keeps the root key
// (attribute 'RKey' of the root) and invalidates the transposed tracks when
// any of its inputs change.
//
// Callers reach it through the host classes by ITransposeContext's
// identifier and cope with none. The track pointer is atomic and cleared by
// the track itself on the GUI thread before it goes away; readers on other
// threads take the track's events through a read accessor, so they belong
// off the audio callback.

#include "base/containers/cmtarray.h"
#include "base/object/cmobject.h"
#include "model/events/mevent.h"
#include "model/root/iproject.h"
#include "transport/time/ttime.h"

#include <atomic>

class MRoot;
class MTransposeTrackEvent;

// One change of transposition: semitones from a position on, in the caller's domain.
struct TransposePoint
{
    int16 value = 0;
    double position = 0.0;

    bool operator==(const TransposePoint& other) const
    {
        return value == other.value && position == other.position;
    }
};

class ITransposeContext : public Veltraxon::FUnknown
{
public:
    virtual bool setRootKey(int16 key) = 0;
    virtual int16 getRootKey() = 0;
    virtual int16 getRootKeyShift(int16 partKey) = 0;
    // The first record lies at start with the value in force there, the
    // others strictly inside the range; false (nothing appended) when
    // nothing transposes or the track's events cannot be read.
    virtual bool getTranspositions(const TTimeDomain& domain, double start, double end, int16 offset,
                                   int16 partKey, CmTArray<TransposePoint>& out) = 0;
    virtual bool hasTransposition(bool withRootKey) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~ITransposeContext() = default;
};

// Folds semitones into -6..+7.
int16 foldTransposition(int16 value);

class MTransposePlayer : public CmObject, public ITransposeContext, public Veltraxon::IProjectNotification
{
    CM_DECLARE_CLASS_NO_RECORD(MTransposePlayer, CmObject)

    static constexpr uint32 kRootKeyId = fourCharId("RKey");

    MTransposePlayer() = default;
    MTransposePlayer(const MTransposePlayer& other);

    // The one player, from start-up to exit.
    static MTransposePlayer* global();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    // ITransposeContext.
    bool setRootKey(int16 key) override;
    int16 getRootKey() override;
    int16 getRootKeyShift(int16 partKey) override;
    bool getTranspositions(const TTimeDomain& domain, double start, double end, int16 offset, int16 partKey,
                           CmTArray<TransposePoint>& out) override;
    bool hasTransposition(bool withRootKey) override;

    // IProjectNotification: activation changes tell the dependents.
    void projectActivated(Veltraxon::IProject2* project) override;
    void projectDeactivated(Veltraxon::IProject2* project) override;
    void projectAdded(Veltraxon::IProject2* /*project*/) override {}
    void projectRemoved(Veltraxon::IProject2* /*project*/) override {}
    tresult canCloseProject(Veltraxon::IProject2* /*project*/) override { return 0; }

    void setTransposeTrack(MTransposeTrackEvent* track) { current.store(track); }
    // Lets go of the track only when it is the one held.
    void clearTransposeTrack(MTransposeTrackEvent* track);
    MTransposeTrackEvent* getTransposeTrack() const { return current.load(); }
    // The root of the current track, else the active project's root.
    MRoot* getProjectRoot() const;
    // Every MIDI, instrument and audio track of the root drops its prepared
    // playback data.
    void invalidateTransposedTracks();

private:
    std::atomic<MTransposeTrackEvent*> current{nullptr};
};
