/*
 * Sets input-to-output gains in the audio driver and times the change between hardware and engine
 * monitoring. setGain goes straight to the driver when no update waits; otherwise it queues, as
 * switchMonitoring does, and the periodic wakeup moves entries from the pending to the timed
 * queues and carries them out when due. Two counters tie the queues together: directSwitches lets
 * gains follow the engine's release, nativeSwitches lets a hand-back follow the hardware updates
 * queued before it. One lock guards this state between initialize, which builds the matrix and
 * starts the wake-ups, and shutdown, which settles what is still queued.
 */
#include "audio/monitoring/qebdirectmonitoringmanager.h"

#include "audio/drosk/idrosk.h"
#include "audio/monitoring/qebdirectmonitoringnode.h"
#include "base/containers/cmarray.h"
#include "base/object/fuid.h"
#include "model/devices/ports/pport.h"
#include "model/devices/ports/pportfilter.h"
#include "model/devices/ports/pportregistry.h"

#include <algorithm>

using Veltraxon::IMonitoringTarget;

QUIVRA_DEFINE_IID(Veltraxon::IMonitoringTarget, "0CDBD84DD32441BB821408F0BF4EBD85");

// ----- Matrix -----

QebDirectMonitoringMatrix::QebDirectMonitoringMatrix(const std::vector<Veltraxon::Drosk::IPort*>& outputs,
                                                     const std::vector<Veltraxon::Drosk::IPort*>& inputs)
    : outputs(outputs), inputs(inputs), gains(outputs.size() * inputs.size(), 0.0f)
{
    // The parameters hide the members of the same name, hence this->. The matrix holds its own
    // references, so callers may release their ports after construction.
    for (auto* port : this->outputs)
        port->addRef();
    for (auto* port : this->inputs)
        port->addRef();
}

QebDirectMonitoringMatrix::~QebDirectMonitoringMatrix()
{
    for (auto* port : outputs)
        port->release();
    for (auto* port : inputs)
        port->release();
}

int32 QebDirectMonitoringMatrix::indexOf(const std::vector<Veltraxon::Drosk::IPort*>& list,
                                         Veltraxon::Drosk::IPort* port) const
{
    // Ports are matched by pointer. Null and unlisted ports give -1, which set ignores and get
    // answers with 0.
    if (!port) return -1;
    auto found = std::find(list.begin(), list.end(), port);
    return found == list.end() ? -1 : static_cast<int32>(found - list.begin());
}

void QebDirectMonitoringMatrix::set(Veltraxon::Drosk::IPort* outputPort, Veltraxon::Drosk::IPort* inputPort,
                                    float gain)
{
    const int32 out = indexOf(outputs, outputPort);
    const int32 in = indexOf(inputs, inputPort);
    if (out < 0 || in < 0) return;
    // One row per output, one column per input: with 3 inputs, output 1 and input 2 use entry 1 *
    // 3 + 2 = 5.
    gains[static_cast<std::size_t>(out) * inputs.size() + static_cast<std::size_t>(in)] = gain;
}

float QebDirectMonitoringMatrix::get(Veltraxon::Drosk::IPort* outputPort,
                                     Veltraxon::Drosk::IPort* inputPort) const
{
    const int32 out = indexOf(outputs, outputPort);
    const int32 in = indexOf(inputs, inputPort);
    if (out < 0 || in < 0) return 0.0f;
    return gains[static_cast<std::size_t>(out) * inputs.size() + static_cast<std::size_t>(in)];
}

// ----- Manager -----

QebDirectMonitoringManager::QebDirectMonitoringManager(Veltraxon::Drosk::IDeviceManager* driver)
    : driver(driver), lock("QebDirectMonitoringManager")
{
}

// Sends no gains and tells no target; silencing the driver and settling queued switches is done by
// shutdown.
QebDirectMonitoringManager::~QebDirectMonitoringManager()
{
    stopWakeups();
    if (matrix) matrix->releaseRef();
}

