/*
 * Drives playback: requests become queued commands, and the tick carries them out, advances the
 * running time and fires tasks, wakeups and broadcasts. The phase goes from stopped to located,
 * started and running; a start needs a locate before it, and time moves once the clock passes the
 * start time. Online the timer's tick drives this; offline the caller processes its commands
 * itself and advanceOffline moves the time. The tick lock keeps an advance apart from changes to
 * tasks, locators and tracks, while the command, wakeup, value and record locks guard their own
 * data.
 */
#include "transport/transport/tgtransport.h"

#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/threads/fthread.h"
#include "gui/controller/ucontroller.h"
#include "base/object/fseam.h"
#include "platform/threads/monotonic.h"
#include "transport/clock/tclock.h"
#include "transport/clock/treferenceclock.h"
#include "transport/clock/ttimer.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"
#include "transport/transformer/tcycletransformer.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/itransportdevice.h"
#include "transport/transport/toptionvalueaccess.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace Veltraxon;

namespace
{

// How far apart the running time may advance in one step.
constexpr double kStep = TGTransport::kTickPeriod;
// waitForCommands gives up after this long.
constexpr int64 kCommandWaitMilliseconds = 5000;

// What touchOptionValue does with a device option: write 0, announce it, or write back the value
// it already holds.
enum OptionAction
{
    kClearOption,
    kAnnounceOption,
    kRefreshOption,
};

// Null here means that idleLock falls back to the GUI controller's lock.
std::atomic<FLock*> gIdleLock{nullptr};
std::atomic<int64 (*)()> gMillisecondClock{nullptr};

int64 monotonicMilliseconds()
{
    return Platform::monotonicNanoseconds() / 1000000;
}

// The result carries the reference that queryInterface took, so the caller releases it. A null
// object or a refused query gives null.
template <class Interface>
Interface* queryFace(FUnknown* object)
{
    if (!object) return nullptr;
    void* found = nullptr;
    if (object->queryInterface(Interface::iid, &found) != kResultOk) return nullptr;
    return static_cast<Interface*>(found);
}

// The reference from getInstance is dropped once the query has taken its own; the caller owns the
// one returned, or gets null when no instance is registered.
template <class Interface>
Interface* hostInstance()
{
    FUnknown* unknown = FHostClasses::getInstance(Interface::iid);
    Interface* result = queryFace<Interface>(unknown);
    if (unknown) unknown->release();
    return result;
}

CmObject* asTransportObject(FUnknown* unknown)
{
    return CmObject::castFromUnknown(unknown, "CmObject");
}

// The cast is unchecked, so Link must be the type the list really holds. An empty list gives null,
// which the walking loops rely on to end.
template <class Link>
Link* firstOf(const CmIDLinkedList& list)
{
    CmIDLinkedListIterator iterator(&list);
    return static_cast<Link*>(iterator.current());
}

TEternalToProjectTransformer& transformer()
{
    return TEternalToProjectTransformer::instance();
}

} // namespace

// Read and written under valueLock. The clock and the two tracks are owned references. The
// locators are kept twice, in seconds and in the musical domain, so that followMusicalLocators can
// work out the seconds again after a tempo change.
struct TGTransport::Values
{
    TTimeDomain timeDomain;
    TTimeDomain musicalDomain;
    TTime punchInTime;
    TTime punchOutTime;
    TTime scheduledPunchTime;
    TTime leftLocator;
    TTime rightLocator;
    TTime leftMusical;
    TTime rightMusical;
    IRefClock* refClock = nullptr;
    ITempoTrack* tempoTrack = nullptr;
    ISignatureTrack* signatureTrack = nullptr;
};

// ----- Construction -----

TGTransport::TGTransport() : values(new Values)
{
    // Dependents live in the registry; make sure it exists before we register.
    FDependencies::instance();
    // The lists own their links: unlinking drops the list's reference, which is why removeTask
    // releases by hand only a task that sits in no list.
    for (CmIDLinkedList* list : {&musicalTasks, &linearTasks, &clockTasks, &wakeups, &commands})
        list->ownership = 1;

    values->refClock = static_cast<IRefClock*>(new TReferenceClock);
    values->tempoTrack = hostInstance<ITempoTrack>();
    values->signatureTrack = hostInstance<ISignatureTrack>();
    values->musicalDomain.setMusical(values->tempoTrack, values->signatureTrack);
    if (values->tempoTrack || values->signatureTrack)
    {
        values->leftMusical.setDomain(values->musicalDomain);
        values->rightMusical.setDomain(values->musicalDomain);
    }

    // The live pointer holds no reference of its own. It stays valid through the one in values, so
    // whoever drops that one has to publish another pointer first.
    liveTempo.store(values->tempoTrack);
    global.store(this);
    transformer().addDependent(this);
    if (CmObject* tempo = asTransportObject(values->tempoTrack)) tempo->addDependent(this);
    if (CmObject* signature = asTransportObject(values->signatureTrack)) signature->addDependent(this);
}

TGTransport::~TGTransport()
{
    // The clock goes first, because its ticks use the lists and values that are torn down below.
    if (clock) stopClock();
    changed(2);
    transformer().removeDependent(this);
    if (CmObject* tempo = asTransportObject(values->tempoTrack)) tempo->removeDependent(this);
    if (CmObject* signature = asTransportObject(values->signatureTrack)) signature->removeDependent(this);
    if (FDependencies* dependencies = FDependencies::instance())
    {
        dependencies->cancelDeferred(this);
        dependencies->removeDependent(this, nullptr);
    }
    TGTransport* self = this;
    // Cleared only while it still points here, so a transport that has since taken the global
    // place keeps it.
    global.compare_exchange_strong(self, nullptr);

    {
        FGuard guard(wakeupLock);
        // These three only point into the list, so they are cleared before removeAll lets the
        // records go.
        nextWakeup = nullptr;
        punchInWakeup = nullptr;
        punchOutWakeup = nullptr;
        wakeups.removeAll();
    }
    musicalTasks.removeAll();
    linearTasks.removeAll();
    clockTasks.removeAll();
    commands.removeAll();
    if (values->refClock) values->refClock->release();
    // Waits until no reader uses the tempo track; releasing it earlier could free it in the middle
    // of a conversion.
    publishTempoTrack(nullptr);
    if (values->tempoTrack) values->tempoTrack->release();
    if (values->signatureTrack) values->signatureTrack->release();
    delete values;
}

// ----- Messages and dependents -----

void TGTransport::update(CmObject* sender, int32 code)
{
    // Change 1 tells that another transformer was installed. It is re-based on the present times,
    // without force, before the base class handles the update.
    if (code == 1 && sender && sender->isA("TEternalToProjectTransformer")) transformer().rebase(false);
    TTransport::update(sender, code);
}

bool TGTransport::notify(FMessage& message)
{
    // With this flag set, punchOut also goes through when no punch-in came before it.
    if (message.isMessage("PreRecording")) preRecording.store(true);
    return TTransport::notify(message);
}

// ----- Commands -----

void TGTransport::queue(int32 kind, double value)
{
    {
        // Callers such as start hold commandLock already when they get here, so the lock has to be
        // recursive.
        FGuard guard(commandLock);
        commands.append(new TCommand(kind, value));
    }
    // A resting clock sleeps until the time getRestUntil gave it, so a new command has to wake it.
    wakeClock();
}

