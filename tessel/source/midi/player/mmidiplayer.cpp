/*
 * Turns stretches of transport time into MIDI events queued at the registered tracks, and installs
 * the hooks through which tracks, metronome and the two exporters reach the one global player.
 * Wake-ups, locates, idle messages and the offline calls end in collect, which takes the locks and
 * hands its arrays to collectSlices. That maps the stretch to slices, finds the tracks' contexts
 * and calls playTrack, whose walk comes back through createItem and addItem. These share the
 * members current, passTranspose and passing, which are valid just while a pass runs. The offline
 * flag decides who may move the position on.
 */
#include "midi/player/mmidiplayer.h"

#include "audio/export/qebexporter.h"
#include "base/object/finitializer.h"
#include "base/threads/flock.h"
#include "base/threads/frwlock.h"
#include "midi/channel/pmidichannel.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tmetronome.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/effects/base/mmidiexporthandler.h"
#include "base/messages/fmessage.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
// Owns one reference to the player: startUp puts it in and shutDown takes it out and releases it.
// The free functions and render adapters below ask for the player on each call and do nothing, or
// answer with a default, when it is null.
std::atomic<MMidiPlayer*> gMidiPlayer{nullptr};

void midiPlayerRefill(MMidiTrack& track)
{
    if (MMidiPlayer* player = MMidiPlayer::instance()) player->requestCatchUp(&track, false);
}

void midiPlayerRegister(MMidiTrack& track, bool add)
{
    MMidiPlayer* player = MMidiPlayer::instance();
    if (!player) return;
    if (add)
        player->addClient(&track);
    else
        player->removeClient(&track);
}

void midiPlayerTell(const char8* name)
{
    FMessage message(name);
    Midi::Device::Manager::instance().sendMessage(message);
}

double midiPlayerTicks(double seconds)
{
    // The transport's own conversion wins. Without a transport a fixed rate of 960 ticks per
    // second applies, so 2.0 s gives 1920.
    if (TGTransport* transport = TGTransport::getGlobal()) return transport->secondsToPpq(seconds);
    return seconds * 480.0 / 0.5;
}

// Holds the project's model lock for reading while a pass walks the parts.
class MidiPlayerReadHold
{
public:
    // A null root gives a hold without a lock, and the destructor then has nothing to undo.
    explicit MidiPlayerReadHold(MRoot* root) : lock(root ? &root->getModelLock() : nullptr)
    {
        if (lock) lock->lockRead();
    }
    ~MidiPlayerReadHold()
    {
        if (lock) lock->unlockRead();
    }
    // A copy would unlock a second time for a single lockRead, so holds cannot be copied.
    MidiPlayerReadHold(const MidiPlayerReadHold&) = delete;
    MidiPlayerReadHold& operator=(const MidiPlayerReadHold&) = delete;

private:
    FRwLock* lock;
};

// The read hold on the current project, taken before the player's lock.
class MidiPlayerProjectHold
{
public:
    MidiPlayerProjectHold()
    {
        MProject* project = MProject::instance();
        // The context is a counted reference kept for the whole hold, because root is reached
        // through it. Without a project or context both pointers stay null and nothing is locked.
        context = project ? project->copyCurrentContext() : nullptr;
        root = context ? context->getRoot() : nullptr;
        if (root) root->getModelLock().lockRead();
    }
    ~MidiPlayerProjectHold()
    {
        // Unlock first, release second: letting go of the context could take the root, and the
        // lock inside it, along.
        if (root) root->getModelLock().unlockRead();
        if (context) context->releaseRef();
    }
    MidiPlayerProjectHold(const MidiPlayerProjectHold&) = delete;
    MidiPlayerProjectHold& operator=(const MidiPlayerProjectHold&) = delete;

private:
    MPlayContext* context = nullptr;
    MRoot* root = nullptr;
};

