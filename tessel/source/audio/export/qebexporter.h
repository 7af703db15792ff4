#pragma once
// QebExporter renders a time range of the project through the live graph and
// hands the blocks to an IAudioExportProcessor. It parks the transport and
// the engine (`holdEngine`), switches off what must not run or sound while
// it renders (device inputs and outputs, and offline every unit the render
// does not need), drives the graph block by block and puts everything back
// on every way out, an exception from the processor included.
//
// Offline, the root is taken off the driver and stepped on the GUI thread as
// fast as it computes; the export bus's writer thread is throttled after
// every block. In real time the driver's thread processes and the GUI thread
// follows the root's position every 5 ms; a driver that stops for more than
// 4 s ends the render with a timeout. Rendering starts 0.2 s early so that
// effects and read-ahead settle; the export buses pass only their own range.
//
// Offline, what feeds the graph from outside it (the MIDI player, a layer
// above) is stepped by the render too (`IQebRenderFeeder`): left to its own
// thread it would fall behind a render that runs as fast as it computes, and
// the notes would reach the instruments after the blocks that play them.
//
// Subclasses say where the blocks go and when a render is complete: the
// channel exporter renders one mixer channel into a temporary export bus,
// the freeze exporters tap channels at their freeze points.

#include "audio/engine/qebprocessroot.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"
#include "transport/time/ttime.h"

class IAudioExportProcessor;
class QEBChannel;
class QEBMixerDevice;
class QebOpBus;
class QebOpExportBus;
class QebProcessUnit;

// What an offline render steps besides the graph: the source of the events
// the graph's instruments play. All on the render's thread.
class IQebRenderFeeder
{
public:
    // The transport runs from `seconds` on; from now on only the render
    // moves the feeder on.
    virtual void beginRender(double seconds) = 0;
    // Before the block that ends at `seconds`: returns once everything due
    // before then is at the graph's inputs.
    virtual void feedTo(double seconds) = 0;
    // Before the transport stops, on every way out of the render.
    virtual void endRender() = 0;

protected:
    ~IQebRenderFeeder() = default;
};

class QebExporter : public CmObject, public IQebOfflineExport
{
    CM_DECLARE_ABSTRACT_CLASS(QebExporter, CmObject)
    // A render's state is not copied.
    CmObject* clone() const override { return nullptr; }

public:
    // The texts the render shows.
    static constexpr const char16* kTimeoutAlert = u"Sorry, a Timeout occurred during Realtime Audio Export.";
    static constexpr const char16* kRealTimeNotice = u"External plugin is used. Audio-Mixdown will be done in realtime.";
    static constexpr double kPreRollSeconds = 0.2;
    static constexpr double kProgressSeconds = 0.25;
    static constexpr int64 kIdleIntervalMs = 40;
    static constexpr int64 kDriverTimeoutMs = 4000;
    static constexpr int32 kPollMs = 5;
    static constexpr int32 kDrainTimeoutMs = 5000;
    static constexpr int32 kDrainPollMs = 50;
    // Real-time starts tried before a render whose start the clock keeps
    // passing fails.
    static constexpr int32 kStartAttempts = 3;
    // The progress dialog's style: a time estimate.
    static constexpr int32 kDialogStyle = 16;

    QebExporter();
    QebExporter(const QebExporter&) = delete;
    QebExporter& operator=(const QebExporter&) = delete;
    ~QebExporter() override;

    // Stops the transport, keeps its position, suspends and resets the
    // engine. False without transport or mixer device, or when already held.
    bool holdEngine();
    // Resets the engine again and schedules its resume.
    bool releaseEngine();

    // Offline: every instrument and channel unit that is not in `units` is
    // switched off, to be switched on again by restoreUnusedUnits.
    void disableUnusedUnits(const CmLinkedList& units);
    void restoreUnusedUnits();

    // Renders [start, end) (seconds of the times the caller owns; `start` is
    // moved while rendering) through `units`, whose first element is a unit
    // right below the root. The progress display ends `tailSeconds` before
    // `end`. False when a precondition fails (nothing touched then), the
    // render failed, was cancelled or timed out.
    bool render(IAudioExportProcessor* processor, TTime& start, TTime& end, int32 blockSize, double sampleRate,
                double samplePeriod, bool realTime, bool updateDisplay, const CmLinkedList& units,
                double tailSeconds);

