#include "gui/presets/fpresetlist.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/files/ffilesystem.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfileiterator.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fstream.h"
#include "gui/presets/fpresetfiles.h"
#include "gui/presets/fpresetpool.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <string>
#include <unordered_set>

CM_IMPLEMENT_CLASS(FPreset, CmObject, 1);
CM_IMPLEMENT_CLASS(FPresetList, CmObject, 1);
CM_IMPLEMENT_CLASS(FPresetListOwnFile, FPresetList, 1);
CM_IMPLEMENT_CLASS(FFilePresetList, FPresetList, 1);

namespace
{

// Archives of older versions name the classes so.
FClass presetAlias(FPreset::classRecord, "PPreset");
FClass presetListAlias(FPresetList::classRecord, "PPresetList");

std::u16string wide(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toWideString();
    const char16* units = copy.text16();
    return units ? std::u16string(units) : std::u16string();
}

FString wideString(const char16* text)
{
    FString result(text ? text : u"");
    result.toWideString();
    return result;
}

int32 compareExactly(const FString& a, const FString& b)
{
    const std::u16string left = wide(a);
    const std::u16string right = wide(b);
    return left < right ? -1 : (left == right ? 0 : 1);
}

// The extension of a leaf name, or empty.
std::u16string extensionOf(const std::u16string& leaf)
{
    const size_t dot = leaf.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? std::u16string() : leaf.substr(dot + 1);
}

bool isPresetFileName(const std::u16string& leaf)
{
    std::u16string extension = extensionOf(leaf);
    for (char16& c : extension)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16>(c - u'A' + u'a');
    return extension == u"xml";
}

std::u16string withoutExtension(const std::u16string& leaf)
{
    const size_t dot = leaf.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? leaf : leaf.substr(0, dot);
}

} // namespace

// ----- FPreset -----

FPreset::FPreset(CmObject* newObject, const char16* newName)
    : name(wideString(newName)), object(newObject), flags(kModifiable)
{
}

FPreset::FPreset(const FPreset& other)
    : CmObject(), name(other.name), object(other.object), flags(other.flags)
{
    if (object) object->retain();
}

FPreset::~FPreset()
{
    if (object) object->releaseRef();
}

void FPreset::setName(const char16* newName)
{
    if (!isModifiable()) return;
    name = wideString(newName);
    flags |= kRenamed;
}

void FPreset::setObject(CmObject* newObject)
{
    if (object) object->releaseRef();
    object = newObject;
}

int32 FPreset::compare(const CmObject* other) const
{
    if (!other || !other->isA("FPreset")) return CmObject::compare(other);
    return compareExactly(name, static_cast<const FPreset*>(other)->name);
}

bool FPreset::storeAttributes(FAttributes& attributes)
{
    attributes.setStringObject("Name", name);
    if (object) attributes.setObject("Object", object, 2);
    if (!isModifiable()) attributes.setInt("No Modify", 1);
    if (!(flags & kRenamed)) attributes.setInt("Unrenamed", 1);
    return true;
}

bool FPreset::restoreAttributes(FAttributes& attributes)
{
    Veltraxon::String text;
    attributes.getString("Name", text);
    text.toWideString();
    name = FString(text);
    // The preset keeps a reference of its own.
    CmObject* stored = attributes.getXmlObject("Object");
    if (stored) stored->retain();
    setObject(stored);
    flags = 0;
    if (attributes.getInt64Value("No Modify") == 0) flags |= kModifiable;
    if (attributes.getInt64Value("Unrenamed") == 0) flags |= kRenamed;
    return true;
}

bool FPreset::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !name.writeBinary(*stream)) return false;
    archive.writeObject(object);
    if (archive.getError() != 0) return false;
    stream->writeInt32u(flags);
    return archive.getError() == 0;
}

