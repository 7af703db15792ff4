#include "base/files/ffilesystem.h"
#include "frame/tests/base/progress/progresstesting.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/progress/uprogresshook.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"
#include "base/time/cmtime.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

std::u16string fullText(FPath* path)
{
    Veltraxon::String text;
    path->getFullPath(text);
    return text.isEmpty() ? std::u16string() : std::u16string(text.text16());
}

// A file of the test file system: real bytes, or a length only (reads deliver
// that many bytes of whatever the buffer holds, so huge files cost no memory).
struct MemoryFile
{
    std::vector<char> data;
    int64 virtualSize = -1;

    int64 size() const { return virtualSize >= 0 ? virtualSize : static_cast<int64>(data.size()); }
};

class MemoryStream : public FStream
{
    CM_DECLARE_CLASS_NO_RECORD(MemoryStream, FStream)

    MemoryStream(MemoryFile* file, int64 writeLimit) : file(file), writeLimit(writeLimit) {}

    void rewind() override { position = 0; }
    int64 readRaw(void* buffer, int64 count) override
    {
        if (failReads) return -1;
        int64 available = std::max<int64>(0, file->size() - position);
        int64 n = std::min(count, available);
        if (file->virtualSize < 0 && n > 0) std::memcpy(buffer, file->data.data() + position, n);
        position += n;
        return n;
    }
    int64 writeRaw(const void* buffer, int64 count) override
    {
        int64 n = writeLimit >= 0 ? std::min(count, std::max<int64>(0, writeLimit - position)) : count;
        if (file->virtualSize >= 0)
            file->virtualSize = std::max(file->virtualSize, position + n);
        else
        {
            if (static_cast<int64>(file->data.size()) < position + n) file->data.resize(position + n);
            std::memcpy(file->data.data() + position, buffer, n);
        }
        position += n;
        return n;
    }
    using FStream::seek;
    using FStream::tell;
    int64 seek(int64 newPosition, int32 mode) override
    {
        position = mode == 1 ? position + newPosition : mode == 2 ? file->size() + newPosition : newPosition;
        return position;
    }
    int64 tell() override { return position; }

    bool failReads = false;

private:
    MemoryFile* file;
    int64 writeLimit;
    int64 position = 0;
};

class MemoryFileSystem;

// Stands on the first entry from the start, like the archive's iterator.
class MemoryIterator : public FFileIterator
{
    CM_DECLARE_CLASS_NO_RECORD(MemoryIterator, FFileIterator)

    MemoryIterator(FPath* folder, std::vector<FPath*> entries) : FFileIterator(folder), entries(entries) {}
    MemoryIterator(const MemoryIterator& other) : FFileIterator(other), position(other.position)
    {
        for (FPath* entry : other.entries)
            entries.push_back(static_cast<FPath*>(entry->clone()));
    }
    ~MemoryIterator() override
    {
        for (FPath* entry : entries)
            entry->releaseRef();
    }

    FPath* current() override { return position < entries.size() ? entries[position] : nullptr; }
    FPath* next() override
    {
        FPath* result = current();
        if (result) position++;
        return result;
    }
    void reset() override { position = 0; }

private:
    std::vector<FPath*> entries;
    size_t position = 0;
};

