/*
 * Splits a path text into a folder path that keeps its closing '/' and a name, so that joining the
 * two again is plain concatenation. Incoming text from constructors, setFullPath and the FSRef
 * conversions is parsed by setPOSIXPath; outgoing UTF-8 is made by getPOSIXPath, which signals
 * failure with an empty buffer. Questions about the disk go to FNFileSystem::instance(), which can
 * be null, so its users test it and fall back or give up. The binary and attribute readers bring
 * stored folder paths into the same '/'-separated shape before other methods see them.
 */
#include "base/files/fnpath.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/components/fapplicationhooks.h"
#include "base/files/fnfilesystem.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "platform/files/standardfolders.h"

#include <cstring>

using Veltraxon::ConstString;
using Veltraxon::String;

CM_IMPLEMENT_CLASS(FNPath, FPath, 1);

namespace
{

// A plug-in that asks the host for either path interface gets a native path.
Veltraxon::FUnknown* newPathInterface()
{
    return (new FNPath(FPath::kFile))->getInterface();
}

void registerPathInterface()
{
    FHostClasses::registerClass(Veltraxon::IPath::iid, &newPathInterface);
}

void registerPath2Interface()
{
    FHostClasses::registerClass(Veltraxon::IPath2::iid, &newPathInterface);
}

// The comma expression runs both addRegistrar calls while this file's static objects are
// initialised; the bool only gives them a place to run.
const bool registrarsAdded = (FHostClasses::addRegistrar(&registerPathInterface),
                              FHostClasses::addRegistrar(&registerPath2Interface), true);

// The binary form written now; format 1 used backslashes, format 0 stored a
// file designation.
constexpr int32 kBinaryFormat = 2;
// The attribute form's "PathType": 1 for texts written with backslashes.
constexpr int32 kAttributePathType = 2;

// UTF-8, else the system's 8-bit encoding; false when neither holds the text.
bool toPlatformText(const ConstString& text, String& result)
{
    // The input is copied before result is touched, so one string may serve as both arguments, as
    // in setFSSpec.
    result = String(text);
    if (!result.isWide() && !result.toWideString()) return false;
    // UTF-8 is tried on a copy so that result still holds the wide text if the system encoding has
    // to be tried after it.
    String copy(result);
    if (copy.toMultiByte(65001))
    {
        result = copy;
        return true;
    }
    return result.toMultiByte(0);
}

int32 sign(int32 value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

void replaceBackslashes(String& text)
{
    if (text.isEmpty()) return;
    text.toWideString();
    text.replaceChars(u"\\", u'/');
}

// The folder path of a record: not empty and not ending with '/' gets one
// when there is a name.
void finishFolderPath(FString& folderPath, const FString& name)
{
    // "/a/b" with the name "c" becomes "/a/b/". An empty folder path stays empty, because a '/'
    // there would turn a relative name into an item of the root.
    if (!folderPath.isEmpty() && !folderPath.testChar(folderPath.length() - 1, u'/') && !name.isEmpty())
        folderPath.append(u'/');
}

} // namespace

// Construction --------------------------------------------------------------------

FNPath::FNPath(int16 kind) : FPath(nullptr, static_cast<const char16*>(nullptr), kind) {}

// Null or unconvertible text leaves the empty path made by the delegated constructor. For a root
// text setPOSIXPath replaces the given kind with kFolder.
FNPath::FNPath(const char16* nativeText, int16 kind) : FNPath(kind)
{
    if (!nativeText) return;
    String text;
    if (toPlatformText(ConstString(nativeText), text)) setPOSIXPath(text.text8());
}

// A parent with folder path "/a/" and name "b" gives the folder path "/a/b/".
FNPath::FNPath(const char16* name, const FNPath& parent, int16 kind) : FNPath(kind)
{
    setName(name);
    String folder(parent.folderPath);
    folder.append(parent.name);
    folder.append(u'/');
    folderPath = folder;
}

FNPath::FNPath(const char16* name, int32 locationKind, int16 kind, const char16* subPath, bool create)
    : FNPath(kind)
{
    setName(name);
    resolveLocation(locationKind, subPath, create);
}

// The result of makeRelative is dropped: when it refuses the pair, the new path stays empty with
// kind kFile.
FNPath::FNPath(const FNPath& base, const FNPath& target) : FNPath(kFile)
{
    makeRelative(&base, &target);
}

FNPath::FNPath(const FNPath& other) : FPath(other), size(other.size) {}

FNPath& FNPath::operator=(const FNPath& other)
{
    if (&other == this) return *this;
    // The base assignment may overwrite the flags, so they are saved here and put back afterwards.
    uint16 keptFlags = flags;
    FPath::operator=(other);
    flags = keptFlags;
    return *this;
}

// The kind is not compared, so a file and a folder with the same texts are equal. The split counts
// too: folder path "/a/" without a name differs from folder path "/" with the name "a".
bool FNPath::operator==(const FNPath& other) const
{
    return name.compareAt(0, other.name, -1, true) == 0 &&
           folderPath.compareAt(0, other.folderPath, -1, true) == 0;
}

// Conversions ----------------------------------------------------------------------

bool FNPath::toNative(std::string& result) const
{
    char buffer[kMaxPathBytes];
    getPOSIXPath(buffer);
    // An empty buffer means either a failed conversion or a path that really is empty. Only the
    // first is an error; an empty path gives an empty result and true.
    if (!buffer[0] && !(folderPath.isEmpty() && name.isEmpty())) return false;
    result = buffer;
    return true;
}

FNPath FNPath::fromNative(const std::string& native, int16 kind)
{
    FNPath path(kind);
    path.setPOSIXPath(native.c_str());
    return path;
}

// CmObject -------------------------------------------------------------------------

bool FNPath::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    return other && other->isA("FNPath") && *this == *static_cast<const FNPath*>(other);
}

