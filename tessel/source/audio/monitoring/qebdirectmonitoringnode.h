#pragma once
// The graph of direct monitoring, built by the mixer channels on the GUI
// thread: streams of connections (one hardware input to one hardware output
// each) pass through gain and balance nodes. Every node on a connection's path
// multiplies into what the connection adds to its matrix cell; a node at gain
// 0 silences the connection without forgetting the other gains, which wait in
// `pendingFactor` until the last zero on the path is lifted. So a cell always
// holds the sum, over its connections, of the product of the gains on their
// paths.

#include "base/object/cmobject.h"

#include <vector>

class ASpeakerArrangement;
class QebDirectMonitoringManager;

namespace Veltraxon::Drosk
{
class IPort;
}

class QebDirectMonitoringConnection : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QebDirectMonitoringConnection, CmObject)

public:
    // Holds a reference to the input port.
    explicit QebDirectMonitoringConnection(Veltraxon::Drosk::IPort* inputPort);
    ~QebDirectMonitoringConnection() override;
    QebDirectMonitoringConnection(const QebDirectMonitoringConnection&) = delete;
    QebDirectMonitoringConnection& operator=(const QebDirectMonitoringConnection&) = delete;
    CmObject* clone() const override { return nullptr; }

    // Holds a reference; null until the stream reaches an output.
    void setOutputPort(Veltraxon::Drosk::IPort* port);
    Veltraxon::Drosk::IPort* getOutputPort() const { return outputPort; }
    Veltraxon::Drosk::IPort* getInputPort() const { return inputPort; }

    float contribution = 0.0f; // what the connection adds to its cell
    float pendingFactor = 1.0f;
    int32 zeroCount = 0; // nodes at gain 0 on its path

private:
    Veltraxon::Drosk::IPort* outputPort = nullptr;
    Veltraxon::Drosk::IPort* inputPort;
};

class QebDirectMonitoringStream : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QebDirectMonitoringStream, CmObject)

public:
    explicit QebDirectMonitoringStream(int32 role = 0) : role(role) {}
    ~QebDirectMonitoringStream() override;
    QebDirectMonitoringStream(const QebDirectMonitoringStream&) = delete;
    QebDirectMonitoringStream& operator=(const QebDirectMonitoringStream&) = delete;
    CmObject* clone() const override { return nullptr; }

    int32 getRole() const { return role; }
    // Takes a reference.
    void addConnection(QebDirectMonitoringConnection* connection);
    int32 countConnections() const { return static_cast<int32>(connections.size()); }
    QebDirectMonitoringConnection* getConnection(int32 index) const
    {
        return connections[static_cast<std::size_t>(index)];
    }

private:
    int32 role;
    std::vector<QebDirectMonitoringConnection*> connections;
};

// One hardware output that a channel's signal reaches: the speaker of the
// driver bus pin and the driver port behind it (one reference held).
class QebDirectMonitoringTarget : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QebDirectMonitoringTarget, CmObject)

public:
    QebDirectMonitoringTarget(int32 speaker, Veltraxon::Drosk::IPort* port);
    ~QebDirectMonitoringTarget() override;
    QebDirectMonitoringTarget(const QebDirectMonitoringTarget&) = delete;
    QebDirectMonitoringTarget& operator=(const QebDirectMonitoringTarget&) = delete;
    CmObject* clone() const override { return nullptr; }

    int32 getSpeaker() const { return speaker; }
    Veltraxon::Drosk::IPort* getPort() const { return port; }
    // The speaker of the input the channel records from that feeds this
    // output; undefined until the channel knows its input.
    int32 getSourceSpeaker() const { return sourceSpeaker; }
    void setSourceSpeaker(int32 code) { sourceSpeaker = code; }
    // A new target with the same speakers and port.
    QebDirectMonitoringTarget* copy() const;

private:
    int32 speaker;
    Veltraxon::Drosk::IPort* port;
    int32 sourceSpeaker;
};

// A list of streams holding one reference each.
class QebDirectMonitoringStreams
{
public:
    QebDirectMonitoringStreams() = default;
    ~QebDirectMonitoringStreams() { clear(); }
    QebDirectMonitoringStreams(const QebDirectMonitoringStreams&) = delete;
    QebDirectMonitoringStreams& operator=(const QebDirectMonitoringStreams&) = delete;

    // Takes over the caller's reference.
    void adopt(QebDirectMonitoringStream* stream) { streams.push_back(stream); }
    int32 count() const { return static_cast<int32>(streams.size()); }
    QebDirectMonitoringStream* at(int32 index) const { return streams[static_cast<std::size_t>(index)]; }
    void clear();

private:
    std::vector<QebDirectMonitoringStream*> streams;
};

class QebDirectMonitoringNode : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QebDirectMonitoringNode, CmObject)

