// The pool's plug-in face: every method's arguments and result codes in one
// table, over a small pool built in code, and what the changing ones leave.

#include "audio/pool/ppool.h"

#include "audio/events/imedium.h"
#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/pool/puserattributes.h"
#include "base/files/fnpath.h"
#include "gui/tree/gtree.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace
{

// A pool working in a folder of its own: "Audio" holds a plain medium and
// then a clip, "Audio"/"Takes" a take, the trash an old clip; the user
// attributes have one whose ID is 7.
class PoolInterfaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(temp.at("song"));
        auto* working = new FNPath(FNPath::fromNative(temp.at("song"), FPath::kFolder));
        pool = new PPool(working);
        working->releaseRef();
        // Borrowed from the pool and good only as long as the pool is, so TearDown releases the
        // pool and not this.
        face = pool->getMediaPool();
        GTree* tree = pool->getMediaTree();
        audio = pool->getAudioFolderEntry();
        // The order matters: notes goes in before clip, so index 0 is notes when any medium counts
        // and clip when only audio does.
        notes = add(new PMediaDescriptor(u"notes"), audio);
        clip = add(new PAudioClip(path("kick.wav")), audio);
        // The count of entries serves as the position, which puts the folder behind the two media
        // already there.
        takes = tree->addEntry(audio, u"Takes", audio->countSubEntries(false));
        take = add(new PAudioClip(path("take.wav")), takes);
        // Media in the trash still count: this is one of the four that countMedia gives without a
        // type and one of the three for "AUDIO".
        old = add(new PAudioClip(path("old.wav")), audio);
        pool->moveEntryToTrash(old);
        auto* attributes = new PUserAttributes;
        // Seven attributes are added and the first six removed, so the one left sits at index 0
        // while its ID is 7. A key built from the index could then not pass for "UserAttr7".
        for (int i = 0; i < 7; ++i)
            attributes->add(new PUserAttribute(u"Mood", PUserAttribute::kText));
        for (int i = 0; i < 6; ++i)
            attributes->removeAt(0);
        pool->setUserAttributes(attributes);
    }
    void TearDown() override { pool->releaseRef(); }
    // Puts a medium made with new into the folder and drops the caller's reference; the pool's own
    // keeps the returned pointer good.
    template <class Medium> Medium* add(Medium* medium, GTreeEntry* folder)
    {
        pool->insertMedium(medium, folder);
        medium->releaseRef();
        return medium;
    }
    // Makes a new path object on each call, so looking up "take.wav" through it must match by
    // content, not by address. The fixture owns the paths and releases them at its end.
    FNPath* path(const char* leaf)
    {
        auto* made = new FNPath(FNPath::fromNative(temp.at(std::string("song/") + leaf), FPath::kFile));
        paths.push_back(made);
        return made;
    }
    // Runs after TearDown, so the paths are still there while the pool and its media are being
    // released.
    ~PoolInterfaceTest() override
    {
        for (FNPath* each : paths)
            each->releaseRef();
    }

    QuivraTesting::TempFolder temp{"poolface"};
    std::vector<FNPath*> paths;
    PPool* pool = nullptr;
    Veltraxon::IMediaPool2* face = nullptr;
    GTreeEntry* audio = nullptr;
    GTreeEntry* takes = nullptr;
    PMediaDescriptor* notes = nullptr;
    PAudioClip* clip = nullptr;
    PAudioClip* take = nullptr;
    PAudioClip* old = nullptr;
};

// A medium of no pool: a plug-in's own.
class PoolInterfaceStranger : public Veltraxon::IMedium
{
public:
    // Refuses every identifier and clears the out pointer, so the pool cannot reach an object of
    // its own through this call. The cases below that pass this medium expect result 2.
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // The count is fixed because the object lives on the test's stack and must never delete
    // itself.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    Veltraxon::IPath2* getFilePath() override { return nullptr; }
    tresult setFilePath(Veltraxon::IPath2*) override { return 1; }
    const char16* getName() override { return u"stranger"; }
    tresult setAttribute(const char8*, const ::Variant&, bool) override { return 1; }
    tresult getAttribute(const char8*, ::Variant&) override { return 1; }
    tresult hasAttribute(const char8*) override { return 1; }
    tresult removeAttribute(const char8*) override { return 1; }
    tresult rename(const char16*, bool) override { return 4; }
    void markRecorded() override {}
    void mark() override {}
    Veltraxon::IMediaPool2* getPool() override { return nullptr; }
    double getOriginTime() override { return 0.0; }
    void setOriginTime(double) override {}
};