// Files and folders by full path text; folders are texts without a trailing '/'.
class MemoryFileSystem : public FFileSystem
{
public:
    FStream* createFile(FPath* path, int32 mode, int* error) override
    {
        lastCreateMode = mode;
        if (failCreate)
        {
            if (error) *error = 28;
            return nullptr;
        }
        MemoryFile& file = files[fullText(path)];
        file = MemoryFile();
        if (virtualWrites) file.virtualSize = 0;
        openStreams++;
        return new MemoryStream(&file, writeLimit);
    }
    FStream* openFile(FPath* path, int32 mode, int* error) override
    {
        lastOpenMode = mode;
        auto found = files.find(fullText(path));
        if (found == files.end() || failOpen)
        {
            if (error) *error = 2;
            return nullptr;
        }
        openStreams++;
        auto* stream = new MemoryStream(&found->second, -1);
        stream->failReads = failReads;
        return stream;
    }
    bool closeFile(FStream* stream) override
    {
        if (!stream) return false;
        openStreams--;
        stream->releaseRef();
        return true;
    }
    bool removeFile(FPath* path) override
    {
        removed.push_back(fullText(path));
        return files.erase(fullText(path)) > 0;
    }
    bool exists(FPath* path) override
    {
        std::u16string text = fullText(path);
        return files.count(text) > 0 || folders.count(text) > 0;
    }
    int64 getFileSize(FPath* path) override
    {
        auto found = files.find(fullText(path));
        return found == files.end() ? 0 : found->second.size();
    }
    FFileIterator* newIterator(FPath* folder, bool resolveAliases) override
    {
        lastResolveAliases = resolveAliases;
        std::u16string base = fullText(folder);
        if (!folders.count(base)) return nullptr;
        std::vector<FPath*> entries;
        auto add = [&](const std::u16string& text, int16 kind)
        {
            size_t slash = text.rfind(u'/');
            if (slash == std::u16string::npos || text.substr(0, slash) != base) return;
            entries.push_back(new FPath(text.c_str(), kind));
        };
        for (const auto& folderText : folders)
            add(folderText, FPath::kFolder);
        for (const auto& file : files)
            add(file.first, FPath::kFile);
        return new MemoryIterator(folder, entries);
    }

    void addFile(const std::u16string& text, const std::string& content)
    {
        files[text].data.assign(content.begin(), content.end());
    }
    void addHugeFile(const std::u16string& text, int64 size) { files[text].virtualSize = size; }
    std::string content(const std::u16string& text) const
    {
        auto found = files.find(text);
        return found == files.end() ? std::string("<none>")
                                    : std::string(found->second.data.begin(), found->second.data.end());
    }

    std::map<std::u16string, MemoryFile> files;
    std::set<std::u16string> folders;
    std::vector<std::u16string> removed;
    bool failCreate = false;
    bool failOpen = false;
    bool failReads = false;
    bool virtualWrites = false;
    int64 writeLimit = -1;
    int openStreams = 0;
    int32 lastCreateMode = -1;
    int32 lastOpenMode = -1;
    bool lastResolveAliases = false;
};

// Records what the copy tells the hook; can ask for a cancel at a progress value.
class FileSystemHook : public ProgressTesting::DisplayedProgressHook
{
public:
    void begin() override
    {
        begins++;
        DisplayedProgressHook::begin();
    }
    void end() override
    {
        ends++;
        DisplayedProgressHook::end();
    }
    void setText(const char16* text) override { texts.emplace_back(text); }
    void setMaximum(int32 value) override
    {
        maximumCalls++;
        DisplayedProgressHook::setMaximum(value);
    }
    void setProgress(int32 value) override
    {
        progressValues.push_back(value);
        DisplayedProgressHook::setProgress(value);
        if (cancelAt >= 0 && value >= cancelAt && getCancelFlag()) *getCancelFlag() = true;
    }

    int begins = 0;
    int ends = 0;
    int maximumCalls = 0;
    std::vector<std::u16string> texts;
    std::vector<int32> progressValues;
    int32 cancelAt = -1;
};

class CopyBetweenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source = new FPath(u"/src/take.wav", FPath::kFile);
        destination = new FPath(u"/dst/take.wav", FPath::kFile);
    }
    void TearDown() override
    {
        source->releaseRef();
        destination->releaseRef();
        EXPECT_EQ(from.openStreams, 0);
        EXPECT_EQ(to.openStreams, 0);
    }

    FPath* copy(UProgressHook* hook, bool replace, int* error = nullptr)
    {
        return FFileSystem::copyBetween(&from, source, &to, destination, hook, replace, error);
    }

    MemoryFileSystem from;
    MemoryFileSystem to;
    FPath* source = nullptr;
    FPath* destination = nullptr;
};

TEST_F(CopyBetweenTest, CopiesBlocksAcrossFileSystemsWithReaderAndWriterModes)
{
    std::string data(3 * FFileSystem::kCopyBlockSize + 17, 'x');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    from.addFile(u"/src/take.wav", data);

    EXPECT_EQ(copy(nullptr, false), destination);
    EXPECT_EQ(to.content(u"/dst/take.wav"), data);
    EXPECT_EQ(from.lastOpenMode, 5);
    EXPECT_EQ(to.lastCreateMode, 2);
    EXPECT_EQ(destination->getRefCount(), 1);
}

