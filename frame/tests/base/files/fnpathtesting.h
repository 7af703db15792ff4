#pragma once
// Shared helpers of the native path tests: a temporary folder into which every
// standard folder points, small files, and readable path texts.

#include "base/files/fnpath.h"
#include "platform/files/standardfolders.h"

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
        std::string pattern = (std::filesystem::temp_directory_path() / "quivra-npath-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        Platform::setStandardFolder(Platform::kSettingsFolder, (root + "/settings").c_str());
        Platform::setStandardFolder(Platform::kTemporaryFolder, (root + "/temporary").c_str());
        Platform::setStandardFolder(Platform::kContentsFolder, (root + "/contents").c_str());
    }
    void TearDown() override
    {
        Platform::setStandardFolder(Platform::kSettingsFolder, nullptr);
        Platform::setStandardFolder(Platform::kTemporaryFolder, nullptr);
        Platform::setStandardFolder(Platform::kContentsFolder, nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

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

    std::string root;
};

} // namespace NPathTesting
