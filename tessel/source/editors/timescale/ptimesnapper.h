#pragma once
// PTimeSnapper, the small base of the editors' snapper: times snap to the
// step chosen in the time scale's snap value, pixels only while the editor's
// snap switch is on. The editors' snapper derives from it and adds its
// offsets.

#include "base/object/cmobject.h"

class PTimeEditController;
class PTimeScale;
class TTime;

class PTimeSnapper : public CmObject
{
public:
    const char* className() const override { return "PTimeSnapper"; }
    bool isTypeOf(const char* name) const override { return name && std::strcmp(name, "PTimeSnapper") == 0; }
    bool isA(const char* name) const override { return isTypeOf(name) || CmObject::isA(name); }

    // `owner` is the editor's controller, or an object (a time view) that
    // leads to it; not held.
    explicit PTimeSnapper(CmObject* owner) : owner(owner) {}
    PTimeSnapper(const PTimeSnapper& other) = default;

    // ----- Virtual operations, in slot order -----
    virtual bool snapTime(TTime& time, int32 flags, int32 direction);
    virtual bool snapPixel(int32& pixel, int32 flags);
    virtual bool skipsPixelSnap() { return false; }
    virtual bool isGlobalSwitchOn() { return false; }
    virtual void setOffset(TTime& offset) = 0;
    virtual void clearOffset() = 0;
    virtual CmObject* reservedQuery() { return nullptr; }

    CmObject* getOwner() const { return owner; }
    PTimeEditController* getController() const;
    PTimeScale* getTimeScale() const;

private:
    CmObject* owner = nullptr;
};