TEST_F(CopyBetweenTest, MissingSourceCreatesNothing)
{
    EXPECT_EQ(copy(nullptr, true), nullptr);
    EXPECT_TRUE(to.files.empty());
    EXPECT_TRUE(to.removed.empty());
}

TEST_F(CopyBetweenTest, ExistingDestinationIsKeptUnlessReplacing)
{
    from.addFile(u"/src/take.wav", "new");
    to.addFile(u"/dst/take.wav", "old");

    EXPECT_EQ(copy(nullptr, false), nullptr);
    EXPECT_EQ(to.content(u"/dst/take.wav"), "old");
    EXPECT_TRUE(to.removed.empty());

    EXPECT_EQ(copy(nullptr, true), destination);
    EXPECT_EQ(to.content(u"/dst/take.wav"), "new");
}

TEST_F(CopyBetweenTest, OpenFailuresPassTheErrorOnAndCloseWhatWasOpened)
{
    from.addFile(u"/src/take.wav", "abc");
    int error = 0;
    from.failOpen = true;
    EXPECT_EQ(copy(nullptr, false, &error), nullptr);
    EXPECT_EQ(error, 2);

    from.failOpen = false;
    to.failCreate = true;
    EXPECT_EQ(copy(nullptr, false, &error), nullptr);
    EXPECT_EQ(error, 28);
    EXPECT_EQ(from.openStreams, 0);
}

TEST_F(CopyBetweenTest, EmptyFileIsCopiedWithoutTouchingTheHook)
{
    from.addFile(u"/src/take.wav", "");
    FileSystemHook hook;
    EXPECT_EQ(copy(&hook, false), destination);
    EXPECT_EQ(to.content(u"/dst/take.wav"), "");
    EXPECT_EQ(hook.begins, 0);
    EXPECT_EQ(hook.ends, 0);
    EXPECT_TRUE(hook.texts.empty());
    EXPECT_TRUE(hook.progressValues.empty());
    EXPECT_EQ(hook.getCancelFlag(), nullptr);
}

TEST_F(CopyBetweenTest, ReportsEachBlockUnderTheCopyingText)
{
    from.addFile(u"/src/take.wav", std::string(FFileSystem::kCopyBlockSize + 10, 'a'));
    FileSystemHook hook;
    EXPECT_EQ(copy(&hook, false), destination);
    EXPECT_EQ(hook.begins, 1);
    EXPECT_EQ(hook.ends, 1);
    EXPECT_FALSE(hook.isActive());
    ASSERT_EQ(hook.texts.size(), 1u);
    EXPECT_EQ(hook.texts[0], u"Copying File: take.wav");
    EXPECT_EQ(hook.getMinimum(), 0);
    EXPECT_EQ(hook.getMaximum(), FFileSystem::kCopyBlockSize + 10);
    EXPECT_EQ(hook.progressValues,
              (std::vector<int32>{0, FFileSystem::kCopyBlockSize, FFileSystem::kCopyBlockSize + 10}));
    // The local cancel flag is gone again.
    EXPECT_EQ(hook.getCancelFlag(), nullptr);
}

TEST_F(CopyBetweenTest, HugeFileScalesProgressIntoThirtyTwoBits)
{
    const int64 size = int64(5) << 30; // 5 GiB
    from.addHugeFile(u"/src/take.wav", size);
    to.virtualWrites = true;
    FileSystemHook hook;
    EXPECT_EQ(copy(&hook, false), destination);
    EXPECT_EQ(to.files[u"/dst/take.wav"].size(), size);
    EXPECT_EQ(hook.getMaximum(), static_cast<int32>(size / 3));
    ASSERT_FALSE(hook.progressValues.empty());
    EXPECT_EQ(hook.progressValues.back(), static_cast<int32>(size / 3));
    for (int32 value : hook.progressValues)
        ASSERT_GE(value, 0);
}

