#pragma once
// Fixtures every test program shares. Tests run many to a process, so each
// piece puts back what it changed: a temporary folder goes with everything in
// it, environment variables and standard folders return to what they were,
// and a scope guard runs what a test gives it to undo.
// Tests build their own fixtures from these pieces.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace QuivraTesting
{

// A fresh folder under $TMPDIR (or /tmp), named after `stem`, removed with all
// it holds when the object goes, even where a test took write rights away
// inside it. The path is canonical, so it compares equal to the real paths
// that walks and file systems report.
class TempFolder
{
public:
    explicit TempFolder(const char* stem = "quivra");
    // Below `parent` instead, which is made when missing.
    TempFolder(const std::string& parent, const char* stem);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path get() const { return path; }
    // `relative` below the folder; the folder itself for "".
    std::string at(const std::string& relative) const;

    // Empty when no folder could be made.
    const std::string path;
};

// Sets environment variables for one scope; the destructor puts back what was
// there, in reverse order.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    // Sets one variable; a null value unsets it.
    ScopedEnvironment(const char* name, const char* value) { set(name, value); }
    ~ScopedEnvironment() { restore(); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const char* name, const char* value);
    // Each variable to "<folder>/<name>", so that nothing reaches the user's
    // own folders.
    void redirect(const std::string& folder, std::initializer_list<const char*> names);
    void restore();

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// The freedesktop base folders of data and settings (XDG_DATA_HOME,
// XDG_CONFIG_HOME) pointed below `folder` for one scope.
class ScopedXdgFolders
{
public:
    explicit ScopedXdgFolders(const std::string& folder)
    {
        environment.redirect(folder, {"XDG_DATA_HOME", "XDG_CONFIG_HOME"});
    }

private:
    ScopedEnvironment environment;
};

// Points standard folders (Platform::kSettingsFolder, ...) at given paths for
// one scope; the destructor returns each to its default.
class ScopedStandardFolders
{
public:
    ScopedStandardFolders() = default;
    ~ScopedStandardFolders() { restore(); }
    ScopedStandardFolders(const ScopedStandardFolders&) = delete;
    ScopedStandardFolders& operator=(const ScopedStandardFolders&) = delete;

    // Whether the folder was taken.
    bool set(int kind, const std::string& path);
    void restore();

private:
    std::vector<int> kinds;
};

// Narrows the processors of the calling thread to `count` of those it may use
// for one scope; a process it starts meanwhile inherits the narrower set. The
// processors are chosen by process id, so that tests running side by side
// spread over the machine. Nothing changes when the thread may use no more
// than `count`.
class NarrowedProcessors
{
public:
    explicit NarrowedProcessors(int count);
    ~NarrowedProcessors();
    NarrowedProcessors(const NarrowedProcessors&) = delete;
    NarrowedProcessors& operator=(const NarrowedProcessors&) = delete;

private:
    std::vector<int> saved;
};

// Runs `action` when the scope ends, on every way out (a failed assertion's
// return, a throw): a test that swaps a hook or a global puts back what it
// found with one of these, declared right after the swap.
template <typename Action>
class ScopeExit
{
public:
    explicit ScopeExit(Action action) : action(std::move(action)) {}
    ~ScopeExit() { action(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Writes the bytes, making the folders on the way; whether all were written.
bool writeFile(const std::filesystem::path& path, const std::string& bytes);

// Runs a shell command (an outside reference tool) and collects its standard
// output; answers the exit status, -1 when it could not be started.
int runCommand(const std::string& command, std::string& output);

// `relative` below the folder of the running test program, where the build
// puts what it made for the program (modules, bundles). Build paths are not
// compiled into the tests, so that a clone in another folder reuses the
// compiled objects of the first.
std::string besideProgram(const std::string& relative);
// As `besideProgram`, for folders the media scan is to take in: the scan
// leaves the system's folders out ("/tmp" among them), so where the program
// lies in one the folder is "~/.cache/quivra-tests/<relative>" instead.
std::string besideProgramOutsideSystemFolders(const std::string& relative);

// A source file as the compiler named it (`__FILE__`). The compiler cache has
// the compiler see paths relative to the build tree, where it runs, so that
// clones share objects; such a path is taken from the build tree's top folder.
std::filesystem::path sourcePath(const char* file);

} // namespace QuivraTesting
