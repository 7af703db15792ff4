#pragma once
// TTransport, the broadcaster of transport events. It keeps a list of
// ITransport listeners and passes each event to all of them in registration
// order under one recursive lock, so a listener may call the broadcaster
// again on the same thread. The global transport derives from it; and since
// it is an ITransport itself, a TTransport registered with another relays
// every event to its own listeners and answers the largest latency among
// them.
//
// The list holds plain pointers: listeners register when they are made or
// activated and remove themselves before they go. What a broadcast does with
// listeners added or removed during it is described in TListenerList.

#include "base/object/cmobject.h"
#include "base/threads/flock.h"
#include "transport/transport/itransport.h"
#include "transport/transport/tlistenerlist.h"

class TTransport : public CmObject, public ITransport
{
    CM_DECLARE_CLASS_NO_RECORD(TTransport, CmObject)

    TTransport() = default;
    // The same state and listeners (in the same order), with a lock of its own.
    TTransport(const TTransport& other);
    TTransport& operator=(const TTransport&) = delete;
    ~TTransport() override = default;

    // Broadcasts; each answers true.
    bool start() override;
    bool stop() override;
    bool locate(const TTime& position) override;
    // Stores the state under the lock before the first listener hears it.
    bool setTransportState(int32 state) override;
    bool prepareLocate(const TTime& position) override;
    bool locateDone() override;
    bool setLocators(const TTime& left, const TTime& right) override;
    bool cycleJump() override;
    // One shared time of 0 s here; the global transport answers its position.
    virtual const TTime& getPosition();
    // The largest start latency of the listeners, 0.0 without any.
    double getStartLatency() override;
    // Appends; duplicates are kept. False for null.
    virtual bool addListener(ITransport* listener);
    // Removes the first entry of the pointer; a pointer not listed is ignored.
    virtual bool removeListener(ITransport* listener);

    int32 countListeners();
    // For objects that must change their own state in step with the
    // listeners (the global time transformer takes it before its own lock).
    FLock& getListenerLock() { return listenerLock; }

protected:
    template <class Call>
    bool broadcast(Call call)
    {
        FGuard guard(listenerLock);
        listeners.forEach(call);
        return true;
    }

    FLock listenerLock{"TTransport listeners"};

private:
    TListenerList<ITransport> listeners;
};
