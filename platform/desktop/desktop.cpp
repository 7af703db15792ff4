#include "platform/desktop/desktop.h"

#include <cerrno>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Platform
{

namespace
{

std::mutex openerLock;

std::string& opener()
{
    static std::string program("xdg-open");
    return program;
}

bool spawnOpener(const std::string& argument)
{
    const std::string program = getDesktopOpener();
    // A path beginning with '-' would read as an option.
    const std::string safe = (!argument.empty() && argument[0] == '-') ? "./" + argument : argument;
    char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(safe.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) return false;
    // Collect the opener when it ends, so that it leaves no zombie behind.
    std::thread(
        [child]()
        {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR)
            {
            }
        })
        .detach();
    return true;
}

} // namespace

void setDesktopOpener(const char* program)
{
    std::lock_guard<std::mutex> guard(openerLock);
    opener() = (program && *program) ? program : "xdg-open";
}

std::string getDesktopOpener()
{
    std::lock_guard<std::mutex> guard(openerLock);
    return opener();
}

bool openWithDesktop(const char* path)
{
    if (!path || !*path) return false;
    return spawnOpener(path);
}

bool revealInFileManager(const char* path)
{
    if (!path || !*path) return false;
    std::string target(path);
    struct stat buffer
    {
    };
    if (stat(path, &buffer) != 0) return false;
    if (!S_ISDIR(buffer.st_mode))
    {
        const size_t slash = target.find_last_of('/');
        if (slash == std::string::npos)
            target = ".";
        else
            target.erase(slash == 0 ? 1 : slash);
    }
    return spawnOpener(target);
}

} // namespace Platform
