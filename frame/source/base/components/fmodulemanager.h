#pragma once
// A module manager finds plug-in modules in folders and remembers what it
// learnt about each in a cache group of the defaults pool, so that a module
// whose bundle has not changed since the last run need not be loaded to be
// described. Derived classes supply the hooks: make a module object for a
// bundle (`createModule`), describe a loaded module into its group
// (`loadModule`) and describe it again from the group (`restoreModule`).
//
// A module's cache group is named after the manager and the module's path
// relative to the scanned folder ("Components\Sub/Name.bundle"); the manager
// stores the bundle's modification time under "LastModified" and everything
// else belongs to the hooks.

#include "base/containers/cmlinkedlist.h"
#include "base/strings/vstring.h"

#include <string>

class FDefaults;
class FFileType;
class FModule;
class FModuleBase;
class FPath;

class FModuleManager
{
public:
    explicit FModuleManager(const char* name);
    virtual ~FModuleManager();
    FModuleManager(const FModuleManager&) = delete;
    FModuleManager& operator=(const FModuleManager&) = delete;

    // Name "Module", Macintosh type 'BNDL', extension "bundle".
    virtual const FFileType& getModuleFileType() const;
    // A bundle folder, or a path whose extension is the module file type's.
    virtual bool isModule(const FPath& path) const;
    // A new module for the path with one reference, or null.
    virtual FModuleBase* createModule(const FPath& path);
    virtual bool restoreModule(FDefaults* group, FModuleBase* module);
    virtual bool loadModule(FDefaults* group, FModuleBase* module);

    // Scans the folder named after the manager in the Contents folder, the
    // first time only; returns the number of modules added.
    int32 scanOnce();
    // Adds every module below the folder (matching `filter`, or passing
    // `isModule` without one) that is not held yet; returns the number added.
    int32 scanFolder(const FPath& folder, const FFileType* filter = nullptr);
    // Describe the module from its cache group, or load and describe it
    // afresh; on success the module is kept.
    bool restoreFromCache(FModuleBase* module);
    bool loadAndCache(FModuleBase* module);
    // The path's text relative to the folder being scanned, without a trailing
    // separator; false and empty outside a scan or outside the folder.
    bool getRelativePath(const FPath& path, Veltraxon::String& text) const;

    const CmLinkedList& getModules() const { return modules; }
    const char* getName() const { return name.text8(); }
    bool isScanned() const { return scanned; }
    int32 getCacheVersion() const { return cacheVersion; }

    // The module cache key "LastModified".
    static constexpr const char* kLastModifiedKey = "LastModified";

protected:
    // The cache group name of a module.
    void getCacheName(const FModuleBase& module, std::string& groupName) const;
    // The bundle's modification time as the cache keeps it; false when missing.
    static bool getModificationTime(const FModuleBase& module, int32& time);
    // Whether the manager holds a module equal to `module`.
    bool holds(const FModuleBase* module) const;

    CmLinkedList modules;
    Veltraxon::String name;
    bool scanned = false;
    const FPath* currentFolder = nullptr;
    int32 cacheVersion = 1;

private:
    int32 scanLevel(const FPath& folder, const FFileType* filter, int32 depth);
};
