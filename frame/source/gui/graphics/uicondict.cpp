/*
 * Finds and caches icons in a linear list of entries, each keyed by a file type or a name. A URL
 * is tried by protocol name first and then turned into a path, and a path is answered by the
 * folder icons, by a cached entry, or by a bitmap made for its type and stored on the way out.
 * Member lookups lend the dictionary's own reference, while the static lookup gives the caller one
 * to release. The setters settle the reference count before an entry takes the icon over.
 */
#include "gui/graphics/uicondict.h"

#include "base/containers/cmlinkedlist.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/furl.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"

namespace
{

UIconDict* currentDict = nullptr;

bool sameKey(const CmObject* a, const CmObject* b)
{
    // A name never equals a file type.
    if (a->isA("FFileType") != b->isA("FFileType")) return false;
    return a->isEqual(b);
}

} // namespace

UIconEntry::UIconEntry(CmObject* key, UBitmap* icon, int16 index) : key(key)
{
    // With another index, such as 2, the icon is released at once and the entry starts with both
    // slots empty; the key is kept either way.
    if (index == 0 || index == 1)
        icons[index] = icon;
    else if (icon)
        icon->release();
}

UIconEntry::~UIconEntry()
{
    if (key) key->release();
    for (UBitmap* icon : icons)
        if (icon) icon->release();
}

// Uses up one reference of the icon on every path: it is stored in the slot or released here, so a
// caller that wants to keep the bitmap must hold a reference of its own.
void UIconEntry::setIcon(int16 index, UBitmap* icon)
{
    if (index != 0 && index != 1)
    {
        if (icon) icon->release();
        return;
    }
    if (icons[index] == icon)
    {
        // The slot keeps its one reference: the caller's extra one goes back.
        if (icon) icon->release();
        return;
    }
    if (icons[index]) icons[index]->release();
    icons[index] = icon;
}

// Both folder icons exist from construction on and are never set to null, which is why the
// destructor and setFolderIcons release them without a check.
UIconDict::UIconDict()
    : folderIcon(new UIconBitmap(UIconBitmap::kFolder)),
      openFolderIcon(new UIconBitmap(UIconBitmap::kOpenFolder))
{
    if (!currentDict) currentDict = this;
}

UIconDict::~UIconDict()
{
    // No other living dictionary moves up; the static lookup finds none until another dictionary
    // is constructed.
    if (currentDict == this) currentDict = nullptr;
    for (UIconEntry* entry : entries)
        delete entry;
    folderIcon->release();
    if (defaultDocumentIcon) defaultDocumentIcon->release();
    openFolderIcon->release();
}

UIconDict* UIconDict::getCurrent()
{
    return currentDict;
}

UIconEntry* UIconDict::findEntry(const CmObject* key) const
{
    if (!key) return nullptr;
    for (UIconEntry* entry : entries)
        if (sameKey(entry->getKey(), key)) return entry;
    return nullptr;
}

UBitmap* UIconDict::getIcon(const CmObject* key, int16 index) const
{
    UIconEntry* entry = findEntry(key);
    return entry ? entry->getIcon(index) : nullptr;
}

UBitmap* UIconDict::getIconByName(const char* name, int16 index) const
{
    // A null name is searched as an empty one, while setIconByName ignores null.
    CmString key(name ? name : "");
    return getIcon(&key, index);
}

UBitmap* UIconDict::getIconFor(CmObject* object, bool openFolder, int16 index)
{
    if (!object) return nullptr;
    if (object->isA("FUrl"))
    {
        auto* url = static_cast<FUrl*>(object);
        Veltraxon::String protocol(url->getProtocol());
        protocol.toMultiByte(65001);
        // An icon stored under the protocol's name wins over the one for the URL's file type.
        if (UBitmap* byProtocol = getIconByName(protocol.text8(), index)) return byProtocol;
        if (!url->getFileType().isSet()) return defaultDocumentIcon;
        Veltraxon::String text;
        if (!url->getFullPath(text)) return defaultDocumentIcon;
        text.toWideString();
        FNPath path(text.text16(), url->isFolder() ? FPath::kFolder : FPath::kFile);
        // Goes one level deep: the argument is now a path, so the call skips the URL branch, and a
        // URL marked as a folder gets a folder icon.
        UBitmap* found = getIconFor(&path, openFolder, index);
        return found ? found : defaultDocumentIcon;
    }
    if (!object->isA("FPath")) return nullptr;
    auto* path = static_cast<FPath*>(object);
    if (path->isFolder()) return openFolder ? openFolderIcon : folderIcon;
    FFileType& type = path->getFileType();
    // A cached bitmap that is no longer valid does not end the search; for a native path with a
    // set type, a newly made icon then replaces it in the slot.
    if (UBitmap* cached = getIcon(&type, index))
        if (cached->isValid()) return cached;
    if (!object->isA("FNPath") || !type.isSet()) return nullptr;
    UIconBitmap* icon = UIconBitmap::forFileType(type);
    if (!icon) return nullptr;
    // Passed as owned, so the reference from creation becomes the entry's and the pointer returned
    // below is only lent.
    setIcon(&type, icon, true, index);
    return icon;
}

