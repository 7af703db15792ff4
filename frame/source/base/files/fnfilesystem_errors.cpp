// File errors, names, size texts and the desktop helpers of the native file
// system.

#include "base/files/fnfilesystem.h"

#include "base/files/fnpath.h"
#include "base/strings/utranslator.h"
#include "platform/desktop/desktop.h"
#include "platform/files/fileops.h"

#include <cerrno>
#include <string>
#include <vector>

using Veltraxon::kResultFalse;
using Veltraxon::kResultOk;

namespace
{

// The longest name makeLegalName keeps; whatever lies beyond it is cut off.
constexpr int32 kMaxNameLength = 1024;
constexpr uint32 kUtf8 = 65001;

// File manager result codes that keep a text of their own.
enum FileManagerCodes
{
    // These codes are negative while errno values are positive, so knownText can handle both
    // families in one switch without clashes.
    kDirectoryFull = -33,
    kDiskFull = -34,
    kNoSuchVolume = -35,
    kIOFailure = -36,
    kFileNotOpen = -38,
    kEndOfFile = -39,
    kFileNotFound = -43,
    kWriteProtected = -44,
    kFileLocked = -45,
    kVolumeLocked = -46,
    kPermission = -54,
    kWritePermission = -61
};

// knownText hands out pointers to these texts, so they have to live as long as the program.
UTranslatedString noErrorText("No error occurred.");
UTranslatedString ioErrorText("A reading/writing error occurred. This disk is not working normaly.");
UTranslatedString notFoundText("The file/folder could not be found at this location.");
UTranslatedString nameTooLongText("This name is too long.");
UTranslatedString diskFullText("This disk is full.");
UTranslatedString readOnlyText("This disk is read only.");
UTranslatedString notAllowedText("This operation is not allowed.");
// Ends with a colon and a blank because errorText appends the system's description directly behind
// it.
UTranslatedString unexpectedText("An unexpected error occurred. The system's description is: ");

UTranslatedString bytesText("Bytes");
UTranslatedString kilobytesText("KB");
UTranslatedString megabytesText("MB");
UTranslatedString gigabytesText("GB");

// The text of a number the table names, or null.
const UTranslatedString* knownText(int32 number)
{
    // Takes errno values and file manager codes alike; several numbers share one text, for example
    // ENOSPC, a full directory and a full disk.
    switch (number)
    {
    case 0:
    // Reaching the end of a file counts as success here, so it shares the text of 0.
    case kEndOfFile:
        return &noErrorText;
    case EIO:
    case kIOFailure:
    case kFileNotOpen:
        return &ioErrorText;
    case ENOENT:
    case kNoSuchVolume:
    case kFileNotFound:
        return &notFoundText;
    case ENAMETOOLONG:
        return &nameTooLongText;
    case ENOSPC:
    case kDirectoryFull:
    case kDiskFull:
        return &diskFullText;
    case EROFS:
    case kWriteProtected:
        return &readOnlyText;
    case EPERM:
    case EACCES:
    case kFileLocked:
    case kVolumeLocked:
    case kPermission:
    case kWritePermission:
        return &notAllowedText;
    default:
        // Null makes errorText fall back to the platform's own description.
        return nullptr;
    }
}

int hexValue(char16 c)
{
    // Gives 0 to 15, or -1 for any other character. The terminating zero gives -1 too, which
    // urlPath relies on to stop at the end of its text.
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The path part of a URL text ("scheme://authority/path?query#fragment"),
// its percent escapes decoded as UTF-8; false when the text is no such URL or
// its path part is empty.
bool urlPath(const char16* text, Veltraxon::String& path)
{
    int32 i = 0;
    while (text[i] && ((text[i] >= u'a' && text[i] <= u'z') || (text[i] >= u'A' && text[i] <= u'Z') ||
                       (i > 0 && ((text[i] >= u'0' && text[i] <= u'9') || text[i] == u'+' ||
                                  text[i] == u'-' || text[i] == u'.'))))
        ++i;
    // The tests run left to right and stop at the first mismatch, so a short text is not read past
    // its terminator. A plain path such as "/tmp/a" fails with i at 0.
    if (i == 0 || text[i] != u':' || text[i + 1] != u'/' || text[i + 2] != u'/') return false;
    i += 3;
    while (text[i] && text[i] != u'/' && text[i] != u'?' && text[i] != u'#')
        ++i;
    int32 end = i;
    while (text[end] && text[end] != u'?' && text[end] != u'#')
        ++end;
    if (end == i) return false;

    // Escapes stand for UTF-8 bytes; the rest is kept as UTF-8 too.
    Veltraxon::String raw(text + i, end - i);
    // Converting before decoding puts plain characters and escaped bytes in the same encoding.
    // "%C3%A4" becomes two bytes, which the final conversion joins into one character.
    raw.toMultiByte(kUtf8);
    const char8* bytes = raw.text8();
    std::string decoded;
    for (int32 k = 0; bytes[k]; ++k)
    {
        // A percent sign without two hex digits behind it is kept as it is. The second digit is
        // read only when the first is valid, so "100%" does not lead past the terminator.
        if (bytes[k] == '%' && hexValue(static_cast<uint8>(bytes[k + 1])) >= 0 &&
            hexValue(static_cast<uint8>(bytes[k + 2])) >= 0)
        {
            // "%20" gives 2 * 16 + 0 = 32, a blank.
            decoded += static_cast<char>(hexValue(static_cast<uint8>(bytes[k + 1])) * 16 +
                                         hexValue(static_cast<uint8>(bytes[k + 2])));
            // Skips the two digits; the loop's own step then moves on to the next character.
            k += 2;
        }
        else
        {
            decoded += bytes[k];
        }
    }
    path.assign(decoded.c_str());
    return path.toWideString(kUtf8);
}

// Removes "." and ".." steps from an absolute text, as far as they go.
std::string normalized(const std::string& text)
{
    std::vector<std::string> parts;
    // Starts behind the leading slash, so the text has to be absolute; the first character is not
    // looked at.
    size_t start = 1;
    // Start may equal the size, as after a trailing slash; the part is then empty and is dropped.
    // Behind the last part it is size + 1, which ends the loop.
    while (start <= text.size())
    {
        size_t slash = text.find('/', start);
        if (slash == std::string::npos) slash = text.size();
        const std::string part = text.substr(start, slash - start);
        if (part == "..")
        {
            // Takes back the step before it: "/a/b/../c/./d" becomes "/a/c/d". At the root there
            // is nothing to take back, so "/../a" becomes "/a".
            if (!parts.empty()) parts.pop_back();
        }
        else if (!part.empty() && part != ".")
        {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    // When no part is left, the root itself is the answer.
    return result.empty() ? "/" : result;
}

} // namespace

// Turns an errno value into the file system's own error code. It tells fewer numbers apart than
// knownText: EROFS and the negative file manager codes give the general kFileError.
int32 FNFileSystem::errorCode(int32 number)
{
    switch (number)
    {
    case 0:
        return 0;
    case EIO:
        return kIOError;
    case ENOENT:
        return kNotFoundError;
    case ENAMETOOLONG:
        return kNameTooLongError;
    case ENOSPC:
        return kDiskFullError;
    case EPERM:
    case EACCES:
        return kPermissionError;
    default:
        return kFileError;
    }
}

void FNFileSystem::errorText(int32 number, Veltraxon::String& text)
{
    if (const UTranslatedString* known = knownText(number))
    {
        text.assign(known->getText());
        return;
    }
    text.assign(unexpectedText.getText());
    const std::string description = Platform::errorDescription(number);
    Veltraxon::String system(description.c_str());
    // The description arrives as bytes and is widened as UTF-8 before it joins the wide text.
    system.toWideString(kUtf8);
    text.append(system);
}

// Answers whether the name was changed, not whether it is legal. With the replacement '_', " a/b?
// " becomes "a_b_" and the answer is true.
bool FNFileSystem::makeLegalName(Veltraxon::String& name, char16 replacement)
{
    // Trimming comes first so that outer blanks do not count towards the length limit.
    bool changed = name.trim(Veltraxon::String::kTrimWhiteSpace);
    if (name.length() > kMaxNameLength)
    {
        name.remove(kMaxNameLength);
        changed = true;
    }
    name.toWideString(0);
    // Each character is swapped for exactly one other, so the name does not grow; the buffer
    // version below depends on that. A zero replacement means an underscore.
    if (name.replaceChars(u"/*?", replacement ? replacement : u'_')) changed = true;
    return changed;
}

// Works in the caller's buffer. kResultFalse stands for a null name and also for a name that
// needed no change; the buffer is then left untouched.
tresult FNFileSystem::makeLegalName(char16* name)
{
    if (!name) return kResultFalse;
    Veltraxon::String legal(name);
    // The size of the buffer is not passed in, so the old length is the only room known to exist.
    const int32 room = legal.length();
    if (!makeLegalName(legal, u'_')) return kResultFalse;
    // The legal name is never longer; the buffer keeps it and its terminator.
    const int32 length = legal.length() < room ? legal.length() : room;
    const char16* source = legal.text16();
    for (int32 i = 0; i < length; ++i)
        name[i] = source[i];
    name[length] = 0;
    return kResultOk;
}

bool FNFileSystem::formatFileSize(FPath* path, Veltraxon::String& text, int32 largestUnit)
{
    double size = static_cast<double>(getFileSize(path));
    // A size of 0 answers false and leaves the text as it was.
    if (size == 0) return false;
    // 1 bytes, 2 KB, 3 MB, anything else GB.
    const int32 allowed = (largestUnit >= 1 && largestUnit <= 3) ? largestUnit : 4;
    const UTranslatedString* units[] = {&bytesText, &kilobytesText, &megabytesText, &gigabytesText};
    int32 unit = 0;
    // Divides until the size is at most 1024 or the largest allowed unit is reached. 1536 gives
    // "1.500 KB", exactly 1024 stays in bytes, and 3145728 with largestUnit 2 stops at "3072.000
    // KB".
    while (unit + 1 < allowed && size > 1024)
    {
        size /= 1024;
        ++unit;
    }
    text.printf(u"%.3f %s", size, units[unit]->getText());
    return true;
}

bool FNFileSystem::replaceWildcards(Veltraxon::String& name, char16 replacement)
{
    if (replacement) return name.replaceChars(u"*?", replacement);
    // Both replacements are run before the results are combined; joined directly with ||, a found
    // star would skip the question marks. "a*b?" becomes "axbS".
    const bool stars = name.replaceChars(u"*", u'x');
    const bool questions = name.replaceChars(u"?", u'S');
    return stars || questions;
}

tresult FNFileSystem::createPath(const char16* text, Veltraxon::IPath2** path)
{
    // Neither a missing target nor a null text is an error. With a null text the caller gets
    // kResultOk and a null path, so the path has to be checked too.
    if (!path) return kResultOk;
    *path = nullptr;
    if (!text) return kResultOk;
    Veltraxon::String native;
    if (!urlPath(text, native)) native.assign(text);
    // The new path's own reference goes to the caller.
    auto* result = new FNPath(native.text16(), FPath::kFile);
    *path = result->getInterface();
    return kResultOk;
}

bool FNFileSystem::revealInFinder(FPath* path)
{
    FNFileSystem* system = instance();
    if (!path || !system) return false;
    // A path marked as a folder must exist as a folder; for other paths any existing item will do.
    if (path->isFolder() ? !system->folderExists(path) : !system->exists(path)) return false;
    FNPath* native = path->isA("FNPath") ? static_cast<FNPath*>(path) : nullptr;
    if (!native) return false;
    char text[1024];
    native->getPOSIXPath(text);
    return text[0] && Platform::revealInFileManager(text);
}

bool FNFileSystem::openDocument(FPath* document)
{
    if (!document || !document->isA("FNPath")) return false;
    char text[1024];
    static_cast<FNPath*>(document)->getPOSIXPath(text);
    // Filled in only because the call needs it; just the success of the query counts.
    Platform::ItemInfo info;
    // Without an item on disk there is nothing to hand over.
    if (!text[0] || !Platform::getItemInfo(text, true, info, nullptr)) return false;
    return Platform::openWithDesktop(text);
}

bool FNFileSystem::isLink(FNPath* path)
{
    if (!path) return false;
    char text[1024];
    path->getPOSIXPath(text);
    return text[0] && Platform::isSymbolicLink(text);
}

bool FNFileSystem::readLink(FNPath* path, Veltraxon::String& text)
{
    if (!path) return false;
    char posix[1024];
    path->getPOSIXPath(posix);
    std::string target;
    // The link's target is passed on as stored, so it may be relative; resolveLink is the one that
    // completes it. On failure the text is not touched.
    if (!posix[0] || !Platform::readSymbolicLink(posix, target, nullptr)) return false;
    text.assign(target.c_str());
    return true;
}

bool FNFileSystem::createLink(FNPath* target, FNPath* link)
{
    if (!target || !link) return false;
    char targetText[1024];
    char linkText[1024];
    target->getPOSIXPath(targetText);
    link->getPOSIXPath(linkText);
    // The target comes first, the new link second. Whether the target exists is not checked here.
    return targetText[0] && linkText[0] && Platform::makeSymbolicLink(targetText, linkText, nullptr);
}

bool FNFileSystem::resolveLink(FNPath* path)
{
    // Aliases do not exist here; symbolic links do.
    if (!path || !isLink(path)) return false;
    char posix[1024];
    path->getPOSIXPath(posix);
    std::string target;
    if (!Platform::readSymbolicLink(posix, target, nullptr) || target.empty()) return false;
    // A link "/a/b/link" to "../c" gives "/a/b/../c", which is then reduced to "/a/c".
    if (target[0] != '/')
    {
        // Relative to the folder that holds the link.
        std::string folder(posix);
        const size_t slash = folder.find_last_of('/');
        // The slash is kept so that the target can be appended directly.
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
        target = folder + target;
    }
    // Only an absolute text may go to normalized, which skips the first character.
    if (!target.empty() && target[0] == '/') target = normalized(target);

    // The target is tried on a copy, so the caller's path keeps naming the link when nothing
    // exists at the target.
    FNPath resolved(*path);
    resolved.setPOSIXPath(target.c_str());
    resolved.setKind(FPath::kFile);
    FNFileSystem* system = instance();
    if (!system || !system->exists(&resolved)) return false;
    path->setPOSIXPath(target.c_str());
    path->setKind(FPath::kFile);
    return true;
}
