#include "base/components/fmodulemanager.h"

#include "base/components/fapplicationhooks.h"
#include "base/components/fmodule.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "platform/modules/bundle.h"
#include "platform/modules/modulefiles.h"

#include <memory>
#include <vector>

using Veltraxon::String;

namespace
{

// Deep enough for any sensible folder tree, shallow enough that a link that
// points back up ends the walk.
constexpr int32 kMaxFolderDepth = 8;

bool toUtf8(const String& text, std::string& result)
{
    String copy(text);
    if (!copy.toMultiByte(65001)) return false;
    result = copy.text8();
    return true;
}

// The leaf name's extension is one of the type's (ignoring case).
bool hasExtensionOf(const FPath& path, const FFileType& type)
{
    String extension;
    if (!FPath(path.getName().text16(), nullptr, FPath::kFile).getExtension(extension)) return false;
    return type.matches(FFileType(nullptr, nullptr, extension.text16(), extension.text16()));
}

} // namespace

FModuleManager::FModuleManager(const char* managerName) : name(managerName ? managerName : "")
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

bool FModuleManager::isModule(const FPath& path) const
{
    std::string native;
    if (path.isA("FNPath") && static_cast<const FNPath&>(path).toNative(native) &&
        Platform::Bundle::isBundle(native))
        return true;
    return hasExtensionOf(path, getModuleFileType());
}

FModuleBase* FModuleManager::createModule(const FPath& /*path*/)
{
    return nullptr;
}

bool FModuleManager::restoreModule(FDefaults* /*group*/, FModuleBase* /*module*/)
{
    return false;
}

bool FModuleManager::loadModule(FDefaults* /*group*/, FModuleBase* /*module*/)
{
    return true;
}

int32 FModuleManager::scanOnce()
{
    if (scanned) return 0;
    FApplicationHooks* hooks = FApplicationHooks::current();
    String status(name);
    if (hooks && status.toWideString()) hooks->showStartStatus(status.text16());
    scanned = true;
    String folderName(name);
    folderName.toWideString();
    FNPath folder(folderName.text16(), FNPath::kAppContentsFolder, FPath::kFolder, nullptr, false);
    int32 count = scanFolder(folder);
    if (hooks) hooks->showStartStatus(u"");
    return count;
}

int32 FModuleManager::scanFolder(const FPath& folder, const FFileType* filter)
{
    std::string native;
    if (!folder.isA("FNPath") || !static_cast<const FNPath&>(folder).toNative(native) ||
        !Platform::folderExists(native))
        return 0;
    currentFolder = &folder;
    int32 count = scanLevel(folder, filter, 0);
    currentFolder = nullptr;
    return count;
}

int32 FModuleManager::scanLevel(const FPath& folder, const FFileType* filter, int32 depth)
{
    std::string native;
    std::vector<Platform::FolderEntry> entries;
    if (!static_cast<const FNPath&>(folder).toNative(native) || !Platform::listFolder(native, entries))
        return 0;

    int32 count = 0;
    for (const Platform::FolderEntry& entry : entries)
    {
        String entryName;
        entryName.fromUtf8(entry.name.c_str());
        if (!entryName.toWideString()) continue;
        FNPath path;
        path = static_cast<const FNPath&>(folder);
        path.descend(entryName.text16(), entry.isFolder);

        bool qualifies = filter ? hasExtensionOf(path, *filter) : isModule(path);
        if (!qualifies)
        {
            if (entry.isFolder && depth < kMaxFolderDepth) count += scanLevel(path, filter, depth + 1);
            continue;
        }
        FModuleBase* module = createModule(path);
        if (!module) continue;
        if (holds(module))
        {
            module->release();
            continue;
        }
        if (restoreFromCache(module) || loadAndCache(module))
            ++count;
        else
            module->release();
    }
    return count;
}

bool FModuleManager::holds(const FModuleBase* module) const
{
    return modules.find(module) != nullptr;
}

void FModuleManager::getCacheName(const FModuleBase& module, std::string& groupName) const
{
    String text;
    const FPath* path = module.getPath();
    if (path && !getRelativePath(*path, text)) text = path->getName();
    std::string relative;
    toUtf8(text, relative);
    groupName = std::string(name.text8()) + "\\" + relative;
}

bool FModuleManager::getModificationTime(const FModuleBase& module, int32& time)
{
    const FPath* path = module.getPath();
    std::string native, code;
    if (!path || !path->isA("FNPath") || !static_cast<const FNPath*>(path)->toNative(native)) return false;
    // A bundle folder's own time does not change when its code is replaced.
    int64_t seconds = 0;
    if (Platform::Bundle::executablePath(native, code) && Platform::modificationTime(code, seconds))
    {
        time = static_cast<int32>(seconds);
        return true;
    }
    if (!Platform::modificationTime(native, seconds)) return false;
    time = static_cast<int32>(seconds);
    return true;
}

bool FModuleManager::restoreFromCache(FModuleBase* module)
{
    if (!module) return false;
    std::string groupName;
    getCacheName(*module, groupName);
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool->getDefaults(groupName.c_str(), cacheVersion, true);
    int32 stored = 0, current = 0;
    if (group && group->getInt(kLastModifiedKey, stored) && getModificationTime(*module, current) &&
        stored == current && restoreModule(group, module))
    {
        modules.append(module);
        return true;
    }
    pool->removeDefaults(groupName.c_str(), cacheVersion);
    return false;
}

bool FModuleManager::loadAndCache(FModuleBase* module)
{
    if (!module) return false;
    std::string groupName;
    getCacheName(*module, groupName);
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool->getDefaults(groupName.c_str(), cacheVersion, true);
    if (!group || !loadModule(group, module))
    {
        pool->removeDefaults(groupName.c_str(), cacheVersion);
        return false;
    }
    int32 time = 0;
    if (getModificationTime(*module, time)) group->setInt(kLastModifiedKey, time);
    modules.append(module);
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
