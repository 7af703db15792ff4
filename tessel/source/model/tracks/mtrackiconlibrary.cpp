// The track picture library: the user's pictures in the content folders'
// "Track Pictures", their thumbnails in the user cache, the copies beside the
// project and the names that keep different pictures of one name apart.

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/furl.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/object/fuid.h"
#include "base/strings/fstring.h"
#include "base/strings/utf8text.h"
#include "gui/graphics/udibitmap.h"
#include "model/tracks/mtrackiconcontroller.h"
#include "model/tracks/ptrackicondata.h"
#include "platform/files/standardfolders.h"
#include "storage/archives/farchivemanager.h"
#include "storage/archives/fresourcearchive.h"
#include "storage/xml/fxmlarchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace
{
namespace fs = std::filesystem;

// The mount of the factory pictures: an identifier of our own, used only
// within one run.
constexpr const char* kFactoryIconArchiveId = "5E1D7A3C9B2F4E68A0C4D2B7F9136E85";
// Registration, the factory root and releaseStatics use this constant, but loadPicture tests for
// the literal prefix "qkz:", so both have to change together.
constexpr const char* kFactoryIconScheme = "qkz";

// The one state shared by the functions below. releaseStatics resets it as a whole and carries
// over contentSource alone, so a new field is cleared there unless it is saved in the same way.
struct TrackIconLibraryState
{
    // Empty means no project: findProjectPicture then finds nothing and copyToProject refuses.
    std::string projectFolder;
    // Set only once the archive is both opened and registered, and holds a reference until
    // releaseStatics. The factory lookups test this pointer, not factoryRoot, which is filled in
    // even without an archive.
    FResourceArchive* factoryArchive = nullptr;
    // Ends in a slash, so entry names are appended to it directly.
    std::string factoryRoot;
    MTrackIconController::ContentFolderSource contentSource = nullptr;
    // From the name a picture is imported under to the library name tried for it at present;
    // nextLibraryName moves the value on and the key stays.
    std::map<std::string, std::string> names;
};

TrackIconLibraryState& iconLibrary()
{
    // Built on the first call, so code that runs during static initialisation finds it ready
    // whatever the order of the source files.
    static TrackIconLibraryState state;
    return state;
}

fs::path iconPathOf(const std::string& text)
{
    // Going through char8_t makes the path take the bytes as UTF-8, whatever the narrow encoding
    // is; iconTextOf is the way back.
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string iconTextOf(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool iconFileExists(const fs::path& path)
{
    // The overload with an error code does not throw: a missing or unreachable path simply gives
    // false. Links are followed, so a link to a file counts as a file.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A folder, made when missing; empty when it cannot be.
std::string iconEnsureFolder(const fs::path& folder)
{
    std::error_code error;
    // The result is not looked at, because it is also false for a folder that already exists; the
    // is_directory test below decides.
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error) ? iconTextOf(folder) : std::string();
}

std::string iconFindIn(const std::string& folder, const std::string& name)
{
    // The leaf name test keeps the lookup inside the folder: "../x.png" is turned away before any
    // path is built.
    if (folder.empty() || !MTrackIconController::isPlainLeafName(name)) return {};
    const fs::path path = iconPathOf(folder) / iconPathOf(name);
    return iconFileExists(path) ? iconTextOf(path) : std::string();
}

std::string iconEscaped(const std::string& name)
{
    // FUrl::escape works in place on a 16-bit string, hence the way from UTF-8 to UTF-16 and back.
    Veltraxon::String text(utf16Of(Veltraxon::ConstString(name.c_str())).c_str());
    FUrl::escape(text);
    return utf8Of(text);
}

// An entry of the mounted factory file, as its URL text; empty when missing.
std::string iconFactoryEntry(const std::string& folder, const std::string& name)
{
    TrackIconLibraryState& state = iconLibrary();
    if (!state.factoryArchive || !MTrackIconController::isPlainLeafName(name)) return {};
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return {};
    // Only the name is escaped here. The folder has to arrive escaped and with its closing slash,
    // or empty for the top of the archive.
    const std::string text = state.factoryRoot + folder + iconEscaped(name);
    FUrl url(utf16Of(Veltraxon::ConstString(text.c_str())).c_str());
    return files->exists(&url) ? text : std::string();
}

// The caller owns the returned reference and releases it after use.
FNPath* iconNewPath(const std::string& path)
{
    return new FNPath(utf16Of(Veltraxon::ConstString(path.c_str())).c_str(), FPath::kFile);
}

bool iconSaveBitmap(UDIBitmap* bitmap, const std::string& path)
{
    FNPath* target = iconNewPath(path);
    const bool saved = UDIBitmap::saveToFile(bitmap, target, false, 0);
    target->releaseRef();
    return saved;
}

// Written under a temporary name beside the target, synced and renamed, so a
// failed copy never leaves half a picture.
bool iconCopyFile(const fs::path& source, const fs::path& target)
{
    std::ifstream in(source, std::ios::binary);
    if (!in) return false;
    // The whole source is in memory before anything is created at the target, so a source that
    // cannot be opened leaves no trace there.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    // The same folder means the same file system, which rename needs: "Kick.png" is first written
    // as "Kick.png.part". O_TRUNC below empties a leftover of that name.
    const fs::path temporary = target.parent_path() / (target.filename().native() + ".part");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size())
    {
        // One write may take fewer bytes than offered, so the loop goes on from where the last one
        // ended. An empty source skips the loop and becomes an empty file.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += size_t(n);
    }
    // Synced before the rename, so that after a crash the final name does not stand for data that
    // never reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // The close stands first in the condition so that the descriptor is closed even when writing
    // failed; an error on closing also counts as a failed copy.
    ok = (::close(fd) == 0) && ok;
    std::error_code error;
    // On success this replaces a file already at the target, so callers that must keep an existing
    // picture check for it beforehand.
    if (ok) fs::rename(temporary, target, error);
    if (!ok || error)
    {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

// Seconds (as unsigned 32-bit values) and nanoseconds: a thumbnail written
// just after its picture is newer, not equal, even within the same second.
struct IconFileTime
{
    uint32 seconds = 0;
    long nanoseconds = 0;
    bool operator<(const IconFileTime& other) const
    {
        // The nanoseconds count only when the seconds are equal: 10 s and 900 ns is earlier than
        // 11 s and 5 ns.
        return seconds != other.seconds ? seconds < other.seconds : nanoseconds < other.nanoseconds;
    }
};

IconFileTime iconModificationTime(const fs::path& path)
{
    struct stat info = {};
    // A file whose times cannot be read gets time zero and is never the newer one, so such a
    // thumbnail is made again.
    if (::stat(path.c_str(), &info) != 0) return {};
    return {uint32(info.st_mtim.tv_sec), info.st_mtim.tv_nsec};
}

// Looks at the folder itself, not at folders inside it. A missing or unreadable folder gives an
// empty list.
std::vector<fs::path> iconPictureFilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    // The increment sets the error afresh, so an entry whose type cannot be read is only passed
    // over, while a failing step through the folder ends the loop.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && MTrackIconController::isPictureFile(iconTextOf(it->path())))
            files.push_back(it->path());
    // The directory order is unspecified; sorting makes each pass handle the pictures in the same
    // sequence.
    std::sort(files.begin(), files.end());
    return files;
}

bool iconWriteThumbnail(UDIBitmap* picture, const std::string& name)
{
    // The thumbnail gets the picture's own file name, and updateThumbnailCache pairs the two by
    // that name alone.
    const std::string cache = MTrackIconController::getUserThumbnailFolder();
    if (cache.empty()) return false;
    UDIBitmap* thumbnail = MTrackIconController::makeThumbnail(picture);
    if (!thumbnail) return false;
    const bool saved = iconSaveBitmap(thumbnail, iconTextOf(iconPathOf(cache) / iconPathOf(name)));
    thumbnail->releaseRef();
    return saved;
}

// The content folders, the user's own last unless listed.
std::vector<std::string> iconContentFolders()
{
    const MTrackIconController::ContentFolders content = MTrackIconController::getContentFolders();
    std::vector<std::string> folders = content.all;
    // The user's folder is added only when missing from the list, so no folder is searched twice.
    // The order matters: findLibraryPicture returns the first hit.
    if (!content.user.empty() && std::find(folders.begin(), folders.end(), content.user) == folders.end())
        folders.push_back(content.user);
    return folders;
}
} // namespace

bool MTrackIconController::isPlainLeafName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    // The length 3 is needed because the set ends with a zero character, which a plain C string
    // would drop. A zero inside a name would cut the path short in system calls. "a/b.png" is
    // refused, "a..b.png" passes.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool MTrackIconController::isPictureFile(const std::string& path)
{
    FNPath* native = iconNewPath(path);
    PPathToUDIBitmapFilter filter;
    const bool picture = filter.canConvert(native);
    native->releaseRef();
    return picture;
}

// Takes a factory URL, a file URL or a plain path. The result is either null or a bitmap that has
// pixels and a size of at least 1 by 1, with a reference the caller must release.
UDIBitmap* MTrackIconController::loadPicture(const std::string& text)
{
    std::string path = text;
    if (text.rfind("qkz:", 0) == 0)
    {
        // A factory picture: read from the mounted file, its type from its bytes.
        FNFileSystem* files = FNFileSystem::instance();
        if (!files || !iconLibrary().factoryArchive) return nullptr;
        FUrl url(utf16Of(Veltraxon::ConstString(text.c_str())).c_str());
        FStream* stream = files->openFile(&url, FFileSystem::kReadMode, nullptr);
        if (!stream) return nullptr;
        auto* bitmap = new UDIBitmap(stream, 32);
        // The constructor has done its reading by now, so the stream is closed before the result
        // is judged and neither way out leaves it open.
        files->closeFile(stream);
        if (bitmap->hasPixels() && bitmap->getWidth() > 0 && bitmap->getHeight() > 0) return bitmap;
        bitmap->releaseRef();
        return nullptr;
    }
    if (text.rfind("file://", 0) == 0)
    {
        // The URL's path, its escapes decoded ("Track Pictures" holds a
        // space); a URL naming a host is no local file.
        if (text.size() <= 7 || text[7] != '/') return nullptr;
        Veltraxon::String file(utf16Of(Veltraxon::ConstString(text.c_str() + 7)).c_str());
        FUrl::unescape(file);
        path = utf8Of(file);
    }
    else if (text.find("://") != std::string::npos)
        return nullptr;
    // A plain path lands here unchanged and is not unescaped, so a percent sign in a real file
    // name survives.
    if (path.empty() || !iconFileExists(iconPathOf(path))) return nullptr;
    FNPath* native = iconNewPath(path);
    auto* bitmap = new UDIBitmap(native, 32);
    native->releaseRef();
    if (bitmap->hasPixels() && bitmap->getWidth() > 0 && bitmap->getHeight() > 0) return bitmap;
    bitmap->releaseRef();
    return nullptr;
}

std::string MTrackIconController::getUserThumbnailFolder()
{
    // A folder given by thumbnailFolder() goes before the one in the user data. Either is made on
    // demand, and an empty result means there is no cache to use.
    if (!thumbnailFolder().empty()) return iconEnsureFolder(iconPathOf(thumbnailFolder()));
    std::string data;
    if (!Platform::getStandardFolder(Platform::kUserDataFolder, data)) return {};
    return iconEnsureFolder(iconPathOf(data) / "Veltraxon" / "Cache" / kThumbnailFolderName);
}

std::string MTrackIconController::findUserThumbnail(const std::string& name)
{
    return iconFindIn(getUserThumbnailFolder(), name);
}

std::string MTrackIconController::findFactoryPicture(const std::string& name)
{
    return iconFactoryEntry("", name);
}

std::string MTrackIconController::findFactoryThumbnail(const std::string& name)
{
    // The folder name is escaped here because iconFactoryEntry escapes just the entry's name.
    return iconFactoryEntry(iconEscaped(kThumbnailFolderName) + "/", name);
}

std::string MTrackIconController::getFactoryThumbnailFolder()
{
    TrackIconLibraryState& state = iconLibrary();
    // Empty without a mounted archive, although factoryRoot itself has a value then.
    return state.factoryArchive ? state.factoryRoot + iconEscaped(kThumbnailFolderName) + "/" : std::string();
}

std::string MTrackIconController::findProjectPicture(const std::string& name)
{
    const std::string& project = iconLibrary().projectFolder;
    if (project.empty()) return {};
    // Looking a picture up here also makes the project's picture folder when it is missing.
    return iconFindIn(iconEnsureFolder(iconPathOf(project) / kPictureFolderName), name);
}

std::string MTrackIconController::findLibraryPicture(const std::string& name)
{
    if (!isPlainLeafName(name)) return {};
    for (const std::string& folder : iconContentFolders())
    {
        // The folder's path is only put together, not made, so a search leaves the content folders
        // as they are.
        const std::string found = iconFindIn(iconTextOf(iconPathOf(folder) / kPictureFolderName), name);
        if (!found.empty()) return found;
    }
    return {};
}

std::string MTrackIconController::getUserLibraryFolder()
{
    const std::string user = getContentFolders().user;
    if (user.empty()) return {};
    // The folder is made when missing, so a result that is not empty can be written into at once,
    // as addToLibrary and importFolder do.
    return iconEnsureFolder(iconPathOf(user) / kPictureFolderName);
}

QUIVRA_SEAM(mTrackIconControllerSetContentFolderSourceSeam, "MTrackIconController::setContentFolderSource",
            "tessel_app");

void MTrackIconController::setContentFolderSource(ContentFolderSource source)
{
    // Passing null takes the source out again, and getContentFolders then returns empty folders.
    mTrackIconControllerSetContentFolderSourceSeam.setInstalled(source != nullptr);
    iconLibrary().contentSource = source;
}

MTrackIconController::ContentFolders MTrackIconController::getContentFolders()
{
    const ContentFolderSource source = iconLibrary().contentSource;
    return source ? source() : ContentFolders();
}

void MTrackIconController::setProjectFolder(const std::string& folder)
{
    // Only the text is kept; the picture folder below it is made once a lookup or a copy needs it.
    iconLibrary().projectFolder = folder;
}

std::string MTrackIconController::getProjectFolder()
{
    return iconLibrary().projectFolder;
}

// Mounts the archive, sets the root, makes sure of a file system and then fills the rectangle
// store, in that order, since each step uses the ones before. The result is true even when no
// archive is found.
bool MTrackIconController::loadFactoryLibrary()
{
    TrackIconLibraryState& state = iconLibrary();
    PTrackIconXMLRectStore* store = PTrackIconXMLRectStore::instance();
    Veltraxon::FUID identifier;
    identifier.fromString(kFactoryIconArchiveId);
    std::string contents;
    // A mounted archive is kept, so a second call does not register it again but only reads the
    // rectangles anew.
    if (!state.factoryArchive && Platform::getStandardFolder(Platform::kContentsFolder, contents))
    {
        const fs::path file = iconPathOf(contents) / kPictureFolderName / "FactoryTrackPictures.qkz";
        if (iconFileExists(file))
        {
            FNPath* path = iconNewPath(iconTextOf(file));
            auto* archive = new FResourceArchive(path);
            path->releaseRef();
            // Registered only if it opened. When either step fails the reference is given back and
            // factoryArchive stays null.
            if (archive->open() && FArchiveManager::instance()->registerArchive(
                                       archive, Veltraxon::String(kFactoryIconScheme), &identifier))
                state.factoryArchive = archive;
            else
                archive->releaseRef();
        }
    }
    // Kept without the file too: the factory operations then find nothing.
    // Appended in place: g++ 12 at -O2 takes the moves of a chain of + for
    // writes past the small-string buffer (a false -Warray-bounds).
    state.factoryRoot.assign(kFactoryIconScheme).append("://").append(kFactoryIconArchiveId).append("/");
    // The native file system serves the mounted file's URLs; at start-up it
    // may not be made yet.
    if (state.factoryArchive && !FNFileSystem::instance())
        new FNFileSystem; // the program's instance from now on
    FNFileSystem* files = FNFileSystem::instance();
    if (state.factoryArchive && files)
    {
        const std::string text = state.factoryRoot + "FactoryTrackIconRects.xml";
        FUrl url(utf16Of(Veltraxon::ConstString(text.c_str())).c_str());
        // An entry that cannot be opened is no failure: control falls through to the file outside
        // the archive.
        if (FStream* stream = files->openFile(&url, FFileSystem::kReadMode, nullptr))
        {
            FXmlArchive::readObject(stream, "FactoryTrackIconRects", store);
            files->closeFile(stream);
            return true;
        }
    }
    // The settings folder first, then the program's own.
    FXmlArchive::loadFile(u"FactoryTrackIconRects.xml", "FactoryTrackIconRects", store);
    return true;
}

// Works in two passes: first thumbnails without a picture are deleted, then missing or outdated
// ones are made. Without any picture folder the first pass clears every picture file from the
// cache.
void MTrackIconController::updateThumbnailCache(const std::vector<std::string>& contentFolders,
                                                const std::string& cacheFolder)
{
    if (cacheFolder.empty()) return;
    const fs::path cache = iconPathOf(cacheFolder);
    // Only the picture folders that exist: a content folder without one holds
    // no pictures, and the pass makes no folder nobody asked for.
    std::vector<fs::path> pictureFolders;
    for (const std::string& folder : contentFolders)
    {
        const fs::path pictures = iconPathOf(folder) / kPictureFolderName;
        std::error_code error;
        if (fs::is_directory(pictures, error)) pictureFolders.push_back(pictures);
    }
    for (const fs::path& thumbnail : iconPictureFilesIn(cache))
    {
        // One picture of that file name in any of the folders is enough to keep the thumbnail.
        const bool kept = std::any_of(pictureFolders.begin(), pictureFolders.end(),
                                      [&](const fs::path& folder)
                                      { return iconFileExists(folder / thumbnail.filename()); });
        std::error_code error;
        if (!kept) fs::remove(thumbnail, error);
    }
    for (const fs::path& folder : pictureFolders)
        for (const fs::path& picture : iconPictureFilesIn(folder))
        {
            // Pictures of one name in two folders share this thumbnail. When the earlier folder's
            // has just been written, the later picture is normally older than it and is skipped.
            const fs::path thumbnail = cache / picture.filename();
            // The thumbnail has to be strictly newer; with equal times it is made again, as the
            // picture may have changed after it.
            if (iconFileExists(thumbnail) && iconModificationTime(picture) < iconModificationTime(thumbnail))
                continue;
            UDIBitmap* bitmap = loadPicture(iconTextOf(picture));
            // A picture that cannot be read is passed over, and a thumbnail it already has stays.
            if (!bitmap) continue;
            if (UDIBitmap* made = makeThumbnail(bitmap))
            {
                iconSaveBitmap(made, iconTextOf(thumbnail));
                made->releaseRef();
            }
            bitmap->releaseRef();
        }
}

// Lays the picture on the bottom layer and sets two corner pieces around it. The caller owns the
// result, which is null for a picture without pixels.
UDIBitmap* MTrackIconController::makeThumbnail(UDIBitmap* picture)
{
    if (!picture || !picture->hasPixels() || picture->getWidth() < 1 || picture->getHeight() < 1)
        return nullptr;
    UBitmap* bottom = UBitmap::getBitmap("bmTrackIconBottomLayer");
    UBitmap* topLeft = UBitmap::getBitmap("bmTrackIconTopLeftCorner");
    UBitmap* bottomRight = UBitmap::getBitmap("bmTrackIconBottomRightCorner");
    // Without the frame bitmaps the result is a plain copy at the picture's own size, so callers
    // cannot count on kThumbnailSize.
    if (!bottom->getBits() || !topLeft->getBits() || !bottomRight->getBits()) return new UDIBitmap(*picture);

    // The side of the picture's square in the thumbnail, from 16 to 117; the target rectangle
    // below has to change with it.
    constexpr int32 kInner = 101;
    const int32 width = picture->getWidth(), height = picture->getHeight();
    auto* working = new UDIBitmap(UPoint(kInner, kInner), picture->getDepth());
    working->drawBitmapInto(picture, URect(0, 0, width, height), URect(0, 0, kInner, kInner), 3);
    const double ratio = double(width) / double(height);
    // Half of the strip left free when the picture keeps its proportions within the square. A 200
    // by 100 picture has the ratio 2, so oy = (1 - 0.5) * 0.5 * 101 = 25 after truncation and ox
    // stays 0; a square one gets 0 for both.
    int32 ox = 0, oy = 0;
    if (ratio > 1)
        oy = int32((1.0 - 1.0 / ratio) * 0.5 * kInner);
    else
        ox = int32((1.0 - ratio) * 0.5 * kInner);

    auto* thumbnail = new UDIBitmap(UPoint(kThumbnailSize, kThumbnailSize), 32);
    URect whole;
    bottom->getRect(whole);
    thumbnail->drawBitmapInto(bottom, whole, URect(0, 0, kThumbnailSize, kThumbnailSize), 3);
    thumbnail->drawBitmapInto(working, URect(0, 0, kInner, kInner), URect(16, 16, 117, 117), 3);
    // The top-left corner is drawn at the bottom-right corner's size.
    const int32 cw = bottomRight->getWidth(), ch = bottomRight->getHeight();
    // The corner starts at 15, one pixel outside the square, and moves in with the offsets: for
    // the 200 by 100 picture its top is at 15 + 25 = 40.
    thumbnail->drawBitmapInto(topLeft, URect(0, 0, cw, ch),
                              URect(15 + ox, 15 + oy, 15 + ox + cw, 15 + oy + ch), 3);
    // The counterpart ends at 118, one pixel past the square; with oy = 25 its lower edge is at
    // 93.
    thumbnail->drawBitmapInto(bottomRight, URect(0, 0, cw, ch),
                              URect(118 - ox - cw, 118 - oy - ch, 118 - ox, 118 - oy), 3);
    working->releaseRef();
    return thumbnail;
}

bool MTrackIconController::mapName(const std::string& name, std::string& libraryName)
{
    const auto& names = iconLibrary().names;
    const auto found = names.find(name);
    // A name without an entry stands for itself, so libraryName is usable whatever the return
    // value, which only tells whether there was an entry.
    libraryName = found == names.end() ? name : found->second;
    return found != names.end();
}

// The first call for a name enters it without its number and returns true; each later call raises
// the number and returns false. "Kick_#03.png" thus leads to "Kick.png", "Kick_#01.png",
// "Kick_#02.png" and so on.
bool MTrackIconController::nextLibraryName(const std::string& name)
{
    auto& names = iconLibrary().names;
    const auto found = names.find(name);
    if (found == names.end())
    {
        const size_t dot = name.rfind('.');
        const size_t number = name.rfind("_#");
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        // Cut at the last "_#" if there is one, otherwise at the last dot; a name with neither is
        // taken whole.
        const std::string base = number != std::string::npos ? name.substr(0, number) : name.substr(0, dot);
        names[name] = base + extension;
        return true;
    }
    // A reference into the map, so the stem, extension and digits are copied out before the entry
    // is overwritten at the end.
    const std::string& mapped = found->second;
    const size_t dot = mapped.rfind('.');
    std::string stem = dot == std::string::npos ? mapped : mapped.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : mapped.substr(dot);
    size_t sign = stem.rfind("_#");
    if (sign == std::string::npos)
    {
        // Starts from 00 because the number is raised by one right below, which makes 01 the first
        // one used.
        sign = stem.size();
        stem += "_#00";
    }
    const std::string digits = stem.substr(sign + 2);
    unsigned long value = 0;
    // When something other than digits follows the sign, the count starts over and 01 takes its
    // place: "A_#b.png" becomes "A_#01.png".
    bool numeric = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    // At most nine digits are read, so stoul stays in range and the raised value fits the buffer
    // below.
    if (numeric) value = std::stoul(digits.substr(0, 9));
    char text[16];
    // Two digits are the least, not the most: 09 is followed by 10, and 99 by 100.
    std::snprintf(text, sizeof text, "%02lu", value + 1);
    found->second = stem.substr(0, sign + 2) + text + extension;
    return false;
}

void MTrackIconController::clearNameMap()
{
    // From here on each name stands for itself again and numbering starts anew.
    iconLibrary().names.clear();
}

// Compares the rows as four bytes per pixel, so both bitmaps must be 32 bits deep, the depth
// loadPicture asks for. Going row by row leaves any padding between rows out of it.
bool MTrackIconController::picturesAlike(UDIBitmap* first, UDIBitmap* second)
{
    if (!first || !second || !first->hasPixels() || !second->hasPixels()) return false;
    const int32 width = first->getWidth(), height = first->getHeight();
    if (width < 1 || height < 1 || width != second->getWidth() || height != second->getHeight()) return false;
    // Every pixel: pictures that agree only at the corners are different.
    for (int32 y = 0; y < height; ++y)
        if (std::memcmp(first->getPixel(0, y), second->getPixel(0, y), size_t(width) * 4) != 0) return false;
    return true;
}

// Returns true when the library already holds the same picture. It saves nothing itself: mapName
// gives the name it stopped at, under which addToLibrary can store the picture.
bool MTrackIconController::importPicture(UDIBitmap* picture, const std::string& name)
{
    std::string libraryName;
    mapName(name, libraryName);
    // Each step takes a new, longer-numbered name; a full folder ends it.
    for (int guard = 0; guard < 10000; ++guard)
    {
        const std::string found = findLibraryPicture(libraryName);
        // Nothing has this name, so it is free for the new picture.
        if (found.empty()) return false;
        UDIBitmap* existing = loadPicture(found);
        // A library file that cannot be loaded gives null here and counts as different, so its
        // name is passed over rather than reused.
        const bool alike = picturesAlike(picture, existing);
        if (existing) existing->releaseRef();
        if (alike) return true;
        // The first step may map the name to itself, so the same file can be compared twice before
        // the numbers begin.
        nextLibraryName(name);
        mapName(name, libraryName);
    }
    return false;
}

bool MTrackIconController::addToLibrary(UDIBitmap* picture, const std::string& libraryName)
{
    if (!picture || !isPlainLeafName(libraryName)) return false;
    const std::string folder = getUserLibraryFolder();
    if (folder.empty()) return false;
    if (!iconSaveBitmap(picture, iconTextOf(iconPathOf(folder) / iconPathOf(libraryName)))) return false;
    // Its result is left aside: the picture is in the library by now, and updateThumbnailCache can
    // make a missing thumbnail later.
    iconWriteThumbnail(picture, libraryName);
    return true;
}

void MTrackIconController::importFolder(const std::string& folder)
{
    const std::string library = getUserLibraryFolder();
    if (library.empty() || folder.empty()) return;
    for (const fs::path& file : iconPictureFilesIn(iconPathOf(folder)))
    {
        const std::string name = iconTextOf(file.filename());
        // Decided by name alone, without comparing pixels: a file whose name the factory or any
        // content folder already has is not copied.
        if (!findFactoryPicture(name).empty() || !findLibraryPicture(name).empty()) continue;
        if (!iconCopyFile(file, iconPathOf(library) / file.filename())) continue;
        if (UDIBitmap* picture = loadPicture(iconTextOf(file)))
        {
            // Written after the copy, so the thumbnail is the newer of the two and
            // updateThumbnailCache leaves it alone.
            iconWriteThumbnail(picture, name);
            picture->releaseRef();
        }
    }
}

bool MTrackIconController::copyToProject(const std::string& source, const std::string& name)
{
    const std::string& project = iconLibrary().projectFolder;
    if (project.empty() || source.empty() || !isPlainLeafName(name)) return false;
    const std::string folder = iconEnsureFolder(iconPathOf(project) / kPictureFolderName);
    if (folder.empty()) return false;
    const fs::path target = iconPathOf(folder) / iconPathOf(name);
    // A picture already in the project stays as it is; false therefore also means that the name
    // was taken, not only that copying failed.
    if (iconFileExists(target)) return false;
    return iconCopyFile(iconPathOf(source), target);
}

void MTrackIconController::releaseStatics()
{
    PTrackIconXMLRectStore::releaseInstance();
    if (FResourceArchive* archive = iconLibrary().factoryArchive)
    {
        Veltraxon::FUID identifier;
        identifier.fromString(kFactoryIconArchiveId);
        // Unregistered while still open and referenced, so the manager no longer lists the archive
        // when it is closed and released.
        FArchiveManager::instance()->unregisterArchive(Veltraxon::String(kFactoryIconScheme), &identifier);
        archive->close();
        archive->releaseRef();
    }
    // The installed content folder source stays: start-up's seam.
    TrackIconLibraryState& state = iconLibrary();
    const ContentFolderSource source = state.contentSource;
    // Also sets factoryArchive to null, so a later loadFactoryLibrary mounts the archive again and
    // a second release does nothing to it.
    state = TrackIconLibraryState();
    state.contentSource = source;
}

namespace
{
// These two objects tie the mounting and the clean-up to the program's run; nothing else in this
// code calls the two functions.
FInitializer gTrackIconLibraryRecord(&MTrackIconController::loadFactoryLibrary, "MTrackIconController");
FTerminator gTrackIconLibraryEnd(&MTrackIconController::releaseStatics, "MTrackIconController");
} // namespace
