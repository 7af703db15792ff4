#pragma once
// IEditUnit, the editing object of one track as the track list holds it: the
// track view in the normal edit state, the in-track editor in edit state 1.
// The entry of the track keeps one reference through this interface and lets
// the unit store and restore its own state beside the entry's. The base
// answers of activate, storeState and restoreState do nothing (false).
//
// Slot order is fixed: the time-view operations that the event area forwards
// are appended after these.

#include "base/object/funknown.h"

class FAttributes;

namespace Veltraxon
{

class IEditUnit : public FUnknown
{
public:
    // Retain and release are the FUnknown reference count (addRef, release).
    virtual void activate(bool /*state*/) {}
    virtual bool storeState(FAttributes& /*attributes*/) { return false; }
    virtual bool restoreState(FAttributes& /*attributes*/) { return false; }

    static const FUID iid;

protected:
    ~IEditUnit() = default;
};

} // namespace Veltraxon

using Veltraxon::IEditUnit;
