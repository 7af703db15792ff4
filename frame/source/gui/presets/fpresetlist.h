#pragma once
// Preset lists: named, ordered collections of presets of one kind with nested
// sub-lists. Three kinds share one interface:
//   0 FPresetList         held in memory; the pool stores all of them in one file;
//   1 FPresetListOwnFile  the same, stored by the pool in a file of its own;
//   2 FFilePresetList     a folder on disk: each preset one XML preset file,
//                         each sub-folder a sub-list; read on first use, every
//                         change goes straight to the files.
// Entries are FPreset records. Factory presets cannot be modified; user presets
// can be renamed, overwritten and removed. Names compare exactly, by 16-bit
// code unit. GUI thread only.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

#include <vector>

class CmContainer;
class FFileType;
class FNPath;
class FPresetPool;

class FPreset : public CmObject
{
    CM_DECLARE_CLASS(FPreset, CmObject)

    static constexpr uint32 kModifiable = 1 << 0;
    static constexpr uint32 kRenamed = 1 << 1;

    FPreset() = default;
    // Takes over the caller's reference to the object; a user preset.
    FPreset(CmObject* object, const char16* name);
    // Same name and flags; the object is shared and retained.
    FPreset(const FPreset& other);
    FPreset& operator=(const FPreset&) = delete;
    ~FPreset() override;

    // By exact name.
    int32 compare(const CmObject* other) const override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    const FString& getName() const { return name; }
    // Only a modifiable preset takes a name (and is marked renamed).
    void setName(const char16* newName);
    CmObject* getObject() const { return object; }
    // Takes over the caller's reference.
    void setObject(CmObject* newObject);
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 newFlags) { flags = newFlags; }
    bool isModifiable() const { return (flags & kModifiable) != 0; }

private:
    FString name;
    CmObject* object = nullptr;
    uint32 flags = 0;
};

class FPresetList : public CmObject
{
    CM_DECLARE_CLASS(FPresetList, CmObject)

    FPresetList() = default;
    explicit FPresetList(const Veltraxon::ConstString& name);
    // Copies of both arrays: new records sharing the objects.
    FPresetList(const FPresetList& other);
    FPresetList& operator=(const FPresetList&) = delete;
    ~FPresetList() override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // ----- The list operations (index 0-based; out of range answers 0, false
    // or none) -----
    virtual int32 count();
    virtual const char16* getName(int32 index);
    // Kinds 0 and 1 lend the object; kind 2 reads the preset file and answers
    // a new object with a reference for the caller.
    virtual CmObject* getObject(int32 index);
    virtual bool rename(int32 index, const char16* newName);
    virtual bool isModifiable(int32 index);
    virtual bool isRenamed(int32 index);
    virtual void clearRenamed(int32 index);
    // Takes over the caller's reference to the object. Inserted at index, or
    // appended for -1; answers the new entry's index, -1 when refused.
    virtual int32 addPreset(CmObject* object, const char16* name, bool modifiable, int32 index = -1);
    virtual bool remove(int32 index);
    // Removes every factory preset; true when any went.
    virtual bool removeFixedPresets();
    virtual bool collectObjects(CmContainer& container);
    virtual void addUse() {}
    virtual void releaseUse() {}
    virtual int32 subListCount();
    virtual FPresetList* subListAt(int32 index);
    virtual FPresetList* findSubList(const char16* name);
    virtual FPresetList* addSubList(const char16* name);
    virtual int32 kind() const { return 0; }

    // The names callers of the older interface use.
    bool isRemovable(int32 index) { return isModifiable(index); }
    int32 countSubLists() { return subListCount(); }
    FPresetList* getSubList(int32 index) { return subListAt(index); }

    // The list's name: its identity in the pool.
    const FString& getName() const { return name; }
    bool hasName(const Veltraxon::ConstString& other) const;
    // Removes every preset and sub-list.
    void clear();
    // Moves the presets and sub-lists of another list into this one; sub-lists
    // of the same name are merged.
    void merge(FPresetList& source);
    // Whether `from` is `target` or holds it, at any depth: a preset through
    // its value, a list through its presets and sub-lists.
    static bool reaches(const CmObject* from, const CmObject* target);

protected:
    FPreset* presetAt(int32 index) const;
    void sortPresets();

    FString name;
    // Each holds one reference.
    std::vector<FPreset*> presets;
    std::vector<FPresetList*> subLists;
};

class FPresetListOwnFile : public FPresetList
{
    CM_DECLARE_CLASS(FPresetListOwnFile, FPresetList)

    FPresetListOwnFile() = default;
    explicit FPresetListOwnFile(const Veltraxon::ConstString& name) : FPresetList(name) {}
    FPresetListOwnFile(const FPresetListOwnFile& other) = default;

    // Always true: the list's file is written even without user presets, so
    // that removing the last one is saved as well.
    bool storeAttributes(FAttributes& attributes) override;
    int32 kind() const override { return 1; }
};

class FFilePresetList : public FPresetList
{
    CM_DECLARE_CLASS(FFilePresetList, FPresetList)

    // No folder: nothing to read.
    FFilePresetList();
    // Takes over the caller's reference to the folder; the name is its leaf.
    // Without a stem the name with every space replaced by "_" is used.
    FFilePresetList(FNPath* folder, const char8* tagStem);
    FFilePresetList(FNPath* folder, const FString& tagStem);
    FFilePresetList(const FFilePresetList& other);
    FFilePresetList& operator=(const FFilePresetList&) = delete;
    ~FFilePresetList() override;

    int32 count() override;
    const char16* getName(int32 index) override;
    CmObject* getObject(int32 index) override;
    bool rename(int32 index, const char16* newName) override;
    bool isModifiable(int32 index) override;
    bool isRenamed(int32 index) override;
    void clearRenamed(int32 index) override;
    // Writes a new preset file; the index is ignored (the list stays sorted).
    int32 addPreset(CmObject* object, const char16* name, bool modifiable, int32 index = -1) override;
    bool remove(int32 index) override;
    bool collectObjects(CmContainer& container) override;
    void addUse() override;
    void releaseUse() override;
    int32 subListCount() override;
    FPresetList* subListAt(int32 index) override;
    FPresetList* findSubList(const char16* name) override;
    FPresetList* addSubList(const char16* name) override;
    int32 kind() const override { return 2; }
    using FPresetList::getName;

    const FNPath* getFolder() const { return folder; }
    const FString& getTagStem() const { return tagStem; }
    bool isScanned() const { return scanned; }
    // The root element of the preset files: the stem followed by "Preset".
    FString rootElement() const;

    // "Veltraxon Preset File", extension "xml": the preset files and the pool's file.
    static const FFileType& getPresetFileType();
    // Whether a preset name can become a file name in the folder: not empty,
    // no "/" and not "." or "..".
    static bool isUsableName(const char16* name);

    // The pool whose file lists hold this list (not held); releaseUse takes
    // the list out of it when the last user leaves.
    void setPool(FPresetPool* owner) { pool = owner; }

private:
    void scan();

    FPresetPool* pool = nullptr;
    FNPath* folder = nullptr;
    FString tagStem;
    bool scanned = true;
};
