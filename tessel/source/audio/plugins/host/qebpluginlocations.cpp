/*
 * Builds the folder paths for plug-ins, presets and representation files from a domain number or a
 * class id, and fetches one optional component from the registry. domainFolder gives a native
 * path, findAudioFolder makes that folder and wraps it in an FNPath, and the list-filling methods
 * and getUserPresetFolder build on the result. Class-specific folders depend on findClass, so an
 * unknown class gets none. The only changeable state kept here is the local domain override, which
 * is guarded by a mutex.
 */
#include "audio/plugins/host/qebpluginlocations.h"

#include "audio/plugins/interface/qebpresetfile.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmcontainer.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/vstring.h"
#include "platform/files/fileops.h"
#include "platform/files/standardfolders.h"
#include "platform/modules/modulefiles.h"

#include <mutex>
#include <string>

using Veltraxon::FUID;
using Veltraxon::FUnknown;

// With constinit the ids are fixed before any code runs, so they can be used even by the
// constructors of other static objects.
constinit const FUID QebPluginLocations::kScannerComponentId =
    FUID::fromHex("3C60A30A16594FF2B2BFCB0A5A2BDB8F");
constinit const FUID QebPluginLocations::kScannerInterfaceId =
    FUID::fromHex("EB26640F9E2D46069E37C550D5ECE9D1");

namespace
{

constexpr const char* kDefaultLocalDomain = "/usr/local";
constexpr const char* kPresetFolderName8 = "QEB3 Presets";

std::mutex& localDomainLock()
{
    // A static inside the function is created on first use, so the lock exists even if a call
    // comes during program start-up.
    static std::mutex lock;
    return lock;
}

// The string may be read or changed only while localDomainLock() is held; empty means that the
// default folder applies.
std::string& localDomainOverride()
{
    static std::string path;
    return path;
}

// The domain's own folder; false for the network domain and unknown ones.
bool domainFolder(int32 domain, std::string& path)
{
    switch (domain)
    {
    case QebPluginLocations::kUserDomain:
        return Platform::getStandardFolder(Platform::kUserDataFolder, path) && !path.empty();
    case QebPluginLocations::kLocalDomain:
    {
        std::lock_guard<std::mutex> guard(localDomainLock());
        // The text is copied into path under the lock, so a later change of the override cannot
        // affect the caller's copy.
        path = localDomainOverride().empty() ? kDefaultLocalDomain : localDomainOverride();
        return true;
    }
    default:
        return false;
    }
}

// Makes the folder and the missing ones above it, as the system's folder
// lookup does with its create flag.
bool makeFolders(const std::string& path)
{
    // An empty path fails and an existing folder succeeds at once, which also ends the recursion
    // below.
    if (path.empty() || Platform::folderExists(path)) return !path.empty();
    const std::string::size_type slash = path.find_last_of('/');
    // Parents are made first. For "/a/b/c" with only "/a" present, the call for "/a/b" makes that
    // folder and then "/a/b/c" can follow. A slash at position 0 is the root, which is not tried.
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) return false;
    int error = 0;
    // The second test accepts a folder that something else made between the first check and this
    // attempt.
    return Platform::makeFolder(path.c_str(), &error) || Platform::folderExists(path);
}

// The caller gets the new path's first reference and has to hand it on or release it.
FNPath* folderPath(const std::string& native)
{
    return new FNPath(FNPath::fromNative(native, FPath::kFolder));
}

// Hands a new path to the list by the list's ownership rule.
void addPath(CmContainer& list, FNPath* path)
{
    list.add(path);
    // In this mode the list holds a reference of its own, so the one from creation is dropped
    // here.
    if (list.ownership == 2) path->release();
}

bool contentsFolder(std::string& path)
{
    return Platform::getStandardFolder(Platform::kContentsFolder, path) && !path.empty();
}

// A legal folder name of a class text with every "." turned into "_".
bool subfolderName(const char16* text, Veltraxon::String& name)
{
    name = Veltraxon::String(text ? text : u"");
    if (FNFileSystem* files = FNFileSystem::instance())
        files->makeLegalName(name, u'_');
    else
    {
        // The native file system's rules without its program-wide instance.
        FNFileSystem own;
        own.makeLegalName(name, u'_');
    }
    // Dots can survive the legal-name step, so they are replaced afterwards: "v1.2" becomes
    // "v1_2".
    name.replaceChars(u".", u'_');
    return !name.isEmpty();
}

// Callers here use the description without releasing it. Null covers both an invalid id and a
// class that the registry does not know.
FComponentDescription* findClass(const FUID& classId)
{
    return classId.isValid() ? FComponentRegistry::instance()->findById(classId) : nullptr;
}

} // namespace

const FFileType& QebPluginLocations::getPlugInFileType()
{
    return QebPresetFileTypes::plugIn();
}

const FFileType& QebPluginLocations::getPresetFileType()
{
    return QebPresetFileTypes::preset();
}

const FFileType& QebPluginLocations::getXmlFileType()
{
    return QebPresetFileTypes::xml();
}

