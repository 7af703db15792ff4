// Finding the pool's missing files and pointing its media to files found.

#include "audio/pool/ppool.h"

#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "gui/application/gdocument.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Whether the collecting progress was shown while a medium was checked.
class PoolMissingWatchedClip : public PAudioClip
{
public:
    explicit PoolMissingWatchedClip(bool& shown) : shown(shown) {}
    // Looks at the exclusive window during the check itself, as the dialog is closed again by the
    // time the collecting returns. One sighting is enough: the flag never goes back to false here.
    bool isFileAvailable(int32 index) const override
    {
        if (auto* dialog = dynamic_cast<UProgressDialog*>(UController::instance().getExclusiveWindow()))
            shown = shown || dialog->hasTitle(u"Collecting missing files...");
        return PAudioClip::isFileAvailable(index);
    }

private:
    bool& shown;
};

class PoolMissingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.at("").empty());
        UPlatformDisplay::set(&display);
        root = new MRoot(&document);
        pool = PPool::of(root);
        ASSERT_NE(pool, nullptr);
    }
    // The extra references go before the root, and the display is unset last, after the objects
    // that may have used it.
    void TearDown() override
    {
        for (CmObject* medium : made)
            medium->releaseRef();
        root->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // Makes the parent folders too, since a name such as "found/gone.wav" lies in a folder that
    // does not exist yet, and opening a file does not create one.
    std::string present(const std::string& name)
    {
        const std::string native = temp.at(name);
        std::filesystem::create_directories(std::filesystem::path(native).parent_path());
        std::ofstream(native) << "frames";
        return native;
    }
    // The caller owns the new path and has to release it.
    static FNPath* pathOf(const std::string& native) { return new FNPath(FNPath::fromNative(native, FPath::kFile)); }
    // A clip of the pool on the file, with a path object of its own.
    PAudioClip* clip(const std::string& native, PAudioClip* made = nullptr)
    {
        // A test may hand in a clip of its own class; the fixture takes over that reference as it
        // does for a plain clip.
        if (!made) made = new PAudioClip;
        FNPath* path = pathOf(native);
        made->setPath(path);
        path->releaseRef();
        // Numbered before it is inserted, so that a second clip on the same file can be told from
        // the first.
        pool->assignHistoryNumber(made);
        pool->insertMedium(made);
        this->made.push_back(made);
        return made;
    }
    // Gives an empty string for null and for an object that is not an FNPath.
    static std::string nativeOf(CmObject* path)
    {
        std::string native;
        auto* fn = dynamic_cast<FNPath*>(path);
        if (fn) fn->toNative(native);
        return native;
    }
    static std::string nativeOf(PMediaDescriptor* medium) { return nativeOf(medium->getPath(0)); }

    QuivraTesting::TempFolder temp{"poolmissing"};
    Platform::HeadlessDisplay display;
    GDocument document;
    MRoot* root = nullptr;
    PPool* pool = nullptr;
    std::vector<CmObject*> made;
};

} // namespace

TEST_F(PoolMissingTest, EachMissingPathIsListedOnceInTreeOrderAndPresentFilesAreNot)
{
    clip(present("here.wav"));
    // temp.at only forms the name; without present() no file is written, so the clip starts out
    // missing.
    clip(temp.at("gone.wav"));
    clip(temp.at("gone.wav")); // another medium on the same file
    clip(temp.at("lost.wav"));
    CmLinkedList paths;
    paths.ownership = 2;
    EXPECT_TRUE(pool->collectMissingFiles(&paths));
    ASSERT_EQ(paths.count(), 2);
    EXPECT_EQ(nativeOf(paths.at(0)), temp.at("gone.wav"));
    EXPECT_EQ(nativeOf(paths.at(1)), temp.at("lost.wav"));
    // Without a list the call still answers whether something is missing.
    EXPECT_TRUE(pool->collectMissingFiles(nullptr));
}

TEST_F(PoolMissingTest, NothingIsMissingWhenEveryFileIsThereOrCameBackSinceTheLastCheck)
{
    clip(present("here.wav"));
    PAudioClip* back = clip(temp.at("back.wav"));
    // Leaves "missing" as the kept answer, so the later result can be right only if the collecting
    // looks at the disk again.
    EXPECT_FALSE(back->checkAvailability()) << "known missing";
    present("back.wav");
    CmLinkedList paths;
    paths.ownership = 2;
    EXPECT_FALSE(pool->collectMissingFiles(&paths)) << "checked afresh";
    EXPECT_EQ(paths.count(), 0);
    EXPECT_FALSE(pool->collectMissingFiles(nullptr));
    EXPECT_TRUE(back->isAvailableCached());
}