void TGTransport::computeStartDelay()
{
    // Asks the base class, since this class's own getStartLatency answers with the stored result.
    // A listener latency of 0.3 s gives 0.4 s; one of 0.05 s gives 0.15 s, which is raised to 0.2
    // s.
    const double delay = TTransport::getStartLatency() + 0.1;
    startDelay.store(delay < 0.2 ? 0.2 : delay);
}

bool TGTransport::start()
{
    computeStartDelay();
    {
        // The command and the requested state change under one lock, so two concurrent requests
        // cannot leave the state of one beside the last command of the other.
        FGuard guard(commandLock);
        queue(TCommand::kStart);
        requestedState.store(kRequestPlay);
    }
    // Offline the tick returns at once, so the command is carried out here, in the caller's
    // thread.
    if (isOffline()) processCommands();
    return true;
}

bool TGTransport::stop()
{
    computeStartDelay();
    {
        FGuard guard(commandLock);
        queue(TCommand::kStop);
        requestedState.store(kRequestStop);
    }
    if (isOffline()) processCommands();
    return true;
}

bool TGTransport::locate(const TTime& target)
{
    const double seconds = target.seconds();
    {
        FGuard guard(commandLock);
        // The stop comes first because a running transport takes a locate only in the one case
        // carryOutLocate allows. When nothing runs, the stop does nothing.
        queue(TCommand::kStop);
        queue(TCommand::kLocate, seconds);
        locateTarget.store(seconds);
        requestedState.store(kRequestLocate);
    }
    if (isOffline()) processCommands();
    return true;
}

bool TGTransport::locateAndResume(const TTime& target)
{
    // Read before locate overwrites it with kRequestLocate.
    const int32 wasRequested = requestedState.load();
    {
        // Holding the tick lock over both calls keeps a tick from advancing between the queueing
        // and the carrying out. processCommands takes the same lock again, so it has to be
        // recursive.
        FGuard guard(tickLock);
        locate(target);
        processCommands();
    }
    if (wasRequested == kRequestPlay) start();
    return true;
}

bool TGTransport::relocate(const TTime* target)
{
    const int32 wasRequested = requestedState.load();
    // carryOutLocate skips a locate to the place where the transport already stands. Falling back
    // to stopped makes it go through, so that the listeners hear it again.
    if (runPhase.load() == kLocated)
    {
        runPhase.store(kStopped);
        requestedState.store(kRequestStop);
    }
    if (target) return locate(*target);
    // Without a target, a locate that was asked for last wins over the position, which may not
    // have reached it yet.
    const double seconds = wasRequested == kRequestLocate ? locateTarget.load() : position.load();
    return locate(TTime(TTimeDomain::secondsDomain, seconds));
}

bool TGTransport::startAt(double atClockTime, const TTime& from)
{
    if (isOffline()) return false;
    double seconds = from.seconds();
    // Project time cannot start below 0, so the start is delayed instead: from -1.5 at clock time
    // 100 becomes from 0 at clock time 101.5.
    if (seconds < 0.0)
    {
        startClockTime.store(atClockTime - seconds);
        seconds = 0.0;
    }
    else
    {
        startClockTime.store(atClockTime);
    }
    FGuard guard(commandLock);
    // The three commands go in under one lock, so no other request gets between the locate and the
    // start that depends on it.
    queue(TCommand::kStop);
    queue(TCommand::kLocate, seconds);
    queue(TCommand::kStartAtClockTime);
    locateTarget.store(seconds);
    requestedState.store(kRequestPlay);
    return true;
}

bool TGTransport::queuePunchIn()
{
    touchOptionValue("prerolling", kClearOption);
    queue(TCommand::kPunchIn);
    return true;
}

bool TGTransport::queuePunchOut()
{
    queue(TCommand::kPunchOut);
    return true;
}

void TGTransport::setAutoStop(double time, bool returnAfterStop)
{
    if (isOffline())
    {
        // -1.0 stands for no auto-stop; advanceRunningTime acts only on times above 0 and compares
        // them with the running time, not with the position.
        autoStopTime.store(-1.0);
        returnAfterAutoStop.store(false);
        return;
    }
    autoStopTime.store(time);
    returnAfterAutoStop.store(returnAfterStop);
    wakeClock();
}

void TGTransport::waitForCommands()
{
    int64 (*milliseconds)() = gMillisecondClock.load();
    if (!milliseconds) milliseconds = monotonicMilliseconds;
    const int64 begin = milliseconds();
    // Polls every 5 ms. The commands are carried out under the tick lock, so a caller that holds
    // it while commands are pending waits the whole five seconds for nothing.
    while (hasPendingCommands() && milliseconds() - begin < kCommandWaitMilliseconds)
        FThread::sleep(5);
}

bool TGTransport::hasPendingCommands()
{
    FGuard guard(commandLock);
    return !commands.isEmpty();
}

bool TGTransport::lockTick()
{
    // Until the matching unlockTick, which must come from the same thread, ticks on other threads
    // return at once and the running time stands still.
    tickLock.lock();
    return true;
}

bool TGTransport::unlockTick()
{
    tickLock.unlock();
    return true;
}

// Carries out commands until the queue is empty. A command stays at the head while it runs and is
// unlinked afterwards, so hasPendingCommands stays true until its work is done, and whatever it
// queues itself is reached in the same pass.
void TGTransport::processCommands()
{
    FGuard tick(tickLock);
    // A listener that drives the queue from inside a command leaves its
    // commands to the pass that is already running.
    if (processingDepth > 0) return;
    struct Depth
    {
        int32& depth;
        explicit Depth(int32& depth) : depth(depth) { ++depth; }
        ~Depth() { --depth; }
    } depth(processingDepth);

    for (;;)
    {
        int32 kind = 0;
        double value = 0.0;
        {
            // Only the copying is done under commandLock; holding it while listeners are called
            // would block every thread that queues a command.
            FGuard guard(commandLock);
            const TCommand* first = firstOf<TCommand>(commands);
            if (!first) break;
            kind = first->kind;
            value = first->value;
        }
        switch (kind)
        {
        case TCommand::kStop:
            // Phases are ordered, so this covers started and running. In the stopped and located
            // phases there is nothing to stop, and a located transport stays ready to start.
            if (runPhase.load() >= kStarted) carryOutStop();
            break;
        case TCommand::kStart:
            carryOutStart();
            break;
        case TCommand::kStartAtClockTime:
            // If the locate queued before it did not leave the transport located, the timed start
            // is dropped.
            if (runPhase.load() == kLocated) carryOutStartAt();
            break;
        case TCommand::kLocate:
        {
            {
                // A burst of locates collapses into the last one; whatever was
                // queued before it is dropped.
                FGuard guard(commandLock);
                // Found in any case, since the command being carried out is itself a locate in the
                // list. From locate 1, start, stop, locate 4 only the last is left: the start is
                // dropped and 4 is the value used.
                TCommand* last = nullptr;
                for (auto* link = firstOf<TCommand>(commands); link;
                     link = static_cast<TCommand*>(link->getNext()))
                    if (link->kind == TCommand::kLocate) last = link;
                while (TCommand* first = firstOf<TCommand>(commands))
                {
                    if (first == last) break;
                    commands.unlink(first);
                }
                value = last->value;
            }
            carryOutLocate(value);
            break;
        }
        case TCommand::kPunchIn:
            punchIn(runningTime.load());
            break;
        case TCommand::kPunchOut:
            punchOut(runningTime.load());
            break;
        default:
            break; // unknown kinds are dropped
        }
        FGuard guard(commandLock);
        // After a collapsed burst the head is the last locate, so this removes the command that
        // was really carried out.
        if (TCommand* first = firstOf<TCommand>(commands)) commands.unlink(first);
    }
}

