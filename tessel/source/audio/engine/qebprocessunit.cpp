/*
 * Supplies the shared behaviour of a processing unit: its place in the root's run order, its
 * buffers, and the handshake that lets another thread change it while blocks run. The many
 * one-line methods are neutral defaults, so a unit without inputs, latency or buffers works
 * unchanged. Buffer changes set a pending flag that is settled at once, or by the next start while
 * the root is suspended. A change is bracketed by beginChange and endChange, which raise and lower
 * the waiting flag; inProcess tells the changer whether a block still holds the unit.
 */
#include "audio/engine/qebprocessunit.h"

#include "audio/buffers/abufferpool.h"
#include "audio/engine/qebmpbarrierprocess.h"
#include "audio/engine/qebprocessroot.h"
#include "base/threads/fthread.h"
#include "platform/threads/monotonic.h"

#include <algorithm>
#include <cassert>

CM_IMPLEMENT_CLASS(QebProcessUnit, QebProcessNode, 1);

namespace
{

const char16 kNoLabel[] = u"NO LABEL";

// Copies at most kMaxText characters and cuts off the rest. The terminator can land at index
// kMaxText itself, and null text gives an empty label.
void setLabelText(QebUnitLabel& label, const char16* text)
{
    int32 i = 0;
    for (; text && text[i] && i < QebUnitLabel::kMaxText; ++i)
        label.text[i] = text[i];
    label.text[i] = 0;
}

bool holds(const QebUnitList& list, const QebProcessUnit* unit)
{
    return std::find(list.begin(), list.end(), unit) != list.end();
}

// Whole milliseconds, rounded down: 1999999 ns gives 1. The source is monotonic, so setting the
// system clock cannot stretch or cut short a timeout measured with it.
int64 unitMilliseconds()
{
    return Platform::monotonicNanoseconds() / 1000000;
}

} // namespace

QebProcessUnit::QebProcessUnit(const char16* nodeName)
    : QebProcessNode(nodeName), bufferPool(std::make_unique<ABufferPool>(this))
{
    setLabelText(label, nodeName && nodeName[0] ? nodeName : kNoLabel);
}

QebProcessUnit::~QebProcessUnit()
{
    // A root inside a block may be running this unit right now.
    assert(!getRoot() || getRoot()->isSuspended() || !getRoot()->isInBlock());
}

void QebProcessUnit::setName(const Veltraxon::String& value)
{
    QebProcessNode::setName(value);
    const char16* text = name.text16();
    setLabelText(label, text && text[0] ? text : kNoLabel);
}

void QebProcessUnit::prepare()
{
    QebProcessNode::prepare();
    updateBuffers();
    const int64 latency = getLatency();
    // A changed latency makes the root's order stale, so it is marked dirty; an unchanged one
    // leaves the order alone.
    if (latency != lastLatency)
        if (QebProcessRoot* root = getRoot()) root->markOrderDirty();
    lastLatency = latency;
}

void QebProcessUnit::start()
{
    if (!stopped) return;
    // Settles a rebuild put off while the root was suspended, before the unit can run. This
    // happens for a disabled unit too, which then stays stopped.
    if (bufferUpdatePending) rebuildBuffers();
    if (isEnabled())
    {
        QebProcessNode::start();
        stopped = false;
    }
}

void QebProcessUnit::stop()
{
    if (stopped) return;
    if (isEnabled()) QebProcessNode::stop();
    stopped = true;
}

bool QebProcessUnit::process() QUIVRA_NONBLOCKING
{
    return false;
}