public:
    QebDirectMonitoringNode() = default;
    ~QebDirectMonitoringNode() override;
    QebDirectMonitoringNode(const QebDirectMonitoringNode&) = delete;
    QebDirectMonitoringNode& operator=(const QebDirectMonitoringNode&) = delete;
    CmObject* clone() const override { return nullptr; }

    // The hardware outputs the owning channel's signal reaches, from the
    // channel's walk along its routing (one reference held on each), and the
    // speaker counts in front of and behind the node. A connection of the
    // node that went to an output no longer among them leaves its cell: a
    // channel routed away from a hardware output stops sounding there.
    void setTargets(const std::vector<QebDirectMonitoringTarget*>& targets, int32 inputSpeakers,
                    int32 outputSpeakers);
    int32 countTargets() const { return static_cast<int32>(targets.size()); }
    QebDirectMonitoringTarget* getTarget(int32 index) const
    {
        return index >= 0 && index < countTargets() ? targets[static_cast<std::size_t>(index)] : nullptr;
    }
    bool reachesPort(const Veltraxon::Drosk::IPort* port) const;
    int32 getInputSpeakers() const { return inputSpeakers; }
    int32 getOutputSpeakers() const { return outputSpeakers; }

    virtual void process(const ASpeakerArrangement& outArrangement, const ASpeakerArrangement& inArrangement,
                         const QebDirectMonitoringStreams& inStreams, QebDirectMonitoringStreams& outStreams) = 0;
    // Drops connections that reached no output.
    virtual void prune() = 0;

    // A route of its own (one hardware input to one output) joins the node's
    // path at the node's gain; `side` picks the list of a balance node (0
    // the left, 1 the right). The caller holds a zero on the connection
    // while it joins nodes, so no cell changes until `openRoute`.
    virtual void addRoute(QebDirectMonitoringConnection* connection, int32 side) = 0;
    // Lifts the caller's zero: the connection adds its product of gains to
    // its cell.
    void openRoute(QebDirectMonitoringConnection* connection);
    // Lets go of every connection without touching a cell: the caller took
    // their shares out first (a node on their paths went to gain 0).
    virtual void dropRoutes() = 0;

    // Set by the root when the node is added, cleared when it is removed.
    void setManager(QebDirectMonitoringManager* newManager) { manager = newManager; }
    QebDirectMonitoringManager* getManager() const { return manager; }

protected:
    // Registers a connection on one of the node's lists: the node starts at
    // gain 0, so the connection gains a zero on its path.
    static void registerConnection(std::vector<QebDirectMonitoringConnection*>& list,
                                   QebDirectMonitoringConnection* connection);
    static void pruneList(std::vector<QebDirectMonitoringConnection*>& list);
    static void releaseList(std::vector<QebDirectMonitoringConnection*>& list);
    // Carries a gain change from `oldGain` to `newGain` into the list's
    // connections and their matrix cells.
    void applyGain(std::vector<QebDirectMonitoringConnection*>& list, float oldGain, float newGain);
    // Takes the list's connections to outputs outside the targets out of
    // their cells and leaves them unrouted.
    void unrouteStale(std::vector<QebDirectMonitoringConnection*>& list);
    // Each kind passes its lists to `unrouteStale`.
    virtual void unrouteStaleConnections() = 0;

private:
    QebDirectMonitoringManager* manager = nullptr;
    std::vector<QebDirectMonitoringTarget*> targets;
    int32 inputSpeakers = 0;
    int32 outputSpeakers = 0;
};

class QebDirectMonitoringGainNode : public QebDirectMonitoringNode
{
    CM_DECLARE_CLASS_IDENTITY(QebDirectMonitoringGainNode, QebDirectMonitoringNode)

public:
    QebDirectMonitoringGainNode() = default;
    ~QebDirectMonitoringGainNode() override { releaseList(connections); }

    void process(const ASpeakerArrangement& outArrangement, const ASpeakerArrangement& inArrangement,
                 const QebDirectMonitoringStreams& inStreams, QebDirectMonitoringStreams& outStreams) override;
    void prune() override { pruneList(connections); }

    void setGain(float newGain);
    float getGain() const { return gain; }
    void addRoute(QebDirectMonitoringConnection* connection, int32 side) override;
    void dropRoutes() override { releaseList(connections); }
    int32 countConnections() const { return static_cast<int32>(connections.size()); }
    QebDirectMonitoringConnection* getConnection(int32 index) const
    {
        return connections[static_cast<std::size_t>(index)];
    }

protected:
    void unrouteStaleConnections() override { unrouteStale(connections); }

private:
    std::vector<QebDirectMonitoringConnection*> connections;
    float gain = 0.0f;
};

class QebDirectMonitoringPannerNode : public QebDirectMonitoringNode
{
    CM_DECLARE_CLASS_IDENTITY(QebDirectMonitoringPannerNode, QebDirectMonitoringNode)

public:
    virtual void setGains(float left, float right) = 0;
};

class QebDirectMonitoringMonoBalanceNode : public QebDirectMonitoringPannerNode
{
    CM_DECLARE_CLASS_IDENTITY(QebDirectMonitoringMonoBalanceNode, QebDirectMonitoringPannerNode)

public:
    QebDirectMonitoringMonoBalanceNode() = default;
    ~QebDirectMonitoringMonoBalanceNode() override;

    void process(const ASpeakerArrangement& outArrangement, const ASpeakerArrangement& inArrangement,
                 const QebDirectMonitoringStreams& inStreams, QebDirectMonitoringStreams& outStreams) override;
    void prune() override;
    void setGains(float left, float right) override;
    void addRoute(QebDirectMonitoringConnection* connection, int32 side) override;
    void dropRoutes() override
    {
        releaseList(leftConnections);
        releaseList(rightConnections);
    }
    float getLeftGain() const { return leftGain; }
    float getRightGain() const { return rightGain; }

protected:
    void unrouteStaleConnections() override
    {
        unrouteStale(leftConnections);
        unrouteStale(rightConnections);
    }

    std::vector<QebDirectMonitoringConnection*> leftConnections;
    std::vector<QebDirectMonitoringConnection*> rightConnections;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
};

class QebDirectMonitoringStereoBalanceNode : public QebDirectMonitoringMonoBalanceNode
{
    CM_DECLARE_CLASS_IDENTITY(QebDirectMonitoringStereoBalanceNode, QebDirectMonitoringMonoBalanceNode)

public:
    void process(const ASpeakerArrangement& outArrangement, const ASpeakerArrangement& inArrangement,
                 const QebDirectMonitoringStreams& inStreams, QebDirectMonitoringStreams& outStreams) override;
};
