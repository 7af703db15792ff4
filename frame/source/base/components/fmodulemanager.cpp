#include "base/components/fmodulemanager.h"

#include "base/components/fapplicationhooks.h"
#include "base/components/fguifactories.h"
#include "base/components/fmodule.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfileiterator.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/time/cmtime.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvaluehostclasses.h"
#include "platform/modules/bundle.h"
#include "platform/modules/modulefiles.h"

#include <string>
#include <unordered_set>

using Veltraxon::ConstString;
using Veltraxon::String;

namespace
{

bool folderExists(FNPath& folder)
{
    if (FNFileSystem* fileSystem = FNFileSystem::instance()) return fileSystem->folderExists(&folder);
    std::string native;
    return folder.toNative(native) && Platform::folderExists(native);
}

// The item's modification date as the seconds of a CmTime.
bool itemDate(const std::string& native, uint32& seconds)
{
    CmTime modified;
    if (FNFileSystem* fileSystem = FNFileSystem::instance())
    {
        FNPath item = FNPath::fromNative(native, FPath::kFile);
        CmTime created;
        if (!fileSystem->getFileDates(&item, modified, created)) return false;
    }
    else
    {
        // The conversion the native file system makes, for the time before it exists.
        int64_t unixSeconds = 0;
        if (!Platform::modificationTime(native, unixSeconds)) return false;
        const int64 since1904 = unixSeconds + CmTime::kUnixFrom1904;
        UTCDateTime stamp;
        stamp.highSeconds = static_cast<uint16>((since1904 >> 32) & 0xFFFF);
        stamp.lowSeconds = static_cast<uint32>(since1904 & 0xFFFFFFFF);
        if (!modified.fromUTCDateTime(stamp)) return false;
    }
    seconds = modified.getSeconds();
    return true;
}

// The module file's date as the cache keeps it. A bundle folder's own date
// does not change when its code is replaced in place, so the later of the
// folder's and the code file's counts.
bool moduleDate(const FPath* path, int32& date)
{
    std::string native, code;
    uint32 seconds = 0;
    if (!path || !path->isA("FNPath") || !static_cast<const FNPath*>(path)->toNative(native) ||
        !itemDate(native, seconds))
        return false;
    uint32 codeSeconds = 0;
    if (Platform::folderExists(native) && Platform::Bundle::executablePath(native, code) &&
        itemDate(code, codeSeconds) && codeSeconds > seconds)
        seconds = codeSeconds;
    date = static_cast<int32>(seconds);
    return true;
}

// A path's native text without a trailing separator; false for a path that
// is not native.
bool nativeText(const FPath& path, std::string& native)
{
    if (!path.isA("FNPath") || !static_cast<const FNPath&>(path).toNative(native)) return false;
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    return true;
}

// Whether the entry lies below one of the module folders met so far. Its
// ancestors are looked up, so an entry costs its depth, not the number of
// modules met (a folder of many bundles would be scanned in quadratic time).
bool isInside(const std::unordered_set<std::string>& folders, const FPath& entry)
{
    std::string native;
    if (folders.empty() || !nativeText(entry, native)) return false;
    for (size_t slash = native.rfind('/'); slash != std::string::npos && slash > 0;
         slash = native.rfind('/', slash - 1))
        if (folders.count(native.substr(0, slash))) return true;
    return false;
}

void keyOf(FModuleManager& manager, const FModuleBase* module, std::string& key)
{
    String text;
    manager.getCacheKey(const_cast<FPath*>(module->getPath()), text);
    toUtf8(text, key);
}

} // namespace

FModuleManager::FModuleManager(const char16* managerName) : name(managerName ? managerName : u"")
{
    modules.ownership = 1;
}

FModuleManager::~FModuleManager()
{
    modules.removeAll();
}

const FFileType& FModuleManager::getModuleFileType() const
{
    static FFileType type(u"Module", u"BNDL", u"bundle", u"bundle");
    return type;
}