// The MIDI export renders through the player, offline.
class MidiPlayerRenderEngine final : public IMidiRenderEngine
{
public:
    TTime getEnginePosition() override
    {
        MMidiPlayer* player = MMidiPlayer::instance();
        return player ? player->getPosition().collected : TTime(TTimeDomain::secondsDomain, 0.0);
    }
    void setEnginePosition(const TTime& position) override
    {
        if (MMidiPlayer* player = MMidiPlayer::instance()) player->placeOffline(position.seconds());
    }
    bool startEngine() override
    {
        MMidiPlayer* player = MMidiPlayer::instance();
        if (!player) return false;
        // The flags are read here once, so the chase flag has to be set before startEngine;
        // setting it later has no effect on a render already started.
        player->startOffline((flags & kChaseFlag) != 0);
        return true;
    }
    bool stopEngine() override
    {
        MMidiPlayer* player = MMidiPlayer::instance();
        if (!player) return false;
        player->stopOffline();
        return true;
    }
    void advanceTo(double seconds) override
    {
        if (MMidiPlayer* player = MMidiPlayer::instance()) player->renderTo(seconds);
    }
    uint32 getEngineFlags() override { return flags; }
    void setEngineFlags(uint32 value) override { flags = value; }

private:
    uint32 flags = 0;
};

MidiPlayerRenderEngine& midiPlayerRenderEngine()
{
    // One object for the whole run, made on first use. shutDown compares against its address to
    // tell whether the exporter still uses this engine.
    static MidiPlayerRenderEngine engine;
    return engine;
}

// The audio export steps the player with its blocks.
class MidiPlayerRenderFeeder final : public IQebRenderFeeder
{
public:
    void beginRender(double /*seconds*/) override
    {
        // The start time goes unused: the player carries on from the position it has already
        // collected to.
        if (MMidiPlayer* player = MMidiPlayer::instance()) player->beginFollowing();
    }
    void feedTo(double seconds) override
    {
        if (MMidiPlayer* player = MMidiPlayer::instance()) player->followTo(seconds);
    }
    void endRender() override
    {
        if (MMidiPlayer* player = MMidiPlayer::instance()) player->endFollowing();
    }
};

MidiPlayerRenderFeeder& midiPlayerRenderFeeder()
{
    static MidiPlayerRenderFeeder feeder;
    return feeder;
}

FInitializer gMidiPlayerStartUp(&MMidiPlayer::startUp, "MMidiPlayer");
} // namespace

void MMidiPlayer::startUp()
{
    // The export's engine also when the player was made before (its
    // functions find the player when they run).
    MMidiExportHandler::setRenderEngine(&midiPlayerRenderEngine());
    QebExporter::setRenderFeeder(&midiPlayerRenderFeeder());
    // A second call stops here, with the hooks below already installed by the first or about to
    // be.
    if (gMidiPlayer.load()) return;
    auto* made = new MMidiPlayer;
    MMidiPlayer* expected = nullptr;
    // If two threads get this far, one exchange succeeds and the other thread releases the player
    // it made. The lines below therefore load the global again and do not use `made`, which may be
    // gone.
    if (!gMidiPlayer.compare_exchange_strong(expected, made)) made->releaseRef();
    MMidiTrack::setRefillRequest(&midiPlayerRefill);
    MMidiTrack::setPlayerRegistration(&midiPlayerRegister);
    // The tracks get a bare pointer into the player, so it must be withdrawn before the player is
    // released, as shutDown does.
    MMidiTrack::setPlayerLock(&gMidiPlayer.load()->getLock());
    TMetronome::setCountInEndHook(+[]
                                  {
                                      if (MMidiPlayer* player = MMidiPlayer::instance())
                                          player->countInEnded();
                                  });
}

void MMidiPlayer::countInEnded()
{
    {
        // The player's lock, then each track's: the order the passes keep.
        FGuard guard(getLock());
        CmIterator* each = clients.newIterator();
        while (CmObject* client = each->next())
            if (client->isA("MMidiTrack"))
                static_cast<MMidiTrack*>(client)->onMetronome();
        delete each;
    }
    // Called after the guard's scope has closed: a pass takes the model lock before the player's
    // lock, and refilling with the player's lock still held would turn that order round.
    refill();
}

