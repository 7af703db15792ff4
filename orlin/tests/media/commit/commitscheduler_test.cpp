// The commit scheduler against a real media database, real files and the
// real idle pass: what waits and when it is committed, the write-protect
// question and its answers, the progress of several files, the files only
// the database gets, the project's audio held back for a second try, and
// the file date both attribute sets carry into the stored row.

#include "commit/committesting.h"

#include "media/database/mediabasewriter.h"
#include "media/lists/medialistimp.h"

#include "base/messages/fmessage.h"
#include "gui/dialogs/ualert.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace WzMedia;
using namespace CommitTesting;

namespace
{

struct Question
{
    std::string text;
    std::vector<std::string> buttons;
};

std::vector<Question> gQuestions;
int32 gAnswer = CommitScheduler::kAnswerGoOn;
std::function<void()> gWhileAsked;

int32 answerQuestion(const FAlertRequest& request)
{
    Question question{utf8Of(request.text), {}};
    for (const char16* button : {request.button1, request.button2, request.button3})
        question.buttons.push_back(button ? utf8Of(button) : std::string());
    gQuestions.push_back(question);
    if (gWhileAsked) gWhileAsked();
    return gAnswer;
}

const char* const kOneProtected =
    "The selected file was write protected!\nDo you want to disable write protection and go on?";
const char* const kSomeProtected =
    "Some files were write protected!\nDo you want to disable write protection and go on?";

// The question is answered by the test, which records what it was asked.
class CommitSchedulerTest : public CommitFixture
{
protected:
    void SetUp() override
    {
        CommitFixture::SetUp();
        gQuestions.clear();
        gAnswer = CommitScheduler::kAnswerGoOn;
        gWhileAsked = nullptr;
        previousPresenter = UAlert::setPresenter(&answerQuestion);
    }
    void TearDown() override
    {
        UAlert::setPresenter(previousPresenter);
        gWhileAsked = nullptr;
        CommitFixture::TearDown();
    }

