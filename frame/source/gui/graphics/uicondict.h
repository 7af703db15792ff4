#pragma once
// The icons of files, folders, URLs and volumes in lists and browsers, kept
// by key: a file type or a name, each entry with two icon slots (sizes or
// states). Types met for the first time are looked up once in the bundled
// icon set by their MIME type and cached; a type the set has no icon for is
// not cached, so a later request asks again. The first dictionary made is
// the current one, through which the static lookup works.

#include "gui/graphics/ubitmap.h"

#include <vector>

class FFileType;
class UValue;

class UIconEntry
{
public:
    // Takes over the key and the icon (no new references) into `index`.
    UIconEntry(CmObject* key, UBitmap* icon, int16 index);
    UIconEntry(const UIconEntry&) = delete;
    UIconEntry& operator=(const UIconEntry&) = delete;
    ~UIconEntry();

    // The same bitmap again changes nothing; otherwise the old one is
    // released and the new one taken over.
    void setIcon(int16 index, UBitmap* icon);
    UBitmap* getIcon(int16 index) const { return index == 0 || index == 1 ? icons[index] : nullptr; }
    CmObject* getKey() const { return key; }

private:
    CmObject* key;
    UBitmap* icons[2] = {nullptr, nullptr};
};

class UIconDict : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UIconDict, CmObject)

    // Volume kinds of the native file system.
    static constexpr int32 kHardDisk = 2;
    static constexpr int32 kFloppy = 4;
    static constexpr int32 kCompactDisc = 8;
    static constexpr int32 kNetwork = 32;

    UIconDict();
    UIconDict(const UIconDict&) = delete;
    ~UIconDict() override;
    CmObject* clone() const override { return nullptr; }

    static UIconDict* getCurrent();
    // The option the icon dictionary shares with the drag packs; the
    // application switches it on at construction, off until then.
    static inline bool programOption = false;
    static void setProgramOption(bool state) { programOption = state; }
    static bool hasProgramOption() { return programOption; }

    UIconEntry* findEntry(const CmObject* key) const;
    // No reference added.
    UBitmap* getIcon(const CmObject* key, int16 index) const;
    UBitmap* getIconByName(const char* name, int16 index) const;
    // See the header; no reference added, null for a null object.
    UBitmap* getIconFor(CmObject* object, bool openFolder, int16 index);
    // The current dictionary's icon with a reference, else a path's own icon,
    // else null.
    static UBitmap* iconFor(CmObject* object, int16 index);

    // Unless `owned`, the dictionary takes a reference first.
    void setIcon(const FFileType* type, UBitmap* icon, bool owned, int16 index);
    void setIconByName(const char* name, UBitmap* icon, bool owned, int16 index);
    void setSkinIcon(const FFileType* type, const char16* bitmapName, int16 index);

    // "Harddisk", "Floppy", "CD-ROM", "Network Drive"; other kinds count as
    // hard disks.
    UBitmap* getVolumeIcon(int32 kind, int16 index) const;
    static const char* volumeName(int32 kind);
    // The icons of the mounted volumes; a later volume of a kind replaces an
    // earlier one's icon.
    void loadVolumeIcons();
    // One volume's step of loadVolumeIcons (the dictionary takes a reference).
    void addVolumeIcon(int32 kind, UBitmap* icon);

    UBitmap* getFolderIcon() const { return folderIcon; }
    UBitmap* getOpenFolderIcon() const { return openFolderIcon; }
    // Replace the folder icons (the application puts its skin's there): the
    // new icon is retained, the old one released; null is allowed.
    void setFolderIcon(UBitmap* icon);
    void setOpenFolderIcon(UBitmap* icon);
    // The answer for URLs whose icon is not found (null unless set; a
    // reference is taken).
    void setDefaultDocumentIcon(UBitmap* icon);
    // No reference added; null unless set.
    UBitmap* getDefaultDocumentIcon() const { return defaultDocumentIcon; }

    // Remembers the integer of values tagged 123 (`store`), or gives it back.
    static void rememberTaggedValue(UValue* value, bool store);

private:
    UIconEntry* entryFor(CmObject* key);

    UBitmap* folderIcon;
    UBitmap* defaultDocumentIcon = nullptr;
    UBitmap* openFolderIcon;
    std::vector<UIconEntry*> entries;
};
