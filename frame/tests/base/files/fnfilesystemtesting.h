#pragma once
// A fresh temporary folder with every standard folder pointed into it, and a
// receiver that records the "PathChanged" messages of the native file system.

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/vstring.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace NativeTesting
{

inline std::string utf8(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    if (copy.isEmpty()) return std::string();
    copy.toMultiByte(65001);
    return copy.text8();
}

inline std::u16string utf16(const std::string& text)
{
    Veltraxon::String converted(text.c_str());
    converted.toWideString(65001);
    return converted.isEmpty() ? std::u16string() : std::u16string(converted.text16());
}

inline std::string posix(FNPath* path)
{
    char buffer[1024];
    path->getPOSIXPath(buffer);
    return buffer;
}

// The user and group the unprivileged checks run as.
constexpr int kNobody = 65534;

// Runs `check` as a user without special rights: directly when this process
// has none, else in a child process that gives them up (user and group
// 65534). The check's answer, or nothing when that cannot be arranged.
inline std::optional<bool> withoutPrivileges(const std::function<bool()>& check)
{
    if (geteuid() != 0) return check();
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0)
    {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

class ChangeRecorder : public CmObject
{
public:
    struct Change
    {
        int32 kind;
        std::string path;
        std::string oldPath;
        bool operator==(const Change& other) const = default;
    };

    ~ChangeRecorder() override
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    }

    bool notify(FMessage& message) override
    {
        if (!message.isMessage("PathChanged")) return false;
        auto* change = static_cast<FileSystemChange*>(message.getObject("change"));
        if (!change) return true;
        changes.push_back({change->getKind(), change->getNewPath() ? posix(change->getNewPath()) : "",
                           change->getOldPath() ? posix(change->getOldPath()) : ""});
        return true;
    }

    std::vector<Change> changes;
};

class NativeFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The walks compare real paths: the folder's path is canonical.
        ASSERT_FALSE(temp.path.empty());
        root = temp.path;
        // Open to other users, so that checks without privileges can reach it.
        std::filesystem::permissions(
            root, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                      std::filesystem::perms::others_exec);
        environment.redirect(root, {"XDG_DATA_HOME", "XDG_CONFIG_HOME"});
        system = FNFileSystem::instance();
        ASSERT_NE(system, nullptr);
        ASSERT_NE(FMessenger::instance(), nullptr);
        FMessenger::instance()->deliverMessages();
        FNFileSystem::setChangeReceiver(&recorder);
    }

    void TearDown() override
    {
        FNFileSystem::setChangeReceiver(nullptr);
        if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(&recorder, nullptr);
        environment.restore();
        for (FNPath* path : made)
            path->release();
        made.clear();
    }

    std::string at(const std::string& name) const { return name.empty() ? root : root + "/" + name; }

    // A native path below the temporary folder, released by the fixture.
    FNPath* path(const std::string& name, int16 kind = FPath::kFile)
    {
        auto* result = new FNPath(utf16(at(name)).c_str(), kind);
        made.push_back(result);
        return result;
    }

    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(at(name), std::ios::binary | std::ios::trunc) << text;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(at(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool onDisk(const std::string& name) const
    {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(at(name), ignored));
    }
    void makeFolders(const std::string& name) const { std::filesystem::create_directories(at(name)); }

    // The changes delivered so far; clears the record.
    std::vector<ChangeRecorder::Change> changes()
    {
        FMessenger::instance()->deliverMessages();
        std::vector<ChangeRecorder::Change> result;
        result.swap(recorder.changes);
        return result;
    }

    QuivraTesting::TempFolder temp{"fnfs"};
    QuivraTesting::ScopedEnvironment environment;
    std::string root;
    std::vector<FNPath*> made;
    FNFileSystem* system = nullptr;
    ChangeRecorder recorder;
};

} // namespace NativeTesting
