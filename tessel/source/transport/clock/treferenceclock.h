#pragma once
// Veltraxon::IRefClock maps the transport's running time to the time of the
// clock that drives it. The audio engine installs its process timer while it
// runs; otherwise the global transport keeps a TReferenceClock, which maps by
// a plain offset: one pair of clock time and transport time, set at each
// start, with slope 1.
//
// The pair is written on the timer thread and read from any thread, so it is
// published as a whole (a sequence count around the two values): a reader
// never combines the clock time of one start with the transport time of
// another.

#include "base/object/cmobject.h"
#include "base/threads/flock.h"

#include <atomic>

namespace Veltraxon
{

class IRefClock : public FUnknown
{
public:
    virtual tresult setReference(double clockTime, double transportTime) = 0;
    virtual double toTransportTime(double clockTime) = 0;
    virtual double toClockTime(double transportTime) = 0;

    // 166A7AC9-D94A4E9F-B2BCD30E-FD5E1B13
    static const FUID iid;

protected:
    ~IRefClock() = default;
};

} // namespace Veltraxon

class TReferenceClock : public CmObject, public Veltraxon::IRefClock
{
    CM_DECLARE_CLASS(TReferenceClock, CmObject)

    // Both references 0: the identity.
    TReferenceClock() = default;
    TReferenceClock(const TReferenceClock& other);
    TReferenceClock& operator=(const TReferenceClock&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult setReference(double clockTime, double transportTime) override;
    // clockTime - clock reference + transport reference.
    double toTransportTime(double clockTime) override;
    // transportTime - transport reference + clock reference.
    double toClockTime(double transportTime) override;

private:
    void read(double& clock, double& transport) const;

    FLock writeLock{"TReferenceClock"};
    std::atomic<uint32> sequence{0};
    std::atomic<double> clockReference{0.0};
    std::atomic<double> transportReference{0.0};
};