void TGTransport::carryOutStop()
{
    // Recorders get their punch-out while the running time is still that of the stop, before the
    // listeners hear of it.
    if (recording.load()) punchOut(runningTime.load());
    TTransport::stop();
    clearOneShotWakeups();
    runPhase.store(kStopped);
    deferChanged(1);
}

void TGTransport::carryOutStart()
{
    if (runPhase.load() != kLocated)
    {
        // Not located: locate to where we are and start from there, in this pass.
        FGuard guard(commandLock);
        // The loop in processCommands picks these up next: the stop takes effect if something
        // runs, the locate brings the phase to located, and the second start then passes the test
        // above. The position is read now, before the stop.
        queue(TCommand::kStop);
        queue(TCommand::kLocate, position.load());
        queue(TCommand::kStart);
        requestedState.store(kRequestPlay);
        return;
    }
    // The start lies ahead by the listeners' latency: at clock time 50 with a delay of 0.2 s,
    // running time begins to move at 50.2.
    startClockTime.store(clockTime.load() + startDelay.load());
    if (IRefClock* reference = acquireRefClock())
    {
        // Ties the start's clock time to the position, so that toTransportTime gives exactly the
        // position at the moment of the start.
        reference->setReference(startClockTime.load(), position.load());
        reference->release();
    }
    TTransport::start();
    runPhase.store(kStarted);
}

void TGTransport::carryOutStartAt()
{
    if (IRefClock* reference = acquireRefClock())
    {
        // startAt stored both numbers before it queued the command; unlike a plain start, no delay
        // is added here.
        reference->setReference(startClockTime.load(), locateTarget.load());
        reference->release();
    }
    TTransport::start();
    runPhase.store(kStarted);
}

void TGTransport::carryOutLocate(double value)
{
    const int32 phase = runPhase.load();
    bool carryOut = phase == kStopped || (phase == kLocated && value != position.load());
    if (!carryOut)
    {
        // Even without a move, a locate is carried out when it would switch the loop on or off.
        // With the cycle on, the right locator at 8 and no active loop, a locate to 4 goes through
        // whatever the phase.
        const bool loops = cycleOn.load() && value < getRightLocator().value;
        carryOut = loops != cycleActive.load();
    }
    if (carryOut) locateTo(value);
}

void TGTransport::locateTo(double seconds)
{
    if (recording.load()) punchOut(runningTime.load());
    musicalPosition.store(secondsToPpq(seconds));
    // Running time and position are set to the same value before the re-base, because a
    // transformer's offset is the difference between the two.
    position.store(seconds);
    runningTime.store(seconds);
    transformer().rebase(transportState.load() != kPreview);
    // Has to follow the re-base: the answer comes from the active transformer, which decides there
    // whether it loops.
    cycleActive.store(computeCycleActive());
    {
        FGuard guard(tickLock);
        rebaseTasks(linearTasks, seconds);
        rebaseTasks(musicalTasks, musicalPosition.load());
        // Offline the clock tasks count running time, so a locate moves them too; online they
        // follow the clock, which a locate leaves alone.
        if (isOffline()) rebaseTasks(clockTasks, seconds);
    }
    const TTime target(TTimeDomain::secondsDomain, seconds);
    TTransport::prepareLocate(target);
    TTransport::locate(target);
    TTransport::locateDone();
    {
        FGuard guard(wakeupLock);
        // Wakeups before the target are passed over, and one exactly at it is still to fire. After
        // a locate backwards, standing wakeups become due again.
        TWakeup* next = firstOf<TWakeup>(wakeups);
        while (next && next->time < seconds)
            next = static_cast<TWakeup*>(next->getNext());
        nextWakeup = next;
    }
    runPhase.store(kLocated);
    deferChanged(1);
}

// ----- The tick -----

double TGTransport::readClock()
{
    if (clock) return clock->now();
    return static_cast<double>(Platform::monotonicNanoseconds()) / 1e9;
}

void TGTransport::tick()
{
    if (isOffline()) return;
    // A tick never waits for the tick lock. "Idle" ticks arrive on the GUI
    // thread under the idle lock, which must never be held while the tick lock
    // is waited for; and while another thread holds the lock (another tick,
    // or a caller that must not overlap one) this tick has nothing to add: the
    // next one advances the running time from the clock all the same.
    if (!tickLock.tryLock()) return;
    struct Release
    {
        FLock& lock;
        ~Release() { lock.unlock(); }
    } release{tickLock};
    const double now = readClock();
    // After a rest of the clock the last tick's time is old: a start
    // carried out now counts its delay from now.
    if (now - clockTime.load() > 2.0 * kTickPeriod) clockTime.store(now);
    if (hasPendingCommands()) processCommands();
    if (runPhase.load() == kStopped && returnAfterAutoStop.load()) autoStopTime.store(-1.0);

    clockTime.store(now);

    // Between the carried-out start and this moment the transport is started but its time stands
    // still, which gives the listeners the start delay to get ready.
    if (runPhase.load() == kStarted && now > startClockTime.load())
    {
        if (ITransportDevice2* device = acquireDevice())
        {
            // Only a start under external synchronisation with the record button on begins
            // recording by itself; the punch-in follows further down in this same tick.
            recordAtStart = device->isRecord() && device->isSyncActive();
            device->release();
        }
        runPhase.store(kRunning);
        deferChanged(1);
    }

    if (runPhase.load() == kRunning)
    {
        double newRunningTime = now;
        if (IRefClock* reference = acquireRefClock())
        {
            newRunningTime = reference->toTransportTime(now);
            reference->release();
        }
        if (recordAtStart)
        {
            recordAtStart = false;
            // Punches in at the running time before the advance, so the first stretch played is
            // recorded too.
            punchIn(runningTime.load());
        }
        if (!advanceRunningTime(newRunningTime, false)) return; // stopped by itself
        // Online the wakeups come after the whole advance, and one due exactly at the new running
        // time fires now.
        fireWakeups(runningTime.load(), true);
    }
    // Clock tasks fire in the stopped and located phases as well; they run on clock time, not on
    // the transport.
    fireTasks(clockTasks, now);
}

// Answers until when the clock may rest: `now` means that it may not, infinity that nothing is
// scheduled. It can rest only while stopped or located with an empty queue, and then until the
// earliest clock task whose target is awake.
double TGTransport::getRestUntil(double now)
{
    if (isOffline()) return now;
    const int32 phase = runPhase.load();
    if (phase != kStopped && phase != kLocated) return now;
    if (hasPendingCommands()) return now;
    // The next tick clears an auto-stop that waits for no start.
    if (phase == kStopped && returnAfterAutoStop.load() && autoStopTime.load() != -1.0) return now;
    // Held by a tick or a task list's change: try again after the period.
    if (!tickLock.tryLock()) return now;
    struct Release
    {
        FLock& lock;
        ~Release() { lock.unlock(); }
    } release{tickLock};
    double until = std::numeric_limits<double>::infinity();
    for (auto* task = firstOf<TTask>(clockTasks); task; task = static_cast<TTask*>(task->getNext()))
        if (!task->removed && !(task->target && task->target->isAsleep())) until = std::min(until, task->nextTime);
    return until;
}

