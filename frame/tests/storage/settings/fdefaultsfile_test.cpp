/*
 * Tests how pools of defaults are written to XML files in the settings folder, read back, and
 * imported from an older binary file. A pool may save only after its second start-up step, for
 * which makeReady stands in; plug-in pools need no such step. Several tests make a save fail or
 * kill it midway, then check that the previous file is whole and which files lie beside it. For
 * failing closes the program defines its own fclose, steered by gFailCloseOf, which the fixture
 * clears after each test.
 */
#include "storage/settings/fdefaultsfile.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/components/fapplicationhooks.h"
#include "base/containers/cmorderedarray.h"
#include "base/files/fnfilesystem.h"
#include "base/notify/falerthost.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"
#include "platform/files/standardfolders.h"

#include "../xml/xmltesting.h"
#include "testsupport/killwhilesaving.h"
#include "testsupport/settingstesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Veltraxon;

namespace
{

// When set, closing a C stream on a file whose name ends with this text fails
// after the file was closed, as a close that loses data does.
const char* gFailCloseOf = nullptr;

// Finds the name of the open file through its descriptor's link in /proc/self/fd, so it works on
// Linux and only while the stream is still open.
bool isFileEndingWith(std::FILE* file, const char* suffix)
{
    const int descriptor = ::fileno(file);
    // A stream without a descriptor, such as one in memory, has no name to compare.
    if (descriptor < 0) return false;
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
    if (length <= 0) return false;
    // readlink does not end its result with a zero byte, so the returned length marks the end.
    const std::string name(target, static_cast<size_t>(length));
    const std::string tail(suffix);
    // The length is compared first because the subtraction would wrap around for a name shorter
    // than the suffix.
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// The program's own fclose in front of the C library's, so that a test can
// make one close fail; every other call goes straight through.
extern "C" int fclose(std::FILE* file)
{
    using Close = int (*)(std::FILE*);
    // RTLD_NEXT finds the definition that follows this one in the search order. A plain call to
    // fclose would end up here again. The lookup is done once, on the first call.
    static const Close real = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "fclose"));
    // Has to be decided before the real close, since the stream must not be used afterwards.
    const bool fail = gFailCloseOf && file && isFileEndingWith(file, gFailCloseOf);
    const int result = real(file);
    if (!fail) return result;
    // Set after the real close, which could otherwise overwrite it. The file is closed in either
    // case, so a simulated failure leaks no descriptor.
    errno = EIO;
    return EOF;
}

namespace
{

// An object with a state of its own.
class Keeper : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(Keeper, CmObject)
public:
    // The two attribute methods serve the XML file; readBinary serves the legacy file, where the
    // state is a bare 32-bit integer.
    bool storeAttributes(FAttributes& attributes) override { return attributes.setInt("value", value); }
    bool restoreAttributes(FAttributes& attributes) override { return attributes.getInt("value", value); }
    bool readBinary(FArchive& archive) override { return archive.getStream()->readInt32(value); }
    int32 value = 0;
};

// Supplies the name that the legacy file is looked up by: the name returned here followed by "
// Defaults".
class NamedApplication : public FApplicationHooks
{
public:
    void showStartStatus(const char16_t*) override {}
    bool getApplicationName(String& name) override
    {
        name = String(u"Quivra Test");
        return true;
    }
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The settings-file fixture, with the home folder moved as well.
class DefaultsFileTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        environment.redirect(temp.path, {"HOME"});
    }
    void TearDown() override
    {
        // Cleared even when a test was left early by a failed assertion, so that later closes are
        // not affected.
        gFailCloseOf = nullptr;
        SettingsFolderTest::TearDown();
    }

    // Sorted because a directory iterator gives entries in no fixed order. Comparing the whole
    // list also reveals a temporary file that was left behind.
    std::vector<std::string> leaves(const std::filesystem::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string defaultsText() const { return XmlTesting::readFile(settings / "Defaults.xml"); }

    // A pool past the second start-up step, so that it may save.
    static void makeReady(FDefaultPool& pool) { pool.restoreAutoSavers(); }
};

} // namespace

