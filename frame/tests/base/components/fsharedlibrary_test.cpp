#include "base/components/fsharedlibrary.h"
#include "base/strings/vstring.h"
#include "platform/modules/bundle.h"
#include "testsupport/testsupport.h"

#include "componenttesting.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

using namespace componenttesting;
using Veltraxon::String;
namespace fs = std::filesystem;

namespace
{

using AnswerFunction = int (*)();

std::u16string libraryUtf16(const std::string& text)
{
    String converted(text.c_str());
    converted.toWideString(65001);
    return converted.text16();
}

// The file a looked-up symbol lives in, as a canonical path.
std::string fileOf(void* symbol)
{
    std::string file;
    if (!Platform::fileOfAddress(symbol, file)) return std::string();
    std::error_code error;
    fs::path canonical = fs::canonical(file, error);
    return error ? file : canonical.string();
}

// Whether the loader still has the library of this path mapped.
bool isMapped(const std::string& file)
{
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// Runs in a temporary current folder that holds copies of the test library.
class FSharedLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        root = fs::canonical(temp.path).string();
        library = fs::canonical(QuivraTesting::besideProgram(QUIVRA_TEST_SHARED_LIBRARY)).string();
        previous = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override { fs::current_path(previous); }

    // A copy of the test library at `relative` below the temporary folder.
    std::string copyLibrary(const std::string& relative)
    {
        std::string target = root + "/" + relative;
        fs::create_directories(fs::path(target).parent_path());
        fs::copy_file(library, target, fs::copy_options::overwrite_existing);
        return target;
    }

    TempFolder temp;
    std::string root;
    std::string library;
    fs::path previous;
};

} // namespace

TEST_F(FSharedLibraryTest, ARelativeNameIsFirstLookedForBesideTheProgram)
{
    FSharedLibrary shared(u"QvShared", true);
    ASSERT_TRUE(shared.isLoaded());
    EXPECT_FALSE(shared.isBundleHandle());
    auto answer = reinterpret_cast<AnswerFunction>(shared.lookup("qvSharedAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto* value = static_cast<int*>(shared.lookup("qvSharedValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 1234);
    EXPECT_EQ(fileOf(reinterpret_cast<void*>(answer)), library);
    // Names are looked up as given: no "_" prefix, nothing unknown.
    EXPECT_EQ(shared.lookup("_qvSharedAnswer"), nullptr);
    EXPECT_EQ(shared.lookup("noSuchSymbol"), nullptr);
    EXPECT_EQ(shared.lookup(nullptr), nullptr);
}

TEST_F(FSharedLibraryTest, OpeningTriesTheBundleTheProgramFolderThenTheCurrentFolder)
{
    // A plain library of the same name in the current folder loses against
    // the one beside the program.
    copyLibrary("QvShared.so");
    {
        FSharedLibrary shared(u"QvShared", true);
        ASSERT_TRUE(shared.isLoaded());
        EXPECT_EQ(fileOf(shared.lookup("qvSharedAnswer")), library);
    }
    // A bundle of the name wins against both.
    std::string bundleCode = copyLibrary("QvShared.bundle/Contents/x86_64-linux/QvShared.so");
    {
        FSharedLibrary shared(u"QvShared", true);
        ASSERT_TRUE(shared.isLoaded());
        EXPECT_TRUE(shared.isBundleHandle());
        EXPECT_EQ(fileOf(shared.lookup("qvSharedAnswer")), bundleCode);
    }
    // A name only the current folder has is found there.
    std::string local = copyLibrary("QvLocal.so");
    {
        FSharedLibrary shared(u"QvLocal", true);
        ASSERT_TRUE(shared.isLoaded());
        EXPECT_FALSE(shared.isBundleHandle());
        EXPECT_EQ(fileOf(shared.lookup("qvSharedAnswer")), local);
    }
}

TEST_F(FSharedLibraryTest, ExtensionsAreAddedOnlyWhenAskedAndAbsoluteNamesSkipTheProgramFolder)
{
    struct Case
    {
        std::u16string path;
        bool addExtension;
        bool loaded;
        std::string file; // empty: the library beside the program
    };
    std::string absolute = copyLibrary("abs/QvAbsolute.so");
    std::string plain = copyLibrary("QvPlain");
    ASSERT_FALSE(fs::exists("/QvShared.so"));
    const Case cases[] = {
        {u"QvShared", false, false, ""},
        {u"QvShared.so", false, true, ""},
        {u"QvShared.so", true, false, ""},
        {u"QvPlain", false, true, plain},
        {libraryUtf16(root + "/abs/QvAbsolute"), true, true, absolute},
        {libraryUtf16(absolute), false, true, absolute},
        // "/QvShared.so" exists only beside the program, which an absolute
        // name never looks at.
        {u"/QvShared", true, false, ""},
        {u"", true, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()) + (c.addExtension ? " +ext" : ""));
        FSharedLibrary shared(c.path.c_str(), c.addExtension);
        EXPECT_EQ(shared.isLoaded(), c.loaded);
        void* symbol = shared.lookup("qvSharedAnswer");
        EXPECT_EQ(symbol != nullptr, c.loaded);
        if (c.loaded)
        {
            EXPECT_EQ(fileOf(symbol), c.file.empty() ? library : c.file);
        }
    }
    FSharedLibrary none(nullptr, true);
    EXPECT_FALSE(none.isLoaded());
    EXPECT_EQ(none.lookup("qvSharedAnswer"), nullptr);
}

