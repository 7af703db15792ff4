#pragma once
// MMidiPlayer, the one player of the MIDI and instrument tracks. The player
// base decides when a stretch of transport time is due (a refill on the
// transport's wake-up, a locate, a re-chase on "Idle"); this player maps the
// stretch onto project slices (cycle, play order), walks every registered
// track's parts and turns each audible MIDI event into a PMidiEvent with the
// part's transposition and velocity shift and the MIDI setup's length
// correction, queues it at its track and then lets the track put the slice
// out and its channel follow.
//
// Passes run under the player's lock (the base's) and read the document under
// the project's model lock for reading, so that the GUI thread, which edits
// under it for writing, never changes a part while a pass walks it. Lock
// order: the model lock, then the player's lock, then the track lock.

#include "midi/player/mmiditransposition.h"
#include "midi/pmidievent.h"
#include "midi/tracks/mmiditrack.h"
#include "model/players/mplayer.h"
#include "transport/transformer/ieternaltransformer.h"

#include <atomic>
#include <vector>

class MMidiPlayer : public MPlayer
{
    CM_DECLARE_CLASS_NO_RECORD(MMidiPlayer, MPlayer)

    static constexpr double kRefillThreshold = 0.3;

    MMidiPlayer();
    MMidiPlayer(const MMidiPlayer& other);
    ~MMidiPlayer() override;

    // The global player, made at start-up; null before.
    static MMidiPlayer* instance();
    static void startUp();
    // The metronome's count-in ended and the transport is about to start:
    // the tracks ahead of a Replace recording drop what they queued, then
    // the slices are refilled.
    void countInEnded();
    static void shutDown();

    // ----- MPlayer -----
    // Every pass trigger takes the project's model lock for reading before
    // the player's lock (the order a GUI command keeps: model lock, then
    // player), then lets the base run the pass.
    void onWakeup() override;
    bool onLocate(const TTime& time) override;
    // "Idle": the base's re-chase.
    bool notify(FMessage& message) override;
    void playUpTo(double seconds) override;
    void rechase() override;
    bool onTransportStart() override;
    bool onTransportStop() override;
    void collect(double start, double end, MPlayPosition& position, int32 mode) override;
    bool acceptsTrack(MEvent* track) override;
    bool matchesTrack(MEvent* track) override;
    double lookahead() override;
    double interval() override { return kRefillThreshold; }
    PEvent* createItem(MPlayContext& context, MEvent* event) override;
    void addItem(MPlayRange& range, MPlayContext& context, PEvent* item) override;

    // The play slices of project slices: skipped when flagged past the stop,
    // a jump only where the start leaves the last slice's end.
    void makePlaySlices(const TProjectSlices& project, int32 mode, std::vector<MMidiPlaySlice>& out);
    std::vector<MMidiPlaySlice> getLastSlices();
    double getLastSliceEnd() const { return lastSliceEnd; }

    // A note-on of a chase pass (`chase`) or a re-chase while playing
    // against the reference time: false when it ended before (or the chase
    // filter keeps notes out of a chase); a chased note that began before
    // starts there, keeping its end.
    static bool chaseNote(PMidiEvent& event, double reference, bool chase);

    // Bank and program of a track at the start of a chase, at once.
    void sendTrackPatch(MMidiTrack& track);

    // ----- Offline rendering (the MIDI export's engine) -----
    // While offline, passes take project seconds as they are (no cycle or
    // play order maps them) and neither wake-ups nor idle catch-ups run:
    // only renderTo advances.
    // Places the player at `seconds` without a pass.
    void placeOffline(double seconds);
    // Starts offline, chasing from 0 to the position first when asked.
    void startOffline(bool chase);
    // One pass from where the player is up to `seconds`, not beyond.
    void renderTo(double seconds);
    void stopOffline();
    bool isOffline() const { return offline; }

    // ----- Following an offline audio render (the audio export's feeder) -----
    // The transport started at the render's start, and its locate collected
    // ahead of it; from then on neither wake-ups nor idle catch-ups run and
    // only the render moves the player on: before each block as far ahead of
    // it as a wake-up would collect, and back only once the ports' sender has
    // delivered what the pass put out, so an instrument has its notes before
    // the block that plays them however busy the machine is.
    void beginFollowing();
    void followTo(double seconds);
    void endFollowing();
    // How long a step waits for the sender at most; a sender that stays
    // behind longer costs late notes, never a render that hangs.
    static constexpr int32 kFollowWaitMs = 2000;

private:
    // A registered track and, once a pass found it, the context its track
    // event lies in (one reference, the pass's).
    struct TrackPlace
    {
        MTrack* track = nullptr;
        MPlayContext* context = nullptr;
    };

    // One pass into the given arrays.
    void collectSlices(double start, double end, MPlayPosition& at, int32 mode, MPlayContext& root,
                       TProjectSlices& project, std::vector<MMidiPlaySlice>& slices,
                       std::vector<TrackPlace>& places);
    // The context of every track of `places` (sorted by track) in one walk
    // below `parent`, as findTrackContext finds each: searching the tree
    // once per track made a pass quadratic in the tracks. `missing` counts
    // the tracks not found yet; the walk ends when it reaches 0.
    void findTrackPlaces(MPlayContext& parent, std::vector<TrackPlace>& places, int32& missing);
    void playTrack(MEvent* trackEvent, MPlayContext& root, MPlayContext* parent,
                   const std::vector<MMidiPlaySlice>& slices, int32 mode, double to, MPlayPosition& position);

    std::vector<MMidiPlaySlice> lastSlices;
    double lastSliceEnd = 0.0;
    // The slice being walked (its offset and mode reach the events).
    MMidiPlaySlice current;

    // A pass's own arrays, kept from pass to pass under the player's lock so
    // that a pass in steady state asks the heap for nothing.
    TProjectSlices passProjectSlices{0, 10};
    std::vector<MMidiPlaySlice> passSlices;
    std::vector<TrackPlace> passPlaces;
    // The engine events a pass makes come from here (under the player's lock).
    PMidiEvent::Cache eventCache;
    // The transpose track's context while a pass runs (null: none), the
    // points it answers and the pieces of a note split at its changes.
    ITransposeContext* passTranspose = nullptr;
    bool passing = false;
    std::atomic<bool> offline{false};
    CmTArray<TransposePoint> transposePoints{0, 10};
    std::vector<PMidiEvent*> splitPieces;
};
