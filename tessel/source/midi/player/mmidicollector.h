#pragma once
// MMidiCollector gathers the MIDI of a track (or of any event subtree) over a
// time range into one time-ordered queue of engine events, made exactly as the
// MIDI player makes them: muted events left out, the part's transposition and
// velocity shift and the MIDI setup's length correction applied, each event
// passed through the track's parameter effect. Unlike the player it keeps
// everything in its own queue, stamps channel events with the track's MIDI
// channel, adds a note-off for every note and turns the parts' meta events
// into engine meta events. The MIDI file export and the functions that render
// MIDI through a track's inserts use it.
//
// The player's transpose track is applied when the event is made; collecting
// adds no second shift, so the queue holds what would play.
//
// A collector is a plain object of its owner's thread (the GUI thread); it is
// never registered with the transport and never plays.

#include "midi/player/mmidiplayer.h"
#include "model/devices/events/peventqueue.h"

class MRoot;

class MMidiCollector : public MMidiPlayer
{
    CM_DECLARE_CLASS_NO_RECORD(MMidiCollector, MMidiPlayer)

    // A range start of 0 starts this far before time zero, a length of 0
    // lasts this long: (0, 0) collects everything.
    static constexpr double kOneYear = 31536000.0;

    MMidiCollector() = default;
    // The player part and copies of the queued events.
    MMidiCollector(const MMidiCollector& other) = default;
    ~MMidiCollector() override;

    // Walks `event` (a track event, a folder or a part) of the root over
    // [start, start + length] and appends what it finds; nothing is cleared
    // first. Always true.
    bool collect(MRoot* root, MEvent* event, double start, double length);
    using MMidiPlayer::collect;
    // The range record a collection of (start, length) walks.
    static MPlayRange collectionRange(double start, double length);

    // ----- MPlayer -----
    // One part: see the algorithm in the source.
    bool playPart(MEvent* part, MPlayContext& context, MPlayRange& range) override;
    // The player's event for MIDI events; meta events of the parts become
    // engine meta events (tempo and signature give none).
    PEvent* createItem(MPlayContext& context, MEvent* event) override;
    // Into the queue by time; channel events get the track's MIDI channel
    // and a note-on its note-off.
    void addItem(MPlayRange& range, MPlayContext& context, PEvent* item) override;

    // ----- The queue -----
    // Moves every event of `other` here in `other`'s order, each behind the
    // events of this queue that are not later; `other` is empty afterwards.
    void takeEventsFrom(MMidiCollector& other);
    // Only meta events remain.
    void removeMidiEvents();
    void clear();
    PEventQueue& getQueue() { return queue; }
    const PEventQueue& getQueue() const { return queue; }

private:
    PEventQueue queue;
};