void TGTransport::wakeClock()
{
    // The timer is null before startClock and after stopClock, and then there is nothing to wake.
    if (TTimer* timer = clockTimer.load()) timer->wake();
}

// Moves time up to newRunningTime, slice by slice and in steps of at most kStep, firing the tasks
// after each step. The answer is false only when the auto-stop ended the run, and the caller then
// leaves the rest of its work undone.
bool TGTransport::advanceRunningTime(double newRunningTime, bool offline)
{
    TProjectSlices slices(0, 10);
    transformer().getSlices(runningTime.load(), newRunningTime, TTimeDomain::secondsDomain, slices);
    for (int32 i = 0; i < slices.count(); ++i)
    {
        const TProjectSlice slice = *slices.at(i);
        if (TEternalToProjectTransformer::isSliceJump(slice, position.load()))
        {
            // Only the position jumps. The running time goes on without a break, so the linear
            // tasks, which follow it, need no re-base.
            position.store(slice.projectStart);
            if (offline)
            {
                musicalPosition.store(secondsToPpq(slice.projectStart));
            }
            else
            {
                updateMusicalPosition();
                // With the left locator after the right one the cycle skips a stretch instead of
                // repeating one, so a recording ends at the right locator rather than run on
                // across the gap.
                if (isCycleReversed() && recording.load()) punchOut(getRightLocator().value);
                rebaseTasks(musicalTasks, musicalPosition.load());
                TTransport::cycleJump();
                // A jump in a later slice follows a slice of this same pass, whose kEndsLoop flag
                // reports the boundary at the foot of the loop.
                if (i == 0) transformer().boundaryReached();
            }
        }
        const double end = slice.runningEnd();
        while (runningTime.load() < end)
        {
            const double rest = end - runningTime.load();
            if (rest <= kStep)
            {
                position.store(position.load() + rest);
                // Set to the end itself rather than added up, so that rounding cannot leave a rest
                // behind. A slice of 2.5 steps takes three rounds: two full ones and a half.
                runningTime.store(end);
            }
            else
            {
                position.store(position.load() + kStep);
                runningTime.store(runningTime.load() + kStep);
            }
            if (!offline)
            {
                // Looked up after each step, so a stop time that lay ahead is overrun by no more
                // than one step.
                const double stopAt = autoStopTime.load();
                if (stopAt > 0.0 && runningTime.load() > stopAt)
                {
                    autoStop();
                    return false;
                }
                updateMusicalPosition();
            }
            else
            {
                // The renderer drives: the musical position follows whatever
                // the run phase says.
                musicalPosition.store(secondsToPpq(position.load()));
            }
            fireTasks(linearTasks, runningTime.load());
            fireTasks(musicalTasks, musicalPosition.load());
            // Offline the wakeups follow every step and leave out one due exactly now; it fires
            // with the next step.
            if (offline) fireWakeups(runningTime.load(), false);
        }
        if (!offline && (slice.flags & TProjectSlice::kEndsLoop)) transformer().boundaryReached();
    }
    return true;
}

void TGTransport::autoStop()
{
    const double stopAt = autoStopTime.load();
    // An enabled punch-out point sets the end of the recording; otherwise it ends at the stop
    // time, not at the running time, which has already gone past it.
    if (recording.load()) punchOut(punchOutEnabled.load() ? getPunchOutTime().seconds() : stopAt);
    requestedState.store(kRequestStop);
    TTransport::stop();
    clearOneShotWakeups();
    runPhase.store(kStopped);
    if (returnAfterAutoStop.load())
    {
        FGuard guard(commandLock);
        // Only queued here: the next tick finds the transport stopped and carries the locate out.
        // Clearing the stop time keeps it from ending the next run.
        queue(TCommand::kLocate, stopAt);
        autoStopTime.store(-1.0);
        requestedState.store(kRequestLocate);
    }
    deferChanged(1);
}

void TGTransport::advanceOffline(double time)
{
    FGuard tick(tickLock);
    // A time that is not ahead of the running time moves nothing, but the clock tasks are still
    // looked at, measured in running time.
    if (time > runningTime.load()) advanceRunningTime(time, true);
    fireTasks(clockTasks, runningTime.load());
}

void TGTransport::updateMusicalPosition()
{
    // Outside the running phase, and without a tempo track, the musical position keeps its last
    // value.
    if (runPhase.load() != kRunning) return;
    if (ITempoTrack* tempo = getTempoTrack())
    {
        musicalPosition.store(tempo->secondsToPpq(position.load()));
        tempo->release();
    }
}

// ----- Tasks -----

CmIDLinkedList* TGTransport::listFor(TTask* task)
{
    // Null means that the task is in no list and will not fire, so callers have to handle it.
    if (task->clockDriven) return task->linear ? &clockTasks : nullptr;
    return task->linear ? &linearTasks : &musicalTasks;
}

TTask* TGTransport::addTask(IWakeup* target, int32 argument, double interval, int32 linear, bool clockDriven)
{
    auto* task = new TTask(target, argument, linear, 0.0, interval, clockDriven);
    FGuard tick(tickLock);
    if (clockDriven)
    {
        // A clock-driven task counts clock seconds; one that is not linear is
        // never scheduled.
        task->nextTime = clockTime.load();
    }
    else
    {
        // The next time is set to the present one, so the task is due on the first pass after it
        // is added rather than one interval later.
        task->nextTime = linear ? position.load() : musicalPosition.load();
    }
    if (CmIDLinkedList* list = listFor(task)) list->append(task);
    if (clockDriven) wakeClock();
    return task;
}

bool TGTransport::removeTask(TTask* task)
{
    if (!task) return false;
    FGuard tick(tickLock);
    // fireTasks may hold this task in its copied list; the mark keeps it from calling the target
    // after the removal. Unless called from inside a task, this returns only when no target is
    // being called, because tasks fire under the tick lock.
    task->removed = true;
    if (CmIDLinkedList* list = listFor(task))
        list->unlink(task);
    else
        task->releaseRef();
    return true;
}

void TGTransport::resetTask(TTask* task, double interval)
{
    if (!task) return;
    {
        FGuard tick(tickLock);
        // A time below 0 makes the task due on the next pass, from which the new interval counts.
        // An interval of 0 or less leaves the old one in place.
        task->nextTime = -1.0;
        if (interval > 0.0) task->interval = interval;
    }
    wakeClock();
}

void TGTransport::rebaseTasks(CmIDLinkedList& tasks, double time)
{
    {
        FGuard tick(tickLock);
        // Puts the tasks back on the grid of their interval: at time 10 an interval of 4 gives 8,
        // so the task is due at once. A task without an interval gets the time itself, as fmod
        // cannot divide by 0.
        for (auto* task = firstOf<TTask>(tasks); task; task = static_cast<TTask*>(task->getNext()))
            task->nextTime = task->interval > 0.0 ? time - std::fmod(time, task->interval) : time;
    }
    if (&tasks == &clockTasks) wakeClock();
}

