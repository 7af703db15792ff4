// The project's media pool: the maker every new root uses, its id, items,
// user attributes, modified state, working directory, and the choice of a
// project folder by the recording time its disk has left.

#include "audio/pool/ppool.h"

#include "audio/pool/puserattributes.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/ffileselectorhost.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "gui/application/gdocument.h"
#include "gui/dialogs/ualert.h"
#include "gui/tree/gtree.h"
#include "model/root/mroot.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

TEST(PPoolTest, IdsAndModifiedState)
{
    // These pools are built without a root and live on the stack, so the id, the modified bit and
    // the archive round trip are tested without any project.
    PPool pool;
    PPool other;
    const int64 id = pool.getId();
    EXPECT_NE(id, 0);
    EXPECT_EQ(pool.getId(), id);
    // The pool ID is the low 32 bits of the 64-bit id, so the two must keep coming from the same
    // value.
    EXPECT_EQ(static_cast<uint32>(id), pool.getPoolID());
    EXPECT_NE(other.getId(), id) << "two pools made at once";

    EXPECT_FALSE(pool.isModified());
    pool.setModified();
    EXPECT_TRUE(pool.isModified());
    EXPECT_TRUE(pool.getMediaTree()->isModified()) << "the tree's bit is the pool's";
    pool.clearModified();
    EXPECT_FALSE(pool.isModified());

    FAttributes stored;
    ASSERT_TRUE(pool.storeAttributes(stored));
    ASSERT_TRUE(FAttributes::resolveObjects(&stored));
    PPool restored;
    // The pool is marked modified first. A fresh pool is unmodified anyway, so only this shows
    // that restoring clears the bit.
    restored.setModified();
    ASSERT_TRUE(restored.restoreAttributes(stored));
    EXPECT_EQ(restored.getId(), id);
    EXPECT_FALSE(restored.isModified());
}

TEST(PPoolTest, EveryNewRootOfTheProgramGetsAPoolOfItsOwn)
{
    // The audio layer installs the maker as it loads, without the start-up.
    const FSeam* seam = FSeam::find("MProjectPool::setMaker");
    ASSERT_NE(seam, nullptr);
    EXPECT_TRUE(seam->isInstalled());
    GDocument document;
    auto* first = new MRoot(&document);
    auto* second = new MRoot(&document);
    PPool* pool = PPool::of(first);
    ASSERT_NE(pool, nullptr);
    // The pool is reached through its root and is not released here. Only the two roots are, and
    // no pool pointer is used after that.
    EXPECT_EQ(pool->getRoot(), first);
    EXPECT_NE(PPool::of(second), pool);
    EXPECT_EQ(first->getPoolInterface(), pool->getMediaPool());
    EXPECT_EQ(PPool::of(nullptr), nullptr);
    second->releaseRef();
    first->releaseRef();
}

TEST(PPoolTest, ThePoolWorksInItsRootsWorkingDirectoryUnlessGivenAFolder)
{
    QuivraTesting::TempFolder temp("pool");
    std::filesystem::create_directories(temp.at("project"));
    std::filesystem::create_directories(temp.at("other"));
    GDocument document;
    auto* root = new MRoot(&document);
    PPool* pool = PPool::of(root);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->getFolder(), nullptr) << "no working directory yet";
    EXPECT_EQ(pool->getAudioFolderPath(), nullptr);

    // An opened project: its root knows its folder, the pool was told nothing.
    auto* working = new FNPath(FNPath::fromNative(temp.at("project"), FPath::kFolder));
    root->setWorkingDirectory(working);
    EXPECT_EQ(pool->getFolder(), working);
    // The test created only "project" itself, so the Audio folder found below was made by the
    // calls since then. Unlike the result of getFolder, this path is released by the caller.
    FPath* audio = pool->getAudioFolderPath();
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(temp.at("project/Audio")));
    audio->releaseRef();

    auto* own = new FNPath(FNPath::fromNative(temp.at("other"), FPath::kFolder));
    pool->setFolder(own);
    EXPECT_EQ(pool->getFolder(), own) << "a folder given to the pool wins";
    // Null takes the pool's own folder away again, and the lookup falls back to the root's working
    // directory.
    pool->setFolder(nullptr);
    EXPECT_EQ(pool->getFolder(), working);
    own->releaseRef();
    working->releaseRef();

    PPool loose;
    EXPECT_EQ(loose.getFolder(), nullptr) << "no root, no folder";
    root->releaseRef();
}

