#pragma once
// Skins made per test: a folder in a temporary folder holding "skin.xml"
// and its pictures (PNG files written by the image writer), packed into a
// "qkz" by the resource archive writer when a test wants the packed form,
// and loaded through a wizard of the test's own.

#include "base/files/fnpath.h"
#include "base/strings/vstring.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"
#include "platform/imageio/imageio.h"
#include "storage/archives/fresourcearchive.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace SkinTesting
{

inline std::u16string wideText(const std::string& text)
{
    Veltraxon::String copy(text.c_str());
    copy.toWideString();
    return copy.text16() ? std::u16string(copy.text16()) : std::u16string();
}

inline std::string narrowText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    if (copy.isWide()) copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

class FileSink : public Platform::ImageByteSink
{
public:
    explicit FileSink(const std::string& path) : file(std::fopen(path.c_str(), "wb")) {}
    ~FileSink() override
    {
        if (file) std::fclose(file);
    }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    int64_t putBytes(const void* buffer, int64_t count) override
    {
        return file ? int64_t(std::fwrite(buffer, 1, size_t(count), file)) : 0;
    }

private:
    std::FILE* file;
};

// A PNG of the size whose pixels `argb` gives (0xAARRGGBB, straight alpha).
inline bool writePng(const std::string& path, int32 width, int32 height,
                     const std::function<uint32(int32, int32)>& argb)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    Platform::Image image;
    if (!image.allocate(width, height)) return false;
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
            image.setPixel(x, y, argb(x, y));
    FileSink sink(path);
    return Platform::writeImage(image, "png", sink);
}

// A different opaque colour for every pixel, so that a wrong rectangle shows.
inline uint32 patternPixel(int32 x, int32 y)
{
    return 0xFF000000u | uint32(x * 20) << 16 | uint32(y * 20) << 8 | 0x40u;
}

class SkinFolder
{
public:
    explicit SkinFolder(const char* stem = "skin") : folder(stem) {}

    std::string root() const { return folder.at("skin"); }
    std::string at(const std::string& relative) const { return folder.at("skin/" + relative); }
    std::string outside(const std::string& relative) const { return folder.at(relative); }

    void write(const std::string& relative, const std::string& text) const
    {
        ASSERT_TRUE(QuivraTesting::writeFile(at(relative), text));
    }
    void picture(const std::string& relative, int32 width, int32 height,
                 const std::function<uint32(int32, int32)>& argb = patternPixel) const
    {
        ASSERT_TRUE(writePng(at(relative), width, height, argb));
    }
    // "skin.xml" with the header's and the resources section's elements.
    void description(const std::string& resources, const std::string& header = "") const
    {
        write("skin.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin>\n<header>\n" + header +
                              "</header>\n<resources>\n" + resources + "</resources>\n</skin>\n");
    }

    // The skin folder packed into a "qkz" at `target` (outside the folder).
    bool pack(const std::string& target) const
    {
        FNPath* packed = new FNPath(wideText(target).c_str(), FPath::kFile);
        auto* maker = new FResourceArchive(packed);
        FNPath* source = new FNPath(wideText(root()).c_str(), FPath::kFolder);
        const bool made = maker->packFolder(source, FResourceArchive::kIncludeSubfolders, nullptr, nullptr);
        const bool closed = maker->close();
        source->release();
        maker->release();
        packed->release();
        return made && closed;
    }

    // The description of the skin at `path` (the folder when empty), loaded
    // by a wizard of its own; the caller's reference, null when it fails.
    UIDescription* load(const std::string& path = "") const
    {
        const std::string target = path.empty() ? root() : path;
        const bool isFolder = std::filesystem::is_directory(target);
        FNPath* skin = new FNPath(wideText(target).c_str(), isFolder ? FPath::kFolder : FPath::kFile);
        UIWizard wizard;
        const bool loaded = wizard.loadSkin(skin);
        skin->release();
        EXPECT_TRUE(loaded) << narrowText(wizard.getLoadMessage()) << " "
                            << narrowText(wizard.getLoadPosition());
        if (!loaded) return nullptr;
        UIDescription* description = wizard.peekDescription();
        description->retain();
        return description;
    }

private:
    QuivraTesting::TempFolder folder;
};

// Releases a description at the end of a scope.
struct DescriptionRef
{
    explicit DescriptionRef(UIDescription* description) : description(description) {}
    ~DescriptionRef()
    {
        if (description) description->release();
    }
    DescriptionRef(const DescriptionRef&) = delete;
    DescriptionRef& operator=(const DescriptionRef&) = delete;
    UIDescription* operator->() const { return description; }
    UIDescription* get() const { return description; }
    UIDescription* description;
};

} // namespace SkinTesting