int32 FNPath::compare(const CmObject* other) const
{
    if (!other || !other->isA("FNPath")) return -1;
    const auto* path = static_cast<const FNPath*>(other);
    // The folder path decides first, so items of one folder stay together when sorted.
    int32 result = sign(folderPath.compareAt(0, path->folderPath, -1, true));
    if (result != 0) return result;
    return sign(name.compareAt(0, path->name, -1, true));
}

// The order is name, file type, format number, kind, folder path, and readBinary depends on it.
// The format number comes third, so the layout of the two fields before it cannot be chosen by
// format.
bool FNPath::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // A field that cannot be written ends the record; the caller must not
    // take the partial record for a good one.
    if (!name.writeBinary(archive)) return false;
    if (!fileType.writeBinary(archive)) return false;
    bool written = stream->writeInt32(kBinaryFormat);
    // The write stands left of && so that it is still carried out after an earlier failure, while
    // written keeps that failure.
    written = stream->writeInt16u(static_cast<uint16>(kind)) && written;
    written = folderPath.writeBinary(archive) && written;
    return written && archive.getError() == 0;
}

bool FNPath::readBinary(FArchive& archive)
{
    // A record cut before its name is no path: readers of lists and objects
    // must not take it for an empty one and read on.
    FStream* stream = archive.getStream();
    if (!stream || !name.readBinary(archive) || !fileType.readBinary(archive))
    {
        name = FString();
        folderPath = FString();
        return false;
    }
    int32 format = -1;
    // A failed read counts as -1, which matches no known format: the path then keeps its name,
    // gets an empty folder path, and the call still succeeds.
    if (!stream->readInt32(format)) format = -1;
    uint16 storedKind = 0;
    if (stream->readInt16u(storedKind)) kind = static_cast<int16>(storedKind);

    if (format == 1 || format == 2)
    {
        if (!folderPath.readBinary(archive)) folderPath = FString();
        if (format == 1) replaceBackslashes(folderPath);
    }
    else
    {
        folderPath = FString();
        if (format == 0)
        {
            // Volume reference, parent folder id, a spare word and the volume
            // name: a file designation that names no folder on this system.
            uint16 volume = 0, spare = 0;
            int32 parent = 0;
            uint8 volumeName[32];
            // The values are dropped, but their 2 + 4 + 2 + 32 = 40 bytes must be consumed so that
            // the stream stands at whatever follows this record.
            stream->readInt16u(volume);
            stream->readInt32(parent);
            stream->readInt16u(spare);
            stream->readRaw(volumeName, sizeof(volumeName));
        }
    }
    finishFolderPath(folderPath, name);
    return true;
}

bool FNPath::storeAttributes(FAttributes& attributes)
{
    attributes.setStringObject("Name", name);
    if (!folderPath.isEmpty()) attributes.setStringObject("Path", folderPath);
    if (kind != 0) attributes.setInt("Type", kind);
    if (!isFolder() && fileType.isSet()) attributes.storeObject("FileType", &fileType);
    // Written every time, because restoreAttributes takes a missing value for 1 and would then
    // turn backslashes in the folder path into '/'.
    attributes.setInt("PathType", kAttributePathType);
    return true;
}

