#pragma once
// A module manager finds modules in folders and remembers what it learnt about
// each in a cache group of the defaults pool, so that a module whose file has
// not changed since the last run need not be loaded to be described. Derived
// classes supply the hooks: make a module object for a file (`createModule`),
// describe a loaded module into its group (`scanModule`) and describe it again
// from the group (`restoreModule`).
//
// A module's cache group is named by its cache key: the manager's name, then
// the module's folder below the manager's own folder in the application's
// Contents folder and its leaf name ("Components/Sub/Delay"), or, for a module
// anywhere else, a backslash and the leaf name ("Components\Delay"). The
// manager stores the module file's modification date under "LastModified";
// everything else in the group belongs to the hooks. The date of a bundle is
// the later of its folder's and its code file's, so that code replaced inside
// an unchanged folder is described afresh.

#include "base/containers/cmlinkedlist.h"
#include "base/strings/vstring.h"

class CmObject;
class FDefaults;
class FFileType;
class FModuleBase;
class FNPath;
class FPath;
class UMenu;
class UStringListValue;

class FModuleManager
{
public:
    // The manager's folder in the Contents folder, the first part of every
    // cache key and the start-up status text.
    explicit FModuleManager(const char16* name);
    virtual ~FModuleManager();
    FModuleManager(const FModuleManager&) = delete;
    FModuleManager& operator=(const FModuleManager&) = delete;

    // Name "Module", Macintosh type 'BNDL', extension "bundle".
    virtual const FFileType& getModuleFileType() const;
    // A native path of a package, or a path whose file type is the module
    // file type.
    virtual bool isModuleFile(FPath* path);
    // A new module for the path with one reference, or null.
    virtual FModuleBase* createModule(FPath* path);
    // Describes the module again from its cache group; false by default.
    virtual bool restoreModule(FDefaults* group, FModuleBase* module);
    // Describes the module into its cache group; false when it is unusable.
    virtual bool scanModule(FDefaults* group, FModuleBase* module);

    // Creates, caches and lists one module; false when none is made, an equal
    // one is listed already, or it cannot be described.
    bool addModule(FPath* path);
    // Adds every module file below the folder (matching `filter`, or passing
    // `isModuleFile` without one) that is not listed yet; returns the number
    // added.
    int32 scanFolder(FPath* folder, const FFileType* filter = nullptr);
    // Scans the manager's own folder in the Contents folder, the first time
    // only; returns the number of modules added.
    int32 scanStandardFolder();
    void getCacheKey(FPath* modulePath, Veltraxon::String& key);
    // The folder of a file (or a folder itself) relative to the folder being
    // scanned; false and empty outside a scan or outside that folder.
    bool getRelativeFolder(FPath* path, Veltraxon::String& folder) const;
    // The path's text relative to the folder being scanned, leaf included;
    // false and empty outside a scan or outside the folder.
    bool getRelativePath(const FPath& path, Veltraxon::String& text) const;

    // The first module whose name equals `name` exactly; -1 or null when none.
    int32 indexOf(const char16* name) const;
    FModuleBase* find(const char16* name) const;
    // Takes the module out of the list; the caller receives its reference.
    // Null for a position out of range.
    FModuleBase* removeAt(int32 index);

    // One command item per module in list order: title its name, tag its
    // position, the given target. The caller owns the menu. Built by the
    // GUI layer's factories (fguifactories.h); null without them.
    UMenu* createMenu(CmObject* target) const;
    // The title and "~-~" first when a title is given, then every module's
    // name. The caller owns the list.
    UStringListValue* createNameList(const char* title) const;

    const CmLinkedList& getModules() const { return modules; }
    const char16* getName() const { return name.text16(); }
    bool isScanned() const { return scanned; }
    int32 getCacheVersion() const { return cacheVersion; }

    // The cache key of the module file's date.
    static constexpr const char* kLastModifiedKey = "LastModified";

protected:
    // Steps of adding a module that is not listed yet: describe it from its
    // cache group, else afresh; on success the module is listed (the list
    // takes the caller's reference), else its group is dropped.
    bool restoreFromCache(FModuleBase* module);
    bool scanAndCache(FModuleBase* module);
    // Whether the manager lists a module equal to `module`.
    bool holds(const FModuleBase* module) const;
    // The manager's own folder in the Contents folder, made when missing and
    // `create` is set.
    void getManagerFolder(FNPath& folder, bool create) const;

    CmLinkedList modules;
    Veltraxon::String name;
    int32 cacheVersion = 1;
    bool scanned = false;
    FPath* currentFolder = nullptr;
};
