#pragma once
// Direct monitoring: the audio hardware routes its inputs to its outputs by
// itself, at gains that follow the mixer's channels.
//
// QebDirectMonitoringRoot holds the nodes the channels build (see
// qebdirectmonitoringnode.h) and the manager. The manager keeps the matrix of
// route gains and sends every change to the driver component. It also times
// the hand-over between a channel's software monitoring and the hardware
// routes, so that the listener hears neither a gap nor both at once: changes
// pass from pending to timed to applied in the transport timer thread's
// wake-up every 0.1 s. Gain changes go to the hardware at once while nothing
// waits, so fader moves need no wake-up.
//
// Threads: channels call on the GUI thread, the wake-up comes on the
// transport's timer thread; the manager's lock guards the matrix, the queues,
// the counters and `disabled`. The wake-up runs under the transport's tick
// lock, so the registration is made and ended outside the manager's lock.

#include "audio/monitoring/imonitoringtarget.h"
#include "base/object/cmobject.h"
#include "base/threads/flock.h"
#include "transport/transport/tgtransport.h"

#include <atomic>
#include <deque>
#include <vector>

class QebDirectMonitoringNode;

namespace Veltraxon::Drosk
{
class IDeviceManager;
class IPort;
} // namespace Veltraxon::Drosk

// One reference to an interface, for values kept in queues.
template <class T>
class QebUnknownRef
{
public:
    explicit QebUnknownRef(T* object = nullptr) : object(object)
    {
        if (object) object->addRef();
    }
    QebUnknownRef(const QebUnknownRef& other) : QebUnknownRef(other.object) {}
    QebUnknownRef& operator=(const QebUnknownRef& other)
    {
        if (other.object) other.object->addRef();
        if (object) object->release();
        object = other.object;
        return *this;
    }
    ~QebUnknownRef()
    {
        if (object) object->release();
    }
    T* get() const { return object; }
    T* operator->() const { return object; }

private:
    T* object;
};

class QebDirectMonitoringMatrix : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QebDirectMonitoringMatrix, CmObject)

public:
    // Holds one reference to each port; every gain starts at 0.
    QebDirectMonitoringMatrix(const std::vector<Veltraxon::Drosk::IPort*>& outputs,
                              const std::vector<Veltraxon::Drosk::IPort*>& inputs);
    ~QebDirectMonitoringMatrix() override;
    QebDirectMonitoringMatrix(const QebDirectMonitoringMatrix&) = delete;
    QebDirectMonitoringMatrix& operator=(const QebDirectMonitoringMatrix&) = delete;
    CmObject* clone() const override { return nullptr; }

    // Ports are found by identity; a pair outside the matrix is not stored
    // and reads as 0.
    void set(Veltraxon::Drosk::IPort* outputPort, Veltraxon::Drosk::IPort* inputPort, float gain);
    float get(Veltraxon::Drosk::IPort* outputPort, Veltraxon::Drosk::IPort* inputPort) const;

    int32 countOutputs() const { return static_cast<int32>(outputs.size()); }
    int32 countInputs() const { return static_cast<int32>(inputs.size()); }
    Veltraxon::Drosk::IPort* getOutput(int32 index) const { return outputs[static_cast<std::size_t>(index)]; }
    Veltraxon::Drosk::IPort* getInput(int32 index) const { return inputs[static_cast<std::size_t>(index)]; }

private:
    int32 indexOf(const std::vector<Veltraxon::Drosk::IPort*>& list, Veltraxon::Drosk::IPort* port) const;

    std::vector<Veltraxon::Drosk::IPort*> outputs;
    std::vector<Veltraxon::Drosk::IPort*> inputs;
    std::vector<float> gains; // output-major
};

struct QebDirectMonitoringUpdate
{
    enum Kind : int32
    {
        kDirectStart = 1,   // the hardware takes monitoring over
        kSoftwareStart = 2, // the engine takes it back
        kGainChange = 3,
    };
    double time = 1.7e308;
    int32 kind = kGainChange;
    QebUnknownRef<Veltraxon::Drosk::IPort> outputPort;
    QebUnknownRef<Veltraxon::Drosk::IPort> inputPort;
    float gain = 0.0f;
};

struct QebNativeMonitoringUpdate
{
    double time = 1.7e308;
    QebUnknownRef<Veltraxon::IMonitoringTarget> target;
    bool direct = false;
};

