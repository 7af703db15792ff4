#include "testsupport/jackserver.h"

#include <jack/jack.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace QuivraTesting
{

namespace
{

// libjack reports every failed attempt on stderr; the answers say enough.
void quiet(const char*) {}

jack_client_t* openClient(const std::string& server)
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    return jack_client_open("quivra-test-probe", JackOptions(JackNoStartServer | JackServerName), &status,
                            server.c_str());
}

std::string lastLines(const std::string& path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

} // namespace

JackServer::~JackServer()
{
    stop();
    if (lockFd >= 0) ::close(lockFd);
}

std::string JackServer::start(int sampleRate, int periodFrames)
{
    stop();
    // Taken once and kept through stop(): a test that ends its server and
    // then looks for it must not find another program's server that started
    // under the same name in between.
    if (lockFd < 0)
    {
        lockFd = ::open(kLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lockFd < 0) return std::string("cannot open the lock ") + kLockPath;
        if (flock(lockFd, LOCK_EX) != 0)
        {
            ::close(lockFd);
            lockFd = -1;
            return std::string("cannot take the lock ") + kLockPath;
        }
    }
    char pattern[] = "/tmp/quivra-jackd-XXXXXX";
    if (!mkdtemp(pattern)) return "cannot make a folder for jackd";
    folder = pattern;
    // One name for every test server: the lock above lets only one run at a
    // time, and the server registry reclaims an entry only under the same
    // name. Names of their own would leave one entry behind per killed
    // server, and after eight no server could start on the machine again.
    name = "quivra-test";
    const std::string log = folder + "/jackd.log";

    // Its own environment: the temporary folder, no device reservation
    // (which asks the session bus), no session bus at all.
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (key != "TMPDIR" && key != "JACK_NO_AUDIO_RESERVATION" && key != "DBUS_SESSION_BUS_ADDRESS" &&
            key != "JACK_DEFAULT_SERVER")
            variables.push_back(entry);
    }
    variables.push_back("TMPDIR=" + folder);
    variables.push_back("JACK_NO_AUDIO_RESERVATION=1");
    variables.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    // A generous client time-out: a test process under a sanitizer answers the
    // server slowly on a loaded machine.
    std::vector<std::string> words = {"jackd", "--no-realtime",
                                      "-t",    "10000",
                                      "-n",    name,
                                      "-d",    "dummy",
                                      "-r",    std::to_string(sampleRate),
                                      "-p",    std::to_string(periodFrames)};
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int attempts = 0;
    for (bool retry = true; retry;)
    {
        retry = false;
        // A server that outlived a crashed test program would stay for good: it
        // ends with the thread that started it. Between fork and exec only calls
        // that are safe in a child of a threaded process.
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            if (nullFd >= 0) dup2(nullFd, 0);
            if (logFd >= 0)
            {
                dup2(logFd, 1);
                dup2(logFd, 2);
            }
            execvpe("jackd", argv.data(), envp.data());
            _exit(127);
        }
        if (logFd >= 0) close(logFd);
        if (nullFd >= 0) close(nullFd);
        if (child < 0)
        {
            std::filesystem::remove_all(folder);
            folder.clear();
            return "cannot start jackd: " + std::string(std::strerror(errno));
        }
        pid = child;

        // Started once a client gets in; a server that ends meanwhile says why in its log.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (jack_client_t* client = openClient(name))
            {
                jack_client_close(client);
                return {};
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                const std::string why = WIFEXITED(status) && WEXITSTATUS(status) == 127
                                            ? "cannot start jackd (./dev deps installs jackd2)"
                                            : "jackd ended at start: " + lastLines(log);
                // A server of this name killed a moment ago counts as active
                // until its parent has reaped it: try again shortly.
                if (why.find("server already active") != std::string::npos && ++attempts < 25)
                {
                    usleep(200000);
                    retry = true;
                    break;
                }
                stop();
                return why;
            }
            usleep(20000);
        }
    }
    const std::string why = "jackd accepted no client in 20 seconds: " + lastLines(log);
    stop();
    return why;
}

void JackServer::stop()
{
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        bool ended = false;
        for (int i = 0; i < 50 && !ended; ++i)
        {
            ended = waitpid(pid, nullptr, WNOHANG) == pid;
            if (!ended) usleep(100000);
        }
        if (!ended)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    if (!folder.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        folder.clear();
    }
}

std::string JackServer::connect(const std::string& source, const std::string& destination)
{
    jack_client_t* client = openClient(name);
    if (!client) return "no client reaches the server " + name;
    const int result = jack_connect(client, source.c_str(), destination.c_str());
    jack_client_close(client);
    return result == 0 ? std::string() : "cannot connect " + source + " to " + destination;
}

std::string JackServer::disconnect(const std::string& source, const std::string& destination)
{
    jack_client_t* client = openClient(name);
    if (!client) return "no client reaches the server " + name;
    const int result = jack_disconnect(client, source.c_str(), destination.c_str());
    jack_client_close(client);
    return result == 0 ? std::string() : "cannot disconnect " + source + " from " + destination;
}

std::vector<std::string> JackServer::ports(const std::string& pattern)
{
    std::vector<std::string> found;
    jack_client_t* client = openClient(name);
    if (!client) return found;
    if (const char** names = jack_get_ports(client, pattern.c_str(), nullptr, 0))
    {
        for (const char** n = names; *n; ++n)
            found.emplace_back(*n);
        jack_free(names);
    }
    jack_client_close(client);
    return found;
}

} // namespace QuivraTesting