TEST_F(DefaultsFileTest, TheFileFunctionsAreInstalled)
{
    // The test body installs neither function; both must be in place already.
    EXPECT_EQ(FDefaultPool::getLoadFunction(), &FDefaultsFile::load);
    EXPECT_NE(FDefaultPool::getSaveFunction(), nullptr);
}

TEST_F(DefaultsFileTest, WritesDefaultsXmlWithRootDefaults)
{
    FDefaultPool pool;
    pool.setInt("foo", "lower", 1);
    pool.setInt("Foo", "upper", 2);
    pool.setInt("Between", "b", 3);
    pool.getDefaults("Versioned", 1)->setInt("v", 4);
    // Asking for a group creates it, here without a value.
    pool.getDefaults("Nothing");
    // The last argument marks the value as transient, so the group exists in the file but its
    // value does not.
    pool.getDefaults("OnlyTransient")->getValues().setInt("t", 5, 1);

    // Refused without touching the folder, as makeReady has not run yet.
    EXPECT_FALSE(pool.save(false)); // before the second start-up step
    EXPECT_TRUE(leaves(settings).empty());

    makeReady(pool);
    ASSERT_TRUE(pool.save(false));
    EXPECT_EQ(leaves(settings), std::vector<std::string>{"Defaults.xml"});
    EXPECT_TRUE(leaves(application).empty());

    const std::string text = defaultsText();
    // With start position 0, rfind can match only at the very beginning, so this checks the exact
    // opening text, including the carriage returns as line ends.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<Defaults>\r", 0), 0u);
    EXPECT_TRUE(contains(text, "</Defaults>"));
    // Empty groups are not written; a group of transient values is, without them.
    EXPECT_FALSE(contains(text, "\"Nothing\""));
    EXPECT_TRUE(contains(text, "\"OnlyTransient\""));
    EXPECT_FALSE(contains(text, "\"t\""));
    // "Version" only where it is not 0.
    size_t versions = 0;
    // Counts the occurrences by resuming one character after each hit. Of the groups above only
    // "Versioned" has a version other than 0.
    for (size_t at = text.find("\"Version\""); at != std::string::npos; at = text.find("\"Version\"", at + 1))
        ++versions;
    EXPECT_EQ(versions, 1u);
    // The two spellings are two groups, written next to each other.
    const size_t between = text.find("\"Between\"");
    const size_t lower = text.find("\"foo\"");
    const size_t upper = text.find("\"Foo\"");
    const size_t only = text.find("\"OnlyTransient\"");
    ASSERT_NE(lower, std::string::npos);
    ASSERT_NE(upper, std::string::npos);
    // The expected order ignores case: Between, foo, Foo, OnlyTransient, although "foo" was made
    // first. A missing "Between" would also fail here, because npos is larger than any position.
    EXPECT_LT(between, lower);
    EXPECT_LT(lower, upper);
    EXPECT_LT(upper, only);
}

