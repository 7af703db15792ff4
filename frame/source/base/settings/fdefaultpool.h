#pragma once
// The defaults pool: named groups of settings, each group with a version
// number. This is the in-memory core that the component registry and the module
// cache use; reading and writing "Defaults.xml" belongs to the archive layer.
//
// Group names and keys are compared exactly. Texts are kept as the caller
// gave them and converted on request.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <vector>

// One settings group.
class FDefaults : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FDefaults, CmObject)

    FDefaults(const char* name, int32 version);

    const Veltraxon::String& getName() const { return name; }
    int32 getVersion() const { return version; }

    // 0 when missing.
    int32 getInt(const char* key) const;
    // False, `value` untouched, when missing or not an integer.
    bool getInt(const char* key, int32& value) const;
    bool setInt(const char* key, int32 value);

    // 16-bit text or null (an 8-bit entry is widened through the system code page).
    const char16* getString(const char* key) const { return getWideString(key); }
    const char16* getWideString(const char* key) const;
    // 8-bit text or null.
    const char* getString8(const char* key) const;
    // The text is copied; a null text stores the empty text.
    bool setString8(const char* key, const char* text);
    bool setWideString(const char* key, const char16* text);

    bool isEmpty() const { return entries.empty(); }

private:
    struct Entry
    {
        Veltraxon::String key;
        bool isText = false;
        int64 number = 0;
        // Asking for the other width converts it in place.
        mutable Veltraxon::String text;
    };
    const Entry* find(const char* key) const;
    Entry& findOrAdd(const char* key);

    Veltraxon::String name;
    int32 version;
    std::vector<Entry> entries;
};

class FDefaultPool
{
public:
    // The program-wide pool, made on first use and destroyed at exit.
    static FDefaultPool* instance();

    // The group of that name. A group of that name with another version is
    // replaced by a new empty one when `create` is set; without `create`, null.
    FDefaults* getDefaults(const char* name, int32 version = 0, bool create = true);
    // Removes the group with exactly this name and version.
    void removeDefaults(const char* name, int32 version = 0);

    // (group, key) accessors on version 0 groups, creating the group.
    bool setInt(const char* group, const char* key, int32 value);
    // False, `value` untouched, when missing.
    bool getInt(const char* group, const char* key, int32& value);

    FDefaultPool() = default;
    ~FDefaultPool();
    FDefaultPool(const FDefaultPool&) = delete;
    FDefaultPool& operator=(const FDefaultPool&) = delete;

private:
    std::vector<FDefaults*> groups;
};