void TGTransport::fireTasks(CmIDLinkedList& tasks, double time)
{
    // A target may add or remove tasks while it runs: walk a held copy.
    std::vector<TTask*> due;
    for (auto* task = firstOf<TTask>(tasks); task; task = static_cast<TTask*>(task->getNext()))
    {
        if (time < task->nextTime) continue;
        task->retain();
        due.push_back(task);
    }
    for (TTask* task : due)
    {
        // Tested again because a target called earlier in this loop may have removed or re-based
        // this task.
        if (!task->removed && time >= task->nextTime)
        {
            // Set before the call, so that a resetTask made by the target is not overwritten.
            // Missed periods are not made up: due at 8 with an interval of 4 and fired at 10, the
            // task comes next at 14.
            task->nextTime = time + task->interval;
            if (task->target) task->target->wakeup(task->argument, time);
        }
        task->releaseRef();
    }
}

// ----- Wakeups -----

bool TGTransport::isListed(TWakeup* wakeup)
{
    // Compares addresses only and does not read the wakeup, so a pointer whose record has already
    // left the list simply answers false.
    for (auto* link = firstOf<TWakeup>(wakeups); link; link = static_cast<TWakeup*>(link->getNext()))
        if (link == wakeup) return true;
    return false;
}

void TGTransport::unlinkWakeup(TWakeup* wakeup)
{
    // The caller holds wakeupLock. Every pointer into the list is moved on before the unlinking,
    // which may free the record.
    if (nextWakeup == wakeup) nextWakeup = static_cast<TWakeup*>(wakeup->getNext());
    if (punchInWakeup == wakeup) punchInWakeup = nullptr;
    if (punchOutWakeup == wakeup) punchOutWakeup = nullptr;
    wakeups.unlink(wakeup);
}

TWakeup* TGTransport::addWakeup(IWakeup* target, int32 message, double time, bool oneShot)
{
    auto* wakeup = new TWakeup(target, message, time, oneShot);
    FGuard guard(wakeupLock);
    TWakeup* later = firstOf<TWakeup>(wakeups);
    // Keeps the list sorted by time, with equal times in the order they were added: a new 3 in 1,
    // 3, 5 goes before the 5. The search for the next wakeup and the firing rely on this order.
    while (later && later->time <= time)
        later = static_cast<TWakeup*>(later->getNext());
    if (later)
        wakeups.insertBefore(later, wakeup);
    else
        wakeups.append(wakeup);
    // Wakeups due before the running time have fired; only the new one may
    // become the next one.
    if (time >= runningTime.load() && (!nextWakeup || time < nextWakeup->time)) nextWakeup = wakeup;
    return wakeup;
}

void TGTransport::removeWakeup(TWakeup* wakeup)
{
    FGuard guard(wakeupLock);
    if (wakeup && isListed(wakeup)) unlinkWakeup(wakeup);
}

void TGTransport::fireWakeups(double time, bool inclusive)
{
    // Held while the targets are called, so another thread's removeWakeup returns only after the
    // call has ended. A target that adds or removes wakeups enters the lock again.
    FGuard guard(wakeupLock);
    while (TWakeup* wakeup = nextWakeup)
    {
        if (inclusive ? wakeup->time > time : wakeup->time >= time) break;
        // Moved on before the call, so that a wakeup the target adds or removes corrects
        // nextWakeup and is not overwritten afterwards.
        nextWakeup = static_cast<TWakeup*>(wakeup->getNext());
        wakeup->retain();
        if (wakeup->target) wakeup->target->wakeup(wakeup->message, wakeup->time);
        // The target may have removed its own wakeup during the call, hence the look into the
        // list; the reference taken above keeps the record alive until then.
        if (wakeup->oneShot && isListed(wakeup)) unlinkWakeup(wakeup);
        wakeup->releaseRef();
    }
}

void TGTransport::clearOneShotWakeups()
{
    FGuard guard(wakeupLock);
    TWakeup* wakeup = firstOf<TWakeup>(wakeups);
    while (wakeup)
    {
        // Fetched first, because the current record may be gone by the end of the round.
        auto* next = static_cast<TWakeup*>(wakeup->getNext());
        if (wakeup->oneShot)
        {
            // Unlinking may free the record.
            IWakeup* target = wakeup->target;
            const int32 message = wakeup->message;
            unlinkWakeup(wakeup);
            // Tells the target that its wakeup will not come, after the record has left the list.
            if (target) target->dropped(message);
        }
        wakeup = next;
    }
}

// ----- Locators, cycle and punch -----

bool TGTransport::setLocators(const TTime& left, const TTime& right)
{
    // Keeps a tick from advancing with new locators while the transformer and cycleActive still
    // follow the old ones.
    FGuard tick(tickLock);
    const TTimeDomain musical = getMusicalDomain();
    const double leftSeconds = left.seconds();
    const double rightSeconds = right.seconds();
    // The copies keep the domain they have (musical once there are tracks).
    TTime leftCopy;
    TTime rightCopy;
    {
        FGuard guard(valueLock);
        leftCopy = values->leftMusical;
        rightCopy = values->rightMusical;
    }
    // The conversion runs on copies, so valueLock is not held while it works out the musical time.
    leftCopy.setTime(left);
    rightCopy.setTime(right);
    {
        FGuard guard(valueLock);
        values->rightLocator.value = rightSeconds;
        values->leftLocator.value = leftSeconds;
        values->leftMusical = leftCopy;
        values->rightMusical = rightCopy;
    }
    // The transformer takes up the new locators first, then the loop state is read from it, and
    // only then do the listeners hear of the change.
    transformer().rebase(false);
    cycleActive.store(computeCycleActive());
    return TTransport::setLocators(left, right);
}

TTime TGTransport::getLeftLocator()
{
    FGuard guard(valueLock);
    return values->leftLocator;
}

TTime TGTransport::getRightLocator()
{
    FGuard guard(valueLock);
    return values->rightLocator;
}

double TGTransport::getCycleLength()
{
    FGuard guard(valueLock);
    // Negative when the left locator lies after the right one.
    return values->rightLocator.value - values->leftLocator.value;
}

void TGTransport::setCycleOn(bool on)
{
    // The cycle cannot be switched during a recording; the request is dropped without a notice.
    if (recording.load() || on == cycleOn.load()) return;
    cycleOn.store(on);
    transformer().rebase(false);
    const TTime right = getRightLocator();
    // Setting the same locators again recomputes cycleActive and tells the listeners. From the
    // right locator onwards this is left out, so the cycle can be on without looping.
    if (position.load() < right.value) setLocators(getLeftLocator(), right);
    changed(1);
}

bool TGTransport::isCycleOn()
{
    return cycleOn.load() && !isOffline();
}

bool TGTransport::isCycleActive()
{
    return cycleActive.load() && !isOffline();
}

bool TGTransport::isCycleReversed()
{
    if (!isCycleActive()) return false;
    FGuard guard(valueLock);
    return values->leftLocator.value > values->rightLocator.value;
}