TEST_F(FSharedLibraryTest, BundlesAreClosedButPlainLibrariesStayLoaded)
{
    std::string bundleCode = copyLibrary("QvGone.bundle/Contents/x86_64-linux/QvGone.so");
    // A plain library stays for the process: each round of a repeated run
    // loads one of its own name.
    static int rounds = 0;
    const std::string stays = "QvStays" + std::to_string(++rounds);
    std::string plain = copyLibrary(stays + ".so");
    {
        FSharedLibrary bundle(libraryUtf16(root + "/QvGone").c_str(), true);
        ASSERT_TRUE(bundle.isBundleHandle());
        EXPECT_TRUE(isMapped(bundleCode));
        FSharedLibrary library(libraryUtf16(stays).c_str(), true);
        ASSERT_TRUE(library.isLoaded());
        EXPECT_TRUE(isMapped(plain));
    }
    EXPECT_FALSE(isMapped(bundleCode));
    EXPECT_TRUE(isMapped("./" + stays + ".so"));
}

TEST(FSharedLibraryProgramTest, ProgramFilePathNamesTheFileHoldingTheCode)
{
    String path;
    ASSERT_TRUE(FSharedLibrary::programFilePath(path));
    String text(path);
    text.toMultiByte(65001);
    EXPECT_EQ(fs::canonical(text.text8()), fs::canonical("/proc/self/exe"));
}

// The processors the process may run on, not those on line: under taskset
// an audio worker for every processor of the machine would only take turns.
TEST(FProcessorInfoTest, CountsTheProcessorsTheProcessMayRunOnAndAllowsEveryIndex)
{
    FProcessorInfo info;
    EXPECT_GE(info.processorCount, 1);
    EXPECT_LE(info.processorCount, static_cast<int32>(sysconf(_SC_NPROCESSORS_ONLN)));
    for (int32 narrowed : {1, 2})
    {
        if (info.processorCount <= narrowed) continue;
        const QuivraTesting::NarrowedProcessors processors(narrowed);
        EXPECT_EQ(FProcessorInfo().processorCount, narrowed);
    }
    EXPECT_EQ(FProcessorInfo().processorCount, info.processorCount) << "counted again once the scope is left";
    info.processorCount = 0;
    info.refresh();
    EXPECT_GE(info.processorCount, 1);
    for (int32 index : {-1, 0, info.processorCount - 1, info.processorCount, info.processorCount + 100})
        EXPECT_TRUE(info.isAvailable(index)) << index;
}

TEST(FProcessorInfoTest, AnOverrideSetsTheCountUntilCleared)
{
    const int32 machine = FProcessorInfo().processorCount;
    FProcessorInfo::setProcessorCountOverride(64);
    EXPECT_EQ(FProcessorInfo().processorCount, 64);
    FProcessorInfo::setProcessorCountOverride(1);
    FProcessorInfo info;
    EXPECT_EQ(info.processorCount, 1);
    FProcessorInfo::setProcessorCountOverride(0);
    EXPECT_EQ(info.processorCount, 1) << "a count already taken stays until refreshed";
    info.refresh();
    EXPECT_EQ(info.processorCount, machine);
    FProcessorInfo::setProcessorCountOverride(-3);
    EXPECT_EQ(FProcessorInfo().processorCount, machine);
}
