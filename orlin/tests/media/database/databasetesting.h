#pragma once
// Outside views of a database file for the tests: the sqlite3 command-line
// tool reads it (started with an argument vector, never a shell), and a
// python3 script holds an exclusive lock on it until told to let go. Both
// fail the test, never skip it, when the tool is missing.

#include "platform/files/volumes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace DatabaseTesting
{

#ifdef QUIVRA_ORLIN_TEST_DATA
// The volumes of the media tests for the object's life: the test data's mount
// table (one local disk at "/", a USB stick, a second disk) and the system
// folder below the test's own folder, so that addresses do not depend on the
// machine's mounts.
class TestVolumes
{
public:
    explicit TestVolumes(const std::string& sysFolder)
    {
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo", sysFolder);
    }
    ~TestVolumes() { Platform::setVolumeSources("", ""); }
    TestVolumes(const TestVolumes&) = delete;
    TestVolumes& operator=(const TestVolumes&) = delete;
};
#endif

// A child with pipes to its standard input and output.
class Child
{
public:
    explicit Child(const std::vector<std::string>& argv)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        output = out[0];
    }
    ~Child()
    {
        closeInput();
        if (output >= 0) ::close(output);
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid > 0; }
    void write(const std::string& text)
    {
        if (input >= 0 && ::write(input, text.data(), text.size()) < 0) closeInput();
    }
    void closeInput()
    {
        if (input >= 0) ::close(input);
        input = -1;
    }
    // The next line of output (without its end); false at the end of the
    // output or after two minutes, a deadline only a hung child reaches.
    bool readLine(std::string& line)
    {
        line.clear();
        for (;;)
        {
            if (auto end = pending.find('\n'); end != std::string::npos)
            {
                line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return true;
            }
            if (!readMore()) return false;
        }
    }
    // Everything up to the end of the output, then the exit status.
    int finish(std::string& all)
    {
        closeInput();
        while (readMore())
        {
        }
        all = pending;
        pending.clear();
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid)
        {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return -1;
    }

private:
    bool readMore()
    {
        if (output < 0) return false;
        pollfd fd{output, POLLIN, 0};
        if (poll(&fd, 1, 120000) <= 0) return false;
        char buffer[4096];
        ssize_t count = ::read(output, buffer, sizeof buffer);
        if (count <= 0) return false;
        pending.append(buffer, static_cast<size_t>(count));
        return true;
    }

    pid_t pid = -1;
    int input = -1;
    int output = -1;
    std::string pending;
};

// The CLI's JSON answer to one statement, line ends taken out; "" for no
// rows. A failing run fails the test.
inline std::string cli(const std::string& file, const std::string& sql)
{
    Child child({"sqlite3", "-batch", "-readonly", "-json", file, sql});
    EXPECT_TRUE(child.started()) << "sqlite3 is missing (./dev deps installs it)";
    std::string all;
    EXPECT_EQ(child.finish(all), 0) << sql;
    std::string flat;
    for (char c : all)
        if (c != '\n') flat += c;
    return flat;
}

// Runs SQL on the file through the library itself (fixtures, and changes
// behind the program's back); false with the message in the test's output.
inline bool execSql(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    bool done = sqlite3_open(file.c_str(), &db) == SQLITE_OK;
    char* message = nullptr;
    if (done && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
    {
        ADD_FAILURE() << (message ? message : "?") << " in " << sql;
        done = false;
    }
    sqlite3_free(message);
    sqlite3_close(db);
    return done;
}

// The CLI writing, as an outside program that fills the file would.
inline void cliWrite(const std::string& file, const std::string& sql)
{
    Child child({"sqlite3", "-batch", file, sql});
    EXPECT_TRUE(child.started()) << "sqlite3 is missing (./dev deps installs it)";
    std::string all;
    EXPECT_EQ(child.finish(all), 0) << sql;
}

// Holds BEGIN EXCLUSIVE on the file from construction until release().
class LockHolder
{
public:
    explicit LockHolder(const std::string& file)
        : child({"/usr/bin/python3", "-c",
                 "import sqlite3, sys\n"
                 "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=120)\n"
                 "c.execute('BEGIN EXCLUSIVE')\n"
                 "print('locked', flush=True)\n"
                 "sys.stdin.readline()\n"
                 "c.execute('COMMIT')\n"
                 "print('released', flush=True)\n",
                 file})
    {
        std::string line;
        EXPECT_TRUE(child.started()) << "python3 is missing (./dev deps installs it)";
        locked = child.readLine(line) && line == "locked";
        EXPECT_TRUE(locked) << "the lock holder did not lock: " << line;
    }
    void release()
    {
        if (!locked) return;
        child.write("\n");
        std::string line;
        EXPECT_TRUE(child.readLine(line) && line == "released");
        locked = false;
    }
    ~LockHolder() { release(); }

    bool locked = false;

private:
    Child child;
};

} // namespace DatabaseTesting