void MMidiPlayer::shutDown()
{
    // The hooks go first and the player last, so that no track or metronome callback is still
    // installed when its reference is released.
    MMidiTrack::setRefillRequest(nullptr);
    MMidiTrack::setPlayerRegistration(nullptr);
    MMidiTrack::setPlayerLock(nullptr);
    TMetronome::setCountInEndHook(nullptr);
    // The engine and the feeder are withdrawn only if they are still the ones installed here; one
    // set by somebody else stays.
    if (MMidiExportHandler::getRenderEngine() == &midiPlayerRenderEngine())
        MMidiExportHandler::setRenderEngine(nullptr);
    if (QebExporter::getRenderFeeder() == &midiPlayerRenderFeeder()) QebExporter::setRenderFeeder(nullptr);
    if (MMidiPlayer* player = gMidiPlayer.exchange(nullptr)) player->releaseRef();
}

MMidiPlayer* MMidiPlayer::instance()
{
    // A bare pointer without a reference of its own; it must not be used past shutDown.
    return gMidiPlayer.load();
}

MMidiPlayer::MMidiPlayer() = default;

// Written by hand because the atomic offline flag cannot be copied. A copy takes over the base and
// the last slices; the pass arrays, the event cache and the transpose state start fresh, and it is
// not offline.
MMidiPlayer::MMidiPlayer(const MMidiPlayer& other)
    : MPlayer(other), lastSlices(other.lastSlices), lastSliceEnd(other.lastSliceEnd)
{
}

MMidiPlayer::~MMidiPlayer() = default;

void MMidiPlayer::onWakeup()
{
    // Offline, the render alone moves the position; a wake-up pass in between would collect a
    // stretch the render then skips.
    if (offline) return;
    // collect takes the model lock too, but by then the base may hold the player's lock. Taking it
    // here first keeps the order of model lock, then player's lock.
    MidiPlayerProjectHold hold;
    MPlayer::onWakeup();
}

bool MMidiPlayer::onLocate(const TTime& time)
{
    MidiPlayerProjectHold hold;
    return MPlayer::onLocate(time);
}

bool MMidiPlayer::notify(FMessage& message)
{
    // Other messages go to the base without the model lock. An "Idle" that arrives offline counts
    // as handled, though nothing is chased.
    if (!message.isMessage("Idle")) return MPlayer::notify(message);
    if (offline) return true;
    MidiPlayerProjectHold hold;
    return MPlayer::notify(message);
}

void MMidiPlayer::playUpTo(double seconds)
{
    MidiPlayerProjectHold hold;
    advanceTo(seconds);
}

void MMidiPlayer::rechase()
{
    MidiPlayerProjectHold hold;
    catchUp();
}

bool MMidiPlayer::acceptsTrack(MEvent* track)
{
    if (!track) return false;
    if (track->isA("MMidiTrackEvent")) return true;
    // Folders are accepted although they play nothing themselves, so that a walk goes down into
    // them to the MIDI tracks inside; matchesTrack leaves them out.
    return track->isTrack() && static_cast<MTrackEvent*>(track)->isFolder();
}

bool MMidiPlayer::matchesTrack(MEvent* track)
{
    return track && track->isA("MMidiTrackEvent");
}

double MMidiPlayer::lookahead()
{
    TGTransport* transport = TGTransport::getGlobal();
    // The qualified call bypasses virtual dispatch and gets TTransport's own latency, whatever
    // TGTransport overrides.
    const double latency = transport ? transport->TTransport::getStartLatency() : 0.0;
    // With a latency of 0.1 s this gives 0.1 + 0.3 + 0.3 = 0.7 s. It must stay above interval(),
    // or followTo would let the player fall behind the render before it collected again.
    return latency + kRefillThreshold + 0.3;
}

// ----- Transport -----

