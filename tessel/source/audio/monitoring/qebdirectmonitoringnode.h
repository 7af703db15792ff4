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
    CmObject* clone() const override { return nullptr; }

    virtual void process(const ASpeakerArrangement& outArrangement, const ASpeakerArrangement& inArrangement,
                         const QebDirectMonitoringStreams& inStreams, QebDirectMonitoringStreams& outStreams) = 0;
    // Drops connections that reached no output.
    virtual void prune() = 0;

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

private:
    QebDirectMonitoringManager* manager = nullptr;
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
    int32 countConnections() const { return static_cast<int32>(connections.size()); }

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
    float getLeftGain() const { return leftGain; }
    float getRightGain() const { return rightGain; }

protected:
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
