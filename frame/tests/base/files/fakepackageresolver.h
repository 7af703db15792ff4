#pragma once
// A stand-in for the registry of data packages: one package whose URL text
// begins with "pkg://0123" and whose content is a folder on disk, served by
// the native file system itself. Installed for the life of the object.

#include "base/containers/cmcontainer.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "fnfilesystemtesting.h"

#include <string>

class FakePackageResolver : public FArchivePathResolver
{
public:
    explicit FakePackageResolver(std::string folder)
        : folder(std::move(folder)), previous(FNFileSystem::getArchiveResolver())
    {
        FNFileSystem::setArchiveResolver(this);
    }
    FakePackageResolver(const FakePackageResolver&) = delete;
    FakePackageResolver& operator=(const FakePackageResolver&) = delete;
    ~FakePackageResolver() { FNFileSystem::setArchiveResolver(previous); }

    static constexpr const char* kRoot = "pkg://0123";

    FFileSystem* resolve(FPath* path, FPath*& innerPath) override
    {
        innerPath = nullptr;
        const std::string text = fullText(path);
        if (!isInside(text)) return nullptr;
        const std::string rest = text.size() > rootLength() ? text.substr(rootLength()) : "/";
        innerPath = new FNPath(NativeTesting::utf16(folder + rest).c_str(), path->getKind());
        FNFileSystem* system = FNFileSystem::instance();
        system->retain();
        return system;
    }
    bool folderExists(FPath* /*path*/) override { return false; }
    FFileIterator* newIterator(FPath* /*folder*/) override { return nullptr; }
    bool isRegisteredText(const char16* text) override
    {
        return text && isInside(NativeTesting::utf8(Veltraxon::String(text)));
    }
    bool isArchiveRootText(const char16* text) override
    {
        const std::string value = text ? NativeTesting::utf8(Veltraxon::String(text)) : std::string();
        return value == kRoot || value == std::string(kRoot) + "/";
    }
    void appendRoots(CmContainer* result) override
    {
        auto* root = new FNPath(FPath::kFolder);
        root->setPOSIXPath(kRoot);
        root->setKind(FPath::kFolder);
        if (!result->add(root)) root->release();
    }
    void terminate() override {}

private:
    static size_t rootLength() { return std::string(kRoot).size(); }
    static bool isInside(const std::string& text)
    {
        return text.compare(0, rootLength(), kRoot) == 0 &&
               (text.size() == rootLength() || text[rootLength()] == '/');
    }
    static std::string fullText(FPath* path)
    {
        Veltraxon::String text;
        if (path) path->getFullPath(text);
        return NativeTesting::utf8(text);
    }

    std::string folder;
    FArchivePathResolver* previous;
};