bool MMidiPlayer::onTransportStart()
{
    {
        FGuard guard(getLock());
        midiPlayerTell("Trigger");
        for (int32 i = 0; i < clients.count(); ++i)
            if (auto* track = dynamic_cast<MMidiTrack*>(static_cast<CmObject*>(clients.at(i))))
            {
                track->start();
                // What the locate collected, stamped now that the start set the clock.
                track->sendSlice(MMidiPlaySlice());
            }
    }
    const double until = midiPlayerTicks(getPosition().collected.seconds());
    // What the locate collected reached the channels' effects (Track FX in
    // insert 0 at least) only now: they play it as the slice up to what was
    // collected, or it would wait for the next pass.
    PMidiSliceRecord record;
    TGTransport* transport = TGTransport::getGlobal();
    // The minimum keeps the slice from running backwards: with the transport at tick 1920 and
    // events collected up to 1800, it starts and ends at 1800 and is empty.
    record.start = std::min(transport ? transport->getPositionPpq() : 0.0, until);
    record.end = until;
    record.bound = until;
    FGuard guard(getLock());
    for (int32 i = 0; i < clients.count(); ++i)
        if (auto* track = dynamic_cast<MMidiTrack*>(static_cast<CmObject*>(clients.at(i))))
            if (PMidiChannel* channel = track->getMidiChannelObject())
            {
                // The order matters: the effects first advance over the slice, then what they put
                // out is delivered, and only then is the channel told that it is complete up to
                // `until`.
                channel->advance(record);
                channel->deliverEffectOutput(record);
                channel->sliceReady(until);
            }
    return true;
}

bool MMidiPlayer::onTransportStop()
{
    FGuard guard(getLock());
    // The tracks stop before the base does, and the optional reset comes last, after the ports
    // were told to flush, so its messages are not among those flushed.
    for (int32 i = 0; i < clients.count(); ++i)
        if (auto* track = dynamic_cast<MMidiTrack*>(static_cast<CmObject*>(clients.at(i))))
            track->onTransportStop();
    const bool done = MPlayer::onTransportStop();
    midiPlayerTell("Flush Ports");
    PMidiSetup* setup = PMidiSetup::instance();
    if (setup && setup->hasOption(PMidiSetup::kResetOnStop))
        for (int32 i = 0; i < clients.count(); ++i)
            if (auto* track = dynamic_cast<MMidiTrack*>(static_cast<CmObject*>(clients.at(i)))) track->resetMidi();
    return done;
}

// ----- Offline rendering -----

void MMidiPlayer::placeOffline(double seconds)
{
    FGuard guard(getLock());
    // What is still queued belongs to the old position and would otherwise come out in the next
    // render.
    for (int32 i = 0; i < clients.count(); ++i)
        if (auto* track = dynamic_cast<MMidiTrack*>(static_cast<CmObject*>(clients.at(i))))
            track->clearQueue();
    const TTime at(TTimeDomain::secondsDomain, seconds);
    position.collected = at;
    position.projectTime = at;
    position.locateTime = seconds;
}

void MMidiPlayer::startOffline(bool chase)
{
    // Set before the chase, so that no wake-up gets in and collectSlices takes the seconds
    // unmapped.
    offline = true;
    if (chase)
    {
        MidiPlayerProjectHold hold;
        FGuard guard(getLock());
        const double from = position.collected.seconds();
        // The chase works on a copy, so the locating mark never reaches the real position. At 12.0
        // s it covers 0 to 12.0, and rendering then goes on from 12.0.
        MPlayPosition copy = position;
        copy.locating = 1;
        collect(0.0, from, copy, MPlayRange::kChase);
        for (int32 i = 0; i < clients.count(); ++i)
            if (auto* track = dynamic_cast<MMidiTrack*>(static_cast<CmObject*>(clients.at(i))))
                track->processUpTo(from);
        position.collected = TTime(TTimeDomain::secondsDomain, from);
    }
    onTransportStart();
}

void MMidiPlayer::renderTo(double seconds)
{
    MidiPlayerProjectHold hold;
    FGuard guard(getLock());
    const double from = position.collected.seconds();
    // collect moves `position` on to its end, so calls join without gap or overlap: from 4.0,
    // renderTo(4.5) collects 4.0 to 4.5, and a repeated renderTo(4.5) does nothing.
    if (from < seconds) collect(from, seconds, position, MPlayRange::kNormal);
}

