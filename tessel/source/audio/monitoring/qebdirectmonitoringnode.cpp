/*
 * Carries the gains of a channel's gain and balance nodes into the manager's matrix cells for the
 * hardware routes. Streams pass from node to node in `process`, and the nodes list the same
 * connection objects, so the zero count and factors stored on a connection are shared by its whole
 * path. Registering or joining a connection puts the node's gain on that path, and later gain
 * changes move just the connection's own share of its cell. `setTargets` withdraws connections
 * whose output the channel no longer reaches, and `prune` then lets go of those without an output.
 */
#include "audio/monitoring/qebdirectmonitoringnode.h"

#include "audio/drosk/idrosk.h"
#include "audio/monitoring/qebdirectmonitoringmanager.h"
#include "audio/streams/aspeakerarrangement.h"

#include <algorithm>

// ----- Connection and stream -----

QebDirectMonitoringConnection::QebDirectMonitoringConnection(Veltraxon::Drosk::IPort* inputPort)
    : inputPort(inputPort)
{
    if (inputPort) inputPort->addRef();
}

QebDirectMonitoringConnection::~QebDirectMonitoringConnection()
{
    if (outputPort) outputPort->release();
    if (inputPort) inputPort->release();
}

void QebDirectMonitoringConnection::setOutputPort(Veltraxon::Drosk::IPort* port)
{
    // The new port is referenced before the old one is released, so setting the same port again
    // can't drop its last reference in between.
    if (port) port->addRef();
    if (outputPort) outputPort->release();
    outputPort = port;
}

QebDirectMonitoringStream::~QebDirectMonitoringStream()
{
    for (auto* connection : connections)
        connection->releaseRef();
}

void QebDirectMonitoringStream::addConnection(QebDirectMonitoringConnection* connection)
{
    connection->retain();
    connections.push_back(connection);
}

QebDirectMonitoringTarget::QebDirectMonitoringTarget(int32 speaker, Veltraxon::Drosk::IPort* port)
    : speaker(speaker), port(port), sourceSpeaker(ASpeakerProperty::kUndefined)
{
    if (port) port->addRef();
}

// The constructor takes a separate port reference for the new target. The caller owns the returned
// object and has to release it.
QebDirectMonitoringTarget* QebDirectMonitoringTarget::copy() const
{
    auto* other = new QebDirectMonitoringTarget(speaker, port);
    other->sourceSpeaker = sourceSpeaker;
    return other;
}

QebDirectMonitoringTarget::~QebDirectMonitoringTarget()
{
    if (port) port->release();
}

void QebDirectMonitoringStreams::clear()
{
    for (auto* stream : streams)
        stream->releaseRef();
    streams.clear();
}

// ----- Node -----

QebDirectMonitoringNode::~QebDirectMonitoringNode()
{
    for (auto* target : targets)
        target->releaseRef();
}

void QebDirectMonitoringNode::setTargets(const std::vector<QebDirectMonitoringTarget*>& newTargets,
                                         int32 newInputSpeakers, int32 newOutputSpeakers)
{
    // New targets are retained before the old ones are released, because a target may be in both
    // lists and would otherwise be destroyed while still needed.
    for (auto* target : newTargets)
        if (target) target->retain();
    for (auto* target : targets)
        target->releaseRef();
    targets.clear();
    // Null entries are left out here, which lets `reachesPort` and the destructor use the stored
    // targets without a check.
    for (auto* target : newTargets)
        if (target) targets.push_back(target);
    inputSpeakers = newInputSpeakers;
    outputSpeakers = newOutputSpeakers;
    // Has to come after the new list is in place, since the check for stale outputs reads
    // `targets`.
    unrouteStaleConnections();
}

bool QebDirectMonitoringNode::reachesPort(const Veltraxon::Drosk::IPort* port) const
{
    return port && std::any_of(targets.begin(), targets.end(),
                               [port](const QebDirectMonitoringTarget* target) { return target->getPort() == port; });
}