bool FModuleManager::isModuleFile(FPath* path)
{
    if (!path) return false;
    if (path->isA("FNPath") && path->isPackage()) return true;
    if (path->isFolder())
    {
        // The type of a folder is not looked up; its extension tells.
        String extension;
        if (!path->getExtension(extension)) return false;
        extension.toLower();
        return getModuleFileType().matches(
            FFileType(nullptr, nullptr, extension.text16(), extension.text16()));
    }
    return path->getFileType().matches(getModuleFileType());
}

FModuleBase* FModuleManager::createModule(FPath* /*path*/)
{
    return nullptr;
}

bool FModuleManager::restoreModule(FDefaults* /*group*/, FModuleBase* /*module*/)
{
    return false;
}

bool FModuleManager::scanModule(FDefaults* /*group*/, FModuleBase* /*module*/)
{
    return true;
}

bool FModuleManager::addModule(FPath* path)
{
    FModuleBase* module = createModule(path);
    if (!module) return false;
    if (holds(module))
    {
        module->release();
        return false;
    }
    if (restoreFromCache(module) || scanAndCache(module)) return true;
    module->release();
    return false;
}

bool FModuleManager::restoreFromCache(FModuleBase* module)
{
    std::string key;
    keyOf(*this, module, key);
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool->getDefaults(key.c_str(), cacheVersion, true);
    int32 stored = 0, current = 0;
    if (group && group->getInt(kLastModifiedKey, stored) && moduleDate(module->getPath(), current) &&
        stored == current && restoreModule(group, module))
    {
        modules.append(module);
        return true;
    }
    pool->removeDefaults(key.c_str(), cacheVersion);
    return false;
}

bool FModuleManager::scanAndCache(FModuleBase* module)
{
    std::string key;
    keyOf(*this, module, key);
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool->getDefaults(key.c_str(), cacheVersion, true);
    if (!group || !scanModule(group, module))
    {
        pool->removeDefaults(key.c_str(), cacheVersion);
        return false;
    }
    int32 date = 0;
    if (moduleDate(module->getPath(), date)) group->setInt(kLastModifiedKey, date);
    modules.append(module);
    return true;
}

bool FModuleManager::holds(const FModuleBase* module) const
{
    return modules.find(module) != nullptr;
}

int32 FModuleManager::scanFolder(FPath* folder, const FFileType* filter)
{
    if (!folder || !folder->isA("FNPath") || !folderExists(*static_cast<FNPath*>(folder))) return 0;
    currentFolder = folder;
    int32 count = 0;
    // The native paths of the module folders met so far; what lies inside
    // one is part of that module, never a module of its own.
    std::unordered_set<std::string> moduleFolders;
    // The walker takes over a copy.
    FNFolderWalker walker(static_cast<FPath*>(folder->clone()));
    while (FPath* entry = walker.next())
    {
        if (isInside(moduleFolders, *entry)) continue;
        bool qualifies = filter ? entry->getFileType().matches(*filter) : isModuleFile(entry);
        if (!qualifies) continue;
        if (entry->isFolder())
        {
            // A module that is a folder is a package, whatever the walk
            // reported: its own folder is the one that holds it.
            if (std::string native; nativeText(*entry, native)) moduleFolders.insert(native);
            entry->setKind(FPath::kPackage);
        }
        FModuleBase* module = createModule(entry);
        if (!module) continue;
        if (holds(module))
        {
            module->release();
            continue;
        }
        ++count;
        if (!restoreFromCache(module) && !scanAndCache(module))
        {
            module->release();
            --count;
        }
    }
    currentFolder = nullptr;
    return count;
}

void FModuleManager::getManagerFolder(FNPath& folder, bool create) const
{
    folder = FNPath(name.text16(), FNPath::kAppContentsFolder, FPath::kFolder, nullptr, create);
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (create && fileSystem && !fileSystem->folderExists(&folder)) fileSystem->createFolder(&folder);
}

int32 FModuleManager::scanStandardFolder()
{
    if (scanned) return 0;
    FApplicationHooks* hooks = FApplicationHooks::current();
    if (hooks) hooks->showStartStatus(name.text16());
    scanned = true;
    FNPath folder;
    getManagerFolder(folder, true);
    int32 count = scanFolder(&folder, nullptr);
    if (hooks) hooks->showStartStatus(u"");
    return count;
}