void MMidiPlayer::stopOffline()
{
    // The tracks stop while wake-ups are still kept out; clearing the flag first would let one
    // queue new events in the middle of the stop.
    onTransportStop();
    offline = false;
}

void MMidiPlayer::beginFollowing()
{
    offline = true;
}

void MMidiPlayer::followTo(double seconds)
{
    // Asked before the player's lock, as a wake-up asks it.
    const double to = seconds + lookahead();
    {
        MidiPlayerProjectHold hold;
        FGuard guard(getLock());
        const double from = position.collected.seconds();
        // Small steps are saved up. With no latency and the render at 10.0, `to` is 10.6: a player
        // at 10.2 collects up to 10.6 (10.5 < 10.6), one at 10.4 waits for a later block (10.7).
        if (from + interval() < to) collect(from, to, position, MPlayRange::kNormal);
    }
    // Waits after both locks are released, so an edit on the GUI thread is not held up for as long
    // as the sender needs. It also waits when this step collected nothing.
    PMidiOutput::waitForPosted(kFollowWaitMs);
}

void MMidiPlayer::endFollowing()
{
    offline = false;
}

// ----- Slices -----

void MMidiPlayer::makePlaySlices(const TProjectSlices& project, int32 mode, std::vector<MMidiPlaySlice>& out)
{
    for (int32 i = 0; i < project.count(); ++i)
    {
        const TProjectSlice& each = *project.at(i);
        // A slice past the stop leaves lastSliceEnd alone, so the next jump test compares with the
        // last slice that was really made.
        if (each.flags & TProjectSlice::kPastStop) continue;
        MMidiPlaySlice slice;
        slice.start = each.projectStart;
        slice.end = each.projectEnd;
        slice.offset = each.offset;
        slice.mode = mode;
        if (mode == MPlayRange::kNormal)
        {
            // After a slice ending at 12.0, a loop start at 8.0 is a jump; a loop start at exactly
            // 12.0 simply continues. Chase slices neither test nor change lastSliceEnd, so a chase
            // cannot hide or fake a jump.
            if ((each.flags & TProjectSlice::kStartsLoop) && slice.start != lastSliceEnd)
                slice.flags |= MMidiPlaySlice::kJump;
            lastSliceEnd = slice.end;
        }
        if (each.flags & TProjectSlice::kEndsLoop) slice.flags |= MMidiPlaySlice::kEndsAtLoopEnd;
        out.push_back(slice);
    }
}

std::vector<MMidiPlaySlice> MMidiPlayer::getLastSlices()
{
    // Returns a copy under the lock, because the next pass overwrites the vector.
    FGuard guard(getLock());
    return lastSlices;
}

void MMidiPlayer::collect(double start, double end, MPlayPosition& at, int32 mode)
{
    MPlayContext* root = acquireCurrent();
    // Without a current context the position stays where it was, so the stretch does not count as
    // collected.
    if (!root) return;
    {
        MidiPlayerReadHold hold(root->getRoot());
        FGuard guard(getLock());
        const PMidiEvent::Cache::Use events(eventCache);
        // Read under the player's lock, so true means this same thread is already inside a pass.
        // The lock must therefore allow re-entry. The outer pass is still iterating over its
        // member arrays, and clearing them here would pull them from under it.
        if (passing)
        {
            // A pass inside a pass (an effect asking for events) has arrays of its own.
            TProjectSlices project(0, 10);
            std::vector<MMidiPlaySlice> slices;
            std::vector<TrackPlace> places;
            collectSlices(start, end, at, mode, *root, project, slices, places);
        }
        else
            collectSlices(start, end, at, mode, *root, passProjectSlices, passSlices, passPlaces);
    }
    // Released after the inner scope, since the read hold's destructor still needs the root's
    // lock.
    root->releaseRef();
    at.collected = TTime(TTimeDomain::secondsDomain, end);
    at.projectTime = TTime(TTimeDomain::secondsDomain, projectTimeOf(end));
}

