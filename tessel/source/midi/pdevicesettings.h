#pragma once
// A device's own settings: values in the defaults pool under the group of the
// device's name.

#include "base/object/ftypes.h"
#include "base/strings/fstring.h"

class CmObject;
class FNode;

class PDeviceSettings
{
public:
    // The stored integer, else `fallback`.
    static int32 getInt(const FNode& device, const char8* key, int32 fallback = 0);
    // An object of the class (any class for null); no reference added.
    static CmObject* getObject(const FNode& device, const char8* key, const char8* className = nullptr);
    static bool setInt(const FNode& device, const char8* key, int32 value);
    // Takes over the caller's reference; null removes the key.
    static bool setObject(const FNode& device, const char8* key, CmObject* object);
    // Texts, for port names: empty when missing.
    static FString getText(const FNode& device, const char8* key);
    static bool setText(const FNode& device, const char8* key, const char8* text);
};