bool FPreset::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    FString read;
    if (!read.readBinary(*stream)) return false;
    read.toWideString();
    name = read;
    // A value that holds this preset (the preset itself, or a list holding
    // it, shared in the archive) would keep both alive for good.
    CmObject* value = archive.readObject("CmObject");
    if (value && FPresetList::reaches(value, this))
    {
        value->releaseRef();
        value = nullptr;
    }
    setObject(value);
    uint32 stored = 0;
    if (stream->readInt32u(stored)) flags = stored;
    return archive.getError() == 0;
}

// ----- FPresetList -----

FPresetList::FPresetList(const Veltraxon::ConstString& listName) : name(listName)
{
    name.toWideString();
}

FPresetList::FPresetList(const FPresetList& other) : CmObject(), name(other.name)
{
    for (FPreset* preset : other.presets)
        presets.push_back(new FPreset(*preset));
    for (FPresetList* list : other.subLists)
        subLists.push_back(static_cast<FPresetList*>(list->clone()));
}

FPresetList::~FPresetList()
{
    clear();
}

bool FPresetList::hasName(const Veltraxon::ConstString& other) const
{
    return wide(name) == wide(other);
}

void FPresetList::clear()
{
    std::vector<FPreset*> oldPresets;
    std::vector<FPresetList*> oldLists;
    oldPresets.swap(presets);
    oldLists.swap(subLists);
    for (FPreset* preset : oldPresets)
        preset->releaseRef();
    for (FPresetList* list : oldLists)
        list->releaseRef();
}

FPreset* FPresetList::presetAt(int32 index) const
{
    if (index < 0 || index >= static_cast<int32>(presets.size())) return nullptr;
    return presets[static_cast<size_t>(index)];
}

void FPresetList::sortPresets()
{
    std::stable_sort(presets.begin(), presets.end(),
                     [](const FPreset* a, const FPreset* b) { return a->compare(b) < 0; });
}

int32 FPresetList::count()
{
    return static_cast<int32>(presets.size());
}

const char16* FPresetList::getName(int32 index)
{
    FPreset* preset = presetAt(index);
    return preset ? preset->getName().text16() : nullptr;
}

CmObject* FPresetList::getObject(int32 index)
{
    FPreset* preset = presetAt(index);
    return preset ? preset->getObject() : nullptr;
}

bool FPresetList::rename(int32 index, const char16* newName)
{
    FPreset* preset = presetAt(index);
    if (!preset || !preset->isModifiable()) return false;
    preset->setName(newName);
    return true;
}

bool FPresetList::isModifiable(int32 index)
{
    FPreset* preset = presetAt(index);
    return preset && preset->isModifiable();
}

bool FPresetList::isRenamed(int32 index)
{
    FPreset* preset = presetAt(index);
    return preset && (preset->getFlags() & FPreset::kRenamed) != 0;
}

void FPresetList::clearRenamed(int32 index)
{
    if (FPreset* preset = presetAt(index)) preset->setFlags(preset->getFlags() & ~FPreset::kRenamed);
}

int32 FPresetList::addPreset(CmObject* object, const char16* presetName, bool modifiable, int32 index)
{
    auto* preset = new FPreset(object, presetName);
    if (!modifiable) preset->setFlags(0);
    const int32 size = static_cast<int32>(presets.size());
    const int32 at = index < 0 || index > size ? size : index;
    presets.insert(presets.begin() + at, preset);
    return at;
}

bool FPresetList::remove(int32 index)
{
    FPreset* preset = presetAt(index);
    if (!preset || !preset->isModifiable()) return false;
    presets.erase(presets.begin() + index);
    preset->releaseRef();
    return true;
}

bool FPresetList::removeFixedPresets()
{
    bool removed = false;
    for (int32 i = count() - 1; i >= 0; --i)
    {
        FPreset* preset = presetAt(i);
        if (!preset || preset->isModifiable()) continue;
        presets.erase(presets.begin() + i);
        preset->releaseRef();
        removed = true;
    }
    return removed;
}

bool FPresetList::collectObjects(CmContainer& container)
{
    for (FPreset* preset : presets)
        if (preset->getObject()) container.add(preset->getObject());
    return true;
}