void MMidiPlayer::findTrackPlaces(MPlayContext& parent, std::vector<TrackPlace>& places, int32& missing)
{
    MDataNode* node = parent.getContentNode();
    if (!node || missing <= 0) return;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    if (!accessor) return;
    for (accessor->first(); missing > 0 && !accessor->isDone();)
    {
        MEvent* event = accessor->next();
        if (event->isPart() && event->getChildNode() && event->isContainerPart())
        {
            MPlayContext child(parent, event);
            findTrackPlaces(child, places, missing);
            continue;
        }
        if (!event->isTrack()) continue;
        MTrack* track = static_cast<MTrackEvent*>(event)->getTrack();
        TrackPlace* place = nullptr;
        if (matchesTrack(event))
        {
            // The binary search relies on `places` being sorted by track. A place that already has
            // a context is passed over, so the first event found for a track wins and `missing`
            // drops once per track.
            auto found = std::lower_bound(places.begin(), places.end(), track,
                                          [](const TrackPlace& p, const MTrack* t) { return p.track < t; });
            if (found != places.end() && found->track == track && !found->context) place = &*found;
        }
        if (place)
        {
            // Made on the heap because it has to outlast this walk, unlike the child contexts on
            // the stack; collectSlices releases it after the tracks have played.
            place->context = new MPlayContext(parent, event);
            --missing;
        }
        else if (acceptsTrack(event) && event->getChildNode() && event->getChildNode()->count() > 0)
        {
            // A folder, or a track found already (whose children the search
            // for any other track walks).
            MPlayContext child(parent, event);
            findTrackPlaces(child, places, missing);
        }
    }
    accessor->releaseRef();
}

void MMidiPlayer::collectSlices(double start, double end, MPlayPosition& at, int32 mode, MPlayContext& root,
                                TProjectSlices& project, std::vector<MMidiPlaySlice>& slices,
                                std::vector<TrackPlace>& places)
{
    project.removeAll();
    slices.clear();
    if (mode == MPlayRange::kNormal)
    {
        // Offline the transformer is not even asked. Then, or when it gives no slices, the stretch
        // is one slice as it stands: 4.0 to 4.5 with offset 0.
        if (offline || !TEternalToProjectTransformer::instance().getSlices(
                           start, end, TTimeDomain::secondsDomain, project))
            project.add(TProjectSlice(start, end, 0.0));
    }
    else
        project.add(TProjectSlice(start, end, 0.0));
    makePlaySlices(project, mode, slices);
    // The outer pass's values are kept and put back at the end, so a pass nested in another does
    // not leave it without its transposition or marked as finished.
    const bool outerPassing = passing;
    ITransposeContext* outerTranspose = passTranspose;
    passTranspose = MMidiTransposition::acquireContext();
    passing = true;
    const auto played = [&](MMidiTrack* track)
    {
        return track && track->getTrackEvent() &&
               (!at.pendingOnly || (track->getTrackFlags() & MTrack::kTrackCatchUpPending));
    };
    // Every played track's place, found in one walk (the array keeps its
    // blocks from pass to pass).
    places.clear();
    for (int32 i = 0; i < clients.count(); ++i)
        if (auto* track = dynamic_cast<MMidiTrack*>(static_cast<CmObject*>(clients.at(i))); played(track))
            places.push_back({track, nullptr});
    std::sort(places.begin(), places.end(), [](const TrackPlace& a, const TrackPlace& b) { return a.track < b.track; });
    // Needs the sort above. A track registered twice would leave a second place that the search
    // never fills; `missing` would not reach 0 and the walk would cover the whole tree.
    places.erase(std::unique(places.begin(), places.end(),
                             [](const TrackPlace& a, const TrackPlace& b) { return a.track == b.track; }),
                 places.end());
    auto missing = static_cast<int32>(places.size());
    findTrackPlaces(root, places, missing);
    // Tracks play in the order they were registered, not in the pointer order of `places`. One
    // whose place was not found gets a null parent, and playTrack falls back to the root.
    for (int32 i = 0; i < clients.count(); ++i)
    {
        auto* track = dynamic_cast<MMidiTrack*>(static_cast<CmObject*>(clients.at(i)));
        if (!played(track)) continue;
        auto found = std::lower_bound(places.begin(), places.end(), static_cast<MTrack*>(track),
                                      [](const TrackPlace& p, const MTrack* t) { return p.track < t; });
        MPlayContext* parent = found != places.end() && found->track == track ? found->context : nullptr;
        playTrack(track->getTrackEvent(), root, parent, slices, mode, end, at);
    }
    for (TrackPlace& place : places)
        if (place.context) place.context->releaseRef();
    places.clear();
    MMidiTransposition::releaseContext(passTranspose);
    passTranspose = outerTranspose;
    passing = outerPassing;
    lastSlices = slices;
    Midi::Device::Manager& devices = Midi::Device::Manager::instance();
    for (const MMidiPlaySlice& each : slices)
        for (int32 i = 0; i < devices.countDevices(); ++i)
            Midi::Device::Manager::playSlice(devices.getDevice(i), &each);
    const double until = midiPlayerTicks(end);
    // Goes to the channels of all registered MIDI tracks, also those this pass left out, so that
    // none keeps waiting for a slice that had nothing for it.
    for (int32 i = 0; i < clients.count(); ++i)
        if (auto* track = dynamic_cast<MMidiTrack*>(static_cast<CmObject*>(clients.at(i))))
            if (PMidiChannel* channel = track->getMidiChannelObject()) channel->sliceReady(until);
}

