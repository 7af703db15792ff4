#pragma once
// The preset pool, standing in until the values and commands layer exists: the
// program's lists of stored presets, each found by an identifier text. A list
// (FPresetList) holds named entries, each with the stored object (held) and
// whether the user may remove it, and named sub-lists. Finding a list either
// takes an existing one only or makes it when missing. GUI thread only.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

#include <vector>

class FPresetList : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FPresetList, CmObject)

    FPresetList(const char8* id, const char16* name);
    FPresetList(const FPresetList&) = delete;
    FPresetList& operator=(const FPresetList&) = delete;
    ~FPresetList() override;
    CmObject* clone() const override { return nullptr; }

    const FString& getID() const { return id; }
    const FString& getName() const { return name; }

    // ----- Entries -----
    int32 countPresets() const { return static_cast<int32>(entries.size()); }
    // Null out of range; valid while the entry is unchanged.
    const char16* getPresetName(int32 index) const;
    // The stored object (no reference added); null out of range.
    CmObject* getPresetObject(int32 index) const;
    bool isRemovable(int32 index) const;
    // Appends an entry; takes over the caller's reference to the object. False
    // (the object released) for a null object.
    bool addPreset(const char16* presetName, CmObject* object, bool removable);
    // Removes (and releases) an entry the user may remove; false otherwise.
    bool removePreset(int32 index);

    // ----- Sub-lists (owned) -----
    int32 countSubLists() const { return static_cast<int32>(subLists.size()); }
    FPresetList* getSubList(int32 index) const;
    // A new empty sub-list at the end.
    FPresetList* addSubList(const char16* listName);

private:
    struct Entry
    {
        FString name;
        CmObject* object;
        bool removable;
    };

    FString id;
    FString name;
    std::vector<Entry> entries;
    std::vector<FPresetList*> subLists;
};

class FPresetPool
{
public:
    // Lookup modes of findList.
    static constexpr int32 kCreate = 1;   // make the list when it is missing
    static constexpr int32 kExisting = 2; // existing lists only

    static FPresetPool& instance();

    // The list with the identifier (exact text); null when missing and not made.
    FPresetList* findList(const char8* id, int32 mode);
    // Removes (and releases) the list; false when there is none.
    bool removeList(const char8* id);
    int32 countLists() const { return static_cast<int32>(lists.size()); }

private:
    FPresetPool() = default;
    ~FPresetPool();
    FPresetPool(const FPresetPool&) = delete;
    FPresetPool& operator=(const FPresetPool&) = delete;

    std::vector<FPresetList*> lists;
};
