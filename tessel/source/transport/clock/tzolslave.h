#pragma once
// TZolSlave connects one control-surface transport target to the global
// transport: it passes start, stop, locate and cycle jumps on, and while the
// transport runs it reports the position periodically, at the interval the
// target asks for (a target that asks for none gets no reports). It listens
// to the global transport for its whole life.

#include "base/object/cmobject.h"
#include "transport/transport/itransport.h"
#include "transport/transport/tgtransport.h"

// A control-surface transport target, in slot order. The control-surface
// kernel implements it; the slave takes no reference on it.
class IZolTarget
{
public:
    virtual void started() = 0;
    virtual void stopped() = 0;
    virtual void located(double seconds) = 0;
    // Project time, transport (running) time and clock time, in seconds.
    virtual void update(double projectSeconds, double transportSeconds, double clockSeconds) = 0;
    // The running transport jumped back to the cycle start.
    virtual void jumped() = 0;
    // Seconds between updates; 0 for none.
    virtual double getUpdateInterval() = 0;

protected:
    ~IZolTarget() = default;
};

class TZolSlave : public CmObject, public IWakeup, public ITransport
{
    CM_DECLARE_CLASS_IDENTITY(TZolSlave, CmObject)

    // Registers a running-time task when the target asks for updates, then
    // listens to the global transport.
    explicit TZolSlave(IZolTarget* target);
    TZolSlave(const TZolSlave&) = delete;
    TZolSlave& operator=(const TZolSlave&) = delete;
    ~TZolSlave() override;

    // A slave stands for one registration; it is not copied.
    CmObject* clone() const override { return nullptr; }

    bool start() override;
    bool stop() override;
    bool locate(const TTime& position) override;
    bool setLocators(const TTime& /*left*/, const TTime& /*right*/) override { return true; }
    bool cycleJump() override;

    void wakeup(int32 argument, double time) override;

    IZolTarget* getTarget() const { return target; }
    bool hasTask() const { return task != nullptr; }

private:
    IZolTarget* target;
    // The transport the slave registered with.
    TGTransport* transport;
    TTask* task = nullptr;
};
