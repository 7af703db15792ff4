// The commit scheduler against a real media database, real files and the
// real idle pass: what waits and when it is committed, the write-protect
// question and its answers, the progress of several files, the files only
// the database gets, the project's audio held back for a second try, and
// the file date both attribute sets carry into the stored row.

#include "media/commit/commitscheduler.h"

#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/database/mediabasewriter.h"
#include "media/lists/medialistimp.h"
#include "media/scanner/filescanner.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"

#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "audio/media/pmediaregistry.h"
#include "audio/pool/imediapool.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "platform/files/volumes.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace WzMedia;

namespace
{

// A medium that keeps its attributes in its file: a write appends to the
// file and gives it a known date; `failures` writes fail first.
class EditableMedium : public StdMedium
{
public:
    explicit EditableMedium(const std::string& file, bool writable = true) : file(file), writable(writable) {}

    bool canWrite() override { return writable; }
    bool saveInfo() override
    {
        ++saves;
        if (failures > 0)
        {
            --failures;
            return false;
        }
        std::ofstream(file, std::ios::app) << "w";
        const timespec times[2] = {{writtenDate, 0}, {writtenDate, 0}};
        utimensat(AT_FDCWD, file.c_str(), times, 0);
        return true;
    }

    static constexpr time_t writtenDate = 1700000123;
    std::string file;
    bool writable;
    int32 failures = 0;
    int32 saves = 0;

protected:
    void fillAttributes(IAttributes& attributes) override
    {
        FNPath path = FNPath::fromNative(file, FPath::kFile);
        fillFileAttributes(path, attributes);
    }
};

// The registry's media of "*.edit" files, for database media to resolve;
// the test reads the last one made.
class EditFactory : public IMediumFactory, public CmObject
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IMediumFactory::iid))
        {
            addRef();
            *obj = static_cast<IMediumFactory*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    IMedium* createMedium(Veltraxon::FUnknown* object) override
    {
        auto* path = dynamic_cast<FNPath*>(CmObject::castFromUnknown(object, "FNPath"));
        std::string native;
        if (!path || !path->toNative(native) || !native.ends_with(".edit")) return nullptr;
        auto* medium = new EditableMedium(native);
        medium->getInfo();
        if (made) made->release();
        made = medium;
        made->addRef();
        return medium;
    }

    static EditFactory& instance()
    {
        static EditFactory* factory = []
        {
            auto* made = new EditFactory;
            PMediaRegistry::instance().addMediumFactory(made);
            return made;
        }();
        return *factory;
    }

    EditableMedium* made = nullptr;
};

// What the pool is asked: its files, and the audio held back and resumed.
class RecordingPool : public Veltraxon::IMediaPool2
{
public:
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kNoInterface; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int32 countMedia(const char8*) override { return 0; }
    Veltraxon::IMedium* getMedium(int32, const char8*) override { return nullptr; }
    Veltraxon::IMedium* findMediumByPath(Veltraxon::FUnknown* path) override
    {
        auto* native = dynamic_cast<FNPath*>(CmObject::castFromUnknown(path, "FNPath"));
        std::string text;
        if (!native || !native->toNative(text)) return nullptr;
        // Only compared with null by the scheduler.
        static char held;
        for (const std::string& file : files)
            if (file == text) return reinterpret_cast<Veltraxon::IMedium*>(&held);
        return nullptr;
    }
    tresult moveMediumToTrash(Veltraxon::IMedium*) override { return 1; }
    tresult insertMediumIntoFolder(Veltraxon::IMedium*, uint32) override { return 1; }
    tresult isMediumSelected(Veltraxon::IMedium*) override { return 1; }
    tresult selectInPoolWindow(Veltraxon::IMedium*) override { return 1; }
    tresult getFolderID(const char8*, uint32&) override { return 1; }
    tresult findFolder(uint32, const char16*, uint32&) override { return 1; }
    tresult getFolderAt(uint32, int32, uint32&) override { return 1; }
    tresult checkFolderID(uint32) override { return 1; }
    const char16* getFolderName(uint32) override { return nullptr; }
    tresult setFolderName(uint32, const char16*) override { return 1; }
    tresult createFolder(uint32, const char16*, uint32*) override { return 1; }
    tresult setRecordFolder(uint32) override { return 1; }
    tresult setFolderExpanded(uint32, bool) override { return 1; }
    tresult reserved() override { return 0; }
    tresult copyAudioFolderPath(Veltraxon::IPath2*) override { return 1; }
    int32 countUserAttributes() override { return 0; }
    const char16* getUserAttributeTitle(int32) override { return nullptr; }
    tresult getUserAttributeKey(int32, char8*) override { return 1; }
    tresult setAudioSuspended(bool suspended) override
    {
        suspensions.push_back(suspended);
        return 0;
    }
    tresult isInTrash(Veltraxon::IMedium*) override { return 1; }
    tresult removeMedium(Veltraxon::IMedium*) override { return 1; }
    tresult getMediumFolderID(Veltraxon::IMedium*, uint32*) override { return 1; }
    tresult moveMediumToFolder(Veltraxon::IMedium*, uint32) override { return 1; }

    std::vector<std::string> files;
    std::vector<bool> suspensions;
};

