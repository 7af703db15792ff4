#include "platform/files/trash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

namespace
{

bool makeFolderIfMissing(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    struct stat buffer
    {
    };
    return errno == EEXIST && stat(path.c_str(), &buffer) == 0 && S_ISDIR(buffer.st_mode);
}

bool dataHome(std::string& path)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // The convention ignores a relative setting.
    if (data && data[0] == '/')
    {
        path = data;
        return true;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
    {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return false;
    path = home;
    path += "/.local/share";
    return true;
}

// Percent-escapes everything but unreserved characters and '/', as the info
// file's Path key wants it (a URL path).
std::string escapePath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : path)
    {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (plain)
        {
            result += static_cast<char>(c);
        }
        else
        {
            result += '%';
            result += hex[c >> 4];
            result += hex[c & 15];
        }
    }
    return result;
}

bool writeAll(int descriptor, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

TrashResult failed(int* error, int number)
{
    if (error) *error = number;
    return kTrashFailed;
}

} // namespace

bool homeTrashFolder(std::string& path, bool create)
{
    std::string folder;
    if (!dataHome(folder)) return false;
    folder += "/Trash";
    if (create)
    {
        // The data home itself may be missing on a fresh account.
        std::string partial;
        for (size_t i = 1; i <= folder.size(); ++i)
        {
            if (i == folder.size() || folder[i] == '/')
            {
                partial.assign(folder, 0, i);
                if (!makeFolderIfMissing(partial)) return false;
            }
        }
        if (!makeFolderIfMissing(folder + "/files") || !makeFolderIfMissing(folder + "/info")) return false;
    }
    path = folder;
    return true;
}

TrashResult moveToTrash(const char* path, int* error)
{
    if (!path || path[0] != '/') return failed(error, EINVAL);
    std::string source(path);
    while (source.size() > 1 && source.back() == '/')
        source.pop_back();
    const size_t slash = source.find_last_of('/');
    const std::string name = source.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return failed(error, EINVAL);

    struct stat buffer
    {
    };
    if (lstat(source.c_str(), &buffer) != 0) return failed(error, errno);

    std::string trash;
    if (!homeTrashFolder(trash, true)) return failed(error, errno ? errno : ENOENT);
    const std::string infoPath = trash + "/info/" + name + ".trashinfo";
    const std::string target = trash + "/files/" + name;
    if (lstat(target.c_str(), &buffer) == 0)
    {
        if (error) *error = EEXIST;
        return kTrashNameTaken;
    }

    // The exclusive create reserves the name against other trashing programs.
    const int info = ::open(infoPath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (info < 0)
    {
        if (errno == EEXIST)
        {
            if (error) *error = EEXIST;
            return kTrashNameTaken;
        }
        return failed(error, errno);
    }
    char date[32] = {};
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
    const std::string text =
        "[Trash Info]\nPath=" + escapePath(source) + "\nDeletionDate=" + std::string(date) + "\n";
    const bool written = writeAll(info, text);
    const int writeError = errno;
    const bool closed = ::close(info) == 0;
    if (!written || !closed)
    {
        const int number = !written ? writeError : errno;
        ::unlink(infoPath.c_str());
        return failed(error, number);
    }

    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
    {
        int number = errno;
        if (number == EINVAL || number == ENOSYS)
        {
            // No no-replace support here: the lstat above saw the name free.
            number = ::rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
        }
        if (number != 0)
        {
            ::unlink(infoPath.c_str());
            if (number == EEXIST || number == ENOTEMPTY)
            {
                if (error) *error = EEXIST;
                return kTrashNameTaken;
            }
            return failed(error, number);
        }
    }
    if (error) *error = 0;
    return kTrashDone;
}

} // namespace Platform
