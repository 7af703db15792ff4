#include "platform/desktop/desktop.h"

#include <cerrno>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Starts the program with the arguments (each one argument, no shell),
// detached: an intermediate child starts it and ends at once, so the
// program belongs to init, which collects it; no thread of ours waits for
// it (a waiting thread outlived the process's exit). A program that cannot
// be started answers false: its error comes back through a pipe that the
// start closes.
bool spawnProgram(const std::string& program, const std::vector<std::string>& list)
{
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : list)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t middle = fork();
    if (middle < 0)
    {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (middle == 0)
    {
        // Only what is safe after a fork of a threaded process runs here.
        close(report[0]);
        const pid_t started = fork();
        if (started == 0)
        {
            execvp(arguments[0], arguments.data());
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
            _exit(127);
        }
        if (started < 0)
        {
            const int error = errno;
            (void)!write(report[1], &error, sizeof error);
        }
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR)
    {
    }
    int error = 0;
    ssize_t got = 0;
    do
        got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    return got == 0;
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