void MMidiPlayer::playTrack(MEvent* trackEvent, MPlayContext& root, MPlayContext* parent,
                            const std::vector<MMidiPlaySlice>& slices, int32 mode, double to, MPlayPosition& at)
{
    auto* track = static_cast<MTrackEvent*>(trackEvent)->getTrack();
    auto* midi = dynamic_cast<MMidiTrack*>(track);
    if (!midi) return;
    PMidiChannel* channel = midi->getMidiChannelObject();
    for (const MMidiPlaySlice& each : slices)
    {
        // Kept in a member because addItem, called back from the walk, reads its offset, end and
        // chase state.
        current = each;
        current.mode = mode;
        current.restrictedChase = mode == MPlayRange::kChase ? at.pendingOnly : 0;
        if (current.flags & MMidiPlaySlice::kSilent) continue;
        if (mode == MPlayRange::kChase && channel)
        {
            const TTime target(TTimeDomain::secondsDomain, to);
            // The channel is placed at the target before the walk queues chased events. A re-chase
            // limited to pending tracks leaves out the patch.
            channel->locate(target);
            channel->chaseTo(target, true);
            if (!current.restrictedChase) sendTrackPatch(*midi);
        }
        MPlayRange range;
        range.start = current.start;
        range.end = current.end;
        range.offset = current.offset;
        range.mode = mode;
        range.continuing = (current.flags & MMidiPlaySlice::kJump) ? 1 : 0;
        range.clip = 1;
        range.limit = current.cutTime;
        range.pendingOnly = at.pendingOnly;
        // The track's own events: walk it inside its parent's context.
        if (mode == MPlayRange::kChase) midi->chaseControllers(current.end, parent ? parent : &root);
        walk(trackEvent, parent ? *parent : root, range);
        if (mode == MPlayRange::kChase) midi->endChase(current.end + current.offset);
        // Follows the walk, because it puts out what the walk has just queued.
        midi->sendSlice(current);
        if (mode != MPlayRange::kChase && channel)
        {
            PMidiSliceRecord record;
            record.cycleJump = (current.flags & MMidiPlaySlice::kJump) ? 1 : 0;
            record.cycleEnd = (current.flags & MMidiPlaySlice::kEndsAtLoopEnd) ? 1 : 0;
            // The offset carries project time back to transport time: 8.0 to 8.5 with offset 4.0
            // becomes 12.0 to 12.5, which is 11520 to 12000 ticks at the fallback rate.
            record.start = midiPlayerTicks(current.start + current.offset);
            record.end = midiPlayerTicks(current.end + current.offset);
            record.bound = record.end;
            channel->playSlice(record);
        }
        midi->advanceChannel(current);
    }
}

