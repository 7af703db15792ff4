/*
 * Turns the transport's running time into project time, so that playback follows a chain of steps
 * or loops event ranges instead of running straight on. The working state lives in two slots:
 * getState copies the published one without the write lock, and modify replaces it as a whole.
 * Jumps and cues change steps, events or the requested mode; activate or reset then commits them
 * and sets the origin from which getSlices and toProjectTime map. The start and stop callbacks
 * only leave flags, which the track engine's Idle pass turns into scheduled stops, step advances
 * and renewed jumps.
 */
#include "editors/playorder/tplayorderengine.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "model/interfaces/iplayorder.h"
#include "transport/time/isignaturetrack.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
// Within this distance of a piece's end an interval starts at the next piece.
constexpr double kPlayOrderEndTolerance = 0.0001;
// The scheduled stop falls this much before the chain's end.
constexpr double kPlayOrderStopLead = 0.001;
// A walk over more pieces than this in one call is a damaged mapping.
constexpr int32 kPlayOrderMaxPieces = 1 << 20;
} // namespace

// ---------------------------------------------------------------------------
// Helpers

TGTransport* TPlayOrderEngine::transport()
{
    return TGTransport::getGlobal();
}

double TPlayOrderEngine::cursorTime()
{
    TGTransport* global = transport();
    return global ? global->getCursorTime() : 0.0;
}

double TPlayOrderEngine::toDomain(double seconds, const TTimeDomain& domain)
{
    if (domain.getType() == TTimeDomain::kSeconds && domain.getPeriod() == 1.0) return seconds;
    return TTimeDomain::convert(TTimeDomain::secondsDomain, domain, seconds);
}

double TPlayOrderEngine::toSeconds(double value, const TTimeDomain& domain)
{
    if (domain.getType() == TTimeDomain::kSeconds && domain.getPeriod() == 1.0) return value;
    return TTimeDomain::convert(domain, TTimeDomain::secondsDomain, value);
}

bool TPlayOrderEngine::chainActive() const
{
    return playOrder && playOrder->isActive() && playOrder->getCount(IPlayOrder::kCountSteps) > 0;
}

int32 TPlayOrderEngine::stepCount() const
{
    return playOrder ? std::max(playOrder->getCount(IPlayOrder::kCountSteps), 0) : 0;
}

int32 TPlayOrderEngine::wrapStep(int32 step) const
{
    const int32 n = stepCount();
    if (n <= 0) return step;
    // The second modulo brings negative steps into range: with 4 steps, -1 gives 3 and 9 gives 1.
    // Without steps the value passes unchanged.
    if (step >= n || step < 0) step = ((step % n) + n) % n;
    return step;
}

bool TPlayOrderEngine::isEndless(int32 step) const
{
    return playOrder && stepCount() > 0 && playOrder->isEndlessStep(wrapStep(step));
}

void TPlayOrderEngine::stepRangeSeconds(int32 step, double& start, double& end) const
{
    start = end = 0.0;
    if (playOrder && stepCount() > 0) playOrder->getStepRange(wrapStep(step), start, end);
}

bool TPlayOrderEngine::stepHolds(int32 step, double seconds, bool endIncluded) const
{
    double start = 0.0, end = 0.0;
    stepRangeSeconds(step, start, end);
    return seconds >= start && (endIncluded ? seconds <= end : seconds < end);
}

TPlayOrderEngine::State TPlayOrderEngine::getState() const
{
    for (;;)
    {
        // The reader signs in on the slot before it looks at published a second time. If a writer
        // switched slots in between, this slot may be about to be refilled, so the reader signs
        // out and tries again. The sequentially consistent order keeps a writer from missing a
        // reader that passed the second check.
        const int32 slot = published.load(std::memory_order_seq_cst);
        slotReaders[slot].fetch_add(1, std::memory_order_seq_cst);
        // Still the published one: no writer fills it while this reader is in.
        if (published.load(std::memory_order_seq_cst) == slot)
        {
            State copy = slots[slot];
            slotReaders[slot].fetch_sub(1, std::memory_order_seq_cst);
            return copy;
        }
        slotReaders[slot].fetch_sub(1, std::memory_order_seq_cst);
    }
}