TEST_F(CopyBetweenTest, HookWithItsOwnScaleKeepsIt)
{
    from.addFile(u"/src/take.wav", std::string(1000, 'a'));
    FileSystemHook hook;
    hook.setScale(10);
    EXPECT_EQ(copy(&hook, false), destination);
    EXPECT_EQ(hook.getMaximum(), 100);
    EXPECT_EQ(hook.progressValues.back(), 100);
}

TEST_F(CopyBetweenTest, CancelRemovesThePartialDestination)
{
    from.addFile(u"/src/take.wav", std::string(3 * FFileSystem::kCopyBlockSize, 'a'));
    FileSystemHook hook;
    hook.cancelAt = FFileSystem::kCopyBlockSize;
    EXPECT_EQ(copy(&hook, false), nullptr);
    EXPECT_EQ(to.files.count(u"/dst/take.wav"), 0u);
    EXPECT_EQ(to.removed, (std::vector<std::u16string>{u"/dst/take.wav"}));
    EXPECT_EQ(hook.getCancelFlag(), nullptr);
    EXPECT_EQ(hook.ends, 1);
}

TEST_F(CopyBetweenTest, HooksOwnCancelFlagIsKept)
{
    from.addFile(u"/src/take.wav", std::string(3 * FFileSystem::kCopyBlockSize, 'a'));
    FileSystemHook hook;
    bool cancel = false;
    hook.setCancelFlag(&cancel);
    hook.cancelAt = FFileSystem::kCopyBlockSize;
    EXPECT_EQ(copy(&hook, false), nullptr);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(hook.getCancelFlag(), &cancel);
    EXPECT_EQ(to.files.count(u"/dst/take.wav"), 0u);
}

TEST_F(CopyBetweenTest, ShortWriteOrFailedReadLeavesNoDestination)
{
    from.addFile(u"/src/take.wav", std::string(2 * FFileSystem::kCopyBlockSize, 'a'));
    to.writeLimit = 100;
    EXPECT_EQ(copy(nullptr, false), nullptr);
    EXPECT_EQ(to.files.count(u"/dst/take.wav"), 0u);

    to.writeLimit = -1;
    from.failReads = true;
    EXPECT_EQ(copy(nullptr, false), nullptr);
    EXPECT_EQ(to.files.count(u"/dst/take.wav"), 0u);
}

