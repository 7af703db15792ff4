/*
 * Checks how a pool finds its missing files again after the project's folder has moved. The
 * fixture puts two small files into the "Audio" folder of a project below the temporary folder.
 * Each case then gives a new pool that folder and a list of old paths, runs the relinking once and
 * compares what was found, what stays missing and which alert was shown.
 */
#include "app/project/pprojectactivation.h"

#include "tessel/tests/app/project/arrangementtesting.h"
#include "base/files/fnfilesystem.h"
#include "audio/pool/ppool.h"

#include <filesystem>
#include <fstream>

namespace
{

using namespace ArrangementTesting;
namespace fs = std::filesystem;

class ProjectActivationTest : public ArrangementTest
{
protected:
    void SetUp() override
    {
        ArrangementTest::SetUp();
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        fs::create_directories(project / "Audio");
        for (const char* name : {"Take 1.wav", "Take 2.wav"})
            std::ofstream(project / "Audio" / name) << "RIFF";
    }
    void TearDown() override
    {
        if (files) files->releaseRef();
        ArrangementTest::TearDown();
    }

    // Can be initialised from temp because the base class, which holds temp, is constructed first.
    fs::path project = temp.get() / "Moved" / "Song";
    FNFileSystem* files = nullptr;
};

TEST_F(ProjectActivationTest, AMovedProjectFindsItsAudioAgain)
{
    struct Case
    {
        const char* name;
        // Full paths that do not exist any more; the expected results in the next field are bare
        // file names in the project's "Audio" folder.
        std::vector<const char*> missing; // where the pool last saw its files
        std::vector<const char*> relinked; // file names found, in the order found
        size_t stillMissing;
    };
    const Case cases[] = {
        {"nothing missing", {}, {}, 0},
        {"all found, last first", {"/old/Song/Audio/Take 1.wav", "/old/Song/Audio/Take 2.wav"},
         {"Take 2.wav", "Take 1.wav"}, 0},
        {"one gone for good", {"/old/Song/Audio/Take 1.wav", "/old/Song/Audio/Lost.wav"}, {"Take 1.wav"}, 1},
        {"a file from another folder is left alone", {"/samples/Kit/Take 1.wav"}, {}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        shownAlerts().clear();
        PPool pool;
        // The pool holds its paths: they live on the heap.
        auto* folder = new FNPath(folderPath(project.string()));
        pool.setFolder(folder);
        folder->releaseRef();
        for (const char* gone : c.missing)
        {
            auto* path = new FNPath(FNPath::fromNative(gone, FPath::kFile));
            pool.addMissingFile(path);
            path->releaseRef();
        }
        int32 splashClosed = 0;
        // The callback is counted: once as soon as something is missing, even if all of it is
        // found, and not at all otherwise.
        const bool allFound = PProjectActivation::relinkMissingMedia(pool, [&] { ++splashClosed; });
        EXPECT_EQ(allFound, c.stillMissing == 0);
        EXPECT_EQ(static_cast<size_t>(pool.countMissingFiles()), c.stillMissing);
        EXPECT_EQ(splashClosed, c.missing.empty() ? 0 : 1);
        ASSERT_EQ(pool.getRelinkedFiles().size(), c.relinked.size());
        // The order counts as well: with both takes missing, "Take 2.wav" has to come first.
        for (size_t i = 0; i < c.relinked.size(); ++i)
        {
            std::string native;
            ASSERT_TRUE(static_cast<FNPath*>(pool.getRelinkedFiles()[i])->toNative(native));
            EXPECT_EQ(fs::path(native), project / "Audio" / c.relinked[i]);
        }
        if (c.stillMissing == 0)
            EXPECT_TRUE(shownAlerts().empty());
        else
        {
            ASSERT_EQ(shownAlerts().size(), 1u) << "reported once";
            EXPECT_EQ(shownAlerts()[0].text, PProjectActivation::kMissingMediaAlert);
        }
    }
}

} // namespace
