// The pool's "Media" actions: whether each can run now, and what running
// them does.

#include "audio/pool/ppool.h"

#include "audio/events/paudioclip.h"
#include "base/actions/gaction.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/falerthost.h"
#include "gui/application/gdocument.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tree/gtree.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Sends the pool's "Media" commands through interpretMediaCommand and checks the answers, the
// alerts shown and the files left on disk. A fixture takes the pool from a root on a document and
// fills it with clips on files in a temporary folder, and its action() builds the message that
// either asks or runs. Alerts reach a presenter that is a plain function pointer, so the texts
// shown and the scripted answers live in static members, which SetUp empties for the next test.
struct MediaActionAlerts
{
    static std::vector<std::u16string> texts;
    static std::deque<int32> answers;
    // Logs the text before answering, so an alert without a scripted answer is still seen. With
    // the queue empty it returns 1, which for "Empty Trash" is the erasing button: a test that
    // wants to cancel has to push 2 first.
    static int32 present(const FAlertRequest& request)
    {
        texts.push_back(request.text ? request.text : u"");
        if (answers.empty()) return 1;
        const int32 answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
std::vector<std::u16string> MediaActionAlerts::texts;
std::deque<int32> MediaActionAlerts::answers;

class PoolMediaActionsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.at("").empty());
        // ownSystem stays null when a file system is already installed, so TearDown releases just
        // the one made here.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        UPlatformDisplay::set(&display);
        previousAlerts = UAlert::setPresenter(&MediaActionAlerts::present);
        MediaActionAlerts::texts.clear();
        MediaActionAlerts::answers.clear();
        root = new MRoot(&document);
        pool = PPool::of(root);
        ASSERT_NE(pool, nullptr);
    }
    // The clips' extra references go first, then the root with its pool; the presenter, display
    // and file system are taken away after the objects that may use them.
    void TearDown() override
    {
        for (CmObject* medium : made)
            medium->releaseRef();
        root->releaseRef();
        UAlert::setPresenter(previousAlerts);
        UPlatformDisplay::set(nullptr);
        if (ownSystem) ownSystem->releaseRef();
    }
    // Keeps the creator's reference in the fixture's list, so a test can still pass the pointer to
    // the pool after the medium has left it. The local `made` hides that list, hence this->made.
    // The availability check comes last, when the file is written and the path set.
    PAudioClip* clip(const std::string& name, bool present)
    {
        const std::string native = temp.at(name);
        if (present) std::ofstream(native) << "frames";
        auto* made = new PAudioClip;
        auto* path = new FNPath(FNPath::fromNative(native, FPath::kFile));
        made->setPath(path);
        path->releaseRef();
        pool->insertMedium(made);
        this->made.push_back(made);
        made->checkAvailability();
        return made;
    }
    // Returns the pool's raw answer: 1 for can run or done, -1 for known but not now or cancelled,
    // 0 for a command that is not one of these.
    int32 action(const char8* category, const char8* name, bool asking)
    {
        GAction action(category, name);
        FMessage message(asking ? "CanInterpret" : "Interpret");
        message.setObject("Action", &action, 0);
        return pool->interpretMediaCommand(message, asking);
    }

    QuivraTesting::TempFolder temp{"poolmediaactions"};
    FNFileSystem* ownSystem = nullptr;
    Platform::HeadlessDisplay display;
    UAlert::Presenter previousAlerts = nullptr;
    GDocument document;
    MRoot* root = nullptr;
    PPool* pool = nullptr;
    std::vector<CmObject*> made;
};

} // namespace

TEST_F(PoolMediaActionsTest, EachActionIsEnabledByThePoolsState)
{
    enum Pool
    {
        kEmpty,
        kAllPresent,
        kOneMissing,
        kAllInTrash,
    };
    struct Case
    {
        const char* category;
        const char* name;
        Pool pool;
        int32 answer;
    };
    // "Check Files" gives 0 under "Edit", as an unknown name does under "Media"; a known action
    // that has nothing to work on gives -1 instead.
    const Case cases[] = {
        {"Media", "Check Files", kAllPresent, -1},
        {"Media", "Check Files", kOneMissing, 1},
        {"Media", "Empty Trash", kAllPresent, -1},
        {"Media", "Empty Trash", kAllInTrash, 1},
        {"Media", "Remove Unused Media", kAllPresent, 1},
        {"Media", "Remove Unused Media", kAllInTrash, -1},
        {"Media", "Remove Unused Media", kEmpty, -1},
        {"Media", "Import Medium", kAllPresent, -1},
        {"Media", "Convert Files", kAllPresent, 1},
        {"Media", "Convert Files", kOneMissing, -1},
        {"Media", "Export Pool", kEmpty, 1},
        {"Media", "Import into Pool", kEmpty, 1},
        {"Media", "Save Pool", kEmpty, 1},
        {"Edit", "Check Files", kOneMissing, 0},
        {"Media", "Something Else", kAllPresent, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.category) + "/" + c.name + " pool " + std::to_string(c.pool));
        for (PMediaDescriptor* medium : pool->getMedia())
            pool->removeFromTree(medium);
        // An earlier case may have written two.wav; left there, the kOneMissing case would find
        // both files present.
        std::filesystem::remove(temp.at("two.wav"));
        if (c.pool != kEmpty)
        {
            PAudioClip* first = clip("one.wav", true);
            PAudioClip* second = clip("two.wav", c.pool != kOneMissing);
            if (c.pool == kAllInTrash)
            {
                pool->moveEntryToTrash(first);
                pool->moveEntryToTrash(second);
            }
        }
        EXPECT_EQ(action(c.category, c.name, true), c.answer);
    }
}

TEST_F(PoolMediaActionsTest, CheckFilesSaysWhenNothingIsMissingAndEmptyTrashAsksFirst)
{
    clip("here.wav", true);
    EXPECT_EQ(action("Media", "Check Files", false), 1);
    // Comparing the whole list also proves that just one alert came.
    EXPECT_EQ(MediaActionAlerts::texts, std::vector<std::u16string>{u"No file is missing!"});

    PAudioClip* trashed = clip("trashed.wav", true);
    pool->moveEntryToTrash(trashed);
    MediaActionAlerts::texts.clear();
    MediaActionAlerts::answers.push_back(2); // Cancel
    EXPECT_EQ(action("Media", "Empty Trash", false), -1);
    EXPECT_EQ(MediaActionAlerts::texts, std::vector<std::u16string>{u"Warning! Continuing will erase files!"});
    EXPECT_TRUE(pool->isMediumInTrash(trashed)) << "left alone";
    EXPECT_TRUE(std::filesystem::exists(temp.at("trashed.wav")));

    MediaActionAlerts::answers.push_back(1); // Erase
    EXPECT_EQ(action("Media", "Empty Trash", false), 1);
    // The pointer still points to a live clip here, through the fixture's reference.
    EXPECT_FALSE(pool->containsMedium(trashed));
    EXPECT_FALSE(std::filesystem::exists(temp.at("trashed.wav")));
}
