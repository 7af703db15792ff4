#pragma once
// Shared helpers of the native path tests: a temporary folder into which every
// standard folder points, small files, and readable path texts.

#include "base/files/fnpath.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace NPathTesting
{

inline std::u16string text(const Veltraxon::ConstString& string)
{
    Veltraxon::String copy(string);
    copy.toWideString();
    return std::u16string(copy.text16());
}

inline std::u16string folderOf(const FPath& path)
{
    return text(path.getFolderPath());
}

inline std::u16string nameOf(const FPath& path)
{
    return text(path.getName());
}

inline std::u16string fullOf(const FPath& path)
{
    Veltraxon::String full;
    path.getFullPath(full);
    return text(full);
}

inline std::u16string wide(const std::string& utf8)
{
    Veltraxon::String string;
    string.fromUtf8(utf8.c_str());
    string.toWideString();
    return std::u16string(string.text16());
}

// A fresh folder for each test; the settings, temporary and Contents folders
// point into it while the test runs.
class NativePathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        root = temp.path;
        folders.set(Platform::kSettingsFolder, root + "/settings");
        folders.set(Platform::kTemporaryFolder, root + "/temporary");
        folders.set(Platform::kContentsFolder, root + "/contents");
    }
    void TearDown() override { folders.restore(); }

    // A file below the root with the given bytes; its folders are made.
    std::string makeFile(const std::string& relative, const std::string& content = "data")
    {
        std::filesystem::path file = std::filesystem::path(root) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }
    std::string makeFolder(const std::string& relative)
    {
        std::filesystem::path folder = std::filesystem::path(root) / relative;
        std::filesystem::create_directories(folder);
        return folder.string();
    }
    bool isFolder(const std::string& relative) const
    {
        return std::filesystem::is_directory(std::filesystem::path(root) / relative);
    }
    // A native path below the root.
    FNPath pathTo(const std::string& relative, int16 kind = FPath::kFile) const
    {
        return FNPath::fromNative(root + "/" + relative, kind);
    }

    QuivraTesting::TempFolder temp{"quivra-npath"};
    QuivraTesting::ScopedStandardFolders folders;
    std::string root;
};

} // namespace NPathTesting