    UAlert::Presenter previousPresenter = nullptr;
};

TEST_F(CommitSchedulerTest, ListsContributeTheirMediaAndEachSchedulingCommitsOnce)
{
    EditableMedium* a = medium("a.wav");
    EditableMedium* b = medium("b.wav");
    EditableMedium* c = medium("c.wav");
    EditableMedium* d = medium("d.wav");
    // A list takes media only below the process's result limit.
    createMediaResultLimit();
    auto* list = new ListMedium;
    for (EditableMedium* each : {a, b, c}) ASSERT_GE(list->addMedium(each), 0);

    EXPECT_FALSE(UController::instance().isIdleClient(scheduler));
    scheduler->schedule(nullptr);
    EXPECT_FALSE(UController::instance().isIdleClient(scheduler));
    scheduler->schedule(static_cast<IMedium*>(list));
    EXPECT_TRUE(UController::instance().isIdleClient(scheduler));
    scheduler->schedule(static_cast<IMedium*>(d));
    scheduler->schedule(static_cast<IMedium*>(d));
    EXPECT_EQ(scheduler->countWaiting(), 5);
    list->release();
    releaseMediaResultLimit();

    // The next idle pass commits everything, in order, and leaves the pass.
    idle();
    EXPECT_EQ(scheduler->countWaiting(), 0);
    EXPECT_FALSE(UController::instance().isIdleClient(scheduler));
    EXPECT_EQ(observer->heard, (std::vector<IMedium*>{a, b, c, d, d}));
    EXPECT_EQ(a->saves, 1);
    EXPECT_EQ(d->saves, 2);
    EXPECT_EQ(pool.suspensions, std::vector<bool>{});

    // Only the idle message commits.
    scheduler->schedule(static_cast<IMedium*>(a));
    FMessage other("Other");
    EXPECT_FALSE(scheduler->notify(other));
    EXPECT_EQ(a->saves, 1);
    idle();
    EXPECT_EQ(a->saves, 2);
}

TEST_F(CommitSchedulerTest, SeveralWaitingMediaShowProgressAndOneDoesNot)
{
    EditableMedium* a = medium("a.wav");
    EditableMedium* b = medium("b.wav");
    EditableMedium* c = medium("c.wav");

    scheduler->schedule(static_cast<IMedium*>(a));
    idle();
    EXPECT_EQ(scheduler->progressOpened, std::vector<int32>{});

    for (EditableMedium* each : {a, b, c}) scheduler->schedule(static_cast<IMedium*>(each));
    idle();
    EXPECT_EQ(scheduler->progressOpened, std::vector<int32>{3});
    EXPECT_EQ(scheduler->progressShown, (std::vector<int32>{0, 1, 2}));

    // Cancelling the progress ends the run; the rest of the batch goes.
    scheduler->progressShown.clear();
    scheduler->cancelAt = 1;
    for (EditableMedium* each : {a, b, c}) scheduler->schedule(static_cast<IMedium*>(each));
    idle();
    EXPECT_EQ(scheduler->progressShown, (std::vector<int32>{0, 1}));
    EXPECT_EQ(a->saves, 3);
    EXPECT_EQ(b->saves, 1);
    EXPECT_EQ(c->saves, 1);
    EXPECT_EQ(scheduler->countWaiting(), 0);
}

TEST_F(CommitSchedulerTest, WriteProtectedFilesAskOncePerRun)
{
    struct Case
    {
        const char* name;
        std::vector<bool> protectedFiles; // one medium each
        int32 answer;
        bool refuseRemoval;
        const char* text;
        std::vector<int32> saves;
        std::vector<int32> heard;
    };
    const std::vector<Case> cases = {
        {"one protected, go on", {true}, CommitScheduler::kAnswerGoOn, false, kOneProtected, {1}, {1}},
        {"two waiting, only the second protected", {false, true}, CommitScheduler::kAnswerGoOn, false,
         kSomeProtected, {1, 1}, {1, 1}},
        {"two protected: one question", {true, true}, CommitScheduler::kAnswerUseDatabase, false,
         kSomeProtected, {1, 1}, {1, 1}},
        // The protection stays: those files get the database alone.
        {"removal refused", {true, false, true}, CommitScheduler::kAnswerGoOn, true, kSomeProtected,
         {0, 1, 0}, {1, 1, 1}},
        // Cancel drops the whole batch, also what was not protected.
        {"cancel", {true, false}, CommitScheduler::kAnswerCancel, false, kSomeProtected, {0, 0}, {0, 0}},
    };
    int32 run = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gQuestions.clear();
        observer->heard.clear();
        gAnswer = c.answer;
        scheduler->refuseRemoval = c.refuseRemoval;
        std::vector<EditableMedium*> batch;
        for (size_t i = 0; i < c.protectedFiles.size(); ++i)
        {
            EditableMedium* made = medium("run" + std::to_string(run) + "/" + std::to_string(i) + ".wav");
            if (c.protectedFiles[i]) protect(made);
            batch.push_back(made);
            scheduler->schedule(static_cast<IMedium*>(made));
        }
        ++run;
        idle();

        ASSERT_EQ(gQuestions.size(), 1u);
        EXPECT_EQ(gQuestions[0].text, c.text);
        EXPECT_EQ(gQuestions[0].buttons, (std::vector<std::string>{"Cancel", "Go on", "Use database"}));
        for (size_t i = 0; i < batch.size(); ++i)
        {
            EXPECT_EQ(batch[i]->saves, c.saves[i]) << i;
            EXPECT_EQ(heardOf(batch[i]), c.heard[i]) << i;
            if (c.protectedFiles[i])
                EXPECT_EQ(isProtected(batch[i]), c.refuseRemoval || c.answer == CommitScheduler::kAnswerCancel)
                    << i;
        }
        EXPECT_EQ(scheduler->countWaiting(), 0);
        EXPECT_FALSE(UController::instance().isIdleClient(scheduler));
    }
    // After "Cancel" the next idle pass finds nothing and asks nothing.
    gQuestions.clear();
    idle();
    EXPECT_TRUE(gQuestions.empty());
    // The next run asks again.
    EditableMedium* again = medium("again.wav");
    protect(again);
    gAnswer = CommitScheduler::kAnswerGoOn;
    scheduler->refuseRemoval = false;
    scheduler->schedule(static_cast<IMedium*>(again));
    idle();
    ASSERT_EQ(gQuestions.size(), 1u);
    EXPECT_EQ(gQuestions[0].text, kOneProtected);
    EXPECT_EQ(again->saves, 1);
}