TEST_F(DefaultsFileTest, WhatIsSavedLoadsBack)
{
    {
        // This pool and its keeper end with the block, so what the second pool finds can come only
        // from the file.
        FDefaultPool pool;
        Keeper keeper;
        keeper.value = 31;
        pool.addObject(&keeper);
        FDefaults* group = pool.getDefaults("Everything", 2);
        group->setInt("int", -3);
        // 1125899906842624, too large for 32 bits, so a shortened value would be noticed.
        group->setInt64("int64", int64(1) << 50);
        group->setFloat("float", 0.1);
        // Contains the characters that XML has to escape inside a quoted attribute.
        group->setString8("text8", "a<b&\"c\"");
        // These characters take two, three and four bytes in UTF-8, and the last one needs a
        // surrogate pair in UTF-16.
        group->setWideString("text16", u"\u00e9\u4e2d\U0001f3b5");
        // The test does not release the new string and leaves it to the group.
        group->setObject("object", new CmString("held"));
        pool.setString8("Group With Spaces\\And\\Slashes", "Key With Spaces", "x");
        makeReady(pool);
        // Without the process-wide auto-savers: one of them shuts the file
        // monitor down for good, and later tests of this process need it.
        ASSERT_TRUE(pool.save(false));
    }

    FDefaultPool pool;
    Keeper keeper;
    pool.addObject(&keeper);
    ASSERT_TRUE(pool.load());
    // The two named groups; the keeper's saved state does not count as one.
    EXPECT_EQ(pool.countGroups(), 2);
    // With false as the last argument a missing group is not created, so null would mean that it
    // was not loaded.
    FDefaults* group = pool.getDefaults("Everything", 2, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getInt("int"), -3);
    EXPECT_EQ(group->getInt64("int64"), int64(1) << 50);
    EXPECT_DOUBLE_EQ(group->getFloat("float"), 0.1);
    EXPECT_EQ(std::string(group->getString8("text8")), "a<b&\"c\"");
    EXPECT_EQ(std::u16string(group->getWideString("text16")), u"\u00e9\u4e2d\U0001f3b5");
    CmObject* object = group->getObject("object", "CmString");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(std::string(static_cast<CmString*>(object)->text8()), "held");
    EXPECT_EQ(std::string(pool.getString8("Group With Spaces\\And\\Slashes", "Key With Spaces")), "x");

    EXPECT_EQ(keeper.value, 0); // restored in the second step only
    // Loading only brings in the keeper's saved state; this step hands it over, and the value goes
    // from 0 to 31.
    pool.restoreAutoSavers();
    EXPECT_EQ(keeper.value, 31);
}

TEST_F(DefaultsFileTest, LoadsFromTheSettingsFolderElseTheApplicationFolder)
{
    // Each save uses a new pool, so nothing but the file carries a value from one step to the
    // next.
    const auto saveWith = [&](int32 value)
    {
        FDefaultPool pool;
        pool.setInt("G", "n", value);
        makeReady(pool);
        return pool.save(false);
    };
    // No file and no such key both give nullopt, so a number proves that a file was found and
    // read.
    const auto loadValue = [&]() -> std::optional<int32>
    {
        FDefaultPool pool;
        if (!pool.load()) return std::nullopt;
        int32 value = 0;
        if (!pool.getInt("G", "n", value)) return std::nullopt;
        return value;
    };

    EXPECT_EQ(loadValue(), std::nullopt);
    ASSERT_TRUE(saveWith(1));
    // Moving the file empties the settings folder, which leaves the application folder as the sole
    // place to find it.
    std::filesystem::rename(settings / "Defaults.xml", application / "Defaults.xml");
    EXPECT_EQ(loadValue(), 1); // the copy shipped with the application

    ASSERT_TRUE(saveWith(2)); // saved to the settings folder, never beside the program
    EXPECT_EQ(leaves(settings), std::vector<std::string>{"Defaults.xml"});
    EXPECT_EQ(loadValue(), 2); // the user's own copy comes first
    std::filesystem::remove(application / "Defaults.xml");
    EXPECT_EQ(loadValue(), 2);
}