// Places the inputs first, depth first, so sources precede their users. The placing flag ends the
// recursion when the connections form a cycle.
void QebProcessUnit::insertInOrder(QebUnitList& order)
{
    QebProcessRoot* root = getRoot();
    if (!root || placing || holds(order, this)) return;

    placing = true;
    const int32 inputs = inputUnitCount();
    for (int32 i = 0; i < inputs; ++i)
        if (QebProcessUnit* input = inputUnitAt(i)) input->insertInOrder(order);
    placing = false;

    // A disabled unit is left out itself, but its inputs have already been placed above.
    if (!isEnabled() || holds(order, this)) return;

    const int32 threads = root->isMultiprocessing() ? root->getThreadCount() : 1;
    if (threads < 2)
    {
        order.push_back(this);
        return;
    }

    // The unit belongs right after the group of the last barrier that follows
    // any of its sources; without enabled sources, at the front.
    bool anySource = false;
    // Stays true while each enabled source looked at has a barrier somewhere after it in the
    // order.
    bool everyBarrierFound = true;
    std::ptrdiff_t latest = -1;
    for (int32 i = 0; i < inputs; ++i)
    {
        QebProcessUnit* input = inputUnitAt(i);
        if (!input || !input->isEnabled()) continue;
        anySource = true;
        auto from = std::find(order.begin(), order.end(), input);
        // An enabled source can be absent from the order, for instance while it is still being
        // placed further up a cycle. The search then covers the whole order.
        if (from == order.end()) from = order.begin();
        auto barrier = std::find_if(from, order.end(), [](QebProcessUnit* unit) {
            return unit->isA("QebMpBarrierProcess");
        });
        if (barrier == order.end())
        {
            everyBarrierFound = false;
            break;
        }
        latest = std::max(latest, barrier - order.begin());
    }

    if (!anySource)
    {
        order.insert(order.begin(), this);
        return;
    }
    if (everyBarrierFound)
    {
        // The search finds the first copy of a barrier, and a group holds one copy per thread.
        // With 2 threads and the order A, B, barrier, barrier, C, a unit fed by A has latest = 2
        // and goes in at 4, between the group and C. Inserting behind the whole group keeps its
        // copies adjacent, which this sum relies on.
        const auto at = std::min<std::ptrdiff_t>(latest + threads, static_cast<std::ptrdiff_t>(order.size()));
        order.insert(order.begin() + at, this);
        return;
    }
    // Some source has no barrier after it, so a new group closes the order so far. With 4 threads
    // and the order A, a unit fed by A gives A, four barrier entries, then the unit.
    if (QebMpBarrierProcess* barrier = root->createBarrier())
        for (int32 copy = 0; copy < threads; ++copy)
            order.push_back(barrier);
    order.push_back(this);
}

bool QebProcessUnit::isTerminator() const QUIVRA_NONBLOCKING
{
    return false;
}

int64 QebProcessUnit::getLatency()
{
    return 0;
}

int64 QebProcessUnit::getLatencyTo(QebOperator*)
{
    return 0;
}

void QebProcessUnit::applyDelayCompensation(QebCompensationContext&) {}

int64 QebProcessUnit::getTotalDelay()
{
    return 0;
}

void QebProcessUnit::resetDelayCompensation() {}

int32 QebProcessUnit::inputUnitCount() const
{
    return 0;
}

QebProcessUnit* QebProcessUnit::inputUnitAt(int32) const
{
    return nullptr;
}

int32 QebProcessUnit::outputUnitCount() const
{
    return 0;
}

QebProcessUnit* QebProcessUnit::outputUnitAt(int32) const
{
    return nullptr;
}

bool QebProcessUnit::reservedQuery() const
{
    return false;
}

bool QebProcessUnit::reservedOperation(bool, bool)
{
    return false;
}

void QebProcessUnit::reservedHook() {}

void QebProcessUnit::reservedReset()
{
    resetBufferSetCount();
}

int64 QebProcessUnit::reservedPosition() const
{
    const QebProcessRoot* root = getRoot();
    return root ? root->getEnginePosition() : 0;
}

bool QebProcessUnit::hasExternalEffect() const
{
    return false;
}

bool QebProcessUnit::assignBuffers(ABufferPool*)
{
    return true;
}

void QebProcessUnit::setBufferSetCount(int32) {}

void QebProcessUnit::resetBufferSetCount() {}

bool QebProcessUnit::destinationsConsumed() const QUIVRA_NONBLOCKING
{
    return true;
}

bool QebProcessUnit::destinationsIdle() const
{
    return true;
}

QebProcessRoot* QebProcessUnit::getRoot() const
{
    // Looks at the direct parent alone: a unit nested in anything but a root gets null, and
    // insertInOrder then leaves it out.
    return parent && parent->isA("QebProcessRoot") ? static_cast<QebProcessRoot*>(parent) : nullptr;
}

void QebProcessUnit::updateBuffers()
{
    // Set before the early return, so that start finds the rebuild still owed.
    bufferUpdatePending = true;
    if (QebProcessRoot* root = getRoot(); root && root->isSuspended()) return;
    rebuildBuffers();
}

