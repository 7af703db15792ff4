#pragma once
// The program's global root key, which the editors and the transport's root
// key field share: one key for all projects, 65535 while unset; setting
// another key tells the holder's dependents (code kChanged). Root key values
// count none as -1: getKey and setKey speak their terms.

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
    // -1 while unset, else the key.
    int32 getKey() const { return rootKey == kUnset ? -1 : rootKey; }
    // Below 0 unsets.
    void setKey(int32 key) { setRootKey(key < 0 ? kUnset : static_cast<uint16>(key)); }

private:
    uint16 rootKey = kUnset;
};