namespace
{

// The user of the folder dialog and the alerts, and the free space of each
// folder: scripted by the test, every alert recorded.
struct FolderScript
{
    // One entry is used up per folder dialog, front first. An empty queue stands for a cancelled
    // dialog.
    std::deque<std::string> folders;
    // Keyed by native path without a trailing slash. A missing entry and one without a value both
    // make the query fail.
    std::map<std::string, std::optional<int64>> freeBytes;
    // Button numbers, one per alert, counted from 1. When none are left the alert returns 0, as if
    // it had been closed.
    std::deque<int32> answers;
    std::vector<std::string> alerts;
    std::vector<std::string> buttons;
    int32 dialogs = 0;
};

// The presenters and the disk query are installed as plain functions without a context argument,
// so they share their state with the tests through this one static object.
FolderScript& folderScript()
{
    static FolderScript script;
    return script;
}

// Keeps only the low byte of each character, which is enough for the ASCII texts compared here.
// Null gives an empty string.
std::string narrow16(const char16* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

// Trailing slashes are cut so that the result matches the keys made with temp.at(): "/tmp/first/"
// becomes "/tmp/first", while a lone "/" stays. Null or another kind of path gives "".
std::string nativeOf(FPath* path)
{
    std::string native;
    if (path && path->isA("FNPath")) static_cast<FNPath*>(path)->toNative(native);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    return native;
}

void chooseFolder(const FFileSelectorHost::Request& /*request*/, FFileSelectorHost::Answer& answer)
{
    FolderScript& script = folderScript();
    // Counted before the queue is looked at, so a cancelled dialog counts too.
    ++script.dialogs;
    if (script.folders.empty()) return;
    const std::string next = script.folders.front();
    script.folders.pop_front();
    answer.paths.add(new FNPath(FNPath::fromNative(next, FPath::kFolder)));
}

int32 answerFolderAlert(const FAlertRequest& request)
{
    FolderScript& script = folderScript();
    script.alerts.push_back(narrow16(request.text));
    // The three labels are joined with "|". A missing third button still leaves its separator, as
    // in "Select Other|Cancel|".
    script.buttons.push_back(narrow16(request.button1) + "|" + narrow16(request.button2) + "|" +
                             narrow16(request.button3));
    if (script.answers.empty()) return 0;
    const int32 answer = script.answers.front();
    script.answers.pop_front();
    return answer;
}

// Returning false means that the free space is unknown, which the pool must not mistake for a full
// disk. Every folder reports the same volume number.
bool scriptedFreeSpace(FPath* folder, uint64& volume, uint64& bytes)
{
    const auto found = folderScript().freeBytes.find(nativeOf(folder));
    if (found == folderScript().freeBytes.end() || !found->second) return false;
    volume = 1;
    bytes = static_cast<uint64>(*found->second);
    return true;
}

class SelectProjectFolderTest : public ::testing::Test
{
protected:
    // The script is cleared first so nothing is left over from an earlier test. The previous hooks
    // are kept because they are global and TearDown has to put them back.
    void SetUp() override
    {
        folderScript() = FolderScript();
        previousSelector = FFileSelectorHost::setPresenter(&chooseFolder);
        previousAlert = UAlert::setPresenter(&answerFolderAlert);
        previousQuery = PPool::setDiskSpaceQuery(&scriptedFreeSpace);
        for (const char* name : {"first", "second"})
        {
            std::filesystem::create_directories(temp.at(name));
            folderScript().freeBytes[temp.at(name)] = std::nullopt;
        }
    }
    void TearDown() override
    {
        PPool::setDiskSpaceQuery(previousQuery);
        UAlert::setPresenter(previousAlert);
        FFileSelectorHost::setPresenter(previousSelector);
    }
    // The folder chosen in the end ("" for none).
    std::string select()
    {
        PPool pool;
        // The caller owns the returned path and must release it. Null means that no folder was
        // chosen.
        FNPath* folder = pool.selectProjectFolder();
        const std::string chosen = folder ? nativeOf(folder) : "";
        if (folder) folder->releaseRef();
        return chosen;
    }

    QuivraTesting::TempFolder temp{"projectfolder"};
    FFileSelectorHost::Presenter previousSelector = nullptr;
    UAlert::Presenter previousAlert = nullptr;
    PPool::DiskSpaceQuery previousQuery = nullptr;
};

// Alert texts are compared whole, so any change to the pool's wording, including the line break,
// has to be repeated here.
const char* const kMinutesLeft5 =
    "There is only about 5 minute(s) of recording time left on the disk you selected!\nDo you want to go on?";
const char* const kNoSpace = "The disk you have selected does not have enough free space!";

} // namespace

TEST_F(SelectProjectFolderTest, FreeRecordingTimeDecidesWhetherToAsk)
{
    constexpr int64 kMinute = static_cast<int64>(PPool::kBytesPerRecordingMinute);
    struct Case
    {
        const char* what;
        std::optional<int64> firstBytes;
        std::vector<int32> answers;
        const char* chosen; // "first", "second" or "" for none
        std::vector<std::string> alerts;
    };
    // Minutes are rounded down: 10 * kMinute - 1 bytes give 9, which is below 10 and asks, while
    // kMinute - 1 gives 0 and brings the other alert. That alert has no Continue button, so answer
    // 1 means Select Other there and 2 means Cancel.
    const Case cases[] = {
        {"10 minutes are taken at once", 10 * kMinute, {}, "first", {}},
        {"9 minutes and a byte short of 10 ask", 10 * kMinute - 1, {1}, "first",
         {"There is only about 9 minute(s) of recording time left on the disk you selected!\nDo you want to go on?"}},
        {"5 minutes, Continue", 5 * kMinute, {1}, "first", {kMinutesLeft5}},
        {"5 minutes, Select Other", 5 * kMinute, {2}, "second", {kMinutesLeft5}},
        {"5 minutes, Cancel", 5 * kMinute, {3}, "", {kMinutesLeft5}},
        {"5 minutes, closed", 5 * kMinute, {0}, "", {kMinutesLeft5}},
        {"a minute", kMinute, {1}, "first",
         {"There is only about 1 minute(s) of recording time left on the disk you selected!\nDo you want to go on?"}},
        {"no minute, Select Other", kMinute - 1, {1}, "second", {kNoSpace}},
        {"no minute, Cancel", 0, {2}, "", {kNoSpace}},
        {"free space not told", std::nullopt, {}, "first", {}},
    };
    for (const Case& c : cases)
    {
        folderScript() = FolderScript();
        folderScript().folders = {temp.at("first"), temp.at("second")};
        folderScript().freeBytes[temp.at("first")] = c.firstBytes;
        // With 20 minutes the second folder is accepted without a question, so Select Other ends
        // after exactly two dialogs and one alert.
        folderScript().freeBytes[temp.at("second")] = 20 * kMinute;
        folderScript().answers.assign(c.answers.begin(), c.answers.end());
        const std::string chosen = select();
        // An empty name is tested by its first character, so "none" is compared with an empty
        // string and not with a path inside the temp folder.
        EXPECT_EQ(chosen, *c.chosen ? temp.at(c.chosen) : std::string()) << c.what;
        EXPECT_EQ(folderScript().alerts, c.alerts) << c.what;
        EXPECT_EQ(folderScript().dialogs, std::string(c.chosen) == "second" ? 2 : 1) << c.what;
    }
    // The buttons of both questions.
    folderScript() = FolderScript();
    folderScript().folders = {temp.at("first"), temp.at("second")};
    folderScript().freeBytes[temp.at("first")] = 5 * kMinute;
    folderScript().freeBytes[temp.at("second")] = 0;
    // The same number presses different buttons. For the first folder, with 5 minutes, 2 is Select
    // Other; for the second, with 0 bytes, 2 is Cancel, so nothing is chosen.
    folderScript().answers = {2, 2};
    EXPECT_EQ(select(), "");
    EXPECT_EQ(folderScript().buttons, (std::vector<std::string>{"Continue|Select Other|Cancel", "Select Other|Cancel|"}));
}

TEST_F(SelectProjectFolderTest, CancellingTheDialogChoosesNothing)
{
    // The script holds no folders, so the first dialog comes back without a path. The pool must
    // then stop without asking again or showing an alert.
    EXPECT_EQ(select(), "");
    EXPECT_EQ(folderScript().dialogs, 1);
    EXPECT_TRUE(folderScript().alerts.empty());
}

TEST(PPoolTest, ANewProjectsPoolCopiesTheUserAttributesOfThePreferences)
{
    FDefaultPool* defaults = FDefaultPool::instance();
    ASSERT_NE(defaults, nullptr);
    auto* preferred = new PUserAttributes;
    // Seven entries are added and the first five removed, so numbers 6 and 7 remain at indexes 0
    // and 1. Keys built from the position instead of the number would fail below.
    for (int32 i = 0; i < 7; ++i)
        preferred->addNew();
    for (int32 i = 0; i < 5; ++i)
        preferred->removeAt(0);
    ASSERT_EQ(preferred->count(), 2);
    preferred->at(0)->setTitle(u"Mood");
    // This has to come before the root is created, because its pool takes the copy while it is
    // being made.
    ASSERT_TRUE(defaults->setObject(PPool::kUserAttributesGroup, PPool::kUserAttributesKey, preferred));

    GDocument document;
    auto* root = new MRoot(&document);
    PPool* pool = PPool::of(root);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(pool->getUserAttributes(), nullptr);
    EXPECT_NE(pool->getUserAttributes(), preferred) << "a copy of its own";
    EXPECT_EQ(pool->countUserAttributes(), 2);
    EXPECT_EQ(std::u16string(pool->getUserAttributeTitle(0)), u"Mood");
    EXPECT_EQ(pool->getUserAttributeTitle(2), nullptr);
    struct Case
    {
        int32 index;
        tresult result;
        const char* key;
    };
    // Result 0 is success and 2 is an index outside the list, on either side. Index 0 yields
    // "UserAttr6" because the key carries the entry's number.
    const Case cases[] = {{0, 0, "UserAttr6"}, {1, 0, "UserAttr7"}, {2, 2, ""}, {-1, 2, ""}};
    for (const Case& c : cases)
    {
        // Zeroed on each pass, so a failed call that writes nothing compares equal to "".
        char8 key[20] = {};
        EXPECT_EQ(pool->getUserAttributeKey(c.index, key), c.result) << c.index;
        EXPECT_STREQ(key, c.key) << c.index;
    }
    preferred->at(0)->setTitle(u"Changed later");
    EXPECT_EQ(std::u16string(pool->getUserAttributeTitle(0)), u"Mood");

    // The project keeps its own list with the pool.
    FAttributes stored;
    ASSERT_TRUE(pool->storeAttributes(stored));
    PPool restored;
    EXPECT_EQ(restored.getUserAttributes(), nullptr) << "an archive's pool reads its own";
    char8 none[20] = {};
    EXPECT_EQ(restored.getUserAttributeKey(0, none), 1) << "no list";
    EXPECT_EQ(restored.countUserAttributes(), 0);
    ASSERT_TRUE(restored.restoreAttributes(stored));
    ASSERT_EQ(restored.countUserAttributes(), 2);
    // The last number given out is stored with the list, so it is still 7 although only two
    // entries are left.
    EXPECT_EQ(restored.getUserAttributes()->getLastID(), 7);
    EXPECT_FALSE(restored.isModified());

    PPool loose(static_cast<MRoot*>(nullptr));
    EXPECT_EQ(loose.getUserAttributes(), nullptr) << "only a project's pool takes the preferences'";
    root->releaseRef();
    // The preferences are one shared instance. Clearing the entry sets up the check below and
    // keeps the list from reaching roots made by later tests.
    defaults->setObject(PPool::kUserAttributesGroup, PPool::kUserAttributesKey, nullptr);

    auto* plain = new MRoot(&document);
    EXPECT_EQ(PPool::of(plain)->getUserAttributes(), nullptr) << "no preferences, no list";
    plain->releaseRef();
}
