#pragma once
// The program's global root key until the MIDI editors keep it: one key for
// all projects, 65535 while unset; setting another key tells the holder's
// dependents (code kChanged).

#include "base/object/cmobject.h"

class PRootKeyHolder : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PRootKeyHolder, CmObject)

    static constexpr uint16 kUnset = 65535;
    static constexpr int32 kChanged = 1;

    PRootKeyHolder() = default;
    PRootKeyHolder(const PRootKeyHolder&) = delete;
    PRootKeyHolder& operator=(const PRootKeyHolder&) = delete;
    CmObject* clone() const override { return nullptr; }

    static PRootKeyHolder& instance();

    uint16 getRootKey() const { return rootKey; }
    // The same key again tells nobody.
    void setRootKey(uint16 key);

private:
    uint16 rootKey = kUnset;
};
