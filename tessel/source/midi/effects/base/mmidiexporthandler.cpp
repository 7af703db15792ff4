/*
 * Turns one offline run of the MIDI engine into a list of finished events. Both public render
 * methods follow the same path: fix the range, let render drive the engine through it, then
 * convert what was gathered. During the run the channels call receive, which sorts each event into
 * a queue guarded by a lock; the conversion empties that queue and pairs separate note-offs with
 * their note-ons. The transport and engine are shared with normal playback, so render saves their
 * state first and puts it back afterwards.
 */
#include "midi/effects/base/mmidiexporthandler.h"

#include "base/containers/cmcontainer.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/uprogressdialog.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{

const UTranslatedString gMergingTitle("Merging MIDI");
const UTranslatedString gCollectingText("Collecting Events");

// Not owned: nothing here deletes the engine. The release store and acquire load pair up, so a
// thread that sees the pointer also sees the engine as it was set up before.
std::atomic<IMidiRenderEngine*> gRenderEngine{nullptr};

bool isNoteOffEvent(const PMidiEvent& event)
{
    return event.isNoteOff();
}

// Takes every event out of the queue in time order, each with the queue's
// reference.
std::vector<PMidiEvent*> takeAll(PEventQueue& queue)
{
    std::vector<PMidiEvent*> events;
    while (PEvent* event = queue.first())
    {
        // The retain comes before the unlink, so the event stays alive whatever happens to the
        // queue's own reference.
        event->retain();
        queue.unlink(event);
        // The flag is what makes the cast valid; an event of another kind is released here and
        // goes no further.
        if (event->getFlags() & PEvent::kMidiEvent)
            events.push_back(static_cast<PMidiEvent*>(event));
        else
            event->releaseRef();
    }
    return events;
}

// The open note of a note-off: the first with its number and channel.
PMidiEvent* takeOpen(std::vector<PMidiEvent*>& open, const PMidiEvent& off)
{
    // The oldest match wins. If key 60 starts at 1.0 and again at 2.0 on one channel, note-offs at
    // 3.0 and 4.0 give the notes 1.0 to 3.0 and 2.0 to 4.0. The caller takes over the reference
    // the list held.
    for (auto it = open.begin(); it != open.end(); ++it)
        if ((*it)->getData1() == off.getData1() && (*it)->getChannel() == off.getChannel())
        {
            PMidiEvent* found = *it;
            open.erase(it);
            return found;
        }
    return nullptr;
}

} // namespace

MMidiExportHandler::MMidiExportHandler(bool inserts, bool sends, bool automation, bool chase)
    : includeSends(sends), includeInserts(inserts), playAutomation(automation), includeChase(chase)
{
}

MMidiExportHandler::~MMidiExportHandler()
{
    // Cleared only when it is this handler, so that destroying one handler does not unset another
    // that has become active since.
    if (activeOfflineRenderer() == this) setActiveOfflineRenderer(nullptr);
}

QUIVRA_SEAM(mMidiExportHandlerSetRenderEngineSeam, "MMidiExportHandler::setRenderEngine", "tessel_midi");

void MMidiExportHandler::setRenderEngine(IMidiRenderEngine* engine)
{
    mMidiExportHandlerSetRenderEngineSeam.setInstalled(engine != nullptr);
    gRenderEngine.store(engine, std::memory_order_release);
}

IMidiRenderEngine* MMidiExportHandler::getRenderEngine()
{
    return gRenderEngine.load(std::memory_order_acquire);
}

// The start is kept twice and both must agree: render places the engine by rangeStart but counts
// its steps from startSeconds.
void MMidiExportHandler::setRange(double start, double end)
{
    startSeconds = start;
    endSeconds = end;
    rangeStart = TTime(TTimeDomain::secondsDomain, start);
}

void MMidiExportHandler::receive(PMidiEvent* event)
{
    if (!event) return;
    if (event->getTime() < 0.0)
    {
        TGTransport* transport = TGTransport::getGlobal();
        // The time is settled before the insert because the queue sorts by it. It is written into
        // the event itself, so the sender sees the new time too.
        event->setTime(transport ? transport->getLeftLocator().seconds() : startSeconds);
    }
    FGuard guard(collectLock);
    // The queue keeps a reference of its own.
    collected.insertSorted(event);
}

