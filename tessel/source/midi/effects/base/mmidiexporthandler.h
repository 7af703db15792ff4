#pragma once
// MMidiExportHandler, the offline rendering of MIDI through the effects: it
// runs the MIDI playback offline over a range and collects what the channels'
// effect chains put out, for merging it into a part or writing it to a file.
// While it runs it is the program's active offline renderer (the caller sets
// and clears it): the channels hand it their output instead of their ports,
// inserts are passed by when the inserts are left out, and the automation
// plays only when asked.
//
// The channels' output stages give it their events in transport seconds, so
// the collected times are seconds: the export hands every event on in
// seconds, and the merge places each in the destination's domain. Notes
// still open at the end of the range end there.
//
// The MIDI playback engine it drives is installed by the MIDI player; without
// one nothing renders.

#include "base/threads/flock.h"
#include "midi/channel/imidichannelparts.h"
#include "model/devices/events/peventqueue.h"
#include "transport/time/ttime.h"

class CmContainer;

// What the rendering needs of the MIDI playback engine.
class IMidiRenderEngine
{
public:
    virtual TTime getEnginePosition() = 0;
    virtual void setEnginePosition(const TTime& position) = 0;
    virtual bool startEngine() = 0;
    virtual bool stopEngine() = 0;
    // Plays every MIDI part up to the time (seconds).
    virtual void advanceTo(double seconds) = 0;
    virtual uint32 getEngineFlags() = 0;
    virtual void setEngineFlags(uint32 flags) = 0;

    // The engine's flag that asks for chasing.
    static constexpr uint32 kChaseFlag = 4;

protected:
    ~IMidiRenderEngine() = default;
};

class MMidiExportHandler : public IMidiOfflineRenderer
{
public:
    // The flag of a note-on whose note-off comes as an event of its own.
    static constexpr uint32 kSeparateEnd = 0x200;
    // A longer range shows a progress dialog.
    static constexpr double kProgressThreshold = 10.0;

    MMidiExportHandler(bool includeInserts, bool includeSends, bool playAutomation, bool includeChase);
    MMidiExportHandler(const MMidiExportHandler&) = delete;
    MMidiExportHandler& operator=(const MMidiExportHandler&) = delete;
    virtual ~MMidiExportHandler();

    // ----- IMidiOfflineRenderer -----
    // Keeps a reference; an event due now is collected at the left locator.
    void receive(PMidiEvent* event) override;
    bool includesInserts() override { return includeInserts; }
    bool includesSends() override { return includeSends; }
    bool playsAutomation() override { return playAutomation; }
    CmObject* getRenderedTrack() override { return renderedTrack; }
    void setRenderedTrack(CmObject* track) { renderedTrack = track; }

    // Renders the locator range and hands the model events to `destination`
    // (a container that owns or shares them), placed in `domain` from the
    // left locator. False without a transport or engine.
    bool renderForMerge(CmContainer* destination, const TTimeDomain& domain, int32 count);
    // Renders from 0 to `endSeconds` into `output` (times in seconds); notes
    // whose end is a length get a note-off of their own unless
    // `withoutNoteOffs`.
    bool renderForExport(PEventQueue& output, const TTimeDomain& domain, int32 count, double endSeconds,
                         bool withoutNoteOffs, bool chase);

    // The collected events as model events, in `domain` from `rangeStart`
    // (seconds); the collected queue is emptied.
    void makeModelEvents(CmContainer& destination);
    // The collected events for a file, in seconds; the queue is emptied.
    void makeExportEvents(PEventQueue& output, bool withoutNoteOffs);

    bool isRunning() const { return running; }
    const PEventQueue& getCollected() const { return collected; }
    // The progress the last merge showed: whether it showed one and how many
    // steps it counted.
    bool wasProgressShown() const { return progressShown; }
    int32 getProgressSteps() const { return progressSteps; }
    int32 getProgressMaximum() const { return progressMaximum; }

    static void setRenderEngine(IMidiRenderEngine* engine);
    static IMidiRenderEngine* getRenderEngine();

    // For the conversion alone (tests, tools): the range and the domain the
    // collected events are placed in.
    void setRange(double startSeconds, double endSeconds);
    void setDestinationDomain(const TTimeDomain& domain) { destinationDomain = domain; }

private:
    bool render(bool showProgress, bool exporting, bool chase);

    PEventQueue collected;
    FLock collectLock;
    CmObject* renderedTrack = nullptr;
    TTime rangeStart;
    bool includeSends;
    bool includeInserts;
    bool playAutomation;
    bool includeChase;
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    int32 count = 0;
    TTimeDomain destinationDomain;
    bool running = false;
    bool progressShown = false;
    int32 progressSteps = 0;
    int32 progressMaximum = 0;
};