int32 FPresetList::subListCount()
{
    return static_cast<int32>(subLists.size());
}

FPresetList* FPresetList::subListAt(int32 index)
{
    if (index < 0 || index >= subListCount()) return nullptr;
    return subLists[static_cast<size_t>(index)];
}

FPresetList* FPresetList::findSubList(const char16* listName)
{
    for (int32 i = 0; i < subListCount(); ++i)
        if (FPresetList* list = subListAt(i); list && list->hasName(listName ? listName : u"")) return list;
    return nullptr;
}

FPresetList* FPresetList::addSubList(const char16* listName)
{
    auto* list = new FPresetList(listName ? listName : u"");
    subLists.push_back(list);
    return list;
}

bool FPresetList::reaches(const CmObject* from, const CmObject* target)
{
    // A walk of its own rather than recursion: stored lists may nest deep.
    std::vector<const CmObject*> pending{from};
    std::unordered_set<const CmObject*> seen;
    while (!pending.empty())
    {
        const CmObject* object = pending.back();
        pending.pop_back();
        if (!object || !seen.insert(object).second) continue;
        if (object == target) return true;
        if (object->isA("FPreset"))
            pending.push_back(static_cast<const FPreset*>(object)->getObject());
        else if (object->isA("FPresetList"))
        {
            const auto* list = static_cast<const FPresetList*>(object);
            pending.insert(pending.end(), list->presets.begin(), list->presets.end());
            pending.insert(pending.end(), list->subLists.begin(), list->subLists.end());
        }
    }
    return false;
}

void FPresetList::merge(FPresetList& source)
{
    // The records change hands: the source keeps none.
    std::vector<FPreset*> moved;
    moved.swap(source.presets);
    presets.insert(presets.end(), moved.begin(), moved.end());
    std::vector<FPresetList*> lists;
    lists.swap(source.subLists);
    for (FPresetList* list : lists)
    {
        if (FPresetList* mine = findSubList(list->getName().text16()))
        {
            mine->merge(*list);
            list->releaseRef();
        }
        else
            subLists.push_back(list);
    }
}

bool FPresetList::storeAttributes(FAttributes& attributes)
{
    attributes.setStringObject("ID", name);
    bool written = false;
    for (FPreset* preset : presets)
        if (preset->isModifiable() && preset->getObject())
            written = attributes.queueObjectState("Presets", preset, false) || written;
    for (FPresetList* list : subLists)
    {
        // A sub-list of factory presets only is still written, by its name.
        auto* state = new FAttributes;
        list->storeAttributes(*state);
        if (attributes.queueObject("SubLists", state))
            written = true;
        else
            state->releaseRef();
    }
    return written;
}

bool FPresetList::restoreAttributes(FAttributes& attributes)
{
    clear();
    Veltraxon::String id;
    if (!attributes.getString("ID", id)) return false;
    id.toWideString();
    name = FString(id);
    for (;;)
    {
        auto* preset = new FPreset;
        if (!attributes.restoreNextObject("Presets", preset))
        {
            preset->releaseRef();
            break;
        }
        presets.push_back(preset);
    }
    while (FAttributes* state = attributes.nextObject("SubLists"))
    {
        auto* list = new FPresetList;
        if (list->restoreAttributes(*state))
            subLists.push_back(list);
        else
            list->releaseRef();
        state->releaseRef();
    }
    return true;
}

bool FPresetList::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !name.writeBinary(*stream)) return false;
    int32 modifiable = 0;
    for (FPreset* preset : presets)
        if (preset->isModifiable()) ++modifiable;
    if (!stream->writeInt16u(1) || !stream->writeInt32(modifiable)) return false;
    for (FPreset* preset : presets)
        if (preset->isModifiable()) archive.writeObject(preset, true);
    return archive.getError() == 0;
}