// Subtracts just this connection's contribution, because other connections may add to the same
// cell. The nodes on a path share the connection, so clearing its output also tells the next node
// that the share is already gone: it finds null and skips it.
void QebDirectMonitoringNode::unrouteStale(std::vector<QebDirectMonitoringConnection*>& list)
{
    for (auto* connection : list)
    {
        Veltraxon::Drosk::IPort* output = connection->getOutputPort();
        if (!output || reachesPort(output)) continue;
        // Only a connection without a zero on its path holds its share.
        if (manager && connection->zeroCount == 0)
            manager->setGain(output, connection->getInputPort(),
                             manager->getGain(output, connection->getInputPort()) - connection->contribution);
        connection->setOutputPort(nullptr);
    }
}

void QebDirectMonitoringNode::openRoute(QebDirectMonitoringConnection* connection)
{
    // The decrement happens inside the condition: with no zero held nothing changes, and with
    // other zeros left the connection stays silent until `applyGain` lifts the last one. Example:
    // nodes at 0.5 and 0.8 joined under the caller's zero leave `pendingFactor` at 0.4; the count
    // goes from 1 to 0 and the cell rises by 0.4.
    if (!connection || connection->zeroCount <= 0 || --connection->zeroCount > 0) return;
    connection->contribution = connection->pendingFactor;
    connection->pendingFactor = 1.0f;
    Veltraxon::Drosk::IPort* output = connection->getOutputPort();
    if (manager && output)
        manager->setGain(output, connection->getInputPort(),
                         manager->getGain(output, connection->getInputPort()) + connection->contribution);
}

// The added zero stands for the node's own gain, so the node must still be at gain 0 when
// `process` registers connections. The first nonzero gain then takes this zero away again.
void QebDirectMonitoringNode::registerConnection(std::vector<QebDirectMonitoringConnection*>& list,
                                                 QebDirectMonitoringConnection* connection)
{
    connection->retain();
    list.push_back(connection);
    connection->zeroCount += 1;
}

void QebDirectMonitoringNode::pruneList(std::vector<QebDirectMonitoringConnection*>& list)
{
    // A partition keeps the unrouted pointers intact at the tail, where their references can still
    // be released; `std::remove_if` would leave unspecified values there. Connections that stay
    // keep their order.
    auto unrouted = std::stable_partition(list.begin(), list.end(), [](QebDirectMonitoringConnection* connection) {
        return connection->getOutputPort() != nullptr;
    });
    for (auto it = unrouted; it != list.end(); ++it)
        (*it)->releaseRef();
    list.erase(unrouted, list.end());
}

void QebDirectMonitoringNode::releaseList(std::vector<QebDirectMonitoringConnection*>& list)
{
    for (auto* connection : list)
        connection->releaseRef();
    list.clear();
}