template <class Function>
void TPlayOrderEngine::modify(Function&& function)
{
    // The whole change under the write lock, so that a change from the
    // other side is never lost; the functions only read the play order.
    FGuard guard(writeLock);
    const int32 current = published.load(std::memory_order_seq_cst);
    const int32 next = 1 - current;
    // A reader that came in on it before the last publication is about to
    // copy it or leave: readers are in for one copy.
    while (slotReaders[next].load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    // Starts from the published copy, so the function sets only the fields it changes. A modify
    // called from inside the function would refill this same slot and lose what was written so
    // far, and getState in there still gives the old state; helpers therefore work on next.
    slots[next] = slots[current];
    function(slots[next]);
    published.store(next, std::memory_order_seq_cst);
}

// ---------------------------------------------------------------------------
// Construction

TPlayOrderEngine::TPlayOrderEngine(IPlayOrder* playOrder) : playOrder(playOrder)
{
    if (TGTransport* global = transport()) global->addListener(this);
    UController::instance().addIdleClient(this);
}

TPlayOrderEngine::TPlayOrderEngine(const TPlayOrderEngine& other)
    : CmObject(other), IEternalTransformer(), ITransport(other), enabled(other.enabled.load()),
      playOrder(other.playOrder), changeCount(other.changeCount.load()),
      rejumpPending(other.rejumpPending.load()), advanceOnIdle(other.advanceOnIdle.load())
{
    // Read through getState, so a change under way in the other engine cannot give a mixed state.
    // The play order is shared, while the listener and idle registrations are the copy's own.
    slots[0] = other.getState();
    if (TGTransport* global = transport()) global->addListener(this);
    UController::instance().addIdleClient(this);
}

TPlayOrderEngine::~TPlayOrderEngine()
{
    // Takes back both registrations made on construction. The negative time clears the scheduled
    // stop, which would otherwise stay set in the shared transport after the engine is gone.
    UController::instance().removeIdleClient(this);
    enabled.store(0);
    if (TGTransport* global = transport())
    {
        global->removeListener(this);
        global->setAutoStop(-1.0, false);
    }
}

tresult TPlayOrderEngine::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IEternalTransformer::iid))
    {
        addRef();
        *obj = static_cast<IEternalTransformer*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// ---------------------------------------------------------------------------
// The chain mapping

void TPlayOrderEngine::fetchStep(int32 step, const TTimeDomain& domain, Piece& piece) const
{
    double start = 0.0, end = 0.0;
    stepRangeSeconds(step, start, end);
    piece.step = wrapStep(step);
    piece.start = toDomain(start, domain);
    piece.end = toDomain(end, domain);
    piece.transition = false;
    piece.firstPass = false;
    if (isSamples(domain))
    {
        // In samples a step covers whole samples only. At 48000 per second a step from 0.99999 to
        // 2.50001 seconds runs from 47999.52 to 120000.48 and becomes 48000 to 120000.
        piece.start = std::round(piece.start);
        piece.end = std::floor(piece.end);
    }
}

void TPlayOrderEngine::advancePiece(const State& current, const TTimeDomain& domain, Piece& piece) const
{
    // A transition leads to the anchor step. An endless step leaves the piece as it is, so the
    // caller sees the same range again, and the step after the last wraps to 0 in fetchStep.
    if (piece.transition)
        fetchStep(current.anchorStep, domain, piece);
    else if (!isEndless(piece.step))
        fetchStep(piece.step + 1, domain, piece);
}

double TPlayOrderEngine::mapToProject(const State& current, double time, const TTimeDomain& domain,
                                      Piece& piece) const
{
    // The origin makes time minus origin equal the project position within the first piece; after
    // that, acc is the value of rel at which the current piece begins. With origin 10, a first
    // step of 0 to 4 and a second of 20 to 22, time 15 gives rel 5, acc 4 and a result of 5 - 4 +
    // 20 = 21. piece is left on the step that was reached.
    const double rel = time - toDomain(current.origin, domain);
    if (current.transitionEnd > 0.0)
    {
        piece.step = current.anchorStep - 1;
        piece.start = toDomain(current.transitionStart, domain);
        piece.end = toDomain(current.transitionEnd, domain);
        piece.transition = true;
        piece.firstPass = false;
    }
    else
        fetchStep(current.anchorStep, domain, piece);
    // The end still belongs to the piece it closes; splitChain and cursorMoved move on to the next
    // piece themselves.
    if (rel <= piece.end) return rel;

    double acc = piece.end;
    advancePiece(current, domain, piece);
    for (int32 guard = 0; guard < kPlayOrderMaxPieces; ++guard)
    {
        const double length = piece.end - piece.start;
        if (length <= 0.0 || rel <= acc + length) break;
        // 5 seconds into the repeats of an endless 2 second step, ceil(2.5) - 1 skips 2 of them
        // and lands 1 second in. At exactly 4 seconds ceil(2) - 1 skips one and lands on the end,
        // which again belongs to its own piece. The length check above keeps zero out of the
        // division.
        if (!piece.transition && isEndless(piece.step))
        {
            // Whole repeats at once: the step stays where it is.
            acc += (std::ceil((rel - acc) / length) - 1.0) * length;
            break;
        }
        acc += length;
        advancePiece(current, domain, piece);
    }
    return rel - acc + piece.start;
}

template <class Advance>
bool TPlayOrderEngine::emitSlices(double from, double s, double remaining, Piece& piece, bool pastStop,
                                  TProjectSlices& slices, Advance&& advance) const
{
    // Each offset is running time minus project time and changes with the piece. With from 100, s
    // 3, remaining 4, a piece of 0 to 5 and then one of 20 to 24, the first slice is 3 to 5 with
    // offset 97 and the last is 20 to 22 with offset 82.
    const int32 pastFlag = pastStop ? TProjectSlice::kPastStop : 0;
    double offset = from - s;
    double e = s + remaining;
    for (int32 guard = 0; e > piece.end && guard < kPlayOrderMaxPieces; ++guard)
    {
        if (piece.end > s)
        {
            TProjectSlice slice(s, piece.end, offset);
            slice.rangeEnd = piece.end;
            slice.flags =
                TProjectSlice::kEndsLoop | (s == piece.start ? TProjectSlice::kStartsLoop : 0) | pastFlag;
            slices.add(slice);
            remaining -= piece.end - s;
            from += piece.end - s;
        }
        advance();
        // An empty piece would never use up the remaining time. Slices added so far stay in the
        // list, and the false result tells that they do not cover the interval.
        if (piece.end - piece.start <= 0.0) return false;
        s = piece.start;
        e = s + remaining;
        offset = from - s;
    }
    TProjectSlice last(s, e, offset);
    last.rangeEnd = piece.end;
    last.flags = (s == piece.start ? TProjectSlice::kStartsLoop : 0) |
                 (e == piece.end ? TProjectSlice::kEndsLoop : 0) | pastFlag;
    slices.add(last);
    return true;
}

bool TPlayOrderEngine::splitChain(const State& current, double from, double to, const TTimeDomain& domain,
                                  TProjectSlices& slices, bool pastStop) const
{
    if (!playOrder) return false;
    double remaining = to - from;
    Piece piece;
    double s = mapToProject(current, from, domain, piece);
    const double endSeconds = toSeconds(piece.end, domain);
    // The tolerance becomes a distance in the caller's domain, measured at the piece's end because
    // a unit need not last equally long everywhere. In samples at 48000 per second it is about
    // 4.8.
    const double tolerance = std::fabs(toDomain(endSeconds + kPlayOrderEndTolerance, domain) - piece.end);
    if (std::fabs(s - piece.end) <= tolerance)
    {
        // This close to the end the interval begins at the next start instead of leaving a sliver.
        // remaining is not shortened, so the slices still add up to the whole interval.
        const bool loops = !piece.transition && isEndless(piece.step) && piece.step >= current.anchorStep;
        if (!loops) advancePiece(current, domain, piece);
        s = piece.start;
    }
    return emitSlices(from, s, remaining, piece, pastStop, slices,
                      [&]() { advancePiece(current, domain, piece); });
}

bool TPlayOrderEngine::splitInterval(const State& current, double from, double to, const TTimeDomain& domain,
                                     TProjectSlices& slices, bool pastStop) const
{
    return splitChain(current, from, to, domain, slices, pastStop);
}

double TPlayOrderEngine::mapRangeLoop(const State& current, double time, const TTimeDomain& domain,
                                      Piece& piece) const
{
    // Plays up to loopEnd once, then repeats the next event's range. With loopEnd 8, a next event
    // of 16 to 20 and rel 13, fmod(5, 4) gives 1 and the result is 17. At rel 12 the result is 16:
    // a full repeat lands on the start here, not on the end as in mapToProject.
    const double rel = time - toDomain(current.origin, domain);
    piece.transition = false;
    piece.firstPass = true;
    piece.step = current.passEvent;
    piece.start = toDomain(current.loopStart, domain);
    piece.end = toDomain(current.loopEnd, domain);
    if (rel <= piece.end) return rel;
    const double firstEnd = piece.end;
    double start = 0.0, end = 0.0;
    if (playOrder) playOrder->getEventRange(current.nextEvent, start, end);
    piece.firstPass = false;
    piece.step = current.nextEvent;
    piece.start = toDomain(start, domain);
    piece.end = toDomain(end, domain);
    const double length = piece.end - piece.start;
    if (length <= 0.0) return piece.start;
    return piece.start + std::fmod(rel - firstEnd, length);
}

bool TPlayOrderEngine::isMapping() const
{
    return hasMode() && chainActive();
}

// ---------------------------------------------------------------------------
// The transformer's operations

tresult TPlayOrderEngine::reset(bool force)
{
    TGTransport* global = transport();
    if (!global) return Veltraxon::kResultOk;
    const double cursor = global->getCursorTime();
    const double position = global->getPositionSeconds();
    modify(
        [&](State& next)
        {
            // Without force nothing moves unless the anchor has changed since the last commit, so
            // repeated calls do not shift a mapping in use.
            if (force || next.anchorStep != next.committedStep)
            {
                next.committedStep = next.anchorStep;
                next.origin = cursor - position;
                if (global->getRequestedState() == TGTransport::kRequestPlay) ++changeCount;
            }
        });
    return Veltraxon::kResultOk;
}

bool TPlayOrderEngine::getSlices(double from, double to, const TTimeDomain& domain, TProjectSlices& slices)
{
    // One state serves both halves, so a change from the other side cannot fall between them. With
    // a stop at 11, an interval of 10 to 12 becomes 10 to 11 and 11 to 12, the second marked
    // kPastStop. A stop of zero or less counts as none.
    const State current = getState();
    TGTransport* global = transport();
    const double stop = global ? global->getAutoStopTime() : -1.0;
    if (stop <= 0.0) return splitInterval(current, from, to, domain, slices, false);
    const double x = toDomain(stop, domain);
    if (from >= x) return splitInterval(current, from, to, domain, slices, true);
    if (to > x)
        return splitInterval(current, from, x, domain, slices, false) &&
               splitInterval(current, x, to, domain, slices, true);
    return splitInterval(current, from, to, domain, slices, false);
}

double TPlayOrderEngine::toProjectTime(double time, const TTimeDomain& domain)
{
    const State current = getState();
    double result = time - toDomain(current.origin, domain);
    if (isMapping())
    {
        Piece piece;
        result = mapToProject(current, time, domain, piece);
    }
    return isSamples(domain) ? std::round(result) : result;
}

tresult TPlayOrderEngine::locateTo(TTime& time)
{
    if (!chainActive()) return Veltraxon::kResultOk;
    const double t = time.seconds();
    double moveTo = -1.0;
    modify(
        [&](State& next)
        {
            // The current step is tried first because repeats share one range: if steps 2 to 4
            // repeat an item and step 4 is current, findStepAt could answer 2 and the chain would
            // fall back two repeats.
            if (stepHolds(next.currentStep, t, true))
            {
                next.anchorStep = next.currentStep;
                return;
            }
            const int32 found = findStepAt(t);
            if (found >= 0)
            {
                next.anchorStep = next.currentStep = found;
                return;
            }
            // No step was found for the time, so the locate is redirected to the current step's
            // start. In the other cases moveTo stays negative and the caller's time is left alone.
            next.anchorStep = next.currentStep;
            double start = 0.0, end = 0.0;
            stepRangeSeconds(next.currentStep, start, end);
            moveTo = start;
        });
    if (moveTo >= 0.0) time = TTime(time.domain, TTime(TTimeDomain::secondsDomain, moveTo));
    return Veltraxon::kResultOk;
}

tresult TPlayOrderEngine::boundaryReached()
{
    if (!chainActive()) return Veltraxon::kResultOk;
    modify(
        [&](State& next)
        {
            // A jump waiting in pendingStep decides the step once and is used up; otherwise the
            // cursor tells which step has ended.
            if (next.pendingStep >= 0)
            {
                next.currentStep = next.pendingStep;
                next.pendingStep = -1;
            }
            else
                advanceStep(next, cursorTime());
        });
    return Veltraxon::kResultOk;
}

double TPlayOrderEngine::getStartTime(const TTimeDomain& domain)
{
    if (!chainActive()) return 0.0;
    return toDomain(playOrder->getStepStart(0), domain);
}

double TPlayOrderEngine::getEndTime(const TTimeDomain& domain)
{
    const State current = getState();
    if (current.cycleWasOn || !chainActive() || current.chainDuration <= 0.0) return -1.0;
    // The chain is laid out as one stretch from the first step's start. Steps of 8 to 12 and 0 to
    // 4 give a duration of 7.999 and an end of 15.999, although no step need lie there in the
    // project.
    return toDomain(playOrder->getStepStart(0) + current.chainDuration, domain);
}

tresult TPlayOrderEngine::cursorMoved(TTime& time)
{
    TransportDevice* device = TransportDevice::getInstance();
    if (!chainActive() || !device || !device->isSyncActive()) return Veltraxon::kResultOk;
    const int32 n = stepCount();
    double mapped = 0.0;
    modify(
        [&](State& next)
        {
            // Walks from step 0 without a transition, so the result does not depend on the step
            // that was current. A result exactly on a step's end is moved to the start of the
            // following step.
            next.anchorStep = next.currentStep = 0;
            next.transitionEnd = -1.0;
            Piece piece;
            mapped = mapToProject(next, time.value, time.domain, piece);
            int32 step = piece.step;
            if (mapped == piece.end)
            {
                step = (step + 1) % n;
                Piece following;
                fetchStep(step, time.domain, following);
                mapped = following.start;
            }
            next.anchorStep = next.currentStep = wrapStep(step);
        });
    time.value = mapped;
    return Veltraxon::kResultOk;
}

tresult TPlayOrderEngine::fromProjectTime(TTime& time)
{
    if (!chainActive()) return Veltraxon::kResultOk;
    const State current = getState();
    double sum = 0.0;
    // Adds the lengths of the steps before the current one, then the way into it. With steps 0 to
    // 4 and 10 to 12, step 1 current and a time of 11, the result is 4 + 1 = 5. A time outside the
    // current step adds nothing to the sum.
    const int32 steps = std::min({current.currentStep, stepCount(), kPlayOrderMaxPieces});
    for (int32 step = 0; step < steps; ++step)
    {
        double start = 0.0, end = 0.0;
        stepRangeSeconds(step, start, end);
        sum += end - start;
    }
    double start = 0.0, end = 0.0;
    stepRangeSeconds(current.currentStep, start, end);
    const double t = time.seconds();
    if (t > start && t <= end) sum += t - start;
    time.setTime(TTime(TTimeDomain::secondsDomain, sum));
    if (!(time.domain.getType() == TTimeDomain::kSeconds && time.domain.getPeriod() == 1.0))
        time.value = std::round(time.value);
    return Veltraxon::kResultOk;
}

bool TPlayOrderEngine::advance()
{
    return false;
}

// ---------------------------------------------------------------------------
// The chain's end

double TPlayOrderEngine::remainingChainTime(double position, double base, int32 step) const
{
    // Adds the rest of this step and the steps after it, up to a stop step or the last one. From
    // position 3 in a step of 0 to 4, followed by a last one of 10 to 12, base 100 gives 1 + 2 -
    // 0.001 + 100 = 102.999. An endless step on the way gives -1, which means no stop. With the
    // cursor as base the result is a running time, with 0 a duration.
    const int32 n = stepCount();
    if (n <= 0) return -1.0;
    step = wrapStep(step);
    if (isEndless(step)) return -1.0;
    double start = 0.0, end = 0.0;
    stepRangeSeconds(step, start, end);
    double acc = end - position;
    for (int32 walked = 0; !playOrder->isStopStep(step); ++walked)
    {
        // Counts from a file can make the walk endless in practice: such a
        // chain is taken as one that does not end.
        if (walked >= kPlayOrderMaxPieces) return -1.0;
        if (++step >= n) break;
        if (isEndless(step)) return -1.0;
        stepRangeSeconds(step, start, end);
        acc += end - start;
    }
    return acc - kPlayOrderStopLead + base;
}

void TPlayOrderEngine::setScheduledStop(State& next, double time) const
{
    // chainDuration is renewed from step 0 whatever time is passed, because getEndTime relies on
    // it. The call runs inside modify, so the transport gets the stop before the new state is
    // published; a negative time clears the stop.
    next.chainDuration = chainActive() ? remainingChainTime(playOrder->getStepStart(0), 0.0, 0) : -1.0;
    if (TGTransport* global = transport()) global->setAutoStop(time, false);
}

int32 TPlayOrderEngine::findStepAt(double seconds) const
{
    if (!chainActive() || getTransportState() == 1) return -1;
    const int64 n = stepCount();
    // The repeats of one item share its range: one look per item.
    for (int64 step = 0; step < n;)
    {
        if (stepHolds(static_cast<int32>(step), seconds, true)) return static_cast<int32>(step);
        // The floor of 1 keeps the loop moving when the repeat count is 0, and the 64 bit step
        // cannot overflow on a large one. An item at step 0 with 3 repeats sends the search on to
        // step 3.
        step += std::max(playOrder->getStepRepeats(static_cast<int32>(step)), 1);
    }
    return -1;
}

int32 TPlayOrderEngine::findEventAt(double seconds) const
{
    // Only the ends are compared, so they have to ascend. A gap belongs to the event after it, and
    // a time past the last end to the last event: for events of 2 to 4 and 6 to 8, time 5 gives
    // index 1, 4 gives 0 and 9 gives 1.
    if (!playOrder || !playOrder->isValidEvent(0)) return -1;
    const int32 count = playOrder->getCount(IPlayOrder::kCountEvents);
    double previousEnd = 0.0;
    for (int32 i = 0; i < count; ++i)
    {
        const double end = playOrder->getEventEnd(i);
        if (previousEnd <= seconds && seconds <= end) return i;
        previousEnd = end;
    }
    return count - 1;
}

void TPlayOrderEngine::advanceStep(State& next, double cursor) const
{
    if (!chainActive()) return;
    Piece piece;
    mapToProject(next, cursor, TTimeDomain::secondsDomain, piece);
    // During a transition the step before the anchor counts as the one that ends, so the advance
    // arrives at the anchor: for anchor 0 of 4 steps, wrapStep(-1) gives 3 and (3 + 1) % 4 gives
    // 0. An endless step is not left here.
    next.currentStep = piece.transition ? wrapStep(next.anchorStep - 1) : piece.step;
    const int32 n = stepCount();
    if (n > 0 && !isEndless(next.currentStep)) next.currentStep = (next.currentStep + 1) % n;
}

// ---------------------------------------------------------------------------
// Listening to the transport (transport side: flags only)

bool TPlayOrderEngine::start()
{
    startedPending.store(true);
    return true;
}

bool TPlayOrderEngine::stop()
{
    // Kept before the flag goes up, because the idle pass that sees the flag reads this time, and
    // transportStopped clears the stop in the transport.
    if (TGTransport* global = transport()) stopTimeAtStop.store(global->getAutoStopTime());
    stoppedPending.store(true);
    return true;
}

bool TPlayOrderEngine::locate(const TTime& position)
{
    TTime copy(position);
    locateTo(copy);
    return true;
}

bool TPlayOrderEngine::notify(FMessage& message)
{
    return CmObject::notify(message);
}

void TPlayOrderEngine::jumpToStep(int32 step, bool /*immediate*/)
{
    modify([&](State& next) { next.anchorStep = next.currentStep = step; });
}

void TPlayOrderEngine::syncToModel(bool /*keepPosition*/) {}

// ---------------------------------------------------------------------------
// The track engine

TPlayOrderTrackEngine::TPlayOrderTrackEngine(IPlayOrder* playOrder) : TPlayOrderEngine(playOrder)
{
    modify([&](State& next) { setScheduledStop(next, -1.0); });
}

bool TPlayOrderTrackEngine::isMapping() const
{
    const State current = getState();
    if (current.mode == kModeRange) return true;
    return current.mode != kModeNone && chainActive();
}

void TPlayOrderTrackEngine::eventRange(int32 index, double& start, double& end) const
{
    start = 0.0;
    end = 2.0;
    if (playOrder) playOrder->getEventRange(index, start, end);
}

void TPlayOrderTrackEngine::locateTransport(double seconds)
{
    TGTransport* global = transport();
    if (!global) return;
    const TTime target(TTimeDomain::secondsDomain, seconds);
    // A playing transport plays on from the target; a stopped one is there
    // when its next tick has run.
    if (global->getRequestedState() == TGTransport::kRequestPlay)
        global->locateAndResume(target);
    else
        global->locate(target);
}

void TPlayOrderTrackEngine::activate(bool force)
{
    TGTransport* global = transport();
    if (!global) return;
    const double cursor = global->getCursorTime();
    const double position = global->getPositionSeconds();
    const bool playing = global->getRequestedState() == TGTransport::kRequestPlay;
    const bool cycle = global->isCycleOn() && global->getRunPhase() != TGTransport::kLocated;
    modify(
        [&](State& next)
        {
            // The committed fields remember what the present origin was made for. Without force, a
            // difference in step, events or mode is needed before anything moves; otherwise the
            // call changes nothing, cycleWasOn included.
            bool go = force || next.anchorStep != next.committedStep ||
                      next.passEvent != next.committedPassEvent || next.nextEvent != next.committedNextEvent;
            if (go)
            {
                next.committedStep = next.anchorStep;
                next.committedPassEvent = next.passEvent;
                next.committedNextEvent = next.nextEvent;
            }
            else
                go = next.requestedMode != next.mode;
            if (!go) return;
            next.mode = next.requestedMode;
            // With cursor 50 and position 12 the origin is 38, so at cursor 53 time minus origin
            // is 15 and the position runs on without a gap.
            next.origin = cursor - position;
            if (playing) ++changeCount;
            // The stop is set anew only when the cycle has been switched since the last commit:
            // with the cycle on it is cleared, with it off it is counted from the current
            // position.
            if (cycle != next.cycleWasOn && next.mode == kModeChain)
            {
                setScheduledStop(next, cycle ? -1.0 : remainingChainTime(position, cursor, next.currentStep));
                if (playing) ++changeCount;
            }
            next.cycleWasOn = cycle;
        });
}

tresult TPlayOrderTrackEngine::reset(bool force)
{
    activate(force);
    return Veltraxon::kResultOk;
}

bool TPlayOrderTrackEngine::splitInterval(const State& current, double from, double to,
                                          const TTimeDomain& domain, TProjectSlices& slices,
                                          bool pastStop) const
{
    const int32 pastFlag = pastStop ? TProjectSlice::kPastStop : 0;
    if (current.mode == kModeNone)
    {
        TProjectSlice slice(from, to, 0.0);
        slices.add(slice);
        return true;
    }
    if (current.mode == kModeChain)
    {
        if (chainActive()) return splitChain(current, from, to, domain, slices, pastStop);
        // A chain that is not active plays straight on in one slice, whose offset equals the
        // origin in this domain.
        const double s = from - toDomain(current.origin, domain);
        TProjectSlice slice(s, s + (to - from), from - s);
        slice.flags = pastFlag;
        slices.add(slice);
        return true;
    }
    if (!playOrder) return false;
    // Range mode: the first pass, then the next event's range without end.
    double remaining = to - from;
    Piece piece;
    double s = mapRangeLoop(current, from, domain, piece);
    // Fetches the same event on every call, so emitSlices repeats its range. It writes to the
    // piece that emitSlices holds by reference, which is how the new bounds arrive there.
    auto fetchNext = [&]()
    {
        double start = 0.0, end = 0.0;
        playOrder->getEventRange(current.nextEvent, start, end);
        piece.firstPass = false;
        piece.step = current.nextEvent;
        piece.start = toDomain(start, domain);
        piece.end = toDomain(end, domain);
        if (isSamples(domain))
        {
            piece.start = std::round(piece.start);
            piece.end = std::floor(piece.end);
        }
    };
    // mapRangeLoop gives bounds that are not rounded; they become whole samples here, as fetchNext
    // makes them for the later passes.
    if (isSamples(domain))
    {
        piece.start = std::round(piece.start);
        piece.end = std::floor(piece.end);
    }
    const double tolerance =
        std::fabs(toDomain(toSeconds(piece.end, domain) + kPlayOrderEndTolerance, domain) - piece.end);
    if (std::fabs(s - piece.end) <= tolerance)
    {
        fetchNext();
        s = piece.start;
    }
    return emitSlices(from, s, remaining, piece, pastStop, slices, fetchNext);
}

double TPlayOrderTrackEngine::toProjectTime(double time, const TTimeDomain& domain)
{
    const State current = getState();
    double result = time - toDomain(current.origin, domain);
    Piece piece;
    if (current.mode == kModeRange)
        result = mapRangeLoop(current, time, domain, piece);
    else if (current.mode == kModeChain && chainActive())
        result = mapToProject(current, time, domain, piece);
    return isSamples(domain) ? std::round(result) : result;
}

tresult TPlayOrderTrackEngine::locateTo(TTime& time)
{
    const State current = getState();
    if (current.mode == kModeNone) return Veltraxon::kResultOk;
    if (current.mode == kModeChain) return TPlayOrderEngine::locateTo(time);
    double moveTo = -1.0;
    modify(
        [&](State& next)
        {
            // A valid current event decides the target whatever time was asked for, and making it
            // nextEvent drops an event that was cued. The asked time matters only when no current
            // event is valid.
            if (playOrder && playOrder->isValidEvent(next.currentEvent))
            {
                moveTo = playOrder->getEventStart(next.currentEvent);
                next.nextEvent = next.currentEvent;
                return;
            }
            const int32 found = findEventAt(time.seconds());
            if (found < 0) return;
            moveTo = playOrder->getEventStart(found);
            next.currentEvent = next.nextEvent = found;
        });
    if (moveTo >= 0.0) time = TTime(time.domain, TTime(TTimeDomain::secondsDomain, moveTo));
    return Veltraxon::kResultOk;
}

tresult TPlayOrderTrackEngine::boundaryReached()
{
    if (getState().mode == kModeRange)
    {
        // Until this call currentEvent still names the event of the first pass, even while the
        // next one is cued.
        modify([](State& next) { next.currentEvent = next.nextEvent; });
        return Veltraxon::kResultOk;
    }
    return TPlayOrderEngine::boundaryReached();
}

double TPlayOrderTrackEngine::getStartTime(const TTimeDomain& domain)
{
    const State current = getState();
    if (current.mode == kModeRange)
    {
        if (!playOrder || !playOrder->isValidEvent(current.passEvent)) return 0.0;
        return toDomain(playOrder->getEventStart(current.passEvent), domain);
    }
    return TPlayOrderEngine::getStartTime(domain);
}

double TPlayOrderTrackEngine::getEndTime(const TTimeDomain& domain)
{
    if (getState().mode == kModeRange) return -1.0;
    return TPlayOrderEngine::getEndTime(domain);
}

tresult TPlayOrderTrackEngine::cursorMoved(TTime& time)
{
    if (getState().mode != kModeChain) return Veltraxon::kResultOk;
    return TPlayOrderEngine::cursorMoved(time);
}

tresult TPlayOrderTrackEngine::fromProjectTime(TTime& time)
{
    if (getState().mode != kModeChain) return Veltraxon::kResultOk;
    return TPlayOrderEngine::fromProjectTime(time);
}

bool TPlayOrderTrackEngine::advance()
{
    const State current = getState();
    if (current.mode != kModeChain || !isEndless(current.currentStep)) return false;
    const int32 repeats = playOrder->getStepRepeats(wrapStep(current.currentStep));
    if (repeats == 0) return false;
    // Adding the repeat count leads past the item's own steps, for example from step 2 with 1
    // repeat to step 3. While playing, jumpToStep makes the change at the switch point if it finds
    // one.
    jumpToStep(current.currentStep + repeats, false);
    return true;
}

// ---------------------------------------------------------------------------
// Jumps and cues (GUI thread)

bool TPlayOrderTrackEngine::computeSwitchPoint(double& time, bool clampToRangeEnd) const
{
    // time goes in as a project position and comes out as the moment of the switch; on false it is
    // untouched. Once getSignatureTrack has delivered a track, every way out has to release it.
    TGTransport* global = transport();
    if (!global || global->getRequestedState() != TGTransport::kRequestPlay) return false;
    Veltraxon::ISignatureTrack* signature = global->getSignatureTrack();
    if (!signature) return false;
    const double delay = global->getStartLatency();
    const double q = global->secondsToPpq(time);
    const State current = getState();
    bool hasOrigin = false;
    double originStart = 0.0, originEnd = 0.0;
    if (current.mode == kModeRange && playOrder && playOrder->isValidEvent(current.currentEvent))
    {
        hasOrigin = true;
        eventRange(current.currentEvent, originStart, originEnd);
    }
    else if (current.mode == kModeChain && chainActive())
    {
        hasOrigin = true;
        stepRangeSeconds(current.currentStep, originStart, originEnd);
    }
    // Bars are counted from the start of the running range, so a range that begins in mid-bar
    // switches on its own grid. Without a range the count starts at 0.
    const double oq = hasOrigin ? global->secondsToPpq(originStart) : 0.0;
    Veltraxon::BarBeatPosition info;
    const bool known = signature->getBarInfo(q - oq, info);
    auto barStart = [&](int64 bar, int32 beat) { return signature->barToPpq(bar, beat, 0.0) + oq; };
    // Rounds toward negative infinity, where plain division would round toward zero: bar -3 with
    // multiple 4 gives -(6 / 4) * 4 = -4 in whole numbers.
    auto roundDown = [](int64 bar, int64 multiple)
    { return (bar >= 0 ? bar / multiple : -((-bar + multiple - 1) / multiple)) * multiple; };
    double result = time;
    switch (jumpGrid)
    {
    case kGrid4Bars:
    case kGrid2Bars:
    {
        const int64 multiple = jumpGrid == kGrid4Bars ? 4 : 2;
        // At bar 5 on the four bar grid, 5 + 4 = 9 is rounded down to 8, the next multiple, and
        // bar 8 leads to 12. Without a range there is no rounding, and bar 5 leads to 9.
        int64 bar = info.bar + multiple;
        if (hasOrigin) bar = roundDown(bar, multiple);
        result = known ? global->ppqToSeconds(barStart(bar, 0)) : time + delay;
        break;
    }
    case kGrid1Bar:
        result = known ? global->ppqToSeconds(barStart(info.bar + 1, 0)) : time + delay;
        break;
    case kGrid1Beat:
        result = known ? global->ppqToSeconds(barStart(info.bar, info.beat + 1)) : time + delay;
        break;
    case kGridEnd:
        signature->release();
        if (hasOrigin) time = originEnd;
        return true;
    default:
        result = time + delay;
        break;
    }
    signature->release();
    time = result;
    // Playback leaves the running range at its end, so a grid point beyond it is replaced by that
    // end.
    if (clampToRangeEnd && hasOrigin && originEnd > 0.0 && time > originEnd) time = originEnd;
    return true;
}

void TPlayOrderTrackEngine::jumpToStep(int32 step, bool immediate)
{
    if (!playOrder) return;
    TGTransport* global = transport();
    const bool playing = global && global->getRequestedState() == TGTransport::kRequestPlay;
    State current = getState();
    bool direct = current.mode == kModeChain;
    // Leaving an endless step while playing goes by the switch point, even when the jump was asked
    // for as immediate. Other jumps within a playing chain go straight to baseJump.
    if (direct && playing && isEndless(current.currentStep))
    {
        direct = false;
        immediate = false;
    }
    modify([](State& next) { next.requestedMode = kModeChain; });
    if (!playing)
    {
        baseJump(step, direct ? true : immediate);
        return;
    }
    if (immediate)
    {
        baseJump(step, true);
        return;
    }
    if (!chainActive())
    {
        if (current.mode != kModeChain) activate(false);
        return;
    }
    const double cursor = global->getCursorTime();
    const double position =
        hasMode() ? toProjectTime(cursor, TTimeDomain::secondsDomain) : global->getPositionSeconds();
    if (direct)
    {
        baseJump(step, false);
        return;
    }
    double switchPoint = position;
    if (!computeSwitchPoint(switchPoint, true))
    {
        baseJump(step, false);
        return;
    }
    modify(
        [&](State& next)
        {
            // The stretch up to the switch point becomes a piece of its own: with position 3 and
            // switch point 4, one more second is played before the new step begins. currentStep
            // keeps the old step until boundaryReached takes pendingStep.
            next.transitionStart = position;
            next.transitionEnd = switchPoint;
            next.anchorStep = next.pendingStep = step;
        });
    // Forced, since a jump to the step already committed might otherwise not move the origin. It
    // also renews cycleWasOn, which the next change reads.
    activate(true);
    modify(
        [&](State& next)
        {
            // The new step begins when the transition has run out, so the base moves on with it:
            // cursor 50, position 3 and switch point 4 give base 51, and 6 seconds of chain from
            // there stop at 56.999.
            if (next.cycleWasOn)
                setScheduledStop(next, -1.0);
            else
                setScheduledStop(next,
                                 remainingChainTime(playOrder->getStepStart(wrapStep(next.anchorStep)),
                                                    cursor + (switchPoint - position), next.anchorStep));
        });
}

void TPlayOrderTrackEngine::baseJump(int32 step, bool immediate)
{
    if (!chainActive())
    {
        activate(false);
        return;
    }
    modify([&](State& next) { next.anchorStep = next.currentStep = step; });
    TGTransport* global = transport();
    const bool playing = global && global->getRequestedState() == TGTransport::kRequestPlay;
    // A playing transport goes on without a locate when its position already lies in the new step;
    // continueWithStep checks that and locates otherwise.
    if (playing && !immediate)
        continueWithStep(stepHolds(step, global->getPositionSeconds(), false));
    else
        locateToStep(!immediate);
}

void TPlayOrderTrackEngine::continueWithStep(bool keepPosition)
{
    TGTransport* global = transport();
    const bool playing = global && global->getRequestedState() == TGTransport::kRequestPlay;
    if (!playing)
    {
        locateToStep(keepPosition);
        return;
    }
    const State current = getState();
    const int32 n = stepCount();
    const double position = global->getPositionSeconds();
    if (current.currentStep >= 0 && current.currentStep < n &&
        stepHolds(current.currentStep, position, false))
    {
        modify(
            [&](State& next)
            {
                // The old stop, a waiting jump and its transition belong to the former anchor, so
                // they go before the mapping is renewed.
                setScheduledStop(next, -1.0);
                next.pendingStep = -1;
                next.transitionEnd = -1.0;
                next.anchorStep = next.currentStep;
            });
        activate(true);
        if (isMapping() && !getState().cycleWasOn)
        {
            // Only after activate does toProjectTime work with the new origin, so the stop needs a
            // second modify.
            const double cursor = global->getCursorTime();
            const double mapped = toProjectTime(cursor, TTimeDomain::secondsDomain);
            modify([&](State& next)
                   { setScheduledStop(next, remainingChainTime(mapped, cursor, next.anchorStep)); });
        }
    }
    else if (chainActive())
        locateToStep(false);
}

void TPlayOrderTrackEngine::locateToStep(bool keepPosition)
{
    const int32 n = stepCount();
    if (n <= 0) return;
    TGTransport* global = transport();
    const double position = global ? global->getPositionSeconds() : 0.0;
    double target = 0.0;
    modify(
        [&](State& next)
        {
            // A chain that has become shorter than the step number falls back to its last step.
            if (next.currentStep >= n) next.currentStep = n - 1;
            double start = 0.0, end = 0.0;
            stepRangeSeconds(next.currentStep, start, end);
            target = start;
            if (keepPosition)
            {
                // The step's end counts as outside, so a position exactly there goes back to the
                // start.
                if (position < start || position >= end)
                    next.anchorStep = next.currentStep;
                else
                    target = position;
            }
        });
    locateTransport(target);
    if (!global || global->getRequestedState() != TGTransport::kRequestPlay) activate(false);
}

void TPlayOrderTrackEngine::locateToEvent(bool keepPosition)
{
    const State current = getState();
    if (current.requestedMode != kModeRange && current.mode != kModeRange)
    {
        locateToStep(keepPosition);
        return;
    }
    TGTransport* global = transport();
    double start = 0.0, end = 0.0;
    eventRange(current.currentEvent, start, end);
    double target = start;
    const double position = global ? global->getPositionSeconds() : 0.0;
    if (keepPosition && position >= start && position <= end) target = position;
    locateTransport(target);
    if (!global || global->getRequestedState() != TGTransport::kRequestPlay) activate(false);
}

void TPlayOrderTrackEngine::cueEvent(int32 eventIndex, bool immediate)
{
    if (!playOrder) return;
    modify([](State& next) { next.requestedMode = kModeRange; });
    TGTransport* global = transport();
    const double position = global ? global->getPositionSeconds() : 0.0;
    const bool playing = global && global->getRequestedState() == TGTransport::kRequestPlay;
    const State current = getState();
    if (playing && playOrder->isValidEvent(current.currentEvent))
    {
        const bool hadNoMode = current.mode == kModeNone;
        if (hadNoMode) modify([&](State& next) { next.currentEvent = eventIndex; });
        double switchPoint = position;
        const bool found = computeSwitchPoint(switchPoint, false);
        modify(
            [&](State& next)
            {
                next.passEvent = next.currentEvent;
                next.nextEvent = eventIndex;
                double start = 0.0, end = 0.0;
                eventRange(next.passEvent, start, end);
                if (found)
                {
                    // The running event is cut at the switch point: an event of 8 to 16 with a
                    // switch at 12 ends its pass at 12, and the cued event follows. A switch point
                    // at or past its end leaves it whole, but if no mode was on, the first pass is
                    // the stretch from the position to the switch point.
                    if (switchPoint < end)
                        end = switchPoint;
                    else if (hadNoMode)
                    {
                        start = position;
                        end = switchPoint;
                    }
                }
                next.loopStart = start;
                next.loopEnd = end;
            });
        activate(true);
        if (!found && hadNoMode) locateToEvent(false);
        return;
    }
    double start = 0.0, end = 0.0;
    eventRange(eventIndex, start, end);
    modify(
        [&](State& next)
        {
            next.passEvent = next.currentEvent = next.nextEvent = eventIndex;
            next.loopStart = start;
            next.loopEnd = end;
        });
    double target = start;
    if (!immediate && playing && position >= start && position < end) target = position;
    locateTransport(target);
    if (!playing) activate(false);
}

void TPlayOrderTrackEngine::syncToModel(bool keepPosition)
{
    TGTransport* global = transport();
    const bool playing = global && global->getRequestedState() == TGTransport::kRequestPlay;
    const State current = getState();
    if (current.mode == kModeRange)
    {
        double start = 0.0, end = 0.0;
        eventRange(current.currentEvent, start, end);
        const double position = global ? global->getPositionSeconds() : 0.0;
        if (playing && position >= start && position <= end)
        {
            const double cursor = global->getCursorTime();
            modify(
                [&](State& next)
                {
                    // Playback goes on without a locate: new bounds and an origin for the present
                    // position are enough. changeCount is raised separately because activate is
                    // not called.
                    next.passEvent = next.currentEvent;
                    next.loopStart = start;
                    next.loopEnd = end;
                    next.origin = cursor - position;
                });
            ++changeCount;
            return;
        }
        locateToEvent(playing ? false : keepPosition);
        return;
    }
    continueWithStep(keepPosition);
}

// ---------------------------------------------------------------------------
// Idle: what the transport side left

void TPlayOrderTrackEngine::transportStarted()
{
    const State current = getState();
    if (current.mode == kModeRange)
    {
        modify([&](State& next) { setScheduledStop(next, -1.0); });
        return;
    }
    if (!isMapping()) return;
    // A step advance left over from an earlier stop must not take effect once playback runs again.
    advanceOnIdle.store(false);
    TGTransport* global = transport();
    const double position = global ? global->getPositionSeconds() : 0.0;
    const double cursor = global ? global->getCursorTime() : 0.0;
    modify(
        [&](State& next)
        {
            next.pendingStep = -1;
            next.transitionEnd = -1.0;
            // The stop in running time: what is left of the chain from here.
            const double mapped = position;
            setScheduledStop(next,
                             next.cycleWasOn ? -1.0 : remainingChainTime(mapped, cursor, next.anchorStep));
        });
}

void TPlayOrderTrackEngine::transportStopped()
{
    const State current = getState();
    if (current.mode == kModeRange)
    {
        if (chainActive())
        {
            // The way back to the chain is only requested here; notify carries out the jump in a
            // pass where the transport is not playing.
            modify([](State& next) { next.requestedMode = kModeChain; });
            rejumpPending.store(true);
        }
        return;
    }
    // A time above zero means a stop was scheduled when the transport halted; notify then moves
    // the chain on from the step reached.
    if (stopTimeAtStop.load() > 0.0) advanceOnIdle.store(true);
    modify(
        [&](State& next)
        {
            setScheduledStop(next, -1.0);
            next.pendingStep = -1;
            next.transitionEnd = -1.0;
        });
}

bool TPlayOrderTrackEngine::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return TPlayOrderEngine::notify(message);
    TGTransport* global = transport();
    const bool playing = global && global->getRequestedState() == TGTransport::kRequestPlay;
    // Both may have come since the last pass: the later one is the one in force.
    const bool started = startedPending.exchange(false);
    const bool stopped = stoppedPending.exchange(false);
    if (playing)
    {
        // Both calls touch the scheduled stop: transportStarted sets it and transportStopped
        // clears it. While playing the start has to come last, or the running chain would lose its
        // stop.
        if (stopped) transportStopped();
        if (started) transportStarted();
        return true;
    }
    if (started) transportStarted();
    if (stopped) transportStopped();
    // Comes after the calls above, so an advance flagged by transportStopped is done in the same
    // pass.
    if (advanceOnIdle.exchange(false))
    {
        ++changeCount;
        // The tick stops up to one of its steps past the stop time, which may
        // lie beyond the stopping step's end: the step is the one the stop
        // time falls in.
        const double stoppedAt = stopTimeAtStop.load();
        const double cursor = cursorTime();
        // With a stop time of 107.999 and a cursor of 108.01, the smaller value still maps to the
        // stopping step and the chain moves one step on; from the cursor it could move two.
        modify([&](State& next)
               { advanceStep(next, stoppedAt > 0.0 ? std::min(stoppedAt, cursor) : cursor); });
        locateToStep(false);
    }
    else if (rejumpPending.exchange(false))
    {
        if (chainActive()) jumpToStep(getState().currentStep, true);
    }
    return true;
}
