#pragma once
// The play order's range values until the play order exists: a device built
// from a project that answers the values it holds by name. The stand-in
// holds none, so every name goes on to the window's other sources.

#include "base/object/cmobject.h"

class MRoot;
class UValue;
class UValueContainer;

class PPlayRangeValueDevice : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PPlayRangeValueDevice, CmObject)

    // The project's values (`root` not held).
    explicit PPlayRangeValueDevice(MRoot* root);
    PPlayRangeValueDevice(const PPlayRangeValueDevice&) = delete;
    PPlayRangeValueDevice& operator=(const PPlayRangeValueDevice&) = delete;
    ~PPlayRangeValueDevice() override;
    CmObject* clone() const override { return nullptr; }

    MRoot* getRoot() const { return root; }
    void setRoot(MRoot* newRoot) { root = newRoot; }
    // Null for a name it does not hold.
    UValue* findValue(const char8* name);
    UValueContainer* getValues() const { return values; }

private:
    MRoot* root = nullptr;
    UValueContainer* values = nullptr;
};