void QebDirectMonitoringManager::initialize()
{
    std::vector<Veltraxon::Drosk::IPort*> lists[2];
    if (PPortRegistry* registry = PPortRegistry::instance())
    {
        // The direction is also the index into lists, so outputs must land in lists[0] and inputs
        // in lists[1] for the call below.
        for (uint16 direction : {PPortFilter::kOutputs, PPortFilter::kInputs})
        {
            PPortFilter filter(direction, "audio");
            filter.visibility = PPortFilter::kAnyVisibility;
            CmArray found(0, 16);
            registry->queryPorts(filter, found);
            for (int32 i = 0; i < found.count(); ++i)
            {
                auto* port = static_cast<PPort*>(found.at(i));
                if (port->getFlags() & PPort::kInactive) continue;
                // A driver device's port answers its driver port.
                void* answer = nullptr;
                if (port->queryInterface(Veltraxon::Drosk::IPort::iid, &answer) != Veltraxon::kResultOk ||
                    !answer)
                    continue;
                auto* driverPort = static_cast<Veltraxon::Drosk::IPort*>(answer);
                lists[direction].push_back(driverPort);
            }
        }
    }
    // The matrix takes references of its own, so those gained from queryInterface can be released
    // right after.
    initialize(lists[0], lists[1]);
    for (auto& list : lists)
        for (auto* port : list)
            port->release();
}

// Keeps only ports that support direct monitoring. A repeated call replaces the matrix, with gains
// back at 0, but leaves the queues and a running task as they are.
void QebDirectMonitoringManager::initialize(const std::vector<Veltraxon::Drosk::IPort*>& outputs,
                                            const std::vector<Veltraxon::Drosk::IPort*>& inputs)
{
    std::vector<Veltraxon::Drosk::IPort*> routable[2];
    for (auto* port : outputs)
        if (port && port->supportsDirectMonitoring()) routable[0].push_back(port);
    for (auto* port : inputs)
        if (port && port->supportsDirectMonitoring()) routable[1].push_back(port);
    {
        FGuard guard(lock);
        if (matrix) matrix->releaseRef();
        matrix = new QebDirectMonitoringMatrix(routable[0], routable[1]);
    }
    startWakeups();
}

void QebDirectMonitoringManager::startWakeups()
{
    // One task at most, so initialize can be called again without doubling the wake-ups.
    if (task) return;
    transport = transportChosen ? chosenTransport : TGTransport::getGlobal();
    if (!transport) return;
    // Held until stopWakeups, because the task has to be removed from the same transport that made
    // it.
    transport->retain();
    task = transport->addTask(this, 0, kWakeupInterval, 1, true);
}

void QebDirectMonitoringManager::stopWakeups()
{
    if (!task) return;
    // Once this returns, no wake-up runs or comes (they run under the tick lock).
    transport->removeTask(task);
    task = nullptr;
    transport->releaseRef();
    transport = nullptr;
}

void QebDirectMonitoringManager::shutdown()
{
    // Must come before the lock is taken: a wake-up runs under the tick lock and then waits for
    // this lock, so removing the task while holding it could deadlock.
    stopWakeups();
    std::deque<QebNativeMonitoringUpdate> switches;
    {
        FGuard guard(lock);
        // Queued gains are dropped, not sent, since the loop below sets every pair of the matrix
        // to 0 anyway.
        pendingUpdates.clear();
        timedUpdates.clear();
        if (matrix)
        {
            for (int32 out = 0; out < matrix->countOutputs(); ++out)
                for (int32 in = 0; in < matrix->countInputs(); ++in)
                    sendGain(matrix->getOutput(out), matrix->getInput(in), 0.0f);
            commit();
        }
        // Every channel ends in the monitoring it asked for last.
        for (auto& timed : timedSwitches)
            timed.target->setDirectMonitored(timed.direct);
        for (auto& pending : pendingSwitches)
            pending.target->setDirectMonitored(pending.direct);
        timedSwitches.clear();
        pendingSwitches.clear();
        directSwitches = nativeSwitches = 0;
        directTime = nativeTime = 0.0;
        if (matrix) matrix->releaseRef();
        matrix = nullptr;
        disabled = false;
    }
}

void QebDirectMonitoringManager::useTransport(TGTransport* chosen)
{
    // The flag tells a chosen null, which means no wake-ups at all, from no choice, which means
    // the global transport. The choice counts from the next start of the wake-ups.
    transportChosen = true;
    chosenTransport = chosen;
}

void QebDirectMonitoringManager::setDisabled(bool state)
{
    // While disabled, wakeup carries nothing out and setGain only queues; the queues move on with
    // the first wake-up after enabling.
    FGuard guard(lock);
    disabled = state;
}

// Expects the lock to be held. The driver gets the gain even for a pair the matrix doesn't list,
// and nothing is final until commit.
void QebDirectMonitoringManager::sendGain(Veltraxon::Drosk::IPort* outputPort,
                                          Veltraxon::Drosk::IPort* inputPort, float gain)
{
    if (matrix) matrix->set(outputPort, inputPort, gain);
    if (driver) driver->setMonitorGain(outputPort, inputPort, gain);
}