bool TGTransport::computeCycleActive()
{
    // getActive hands over a reference, released once the question is answered. With anything but
    // a cycle transformer in place, such as a play order, there is no loop in this sense.
    IEternalTransformer* active = transformer().getActive();
    if (!active) return false;
    CmObject* object = CmObject::castFromUnknown(active, "TCycleTransformer");
    const bool loops = object && static_cast<TCycleTransformer*>(object)->isCycleEnabled();
    active->release();
    return loops;
}

void TGTransport::armPunch(TWakeup*& slot, int32 message, bool on, double time)
{
    FGuard guard(wakeupLock);
    // A record start scheduled after a lead-in is no punch point of the
    // switch: with the switch off it stays (the transport device sets the
    // punch-in time after scheduling it), with the switch on the standing
    // wakeup at the punch-in time takes its place.
    if (TWakeup* armed = slot; armed && (on || !armed->oneShot))
    {
        slot = nullptr;
        removeWakeup(armed);
    }
    // A standing wakeup: it outlives stops and becomes due again after each locate to a place at
    // or before it.
    if (on) slot = addWakeup(this, message, time, false);
}

void TGTransport::setPunchInEnabled(bool on)
{
    punchInEnabled.store(on);
    armPunch(punchInWakeup, kPunchInMessage, on, getPunchInTime().seconds());
}

void TGTransport::setPunchOutEnabled(bool on)
{
    punchOutEnabled.store(on);
    armPunch(punchOutWakeup, kPunchOutMessage, on, getPunchOutTime().seconds());
}

void TGTransport::setPunchInTime(const TTime& time)
{
    {
        FGuard guard(valueLock);
        values->punchInTime = time;
    }
    // Setting the switch to the state it has moves the armed wakeup to the new time.
    setPunchInEnabled(punchInEnabled.load());
}

void TGTransport::setPunchOutTime(const TTime& time)
{
    {
        FGuard guard(valueLock);
        values->punchOutTime = time;
    }
    setPunchOutEnabled(punchOutEnabled.load());
}

void TGTransport::schedulePunchInAt(const TTime& time)
{
    {
        FGuard guard(wakeupLock);
        if (TWakeup* armed = punchInWakeup)
        {
            punchInWakeup = nullptr;
            removeWakeup(armed);
        }
        // As a one-shot it is dropped by a stop, and once fired it leaves the slot empty. It works
        // whether or not the punch-in switch is on.
        punchInWakeup = addWakeup(this, kPunchInMessage, time.value, true);
    }
    FGuard guard(valueLock);
    values->scheduledPunchTime = time;
}

TTime TGTransport::getPunchInTime()
{
    FGuard guard(valueLock);
    return values->punchInTime;
}

TTime TGTransport::getPunchOutTime()
{
    FGuard guard(valueLock);
    return values->punchOutTime;
}

void TGTransport::followMusicalLocators()
{
    // With a musical display the bars stay and the seconds move: a locator at tick 1920, four
    // beats, lies at 2 s with 120 beats per minute and at 4 s with 60. The punch points are then
    // set to the locators.
    if (musicalTimeFlag.load())
    {
        TTime left;
        TTime right;
        {
            FGuard guard(valueLock);
            left = values->leftMusical;
            right = values->rightMusical;
        }
        setLocators(left, right);
        setPunchInTime(left);
        setPunchOutTime(right);
    }
    changed(1);
}

// ----- Recording -----

FLock& TGTransport::idleLock()
{
    FLock* installed = gIdleLock.load();
    return installed ? *installed : UController::instance().getIdleLock();
}

void TGTransport::setIdleLock(FLock* lock)
{
    gIdleLock.store(lock);
}

QUIVRA_OPTIONAL_SEAM(tGTransportSetMillisecondClockSeam, "TGTransport::setMillisecondClock",
                     "tessel_transport");

void TGTransport::setMillisecondClock(int64 (*millisecondClock)())
{
    tGTransportSetMillisecondClockSeam.setInstalled(millisecondClock != nullptr);
    // Null brings back the platform's monotonic clock for waitForCommands.
    gMillisecondClock.store(millisecondClock);
}

bool TGTransport::punchIn(double time)
{
    // Offline rendering and previews do not record.
    if (transportState.load() != kRealTime) return false;
    FLock& idle = idleLock();
    // The idle lock is taken before recordLock here and in punchOut; taking them the other way
    // round elsewhere could deadlock the two.
    FGuard idleGuard(idle);
    FGuard recordGuard(recordLock);
    touchOptionValue("prerolling", kClearOption);
    recording.store(true);
    recordListeners.forEach([time](IRecord* listener) { listener->punchIn(time); });
    deferChanged(1);
    return true;
}

bool TGTransport::punchOut(double time)
{
    if (!recording.load() && !preRecording.load()) return false;
    // Both flags fall before the listeners are called, so a punch-out that comes from inside a
    // listener answers false instead of being sent twice.
    recording.store(false);
    preRecording.store(false);
    FLock& idle = idleLock();
    FGuard idleGuard(idle);
    FGuard recordGuard(recordLock);
    touchOptionValue("prerolling", kClearOption);
    recordListeners.forEach([time](IRecord* listener) { listener->punchOut(time); });
    deferChanged(1);
    return true;
}

void TGTransport::wakeup(int32 message, double time)
{
    // Armed punch points arrive here. While the cycle loops, the punch-out point is passed over
    // and the recording goes on from round to round.
    if (message == kPunchInMessage)
        punchIn(time);
    else if (message == kPunchOutMessage && !cycleActive.load())
        punchOut(time);
}

bool TGTransport::addRecordListener(IRecord* listener)
{
    FGuard guard(recordLock);
    return recordListeners.add(listener);
}

bool TGTransport::removeRecordListener(IRecord* listener)
{
    FGuard guard(recordLock);
    return recordListeners.remove(listener);
}

// ----- Time queries -----

const TTime& TGTransport::getPosition()
{
    // Each thread reads its own copy, so no reader shares a time the tick writes.
    thread_local TTime current;
    // The next call on the same thread overwrites this object, so a caller that needs an earlier
    // position has to copy it.
    current.value = position.load();
    return current;
}

double TGTransport::getStartLatency()
{
    return startDelay.load();
}

double TGTransport::getPlayPosition()
{
    // Offline there is no clock to follow, so the running time stands in for it.
    return isOffline() ? runningTime.load() : clockTime.load();
}

double TGTransport::getPositionFrames()
{
    return position.load() * TTimeDomain::framesPerSecond(frameRateType.load());
}

IRefClock* TGTransport::acquireRefClock()
{
    FGuard guard(valueLock);
    IRefClock* reference = values->refClock;
    // Taken under the lock, so that setRefClock cannot drop the last reference between the read
    // and the addRef. The caller releases it.
    if (reference) reference->addRef();
    return reference;
}

double TGTransport::clockTimeOf(const TTime& time)
{
    return runningToClockTime(time.seconds());
}

double TGTransport::runningToClockTime(double seconds)
{
    // Offline, clock time and running time are the same, here as in clockToRunningTime.
    if (isOffline()) return seconds;
    IRefClock* reference = acquireRefClock();
    if (!reference) return seconds;
    const double result = reference->toClockTime(seconds);
    reference->release();
    return result;
}