TEST_F(CommitSchedulerTest, FilesThatCannotTakeTheirAttributesGetTheDatabaseAlone)
{
    const std::string package = folder.at("media/package");
    PackageResolver resolver(package);
    FArchivePathResolver* previous = FNFileSystem::getArchiveResolver();
    FNFileSystem::setArchiveResolver(&resolver);

    EditableMedium* inPackage = medium("package/inside.wav");
    EditableMedium* missing = medium("missing.wav");
    std::filesystem::remove(missing->file);
    EditableMedium* readOnlyKind = medium("plain.txt", false);
    // Protected as well: none of them is asked about.
    for (EditableMedium* each : {inPackage, readOnlyKind}) protect(each);
    EditableMedium* normal = medium("normal.wav");

    for (EditableMedium* each : {inPackage, missing, readOnlyKind, normal})
        scheduler->schedule(static_cast<IMedium*>(each));
    idle();

    EXPECT_TRUE(gQuestions.empty());
    EXPECT_EQ(inPackage->saves, 0);
    EXPECT_EQ(missing->saves, 0);
    EXPECT_EQ(readOnlyKind->saves, 0);
    EXPECT_EQ(normal->saves, 1);
    EXPECT_EQ(observer->heard, (std::vector<IMedium*>{inPackage, missing, readOnlyKind, normal}));
    FNFileSystem::setArchiveResolver(previous);
}

TEST_F(CommitSchedulerTest, AFailedWriteHoldsTheProjectsAudioOnceAndMergesInsteadOfUpdating)
{
    EditableMedium* poolFile = medium("pool.wav");
    EditableMedium* otherPoolFile = medium("other.wav");
    EditableMedium* outside = medium("outside.wav");
    pool.files = {poolFile->file, otherPoolFile->file};
    poolFile->failures = 1;      // the engine held it: the second try works
    otherPoolFile->failures = 5; // fails however often it is tried
    outside->failures = 5;

    for (EditableMedium* each : {outside, poolFile, otherPoolFile}) scheduler->schedule(static_cast<IMedium*>(each));
    idle();

    // A file outside the project is not worth holding the audio for.
    EXPECT_EQ(outside->saves, 1);
    EXPECT_EQ(poolFile->saves, 2);
    // Held once per run: the later failure gets no second try.
    EXPECT_EQ(otherPoolFile->saves, 1);
    EXPECT_EQ(pool.suspensions, (std::vector<bool>{true, false}));
    // Only the written file is queued as an update.
    EXPECT_EQ(observer->heard, std::vector<IMedium*>{poolFile});

    // Without a project nothing is held.
    scheduler->pool = nullptr;
    poolFile->failures = 1;
    scheduler->schedule(static_cast<IMedium*>(poolFile));
    idle();
    EXPECT_EQ(poolFile->saves, 3);
    EXPECT_EQ(pool.suspensions.size(), 2u);
}

