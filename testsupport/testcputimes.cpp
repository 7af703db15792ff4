// Processor time per test, for finding what makes the test runs expensive:
// with QUIVRA_TEST_CPU_LOG set to a file, every test program appends a line
// for each test it ran and one for the whole process (the sanitizers'
// start-up and the shared fixtures included). The times are the process's
// own threads and the children it waited for; GoogleTest reports only wall
// time, which for a test that waits on an X server says little of its cost.
//
//   <tree>/<folder>/<program>/<shard>  <test or "(process)">  <CPU seconds>  <wall seconds>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <errno.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

double cpuTimesOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double cpuTimesNow() { return cpuTimesOf(RUSAGE_SELF) + cpuTimesOf(RUSAGE_CHILDREN); }

double cpuTimesWall()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class CpuTimesLog : public testing::EmptyTestEventListener
{
public:
    explicit CpuTimesLog(const char* path) : path(path)
    {
        // The tree's folder names the tree: build/<tree>/...
        std::error_code failed;
        const std::string exe = std::filesystem::read_symlink("/proc/self/exe", failed).string();
        const size_t build = exe.rfind("/build/");
        program = build == std::string::npos ? program_invocation_short_name : exe.substr(build + 7);
        const char* shard = std::getenv("GTEST_SHARD_INDEX");
        program += "/" + std::string(shard ? shard : "-");
    }

    void OnTestProgramStart(const testing::UnitTest&) override { wallAtStart = cpuTimesWall(); }
    void OnTestStart(const testing::TestInfo&) override
    {
        cpuBefore = cpuTimesNow();
        wallBefore = cpuTimesWall();
    }
    void OnTestEnd(const testing::TestInfo& info) override
    {
        write(std::string(info.test_suite_name()) + "." + info.name(), cpuTimesNow() - cpuBefore,
              cpuTimesWall() - wallBefore);
    }
    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        write("(process)", cpuTimesNow(), cpuTimesWall() - wallAtStart);
    }

private:
    // One write a line on a file opened for appending: the shards of every
    // program share the file.
    void write(const std::string& test, double cpu, double wall)
    {
        char times[64];
        std::snprintf(times, sizeof times, "\t%.3f\t%.3f\n", cpu, wall);
        const std::string line = program + "\t" + test + times;
        const int file = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0) return;
        [[maybe_unused]] const ssize_t written = ::write(file, line.data(), line.size());
        close(file);
    }

    std::string path;
    std::string program;
    double cpuBefore = 0;
    double wallBefore = 0;
    double wallAtStart = 0;
};

// Before main, so the listener sees the whole run; GoogleTest owns it then.
[[maybe_unused]] const bool cpuTimesLogInstalled = []
{
    const char* path = std::getenv("QUIVRA_TEST_CPU_LOG");
    if (!path || !*path) return false;
    testing::UnitTest::GetInstance()->listeners().Append(new CpuTimesLog(path));
    return true;
}();

} // namespace