// ----- Events -----

PEvent* MMidiPlayer::createItem(MPlayContext& context, MEvent* event)
{
    const bool noOffset = (getOptions() & kNoTimeOffsetClamp) != 0;
    // passTranspose holds a context just for the length of a pass, so an event made outside one
    // takes the form without it.
    if (!passing) return MMidiTrack::createPlayEvent(context, event, noOffset);
    return MMidiTrack::createPlayEvent(context, event, noOffset, passTranspose, transposePoints);
}

void MMidiPlayer::addItem(MPlayRange& range, MPlayContext& context, PEvent* item)
{
    if (!item || !(item->getFlags() & PEvent::kMidiEvent)) return;
    auto* event = static_cast<PMidiEvent*>(item);
    event->userWord1 = uint32(range.mode);
    if (event->isNoteOn())
    {
        const bool chase = range.mode == MPlayRange::kChase;
        TGTransport* transport = TGTransport::getGlobal();
        const bool restricted =
            current.restrictedChase && transport && transport->getRunPhase() == TGTransport::kRunning;
        if (chase || restricted)
        {
            // In a chase the reference is the end of the slice in transport time, the point where
            // playing will begin: a slice from 0 to 10.0 with offset 0 gives 10.0.
            const double t = chase ? current.end + current.offset : transport->getCursorTime();
            if (!chaseNote(*event, t, chase)) return;
        }
    }
    auto* track = dynamic_cast<MMidiTrack*>(context.getTrackData());
    if (!track) return;
    // A note that outlasts a change of the transpose track goes as pieces.
    MEvent* part = context.getPart();
    if (passTranspose && event->isNoteOn() && part && part->isA("MMidiPartEvent"))
    {
        // Pieces are appended from `first` on and cut back to it afterwards, so entries already in
        // the array are left untouched. When the split succeeds, the pieces replace the whole
        // note, which is not queued as well.
        const std::size_t first = splitPieces.size();
        if (MMidiTransposition::splitNote(passTranspose, static_cast<MMidiPartEvent*>(part), *event, current.offset,
                                          transposePoints, splitPieces))
        {
            for (std::size_t i = first; i < splitPieces.size(); ++i)
            {
                track->queueEvent(splitPieces[i]);
                // Gives up the array's reference once the piece is queued; the resize below merely
                // drops the pointers.
                splitPieces[i]->releaseRef();
            }
            splitPieces.resize(first);
            return;
        }
    }
    track->queueEvent(event);
}

bool MMidiPlayer::chaseNote(PMidiEvent& event, double reference, bool chase)
{
    PMidiSetup* setup = PMidiSetup::instance();
    if (chase && setup && setup->isChaseFiltered(0x90)) return false;
    // For a reference of 10.0, a note from 6.0 to 9.0 is dropped and one ending exactly at 10.0 is
    // kept.
    if (event.getEnd() < reference) return false;
    // A note from 8.0 to 12.0 chased to 10.0 loses its first 2.0 and sounds from 10.0 to 12.0.
    // Outside a chase the start is left as it is.
    if (chase && event.getTime() < reference) event.trimStart(reference - event.getTime());
    return true;
}

void MMidiPlayer::sendTrackPatch(MMidiTrack& track)
{
    if (track.isTrackMutedFlag()) return;
    PMidiSetup* setup = PMidiSetup::instance();
    // 0xC0 is the MIDI status of a program change, as 0x90 above is that of a note-on. Without a
    // setup nothing is filtered.
    if (setup && setup->isChaseFiltered(0xC0)) return;
    PMidiChannel* channel = track.getMidiChannelObject();
    if (channel && channel->hasDevicePresets()) return;
    track.sendPatch();
}
