#pragma once
// MAudioPlayer turns the audio events of the project into playback segments
// (PAudioSegment): the generic player walks a play context's event tree and
// asks this class for the segment of every audio event; the segments wait,
// in start order, in the player's queue, from which the collectors read them
// through the flat transformer.
//
// A segment plays the event's playback stream; with fades or a crossfade
// that stream is wrapped in a cluster whose faded stretches are curve streams
// and whose crossfade stretch mixes the event with its partner. Everything is
// computed in whole frames at the project rate, so adjacent segments meet
// exactly. All of it runs on the GUI thread; the segments and streams go on
// to the loader threads by reference.
//
// MAudioCollector gathers one event subtree, moved to a time origin and cut
// to a window. MAudioTrackCollector hands a whole flattened track to a
// receiver (the track's playlist); MAudioTrackFlattener queues a track as
// plain segments over the clip streams, crossfades as separate pieces.

#include "model/devices/events/peventqueue.h"
#include "model/devices/events/pflattransformer.h"
#include "audio/events/eventplaybackstream.h"
#include "model/players/mplayer.h"

#include <unordered_map>

class AudioStream;
class MAudioEvent;
class MAutoFadeSetting;
class ITransposeContext;
class PAudioClip;
class PAudioSegment;

// What the player asks of an audio track event (MAudioTrackEvent).
class IAudioTrackPlayback
{
public:
    // The settings in force for the track (its own or its root's), or null;
    // no reference added.
    virtual MAutoFadeSetting* getAutoFadeSettings() = 0;

protected:
    ~IAudioTrackPlayback() = default;
};

// The receiver of a collected track's segments (the track's playlist).
class IAudioSegmentReceiver
{
public:
    // The receiver takes its own reference when it keeps the segment.
    virtual void addSegment(PAudioSegment* segment) = 0;

protected:
    ~IAudioSegmentReceiver() = default;
};

// The flattened reading of a player's queue (MAudioFlatTransformer).
class IAudioFlatReader
{
public:
    virtual ~IAudioFlatReader() = default;
    // The next flattened segment with a reference for the caller, or null.
    virtual PAudioSegment* nextSegment() = 0;
};

// An event's frames in the player's computation.
struct AudioEventFrames
{
    int64 start = 0;
    int64 end = 0;
    int64 offset = 0;
    int64 clipStart = 0;
    int64 fadeInLength = 0;
    int64 fadeOutLength = 0;
    MAudioEvent* event = nullptr;
};

// The 64-bit key that decides which of two overlapping segments plays.
int64 audioSegmentPrecedence(MContext& context, MEvent* event);

class MAudioPlayer : public MPlayer, public PFlatTransformer::EventSource
{
    CM_DECLARE_CLASS_NO_RECORD(MAudioPlayer, MPlayer)

    // Options read here (besides MPlayer's 0x2 and 0x4).
    static constexpr uint32 kNoTimeOffset = 0x0004;
    static constexpr uint32 kMutedPlay = 0x0020;
    static constexpr uint32 kMutedSkip = 0x0040;
    static constexpr uint32 kNoAutoFades = 0x0080;
    static constexpr uint32 kRememberOwner = 0x0100;
    static constexpr uint32 kWarpSegments = 0x0200;

    // Extra frames of the fade-out curve stream behind the fade.
    static constexpr int64 kFadeOutExtension = 5;
    // Crossfade regions narrower than this are none.
    static constexpr int64 kShortestCrossfade = 6;
    // The track collect range.
    static constexpr double kTrackRangeStart = -3600.0;
    static constexpr double kTrackRangeEnd = 31536000.0;

    MAudioPlayer();
    MAudioPlayer(const MAudioPlayer& other);
    MAudioPlayer& operator=(const MAudioPlayer&) = delete;
    // Drops the cached playback streams of every event it made one for.
    ~MAudioPlayer() override;

    // MPlayer: segments are made and queued here, never cut by the range.
    bool playEvent(MEvent* event, MPlayContext& context, MPlayRange& range) override;
    bool acceptsTrack(MEvent* track) override;
    bool matchesTrack(MEvent* track) override { return acceptsTrack(track); }
    // The segment of an audio event inside a part; null for other events.
    PEvent* createItem(MPlayContext& context, MEvent* event) override;
    void addItem(MPlayRange& range, MPlayContext& context, PEvent* item) override;