FUnknown* QebPluginLocations::getScannerComponent()
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    FUnknown* instance = registry->createInstanceById(kScannerComponentId, false);
    if (!instance) return nullptr;
    void* scanner = nullptr;
    if (instance->queryInterface(kScannerInterfaceId.toTUID(), &scanner) != Veltraxon::kResultOk || !scanner)
    {
        // On this path the instance goes back through the registry and not by a plain release, so
        // the registry does not go on tracking it.
        registry->releaseInstance(instance);
        return nullptr;
    }
    // The interface's own reference keeps the object; the registry forgets it
    // when that reference comes back through releaseInstance.
    instance->release();
    return static_cast<FUnknown*>(scanner);
}

FNPath* QebPluginLocations::findAudioFolder(int32 domain, bool presets)
{
    std::string path;
    if (!domainFolder(domain, path)) return nullptr;
    if (presets) path += std::string("/") + kPresetFolderName8;
    // Only the path built so far is made on disk. With the local default, presets create
    // "/usr/local/QEB3 Presets", while the plug-in case ensures just "/usr/local" and returns
    // "/usr/local/QEB3" whether or not it exists.
    if (!makeFolders(path)) return nullptr;
    FNPath* folder = folderPath(path);
    if (!presets) folder->descend(kPlugInFolderName, FPath::kFolder);
    return folder;
}

bool QebPluginLocations::addApplicationPlugInFolder(CmContainer& list)
{
    std::string contents;
    if (!contentsFolder(contents)) return false;
    FNPath* folder = folderPath(contents);
    folder->descend(kPlugInFolderName, FPath::kFolder);
    addPath(list, folder);
    return true;
}

int32 QebPluginLocations::addPresetFolders(CmContainer& list)
{
    int32 added = 0;
    // The order of the list is user, local, then the application's own folder. The network domain
    // yields null at present, so at most three paths are added.
    for (int32 domain : {kUserDomain, kLocalDomain, kNetworkDomain})
    {
        if (FNPath* folder = findAudioFolder(domain, true))
        {
            addPath(list, folder);
            ++added;
        }
    }
    std::string contents;
    if (contentsFolder(contents))
    {
        FNPath* folder = folderPath(contents);
        folder->descend(kFactoryPresetFolderName, FPath::kFolder);
        addPath(list, folder);
        ++added;
    }
    return added;
}

int32 QebPluginLocations::addRemoteXmlFolders(CmContainer& list, const FUID& classId)
{
    int32 added = 0;
    for (int32 domain : {kUserDomain, kLocalDomain})
    {
        if (FNPath* folder = findAudioFolder(domain, false))
        {
            // The audio plug-ins folder is the parent of its "QEB3" folder.
            folder->setName(kRemoteXmlFolderName);
            // The last part of the path has been exchanged, so "/usr/local/QEB3" is now
            // "/usr/local/QEB XMLs". It is added without a check that it exists.
            addPath(list, folder);
            ++added;
        }
    }
    if (FComponentDescription* description = findClass(classId))
    {
        // A separate copy is needed because the steps below change the path, and the registered
        // description must keep its own.
        auto* folder = new FNPath(description->getPath());
        if (folder->isFolder() || folder->isPackage())
            folder->descend(kContentsFolderName, FPath::kFolder);
        else
            // A built-in class lies in the program, whose folder is the
            // application's Contents folder.
            folder->ascend();
        // Both cases have reached a Contents folder here. A bundle "/p/Synth" ends as
        // "/p/Synth/Contents/Resources/QEB XMLs".
        folder->descend(kResourcesFolderName, FPath::kFolder);
        folder->descend(kRemoteXmlFolderName, FPath::kFolder);
        addPath(list, folder);
        ++added;
    }
    return added;
}

bool QebPluginLocations::appendPresetSubfolder(FNPath& folder, const FUID& classId)
{
    FComponentDescription* description = findClass(classId);
    if (!description) return false;
    Veltraxon::String vendor;
    Veltraxon::String name;
    // Both names are prepared before the folder is touched, so a failure leaves no half-extended
    // path behind.
    if (!subfolderName(description->getVendor(), vendor) || !subfolderName(description->getName(), name))
        return false;
    folder.descend(vendor.text16(), FPath::kFolder);
    folder.descend(name.text16(), FPath::kFolder);
    return true;
}

FNPath* QebPluginLocations::getUserPresetFolder(const FUID& classId)
{
    // Checking the class first keeps an unknown id from creating the user's presets folder as a
    // side effect of findAudioFolder.
    if (!findClass(classId)) return nullptr;
    FNPath* folder = findAudioFolder(kUserDomain, true);
    // A known class can still fail here when its vendor or name is empty. The path then belongs to
    // nobody else and must be released. On success the two class folders are only named, not made.
    if (folder && !appendPresetSubfolder(*folder, classId))
    {
        folder->release();
        return nullptr;
    }
    return folder;
}

void QebPluginLocations::setLocalDomainFolder(const char* path)
{
    std::lock_guard<std::mutex> guard(localDomainLock());
    // The new folder counts from the next lookup on; paths already handed out keep the old one.
    localDomainOverride() = path ? path : "";
}