TEST_F(PoolMissingTest, OnlyMoreThanFortyMediaWithOneMissingShowTheCollectingProgress)
{
    struct Case
    {
        int32 media;
        bool oneMissing;
        bool shown;
    };
    // The order matters, because files stay on disk between cases. The first leaves "take 39.wav"
    // unwritten and the second "take 40.wav"; were the case with none missing first, it would have
    // written both. The last case shows that 41 media alone do not bring up the dialog.
    const Case cases[] = {{40, true, false}, {41, true, true}, {41, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.media) + (c.oneMissing ? " one missing" : " none missing"));
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
        bool shown = false;
        for (int32 i = 0; i < c.media; ++i)
        {
            const std::string name = "take " + std::to_string(i) + ".wav";
            const bool missing = c.oneMissing && i == c.media - 1;
            clip(missing ? temp.at(name) : present(name), new PoolMissingWatchedClip(shown));
        }
        CmLinkedList paths;
        paths.ownership = 2;
        EXPECT_EQ(pool->collectMissingFiles(&paths), c.oneMissing);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(UController::instance().getExclusiveWindow(), nullptr) << "no dialog is left open";
    }
}

TEST_F(PoolMissingTest, RelinkingPointsEveryMediumOnTheOldPathToTheNewOne)
{
    struct Case
    {
        const char* what;
        const char* oldName;
        bool newPresent;
        int32 result;
        bool moved;
    };
    // Result 0 is relinked and found, 2 is relinked to a file that is missing as well, and 1 means
    // that no medium had the old path and nothing changed.
    const Case cases[] = {{"found", "gone.wav", true, 0, true},
                          {"the new file is missing too", "gone.wav", false, 2, true},
                          {"no medium on the old path", "other.wav", true, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
        PAudioClip* first = clip(temp.at("gone.wav"));
        PAudioClip* second = clip(temp.at("gone.wav"));
        PAudioClip* untouched = clip(present("stays.wav"));
        // Inserting the clips may mark the pool as modified, so the mark is cleared here and later
        // tells of the relinking alone.
        pool->clearModified();
        const std::string target = c.newPresent ? present("found/gone.wav") : temp.at("nowhere/gone.wav");
        FNPath* oldPath = pathOf(temp.at(c.oldName));
        FNPath* newPath = pathOf(target);
        EXPECT_EQ(pool->relinkFile(oldPath, newPath), c.result);
        oldPath->releaseRef();
        newPath->releaseRef();
        const std::string expected = c.moved ? target : temp.at("gone.wav");
        EXPECT_EQ(nativeOf(first), expected);
        EXPECT_EQ(nativeOf(second), expected);
        EXPECT_EQ(nativeOf(untouched), temp.at("stays.wav"));
        // A new path counts as a change even when its file is missing, as with result 2.
        EXPECT_EQ(pool->isModified(), c.moved);
        // With result 1 the clip still points to the missing gone.wav, so the kept answer is false
        // there too.
        EXPECT_EQ(first->isAvailableCached(), c.result == 0);
    }
}

// The missing list holds the media's own path objects (without a reference
// of its own): relinking with one of them reaches the later media on an
// equal path even though the first medium lets go of it.
TEST_F(PoolMissingTest, RelinkingWithAMediumsOwnPathReachesEveryMediumOnIt)
{
    PAudioClip* first = clip(temp.at("gone.wav"));
    PAudioClip* second = clip(temp.at("gone.wav"));
    CmLinkedList paths;
    paths.ownership = 0;
    ASSERT_TRUE(pool->collectMissingFiles(&paths));
    ASSERT_EQ(paths.count(), 1);
    auto* own = static_cast<FPath*>(paths.at(0));
    // Identity, not equality: the list gives the very object the first clip holds. clip() dropped
    // its own reference, and the list takes none.
    ASSERT_EQ(own, first->getPath(0));
    const std::string target = present("found/gone.wav");
    FNPath* newPath = pathOf(target);
    // Giving the first clip its new path may free the old one, which is still needed for the
    // comparison with the second clip, so relinkFile has to keep it alive until its loop is done.
    EXPECT_EQ(pool->relinkFile(own, newPath), 0);
    newPath->releaseRef();
    EXPECT_EQ(nativeOf(first), target);
    EXPECT_EQ(nativeOf(second), target);
}