double TGTransport::clockToRunningTime(double seconds)
{
    if (isOffline()) return seconds;
    IRefClock* reference = acquireRefClock();
    if (!reference) return seconds;
    const double result = reference->toTransportTime(seconds);
    reference->release();
    return result;
}

double TGTransport::runningToProjectTime(double seconds)
{
    return transformer().toProjectTime(seconds, TTimeDomain::secondsDomain);
}

double TGTransport::clockToProjectTime(double seconds)
{
    return runningToProjectTime(clockToRunningTime(seconds));
}

TTimeDomain TGTransport::getMusicalDomain()
{
    FGuard guard(valueLock);
    return values->musicalDomain;
}

TTimeDomain TGTransport::getTimeDomain()
{
    FGuard guard(valueLock);
    return values->timeDomain;
}

ITempoTrack* TGTransport::getTempoTrack()
{
    FGuard guard(valueLock);
    if (values->tempoTrack) values->tempoTrack->addRef();
    return values->tempoTrack;
}

ISignatureTrack* TGTransport::getSignatureTrack()
{
    FGuard guard(valueLock);
    if (values->signatureTrack) values->signatureTrack->addRef();
    return values->signatureTrack;
}

namespace
{

// Counts a reader of the live tempo track in for its life.
class TGTransportTempoReader
{
public:
    TGTransportTempoReader(std::atomic<ITempoTrack*>& live, std::atomic<int32>& readers) : readers(readers)
    {
        // Counting in has to come before the pointer is read. The other way round,
        // publishTempoTrack could see a count of 0 and let the track be released while this reader
        // is about to use it.
        readers.fetch_add(1, std::memory_order_seq_cst);
        tempo = live.load(std::memory_order_seq_cst);
    }
    ~TGTransportTempoReader() { readers.fetch_sub(1, std::memory_order_seq_cst); }
    TGTransportTempoReader(const TGTransportTempoReader&) = delete;
    TGTransportTempoReader& operator=(const TGTransportTempoReader&) = delete;

    ITempoTrack* tempo;

private:
    std::atomic<int32>& readers;
};

// A musical domain without a tempo track counts 120 beats per minute.
constexpr double kTransportSecondsPerTick = 0.5 / 480.0;

} // namespace

double TGTransport::secondsToPpq(double seconds)
{
    TGTransportTempoReader reader(liveTempo, tempoReaders);
    // Takes no lock. Without a track one second makes 960 ticks, 480 for each half-second beat.
    return reader.tempo ? reader.tempo->secondsToPpq(seconds) : seconds / kTransportSecondsPerTick;
}

double TGTransport::ppqToSeconds(double ppq)
{
    TGTransportTempoReader reader(liveTempo, tempoReaders);
    return reader.tempo ? reader.tempo->ppqToSeconds(ppq) : ppq * kTransportSecondsPerTick;
}

