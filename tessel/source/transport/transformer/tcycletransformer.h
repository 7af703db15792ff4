#pragma once
// TCycleTransformer, the inner transformer the transport installs when its
// clock starts. At each re-base it takes the transport's locators, running
// time, position and cycle switch; its mode then decides the mapping: 0 a
// constant offset, 1 a loop between the left and the right locator, 2
// reversed locators (the range from the right to the left locator is
// skipped). Locators within 0.05 s of each other never loop.
//
// It is called through the global transformer, whose lock guards it.

#include "base/object/cmobject.h"
#include "base/threads/frwlock.h"
#include "transport/time/ttime.h"
#include "transport/transformer/ieternaltransformer.h"

class TCycleTransformer : public CmObject, public IEternalTransformer
{
    CM_DECLARE_CLASS(TCycleTransformer, CmObject)

    enum Mode : int32
    {
        kNoCycle = 0,
        kLoop = 1,
        kReversed = 2,
    };

    TCycleTransformer() = default;
    TCycleTransformer(const TCycleTransformer& other);
    TCycleTransformer& operator=(const TCycleTransformer&) = delete;

    // Also answers IEternalTransformer.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    tresult reset(bool force) override;
    int32 getChangeCount() override { return changeCount; }
    bool getSlices(double from, double to, const TTimeDomain& domain, TProjectSlices& slices) override;
    double toProjectTime(double time, const TTimeDomain& domain) override;
    tresult locateTo(TTime& /*time*/) override { return Veltraxon::kResultOk; }
    tresult boundaryReached() override { return Veltraxon::kResultOk; }
    double getStartTime(const TTimeDomain& /*domain*/) override { return 0.0; }
    double getEndTime(const TTimeDomain& /*domain*/) override { return -1.0; }
    tresult cursorMoved(TTime& /*time*/) override { return Veltraxon::kResultOk; }
    tresult fromProjectTime(TTime& /*time*/) override { return Veltraxon::kResultOk; }
    bool advance() override { return false; }

    int32 getMode() const { return mode; }
    // The transformer loops (mode 1 or 2).
    bool isCycleEnabled() const { return mode != kNoCycle; }

    // The state a re-base takes from the transport; public so that the
    // mapping can be set up without a transport.
    struct Base
    {
        TTime left;
        TTime right;
        double runningTime = 0.0;
        double position = 0.0;
        bool cycleOn = false;
    };
    void reset(const Base& base, bool force);

private:
    int32 mode = kNoCycle;
    bool cycleOn = false;
    TTime left;
    TTime right;
    TTime resetPosition;
    TTime offset;
    int32 changeCount = 0;
    FRwLock lock{"CycleTransformerLock"};
};