void QebProcessUnit::rebuildBuffers()
{
    bufferUpdatePending = true;
    applyBufferSetCount(bufferSetCount);
    // The first pass tells the pool how many buffers are asked for, the
    // second hands them out.
    bufferPool->beginAssignment(blockSize);
    // assignBuffers runs twice for each set, so an override has to make the same requests in both
    // passes.
    for (int32 set = 0; set < bufferSetCount; ++set)
    {
        selectBufferSet(set);
        assignBuffers(bufferPool.get());
    }
    bufferPool->settle();
    for (int32 set = 0; set < bufferSetCount; ++set)
    {
        selectBufferSet(set);
        assignBuffers(bufferPool.get());
    }
    // Both passes leave the last set selected; go back to the first.
    selectBufferSet(0);
    bufferUpdatePending = false;
}

void QebProcessUnit::releasePoolBuffers()
{
    bufferPool->releaseAll();
}

void QebProcessUnit::lendBuffersFrom(ABufferPool* lender)
{
    if (bufferPool->getLender() == lender) return;
    bufferPool->lendFrom(lender);
    // At once, not at the next start: the root asks once its units have
    // started, and the buffers the tables point at are gone.
    rebuildBuffers();
}

bool QebProcessUnit::borrowsBuffers() const
{
    return bufferPool->getLender() != nullptr;
}

void QebProcessUnit::setRoot(QebProcessNode* top)
{
    QebProcessNode::setRoot(top);
    // The lender belongs to the root left behind; the next start makes
    // buffers of the unit's own.
    if (bufferPool->getLender() && top != getRoot())
    {
        bufferPool->lendFrom(nullptr);
        bufferUpdatePending = true;
    }
}

// On true the unit is stopped and waiting stays raised until endChange. On false nothing was
// stopped and waiting is lowered again, so the caller must not make its change.
bool QebProcessUnit::beginChange()
{
    const int64 begun = unitMilliseconds();
    // Sequentially consistent, before the mark is read: see enterProcess.
    waiting.store(true);
    if (QebProcessRoot* root = getRoot())
    {
        while (inProcess.load())
        {
            // A set mark does not have to be waited out once the root is between blocks and the
            // destinations are idle.
            if (!root->isInBlock() && destinationsIdle()) break;
            if (unitMilliseconds() - begun > kChangeTimeoutMs)
            {
                waiting.store(false);
                return false;
            }
            Veltraxon::FThread::sleep(kChangePollMs);
        }
    }
    if (!stopped) stop();
    return true;
}

void QebProcessUnit::endChange()
{
    // Restarts before waiting is lowered. Under a suspended root, or without one, the unit stays
    // stopped.
    if (stopped)
        if (QebProcessRoot* root = getRoot(); root && !root->isSuspended()) start();
    waiting.store(false);
}

bool QebProcessUnit::leaveWaitingBlock() QUIVRA_NONBLOCKING
{
    // Clearing the mark is what ends the polling in beginChange; it is kept while destinations
    // have yet to consume the output.
    if (destinationsConsumed()) inProcess.store(false);
    return false;
}

// The set doubles as the visited list, which ends cycles. Units already in it on entry are not
// searched again, so their inputs are not added through them.
void QebProcessUnit::collectInputClosure(QebUnitList& set)
{
    if (holds(set, this)) return;
    set.push_back(this);
    for (int32 i = 0; i < inputUnitCount(); ++i)
        if (QebProcessUnit* input = inputUnitAt(i)) input->collectInputClosure(set);
}

void QebProcessUnit::collectOutputClosure(QebUnitList& set)
{
    if (holds(set, this)) return;
    set.push_back(this);
    for (int32 i = 0; i < outputUnitCount(); ++i)
        if (QebProcessUnit* output = outputUnitAt(i)) output->collectOutputClosure(set);
}

// True for the unit itself as well as for anything reachable through its inputs.
bool QebProcessUnit::dependsOn(const QebProcessUnit* other) const
{
    QebUnitList seen;
    return dependsOnVisiting(other, seen);
}

bool QebProcessUnit::dependsOnVisiting(const QebProcessUnit* other, QebUnitList& seen) const
{
    if (other == this) return true;
    // A unit already searched cannot lead to `other`; this also ends a cycle.
    if (holds(seen, this)) return false;
    seen.push_back(const_cast<QebProcessUnit*>(this));
    for (int32 i = 0; i < inputUnitCount(); ++i)
        if (const QebProcessUnit* input = inputUnitAt(i); input && input->dependsOnVisiting(other, seen))
            return true;
    return false;
}