    // Audio track events, audio parts, and containers that hold audio.
    virtual bool acceptsContainer(MEvent* event);
    // The segment of one audio event with one reference, or null.
    virtual PAudioSegment* createSegment(MPlayContext& context, MAudioEvent& event);
    // Queued in start order when longer than 0.
    virtual void queueSegment(MPlayContext& context, MAudioEvent& event, PAudioSegment* segment);
    // The first queued segment (the queue's reference passes on), or null.
    virtual PAudioSegment* takeFirst();
    PEvent* nextSourceEvent() override;

    bool isEventPlayable(MAudioEvent& event);
    // From the 'PStm' cache or newly built; borrowed.
    AudioStream* getEventStream(MAudioEvent& event, MContext& context);
    // The project rate of the context's root, 44100 without one.
    static double sampleRateOf(MContext& context);
    int64 toFrames(double seconds) const;
    double toSeconds(int64 frames) const;
    void computeFrames(MContext& context, MAudioEvent& event, AudioEventFrames& out);
    // The region (from, to) of a crossfade of A into B; fades follow the
    // overlap when A's crossfade does. Counts when 6 frames or wider.
    bool crossfadeRegion(AudioEventFrames& a, AudioEventFrames& b, int64& from, int64& to);

    PEventQueue& getQueue() { return queue; }
    void clearQueue() { queue.removeAll(); }
    // Collects the subtree of an event seen in the context (or the event
    // itself when it is an audio event) over the range, into the queue.
    void collectTree(MPlayContext& context, MEvent* event, double start, double end);

    // The play context of the track inside its root, one reference for the
    // caller; null when not found.
    static MPlayContext* findTrackContext(MEvent* track);

    // How the collectors read the queue flattened: MAudioFlatTransformer
    // installs its maker at start-up. Without one the segments come as queued.
    using FlatReaderMaker = IAudioFlatReader* (*)(MAudioPlayer& player);
    static void setFlatReaderMaker(FlatReaderMaker maker);
    static FlatReaderMaker getFlatReaderMaker();
    IAudioFlatReader* createFlatReader();

protected:
    // The track's play context and the queue filled with its segments.
    MPlayContext* collectTrackSegments(MEvent* trackEvent);

    CmLinkedList streamOwners;
    PEventQueue queue;
    double sampleRate = 44100.0;

private:
    // Per clip, once per collected tree rather than for every event (and
    // each of its partners): whether its file is there, which the file
    // system answers, and what the playback stream reads of its settings.
    struct PassClip
    {
        bool present = false;
        bool factsRead = false;
        EventPlayback::ClipFacts facts;
    };
    PassClip& passClip(PAudioClip& clip);
    IAudioTrackPlayback* playbackOf(MEvent* track);
    std::unordered_map<const PAudioClip*, PassClip> passClips;
    // The track of the last context asked for its playback side, and that.
    MEvent* passTrack = nullptr;
    IAudioTrackPlayback* passPlayback = nullptr;
    // The transpose context, looked up by identifier once per collected tree.
    ITransposeContext* passTranspose = nullptr;
    bool passTransposeFound = false;
    int32 collectDepth = 0;
};

class MAudioCollector : public MAudioPlayer
{
    CM_DECLARE_CLASS_NO_RECORD(MAudioCollector, MAudioPlayer)

    MAudioCollector();
    MAudioCollector(const MAudioCollector& other);
    ~MAudioCollector() override;

    // The subtree of the event, moved so that its start is at -shift, cut at
    // 0 and (when windowEnd > 0) at windowEnd, into the output queue; true
    // when that holds a segment.
    bool collectRange(MPlayContext& context, MEvent* event, double shift, double windowEnd);
    PEventQueue& getOutput() { return output; }

private:
    PEventQueue output;
};

class MAudioTrackCollector : public MAudioPlayer
{
    CM_DECLARE_CLASS_NO_RECORD(MAudioTrackCollector, MAudioPlayer)

    MAudioTrackCollector() = default;
    MAudioTrackCollector(const MAudioTrackCollector& other) = default;

    // Every flattened segment of the track to the receiver; false when the
    // track's play context is not found.
    bool collectTrack(MEvent* trackEvent, IAudioSegmentReceiver& receiver);
};

class MAudioTrackFlattener : public MAudioPlayer
{
    CM_DECLARE_CLASS_NO_RECORD(MAudioTrackFlattener, MAudioPlayer)

    MAudioTrackFlattener() = default;
    MAudioTrackFlattener(const MAudioTrackFlattener& other) = default;

    // Plain segments over the clip streams, crossfades as pieces of their
    // own, queued directly.
    bool playEvent(MEvent* event, MPlayContext& context, MPlayRange& range) override;

    // Every flattened segment of the track moved into the queue; false when
    // the track's play context is not found.
    bool flattenTrack(MEvent* trackEvent, PEventQueue& out);
};
