#pragma once
// A value that stands for another one: it answers the target's number, range,
// enabled state and text, passes edits on, and tells its own dependents when
// the target changes. Without a target it is an empty on/off value. The
// target is not held; the proxy forgets it when the target goes.

#include "base/values/uvalue.h"

class UValueProxy : public UValue
{
    CM_DECLARE_CLASS_NO_RECORD(UValueProxy, UValue)

    UValueProxy() = default;
    // A copy points at no target: the dependency is the original's.
    UValueProxy(const UValueProxy& other) : UValue(other) {}
    ~UValueProxy() override { setTarget(nullptr); }

    void setTarget(UValue* value);
    UValue* getTarget() const { return target; }
    void setTag(int32 tag) override { setFormatter(getOwner(), tag, false); }

    void setValue(int32 number) override;
    int32 getValue() const override;
    int32 getMin() const override;
    int32 getMax() const override;
    void toString(Veltraxon::String& out) const override;
    void fromString(const char16* text) override;
    bool isTargetEnabled() const;

    void update(CmObject* sender, int32 code) override;
    using UValue::update;

private:
    UValue* target = nullptr;
};
