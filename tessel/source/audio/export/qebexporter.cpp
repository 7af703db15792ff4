/*
 * Renders a stretch of the project through the engine, faster than real time or in step with the
 * driver, and restores the engine, transport and mixer afterwards. A caller holds the engine,
 * calls render and releases the engine; render prepares the mixer, runs the block loop and winds
 * down however the loop ended. The loop knows nothing of files: it asks virtual methods whether
 * output failed, is complete, missed its start or needs time to write. The channel exporter
 * answers them from an export bus that it puts in place of the channel's output for the length of
 * one run. The `cancelled` flag is shared by the progress display, the timeouts and the loop, and
 * is passed to the processor when it finishes.
 */
#include "audio/export/qebexporter.h"

#include "audio/buses/qebopbus.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/iaudioexportprocessor.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/export/qebopexportbus.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/units/qebprocesssynth.h"
#include "base/object/fseam.h"
#include "base/progress/uprogresshook.h"
#include "base/strings/vstring.h"
#include "base/threads/fthread.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "platform/threads/monotonic.h"
#include "transport/transport/tgtransport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

CM_IMPLEMENT_ABSTRACT_CLASS(QebExporter, CmObject, 1);
CM_IMPLEMENT_ABSTRACT_CLASS(QebChannelExporter, QebExporter, 1);

namespace
{

// Null means the default: the monotonic clock here, and no feeder below. Both are atomic, so they
// can be exchanged while another thread reads them.
std::atomic<int64 (*)()> millisecondClock{nullptr};
std::atomic<IQebRenderFeeder*> renderFeeder{nullptr};

// A monotonic source keeps the timeouts right when the system time is changed.
int64 monotonicMs()
{
    return Platform::monotonicNanoseconds() / 1000000;
}

// Progress is counted in whole seconds: 12.9 becomes 12, and a start moved to -0.5 by the pre-roll
// becomes 0.
int32 truncated(double seconds)
{
    return static_cast<int32>(std::trunc(seconds));
}

// The processor's own progress hook, or the renderer's dialog when it has
// none. The hook stays the processor's; the dialog ends with close.
class ExportProgress
{
public:
    ExportProgress() = default;
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;
    // Closing twice is harmless because close clears both pointers; render closes explicitly, and
    // this covers the other ways out.
    ~ExportProgress() { close(); }

