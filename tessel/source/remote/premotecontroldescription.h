#pragma once
// A remote object as the item views list and show it: one control of the
// context remote's table, held alive while the object exists.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class PUniRemoteControlEntry;
struct UniControlData;

class PRemoteControlDescription : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteControlDescription, CmObject)
    FClass* classInfo() const override { return &PRemoteControlDescription::classRecord; }
    static FClass classRecord;
    CmObject* clone() const override { return new PRemoteControlDescription(control); }

    // Retains the control (none allowed).
    explicit PRemoteControlDescription(PUniRemoteControlEntry* control = nullptr);
    PRemoteControlDescription(const PRemoteControlDescription&) = delete;
    PRemoteControlDescription& operator=(const PRemoteControlDescription&) = delete;
    ~PRemoteControlDescription() override;

    PUniRemoteControlEntry* getControl() const { return control; }
    UniControlData* getControlData() const;
    // Empty without a control.
    Veltraxon::String getName() const;
    void setName(const char8* name);
    bool isRelative() const;
    // 1 sets, 0 clears; anything else changes nothing.
    void setRelative(int32 state);
    // Sorted by name; none sorts first.
    int32 compare(const CmObject* other) const override;

private:
    PUniRemoteControlEntry* control = nullptr;
};