// Cuts each character down to one byte, which is enough for the plain ASCII names used here. Null
// gives an empty string, so a missing name fails the comparison instead of crashing the test.
std::string faceText(const char16* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

} // namespace

TEST_F(PoolInterfaceTest, EveryMethodAnswersItsResultCodes)
{
    PoolInterfaceStranger strangerMedium;
    Veltraxon::IMedium* stranger = &strangerMedium;
    Veltraxon::IMedium* clipFace = clip->getMedium();
    Veltraxon::IMedium* takeFace = take->getMedium();
    Veltraxon::IMedium* oldFace = old->getMedium();
    const uint32 trash = pool->getTrashFolder()->getId();
    uint32 id = 99;
    char8 key[20] = {};
    struct Case
    {
        const char* what;
        // The calls capture by reference, so what one writes to `id` is there for the loop to
        // check afterwards. Where a method returns a pointer or a text, the call turns it into 0
        // for the wanted outcome and 1 otherwise.
        std::function<int32()> call;
        int32 expected;
        // 0 can stand for "not checked" because it is no folder's ID: checkFolderID(0) answers 1.
        uint32 writtenID = 0; // checked when not 0
    };
    // One pool serves the rows in this order, so a row that changed the tree would shift the
    // counts and indexes of later ones. Where a code and a written ID matter together, `code * 10
    // + id` checks both at once: the "midi" row starts with `id` at 5, and 10 means code 1 with 0
    // written, while 15 would mean the 5 was left. For createFolder, setFolderName and
    // moveMediumToFolder an unknown ID gives 2 and the ID of a medium gives 1.
    const Case cases[] = {
        {"countMedia any", [&] { return face->countMedia(nullptr); }, 4},
        {"countMedia AUDIO", [&] { return face->countMedia("AUDIO"); }, 3},
        {"countMedia video", [&] { return face->countMedia("video"); }, 0},
        {"getMedium(0, AUDIO) skips the other medium",
         [&] { return face->getMedium(0, "AUDIO") == clipFace ? 0 : 1; }, 0},
        {"getMedium(0) any", [&] { return face->getMedium(0, "") == notes->getMedium() ? 0 : 1; }, 0},
        {"getMedium out of range", [&] { return face->getMedium(3, "audio") == nullptr ? 0 : 1; }, 0},
        {"findMediumByPath", [&] { return face->findMediumByPath(path("take.wav")->getInterface()) == takeFace ? 0 : 1; },
         0},
        {"findMediumByPath unknown", [&] { return face->findMediumByPath(path("none.wav")->getInterface()) ? 1 : 0; }, 0},
        {"findMediumByPath no path", [&] { return face->findMediumByPath(clipFace) ? 1 : 0; }, 0},
        {"moveMediumToTrash no medium", [&] { return face->moveMediumToTrash(stranger); }, 2},
        {"insertMediumIntoFolder no medium", [&] { return face->insertMediumIntoFolder(nullptr, 0); }, 2},
        {"isMediumSelected without pool window", [&] { return face->isMediumSelected(clipFace); }, 4},
        {"selectInPoolWindow without pool window", [&] { return face->selectInPoolWindow(clipFace); }, 4},
        {"getFolderID audio", [&] { return face->getFolderID("Audio", id); }, 0, audio->getId()},
        {"getFolderID TRASH", [&] { return face->getFolderID("TRASH", id); }, 0, trash},
        {"getFolderID VIDEO: none", [&] { return face->getFolderID("VIDEO", id) * 10 + int32(id); }, 10},
        {"getFolderID unknown writes 0", [&] { id = 5; return face->getFolderID("midi", id) * 10 + int32(id); }, 10},
        {"findFolder below the root's child",
         [&] { return face->findFolder(audio->getId(), u"Takes", id); }, 0, takes->getId()},
        {"findFolder missing", [&] { return face->findFolder(audio->getId(), u"Trash", id); }, 1},
        {"findFolder unknown parent", [&] { return face->findFolder(9999, u"Takes", id); }, 2},
        {"getFolderAt 0 depth first", [&] { return face->getFolderAt(audio->getId(), 0, id); }, 0, takes->getId()},
        {"getFolderAt past the end", [&] { return face->getFolderAt(audio->getId(), 1, id); }, 1},
        {"getFolderAt unknown parent", [&] { return face->getFolderAt(0, 0, id); }, 2},
        {"checkFolderID 0", [&] { return face->checkFolderID(0); }, 1},
        {"checkFolderID unknown", [&] { return face->checkFolderID(9999); }, 1},
        {"checkFolderID audio", [&] { return face->checkFolderID(audio->getId()); }, 0},
        {"getFolderName", [&] { return faceText(face->getFolderName(takes->getId())) == "Takes" ? 0 : 1; }, 0},
        {"getFolderName unknown", [&] { return face->getFolderName(9999) ? 1 : 0; }, 0},
        {"setFolderName unknown", [&] { return face->setFolderName(9999, u"X"); }, 2},
        {"setFolderName of a medium", [&]
         { return face->setFolderName(pool->getMediaTree()->findEntryByObject(clip)->getId(), u"X"); }, 1},
        {"createFolder unknown parent", [&] { return face->createFolder(9999, u"New", &id); }, 2},
        {"createFolder in a medium", [&]
         { return face->createFolder(pool->getMediaTree()->findEntryByObject(clip)->getId(), u"New", &id); }, 1},
        {"setRecordFolder trash", [&] { return face->setRecordFolder(trash); }, 1},
        {"setRecordFolder unknown", [&] { return face->setRecordFolder(9999); }, 2},
        {"setRecordFolder below audio", [&] { return face->setRecordFolder(takes->getId()); }, 0},
        {"setFolderExpanded unknown", [&] { return face->setFolderExpanded(9999, true); }, 2},
        {"setFolderExpanded", [&] { return face->setFolderExpanded(takes->getId(), true); }, 0},
        {"reserved", [&] { return face->reserved(); }, 0},
        {"copyAudioFolderPath no native path", [&] { return face->copyAudioFolderPath(nullptr); }, 2},
        {"countUserAttributes", [&] { return face->countUserAttributes(); }, 1},
        {"getUserAttributeTitle", [&] { return face->getUserAttributeTitle(0) ? 0 : 1; }, 0},
        {"getUserAttributeTitle outside", [&] { return face->getUserAttributeTitle(1) ? 1 : 0; }, 0},
        {"getUserAttributeKey", [&]
         { return face->getUserAttributeKey(0, key) * 10 + (std::strcmp(key, "UserAttr7") == 0 ? 0 : 1); }, 0},
        {"getUserAttributeKey outside", [&] { return face->getUserAttributeKey(1, key); }, 2},
        {"setAudioSuspended on", [&] { return face->setAudioSuspended(true); }, 0},
        {"setAudioSuspended off", [&] { return face->setAudioSuspended(false); }, 0},
        {"isInTrash", [&] { return face->isInTrash(oldFace); }, 0},
        {"isInTrash not", [&] { return face->isInTrash(clipFace); }, 1},
        {"isInTrash no medium", [&] { return face->isInTrash(stranger); }, 2},
        {"removeMedium no medium", [&] { return face->removeMedium(stranger); }, 2},
        {"getMediumFolderID", [&] { return face->getMediumFolderID(takeFace, &id); }, 0, takes->getId()},
        {"getMediumFolderID without out value", [&] { return face->getMediumFolderID(takeFace, nullptr); }, 2},
        {"getMediumFolderID no medium", [&] { return face->getMediumFolderID(stranger, &id); }, 2},
        {"moveMediumToFolder where it lies", [&] { return face->moveMediumToFolder(takeFace, takes->getId()); }, 0},
        {"moveMediumToFolder unknown folder", [&] { return face->moveMediumToFolder(takeFace, 9999); }, 2},
        {"moveMediumToFolder into a medium", [&]
         { return face->moveMediumToFolder(takeFace, pool->getMediaTree()->findEntryByObject(clip)->getId()); }, 1},
        {"moveMediumToFolder no medium", [&] { return face->moveMediumToFolder(stranger, takes->getId()); }, 2},
    };
    for (const Case& c : cases)
    {
        // Cleared before each call, so an ID left by an earlier row cannot satisfy a later one.
        id = 0;
        EXPECT_EQ(c.call(), c.expected) << c.what;
        if (c.writtenID) EXPECT_EQ(id, c.writtenID) << c.what;
    }
    // Either identifier answers the one face.
    void* asked = nullptr;
    ASSERT_EQ(pool->queryInterface(Veltraxon::IMediaPool::iid, &asked), Veltraxon::kResultOk);
    EXPECT_EQ(asked, static_cast<void*>(face));
    // Gives back the reference that queryInterface added; the pool itself is released in TearDown.
    face->release();
}