    void open(IAudioExportProcessor& processor, bool* cancelFlag, double startSeconds, double endSeconds)
    {
        Veltraxon::String caption;
        Veltraxon::String text;
        processor.getProgressText(caption, text);
        caption.toWideString();
        text.toWideString();
        // A hook from the processor takes precedence, and then no dialog is made. At most one of
        // the two pointers is set.
        hook = processor.getProgressHook();
        if (hook)
        {
            hook->begin();
            hook->setText(text.text16() ? text.text16() : u"");
            hook->setMinimum(truncated(startSeconds));
            hook->setMaximum(truncated(endSeconds));
            hook->setProgress(truncated(startSeconds));
            hook->setCancelFlag(cancelFlag);
            return;
        }
        dialog = new UProgressDialog(caption.text16(), cancelFlag, QebExporter::kDialogStyle);
        dialog->setText(text.text16() ? text.text16() : u"");
        dialog->setMinimum(truncated(startSeconds));
        dialog->setMaximum(truncated(endSeconds));
        dialog->setProgress(truncated(startSeconds));
        dialog->show();
        // Gives the new dialog a chance to draw before the block loop occupies this thread.
        UProgressDialog::updateGui();
    }
    void report(double seconds)
    {
        if (hook) hook->setProgress(truncated(seconds));
        if (dialog) dialog->setProgress(truncated(seconds));
    }
    void close()
    {
        if (hook)
        {
            // The flag is the exporter's and goes with it.
            hook->setCancelFlag(nullptr);
            hook->end();
            hook = nullptr;
        }
        if (dialog) dialog->close();
        dialog = nullptr;
    }

private:
    UProgressHook* hook = nullptr;
    UProgressDialog* dialog = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------
// QebExporter

QebExporter::QebExporter() = default;

QebExporter::~QebExporter() = default;

QUIVRA_OPTIONAL_SEAM(qebExporterSetMillisecondClockSeam, "QebExporter::setMillisecondClock", "tessel_audio");

void QebExporter::setMillisecondClock(int64 (*clock)())
{
    qebExporterSetMillisecondClockSeam.setInstalled(clock != nullptr);
    millisecondClock.store(clock);
}

// The pointer is read once, so a clock taken away between the test and the call cannot lead to a
// call through null.
int64 QebExporter::nowMs()
{
    int64 (*clock)() = millisecondClock.load();
    return clock ? clock() : monotonicMs();
}

QUIVRA_SEAM(qebExporterSetRenderFeederSeam, "QebExporter::setRenderFeeder", "tessel_midi");

// The feeder is not owned. A render reads the pointer once and uses it until its endRender, so the
// object has to live that long even if it is replaced here meanwhile.
void QebExporter::setRenderFeeder(IQebRenderFeeder* feeder)
{
    qebExporterSetRenderFeederSeam.setInstalled(feeder != nullptr);
    renderFeeder.store(feeder);
}

IQebRenderFeeder* QebExporter::getRenderFeeder()
{
    return renderFeeder.load();
}

QebProcessRoot* QebExporter::engineRoot()
{
    return QebProcessRoot::instance();
}

QEBMixerDevice* QebExporter::mixer()
{
    return QEBMixerDevice::getInstance();
}

void QebExporter::runIdle()
{
    UController::instance().idle();
}

// Holds do not nest: a second call while the engine is held is refused. A successful call needs a
// matching releaseEngine.
bool QebExporter::holdEngine()
{
    QebProcessRoot* root = engineRoot();
    if (!TGTransport::getGlobal() || !mixer() || !root || engineHeld) return false;
    // Stops the transport, keeps its position, suspends and resets the root.
    return root->beginOfflineRender(*this);
}

// When the root refuses to end the render, the engine still counts as held and the call can be
// repeated. Without a hold it returns false and changes nothing.
bool QebExporter::releaseEngine()
{
    QebProcessRoot* root = engineRoot();
    if (!mixer() || !root || !engineHeld) return false;
    if (!root->endOfflineRender(*this)) return false;
    engineHeld = false;
    return true;
}

// Switches off instruments, mixer channels and preview channels that the export does not draw
// from, which saves their processing time offline.
void QebExporter::disableUnusedUnits(const CmLinkedList& units)
{
    disabledUnits.removeAll();
    QEBMixerDevice* device = mixer();
    if (!device) return;
    std::vector<QebProcessUnit*> candidates;
    CmLinkedList slots;
    device->collectInstrumentSlots(slots, QEBMixerDevice::kRackSlots | QEBMixerDevice::kChannelSlots);
    for (int32 i = 0; i < slots.count(); ++i)
        if (auto* slot = dynamic_cast<ASynthSlot*>(slots.at(i))) candidates.push_back(slot->getSynthUnit());
    for (int32 which = 0; which < QEBMixerDevice::kArrayCount; ++which)
    {
        const CmArray& list = device->channelArray(static_cast<QEBMixerDevice::ChannelArray>(which));
        for (int32 i = 0; i < list.count(); ++i)
            if (auto* channel = dynamic_cast<QEBChannel*>(list.at(i))) candidates.push_back(channel->getUnit());
    }
    for (int32 i = 0; i < device->previewChannelCount(); ++i)
        if (QEBChannel* channel = device->previewChannelAt(i)) candidates.push_back(channel->getUnit());
    for (QebProcessUnit* unit : candidates)
    {
        // Units that are already off are not recorded, so restoring does not switch on something
        // that was off before the export. A unit reached by two routes is recorded once.
        if (!unit || !unit->isEnabled() || units.containsIdentical(unit) || disabledUnits.containsIdentical(unit))
            continue;
        unit->setEnabled(false);
        disabledUnits.append(unit);
    }
}

void QebExporter::restoreUnusedUnits()
{
    restoreUnits(disabledUnits);
    disabledUnits.removeAll();
}

// Disables the units behind the driver's output buses, in real time as well, and appends those it
// changed to the caller's list for restoreUnits.
void QebExporter::disableDeviceOutputs(CmLinkedList& list, bool /*realTime*/)
{
    QEBMixerDevice* device = mixer();
    if (!device) return;
    const auto mask = static_cast<int32>(QebMixerBusList::bitOf(QebOpBus::kDriverOutput));
    QebMixerBusList& buses = device->getBusList();
    for (int32 i = 0; i < buses.countBuses(mask); ++i)
        if (QebOpBus* bus = buses.getBus(mask, i))
            if (QebProcessUnit* unit = bus->findUnit(); unit && unit->isEnabled() && !list.containsIdentical(unit))
            {
                unit->setEnabled(false);
                list.append(unit);
            }
}

// Enables whatever is in the list without looking at its earlier state, so the list must hold only
// units that were on. Emptying it is left to the caller.
void QebExporter::restoreUnits(CmLinkedList& list)
{
    for (int32 i = 0; i < list.count(); ++i)
        if (auto* unit = dynamic_cast<QebProcessUnit*>(list.at(i))) unit->setEnabled(true);
}

// Expects the engine to be held already. `start` is moved during the render, so callers that still
// need their times pass copies. False covers refusal, cancel, timeout and failed output alike.
bool QebExporter::render(IAudioExportProcessor* processor, TTime& start, TTime& end, int32 blockSize,
                         double sampleRate, double samplePeriod, bool realTime, bool updateDisplay,
                         const CmLinkedList& units, double tailSeconds)
{
    // Nothing is touched before these hold.
    if (!processor || start >= end || blockSize <= 0 || !(samplePeriod > 0.0) || !(sampleRate > 0.0) ||
        units.isEmpty())
        return false;
    // The first entry stands for the exported signal and has to be a direct child of the root
    // doing the rendering. Callers put the channel's own unit there.
    auto* first = dynamic_cast<QebProcessUnit*>(units.at(0));
    QebProcessRoot* root = engineRoot();
    QEBMixerDevice* device = mixer();
    TGTransport* transport = TGTransport::getGlobal();
    if (!first || !root || first->getParent() != root || !device || !transport) return false;

    // Preparation.
    device->setExportRunning(true);
    CmLinkedList inputBuses;
    // Offline blocks do not run in step with the hardware, so live input has no place in them.
    // Only buses that were on are noted, and the wind-down switches exactly those on again.
    if (!realTime)
    {
        const auto mask = static_cast<int32>(QebMixerBusList::bitOf(QebOpBus::kDriverInput));
        QebMixerBusList& buses = device->getBusList();
        for (int32 i = 0; i < buses.countBuses(mask); ++i)
            if (QebOpBus* bus = buses.getBus(mask, i); bus && bus->isEnabled() && !inputBuses.containsIdentical(bus))
            {
                bus->setEnabled(false);
                inputBuses.append(bus);
            }
    }
    CmLinkedList outputUnits;
    disableDeviceOutputs(outputUnits, realTime);
    if (!realTime) disableUnusedUnits(units);
    const bool cycleWasOn = transport->isCycleOn();
    if (!realTime) transport->setTransportState(TGTransport::kOffline);
    // The units and buses above are switched first; the root is then suspended and resumed, so
    // that the render starts from a fresh resume with the new set.
    if (!root->isSuspended()) root->suspend();
    if (!realTime) root->setDisabled(true);
    runIdle();
    root->resumeLater();
    // resumeLater only asks for the resume; without carrying it out here, the block loop could
    // begin on a suspended root.
    root->flushPendingResumes();

    // Everything after this point is put back however the render ends.
    ExportProgress progress;
    bool ok = false;
    bool threw = false;
    auto windDown = [&]
    {
        // The order matters: the transport is stopped and its commands are awaited first, so no
        // new blocks arrive while the output drains. The root is suspended before the processor
        // finishes, and the mixer comes back last.
        transport->setCycleOn(cycleWasOn);
        transport->setTransportState(TGTransport::kRealTime);
        transport->stop();
        transport->locate(savedPosition);
        transport->waitForCommands();
        // The processor hears nothing after its finish: a block it refused
        // would be offered again by the output's thread.
        if (!threw)
            drainOutput();
        else
            closeOutput();
        root->suspend();
        if (!threw)
            processor->finish(cancelled);
        else
            // The processor is in an unknown state: tell it the render is off.
            try
            {
                processor->finish(true);
            }
            catch (...)
            {
            }
        // Tests the same `realTime` as the preparation did, so what was not disabled is not
        // touched here.
        if (!realTime) root->setDisabled(false);
        progress.close();
        for (int32 i = 0; i < inputBuses.count(); ++i)
            if (auto* bus = dynamic_cast<QebOpBus*>(inputBuses.at(i))) bus->setEnabled(true);
        restoreUnits(outputUnits);
        if (!realTime) restoreUnusedUnits();
        device->setExportRunning(false);
    };
    try
    {
        ok = renderBlocks(processor, start, end, blockSize, samplePeriod, realTime, updateDisplay, tailSeconds,
                          &progress);
    }
    catch (...)
    {
        // Set before the wind-down, which then closes the output without waiting for its queue.
        // The exception goes on to the caller once everything is back in place.
        threw = true;
        windDown();
        throw;
    }
    windDown();
    // A block refused while the output drained, or a drain that timed out,
    // fails the render as one during it would.
    return ok && !hasFailed();
}

// Rolls the transport back to the pre-roll start after the engine's clock ran past the range
// start. False means cancelled or timed out, and the render ends.
bool QebExporter::restartRealTime(const TTime& from, int64 fromSample, int32 blockSize)
{
    QebProcessRoot* root = engineRoot();
    TGTransport* transport = TGTransport::getGlobal();
    transport->stop();
    transport->waitForCommands();
    // Not running: blocks reach no output until the next start anchors it.
    QebProcessTimer::instance().setAnchorPosition(fromSample);
    // The block under way may have started before the clock took that.
    const int64 seen = root->getEnginePosition();
    const int64 deadline = nowMs() + kDriverTimeoutMs;
    // Waits two whole blocks so that a block begun under the old anchor is over: seen at 10240
    // with blocks of 512, it goes on at 11264.
    while (root->getEnginePosition() < seen + 2 * static_cast<int64>(blockSize))
    {
        if (cancelled) return false;
        if (deadline < nowMs())
        {
            UAlert::showMessage(kTimeoutAlert, u"OK");
            // A timeout is treated like a cancel, so the processor's finish hears that the render
            // was cut off.
            cancelled = true;
            return false;
        }
        Veltraxon::FThread::sleep(kPollMs);
    }
    // Done after the wait and before the start, so that no block of the old roll lands in the new
    // capture.
    restartCapture();
    transport->locate(from);
    transport->waitForCommands();
    transport->start();
    transport->waitForCommands();
    return true;
}

bool QebExporter::renderBlocks(IAudioExportProcessor* processor, TTime& start, TTime& end, int32 blockSize,
                               double samplePeriod, bool realTime, bool updateDisplay, double tailSeconds,
                               void* progressDisplay)
{
    // Passed as an untyped pointer because the class is local to this source; it must really be an
    // ExportProgress.
    auto& progress = *static_cast<ExportProgress*>(progressDisplay);
    QebProcessRoot* root = engineRoot();
    TGTransport* transport = TGTransport::getGlobal();
    const double rate = 1.0 / samplePeriod;

    // The pre-roll: rendered, never handed on, since the buses pass only their range.
    start += TTime(TTimeDomain::secondsDomain, -kPreRollSeconds);
    // The start goes to the nearest sample and the end is rounded up, so that no started sample is
    // lost: at 48000, 1.00001 s is 48000 as a start and 48001 as an end.
    const auto startSample = static_cast<int64>(start.seconds() * rate + 0.5);
    const auto endSample = static_cast<int64>(std::ceil(end.seconds() * rate));

    // With the cycle on, the transport would jump back at the loop end instead of running on
    // through the range.
    transport->setCycleOn(false);
    transport->locate(start);
    transport->waitForCommands();
    if (!realTime) root->setOfflinePosition(startSample);

    int64 now = nowMs();
    int64 deadline = now + kDriverTimeoutMs;
    int64 nextIdle = now + kIdleIntervalMs;
    // Cleared before the display receives its address, so a cancel from an earlier render does not
    // end this one.
    cancelled = false;

    // The tail is left out of the maximum: with an end of 40 s and a tail of 30 s the display is
    // full at 10 s, and the tail is rendered after that.
    progress.open(*processor, &cancelled, start.seconds(), end.seconds() - tailSeconds);

    // Offline the render loads the read-ahead windows itself, with the
    // preload thread's own passes held; in real time that thread keeps up.
    std::unique_ptr<QEBPreloadThread::PauseGuard> preloadPause;
    QEBPreloadThread& preload = QEBPreloadThread::instance();
    if (!realTime)
        preloadPause = std::make_unique<QEBPreloadThread::PauseGuard>(preload);
    else
        preload.waitForPreload(static_cast<double>(startSample + 2) * samplePeriod);
    // Declared after the pause guard and so destroyed before it: the read-ahead is finished while
    // the preload thread is still held.
    struct LoadAheadEnd
    {
        QEBPreloadThread* thread;
        ~LoadAheadEnd()
        {
            if (thread) thread->finishLoadAhead();
        }
    } loadAheadEnd{realTime ? nullptr : &preload};

    transport->start();
    transport->waitForCommands();

    // Offline the feeder follows the blocks; it lets go before the wind-down
    // stops the transport, however the loop ends.
    struct FeederHold
    {
        IQebRenderFeeder* feeder;
        ~FeederHold()
        {
            if (feeder) feeder->endRender();
        }
    } feederHold{realTime ? nullptr : renderFeeder.load()};
    // The start already includes the pre-roll, so the feeder covers those blocks too.
    if (feederHold.feeder) feederHold.feeder->beginRender(start.seconds());

    // `position` counts the samples done in either mode, while `target` is the engine position
    // accounted for in real time. `rollFrom` keeps the start, since the loop moves `start` along.
    int64 position = startSample;
    int64 target = startSample;
    double elapsed = 0.0;
    const TTime rollFrom(start);
    int32 attempts = 1;
    // In real time the driver's position says what was played; the block
    // that holds the end sample has been processed once the engine is a
    // block past it.
    const int64 lastSample = realTime ? endSample + blockSize : endSample;
    for (;;)
    {
        // A start the clock passed is rendered again while nothing of the
        // range has been handed on; looked at once more at the end, since
        // the block that passed it may be the last one counted.
        if (realTime && isStartMissed())
        {
            // The first roll counts as an attempt: a limit of 3 would allow two restarts and give
            // up on the third miss.
            if (attempts++ >= kStartAttempts || !restartRealTime(rollFrom, startSample, blockSize)) return false;
            position = target = startSample;
            start = rollFrom;
            elapsed = 0.0;
            deadline = nowMs() + kDriverTimeoutMs;
            continue;
        }
        if (position >= lastSample) break;
        // The output may have all it wants before the end, for instance when a tail has gone
        // silent; that is a success.
        if (isComplete()) return true;
        now = nowMs();
        int64 moved = blockSize;
        if (!realTime)
        {
            // The transport moves to the block first, then the feeder supplies events up to the
            // block's end and the read-ahead loads its audio. The engine comes last because it
            // uses all three.
            transport->advanceOffline(static_cast<double>(position) * samplePeriod);
            if (feederHold.feeder) feederHold.feeder->feedTo(static_cast<double>(position + blockSize) * samplePeriod);
            preload.loadAhead(root->getOfflinePosition(), root->getOfflineBlockSize(), root->getThreadCount());
            root->processOffline();
        }
        else
        {
            // Until the engine's clock has taken the transport's start its
            // position is the one from before the locate.
            const int64 engine = root->getCurrentPosition();
            // Less than a whole block has passed since the last count, so this pass only waits,
            // keeping the interface alive at intervals.
            if (!root->isRunning() || engine < target + blockSize)
            {
                if (deadline < now)
                {
                    UAlert::showMessage(kTimeoutAlert, u"OK");
                    cancelled = true;
                    return false;
                }
                if (nextIdle < now)
                {
                    nextIdle = now + kIdleIntervalMs;
                    runIdle();
                }
                Veltraxon::FThread::sleep(kPollMs);
                continue;
            }
            // Renewed whenever the engine moves on, so the timeout measures a stall and not the
            // length of the export.
            deadline = now + kDriverTimeoutMs;
            // The driver may have played several blocks since the last look:
            // counting one per look would end the render before the engine
            // reached the end.
            moved = (engine - target) / blockSize * blockSize;
            target += moved;
        }
        if (hasFailed()) return false;
        position += moved;
        elapsed += static_cast<double>(moved) * samplePeriod;
        start += TTime(TTimeDomain::secondsDomain, static_cast<double>(moved) * samplePeriod);
        // Offline blocks can be made faster than they are written, so the loop waits for room. In
        // real time the driver sets the pace and cannot be held up.
        if (!realTime && !waitForWriter()) return false;
        if (elapsed >= kProgressSeconds)
        {
            progress.report(start.seconds());
            if (realTime) Veltraxon::FThread::sleep(kPollMs);
            // The loop looks at the flag together with the progress report, so a cancel takes
            // effect within kProgressSeconds of rendered time plus a block.
            if (cancelled) return false;
            elapsed = 0.0;
        }
        if (updateDisplay && nextIdle < now)
        {
            nextIdle = now + kIdleIntervalMs;
            runIdle();
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// QebChannelExporter

QebChannelExporter::QebChannelExporter(IAudioExportProcessor* exportProcessor, QEBChannel* source,
                                       const TTime& from, const TTime& to, bool inRealTime, bool keepDisplay)
    : start(from), end(to), processor(exportProcessor), channel(source), realTime(inRealTime),
      updateDisplay(keepDisplay)
{
}

// Normally nothing is left to release, since run drops the bus when it puts the channel back.
QebChannelExporter::~QebChannelExporter()
{
    if (exportBus) exportBus->releaseRef();
}

// Exports the channel by turning its output to a temporary export bus for one render. Refusals
// before holdEngine change nothing in the mixer; later exits undo the routing and release the
// engine.
bool QebChannelExporter::run()
{
    if (!channel || !processor || channel->getKind() == PMixerChannel::kInput) return false;
    QebProcessChannel* unit = channel->getProcessChannel();
    QebProcessRoot* root = engineRoot();
    if (!unit || !root || unit->getParent() != root) return false;

    // The signal's format: what the output bus takes, or the channel's own bus.
    QebOpBus* outputBus = channel->getOutputBus();
    QebOpBus* formatBus = outputBus ? outputBus : channel->getInputBus();
    if (!formatBus) return false;
    // Seen from the channel's side: an output bus is asked what it takes in, while the channel's
    // own input bus is asked what it puts out.
    const ASpeakerArrangement* speakers =
        outputBus ? formatBus->getInputArrangement(0) : formatBus->getOutputArrangement(0);
    ASpeakerArrangement arrangement = speakers ? *speakers : ASpeakerArrangement();
    const int32 kind = formatBus->getBusKind();

    // The units the export needs: the channel's and all it draws from.
    QebUnitList closure;
    unit->collectInputClosure(closure);
    CmLinkedList units;
    // The channel's unit goes first because render checks the first entry.
    units.append(unit);
    for (QebProcessUnit* needed : closure)
        if (needed && !units.containsIdentical(needed)) units.append(needed);
    if (!realTime)
        for (QebProcessUnit* needed : closure)
            if (needed && needed->hasExternalEffect())
            {
                // Unlike the freeze, this only informs the user and goes on in real time.
                realTime = true;
                UAlert::showMessage(kRealTimeNotice, u"OK");
                break;
            }

    if (!holdEngine()) return false;
    QEBMixerDevice* device = mixer();
    // The channel is about to drop this bus for the export bus. The extra reference keeps it alive
    // until putBack reconnects it.
    if (outputBus) outputBus->addRef();
    QEBExportChannel* exportChannel = device->createExportChannel(u"Export");
    // Without its unit nothing would process the export bus: the render
    // would hand on nothing and still succeed.
    if (!exportChannel || !exportChannel->getUnit())
    {
        device->releaseExportChannel();
        if (outputBus) outputBus->releaseRef();
        releaseEngine();
        return false;
    }

    exportBus = new QebOpExportBus(u"export bus", kind, processor);
    ASpeakerArrangement input(arrangement);
    ASpeakerArrangement output(arrangement);
    exportBus->setArrangement(input, output);
    // The bus gets its place in the export channel before the source is turned to it, so the
    // signal never goes to a bus that nothing processes.
    exportChannel->setInputBus(exportBus);
    channel->setOutputBus(exportBus);

    const double rate = unit->getSampleRate();
    const int32 blockSize = unit->getBlockSize();
    // A rate of 0 gives a period of 0, which render refuses, so that case leaves through the
    // normal clean-up.
    const double samplePeriod = rate > 0.0 ? 1.0 / rate : 0.0;
    // Rounded as in renderBlocks, but without the pre-roll: the bus passes on samples from here,
    // and the blocks before it are dropped.
    const auto startSample = static_cast<int64>(start.seconds() * rate + 0.5);
    const auto endSample = static_cast<int64>(std::ceil(end.seconds() * rate));
    exportBus->setExportRange(startSample, endSample);

    // render shifts its start by the pre-roll and by each block, so it works on copies and the
    // members keep the requested range.
    TTime from(start);
    TTime to(end);
    bool ok = false;
    auto putBack = [&]
    {
        // The channel returns to its old bus before the export bus is released, so it is never
        // left pointing at a bus that is gone. The engine is released last, with the routing
        // complete.
        channel->setOutputBus(outputBus);
        if (outputBus) outputBus->releaseRef();
        exportChannel->setInputBus(nullptr);
        device->releaseExportChannel();
        exportBus->releaseRef();
        exportBus = nullptr;
        releaseEngine();
    };
    try
    {
        ok = render(processor, from, to, blockSize, rate, samplePeriod, realTime, updateDisplay, units, 0.0);
        // In real time the engine's clock may have passed the whole range
        // before its first block: nothing failed, and nothing was written.
        // A processor that ended the render early (a tail gone silent) has
        // what it asked for.
        ok = ok && (exportBus->isRangeCaptured() || exportBus->isComplete());
    }
    catch (...)
    {
        putBack();
        throw;
    }
    putBack();
    return ok;
}

void QebChannelExporter::flushOutput()
{
    if (exportBus) exportBus->drain();
}

// Without a bus there is nothing to wait for, so this answers true, while hasFailed treats a
// missing bus as a failure.
bool QebChannelExporter::waitForWriter()
{
    return !exportBus || exportBus->waitForRoom();
}

// Asks the bus again and again to write its queue until it is empty, has failed or kDrainTimeoutMs
// has passed. The interface runs idle in between, so a slow disk does not freeze it.
void QebChannelExporter::drainOutput()
{
    if (!exportBus) return;
    const int64 begin = nowMs();
    while (!exportBus->isDrained() && !exportBus->isFailed() && nowMs() - begin < kDrainTimeoutMs)
    {
        exportBus->requestDrain();
        runIdle();
        Veltraxon::FThread::sleep(kDrainPollMs);
    }
    // What is still queued never reaches the file.
    undrained = !exportBus->isDrained();
    // Called after `undrained` has been noted, because render reads hasFailed once the wind-down
    // is over and must still see a queue that was not written.
    exportBus->finish();
}

// The way out after an exception: the queue is not waited for, since the processor may be unable
// to take more blocks.
void QebChannelExporter::closeOutput()
{
    if (exportBus) exportBus->finish();
}

bool QebChannelExporter::isStartMissed()
{
    return exportBus && exportBus->isStartMissed();
}

void QebChannelExporter::restartCapture()
{
    if (exportBus) exportBus->restartCapture();
}

// Combines three cases: no bus to write to, a block that was refused, and a drain that ran out of
// time. The last can only show after the block loop has ended.
bool QebChannelExporter::hasFailed()
{
    return !exportBus || exportBus->isFailed() || undrained;
}

bool QebChannelExporter::isComplete()
{
    return exportBus && exportBus->isComplete();
}
