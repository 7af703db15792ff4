#include "platform/desktop/desktop.h"

#include <cerrno>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

std::string& mailer()
{
    static std::string program("xdg-email");
    return program;
}

// Starts the program with the arguments (each one argument, no shell) and
// collects it on a helper thread.
bool spawnProgram(const std::string& program, const std::vector<std::string>& list)
{
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : list)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments.data(), environ) != 0) return false;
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

bool spawnOpener(const std::string& argument)
{
    // A path beginning with '-' would read as an option.
    const std::string safe = (!argument.empty() && argument[0] == '-') ? "./" + argument : argument;
    return spawnProgram(getDesktopOpener(), {safe});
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

void setDesktopMailer(const char* program)
{
    std::lock_guard<std::mutex> guard(openerLock);
    mailer() = (program && *program) ? program : "xdg-email";
}

std::string getDesktopMailer()
{
    std::lock_guard<std::mutex> guard(openerLock);
    return mailer();
}

bool mailWithDesktop(const char* address, const char* subject, const char* body, const char* attachment)
{
    if (!address || !*address) return false;
    std::vector<std::string> arguments;
    auto option = [&arguments](const char* name, const char* text)
    {
        if (!text || !*text) return;
        arguments.emplace_back(name);
        arguments.emplace_back(text);
    };
    option("--subject", subject);
    option("--body", body);
    // An attachment path beginning with '-' would read as an option.
    if (attachment && *attachment == '-')
        option("--attach", ("./" + std::string(attachment)).c_str());
    else
        option("--attach", attachment);
    // As a "mailto:" address the recipient can never read as an option.
    const std::string to(address);
    arguments.push_back(to.rfind("mailto:", 0) == 0 ? to : "mailto:" + to);
    return spawnProgram(getDesktopMailer(), arguments);
}

} // namespace Platform
