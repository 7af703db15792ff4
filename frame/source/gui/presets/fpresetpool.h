#pragma once
// The preset pool: the one place the program keeps its preset lists. Code that
// offers presets asks the pool for a list by name and kind and the pool makes
// it on first request. At start-up the pool reads the user's "Presets" folder
// (seeded from the application's factory "Presets" folder on first run, or
// converted from the legacy "Presets2.bin"); whenever the settings are saved
// it writes them back. Lists in memory (kind 0) go together into
// "RAMPresets.xml", each list with a file of its own (kind 1) into
// "<name>.pxml"; folder-backed lists (kind 2) write their preset files
// themselves.
//
// Saving never costs the last good copy: each file is written under a
// temporary name and renamed over the old one only once it is complete. A
// pool file that cannot be read is set aside as "RAMPresets.unreadable.xml"
// rather than overwritten by the next save. GUI thread only.

#include "gui/presets/fpresetlist.h"

#include <vector>

class FNPath;

class FPresetPool : public CmObject
{
    CM_DECLARE_CLASS(FPresetPool, CmObject)

    // Modes of findList: a kind-0 list, a kind-1 list (an existing list of
    // either kind answers both), and from kFolder on the folder-backed list.
    static constexpr int32 kCreate = 0;
    static constexpr int32 kOwnFile = 1;
    static constexpr int32 kFolder = 2;

    using LoadedHook = void (*)();

    FPresetPool() = default;
    // Copies of both lists of lists.
    FPresetPool(const FPresetPool& other);
    FPresetPool& operator=(const FPresetPool&) = delete;
    ~FPresetPool() override;

    // The program's pool.
    static FPresetPool& instance();

    bool readBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // The list of kind 0 or 1 of that exact name, made (of kind 1 with
    // ownFile) when missing. Borrowed; never null.
    FPresetList* getList(const Veltraxon::ConstString& name, bool ownFile);
    // Modes 0 and 1: getList, borrowed. kFolder and above: the folder-backed
    // list <base>/"Presets"/<name> (base: the user's settings folder unless
    // given), with one use for the caller, who ends it with releaseUse.
    FPresetList* findList(const Veltraxon::ConstString& name, int32 mode, const FNPath* baseFolder = nullptr);
    // The list of kind 0 or 1 of that name, or null: makes nothing.
    FPresetList* findExistingList(const Veltraxon::ConstString& name) const;
    // Removes (and releases) a list of kind 0 or 1; false when there is none.
    bool removeList(const Veltraxon::ConstString& name);
    // Takes a folder-backed list out of the lists in use.
    void removeFileList(FPresetList* list);

    int32 countLists() const { return static_cast<int32>(lists.size()); }
    FPresetList* listAt(int32 index) const;
    int32 countFileLists() const { return static_cast<int32>(fileLists.size()); }

    // Hooks run, in the order added, after every start-up load.
    static void addLoadedHook(LoadedHook hook);
    static void runLoadedHooks();

    // Reads "RAMPresets.xml" and every "pxml" file of the folder; true when
    // any content was restored.
    bool load(const FNPath& folder);
    // Writes the pool file and one file per kind-1 list; nothing without
    // lists. False when a file could not be written.
    bool save(const FNPath& folder);
    // Reads the legacy binary pool file; true when it read without error.
    bool loadLegacy(const FNPath& file);

    // The start-up load: the user's "Presets" folder in the settings folder
    // (copied from the factory folder in the contents folder when missing),
    // else the factory folder, else the legacy file; then the loaded hooks.
    void loadAtStartUp();
    // The save that runs with the settings: into the user's "Presets" folder.
    bool saveToUserFolder();
    // Both on the program's pool, as the settings store runs them.
    static void startUpLoad() { instance().loadAtStartUp(); }
    static void autoSave() { instance().saveToUserFolder(); }

    static constexpr const char16* kPoolFileName = u"RAMPresets.xml";
    static constexpr const char16* kUnreadableFileName = u"RAMPresets.unreadable.xml";
    static constexpr const char16* kLegacyFileName = u"Presets2.bin";
    static constexpr const char16* kFolderName = u"Presets";
    static const FFileType& getOwnFileListType();

private:
    bool loadPoolFile(const FNPath& folder);
    void setAside(const FNPath& file);

    // Lists of kind 0 and 1, one reference each.
    std::vector<FPresetList*> lists;
    // Folder-backed lists in use; their users hold them.
    std::vector<FPresetList*> fileLists;
};