double QebDirectMonitoringManager::commit()
{
    int64 soundsAt = 0;
    if (!driver || driver->commitMonitoring(soundsAt) != Veltraxon::kResultOk) return 0.0;
    // The driver answers nanoseconds, the queues count in seconds: 250000000 becomes 0.25. A
    // missing driver or a failed commit gives 0.0, a time already past, so nothing waits for it.
    return static_cast<double>(soundsAt) * 1e-9;
}

void QebDirectMonitoringManager::setGain(Veltraxon::Drosk::IPort* outputPort,
                                         Veltraxon::Drosk::IPort* inputPort, float gain)
{
    FGuard guard(lock);
    // Timed updates count as well: sending at once would let an older gain still waiting there
    // overwrite this one later.
    if (!disabled && pendingUpdates.empty() && timedUpdates.empty())
    {
        sendGain(outputPort, inputPort, gain);
        commit();
        return;
    }
    // A pending gain for the same pair is changed in place and keeps its position, so repeated
    // moves of a fader don't lengthen the queue.
    for (auto it = pendingUpdates.rbegin(); it != pendingUpdates.rend(); ++it)
        if (it->kind == QebDirectMonitoringUpdate::kGainChange && it->outputPort.get() == outputPort &&
            it->inputPort.get() == inputPort)
        {
            it->gain = gain;
            return;
        }
    QebDirectMonitoringUpdate update;
    update.kind = QebDirectMonitoringUpdate::kGainChange;
    update.outputPort = QebUnknownRef<Veltraxon::Drosk::IPort>(outputPort);
    update.inputPort = QebUnknownRef<Veltraxon::Drosk::IPort>(inputPort);
    update.gain = gain;
    pendingUpdates.push_back(update);
}

// Answers the gain asked for last, even if not yet sent: newest pending entry first, then timed
// ones, then the matrix. getMatrixGain skips the queues.
float QebDirectMonitoringManager::getGain(Veltraxon::Drosk::IPort* outputPort,
                                          Veltraxon::Drosk::IPort* inputPort)
{
    FGuard guard(lock);
    for (const auto* queue : {&pendingUpdates, &timedUpdates})
        for (auto it = queue->rbegin(); it != queue->rend(); ++it)
            if (it->kind == QebDirectMonitoringUpdate::kGainChange && it->outputPort.get() == outputPort &&
                it->inputPort.get() == inputPort)
                return it->gain;
    return matrix ? matrix->get(outputPort, inputPort) : 0.0f;
}

void QebDirectMonitoringManager::switchMonitoring(IMonitoringTarget* target, bool direct)
{
    if (!target) return;
    FGuard guard(lock);
    QebNativeMonitoringUpdate change;
    change.target = QebUnknownRef<IMonitoringTarget>(target);
    change.direct = direct;
    pendingSwitches.push_back(change);
    // The marker holds the switch's place among the gains: those queued after a direct start wait
    // until the engine has let go, and a software start comes due only after the gains queued
    // before it.
    QebDirectMonitoringUpdate update;
    update.kind = direct ? QebDirectMonitoringUpdate::kDirectStart : QebDirectMonitoringUpdate::kSoftwareStart;
    pendingUpdates.push_back(update);
}