UBitmap* UIconDict::iconFor(CmObject* object, int16 index)
{
    UBitmap* found = currentDict ? currentDict->getIconFor(object, false, index) : nullptr;
    if (found && found->isValid())
    {
        // Both successful ways out must leave the caller with one reference: the lent icon is
        // retained here, and the new bitmap below already carries its own.
        found->retain();
        return found;
    }
    if (object && object->isA("FNPath")) return new UIconBitmap(*static_cast<FPath*>(object));
    return nullptr;
}

UIconEntry* UIconDict::entryFor(CmObject* key)
{
    return findEntry(key);
}

void UIconDict::setIcon(const FFileType* type, UBitmap* icon, bool owned, int16 index)
{
    if (!type) return;
    // The entry will use up one reference, so a shared icon gets an extra one first. Setting the
    // bitmap a slot already holds goes from n to n + 1 here and back to n in the entry.
    if (icon && !owned) icon->retain();
    if (UIconEntry* entry = findEntry(type))
        entry->setIcon(index, icon);
    else
        entries.push_back(new UIconEntry(new FFileType(*type), icon, index));
}

void UIconDict::setIconByName(const char* name, UBitmap* icon, bool owned, int16 index)
{
    if (!name) return;
    if (icon && !owned) icon->retain();
    CmString key(name);
    // The key on the stack serves only the search; a new entry needs a heap copy because it
    // releases its key when destroyed.
    if (UIconEntry* entry = findEntry(&key))
        entry->setIcon(index, icon);
    else
        entries.push_back(new UIconEntry(new CmString(name), icon, index));
}

void UIconDict::setSkinIcon(const FFileType* type, const char16* bitmapName, int16 index)
{
    if (!type || !bitmapName) return;
    Veltraxon::String name(bitmapName);
    name.toMultiByte(65001);
    setIcon(type, new USkinBitmap(name.text8()), true, index);
}

const char* UIconDict::volumeName(int32 kind)
{
    switch (kind)
    {
    case kFloppy:
        return "Floppy";
    case kCompactDisc:
        return "CD-ROM";
    case kNetwork:
        return "Network Drive";
    default:
        return "Harddisk";
    }
}

UBitmap* UIconDict::getVolumeIcon(int32 kind, int16 index) const
{
    return getIconByName(volumeName(kind), index);
}

void UIconDict::addVolumeIcon(int32 kind, UBitmap* icon)
{
    if (kind != kHardDisk && kind != kFloppy && kind != kCompactDisc && kind != kNetwork) return;
    setIconByName(volumeName(kind), icon, false, 0);
}

void UIconDict::loadVolumeIcons()
{
    FNFileSystem* system = FNFileSystem::instance();
    if (!system) return;
    CmLinkedList volumes;
    volumes.ownership = 1;
    system->getVolumes(&volumes, 126);
    for (int32 i = 0, n = volumes.count(); i < n; ++i)
    {
        auto* root = static_cast<FPath*>(volumes.at(i));
        int32 kind = system->getVolumeKind(root);
        uint32 code = kind == kFloppy        ? UIconBitmap::kFloppy
                      : kind == kCompactDisc ? UIconBitmap::kCompactDisc
                      : kind == kNetwork     ? UIconBitmap::kNetwork
                                             : UIconBitmap::kHardDisk;
        UBitmap* icon = new UIconBitmap(code);
        addVolumeIcon(kind, icon);
        // Drops the reference from creation, leaving the one addVolumeIcon took. For a kind such
        // as 16 the code falls back to the hard disk picture, but addVolumeIcon refuses the kind,
        // so nothing is stored and this gives up the only reference.
        icon->release();
    }
}

void UIconDict::setDefaultDocumentIcon(UBitmap* icon)
{
    // Retaining comes before releasing so that setting the current icon again cannot destroy it: a
    // count of 1 goes to 2 and back to 1. Null clears the icon.
    if (icon) icon->retain();
    if (defaultDocumentIcon) defaultDocumentIcon->release();
    defaultDocumentIcon = icon;
}

void UIconDict::rememberTaggedValue(UValue* value, bool store)
{
    // One value for the whole program, not one per dictionary; reading before any store gives 0.
    static int32 remembered = 0;
    if (!value || value->getTag() != 123) return;
    if (store)
    {
        if (value->getValue() != remembered) remembered = value->getValue();
    }
    else
        value->setValue(remembered);
}

void UIconDict::setFolderIcons(UBitmap* closed, UBitmap* open)
{
    // Null leaves that icon as it is, so either one can be replaced alone.
    if (closed)
    {
        closed->retain();
        folderIcon->release();
        folderIcon = closed;
    }
    if (open)
    {
        open->retain();
        openFolderIcon->release();
        openFolderIcon = open;
    }
}