TEST_F(DefaultsFileTest, AMissingOrDamagedFileLeavesThePoolEmpty)
{
    FDefaultPool pool;
    EXPECT_FALSE(pool.load());
    EXPECT_EQ(pool.countGroups(), 0);

    // Ends in the middle of an attribute, so the parser cannot complete even the root element.
    XmlTesting::writeFile(settings / "Defaults.xml", "<Defaults><int name=");
    EXPECT_FALSE(pool.load());
    // 5 is a marker: a lookup that finds nothing returns 0 and must leave the caller's variable
    // untouched.
    int32 value = 5;
    EXPECT_EQ(pool.getInt("G", "n", value), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(pool.getString8("G", "s"), nullptr);
    // The lookup made an empty group, which is not written.
    EXPECT_EQ(pool.countGroups(), 1);

    // Another root element is not the defaults file.
    XmlTesting::writeFile(settings / "Defaults.xml",
                          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<Other>\r</Other>\r");
    EXPECT_FALSE(pool.load());
}

TEST_F(DefaultsFileTest, SaveBeforeTheSecondStepKeepsTheFile)
{
    const std::string before = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<Defaults>\r</Defaults>\r";
    XmlTesting::writeFile(settings / "Defaults.xml", before);
    FDefaultPool pool;
    pool.setInt("G", "n", 1);
    // The refusal holds for true as well as for false, and the existing file must stay the same
    // byte for byte.
    EXPECT_FALSE(pool.save(true));
    EXPECT_EQ(defaultsText(), before);
    EXPECT_EQ(leaves(settings), std::vector<std::string>{"Defaults.xml"});
}

TEST_F(DefaultsFileTest, DecliningTheReplacementKeepsTheFile)
{
    FDefaultPool pool;
    pool.setInt("G", "n", 1);
    makeReady(pool);
    ASSERT_TRUE(pool.save(false));
    EXPECT_EQ(questions, 0); // the pool's own save never asks
    const std::string before = defaultsText();

    // The value changes, so a replacement would be visible in the file's text.
    pool.setInt("G", "n", 2);
    answerIndex = 2; // "Cancel"
    // Called directly with true as the last argument, which lets it ask before replacing. A
    // declined question counts as a failed save.
    EXPECT_FALSE(FDefaultsFile::save(FDefaultPool::kFileName, FDefaultPool::kRootElement, &pool, true));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(defaultsText(), before);
    EXPECT_EQ(leaves(settings), std::vector<std::string>{"Defaults.xml"});

    answerIndex = 1; // "Replace"
    EXPECT_TRUE(FDefaultsFile::save(FDefaultPool::kFileName, FDefaultPool::kRootElement, &pool, true));
    EXPECT_NE(defaultsText(), before);
    EXPECT_EQ(leaves(settings), std::vector<std::string>{"Defaults.xml"});
}

TEST_F(DefaultsFileTest, AFailedWriteKeepsThePreviousFile)
{
    // The points at which writing can fail: while data is handed over, when the buffer is flushed,
    // and on closing.
    enum Failure
    {
        kWrite,
        kFlush,
        kClose
    };
    struct Case
    {
        const char* label;
        Failure failure;
    };
    const Case cases[] = {
        {"write (more than the stream's buffer)", kWrite},
        {"flush (all of it in the buffer)", kFlush},
        {"close", kClose},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case starts without a file, so the first save below sets the text to compare with.
        std::filesystem::remove(settings / "Defaults.xml");
        FDefaultPool pool;
        pool.setInt("G", "n", 1);
        makeReady(pool);
        ASSERT_TRUE(pool.save(false));
        std::string before = defaultsText();

        FDefaults* group = pool.getDefaults("G");
        group->setInt("n", 2);
        // 2000 more keys push the text past the stream's buffer, so the failure comes while
        // writing. Without them the text fits into the buffer and first meets the limit on the
        // flush.
        if (c.failure == kWrite)
            for (int32 i = 0; i < 2000; ++i)
                group->setInt(("key number " + std::to_string(i)).c_str(), i);

        bool saved = true;
        if (c.failure == kClose)
        {
            // Closes of other files are left alone.
            gFailCloseOf = "/Other.xml_new";
            // A control run: with a failure armed for another name, this save must still succeed.
            // It also replaces the file, so the text to compare with is read again.
            ASSERT_TRUE(pool.save(false));
            before = defaultsText();
            // Another change, so that the failing save would have something new to write.
            group->setInt("n", 3);
            gFailCloseOf = "/Defaults.xml_new";
            saved = pool.save(false);
            gFailCloseOf = nullptr;
        }
        else
        {
            // A file-size limit makes the disk look full beyond the first
            // bytes of the new file.
            ASSERT_GT(before.size(), 64u);
            // Passing the size limit raises SIGXFSZ, which ends the process by default. With the
            // signal ignored, the write reports an error instead.
            const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
            rlimit previous{};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
            rlimit limited = previous;
            // Only the soft limit is lowered. The hard limit stays, so the process may raise the
            // soft one again without special rights.
            limited.rlim_cur = 64;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
            // The limit applies to the whole process, so it is lifted right after this call,
            // before a check can write output of its own.
            saved = pool.save(false);
            ::setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, previousSignal);
        }
        EXPECT_FALSE(saved);
        // The old text must be complete, and the listing below must show no leftover of the new
        // file.
        EXPECT_EQ(defaultsText(), before);
        EXPECT_EQ(leaves(settings), std::vector<std::string>{"Defaults.xml"});

        // Nothing is stuck: the next save goes through.
        EXPECT_TRUE(pool.save(false));
        // The change that could not be saved is still in the pool and reaches the file now.
        EXPECT_NE(defaultsText(), before);
        EXPECT_EQ(leaves(settings), std::vector<std::string>{"Defaults.xml"});
    }
}

TEST_F(DefaultsFileTest, SavesKilledHalfwayLeaveTheOldOrTheNewFile)
{
    // Two pools of some 100 KB that differ in every value.
    FDefaultPool pools[2];
    for (int document : {0, 1})
    {
        for (int group = 0; group < 40; ++group)
            for (int key = 0; key < 30; ++key)
            {
                const std::string groupName = "Group " + std::to_string(group);
                const std::string keyName = "key " + std::to_string(key);
                // Each value shows its place and its pool: group 39, key 29 holds 39029 in the
                // first pool and 39036 in the second.
                pools[document].setInt(groupName.c_str(), keyName.c_str(), group * 1000 + key + document * 7);
            }
        makeReady(pools[document]);
    }
    std::vector<std::string> documents;
    for (FDefaultPool& pool : pools)
    {
        ASSERT_TRUE(pool.save(false));
        documents.push_back(defaultsText());
    }
    // If the two texts were equal, the check could not tell an old file from a new one.
    ASSERT_NE(documents[0], documents[1]);

    // Receives both complete texts and the name of the temporary file that a killed save can leave
    // behind.
    QuivraTesting::SavedFileCheck check(settings / "Defaults.xml", documents, {"Defaults.xml_new"});
    int loads = 0;
    QuivraTesting::KillWhileSaving killing;
    // Even and odd runs use different pools, so successive saves bring different contents.
    killing.save = [&pools](int n) { return pools[n % 2].save(false); };
    killing.inspect = [&]
    {
        std::string fault = check();
        // A later start reads the real file, not the half-written one beside it.
        if (fault.empty() && check.lastHadTemporary && loads < 5)
        {
            ++loads;
            FDefaultPool started;
            // -1 occurs in neither pool, so it cannot pass for a loaded value.
            int64 value = -1;
            // The last key set in each pool must hold one of the two possible values, 39 * 1000 +
            // 29 = 39029 or that plus 7.
            if (!started.load() || !started.getInt64("Group 39", "key 29", value) ||
                (value != 39029 && value != 39036))
                fault = "a later start reads no whole pool";
        }
        return fault;
    };
    const auto report = killing.run();
    QuivraTesting::expectEveryKillLeftAWholeFile(killing, report, check, loads);

    // A save that runs to its end succeeds whatever the killed ones left, and it leaves no
    // temporary file.
    ASSERT_TRUE(pools[0].save(false));
    EXPECT_EQ(leaves(settings), std::vector<std::string>{"Defaults.xml"});
}

TEST_F(DefaultsFileTest, PlugInPoolsHaveFilesOfTheirOwn)
{
    auto* plug = new FPlugDefaults;
    plug->setInt("Plug Group", "n", 6);
    // The caller picks both file name and root element; the name is given without its ending, and
    // ".xml" is added.
    EXPECT_TRUE(plug->save(u"Plug Prefs", "PlugRoot")); // no start-up step needed
    EXPECT_EQ(leaves(settings), std::vector<std::string>{"Plug Prefs.xml"});
    EXPECT_TRUE(contains(XmlTesting::readFile(settings / "Plug Prefs.xml"), "\r<PlugRoot>\r"));

    auto* back = new FPlugDefaults;
    // The file exists, but a different root element makes the load fail. The same object then
    // loads with the right root, so the failed attempt does no lasting harm.
    EXPECT_FALSE(back->load(u"Plug Prefs", "OtherRoot"));
    EXPECT_TRUE(back->load(u"Plug Prefs", "PlugRoot"));
    int32 value = 0;
    EXPECT_TRUE(back->getInt("Plug Group", "n", value));
    EXPECT_EQ(value, 6);
    EXPECT_FALSE(back->load(u"Missing", "PlugRoot"));
    plug->releaseRef();
    back->releaseRef();
}

TEST_F(DefaultsFileTest, ImportsTheLegacyFileNamedAfterTheApplication)
{
    // Within this test the name hides the fixture's application folder.
    NamedApplication application;
    // Remembered so that the hooks can be put back in the last step, before the local object goes
    // out of scope.
    FApplicationHooks* previous = FApplicationHooks::current();
    FApplicationHooks::install(&application);

    auto* stream = new FMemoryStream;
    stream->writeInt32(0x44454632);
    // The file's format number: importLegacyFile(1) refuses it below and importLegacyFile(2)
    // accepts it.
    stream->writeInt32(2);
    {
        // The archive ends with this block, before the bytes are taken from the stream, so nothing
        // it writes on the way out is missed.
        FNewArchive archive(stream, true);
        stream->writeInt32(1);
        stream->writeInt32(0);
        FString::writeString(*stream, FString("Legacy"));
        stream->writeInt32(1);
        FString::writeString(*stream, FString("k"));
        stream->writeInt32(0);
        // The value that getInt("k") returns after the import.
        stream->writeInt32(12);
        stream->writeInt32(1); // one object record
        FString::writeString(*stream, FString("Keeper"));
        stream->writeInt32(0);
        stream->writeInt32(4);
        // The four bytes that Keeper::readBinary reads, which give the keeper its 55.
        stream->writeInt32(55);
    }
    // The length is passed explicitly because the binary data contains zero bytes, at which a
    // string built from the pointer alone would end.
    XmlTesting::writeFile(
        settings / "Quivra Test Defaults",
        std::string(static_cast<const char*>(stream->getData()), static_cast<size_t>(stream->getSize())));
    stream->releaseRef();

    FDefaultPool pool;
    Keeper keeper;
    pool.addObject(&keeper);
    // The argument is the newest format the caller accepts. A refusal must leave the pool empty,
    // and the same pool can still import afterwards.
    EXPECT_FALSE(pool.importLegacyFile(1)); // format 2 is too new
    EXPECT_EQ(pool.countGroups(), 0);
    ASSERT_TRUE(pool.importLegacyFile(2));
    EXPECT_EQ(pool.getDefaults("Legacy", 0, false)->getInt("k"), 12);
    // As with the XML file, the object receives its state only in this second step.
    pool.restoreAutoSavers();
    EXPECT_EQ(keeper.value, 55);

    // With the file gone the import must report failure, even though the application's name is
    // still known.
    std::filesystem::remove(settings / "Quivra Test Defaults");
    FDefaultPool other;
    EXPECT_FALSE(other.importLegacyFile(2));
    FApplicationHooks::install(previous);
}
