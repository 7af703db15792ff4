#include "testsupport/testsupport.h"

#include "platform/files/standardfolders.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace QuivraTesting
{

namespace
{

// $TMPDIR, else /tmp.
std::string temporaryFolderParent()
{
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// A fresh folder below `parent`, which is made when missing.
std::string makeTemporaryFolder(const std::string& parent, const char* stem)
{
    std::error_code made;
    fs::create_directories(parent, made);
    std::string pattern = parent + "/" + stem + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return std::string();
    std::error_code error;
    const fs::path canonical = fs::canonical(pattern, error);
    return error ? pattern : canonical.string();
}

void removeTemporaryFolder(const std::string& path);

// The folders still live in this process. A death test's child ends in
// std::exit, which unwinds no fixture: the exit removes what the child made.
// A forked child inherits its parent's list and must leave those alone, so
// each folder remembers the process that made it.
class LiveTemporaryFolders
{
public:
    ~LiveTemporaryFolders()
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& [path, maker] : folders)
            if (maker == ::getpid()) removeTemporaryFolder(path);
        folders.clear();
    }
    void add(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(lock);
        folders.emplace_back(path, ::getpid());
    }
    void remove(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(lock);
        std::erase_if(folders, [&](const auto& entry) { return entry.first == path; });
    }

private:
    std::mutex lock;
    std::vector<std::pair<std::string, pid_t>> folders;
};

LiveTemporaryFolders& liveTemporaryFolders()
{
    // Made before any folder, so destroyed after every static that holds one.
    static LiveTemporaryFolders live;
    return live;
}

// Sound servers' clients (PulseAudio's, which RtAudio probes) keep their
// runtime files below XDG_RUNTIME_DIR; without one, PulseAudio makes a folder
// in the temporary directory for every fresh settings folder a test points
// it to, and nobody removes those. A test program without one gets a folder
// of its own, removed at its end like the other temporary folders.
struct PrivateRuntimeFolder
{
    PrivateRuntimeFolder()
    {
        const char* given = std::getenv("XDG_RUNTIME_DIR");
        if (given && *given) return;
        const std::string made = makeTemporaryFolder(temporaryFolderParent(), "quivra-runtime");
        if (made.empty()) return;
        ::setenv("XDG_RUNTIME_DIR", made.c_str(), 1);
        liveTemporaryFolders().add(made);
    }
} gPrivateRuntimeFolder;

} // namespace

TempFolder::TempFolder(const char* stem) : TempFolder(temporaryFolderParent(), stem) {}

TempFolder::TempFolder(const std::string& parent, const char* stem)
    : path(makeTemporaryFolder(parent, stem))
{
    if (!path.empty()) liveTemporaryFolders().add(path);
}

TempFolder::~TempFolder()
{
    if (path.empty()) return;
    liveTemporaryFolders().remove(path);
    removeTemporaryFolder(path);
}

namespace
{

void removeTemporaryFolder(const std::string& path)
{
    std::error_code error;
    if (fs::remove_all(path, error) != static_cast<std::uintmax_t>(-1) && !error) return;
    // A test left folders without write or search rights: give them back, then
    // remove. Links are not followed.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto it =
             fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
    {
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path, error);
}

} // namespace

std::string TempFolder::at(const std::string& relative) const
{
    return relative.empty() ? path : path + "/" + relative;
}

void ScopedEnvironment::set(const char* name, const char* value)
{
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

void ScopedEnvironment::redirect(const std::string& folder, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        set(name, (folder + "/" + name).c_str());
}

void ScopedEnvironment::restore()
{
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
    {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
    saved.clear();
}

bool ScopedStandardFolders::set(int kind, const std::string& path)
{
    kinds.push_back(kind);
    return Platform::setStandardFolder(kind, path.c_str());
}

void ScopedStandardFolders::restore()
{
    for (auto it = kinds.rbegin(); it != kinds.rend(); ++it)
        Platform::setStandardFolder(*it, nullptr);
    kinds.clear();
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int runCommand(const std::string& command, std::string& output)
{
    output.clear();
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = ::pclose(pipe);
    return status == -1 ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

bool writeFile(const fs::path& path, const std::string& bytes)
{
    std::error_code ignored;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

std::string besideProgram(const std::string& relative)
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return relative;
    return (program.parent_path() / relative).string();
}

std::string besideProgramOutsideSystemFolders(const std::string& relative)
{
    const std::string beside = besideProgram(relative);
    // The scan states' own list of the system's folders.
    for (const char* root : {"/var", "/usr", "/tmp", "/automount", "/System", "/bin", "/etc", "/proc", "/sys", "/dev",
                             "/run"})
    {
        const std::string prefix = std::string(root) + "/";
        if (beside != root && beside.compare(0, prefix.size(), prefix) != 0) continue;
        const char* home = std::getenv("HOME");
        if (home && *home) return std::string(home) + "/.cache/quivra-tests/" + relative;
        break;
    }
    return beside;
}

fs::path sourcePath(const char* file)
{
    const fs::path path(file);
    if (path.is_absolute()) return path;
    // The build tree's top holds the CMake cache; the program lies below it.
    std::error_code error;
    fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
    for (; !error && !folder.empty() && folder != folder.root_path(); folder = folder.parent_path())
    {
        if (fs::exists(folder / "CMakeCache.txt", error)) return (folder / path).lexically_normal();
    }
    return path;
}

namespace
{

std::vector<int> allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
    return processors;
}

bool setProcessors(const std::vector<int>& processors)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : processors)
        CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

} // namespace

NarrowedProcessors::NarrowedProcessors(int count)
{
    std::vector<int> allowed = allowedProcessors();
    if (count < 1 || allowed.size() <= static_cast<size_t>(count)) return;
    std::vector<int> chosen;
    const size_t first = static_cast<size_t>(getpid()) % allowed.size();
    for (size_t i = 0; i < static_cast<size_t>(count); ++i)
        chosen.push_back(allowed[(first + i) % allowed.size()]);
    if (setProcessors(chosen)) saved = std::move(allowed);
}

NarrowedProcessors::~NarrowedProcessors()
{
    if (!saved.empty()) setProcessors(saved);
}

} // namespace QuivraTesting