// Take switchMonitoring(target, true), then setGain(out, in, 1). On the first wake-up the marker
// blocks step 1, while steps 3 and 4 time the switch and, if it is due, run it and raise
// directSwitches to 1. The next wake-up passes the marker, stamps the gain with directTime and
// sends it once that time is reached.
void QebDirectMonitoringManager::wakeup(int32 /*id*/, double now)
{
    FGuard guard(lock);
    wakeups.fetch_add(1);
    if (disabled) return;

    // 1. Pending updates wait behind a start of direct monitoring until the
    // engine has let its own monitoring go.
    while (!pendingUpdates.empty())
    {
        QebDirectMonitoringUpdate& update = pendingUpdates.front();
        if (update.kind == QebDirectMonitoringUpdate::kDirectStart)
        {
            // Each switch carried out in step 4 pays for one marker, so markers and switches pair
            // up in queue order.
            if (directSwitches <= 0) break;
            --directSwitches;
            pendingUpdates.pop_front();
            continue;
        }
        update.time = directTime;
        timedUpdates.push_back(update);
        pendingUpdates.pop_front();
    }

    // 2. Timed updates that are due.
    bool sent = false;
    while (!timedUpdates.empty() && timedUpdates.front().time <= now)
    {
        const QebDirectMonitoringUpdate& update = timedUpdates.front();
        if (update.kind == QebDirectMonitoringUpdate::kGainChange)
        {
            sendGain(update.outputPort.get(), update.inputPort.get(), update.gain);
            sent = true;
        }
        else if (update.kind == QebDirectMonitoringUpdate::kSoftwareStart)
        {
            ++nativeSwitches;
        }
        timedUpdates.pop_front();
    }
    // All gains due in this wake-up share one commit. The time it answers is capped, so a far-off
    // value can't hold up a hand-back for long.
    if (sent)
    {
        const double soundsAt = commit();
        if (nativeSwitches > 0) nativeTime = std::min(now + kMaxNativeDelay, soundsAt);
    }

    // 3. Pending switches; a hand-back to the engine waits for its hardware change.
    while (!pendingSwitches.empty())
    {
        QebNativeMonitoringUpdate& change = pendingSwitches.front();
        if (!change.direct)
        {
            if (nativeSwitches <= 0) break;
            --nativeSwitches;
        }
        // The target's latency is taken off so that it hears early enough: with nativeTime 5.0 and
        // a latency of 0.01 the switch is due at 4.99.
        change.time = nativeTime - change.target->getMonitorLatency();
        timedSwitches.push_back(change);
        pendingSwitches.pop_front();
    }

    // 4. Timed switches that are due.
    while (!timedSwitches.empty() && timedSwitches.front().time <= now)
    {
        const QebNativeMonitoringUpdate& change = timedSwitches.front();
        if (change.direct)
        {
            ++directSwitches;
            const double needed = change.target->setDirectMonitored(true);
            // The maximum keeps directTime from going back, so timedUpdates stays sorted by time
            // and testing its front is enough. At now 10.0 with 0.02 needed it becomes 10.02,
            // unless the cap is lower or an earlier switch needs longer.
            directTime = std::max(directTime, std::min(now + kMaxDirectDelay, now + needed));
        }
        else
        {
            change.target->setDirectMonitored(false);
        }
        timedSwitches.pop_front();
    }
}

bool QebDirectMonitoringManager::isInitialized()
{
    FGuard guard(lock);
    return matrix != nullptr;
}

float QebDirectMonitoringManager::getMatrixGain(Veltraxon::Drosk::IPort* outputPort,
                                                Veltraxon::Drosk::IPort* inputPort)
{
    FGuard guard(lock);
    return matrix ? matrix->get(outputPort, inputPort) : 0.0f;
}

int32 QebDirectMonitoringManager::countPendingUpdates()
{
    FGuard guard(lock);
    return static_cast<int32>(pendingUpdates.size());
}

int32 QebDirectMonitoringManager::countTimedUpdates()
{
    FGuard guard(lock);
    return static_cast<int32>(timedUpdates.size());
}

int32 QebDirectMonitoringManager::countPendingSwitches()
{
    FGuard guard(lock);
    return static_cast<int32>(pendingSwitches.size());
}

int32 QebDirectMonitoringManager::countTimedSwitches()
{
    FGuard guard(lock);
    return static_cast<int32>(timedSwitches.size());
}

int32 QebDirectMonitoringManager::getDirectSwitches()
{
    FGuard guard(lock);
    return directSwitches;
}

int32 QebDirectMonitoringManager::getNativeSwitches()
{
    FGuard guard(lock);
    return nativeSwitches;
}

double QebDirectMonitoringManager::getDirectTime()
{
    FGuard guard(lock);
    return directTime;
}

double QebDirectMonitoringManager::getNativeTime()
{
    FGuard guard(lock);
    return nativeTime;
}

// ----- Root -----

QebDirectMonitoringRoot::QebDirectMonitoringRoot(Veltraxon::Drosk::IDeviceManager* driver)
    : manager(new QebDirectMonitoringManager(driver))
{
}

QebDirectMonitoringRoot::~QebDirectMonitoringRoot()
{
    // Nodes may outlive the root through other references, so each loses its manager pointer
    // before the manager is released.
    for (auto* node : nodes)
    {
        node->setManager(nullptr);
        node->releaseRef();
    }
    manager->releaseRef();
}

void QebDirectMonitoringRoot::addNode(QebDirectMonitoringNode* node)
{
    // Null and nodes already listed are ignored, so the root holds exactly one reference per node.
    if (!node || std::find(nodes.begin(), nodes.end(), node) != nodes.end()) return;
    node->retain();
    node->setManager(manager);
    nodes.push_back(node);
}

void QebDirectMonitoringRoot::removeNode(QebDirectMonitoringNode* node)
{
    auto found = std::find(nodes.begin(), nodes.end(), node);
    if (found == nodes.end()) return;
    nodes.erase(found);
    // Comes before the release, which may destroy the node.
    node->setManager(nullptr);
    node->releaseRef();
}