// Hears every medium the commit hands the database.
class RecordingCacheObserver : public IFileSystemCacheObserver, public CmObject
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IFileSystemCacheObserver::iid))
        {
            addRef();
            *obj = static_cast<IFileSystemCacheObserver*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void onFileAdded(IMedium* medium) override
    {
        Variant modified;
        IAttributes* attributes = medium->getInfo();
        uint32 flags = 0;
        if (attributes && attributes->getAttribute("FileDModified", modified) == 0 &&
            modified.getKind() == Variant::kInteger && attributes->getAttributeFlags("FileDModified", flags) == 0)
            dates.push_back({int64{modified.intValue}, flags});
        else
            dates.push_back({-1, 0});
        heard.push_back(medium);
    }

    std::vector<IMedium*> heard;
    std::vector<std::pair<int64, uint32>> dates; // as the update saw them
};

// Inside one folder every path lies in a data package.
class PackageResolver : public FArchivePathResolver
{
public:
    explicit PackageResolver(const std::string& folder) : folder(folder) {}
    FFileSystem* resolve(FPath*, FPath*& inner) override
    {
        inner = nullptr;
        return nullptr;
    }
    bool folderExists(FPath*) override { return false; }
    FFileIterator* newIterator(FPath*) override { return nullptr; }
    bool isRegisteredText(const char16* text) override
    {
        return text && utf8Of(text).starts_with(folder + "/");
    }
    bool isArchiveRootText(const char16*) override { return false; }
    void appendRoots(CmContainer*) override {}
    void terminate() override {}

private:
    std::string folder;
};

class TestScheduler : public CommitScheduler
{
public:
    MediaBase* base = nullptr;
    FileSystemCache* cache = nullptr;
    RecordingPool* pool = nullptr;
    bool refuseRemoval = false;
    std::vector<int32> progressOpened; // the counts
    std::vector<int32> progressShown;
    int32 cancelAt = -1; // the progress index the user cancels at
    std::vector<std::string> removals;

protected:
    MediaBase* getMediaBase() override { return base; }
    FileSystemCache* getFileSystemCache() override { return cache; }
    Veltraxon::IMediaPool2* acquirePool(Veltraxon::FUnknown*& holder) override
    {
        holder = nullptr;
        return pool;
    }
    Progress* openProgress(int32 count) override
    {
        progressOpened.push_back(count);
        return new RecordedProgress(*this);
    }
    bool removeWriteProtection(FPath* path) override
    {
        std::string native;
        static_cast<FNPath*>(path)->toNative(native);
        removals.push_back(std::filesystem::path(native).filename().string());
        return !refuseRemoval && CommitScheduler::removeWriteProtection(path);
    }

private:
    class RecordedProgress : public Progress
    {
    public:
        explicit RecordedProgress(TestScheduler& owner) : owner(owner) {}
        bool show(int32 index) override
        {
            owner.progressShown.push_back(index);
            return index != owner.cancelAt;
        }

    private:
        TestScheduler& owner;
    };
};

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

class CommitSchedulerTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo", folder.at("sys"));
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<MediaBase>(&where);
        transport = new CmObject;
        cache = new FileSystemCache(*base, states, transport);
        cache->addObserver(observer);
        std::filesystem::create_directories(folder.at("media"));
        scheduler->base = base.get();
        scheduler->cache = cache;
        scheduler->pool = &pool;
        gQuestions.clear();
        gAnswer = CommitScheduler::kAnswerGoOn;
        gWhileAsked = nullptr;
        previousPresenter = UAlert::setPresenter(&answerQuestion);
    }
    void TearDown() override
    {
        UAlert::setPresenter(previousPresenter);
        gWhileAsked = nullptr;
        scheduler->releaseRef();
        for (EditableMedium* medium : media) medium->release();
        cache->removeObserver(observer);
        cache->shutdown();
        cache->releaseRef();
        transport->releaseRef();
        observer->releaseRef();
        base.reset();
        Platform::setVolumeSources("", "");
        if (files) files->releaseRef();
        StandardRegistry::TearDown();
    }

    // A file of the test folder and its medium (held by the fixture).
    EditableMedium* medium(const std::string& name, bool writable = true)
    {
        const std::string file = folder.at("media/" + name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << "data";
        auto* made = new EditableMedium(file, writable);
        made->getInfo();
        media.push_back(made);
        return made;
    }
    static void protect(EditableMedium* medium) { chmod(medium->file.c_str(), 0444); }
    static bool isProtected(EditableMedium* medium)
    {
        struct stat facts = {};
        return stat(medium->file.c_str(), &facts) == 0 && (facts.st_mode & 0222) == 0;
    }
    int32 heardOf(IMedium* medium) const
    {
        return static_cast<int32>(std::count(observer->heard.begin(), observer->heard.end(), medium));
    }
    // The idle pass as the program's main loop runs it.
    static void idle() { UController::instance().idle(); }

    QuivraTesting::TempFolder folder{"commitscheduler"};
    FNFileSystem* files = nullptr;
    ScanStates states{false};
    std::unique_ptr<MediaBase> base;
    CmObject* transport = nullptr;
    FileSystemCache* cache = nullptr;
    RecordingCacheObserver* observer = new RecordingCacheObserver;
    RecordingPool pool;
    TestScheduler* scheduler = new TestScheduler;
    std::vector<EditableMedium*> media;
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
