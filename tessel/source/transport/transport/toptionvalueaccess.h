#pragma once
// How the global transport touches option values of the transport device.
// It clears "prerolling" on every punch in and out, announces a change of
// "timeFormat" and refreshes "timeFormat2" (sets it to its own value) when the
// sample rate or the pull factor changes. The device answers these values as
// Veltraxon::IValue2 (ITransportDevice2::getOptionValue); the transport
// device, which hands the values out, installs this table of four operations
// on them at its start-up, each the value's own. Until a table is installed
// the transport does not ask the device for the values at all, so no
// reference it cannot release is taken.

#include "base/object/ftypes.h"

#include <atomic>

namespace Veltraxon
{
class IValue2;
}

struct TOptionValueAccess
{
    void (*setValue)(Veltraxon::IValue2* value, int32 number) = nullptr;
    int32 (*getValue)(Veltraxon::IValue2* value) = nullptr;
    // Tells the value's dependents `code`.
    void (*announce)(Veltraxon::IValue2* value, int32 code) = nullptr;
    // Gives back the reference getOptionValue handed out.
    void (*release)(Veltraxon::IValue2* value) = nullptr;

    bool isComplete() const { return setValue && getValue && announce && release; }

    // The table must stay valid while installed; null removes it.
    static void install(const TOptionValueAccess* table);
    static const TOptionValueAccess* get() { return installed.load(); }

private:
    static inline std::atomic<const TOptionValueAccess*> installed{nullptr};
};