bool FNPath::restoreAttributes(FAttributes& attributes)
{
    String text;
    // Without a name nothing is restored: the path keeps its old values and the call still answers
    // true.
    if (!attributes.getString("Name", text)) return true;
    name = text;
    int32 storedKind = 0;
    kind = attributes.getInt("Type", storedKind) ? static_cast<int16>(storedKind) : int16(kFile);
    // The kind must be restored before this test, since it decides whether a file type is expected
    // at all.
    if (!isFolder()) attributes.restoreObject("FileType", &fileType);

    String folder;
    if (!attributes.getString("Path", folder)) folder = String();
    int32 pathType = 1;
    if (!attributes.getInt("PathType", pathType)) pathType = 1;
    if (pathType == 1) replaceBackslashes(folder);
    folderPath = folder;
    finishFolderPath(folderPath, name);
    return true;
}

// FPath ----------------------------------------------------------------------------

void FNPath::appendExtension(bool replace)
{
    if (findExtension(true) >= 1 && fileType.isSet()) return;
    String extension(fileType.getDosType());
    int32 dot = replace ? findExtension(false) : -1;
    // findExtension gives the index just after the dot. For "a.txt" that is 2, so cutting at 1
    // leaves "a" before the new dot and extension are added.
    if (dot >= 1) name.remove(dot - 1);
    int32 limit = kMaxPathBytes - 1 - extension.length();
    if (name.length() > limit) name.remove(limit < 0 ? 0 : limit);
    name.append(u'.');
    name.append(extension);
}

void FNPath::determineFileType(bool examineContent)
{
    fileType.clear();
    // Folders leave with a cleared file type and skip the disk checks below as well.
    if (isFolder()) return;

    String extension;
    bool hasExtension = getExtension(extension);
    bool found = false;
    if (hasExtension)
    {
        if (FFileType* registered = FFileType::findRegistered(String(extension).text16()))
        {
            fileType = *registered;
            found = true;
        }
    }
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!found && examineContent && fileSystem)
    {
        if (FStream* stream = fileSystem->openFile(this, FFileSystem::kReadMode, nullptr))
        {
            FFileType* detected = FFileType::detect(stream);
            // The stream is closed before the answer is looked at, so it is released whether or
            // not a type was detected.
            fileSystem->closeFile(stream);
            if (detected)
            {
                fileType = *detected;
                found = true;
            }
        }
    }
    if (!found)
    {
        String lower(hasExtension ? extension : String(u"???"));
        lower.toLower();
        fileType.setDosType(lower);
        fileType.setUnixType(lower);
    }

    // What the disk tells of the item: packages, invisibility and the type
    // code, which this system does not keep (0).
    if (name.isEmpty() || !fileSystem) return;
    // folderExists may mark the path it is given, so the disk is asked about a copy.
    FNPath probe(*this);
    if (!fileSystem->exists(&probe)) return;
    if (fileSystem->folderExists(&probe))
    {
        int32 dot = findExtension(false);
        // In "Foo.bundle" the extension starts at 4. The comparison ignores case, and only a
        // folder on disk gets this far, so a plain file with that ending keeps its kind.
        if (dot >= 1 && name.compareAt(dot, ConstString(u"bundle"), -1, true) == 0) kind = kPackage;
    }
    if (name.testChar(0, u'.')) flags |= kHidden;
    fileType.setMacType(0);
}

bool FNPath::isAbsolute() const
{
    if (FNFileSystem* fileSystem = FNFileSystem::instance())
        return fileSystem->isAbsolute(const_cast<FNPath*>(this));
    if (folderPath.length() > 2 && folderPath.testChar(0, u'.') && folderPath.testChar(1, u'.')) return false;
    // A bare name has an empty folder path and therefore counts as relative.
    return !folderPath.isEmpty() && folderPath.testChar(0, u'/');
}

bool FNPath::getFullPath(String& out) const
{
    // No separator is inserted; the methods that set folderPath have to leave it ending with '/'.
    out = String(folderPath);
    out.append(name);
    return true;
}

bool FNPath::setFullPath(const char16* text, int16 newKind)
{
    // The kind is set before parsing because a root text must be able to override it with kFolder.
    // Null text changes the kind alone.
    kind = newKind;
    if (!text) return true;
    String platformText;
    if (toPlatformText(ConstString(text), platformText)) setPOSIXPath(platformText.text8());
    return true;
}