    // Operations the renderers add, in their published order.
    // The output's pending blocks go to the processor.
    virtual void flushOutput() {}
    // Throttles the writer after a block: true once it has room.
    virtual bool waitForWriter() { return true; }
    // Waits for the output to be written at the end of a render, then stops
    // it handing blocks on.
    virtual void drainOutput() {}
    // Stops the output handing blocks on without waiting, after a throw.
    virtual void closeOutput() {}
    // Switches off the units around the mixer's device output buses.
    virtual void disableDeviceOutputs(CmLinkedList& list, bool realTime);
    virtual void restoreUnits(CmLinkedList& list);
    virtual bool hasFailed() { return false; }
    virtual bool isComplete() { return false; }
    // In real time: the engine's clock passed the range's start before any
    // block was handed on (a late first block maps through host time).
    virtual bool isStartMissed() { return false; }
    // With the engine's clock stopped: the outputs take the range from its
    // start again.
    virtual void restartCapture() {}

    // IQebOfflineExport: the root's side of holdEngine.
    bool hasBegun() const override { return engineHeld; }
    void setBegun(bool state) override { engineHeld = state; }
    void setStartTime(double seconds) override { savedPosition = TTime(TTimeDomain::secondsDomain, seconds); }

    bool isEngineHeld() const { return engineHeld; }
    bool wasCancelled() const { return cancelled; }
    const TTime& getSavedPosition() const { return savedPosition; }
    // The address the progress display's cancel sets.
    bool* getCancelFlag() { return &cancelled; }

    // The millisecond tick the render times its idle passes, its progress
    // and the driver's timeout with; null restores the monotonic clock.
    static void setMillisecondClock(int64 (*clock)());
    static int64 nowMs();
    // What offline renders step besides the graph; the MIDI side installs
    // the player at start-up. Null for none.
    static void setRenderFeeder(IQebRenderFeeder* feeder);
    static IQebRenderFeeder* getRenderFeeder();

protected:
    // The root the render drives and the mixer it asks; the program's.
    static QebProcessRoot* engineRoot();
    static QEBMixerDevice* mixer();
    // The GUI's idle pass.
    static void runIdle();

    CmLinkedList disabledUnits;
    TTime savedPosition;
    bool cancelled = false;
    bool engineHeld = false;

private:
    // Stops the transport and the engine's clock, waits until no block of
    // the run before can reach the outputs, and starts again at `from`.
    bool restartRealTime(const TTime& from, int64 fromSample, int32 blockSize);
    bool renderBlocks(IAudioExportProcessor* processor, TTime& start, TTime& end, int32 blockSize,
                      double samplePeriod, bool realTime, bool updateDisplay, double tailSeconds,
                      void* progressDisplay);
};

// Renders what one mixer channel sends to its output bus.
class QebChannelExporter : public QebExporter
{
    CM_DECLARE_ABSTRACT_CLASS(QebChannelExporter, QebExporter)

public:
    // Neither the processor nor the channel is held.
    QebChannelExporter(IAudioExportProcessor* processor, QEBChannel* channel, const TTime& start,
                       const TTime& end, bool realTime, bool updateDisplay);
    ~QebChannelExporter() override;

    // The whole mixdown; call once.
    bool run();

    void flushOutput() override;
    bool waitForWriter() override;
    void drainOutput() override;
    void closeOutput() override;
    bool hasFailed() override;
    bool isComplete() override;
    bool isStartMissed() override;
    void restartCapture() override;

    // Whether the run went real time (asked, or for an external plug-in).
    bool isRealTime() const { return realTime; }
    // During a run only.
    QebOpExportBus* getExportBus() const { return exportBus; }

private:
    QebOpExportBus* exportBus = nullptr;
    TTime start;
    TTime end;
    IAudioExportProcessor* processor = nullptr;
    QEBChannel* channel = nullptr;
    bool realTime = false;
    bool updateDisplay = false;
    // The drain at the end timed out with blocks queued.
    bool undrained = false;
};
