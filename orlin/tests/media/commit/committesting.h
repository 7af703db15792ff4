/*
 * Lets a test schedule media, run one idle pass and then read what the commit did. CommitFixture
 * makes the files and points TestScheduler at its database, cache and pool. During the pass the
 * scheduler calls into the media, the pool and, through the cache, the observer, and each of them
 * notes the call in a counter or a vector. These records grow over several runs until a test
 * clears them. The scheduler and the observer hold plain pointers, so the fixture has to outlive
 * the pass and take its parts down in a fixed order.
 */
#pragma once
// What the commit scheduler's tests share: media that keep their attributes
// in real files, the registry's factory of such media, a pool that records
// what it is asked, an observer of the cache, a data package stand-in, and a
// fixture with a real media database and file-system cache in a folder of
// its own and a scheduler whose parties are the fixture's.

#include "media/commit/commitscheduler.h"

#include "media/database/databasemedium.h"
#include "media/database/mediabase.h"
#include "media/scanner/filescanner.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"

#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "audio/media/pmediaregistry.h"
#include "audio/pool/imediapool.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/utf8text.h"
#include "gui/controller/ucontroller.h"
#include "attributes/attributetesting.h"
#include "database/databasetesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace CommitTesting
{

using namespace WzMedia;

// A medium that keeps its attributes in its file: a write appends to the
// file and gives it a known date; `failures` writes fail first.
class EditableMedium : public StdMedium
{
public:
    explicit EditableMedium(const std::string& file, bool writable = true) : file(file), writable(writable) {}

    bool canWrite() override { return writable; }
    bool saveInfo() override
    {
        // Counts tries, not successes: with failures at 1, a first call returns false and a second
        // returns true, which leaves saves at 2.
        ++saves;
        // Runs before the outcome is decided, so also in a write that is going to fail.
        if (whileSaving) whileSaving();
        if (failures > 0)
        {
            --failures;
            return false;
        }
        std::ofstream(file, std::ios::app) << "w";
        // Access and modification time are both set to whole seconds, so the date read back from
        // the file can be compared exactly.
        const timespec times[2] = {{writtenDate, 0}, {writtenDate, 0}};
        // Must follow the append: the temporary stream is closed at the end of its statement, and
        // a later write would replace this date with the current time.
        utimensat(AT_FDCWD, file.c_str(), times, 0);
        return true;
    }

    static constexpr time_t writtenDate = 1700000123;
    std::string file;
    bool writable;
    int32 failures = 0;
    int32 saves = 0;
    // Runs inside each write, as a slow file system makes the user wait.
    std::function<void()> whileSaving;

protected:
    void fillAttributes(IAttributes& attributes) override
    {
        // The attributes come from the file on disk, so the file has to exist before they are
        // first asked for if they are to describe it.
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
        // The answered pointer carries a reference that the caller has to release. Other
        // interfaces are left to CmObject.
        if (Veltraxon::iidEqual(iid, IMediumFactory::iid))
        {
            addRef();
            *obj = static_cast<IMediumFactory*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both bases declare the reference calls; these overrides lead them to the one count that
    // CmObject keeps.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    IMedium* createMedium(Veltraxon::FUnknown* object) override
    {
        auto* path = dynamic_cast<FNPath*>(CmObject::castFromUnknown(object, "FNPath"));
        std::string native;
        // Null declines the object: "song.edit" is taken, "a.wav" is not, and neither is something
        // that is not an FNPath or has no native form. The comparison is case-sensitive.
        if (!path || !path->toNative(native) || !native.ends_with(".edit")) return nullptr;
        auto* medium = new EditableMedium(native);
        medium->getInfo();
        // The factory keeps a reference of its own beside the one the caller receives. A second
        // medium therefore releases the first here, and the caller letting go of its medium does
        // not make this pointer stale.
        if (made) made->release();
        made = medium;
        made->addRef();
        return medium;
    }

    // Made and registered on the first call and kept until the process ends, so several tests
    // share one factory and it is registered only once.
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

    // A test that releases this medium must also set the pointer to null, or the next createMedium
    // releases it a second time.
    EditableMedium* made = nullptr;
};

// What the pool is asked: its files, and the audio held back and resumed.
class RecordingPool : public Veltraxon::IMediaPool2
{
public:
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kNoInterface; }
    // The pool is a plain member of the fixture, so references are not counted and a release never
    // deletes it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // Apart from findMediumByPath and setAudioSuspended, the methods answer with constants and
    // record nothing.
    int32 countMedia(const char8*) override { return 0; }
    Veltraxon::IMedium* getMedium(int32, const char8*) override { return nullptr; }
    Veltraxon::IMedium* findMediumByPath(Veltraxon::FUnknown* path) override
    {
        auto* native = dynamic_cast<FNPath*>(CmObject::castFromUnknown(path, "FNPath"));
        std::string text;
        if (!native || !native->toNative(text)) return nullptr;
        // Only compared with null by the scheduler.
        static char held;
        // The whole text is compared, so files must hold each path exactly as toNative writes it.
        // The pointer returned for a match is only a mark and must not be used as a medium.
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
        // Held is true and resumed is false, in the order of the calls: a run that holds the audio
        // once and lets it go leaves {true, false}.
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
        // The date is read during the call, since a later look at the medium could not tell
        // whether the date was there before the update. Each call adds one entry to both vectors,
        // so equal indexes belong together. A date that is missing, not an integer or without
        // flags is entered as {-1, 0}.
        Variant modified;
        IAttributes* attributes = medium->getInfo();
        uint32 flags = 0;
        if (attributes && attributes->getAttribute("FileDModified", modified) == 0 &&
            modified.getKind() == Variant::kInteger && attributes->getAttributeFlags("FileDModified", flags) == 0)
            dates.push_back({int64{modified.intValue}, flags});
        else
            dates.push_back({-1, 0});
        // No reference is taken: the pointers serve for comparison and may outlive their media.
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
        // The slash keeps neighbours out: with the folder "/t/package", "/t/package/inside.wav"
        // matches, but "/t/package2/a.wav" and the folder itself do not.
        return text && utf8Of(text).starts_with(folder + "/");
    }
    bool isArchiveRootText(const char16*) override { return false; }
    void appendRoots(CmContainer*) override {}
    void terminate() override {}

private:
    std::string folder;
};

// Replaces the steps in which the scheduler looks for its surroundings or faces the user; queueing
// and committing remain those of CommitScheduler.
class TestScheduler : public CommitScheduler
{
public:
    // None of the three is owned. A test may set one to null to run the scheduler without that
    // party.
    MediaBase* base = nullptr;
    FileSystemCache* cache = nullptr;
    RecordingPool* pool = nullptr;
    bool refuseRemoval = false;
    // The program's own progress dialog instead of the recorded one.
    bool realDialogs = false;
    std::vector<int32> progressOpened; // the counts
    std::vector<int32> progressShown;
    int32 cancelAt = -1; // the progress index the user cancels at
    std::vector<std::string> removals;

protected:
    MediaBase* getMediaBase() override { return base; }
    FileSystemCache* getFileSystemCache() override { return cache; }
    Veltraxon::IMediaPool2* acquirePool(Veltraxon::FUnknown*& holder) override
    {
        // Null because the fixture owns the pool, so there is no reference for the caller to give
        // back.
        holder = nullptr;
        return pool;
    }
    Progress* openProgress(int32 count) override
    {
        // Noted for both kinds of dialog. With realDialogs set, the indexes shown are not recorded
        // and progressShown stays as it was.
        progressOpened.push_back(count);
        if (realDialogs) return CommitScheduler::openProgress(count);
        return new RecordedProgress(*this);
    }
    bool removeWriteProtection(FPath* path) override
    {
        std::string native;
        static_cast<FNPath*>(path)->toNative(native);
        // Noted before the answer, so a refused removal is listed too. Only the file name is kept,
        // without its folder.
        removals.push_back(std::filesystem::path(native).filename().string());
        // A refusal skips the real removal altogether, so the file on disk keeps its protection.
        return !refuseRemoval && CommitScheduler::removeWriteProtection(path);
    }

private:
    class RecordedProgress : public Progress
    {
    public:
        explicit RecordedProgress(TestScheduler& owner) : owner(owner) {}
        bool show(int32 index) override
        {
            // Recorded before the answer, so the index of the cancel is included: cancelAt 1 in a
            // batch of three leaves {0, 1}. The default of -1 matches no index, as they start at
            // 0.
            owner.progressShown.push_back(index);
            return index != owner.cancelAt;
        }

    private:
        TestScheduler& owner;
    };
};

// A real database and cache in the test's folder; the scheduler's parties
// are these, with the recording pool as the open project's.
class CommitFixture : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        ASSERT_FALSE(folder.path.empty());
        // Made only when the process has none. The pointer otherwise stays null, and TearDown then
        // leaves the existing one alone.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<MediaBase>(&where);
        transport = new CmObject;
        cache = new FileSystemCache(*base, states, transport);
        cache->addObserver(observer);
        std::filesystem::create_directories(folder.at("media"));
        scheduler->base = base.get();
        scheduler->cache = cache;
        scheduler->pool = &pool;
    }
    void TearDown() override
    {
        // The scheduler goes first, while the database, cache and pool it points to still exist.
        scheduler->releaseRef();
        for (EditableMedium* medium : media) medium->release();
        // The observer leaves the cache before its reference is dropped, and the cache is shut
        // down and released before the database it was built on.
        cache->removeObserver(observer);
        cache->shutdown();
        cache->releaseRef();
        transport->releaseRef();
        observer->releaseRef();
        base.reset();
        if (files) files->releaseRef();
        StandardRegistry::TearDown();
    }

    // A file of the test folder and its medium (held by the fixture).
    EditableMedium* medium(const std::string& name, bool writable = true)
    {
        const std::string file = folder.at("media/" + name);
        // Names may contain folders, such as "run0/1.wav", so the parents are made first.
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << "data";
        auto* made = new EditableMedium(file, writable);
        made->getInfo();
        // The list takes over the reference from new and TearDown releases it, so a test must not
        // release the medium itself.
        media.push_back(made);
        return made;
    }
    static void protect(EditableMedium* medium) { chmod(medium->file.c_str(), 0444); }
    static bool isProtected(EditableMedium* medium)
    {
        struct stat facts = {};
        // Looks at the mode bits instead of trying a write, which could succeed for root in spite
        // of them: 0444 & 0222 is 0, so protected, while 0644 & 0222 is 0200. A missing file
        // counts as not protected.
        return stat(medium->file.c_str(), &facts) == 0 && (facts.st_mode & 0222) == 0;
    }
    int32 heardOf(IMedium* medium) const
    {
        return static_cast<int32>(std::count(observer->heard.begin(), observer->heard.end(), medium));
    }
    // The idle pass as the program's main loop runs it.
    static void idle() { UController::instance().idle(); }

    // Has to stay ahead of volumes, whose initializer already asks the folder for a path.
    QuivraTesting::TempFolder folder{"commitscheduler"};
    DatabaseTesting::TestVolumes volumes{folder.at("sys")};
    FNFileSystem* files = nullptr;
    ScanStates states{false};
    std::unique_ptr<MediaBase> base;
    CmObject* transport = nullptr;
    FileSystemCache* cache = nullptr;
    RecordingCacheObserver* observer = new RecordingCacheObserver;
    RecordingPool pool;
    TestScheduler* scheduler = new TestScheduler;
    std::vector<EditableMedium*> media;
};

} // namespace CommitTesting