void TGTransport::publishTempoTrack(ITempoTrack* track)
{
    // Call it before the old track is released, and not from a thread that is inside a conversion:
    // its own count would keep the wait below from ending.
    liveTempo.exchange(track, std::memory_order_seq_cst);
    // Readers are in for one conversion; none counted in from here on sees
    // the old track.
    while (tempoReaders.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

float TGTransport::getTempoAtPpq(double ppq)
{
    TGTransportTempoReader reader(liveTempo, tempoReaders);
    return reader.tempo ? reader.tempo->getTempo(ppq) : 120.0f;
}

float TGTransport::getTempoAtTime(const TTime& time)
{
    const double seconds = time.seconds();
    TGTransportTempoReader reader(liveTempo, tempoReaders);
    return reader.tempo ? reader.tempo->getTempoAtTime(seconds) : 120.0f;
}

bool TGTransport::getSignatureAt(int32 ppq, int32& numerator, int32& denominator)
{
    ISignatureTrack* signature = getSignatureTrack();
    if (!signature) return false;
    BarBeatPosition info;
    const bool found = signature->getBarInfo(ppq, info);
    signature->release();
    // On false the numerator and denominator keep the caller's values.
    if (!found) return false;
    numerator = info.numerator;
    denominator = info.denominator;
    return true;
}

double TGTransport::getNominalSampleRate()
{
    // Takes the pull out of the real rate: 48000 at a factor of 1.001 gives about 47952.
    return sampleRate.load() / getPullFactor();
}

double TGTransport::getPullFactor()
{
    return TTimeDomain::getFilmRateFactor();
}

double TGTransport::getFramesPerSecond()
{
    return TTimeDomain::framesPerSecond(frameRateType.load());
}

bool TGTransport::isPlayOrderActive()
{
    IEternalTransformer* active = transformer().getActive();
    if (!active) return false;
    const bool playOrder = CmObject::castFromUnknown(active, "TPlayOrderEngine") ||
                           CmObject::castFromUnknown(active, "TPlayOrderTrackEngine");
    active->release();
    return playOrder;
}

// ----- Settings -----

void TGTransport::setTempoTrack(ITempoTrack* track)
{
    ITempoTrack* incoming = track;
    // Either way `incoming` ends up with one reference, which values takes over. Null asks for the
    // registered host instance, which may be null as well.
    if (incoming)
        incoming->addRef();
    else
        incoming = hostInstance<ITempoTrack>();
    ITempoTrack* old = nullptr;
    {
        FGuard tick(tickLock);
        TTimeDomain oldMusical;
        {
            FGuard guard(valueLock);
            old = values->tempoTrack;
            values->tempoTrack = incoming;
            // The old domain is copied before it changes, because the musical position is
            // converted from it below.
            oldMusical = values->musicalDomain;
            values->musicalDomain.setMusical(incoming, values->signatureTrack);
            if (values->timeDomain.isMusical()) values->timeDomain = values->musicalDomain;
        }
        const TTimeDomain musical = getMusicalDomain();
        musicalPosition.store(TTimeDomain::convert(oldMusical, musical, musicalPosition.load()));
        TTime left;
        TTime right;
        {
            FGuard guard(valueLock);
            left = values->leftMusical;
            right = values->rightMusical;
        }
        // Converts from the domain the copy still has, which may refer to the old track; that is
        // one reason why the old track is released only at the end.
        left.setDomain(musical);
        right.setDomain(musical);
        FGuard guard(valueLock);
        values->leftMusical = left;
        values->rightMusical = right;
    }
    // From here on conversions use the new track and none is left in the old one, so its reference
    // can go.
    publishTempoTrack(incoming);
    if (CmObject* object = asTransportObject(old)) object->removeDependent(this);
    if (CmObject* object = asTransportObject(incoming)) object->addDependent(this);
    if (old) old->release();
    changed(1);
}

void TGTransport::setSignatureTrack(ISignatureTrack* track)
{
    ISignatureTrack* incoming = track;
    if (incoming)
        incoming->addRef();
    else
        incoming = hostInstance<ISignatureTrack>();
    ISignatureTrack* old = nullptr;
    {
        FGuard tick(tickLock);
        TTimeDomain oldMusical;
        {
            FGuard guard(valueLock);
            old = values->signatureTrack;
            values->signatureTrack = incoming;
            oldMusical = values->musicalDomain;
            // The tempo track stays the same, so nothing has to be published for the lock-free
            // readers.
            values->musicalDomain.setMusical(values->tempoTrack, incoming);
            if (values->timeDomain.isMusical()) values->timeDomain = values->musicalDomain;
        }
        const TTimeDomain musical = getMusicalDomain();
        musicalPosition.store(TTimeDomain::convert(oldMusical, musical, musicalPosition.load()));
        TTime left;
        TTime right;
        {
            FGuard guard(valueLock);
            left = values->leftMusical;
            right = values->rightMusical;
        }
        left.setDomain(musical);
        right.setDomain(musical);
        FGuard guard(valueLock);
        values->leftMusical = left;
        values->rightMusical = right;
    }
    if (CmObject* object = asTransportObject(old)) object->removeDependent(this);
    if (CmObject* object = asTransportObject(incoming)) object->addDependent(this);
    if (old) old->release();
    changed(1);
}

void TGTransport::setTimeDomainType(int32 type)
{
    {
        FGuard guard(valueLock);
        if (type == TTimeDomain::kMusical)
            values->timeDomain = values->musicalDomain;
        else if (type == TTimeDomain::kSamples)
            values->timeDomain = TTimeDomain(TTimeDomain::kSamples, sampleRate.load());
        else
            values->timeDomain = TTimeDomain(type, 1.0);
    }
    // Decides whether the locators follow the tempo in followMusicalLocators.
    musicalTimeFlag.store(type == TTimeDomain::kMusical);
    changed(1);
}

void TGTransport::setSampleRate(double rate)
{
    if (rate == sampleRate.load()) return;
    sampleRate.store(rate);
    bool samples = false;
    {
        FGuard guard(valueLock);
        samples = values->timeDomain.getType() == TTimeDomain::kSamples;
        // The samples domain carries its rate, so it has to be built again; the other domains stay
        // as they are.
        if (samples) values->timeDomain = TTimeDomain(TTimeDomain::kSamples, rate);
    }
    if (samples) touchOptionValue("timeFormat", kAnnounceOption);
    changed(1);
}

void TGTransport::setPullFactor(double factor)
{
    if (factor == TTimeDomain::getFilmRateFactor()) return;
    TTimeDomain::setFilmRateFactor(factor);
    // Sets the type it already has, so that the time domain is built again under the new factor.
    setTimeDomainType(getTimeDomain().getType());
    touchOptionValue("timeFormat", kAnnounceOption);
    touchOptionValue("timeFormat2", kRefreshOption);
    changed(1);
}

void TGTransport::setFrameRateType(int32 type)
{
    frameRateType.store(type);
    changed(1);
}

void TGTransport::setRefClock(IRefClock* reference)
{
    // Null installs a fresh default clock, so there is one at all times. It gets its reference
    // point with the next start, not here.
    IRefClock* incoming = reference;
    if (incoming)
        incoming->addRef();
    else
        incoming = static_cast<IRefClock*>(new TReferenceClock);
    IRefClock* old = nullptr;
    {
        FGuard tick(tickLock);
        FGuard guard(valueLock);
        old = values->refClock;
        values->refClock = incoming;
    }
    if (old) old->release();
}

bool TGTransport::setTransportState(int32 state)
{
    TTransport::setTransportState(state);
    FGuard tick(tickLock);
    // The clock tasks change their time base with the state: running time offline, clock time
    // otherwise. Without the re-base a task could seem due far too late or at once.
    rebaseTasks(clockTasks, state == kOffline ? runningTime.load() : clockTime.load());
    // Offline the clock ticks on; out of it the clock decides again.
    wakeClock();
    return true;
}

// ----- Life cycle -----

bool TGTransport::startClock(TTimer* timer)
{
    runningTime.store(0.0);
    position.store(0.0);
    musicalPosition.store(0.0);
    auto* cycle = new TCycleTransformer;
    transformer().setDefault(cycle);
    transformer().setActive(cycle);
    // The transformer holds references of its own, so the one from the construction is given back.
    cycle->releaseRef();

    if (!clock) clock = new TGTransportClock(this, kTickPeriod);
    clock->start(timer);
    clockTimer.store(clock->getTimer());
    clockTime.store(clock->now());
    // Holds the plain latency for now; the first start or stop puts the margin and the minimum on
    // it.
    startDelay.store(TTransport::getStartLatency());
    FGuard tick(tickLock);
    rebaseTasks(clockTasks, clockTime.load());
    return true;
}

bool TGTransport::stopClock()
{
    if (clock)
    {
        // Cleared before the clock stops, so that wakeClock no longer finds the timer.
        clockTimer.store(nullptr);
        // Not under the tick lock: the timer thread may be waiting for it.
        clock->stop();
        TGTransportClock* old = clock;
        {
            FGuard tick(tickLock);
            // readClock uses the clock inside the tick, so it is taken away under the tick lock
            // and released afterwards.
            clock = nullptr;
        }
        old->releaseRef();
    }
    // The default goes first, because setActive with null would otherwise install it again.
    transformer().setDefault(nullptr);
    transformer().setActive(nullptr);
    return true;
}

void TGTransport::resync()
{
    if (runPhase.load() == kRunning)
    {
        double running = runningTime.load();
        const double delay = startDelay.load();
        TProjectSlices slices(0, 10);
        transformer().getSlices(running, running + delay, TTimeDomain::secondsDomain, slices);
        double target = running;
        if (slices.count() > 0)
        {
            const TProjectSlice& last = *slices.at(slices.count() - 1);
            target = last.projectStart;
            if (slices.count() >= 2) running -= last.projectEnd - last.projectStart;
        }
        if (musicalTimeFlag.load())
            locate(TTime(getMusicalDomain(), secondsToPpq(target)));
        else
            locate(TTime(TTimeDomain::secondsDomain, target));
        startAt(runningToClockTime(running + delay), TTime(TTimeDomain::secondsDomain, target + delay));
        return;
    }
    // Read before the locate below replaces it, so that a transport that was about to play starts
    // again.
    const bool wasPlaying = requestedState.load() == kRequestPlay;
    double shown = position.load();
    if (ITransportDevice2* device = acquireDevice())
    {
        // The device may show another place than the transport's own position, for instance while
        // winding, and the locate goes to the place shown.
        shown = device->getDisplayPosition();
        device->release();
    }
    locate(TTime(TTimeDomain::secondsDomain, shown));
    if (wasPlaying) start();
}

// ----- The transport device -----

ITransportDevice2* TGTransport::acquireDevice()
{
    return hostInstance<ITransportDevice2>();
}

// Works only when the option access, the device and the option are all there; otherwise it does
// nothing and reports nothing, so callers need no test of their own.
void TGTransport::touchOptionValue(const char8* name, int32 action)
{
    const TOptionValueAccess* access = TOptionValueAccess::get();
    if (!access || !access->isComplete()) return;
    ITransportDevice2* device = acquireDevice();
    if (!device) return;
    IValue2* value = device->getOptionValue(name);
    device->release();
    if (!value) return;
    switch (action)
    {
    case kClearOption:
        access->setValue(value, 0);
        break;
    case kAnnounceOption:
        access->announce(value, 1);
        break;
    case kRefreshOption:
        access->setValue(value, access->getValue(value));
        break;
    default:
        break;
    }
    // getOptionValue handed over a reference, and it is given back whichever action was taken.
    access->release(value);
}