TEST(FFileSystemDefaults, AnswerFailureExceptDatesAndNames)
{
    FFileSystem system;
    FPath path(u"/a/b.wav", FPath::kFile);
    int error = 0;
    EXPECT_EQ(system.createFile(&path, 2, &error), nullptr);
    EXPECT_EQ(system.openFile(&path, 5, &error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(system.closeFile(nullptr));
    EXPECT_FALSE(system.removeFile(&path));
    EXPECT_FALSE(system.exists(&path));
    EXPECT_FALSE(system.rename(&path, u"c.wav"));
    EXPECT_FALSE(system.move(&path, &path, true));
    EXPECT_EQ(system.copyFile(&path, &path, nullptr, &error), nullptr);
    EXPECT_EQ(system.askForNewFolder(u"prompt", &path), nullptr);
    EXPECT_EQ(system.askForFolder(u"prompt", &path), nullptr);
    EXPECT_FALSE(system.createFolder(&path));
    EXPECT_FALSE(system.setCurrentFolder(&path));
    Veltraxon::String name(u"keep");
    EXPECT_FALSE(system.getVolumeName(&path, name));
    EXPECT_FALSE(system.removeFolder(&path, true));
    EXPECT_EQ(system.getFileSize(&path), 0);
    EXPECT_EQ(system.getStreamSize(nullptr), 0);
    EXPECT_FALSE(system.reservedQuery());
    EXPECT_EQ(system.newIterator(&path, true), nullptr);
    EXPECT_EQ(system.countFiles(&path, true, true, nullptr), 0);

    CmTime modified;
    CmTime created;
    CmTime before;
    EXPECT_TRUE(system.getFileDates(&path, modified, created));
    EXPECT_TRUE(modified.isEqual(&before));
    EXPECT_TRUE(created.isEqual(&before));
    EXPECT_TRUE(system.makeLegalName(name, u'_'));
    EXPECT_TRUE(name == u"keep");

    EXPECT_STREQ(system.className(), "FFileSystem");
    EXPECT_TRUE(system.isA("CmObject"));
    EXPECT_NE(FClassRegistry::instance()->find("FFileSystem"), nullptr);
}

TEST(FFileSystemDefaults, CopyFileCopiesWithinTheSystemAndHandsOutAReference)
{
    MemoryFileSystem system;
    system.addFile(u"/a/x", "data");
    FPath* source = new FPath(u"/a/x", FPath::kFile);
    FPath* destination = new FPath(u"/a/y", FPath::kFile);
    FPath* result = system.copyFile(source, destination, nullptr, nullptr);
    EXPECT_EQ(result, destination);
    EXPECT_EQ(destination->getRefCount(), 2);
    if (result) result->releaseRef();
    EXPECT_EQ(system.content(u"/a/y"), "data");
    // Never replaces.
    system.addFile(u"/a/x", "other");
    EXPECT_EQ(system.copyFile(source, destination, nullptr, nullptr), nullptr);
    EXPECT_EQ(system.content(u"/a/y"), "data");
    source->releaseRef();
    destination->releaseRef();
}

TEST(FFileIteratorBase, HoldsItsFolderAndAnswersNothing)
{
    FPath* folder = new FPath(u"/a/", FPath::kFolder);
    {
        FFileIterator iterator(folder);
        EXPECT_EQ(folder->getRefCount(), 2);
        EXPECT_EQ(iterator.getFolder(), folder);
        EXPECT_EQ(iterator.current(), nullptr);
        EXPECT_EQ(iterator.next(), nullptr);
        iterator.reset();
        CmObject* copy = iterator.clone();
        EXPECT_EQ(folder->getRefCount(), 3);
        delete copy;
    }
    EXPECT_EQ(folder->getRefCount(), 1);
    folder->releaseRef();
    FFileIterator empty(nullptr);
    EXPECT_EQ(empty.getFolder(), nullptr);
}

class FolderRoutinesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // /t: a (1 byte), sub/ { b (2 bytes), deeper/ { c (4 bytes) } }, empty/
        source.folders = {u"/t", u"/t/sub", u"/t/sub/deeper", u"/t/empty"};
        source.addFile(u"/t/a", "1");
        source.addFile(u"/t/sub/b", "22");
        source.addFile(u"/t/sub/deeper/c", "4444");
    }

    MemoryFileSystem source;
};

TEST_F(FolderRoutinesTest, CountFilesRecursivelyWithSizes)
{
    FPath folder(u"/t/", FPath::kFolder);
    int64 total = 100;
    EXPECT_EQ(source.countFiles(&folder, false, true, &total), 3);
    EXPECT_EQ(total, 107);
    EXPECT_TRUE(source.lastResolveAliases);

    EXPECT_EQ(source.countFiles(&folder, true, true, nullptr), 6);
    EXPECT_EQ(source.countFiles(&folder, true, false, nullptr), 3);
    EXPECT_EQ(source.countFiles(&folder, false, false, nullptr), 1);
    FPath missing(u"/nothing/", FPath::kFolder);
    EXPECT_EQ(source.countFiles(&missing, true, true, nullptr), 0);
}

TEST_F(FolderRoutinesTest, CopyAllCopiesTheFilesOfOneFolderReplacing)
{
    MemoryFileSystem destination;
    source.folders = {u"/t"};
    source.addFile(u"/t/b", "bb");
    destination.addFile(u"/t/a", "old");
    FileSystemHook hook;
    FPath folder(u"/t/", FPath::kFolder);
    EXPECT_TRUE(FFileSystem::copyAll(&source, &folder, &destination, &hook));
    EXPECT_EQ(destination.content(u"/t/a"), "1");
    EXPECT_EQ(destination.content(u"/t/b"), "bb");
    EXPECT_EQ(destination.content(u"/t/sub/b"), "<none>");
    EXPECT_EQ(hook.begins, 3); // its own, and one per non-empty file
    EXPECT_EQ(hook.ends, 3);
}