TEST_F(PoolInterfaceTest, TheChangingMethodsChangeTheTree)
{
    // A folder made, named, filled and emptied again through the face.
    uint32 made = 0;
    ASSERT_EQ(face->createFolder(audio->getId(), u"Loops", &made), 0);
    // The entry pointer is used to the end of the test: renaming the folder and moving media in
    // and out leave the entry itself in place.
    GTreeEntry* loops = pool->getMediaTree()->findEntryById(made);
    ASSERT_NE(loops, nullptr);
    EXPECT_EQ(loops->getParentEntry(), audio);
    // A new folder goes in at the end, which is what gives "Beats" index 1 further down.
    EXPECT_EQ(audio->lastSubEntry(), loops);
    ASSERT_EQ(face->setFolderName(made, u"Beats"), 0);
    EXPECT_EQ(faceText(face->getFolderName(made)), "Beats");
    uint32 found = 0;
    ASSERT_EQ(face->findFolder(audio->getId(), u"Beats", found), 0);
    EXPECT_EQ(found, made);
    ASSERT_EQ(face->getFolderAt(audio->getId(), 1, found), 0) << "Takes, then Beats";
    EXPECT_EQ(found, made);

    ASSERT_EQ(face->moveMediumToFolder(clip->getMedium(), made), 0);
    EXPECT_EQ(pool->getMediumFolder(clip), loops);
    ASSERT_EQ(face->moveMediumToTrash(clip->getMedium()), 0);
    // Here 0 means yes; a medium outside the trash gives 1.
    EXPECT_EQ(face->isInTrash(clip->getMedium()), 0);

    // A new medium into a folder by ID; an ID of no folder lets the pool choose.
    auto* fresh = new PAudioClip(path("fresh.wav"));
    // The ID is still that of "Beats", which lost its only medium to the trash but stayed in the
    // tree.
    ASSERT_EQ(face->insertMediumIntoFolder(fresh->getMedium(), made), 0);
    EXPECT_EQ(pool->getMediumFolder(fresh), loops);
    auto* other = new PAudioClip(path("other.wav"));
    // This ID is in the tree but belongs to a medium. insertMediumIntoFolder still returns 0 and
    // the medium lands in Audio, whereas moveMediumToFolder refuses such an ID with 1.
    const uint32 ofMedium = pool->getMediaTree()->findEntryByObject(take)->getId();
    ASSERT_EQ(face->insertMediumIntoFolder(other->getMedium(), ofMedium), 0);
    EXPECT_EQ(pool->getMediumFolder(other), audio);
    fresh->releaseRef();
    other->releaseRef();

    // The expanded flag through the tree.
    ASSERT_EQ(face->setFolderExpanded(made, true), 0);
    // The flag is read from the tree entry and not through the face, so the call must have reached
    // the tree. The second call shows that false clears it again.
    EXPECT_TRUE(loops->hasFlags(PPool::kEntryExpanded));
    ASSERT_EQ(face->setFolderExpanded(made, false), 0);
    EXPECT_FALSE(loops->hasFlags(PPool::kEntryExpanded));

    // The Audio folder on disk, made when missing.
    auto* copy = new FNPath;
    ASSERT_EQ(face->copyAudioFolderPath(copy->getInterface()), 0);
    std::string native;
    ASSERT_TRUE(copy->toNative(native));
    // SetUp made only "song" by hand, so the directory found here was created by the pool.
    EXPECT_TRUE(std::filesystem::is_directory(native));
    // Both sides are normalised as text, so doubled separators or "." parts make no difference.
    EXPECT_EQ(std::filesystem::path(native).lexically_normal(),
              std::filesystem::path(temp.at("song/Audio")).lexically_normal());
    copy->releaseRef();
    // The cast picks the constructor: there is one for a path and one for a root, and a bare
    // nullptr would fit either.
    PPool loose(static_cast<MRoot*>(nullptr));
    auto* none = new FNPath;
    // A path is given, so this 4 comes from the missing working directory; a null path gives 2
    // instead.
    EXPECT_EQ(loose.getMediaPool()->copyAudioFolderPath(none->getInterface()), 4) << "no working directory";
    none->releaseRef();
}