void QebDirectMonitoringNode::applyGain(std::vector<QebDirectMonitoringConnection*>& list, float oldGain,
                                        float newGain)
{
    // Equal gains must stop here: a step from 0 to 0 would otherwise count a second zero for the
    // same node, which one later gain change could not lift.
    if (oldGain == newGain) return;
    const bool wasZero = oldGain == 0.0f;
    // `factor` divides the node's old gain out of the product. An old gain of 0 was never
    // multiplied in, so there is nothing to divide out and the factor is 1.
    const float factor = wasZero ? 1.0f : 1.0f / oldGain;
    const float ratio = wasZero ? newGain : newGain * factor;
    auto setCell = [this](QebDirectMonitoringConnection* connection, float value) {
        if (manager) manager->setGain(connection->getOutputPort(), connection->getInputPort(), value);
    };
    auto getCell = [this](QebDirectMonitoringConnection* connection) {
        return manager ? manager->getGain(connection->getOutputPort(), connection->getInputPort()) : 0.0f;
    };
    for (auto* connection : list)
    {
        // A connection that reached no output has no cell.
        const bool routed = connection->getOutputPort() != nullptr;
        if (newGain != 0.0f)
        {
            if (connection->zeroCount > 0)
            {
                // While the path is silent, the change is kept in `pendingFactor`. The zero count
                // drops only if this node was the one at 0; a node moving from 0.5 to 0.25 under
                // another node's zero just halves the factor.
                connection->pendingFactor = connection->pendingFactor * newGain * factor;
                if (wasZero && --connection->zeroCount == 0)
                {
                    connection->contribution = connection->pendingFactor;
                    connection->pendingFactor = 1.0f;
                    if (routed) setCell(connection, getCell(connection) + connection->contribution);
                }
            }
            else
            {
                // An audible connection is rescaled in place. With gains 0.5 and 0.8 the share is
                // 0.4; moving 0.5 to 0.25 gives a ratio of 0.5, so the share becomes 0.2 and the
                // cell falls by 0.2.
                const float contribution = connection->contribution * ratio;
                if (routed) setCell(connection, getCell(connection) - connection->contribution + contribution);
                connection->contribution = contribution;
            }
        }
        else
        {
            // The first zero on the path takes the share out of the cell and keeps it as the
            // pending product; further zeros find it already out.
            if (connection->zeroCount == 0)
            {
                if (routed) setCell(connection, getCell(connection) - connection->contribution);
                connection->pendingFactor = connection->contribution;
                connection->contribution = 0.0f;
            }
            // Removes this node's old gain, which can't be 0 here, and leaves the product of the
            // others. A share of 0.4 from gains 0.5 and 0.8 becomes 0.8 when the 0.5 node goes to
            // 0; a return at 0.25 then yields 0.2.
            connection->pendingFactor = connection->pendingFactor * factor;
            connection->zeroCount += 1;
        }
    }
}

// ----- Gain node -----

void QebDirectMonitoringGainNode::process(const ASpeakerArrangement& outArrangement,
                                          const ASpeakerArrangement& /*inArrangement*/,
                                          const QebDirectMonitoringStreams& inStreams,
                                          QebDirectMonitoringStreams& outStreams)
{
    for (int32 i = 0; i < inStreams.count(); ++i)
    {
        QebDirectMonitoringStream* in = inStreams.at(i);
        // A stream whose speaker is missing from the output arrangement ends here: its connections
        // are neither registered nor passed on.
        if (outArrangement.findSpeaker(in->getRole()) < 0) continue;
        auto* out = new QebDirectMonitoringStream(in->getRole());
        for (int32 c = 0; c < in->countConnections(); ++c)
        {
            registerConnection(connections, in->getConnection(c));
            out->addConnection(in->getConnection(c));
        }
        outStreams.adopt(out);
    }
}

void QebDirectMonitoringGainNode::setGain(float newGain)
{
    if (newGain == gain) return;
    // Runs before `gain` is overwritten, since the old value is needed to work out the change.
    applyGain(connections, gain, newGain);
    gain = newGain;
}

void QebDirectMonitoringGainNode::addRoute(QebDirectMonitoringConnection* connection, int32 /*side*/)
{
    if (!connection) return;
    connection->retain();
    connections.push_back(connection);
    // As if the node had been at gain 1 on the path and moved to its gain.
    std::vector<QebDirectMonitoringConnection*> one{connection};
    // Relies on the zero the caller holds: the gain then goes into `pendingFactor`. Without it,
    // the new connection's contribution of 0 would be multiplied instead and stay 0. A node at
    // gain 0 adds a second zero, so `openRoute` alone won't make the route sound.
    applyGain(one, 1.0f, gain);
}

// ----- Balance nodes -----

QebDirectMonitoringMonoBalanceNode::~QebDirectMonitoringMonoBalanceNode()
{
    releaseList(leftConnections);
    releaseList(rightConnections);
}

namespace
{

int32 speakerCode(const ASpeakerArrangement& arrangement, int32 index)
{
    ASpeakerProperty* speaker = arrangement.getSpeaker(index);
    return speaker ? speaker->getType() : ASpeakerProperty::kUndefined;
}

bool isSpeaker(const ASpeakerArrangement& arrangement, int32 index, int32 role)
{
    ASpeakerProperty* speaker = arrangement.getSpeaker(index);
    return speaker && speaker->isSameSpeaker(role);
}

} // namespace