TEST_F(FolderRoutinesTest, CopyAllStopsAtAFolderEntry)
{
    MemoryFileSystem destination;
    FPath folder(u"/t/", FPath::kFolder);
    EXPECT_FALSE(FFileSystem::copyAll(&source, &folder, &destination, nullptr));
}

TEST_F(FolderRoutinesTest, CopyAllWithoutIteratorIsDone)
{
    MemoryFileSystem destination;
    FileSystemHook hook;
    FPath folder(u"/nothing/", FPath::kFolder);
    EXPECT_TRUE(FFileSystem::copyAll(&source, &folder, &destination, &hook));
    EXPECT_EQ(hook.begins, 1);
    EXPECT_EQ(hook.ends, 1);
    EXPECT_TRUE(destination.files.empty());
}

} // namespace

namespace
{

// Copies between real files through the native file system.
class NativeCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        root = temp.path;
        environment.redirect(root, {"XDG_DATA_HOME", "XDG_CONFIG_HOME"});
        system = FNFileSystem::instance();
        ASSERT_NE(system, nullptr);
    }
    void TearDown() override { environment.restore(); }

    std::string at(const std::string& name) const { return root + "/" + name; }
    FNPath* path(const std::string& name) const
    {
        std::string text = at(name);
        return new FNPath(std::u16string(text.begin(), text.end()).c_str(), FPath::kFile);
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(at(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    QuivraTesting::TempFolder temp{"ffilesystem"};
    std::string root;
    QuivraTesting::ScopedEnvironment environment;
    FNFileSystem* system = nullptr;
};

TEST_F(NativeCopyTest, CopiesAFile)
{
    std::ofstream(at("source"), std::ios::binary) << "content";
    FNPath* source = path("source");
    FNPath* destination = path("copy");
    EXPECT_EQ(FFileSystem::copyBetween(system, source, system, destination, nullptr, false, nullptr),
              destination);
    EXPECT_EQ(read("copy"), "content");
    source->releaseRef();
    destination->releaseRef();
}

TEST_F(NativeCopyTest, NeverWritesThroughALinkWithoutTarget)
{
    std::ofstream(at("source"), std::ios::binary) << "content";
    ASSERT_EQ(symlink(at("elsewhere").c_str(), at("link").c_str()), 0);
    FNPath* source = path("source");
    FNPath* destination = path("link");
    for (bool replace : {false, true})
    {
        EXPECT_EQ(FFileSystem::copyBetween(system, source, system, destination, nullptr, replace, nullptr),
                  nullptr);
        struct stat status;
        EXPECT_NE(stat(at("elsewhere").c_str(), &status), 0);
        EXPECT_EQ(lstat(at("link").c_str(), &status), 0);
    }
    source->releaseRef();
    destination->releaseRef();
}

TEST_F(NativeCopyTest, NeverCopiesAFileOntoItself)
{
    std::ofstream(at("source"), std::ios::binary) << "content";
    ASSERT_EQ(symlink(at("source").c_str(), at("alias").c_str()), 0);
    FNPath* source = path("source");
    FNPath* same = path("source");
    FNPath* alias = path("alias");
    EXPECT_EQ(FFileSystem::copyBetween(system, source, system, same, nullptr, true, nullptr), nullptr);
    EXPECT_EQ(FFileSystem::copyBetween(system, source, system, alias, nullptr, true, nullptr), nullptr);
    EXPECT_EQ(read("source"), "content");
    source->releaseRef();
    same->releaseRef();
    alias->releaseRef();
}

TEST_F(NativeCopyTest, CountsFilesOfANestedTree)
{
    std::filesystem::create_directories(at("t/one/two"));
    std::ofstream(at("t/a"), std::ios::binary) << "1";
    std::ofstream(at("t/one/b"), std::ios::binary) << "22";
    std::ofstream(at("t/one/two/c"), std::ios::binary) << "4444";
    std::string text = at("t");
    FNPath folder(std::u16string(text.begin(), text.end()).c_str(), FPath::kFolder);
    int64 total = 0;
    EXPECT_EQ(system->countFiles(&folder, false, true, &total), 3);
    EXPECT_EQ(total, 7);
    EXPECT_EQ(system->countFiles(&folder, true, true, nullptr), 5);
}

} // namespace