bool FPresetList::readBinary(FArchive& archive)
{
    clear();
    FStream* stream = archive.getStream();
    if (!stream) return false;
    FString read;
    if (!read.readBinary(*stream)) return false;
    read.toWideString();
    name = read;
    uint16 ownership = 0;
    int32 elements = 0;
    if (!stream->readInt16u(ownership) || !stream->readInt32(elements)) return false;
    for (int32 i = 0; i < elements && archive.getError() == 0; ++i)
    {
        CmObject* object = archive.readObject("CmObject", true);
        if (!object) continue;
        if (object->isA("FPreset"))
            presets.push_back(static_cast<FPreset*>(object));
        else
            object->releaseRef();
    }
    return archive.getError() == 0;
}

// ----- FPresetListOwnFile -----

bool FPresetListOwnFile::storeAttributes(FAttributes& attributes)
{
    FPresetList::storeAttributes(attributes);
    return true;
}

// ----- FFilePresetList -----

const FFileType& FFilePresetList::getPresetFileType()
{
    static const FFileType type(u"Veltraxon Preset File", u"TEXT", u"xml", u"xml");
    return type;
}

bool FFilePresetList::isUsableName(const char16* text)
{
    if (!text || !*text) return false;
    const std::u16string name(text);
    if (name == u"." || name == u"..") return false;
    return name.find(u'/') == std::u16string::npos;
}

FFilePresetList::FFilePresetList() = default;

FFilePresetList::FFilePresetList(FNPath* folderPath, const char8* stem)
    : FFilePresetList(folderPath, FString(stem ? stem : ""))
{
}

FFilePresetList::FFilePresetList(FNPath* folderPath, const FString& stem) : folder(folderPath), scanned(false)
{
    if (folder)
    {
        name = folder->getName();
        name.toWideString();
    }
    if (!stem.isEmpty())
        tagStem = stem;
    else
    {
        std::u16string text = wide(name);
        std::replace(text.begin(), text.end(), u' ', u'_');
        tagStem = FString(text.c_str());
    }
    if (!folder) scanned = true;
}

FFilePresetList::FFilePresetList(const FFilePresetList& other)
    : FPresetList(other), folder(other.folder ? new FNPath(*other.folder) : nullptr), tagStem(other.tagStem),
      scanned(other.scanned)
{
}

FFilePresetList::~FFilePresetList()
{
    if (folder) folder->releaseRef();
}

FString FFilePresetList::rootElement() const
{
    Veltraxon::String root(tagStem);
    root.append("Preset");
    root.toMultiByte();
    return FString(root);
}

void FFilePresetList::scan()
{
    if (scanned) return;
    scanned = true;
    FNFileIterator entries(folder, true);
    while (FPath* entry = entries.next())
    {
        const std::u16string leaf = wide(entry->getName());
        if (leaf.empty() || leaf[0] == u'.') continue;
        if (entry->isFolder())
        {
            auto* path = new FNPath(*static_cast<FNPath*>(entry));
            subLists.push_back(new FFilePresetList(path, tagStem));
        }
        else if (entry->isFile() && isPresetFileName(leaf))
        {
            auto* path = new FNPath(*static_cast<FNPath*>(entry));
            presets.push_back(new FPreset(path, withoutExtension(leaf).c_str()));
        }
    }
    sortPresets();
}

int32 FFilePresetList::count()
{
    scan();
    return FPresetList::count();
}

const char16* FFilePresetList::getName(int32 index)
{
    scan();
    return FPresetList::getName(index);
}

CmObject* FFilePresetList::getObject(int32 index)
{
    scan();
    FPreset* preset = presetAt(index);
    CmObject* path = preset ? preset->getObject() : nullptr;
    if (!path || !path->isA("FNPath")) return nullptr;
    FStream* stream = PresetFiles::openForReading(*static_cast<FNPath*>(path));
    if (!stream) return nullptr;
    CmObject* result = nullptr;
    {
        FAttributes document;
        FXmlArchive archive(stream, false);
        if (archive.readAttributes(rootElement().text8(), document)) result = document.getXmlObject("Preset");
        // The caller's, beyond the document.
        if (result) result->retain();
    }
    PresetFiles::close(stream);
    return result;
}