void QebDirectMonitoringMonoBalanceNode::process(const ASpeakerArrangement& outArrangement,
                                                 const ASpeakerArrangement& inArrangement,
                                                 const QebDirectMonitoringStreams& inStreams,
                                                 QebDirectMonitoringStreams& outStreams)
{
    // Both input sides fold into one output stream, while separate lists keep the left and right
    // gains apart. Streams matching neither of the first two input speakers are dropped.
    auto* out = new QebDirectMonitoringStream(speakerCode(outArrangement, 0));
    for (int32 i = 0; i < inStreams.count(); ++i)
    {
        QebDirectMonitoringStream* in = inStreams.at(i);
        std::vector<QebDirectMonitoringConnection*>* list = nullptr;
        if (isSpeaker(inArrangement, 0, in->getRole()))
            list = &leftConnections;
        else if (isSpeaker(inArrangement, 1, in->getRole()))
            list = &rightConnections;
        if (!list) continue;
        for (int32 c = 0; c < in->countConnections(); ++c)
        {
            registerConnection(*list, in->getConnection(c));
            out->addConnection(in->getConnection(c));
        }
    }
    // `adopt` takes over the reference from `new`; an empty stream is not passed on, so that
    // reference is released here.
    if (out->countConnections() > 0)
        outStreams.adopt(out);
    else
        out->releaseRef();
}

void QebDirectMonitoringMonoBalanceNode::prune()
{
    pruneList(leftConnections);
    pruneList(rightConnections);
}

void QebDirectMonitoringMonoBalanceNode::setGains(float left, float right)
{
    // Both lists are updated from the stored gains before those are replaced. A side whose gain is
    // unchanged returns at once.
    applyGain(leftConnections, leftGain, left);
    applyGain(rightConnections, rightGain, right);
    leftGain = left;
    rightGain = right;
}

void QebDirectMonitoringMonoBalanceNode::addRoute(QebDirectMonitoringConnection* connection, int32 side)
{
    if (!connection) return;
    std::vector<QebDirectMonitoringConnection*>& list = side == 1 ? rightConnections : leftConnections;
    connection->retain();
    list.push_back(connection);
    std::vector<QebDirectMonitoringConnection*> one{connection};
    // A one-element list confines the change to the new connection; passing the whole side would
    // apply the gain again to routes that already carry it.
    applyGain(one, 1.0f, side == 1 ? rightGain : leftGain);
}

void QebDirectMonitoringStereoBalanceNode::process(const ASpeakerArrangement& outArrangement,
                                                   const ASpeakerArrangement& inArrangement,
                                                   const QebDirectMonitoringStreams& inStreams,
                                                   QebDirectMonitoringStreams& outStreams)
{
    // Differs from the mono node in keeping a separate output stream for each side. The lists are
    // the inherited ones, so gain changes, pruning and added routes work as they do there.
    QebDirectMonitoringStream* outs[2] = {new QebDirectMonitoringStream(speakerCode(outArrangement, 0)),
                                          new QebDirectMonitoringStream(speakerCode(outArrangement, 1))};
    std::vector<QebDirectMonitoringConnection*>* lists[2] = {&leftConnections, &rightConnections};
    for (int32 i = 0; i < inStreams.count(); ++i)
    {
        QebDirectMonitoringStream* in = inStreams.at(i);
        for (int32 side = 0; side < 2; ++side)
        {
            if (!isSpeaker(inArrangement, side, in->getRole())) continue;
            for (int32 c = 0; c < in->countConnections(); ++c)
            {
                registerConnection(*lists[side], in->getConnection(c));
                outs[side]->addConnection(in->getConnection(c));
            }
            // A stream belongs to the first side it matches, so its connections can't be
            // registered on both lists and gain two zeros from one node.
            break;
        }
    }
    for (auto* out : outs)
    {
        if (out->countConnections() > 0)
            outStreams.adopt(out);
        else
            out->releaseRef();
    }
}