void FModuleManager::getCacheKey(FPath* modulePath, String& key)
{
    key = String(name);
    key.toWideString();
    String leaf;
    if (modulePath) modulePath->getBaseName(leaf, false);
    leaf.toWideString();

    // Only the text counts here: a key is no reason to make a folder beside
    // the program.
    FNPath managerFolder;
    getManagerFolder(managerFolder, false);
    String folderText, moduleFolder;
    managerFolder.getFullPath(folderText);
    folderText.toWideString();
    if (modulePath) moduleFolder = String(modulePath->getFolderPath());
    moduleFolder.toWideString();

    if (modulePath && !folderText.isEmpty() &&
        moduleFolder.compareAt(0, folderText, folderText.length()) == 0)
    {
        String rest;
        moduleFolder.extract(folderText.length(), -1, rest);
        rest.toWideString();
        key.append(rest);
    }
    else
        key.append(u'\\');
    key.append(leaf);
}

bool FModuleManager::getRelativeFolder(FPath* path, String& folder) const
{
    folder = String();
    if (!currentFolder || !path) return false;
    String scannedText, text;
    currentFolder->getFullPath(scannedText);
    scannedText.toWideString();
    if (path->isFolder())
        path->getFullPath(text);
    else
    {
        // The containing folder without its trailing separator.
        text = String(path->getFolderPath());
        if (text.length() > 0) text.remove(text.length() - 1, 1);
    }
    text.toWideString();
    if (text.compareAt(0, scannedText, scannedText.length(), true) != 0) return false;
    int32 cut = scannedText.length() + 1;
    if (cut > text.length()) cut = text.length();
    text.remove(0, cut);
    folder = text;
    return true;
}

bool FModuleManager::getRelativePath(const FPath& path, String& text) const
{
    text = String();
    if (!currentFolder) return false;
    String folderText, pathText;
    currentFolder->getFullPath(folderText);
    if (folderText.isEmpty()) return false;
    if (folderText.getChar16(folderText.length() - 1) != u'/') folderText.append(u'/');
    path.getFullPath(pathText);
    int32 prefix = folderText.length();
    if (prefix == 0 || pathText.length() <= prefix || pathText.compareAt(0, folderText, prefix) != 0)
        return false;
    pathText.extract(prefix, -1, text);
    return true;
}

int32 FModuleManager::indexOf(const char16* moduleName) const
{
    if (!moduleName) return -1;
    for (int32 index = 0; index < modules.count(); ++index)
    {
        String candidate;
        static_cast<FModuleBase*>(modules.at(index))->getName(candidate);
        candidate.toWideString();
        if (candidate.compareAt(0, ConstString(moduleName), -1) == 0) return index;
    }
    return -1;
}

FModuleBase* FModuleManager::find(const char16* moduleName) const
{
    int32 index = indexOf(moduleName);
    return index < 0 ? nullptr : static_cast<FModuleBase*>(modules.at(index));
}

FModuleBase* FModuleManager::removeAt(int32 index)
{
    if (index < 0 || index >= modules.count()) return nullptr;
    auto* module = static_cast<FModuleBase*>(modules.at(index));
    // The list's reference goes to the caller.
    module->retain();
    modules.removeAt(index);
    return module;
}

UMenu* FModuleManager::createMenu(CmObject* target) const
{
    FGuiFactories* factories = FGuiFactories::current();
    return factories ? factories->createModuleMenu(*this, target) : nullptr;
}

UStringListValue* FModuleManager::createNameList(const char* title) const
{
    // Made and filled through the host class, as plug-in code would.
    Veltraxon::IStringList* list = newHostStringList();
    if (!list) return nullptr;
    if (title)
    {
        String text(title);
        text.toWideString();
        list->appendString(text.text16());
        list->appendString(u"~-~");
    }
    for (int32 index = 0; index < modules.count(); ++index)
    {
        String moduleName;
        static_cast<FModuleBase*>(modules.at(index))->getName(moduleName);
        moduleName.toWideString();
        list->appendString(moduleName.text16());
    }
    return hostStringListValue(list);
}
