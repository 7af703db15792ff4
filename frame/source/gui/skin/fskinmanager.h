#pragma once
// The skin manager finds the skins installed next to the application, keeps
// those that parse and are meant for this application as skin packs with
// their info texts, offers them as a menu and hands the user's choice on to
// the skin loading.
//
// Skins are looked for in "Skins" inside the application's contents folder,
// then in "skins" folders beside it and further up; when none holds a skin,
// the application's "Resources" folder gives "skin.qkz" or "skin.xml". A skin
// is a folder holding "skin.xml", a description file, or a packed skin file
// ("qkz"). A skin's description may name the applications it is meant for in
// its header info "Application".
//
// One manager exists per program, made and scanned at start-up; everything
// here runs on the GUI thread, and a menu choice reaches the manager through
// the messenger, so the skin is loaded outside the menu's handling.

#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <cstdint>
#include <string>

class FPath;
class UBitmap;
class UIDescription;
class UMenuItem;
class UStringListValue;

class FSkinPack : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FSkinPack, CmObject)

    // Keeps a copy of the path.
    explicit FSkinPack(const FPath* path);
    FSkinPack(const FSkinPack&) = delete;
    FSkinPack& operator=(const FSkinPack&) = delete;
    ~FSkinPack() override;
    CmObject* clone() const override { return nullptr; }
    // Another pack with an equal path.
    bool isEqual(const CmObject* other) const override;

    // The info texts of the description's header and its preview bitmap.
    void readInfo(UIDescription* description);
    // The skin's name, " - " and the leaf name of its path.
    void getDisplayName(Veltraxon::String& out) const;
    // Keeps a reference.
    void setPreview(UBitmap* bitmap);

    FPath* getPath() const { return path; }
    const Veltraxon::String& getSkinName() const { return skinName; }
    const Veltraxon::String& getAuthor() const { return author; }
    const Veltraxon::String& getContact() const { return contact; }
    const Veltraxon::String& getComment() const { return comment; }
    UBitmap* getPreview() const { return preview; }
    // The file's size and time as a validation that passed found them;
    // whether the file is still so.
    void markValidated();
    bool isUnchangedSinceValidated() const;

private:
    FPath* path;
    std::int64_t validatedSize = -1;
    std::int64_t validatedTime = 0;
    Veltraxon::String skinName;
    Veltraxon::String author;
    Veltraxon::String contact;
    Veltraxon::String comment;
    UBitmap* preview = nullptr;
};

class FSkinManager : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FSkinManager, CmObject)

    FSkinManager();
    FSkinManager(const FSkinManager&) = delete;
    FSkinManager& operator=(const FSkinManager&) = delete;
    ~FSkinManager() override;
    CmObject* clone() const override { return nullptr; }

    // The program's manager, made at start-up; null before and after.
    static FSkinManager* getGlobal();
    // Keeps a reference to the new manager, releasing the one held.
    static void setGlobal(FSkinManager* manager);

    // Fills the packs from the skins folder and answers their number. An
    // entry whose name without extension is `preferredName` becomes the
    // preferred path.
    int32 scan(const char16* preferredName);
    // The program's own skin, in the Resources of its contents folder: the
    // packed one when it is there, else "skin.xml" (which may be missing).
    // False without a contents folder.
    static bool getOwnSkinPath(std::string& native);
    // True when an equal pack is listed already or the new one is valid
    // (it is appended then).
    bool addPack(const FPath* path);
    // Whether the skin parses and is meant for this application; with
    // `showErrors` the user learns why not. A listed pack whose file has not
    // changed since its validation answers true without a second parse.
    bool validate(const FPath* path, bool showErrors);
    bool contains(const FPath* path) const;
    int32 countPacks() const { return packs.count(); }
    // None outside 0 ... count - 1.
    FSkinPack* getPack(int32 index) const;
    FSkinPack* getCurrent() const { return current; }
    const FNPath& getPreferredPath() const { return preferredPath; }
    // The pack of a loaded skin becomes current: the listed one with that
    // path, else a new one with the description's info, appended.
    void setCurrent(const FPath* path, UIDescription* description);

    // One text per pack (its display name), the current one's index as the
    // value. The caller's reference.
    UStringListValue* createSkinListValue() const;
    // The "Skins" menu of the global manager: a choice is sent to `target` as
    // "MenuSelect" with the pack's index as "Tag". The caller's reference;
    // null without a global manager.
    static UMenuItem* createSkinMenu(CmObject* target);

    // "MenuSelect" posts "loadSkin" with the chosen pack's path to the
    // manager itself and is handled; "loadSkin" loads that skin with its
    // errors shown and is not handled.
    bool notify(FMessage& message) override;

    // The program's skin loading: validates the skin (errors shown when
    // asked), loads it into the application wizard, makes its pack current
    // and tells the skin dependents. Until the application installs its own,
    // loadSkin does this itself.
    using SkinLoader = bool (*)(const FPath* path, bool showErrors);
    static SkinLoader setSkinLoader(SkinLoader loader);
    static bool loadSkin(const FPath* path, bool showErrors);
    // What start-up does: the application's choice when one is installed,
    // else the preferred skin, else the first pack; false when no skin loaded.
    bool loadStartupSkin();
    // The application's start-up choice: 1 loaded, 0 failed, -1 left to the
    // manager (no application runs).
    using StartupChooser = int32 (*)();
    static void setStartupChooser(StartupChooser chooser);

private:
    static bool loadWithWizard(const FPath* path, bool showErrors);
    bool validatePack(FSkinPack& pack, bool showErrors);

    CmArray packs;
    FSkinPack* current = nullptr;
    FNPath preferredPath;
};