bool FNPath::isCaseSensitive() const
{
    return false;
}

bool FNPath::isRootText(const char16* text) const
{
    if (FNFileSystem* fileSystem = FNFileSystem::instance()) return fileSystem->isRootFolder(text);
    return FPath::isRootText(text);
}

// Added operations -----------------------------------------------------------------

bool FNPath::makeLegal(char replacement)
{
    if (FNFileSystem* fileSystem = FNFileSystem::instance())
    {
        String legal(name);
        // The step through unsigned char prevents sign extension: where char is signed, the byte
        // 0xE9 would otherwise become 0xFFE9 instead of 0x00E9.
        fileSystem->makeLegalName(legal, static_cast<char16>(static_cast<unsigned char>(replacement)));
        name = legal;
    }
    String folder(folderPath);
    FNFileSystem::replaceWildcards(folder, static_cast<char16>(static_cast<unsigned char>(replacement)));
    folderPath = folder;
    return true;
}

int32 FNPath::getSize() const
{
    return size == -1 ? 0 : size;
}

void FNPath::getPOSIXPath(char* buffer) const
{
    if (!buffer) return;
    // Terminated first, so that every early return below leaves the empty text.
    buffer[0] = 0;
    if (folderPath.length() + name.length() > kMaxPathBytes - 1) return;
    String full;
    getFullPath(full);
    String text;
    // The length is tested again in bytes, since UTF-8 can be longer than the character count: 600
    // characters of two bytes pass the first test but need 1200 bytes.
    if (!toPlatformText(full, text) || text.length() > kMaxPathBytes - 1) return;
    // The extra byte is the terminator; 1023 bytes of text fill the buffer exactly.
    std::memcpy(buffer, text.text8(), static_cast<size_t>(text.length()) + 1);
}

void FNPath::setPOSIXPath(const char* posixText)
{
    if (!posixText) return;
    String text;
    text.fromUtf8(posixText);
    if (!text.toWideString()) return;
    text.replaceChars(u"\\", u'/');
    if (text.testChar(0, u'.') && text.testChar(1, u'/')) text.remove(0, 2);
    // "/a/b/" is read as "/a/b", so the last folder becomes the name. The length test keeps a lone
    // "/" from vanishing.
    if (text.length() > 1 && text.testChar(text.length() - 1, u'/')) text.remove(text.length() - 1, 1);

    // A root has no parent to split off, so the whole text becomes the folder path. This is the
    // one branch that changes the kind.
    if (isRootText(text.text16()))
    {
        folderPath = text;
        kind = kFolder;
        name = FString();
        return;
    }
    int32 slash = text.isEmpty() ? -1 : text.findPrev(text.length() - 1, u'/');
    String leaf;
    // In "/a/b.txt" the last slash is at 2: the folder path takes 3 characters, "/a/", and the
    // name the remaining 8 - 2 - 1 = 5. "/a" has its slash at 0 and gives "/" and "a"; text
    // without a slash becomes a name with an empty folder path.
    if (slash > 0)
    {
        String folder;
        text.extract(0, slash + 1, folder);
        text.extract(slash + 1, text.length() - slash - 1, leaf);
        folderPath = folder;
    }
    else if (slash == 0)
    {
        text.extract(1, text.length() - 1, leaf);
        folderPath = FString(u"/");
    }
    else
    {
        leaf = text;
        folderPath = FString();
    }
    name = leaf;
}

// Platform conversions -------------------------------------------------------------

bool FNPath::getFSRef(FSRef* ref) const
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!ref || !fileSystem) return false;
    char buffer[kMaxPathBytes];
    getPOSIXPath(buffer);
    FNPath probe(*this);
    if (!buffer[0] || !fileSystem->exists(&probe)) return false;
    // Copies the full array, so FSRef::path and kMaxPathBytes must keep the same size.
    std::memcpy(ref->path, buffer, sizeof(buffer));
    return true;
}

bool FNPath::setFSRef(const FSRef* ref)
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    // The terminator is looked for inside the array first, because the text is read as a C string
    // afterwards.
    if (!ref || !fileSystem || !std::memchr(ref->path, 0, sizeof(ref->path))) return false;
    // A separate path is parsed and tested, so this one stays unchanged when the item does not
    // exist.
    FNPath probe(kFile);
    probe.setPOSIXPath(ref->path);
    if (!ref->path[0] || !fileSystem->exists(&probe)) return false;
    setPOSIXPath(ref->path);
    return true;
}