bool FFilePresetList::rename(int32 index, const char16* newName)
{
    scan();
    FPreset* preset = presetAt(index);
    if (!preset || !preset->isModifiable() || !isUsableName(newName)) return false;
    auto* path = preset->getObject() && preset->getObject()->isA("FNPath")
                     ? static_cast<FNPath*>(preset->getObject())
                     : nullptr;
    FNFileSystem* files = FNFileSystem::instance();
    if (!path || !files) return false;
    std::u16string fileName(newName);
    const std::u16string extension = extensionOf(wide(path->getName()));
    if (!extension.empty()) fileName += u"." + extension;
    // The file system never replaces an existing entry of the new name: that
    // would be another preset's file.
    if (!files->rename(path, fileName.c_str())) return false;
    preset->setName(newName);
    return true;
}

bool FFilePresetList::isModifiable(int32 index)
{
    scan();
    return FPresetList::isModifiable(index);
}

bool FFilePresetList::isRenamed(int32 index)
{
    scan();
    return FPresetList::isRenamed(index);
}

void FFilePresetList::clearRenamed(int32 index)
{
    scan();
    FPresetList::clearRenamed(index);
}

int32 FFilePresetList::addPreset(CmObject* object, const char16* presetName, bool modifiable, int32 /*index*/)
{
    // The caller's reference is taken over in every case.
    struct Release
    {
        CmObject* object;
        ~Release()
        {
            if (object) object->releaseRef();
        }
    } release{object};
    // The name is user text that becomes a file name in the folder.
    if (!folder || !isUsableName(presetName)) return -1;
    std::u16string fileName(presetName);
    fileName += u".xml";
    auto* path = new FNPath(fileName.c_str(), *folder, FPath::kFile);
    path->setFileType(getPresetFileType());
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || files->exists(path))
    {
        path->releaseRef();
        return -1;
    }
    scan();
    const FString root = rootElement();
    const bool written = PresetFiles::writeSafely(
        *path,
        [&](FStream& stream)
        {
            FAttributes document;
            document.setInt("Can Modify", modifiable ? 1 : 0);
            if (object) document.setObject("Preset", object, 2);
            FXmlArchive archive(&stream, true);
            return archive.writeDocument(root.text8(), document);
        },
        false);
    if (!written)
    {
        path->releaseRef();
        return -1;
    }
    auto* preset = new FPreset(path, presetName);
    if (!modifiable) preset->setFlags(0);
    presets.push_back(preset);
    sortPresets();
    return static_cast<int32>(std::find(presets.begin(), presets.end(), preset) - presets.begin());
}

bool FFilePresetList::remove(int32 index)
{
    scan();
    FPreset* preset = presetAt(index);
    if (!preset || !preset->isModifiable()) return false;
    FNFileSystem* files = FNFileSystem::instance();
    CmObject* path = preset->getObject();
    if (!files || !path || !path->isA("FPath") || !files->removeFile(static_cast<FPath*>(path))) return false;
    presets.erase(presets.begin() + index);
    preset->releaseRef();
    return true;
}

bool FFilePresetList::collectObjects(CmContainer& /*container*/)
{
    return false;
}

void FFilePresetList::addUse()
{
    retain();
}

void FFilePresetList::releaseUse()
{
    if (getRefCount() == 1 && pool) pool->removeFileList(this);
    releaseRef();
}

int32 FFilePresetList::subListCount()
{
    scan();
    return FPresetList::subListCount();
}

FPresetList* FFilePresetList::subListAt(int32 index)
{
    scan();
    return FPresetList::subListAt(index);
}

FPresetList* FFilePresetList::findSubList(const char16* listName)
{
    scan();
    return FPresetList::findSubList(listName);
}

FPresetList* FFilePresetList::addSubList(const char16* listName)
{
    scan();
    if (!folder || !isUsableName(listName)) return nullptr;
    auto* path = new FNPath(listName, *folder, FPath::kFolder);
    auto* list = new FFilePresetList(path, nullptr);
    subLists.push_back(list);
    return list;
}