bool MMidiExportHandler::render(bool showProgress, bool exporting, bool chase)
{
    TGTransport* transport = TGTransport::getGlobal();
    IMidiRenderEngine* engine = getRenderEngine();
    if (!transport || !engine) return false;
    // All of this is read before the first change below, since stopping, repositioning and the
    // export settings would overwrite it.
    const TTime savedPosition = transport->getPosition();
    const bool wasRunning = transport->getRunPhase() == TGTransport::kRunning;
    const TTime savedEnginePosition = engine->getEnginePosition();
    const uint32 savedFlags = engine->getEngineFlags();
    const bool wasCycle = transport->isCycleOn();
    const bool wasOffline = transport->isOffline();
    running = true;
    // Offline comes first, then the stop, and the wait lets pending transport commands finish
    // before the engine is moved to the range start.
    transport->setTransportState(TGTransport::kOffline);
    transport->stop();
    transport->waitForCommands();
    if (exporting)
    {
        transport->setCycleOn(false);
        // The chase bit is added to the flags already set, so flags of 1 become 5; the saved value
        // goes back after the run.
        if (chase) engine->setEngineFlags(savedFlags | IMidiRenderEngine::kChaseFlag);
    }
    engine->setEnginePosition(rangeStart);
    engine->startEngine();

    UProgressDialog* progress = nullptr;
    progressShown = false;
    progressSteps = 0;
    progressMaximum = 0;
    // The comparison is strict: a range of exactly 10 seconds shows no dialog, while 12.5 seconds
    // shows one with a maximum of 12, the fraction being cut off.
    if (showProgress && endSeconds - startSeconds > kProgressThreshold)
    {
        progress = new UProgressDialog(gMergingTitle.getText());
        progressMaximum = static_cast<int32>(endSeconds - startSeconds);
        progress->setMinimum(0);
        progress->setMaximum(progressMaximum);
        progress->setText(gCollectingText.getText());
        progress->show();
        progressShown = true;
    }
    for (double t = startSeconds; t < endSeconds;)
    {
        // The last step is cut to the range end: 0 to 2.5 advances to 1, 2 and 2.5. It also ends
        // the loop, as t then equals endSeconds. An empty or reversed range takes no step at all.
        t = std::min(t + 1.0, endSeconds);
        engine->advanceTo(t);
        if (progress)
        {
            progress->setProgress(progress->getProgress() + 1);
            ++progressSteps;
        }
    }
    engine->stopEngine();
    if (progress)
    {
        // Closing ends the dialog.
        progress->close();
    }
    running = false;
    if (exporting)
    {
        transport->setCycleOn(wasCycle);
        engine->setEngineFlags(savedFlags);
    }
    // A transport that was already offline when render was called stays offline.
    if (!wasOffline) transport->setTransportState(TGTransport::kRealTime);
    engine->setEnginePosition(savedEnginePosition);
    transport->locate(savedPosition);
    // Restarting comes last, so that playback resumes from the restored position and not from
    // somewhere in the rendered range.
    if (wasRunning) transport->start();
    return true;
}

// The range comes from the locators, read before render moves anything. The cycle setting and
// engine flags stay untouched on this path, so the includeChase option has no effect here. Without
// a destination the run still counts as done and the events stay in the queue.
bool MMidiExportHandler::renderForMerge(CmContainer* destination, const TTimeDomain& domain, int32 total)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return false;
    count = total;
    destinationDomain = domain;
    rangeStart = transport->getLeftLocator();
    startSeconds = rangeStart.seconds();
    endSeconds = transport->getRightLocator().seconds();
    if (!render(true, false, false)) return false;
    if (destination) makeModelEvents(*destination);
    return true;
}

bool MMidiExportHandler::renderForExport(PEventQueue& output, const TTimeDomain& domain, int32 total,
                                         double end, bool withoutNoteOffs, bool chase)
{
    count = total;
    destinationDomain = domain;
    setRange(0.0, end);
    // Chasing is on if either the caller or the constructor's option asks for it.
    if (!render(false, true, chase || includeChase)) return false;
    makeExportEvents(output, withoutNoteOffs);
    return true;
}