class QebDirectMonitoringManager : public CmObject, public IWakeup
{
    CM_DECLARE_CLASS_IDENTITY(QebDirectMonitoringManager, CmObject)

public:
    static constexpr double kWakeupInterval = 0.1;
    // Bounds of the hand-over times, seconds after the wake-up.
    static constexpr double kMaxNativeDelay = 10.0;
    static constexpr double kMaxDirectDelay = 60.0;

    // `driver` (not held) receives the routes; null sends nothing.
    explicit QebDirectMonitoringManager(Veltraxon::Drosk::IDeviceManager* driver);
    ~QebDirectMonitoringManager() override;
    QebDirectMonitoringManager(const QebDirectMonitoringManager&) = delete;
    QebDirectMonitoringManager& operator=(const QebDirectMonitoringManager&) = delete;
    CmObject* clone() const override { return nullptr; }

    // The routable ports are the enabled audio ports of the port registry
    // whose driver ports support direct monitoring, outputs first.
    void initialize();
    // The same with the ports given (only those supporting direct monitoring
    // are kept).
    void initialize(const std::vector<Veltraxon::Drosk::IPort*>& outputs,
                    const std::vector<Veltraxon::Drosk::IPort*>& inputs);
    void shutdown();
    void setDisabled(bool disabled);
    // The transport whose timer thread wakes the manager (not held); without
    // a call, the global transport at `initialize`. Null: no wake-ups.
    void useTransport(TGTransport* chosen);

    void setGain(Veltraxon::Drosk::IPort* outputPort, Veltraxon::Drosk::IPort* inputPort, float gain);
    float getGain(Veltraxon::Drosk::IPort* outputPort, Veltraxon::Drosk::IPort* inputPort);
    void switchMonitoring(Veltraxon::IMonitoringTarget* target, bool direct);

    // IWakeup: `now` in seconds of the transport clock.
    void wakeup(int32 id, double now) override;

    // ----- State, for tests -----
    bool isInitialized();
    bool isWaking() const { return task != nullptr; }
    int32 countWakeups() const { return wakeups.load(); }
    float getMatrixGain(Veltraxon::Drosk::IPort* outputPort, Veltraxon::Drosk::IPort* inputPort);
    int32 countPendingUpdates();
    int32 countTimedUpdates();
    int32 countPendingSwitches();
    int32 countTimedSwitches();
    int32 getDirectSwitches();
    int32 getNativeSwitches();
    double getDirectTime();
    double getNativeTime();

private:
    // Under the lock.
    void sendGain(Veltraxon::Drosk::IPort* outputPort, Veltraxon::Drosk::IPort* inputPort, float gain);
    double commit();
    void startWakeups();
    void stopWakeups();

    Veltraxon::Drosk::IDeviceManager* driver;
    FLock lock;
    TTask* task = nullptr; // the wake-up registration (GUI thread)
    TGTransport* transport = nullptr;
    TGTransport* chosenTransport = nullptr;
    bool transportChosen = false;
    std::atomic<int32> wakeups{0};
    QebDirectMonitoringMatrix* matrix = nullptr;
    int32 directSwitches = 0;
    int32 nativeSwitches = 0;
    double directTime = 0.0;
    double nativeTime = 0.0;
    std::deque<QebDirectMonitoringUpdate> pendingUpdates;
    std::deque<QebDirectMonitoringUpdate> timedUpdates;
    std::deque<QebNativeMonitoringUpdate> pendingSwitches;
    std::deque<QebNativeMonitoringUpdate> timedSwitches;
    bool disabled = false;
};

class QebDirectMonitoringRoot : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QebDirectMonitoringRoot, CmObject)

public:
    // Makes the manager, sending to `driver` (not held).
    explicit QebDirectMonitoringRoot(Veltraxon::Drosk::IDeviceManager* driver);
    ~QebDirectMonitoringRoot() override;
    QebDirectMonitoringRoot(const QebDirectMonitoringRoot&) = delete;
    QebDirectMonitoringRoot& operator=(const QebDirectMonitoringRoot&) = delete;
    CmObject* clone() const override { return nullptr; }

    // Takes a reference and gives the node the manager.
    void addNode(QebDirectMonitoringNode* node);
    void removeNode(QebDirectMonitoringNode* node);
    int32 countNodes() const { return static_cast<int32>(nodes.size()); }
    QebDirectMonitoringManager* getManager() const { return manager; }

private:
    std::vector<QebDirectMonitoringNode*> nodes;
    QebDirectMonitoringManager* manager;
};
