/*
 * Builds archive bytes from plain strings and gives tests a fixture that writes them to disk,
 * opens them as an FResourceArchive and reads them back. Field helpers feed record(), records and
 * a trailer feed archiveV1(), and openBytes() turns the bytes into an open archive whose entries
 * readEntry() and list() return as easily compared strings. Objects made through the fixture
 * collect in one list that TearDown releases, so a test must not release them itself. The progress
 * hook stands apart and logs the calls it gets.
 */
#pragma once
// A fresh temporary folder with the standard folders pointed into it, the
// native file system and the zlib engine, and helpers that build packed
// resource files byte by byte.

#include "frame/tests/base/progress/progresstesting.h"
#include "storage/archives/fresourcearchive.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/progress/uprogresshook.h"
#include "base/streams/fstream.h"
#include "base/strings/vstring.h"
#include "platform/files/standardfolders.h"
#include "storage/compression/pzlibengine.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ResourceTesting
{

// 65001 is the code page number of UTF-8. The text passes through c_str(), so it ends at its first
// zero byte.
inline std::u16string utf16(const std::string& text)
{
    Veltraxon::String converted(text.c_str());
    converted.toWideString(65001);
    return converted.isEmpty() ? std::u16string() : std::u16string(converted.text16());
}

inline std::string utf8(const Veltraxon::String& text)
{
    // toMultiByte() converts in place, so a copy is converted and the caller's text keeps its
    // form.
    Veltraxon::String copy(text);
    if (copy.isEmpty()) return std::string();
    copy.toMultiByte(65001);
    return copy.text8();
}

// Little-endian fields of the file layout.
inline std::string le32(int64 value)
{
    // The cast to uint64_t keeps the two's complement bits of a negative value: -1 becomes FF FF
    // FF FF and 25 becomes 19 00 00 00. Bits beyond the low 32 are dropped silently.
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
    return out;
}
inline std::string le64(int64 value)
{
    std::string out;
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
    return out;
}

// 25 bytes with its line end, so the data passed to archiveV1() starts at byte 25 of the file.
inline const std::string kHeader = "Veltraxon Resource File\r\n";

// One directory record; `name` is taken as the bytes to store.
inline std::string record(int32 flags, int64 offset, int64 size, const std::string& name, int version = 1,
                          int64 uncompressed = -1)
{
    // Offset and size take 4 bytes each below version 3 and 8 bytes from 3 on; flag bit 4 adds the
    // uncompressed size in the same width. A version 1 record named "a" is 4 + 4 + 4 + 2 = 14
    // bytes, or 18 with that flag.
    std::string out = le32(flags);
    if (version >= 3)
    {
        out += le64(offset) + le64(size);
        if (flags & 4) out += le64(uncompressed);
    }
    else
    {
        out += le32(offset) + le32(size);
        if (flags & 4) out += le32(uncompressed);
    }
    out += name;
    out.push_back('\0');
    return out;
}
inline std::string endMarker(int version = 1)
{
    // 9 does not contain bit 4, so no uncompressed size follows: 15 bytes in version 1, 23 from
    // version 3 on.
    return record(9, 0, 0, "..", version);
}
inline std::string trailerV1(int64 directorySize, int64 count)
{
    // Four fields of 4 bytes each; the third is the trailer's own length, 16.
    return le32(directorySize) + le32(count) + le32(16) + "QKZF";
}
inline std::string trailerV2(const std::string& id, int64 directorySize, int64 count,
                             const char* code = "QKZ2")
{
    // A given id has to be 32 bytes long, because the stored trailer length is fixed at 48 = 32 +
    // 12 + 4.
    std::string text = id.empty() ? std::string(32, '\0') : id;
    return text + le32(directorySize) + le32(count) + le32(48) + code;
}
// Header, data, records and a version 1 trailer.
inline std::string archiveV1(const std::string& data, const std::vector<std::string>& records)
{
    // Size and count come from the records as passed, so an end marker is counted when the caller
    // includes one. Offsets are not worked out here; the records must already carry them.
    std::string directory;
    for (const std::string& one : records)
        directory += one;
    return kHeader + data + directory + trailerV1(directory.size(), records.size());
}

// Records what a progress display is told.
class RecordingHook : public ProgressTesting::DisplayedProgressHook
{
public:
    void setMaximum(int32 value) override
    {
        maximums.push_back(value);
        DisplayedProgressHook::setMaximum(value);
    }
    void setProgress(int32 value) override
    {
        values.push_back(value);
        DisplayedProgressHook::setProgress(value);
    }
    // Logged but not passed to the base class, unlike the other calls. A null text is logged as an
    // empty string.
    void setText(const char16* text) override { texts.push_back(utf8(Veltraxon::String(text ? text : u""))); }
    void begin() override
    {
        ++begins;
        DisplayedProgressHook::begin();
    }
    void end() override
    {
        ++ends;
        DisplayedProgressHook::end();
    }

    std::vector<int32> maximums;
    std::vector<int32> values;
    std::vector<std::string> texts;
    int begins = 0;
    int ends = 0;
};

class ArchiveTest : public ::testing::Test
{
protected:
    // A failed assertion here skips the test body, yet TearDown still runs and has to cope with a
    // partly prepared fixture.
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        root = temp.path;
        std::filesystem::create_directories(root + "/temporary");
        std::filesystem::create_directories(root + "/settings");
        ASSERT_TRUE(folders.set(Platform::kTemporaryFolder, root + "/temporary"));
        ASSERT_TRUE(folders.set(Platform::kSettingsFolder, root + "/settings"));
        environment.redirect(root, {"XDG_DATA_HOME", "XDG_CONFIG_HOME"});
        // Only a file system created here is remembered in ownSystem, so TearDown leaves one that
        // already existed alone. `native` is read afterwards and covers both cases.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        native = FNFileSystem::instance();
        PZlibEngine::registerEngine();
        FResourceArchive::registerFileType();
    }

    void TearDown() override
    {
        // Kept objects are let go before the file system, and the folders and environment are
        // restored after both.
        for (CmObject* object : made)
            object->releaseRef();
        made.clear();
        if (ownSystem) ownSystem->releaseRef();
        ownSystem = nullptr;
        folders.restore();
        environment.restore();
    }

    std::string at(const std::string& name) const { return name.empty() ? root : root + "/" + name; }

    // Takes over the reference that came from `new`, so T has to derive from CmObject.
    template <class T>
    T* keep(T* object)
    {
        made.push_back(object);
        return object;
    }

    // A native path below the temporary folder, released by the fixture.
    FNPath* path(const std::string& name, int16 kind = FPath::kFile)
    {
        return keep(new FNPath(utf16(at(name)).c_str(), kind));
    }
    // An entry path inside an archive, released by the fixture.
    FPath* entry(const std::string& text, int16 kind = FPath::kFile)
    {
        return keep(new FPath(utf16(text).c_str(), kind));
    }

    void write(const std::string& name, const std::string& bytes) const
    {
        // `name` may contain folders: "a/b.qkz" creates "a" first. The temporary stream closes at
        // the end of its statement, so the bytes can be read back at once.
        std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
        std::ofstream(at(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string read(const std::string& name) const
    {
        // A missing file reads as an empty string, just like an empty file; onDisk() tells the two
        // apart.
        std::ifstream in(at(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool onDisk(const std::string& name) const
    {
        std::error_code ignored;
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // present.
        return std::filesystem::exists(std::filesystem::symlink_status(at(name), ignored));
    }

    // An archive on a file below the temporary folder, released by the fixture.
    FResourceArchive* archiveOn(const std::string& name) { return keep(new FResourceArchive(path(name))); }
    // Writes the bytes and opens them as an archive (null when that fails).
    FResourceArchive* openBytes(const std::string& bytes, const std::string& name = "test.qkz")
    {
        write(name, bytes);
        // Registered for release before open() is tried, so a null result leaves nothing for the
        // caller to free.
        FResourceArchive* archive = archiveOn(name);
        return archive->open() ? archive : nullptr;
    }

    // The whole content of an entry, or nothing when it cannot be opened.
    static std::optional<std::string> readEntry(FFileSystem* system, FPath* entryPath)
    {
        FStream* stream = system->openFile(entryPath, 5, nullptr);
        // nullopt is kept for a refused open; an entry without content gives an empty string.
        if (!stream) return std::nullopt;
        std::string out;
        char block[4096];
        for (;;)
        {
            const int64 count = stream->readRaw(block, sizeof(block));
            if (count <= 0) break;
            out.append(block, static_cast<size_t>(count));
        }
        system->closeFile(stream);
        return out;
    }
    std::optional<std::string> readEntry(FFileSystem* system, const std::string& text)
    {
        return readEntry(system, entry(text));
    }

    // The names of a folder's entries in iteration order.
    std::vector<std::string> list(FFileSystem* system, const std::string& folder)
    {
        std::vector<std::string> names;
        FFileIterator* iterator = system->newIterator(entry(folder, FPath::kFolder), true);
        if (!iterator) return names;
        // A folder named "x" is listed as "x/". A null iterator above gives the same empty list as
        // an empty folder.
        while (FPath* item = iterator->next())
            names.push_back(utf8(item->getName()) + (item->isFolder() ? "/" : ""));
        iterator->releaseRef();
        return names;
    }

    // Declared before the scoped members and therefore destroyed after them.
    QuivraTesting::TempFolder temp{"rsrc"};
    QuivraTesting::ScopedStandardFolders folders;
    QuivraTesting::ScopedEnvironment environment;
    std::string root;
    std::vector<CmObject*> made;
    FNFileSystem* ownSystem = nullptr;
    FNFileSystem* native = nullptr;
};

} // namespace ResourceTesting