void MMidiExportHandler::makeModelEvents(CmContainer& destination)
{
    std::vector<PMidiEvent*> events;
    {
        // The lock covers only the emptying of the queue; the conversion works on the local list
        // without holding up receive.
        FGuard guard(collectLock);
        events = takeAll(collected);
    }
    const double origin = rangeStart.convertTo(destinationDomain);
    // Start and end are converted separately and then subtracted, because the same number of
    // seconds need not have the same length everywhere in the destination's domain. With an origin
    // of 8, a note from 10 to 11 in that domain starts at 2 with length 1.
    auto place = [&](PMidiEvent& event, double start, double end)
    {
        MMidiEvent* made = MMidiEvent::createFromEngineEvent(event);
        if (!made) return;
        const double from = TTime(TTimeDomain::secondsDomain, start).convertTo(destinationDomain);
        const double to = TTime(TTimeDomain::secondsDomain, end).convertTo(destinationDomain);
        made->setStart(from - origin);
        made->setLength(to > from ? to - from : 0.0);
        // With ownership 1 the container takes over the creation reference. Otherwise, or when the
        // add failed, that reference is given back here.
        if (!destination.add(made) || destination.ownership != 1) made->releaseRef();
    };
    std::vector<PMidiEvent*> open;
    for (PMidiEvent* event : events)
    {
        // Only a note-on with this flag waits for its note-off; one that carries its own length is
        // placed at once further down.
        if (event->getStatus() == 0x90 && event->getData2() > 0 && (event->getFlags() & kSeparateEnd))
        {
            open.push_back(event);
            continue;
        }
        if (isNoteOffEvent(*event))
        {
            // A note-off ends its open note; alone it has no model form.
            if (PMidiEvent* on = takeOpen(open, *event))
            {
                on->setStatus(0x90);
                place(*on, on->getTime(), event->getTime());
                on->releaseRef();
            }
            event->releaseRef();
            continue;
        }
        place(*event, event->getTime(), event->getEnd());
        event->releaseRef();
    }
    // Notes still open end with the range, rather than being lost.
    for (PMidiEvent* on : open)
    {
        // The larger of the two times keeps a note that starts after the range end from getting an
        // end before its start.
        place(*on, on->getTime(), std::max(endSeconds, on->getTime()));
        on->releaseRef();
    }
}

// Works like the merge conversion but keeps engine events and seconds. Separate pairs become one
// note with a length, and a note-off without a partner is passed on rather than dropped.
void MMidiExportHandler::makeExportEvents(PEventQueue& output, bool withoutNoteOffs)
{
    std::vector<PMidiEvent*> events;
    {
        FGuard guard(collectLock);
        events = takeAll(collected);
    }
    auto handOn = [&output](PMidiEvent* event)
    {
        output.insertSorted(event);
        event->releaseRef();
    };
    // A release velocity of 64 gives status 0x80 with 64 as the second data byte. With none, the
    // copy keeps status 0x90 and gets velocity 0, which MIDI defines as a note-off too.
    auto noteOffOf = [](const PMidiEvent& on, double time, uint8 velocity)
    {
        auto* off = new PMidiEvent(on);
        off->setTime(time);
        off->setLength(0.0);
        if (velocity != 0)
        {
            off->setStatus(0x80);
            off->setData2(velocity);
        }
        else
            off->setData2(0);
        return off;
    };
    std::vector<PMidiEvent*> open;
    for (PMidiEvent* event : events)
    {
        const bool noteOn = event->getStatus() == 0x90 && event->getData2() > 0;
        if (noteOn && (event->getFlags() & kSeparateEnd))
        {
            open.push_back(event);
            continue;
        }
        if (isNoteOffEvent(*event))
        {
            if (PMidiEvent* on = takeOpen(open, *event))
            {
                auto* note = new PMidiEvent(*on);
                // An on at 1.0 and an off at 1.5 give a copy of length 0.5. The note-off itself is
                // not handed on; its release velocity lives on in the note's fourth byte.
                note->setLength(std::max(0.0, event->getTime() - on->getTime()));
                note->setFourthByte(event->getReleaseVelocity());
                handOn(note);
                on->releaseRef();
                event->releaseRef();
                continue;
            }
            handOn(event);
            continue;
        }
        // The note-off can go in ahead of its note because the output sorts by time: a note at 2.0
        // with length 0.5 gets its off at 2.5.
        if (noteOn && !withoutNoteOffs)
            handOn(noteOffOf(*event, event->getEnd(), event->getReleaseVelocity()));
        handOn(event);
    }
    for (PMidiEvent* on : open)
    {
        auto* note = new PMidiEvent(*on);
        // A note still held is cut at the range end; one that starts beyond it gets length 0.
        note->setLength(std::max(0.0, endSeconds - on->getTime()));
        handOn(note);
        on->releaseRef();
    }
}
