#pragma once
// The value by which a channel names a bus (its input and output bus
// selectors, a slot's output bus): a bus identifier, 0 for no bus. The bus
// itself is looked up through the mixer's resolver when asked, so a bus that
// went away simply answers null. Change notice 1 tells the owner to read the
// bus again, whether the identifier changed or the bus did.

#include "base/object/cmobject.h"

class QebOpBus;

class QEBBusValue : public CmObject
{
    CM_DECLARE_CLASS(QEBBusValue, CmObject)

    static constexpr int32 kBusChanged = 1;

    // What turns an identifier into a bus. The mixer device installs the
    // program's own at start-up; a resolver set here (tests set theirs) takes
    // its place until it is set back to null.
    using Resolver = QebOpBus* (*)(int32 busId);
    static void setResolver(Resolver resolver);
    static void setDefaultResolver(Resolver resolver);

    explicit QEBBusValue(int32 busId = 0) : busId(busId) {}
    QEBBusValue(const QEBBusValue& other) = default;

    int32 getBusId() const { return busId; }
    // With `notify`, dependents hear notice 1 when the identifier changes.
    void setBusId(int32 id, bool notify = true);
    // The bus named, or null (no bus, no resolver, or the bus is gone).
    QebOpBus* getBus() const;
    // Notice 1 without a new identifier: the bus behind it changed.
    void touch();

private:
    int32 busId = 0;
};