TEST_F(CommitSchedulerTest, AWrittenDatabaseMediumCarriesTheNewFileDateIntoBothSetsAndTheRow)
{
    EditFactory& factory = EditFactory::instance();
    const std::string file = folder.at("media/song.edit");
    std::ofstream(file) << "data";
    FNPath path = FNPath::fromNative(file, FPath::kFile);
    {
        // The stored row the database medium was read from.
        auto* stored = new EditableMedium(file);
        stored->getInfo()->setAttribute("MediaRating", Variant(int64(1)), 0);
        base->insert(stored, false);
        stored->release();
        ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    }
    DatabaseMedium* edited = base->findMedium(path);
    ASSERT_NE(edited, nullptr);
    edited->getInfo()->setAttribute("MediaRating", Variant(int64(4)), 0);

    scheduler->schedule(static_cast<IMedium*>(edited));
    idle();

    // The registry's medium of the file did the write, with the edit in it.
    ASSERT_NE(factory.made, nullptr);
    EXPECT_EQ(factory.made->file, file);
    EXPECT_EQ(factory.made->saves, 1);
    const int64 date = EditableMedium::writtenDate;
    for (IAttributes* set : {edited->getInfo(), factory.made->getInfo()})
    {
        Variant value;
        uint32 flags = 0;
        ASSERT_EQ(set->getAttribute("FileDModified", value), 0);
        EXPECT_EQ(int64{value.intValue}, date);
        ASSERT_EQ(set->getAttributeFlags("FileDModified", flags), 0);
        EXPECT_EQ(flags, 10u);
        ASSERT_EQ(set->getAttribute("MediaRating", value), 0);
        EXPECT_EQ(int64{value.intValue}, 4);
    }
    // The update the database was given already had the date.
    ASSERT_EQ(observer->heard, std::vector<IMedium*>{edited});
    EXPECT_EQ(observer->dates, (std::vector<std::pair<int64, uint32>>{{date, 10u}}));
    ASSERT_TRUE(base->getWriter()->waitIdle(120000));
    EXPECT_EQ(DatabaseTesting::cli(folder.at("karnbox.db"), "SELECT FileDModified, MediaRating FROM media"),
              "[{\"FileDModified\":" + std::to_string(date) + ",\"MediaRating\":4}]");

    edited->releaseRef();
    factory.made->release();
    factory.made = nullptr;
}

TEST_F(CommitSchedulerTest, MediaScheduledWhileARunAsksWaitForTheNextRun)
{
    EditableMedium* asked = medium("asked.wav");
    EditableMedium* sameThread = medium("same.wav");
    EditableMedium* otherThread = medium("other.wav");
    protect(asked);
    std::thread scheduling;
    gWhileAsked = [&]
    {
        // Both while the question is open: this thread's schedule gets in at
        // once (the lock is this thread's), the other's when the run ends.
        scheduler->schedule(static_cast<IMedium*>(sameThread));
        scheduling = std::thread([&] { scheduler->schedule(static_cast<IMedium*>(otherThread)); });
    };
    scheduler->schedule(static_cast<IMedium*>(asked));
    idle();
    scheduling.join();
    gWhileAsked = nullptr;

    EXPECT_EQ(asked->saves, 1);
    EXPECT_EQ(sameThread->saves, 0);
    EXPECT_EQ(otherThread->saves, 0);
    EXPECT_EQ(scheduler->countWaiting(), 2);
    EXPECT_TRUE(UController::instance().isIdleClient(scheduler));
    idle();
    EXPECT_EQ(sameThread->saves, 1);
    EXPECT_EQ(otherThread->saves, 1);
    EXPECT_EQ(scheduler->countWaiting(), 0);
}

TEST_F(CommitSchedulerTest, WithoutTheCacheNothingIsCommittedAndTheMediaWait)
{
    EditableMedium* a = medium("a.wav");
    scheduler->cache = nullptr;
    scheduler->schedule(static_cast<IMedium*>(a));
    idle();
    EXPECT_EQ(a->saves, 0);
    EXPECT_EQ(scheduler->countWaiting(), 1);
    EXPECT_FALSE(UController::instance().isIdleClient(scheduler));
}

TEST(CommitSchedulerInstance, TheProcessSchedulerIsMadeOnceAndNamedForItsClass)
{
    CommitScheduler* scheduler = getCommitScheduler();
    ASSERT_NE(scheduler, nullptr);
    EXPECT_EQ(getCommitScheduler(), scheduler);
    EXPECT_STREQ(scheduler->className(), "WzMedia::CommitScheduler");
    EXPECT_EQ(scheduler->clone(), nullptr);
}

} // namespace