bool FNPath::getFSSpec(FSSpec* designation) const
{
    FSRef ref;
    // Going through getFSRef means that only an existing item yields a designation, although
    // setFSSpec also accepts a missing one.
    if (!designation || !getFSRef(&ref)) return false;
    std::memcpy(designation->path, ref.path, sizeof(ref.path));
    return true;
}

bool FNPath::setFSSpec(const FSSpec* designation)
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!designation || !fileSystem || !std::memchr(designation->path, 0, sizeof(designation->path)))
        return false;
    FSRef ref;
    std::memcpy(ref.path, designation->path, sizeof(ref.path));
    if (setFSRef(&ref)) return true;

    // A missing item: its folder must exist; the name is then descended into.
    FNPath item(kFile);
    item.setPOSIXPath(designation->path);
    if (item.name.isEmpty()) return false;
    FNPath parent(item.folderPath.text16(), kFolder);
    if (!fileSystem->folderExists(&parent)) return false;
    String leaf(item.name);
    String folderText(item.folderPath);
    if (!toPlatformText(folderText, folderText)) return false;
    // This path is first changed here, after the checks that can fail. For a missing "/a/new.txt"
    // it becomes the folder "/a", then descends to "new.txt".
    setPOSIXPath(folderText.text8());
    descend(leaf.text16(), kFile);
    return true;
}

// Locations and defaults -----------------------------------------------------------

bool FNPath::resolveLocation(int32 locationKind, const char16* subPath, bool create)
{
    // The test relies on the four location kinds being consecutive. With any other kind the
    // present folderPath is used as the starting folder.
    if (locationKind >= kSettingsFolder && locationKind <= kUnsetFolder)
    {
        String folder;
        FApplicationHooks* hooks = FApplicationHooks::current();
        // The application may place its Contents folder elsewhere.
        if (!(locationKind == kAppContentsFolder && hooks && hooks->getApplicationPath(folder) &&
              !folder.isEmpty()))
        {
            std::string native;
            if (!Platform::getStandardFolder(locationKind, native)) return false;
            // The hook may have left text in folder even though its answer was not used.
            folder = String();
            folder.fromUtf8(native.c_str());
            if (!folder.toWideString()) return false;
        }
        // Trailing slashes are all removed and exactly one is put back: "/tmp//" becomes "/tmp/",
        // and "/" is emptied and restored.
        while (folder.length() > 0 && folder.testChar(folder.length() - 1, u'/'))
            folder.remove(folder.length() - 1, 1);
        folder.append(u'/');
        folderPath = folder;
    }

    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!fileSystem) return false;
    FNPath location(folderPath.text16(), kFolder);
    if (!fileSystem->folderExists(&location) && (!create || !fileSystem->createFolder(&location)))
        return false;
    if (!subPath) return true;

    // subPath is joined as it stands: "/tmp/" and "x" give "/tmp/x", and the closing '/' follows
    // after the folder check. It should bring no slash of its own at either end. Without create, a
    // missing subfolder is not noticed.
    folderPath.append(subPath);
    if (create)
    {
        FNPath sub(folderPath.text16(), kFolder);
        if (!fileSystem->folderExists(&sub) && !fileSystem->createFolder(&sub)) return false;
    }
    folderPath.append(u'/');
    return true;
}

bool FNPath::getDefaultPath(const char* key)
{
    if (!key) return false;
    FDefaults* group = FDefaultPool::instance()->getDefaults(kDefaultPathsGroup, 0, false);
    const char16* text = group ? group->getWideString(key) : nullptr;
    if (!text) return false;
    FNPath remembered(text, kFile);
    // The kind is left alone, so the caller's choice of file or folder survives.
    name = remembered.name;
    folderPath = remembered.folderPath;
    fileType = remembered.fileType;
    return true;
}

void FNPath::setDefaultPath(const char* key) const
{
    if (!key || !*key) return;
    FDefaults* group = FDefaultPool::instance()->getDefaults(kDefaultPathsGroup, 0, true);
    if (!group) return;
    String full;
    getFullPath(full);
    // The wide full path is stored rather than the output of getPOSIXPath, so the 1023-byte limit
    // does not apply. Text that cannot be converted leaves the earlier entry in place.
    if (full.toWideString()) group->setWideString(key, full.text16());
}
