#pragma once
// TrackLoopHandler, the loop of one track: a range the track's playback
// repeats independently of the project cycle. Every track event owns one.
//
// The loop is only in force while an editor of the track is active: editors
// announce their activation and deactivation, and the handler switches the
// loop off when the last one goes and back on when one returns. The on/off
// state itself lives in the owning track event's flag byte (loop on, and loop
// was on when the last editor went), so it travels with the track.
//
// Loop values are kept in seconds. The GUI thread writes them and the players
// read them while they prepare playback; no lock is taken.

#include "base/object/cmobject.h"
#include "transport/time/ttime.h"
#include "transport/transformer/ieternaltransformer.h"

class MTrack;
class MTrackEvent;

class TrackLoopHandler : public CmObject, public ITrackLoop
{
    CM_DECLARE_CLASS_IDENTITY(TrackLoopHandler, CmObject)

    // How a track hears that its playback data changed over a range of
    // seconds (0 to 0: all of it). The players install it; until then nobody
    // is told.
    using PlaybackNotice = void (*)(MTrack* track, double start, double end);
    // Answers the notice installed before.
    static PlaybackNotice setPlaybackNotice(PlaybackNotice notice);

    // Loop 0 to 0 seconds (empty), no editor active. The owner is not
    // referenced: it owns the handler.
    explicit TrackLoopHandler(MTrackEvent* owner);
    // Same owner, counters and anchor; loop times of its own with the same
    // values.
    TrackLoopHandler(const TrackLoopHandler& other) = default;
    TrackLoopHandler& operator=(const TrackLoopHandler&) = delete;
    ~TrackLoopHandler() override = default;

    CmObject* clone() const override { return new TrackLoopHandler(*this); }

    MTrackEvent* getOwner() const { return owner; }

    // The owner's loop-on bit is set and the global transport, when there is
    // one, is not rendering offline.
    bool isActive() override;
    // With `out` null the loop start in seconds; otherwise the start converted
    // into `out`'s domain, stored in `out` and answered.
    double getLoopStart(TTime* out) override;
    double getLoopEnd(TTime* out) override;
    // Stores the value and tells the owner's track that its playback changed.
    void setLoopStart(double seconds);
    void setLoopEnd(double seconds);

    // Switches the loop and, unless -1, moves its ends (seconds). The owner's
    // automation tracks get the same loop. The track hears of it only when
    // something changed.
    void set(bool on, double start, double end);

    // An editor of the track became active or went away. The first editor
    // restores a loop that was on when the last one went; the last one to go
    // switches the loop off and remembers whether it was on.
    void editorActivated();
    void editorDeactivated();
    int32 getEditorCount() const { return editorCount; }

    // The position (seconds) folded into the loop; unchanged for an empty
    // loop.
    double wrap(double position) const;
    // Playback enters the loop at `position` (seconds).
    void setAnchor(double position);
    // What to add to a loop position to get the transport position, for a
    // transport position after the anchor; 0 for an empty loop.
    double iterationOffset(double position) const;
    // Where `time` falls in the loop, counted in the time's own domain, as the
    // loop was last anchored, folded in musical ticks of the global transport;
    // the time's value for an empty loop or without a transport.
    double loopPosition(const TTime& time) const;

    double getIterationBase() const { return iterationBase; }
    double getPhase() const { return phase; }
    double getAnchor() const { return anchor; }
    double getLastAnchor() const { return lastAnchor; }

private:
    double loopLength() const { return loopEnd.value - loopStart.value; }
    bool ownerBit(uint32 bit) const;
    void setOwnerBit(uint32 bit, bool state);
    void playbackChanged();

    double lastAnchor = 0.0;
    TTime loopStart;
    TTime loopEnd;
    int32 editorCount = 0;
    MTrackEvent* owner = nullptr;
    double iterationBase = 0.0;
    double phase = 0.0;
    double anchor = 0.0;
};
