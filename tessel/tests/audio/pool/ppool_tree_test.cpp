// The pool's folder tree: its folders, where media go in and out, the record
// folder, and the stored forms (the project file's, the binary one by class
// version, and the form projects were saved in before the tree).

#include "audio/pool/ppool.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/pool/puserattributes.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/values/fattributevalue.h"
#include "gui/application/gdocument.h"
#include "gui/tree/gtree.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "storage/xml/fxmlarchive.h"

#include "events/eventtesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Keeps the low byte of each UTF-16 unit, so it suits the ASCII names compared here; a null
// pointer gives an empty string.
std::string treeText(const char16* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

// A pool for a project root, and media made for it.
class PoolTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The root keeps the document's address, so the document must outlive it: TearDown
        // releases the root before the fixture's members are destroyed.
        root = new MRoot(&document);
        pool = PPool::of(root);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the pool
        // without checking it again.
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override
    {
        // Gives back the reference that new left with the fixture. Media still in the tree live on
        // through the tree's own reference until the pool goes.
        for (CmObject* medium : made)
            medium->releaseRef();
        root->releaseRef();
    }
    // The fixture owns the creation reference and releases it in TearDown, so a test must not
    // release the clip itself.
    PAudioClip* clip(bool recorded = false)
    {
        // The local hides the member of the same name, hence the this-> on the vector below.
        auto* made = new PAudioClip;
        if (recorded) made->setMediaFlags(PMediaDescriptor::kMediaRecorded);
        this->made.push_back(made);
        return made;
    }
    // A medium that is not a PAudioClip: it counts in countMedia() but not in
    // countMedia("PAudioClip"), and its default folder is the root instead of the audio folder.
    PMediaDescriptor* other(bool recorded = false)
    {
        auto* made = new PMediaDescriptor(u"notes");
        if (recorded) made->setMediaFlags(PMediaDescriptor::kMediaRecorded);
        this->made.push_back(made);
        return made;
    }
    // The folder lies below the audio folder, which is what setRecordFolder() asks of a record
    // folder.
    GTreeEntry* subFolder(const char16* name)
    {
        return pool->getMediaTree()->addEntry(pool->getAudioFolderEntry(), name, -1);
    }

    GDocument document;
    MRoot* root = nullptr;
    PPool* pool = nullptr;
    // One reference per medium is held here, so a medium that no tree or event holds has a count
    // of 1.
    std::vector<CmObject*> made;
};

// Counts what a dependent hears.
class PoolTreeListener : public CmObject
{
public:
    // Any change code counts, so a call that sent two messages would show up as 2.
    void update(CmObject* sender, int32 /*code*/) override
    {
        if (sender == watched) ++heard;
    }
    CmObject* watched = nullptr;
    int32 heard = 0;
};

} // namespace

TEST_F(PoolTreeTest, ANewPoolIsMediaWithAudioAndTrashAndNotModified)
{
    // The null stands for a pool without a root. It needs the cast because an initializer list
    // takes its type from its elements, which must agree.
    for (PPool* each : {pool, static_cast<PPool*>(nullptr)})
    {
        // The cast picks the constructor taking a root; a bare nullptr would fit the one taking a
        // path as well.
        PPool loose(static_cast<MRoot*>(nullptr));
        PPool* tested = each ? each : &loose;
        GTree* tree = tested->getMediaTree();
        ASSERT_NE(tree, nullptr);
        GTreeEntry* top = tree->getRootEntry();
        EXPECT_EQ(treeText(top->getNameText()), "Media");
        // Masked to the two flags of interest, so the test says nothing about the tree's other
        // flags.
        EXPECT_EQ(tree->getFlags() & (GTree::kTakeData | GTree::kSortEntries),
                  GTree::kTakeData | GTree::kSortEntries);
        ASSERT_EQ(top->countSubEntries(false), 2);
        EXPECT_EQ(top->subEntryAt(0), tested->getAudioFolderEntry());
        EXPECT_EQ(top->subEntryAt(1), tested->getTrashFolder());
        EXPECT_EQ(treeText(tested->getAudioFolderEntry()->getNameText()), "Audio");
        EXPECT_EQ(treeText(tested->getTrashFolder()->getNameText()), "Trash");
        for (GTreeEntry* folder : {tested->getAudioFolderEntry(), tested->getTrashFolder()})
        {
            EXPECT_FALSE(folder->getFlags() & PPool::kEntryMovable);
            EXPECT_TRUE(folder->isFolder());
            // ID 0 stands for the root entry, and setRecordFolder() knows a folder by its ID
            // alone, so folders need IDs that are above 0 and differ.
            EXPECT_GT(folder->getId(), 0u);
        }
        EXPECT_NE(tested->getAudioFolderEntry()->getId(), tested->getTrashFolder()->getId());
        EXPECT_EQ(tested->getVideoFolder(), nullptr);
        EXPECT_EQ(tested->getRecordFolder(), nullptr);
        EXPECT_FALSE(tested->isModified());
        EXPECT_EQ(tested->countMedia(), 0);
    }
}

TEST_F(PoolTreeTest, MediaGoToTheFolderOfTheirKindAsLastChild)
{
    GTreeEntry* takes = subFolder(u"Takes");
    GTreeEntry* mine = pool->getMediaTree()->addEntry(pool->getMediaTree()->getRootEntry(), u"Mine", -1);
    ASSERT_NE(takes, nullptr);
    ASSERT_NE(mine, nullptr);
    GTreeEntry* audio = pool->getAudioFolderEntry();
    GTreeEntry* top = pool->getMediaTree()->getRootEntry();
    struct Case
    {
        const char* what;
        PMediaDescriptor* medium;
        bool recordFolder;
        GTreeEntry* given;
        GTreeEntry* expected;
    };
    // The rows run in order on one pool and their media stay in it, so the counts after the loop
    // are totals: seven media, five of them clips (rows 1 to 4 and row 7).
    const Case cases[] = {
        {"audio clip", clip(), false, nullptr, audio},
        {"recorded clip, no record folder", clip(true), false, nullptr, audio},
        {"recorded clip, record folder", clip(true), true, nullptr, takes},
        {"audio clip, record folder", clip(), true, nullptr, audio},
        {"recorded other medium", other(true), true, nullptr, takes},
        {"other medium", other(), false, nullptr, top},
        {"given folder wins", clip(true), true, mine, mine},
    };
    for (const Case& c : cases)
    {
        // Passing the audio folder's ID clears the record folder, so a row does not inherit the
        // choice of the row before it.
        ASSERT_EQ(pool->setRecordFolder(c.recordFolder ? takes->getId() : audio->getId()), 0) << c.what;
        // Setting the record folder may itself mark the pool; clearing the mark here ties the
        // isModified() check below to the insertion.
        pool->clearModified();
        ASSERT_EQ(pool->insertMedium(c.medium, c.given), c.medium) << c.what;
        EXPECT_EQ(pool->getMediumFolder(c.medium), c.expected) << c.what;
        // The new entry comes last even though the tree has kSortEntries set. The root already
        // holds Audio, Trash and Mine when the other medium arrives, and it still goes behind
        // them.
        EXPECT_EQ(c.expected->lastSubEntry()->getDataObject(), c.medium) << c.what << ": last child";
        EXPECT_EQ(c.medium->getPool(), pool) << c.what;
        EXPECT_TRUE(pool->isModified()) << c.what;
    }
    EXPECT_EQ(pool->countMedia(), 7);
    EXPECT_EQ(pool->countMedia("PAudioClip"), 5);

    // Held already: the same medium, no second entry, wherever it lies.
    PMediaDescriptor* first = cases[0].medium;
    // Naming another folder for a medium already held does not move it; moving takes an explicit
    // call.
    EXPECT_EQ(pool->insertMedium(first, mine), first);
    EXPECT_EQ(pool->getMediumFolder(first), audio);
    EXPECT_EQ(pool->countMedia(), 7);
    EXPECT_EQ(pool->insertMedium(nullptr), nullptr);

    // The tree holds a reference of its own.
    auto* held = new PAudioClip;
    pool->insertMedium(held);
    held->releaseRef();
    EXPECT_TRUE(pool->containsMedium(held));
    EXPECT_EQ(held->getPool(), pool);
}

TEST_F(PoolTreeTest, TheRecordFolderLiesInAudioAndItsChangeIsHeard)
{
    GTreeEntry* takes = subFolder(u"Takes");
    PoolTreeListener listener;
    listener.watched = pool;
    pool->addDependent(&listener);
    struct Case
    {
        const char* what;
        uint32 id;
        tresult result;
        GTreeEntry* stored;
    };
    // Result 2 means the ID names no usable folder, 1 that the folder lies outside the audio
    // folder, 0 that it was accepted. The last row leaves no record folder set, which the check
    // after the loop relies on.
    const Case cases[] = {
        {"unknown", 9999, 2, nullptr},
        {"the root (ID 0)", 0, 2, nullptr},
        {"the trash", pool->getTrashFolder()->getId(), 1, nullptr},
        {"below audio", takes->getId(), 0, takes},
        {"audio itself stores none", pool->getAudioFolderEntry()->getId(), 0, nullptr},
    };
    int32 heard = 0;
    for (const Case& c : cases)
    {
        // A refusal must keep the earlier choice, so there has to be one to keep: Takes is set
        // first.
        if (c.result == 1) ASSERT_EQ(pool->setRecordFolder(takes->getId()), 0) << c.what;
        // Read after the preparation above, since that call is heard too and would otherwise be
        // counted for the row.
        heard = listener.heard;
        EXPECT_EQ(pool->setRecordFolder(c.id), c.result) << c.what;
        if (c.result == 0) EXPECT_EQ(pool->getRecordFolder(), c.stored) << c.what;
        if (c.result == 1) EXPECT_EQ(pool->getRecordFolder(), takes) << c.what << ": left as it was";
        // An accepted folder is heard exactly once, a refused one not at all. Clearing the record
        // folder through the audio folder's ID counts as a change as well.
        EXPECT_EQ(listener.heard - heard, c.result == 0 ? 1 : 0) << c.what;
    }
    // The listener is a local and the pool lives until TearDown, so it must be taken off before it
    // goes out of scope.
    pool->removeDependent(&listener);
    // Recorded media then go to the audio folder.
    PAudioClip* take = clip(true);
    pool->insertMedium(take);
    EXPECT_EQ(pool->getMediumFolder(take), pool->getAudioFolderEntry());
}

TEST_F(PoolTreeTest, MediaGoToTheTrashComeBackAndLeaveTheTree)
{
    GTreeEntry* takes = subFolder(u"Takes");
    ASSERT_EQ(pool->setRecordFolder(takes->getId()), 0);
    PAudioClip* take = clip(true);
    PAudioClip* plain = clip();
    PMediaDescriptor* notes = other();
    const std::vector<PMediaDescriptor*> media = {take, plain, notes};
    // All three start in the audio folder on purpose: where they land after putMediumBack() then
    // shows that it goes by kind and does not remember the folder they came from.
    for (PMediaDescriptor* medium : media)
        ASSERT_EQ(pool->insertMedium(medium, pool->getAudioFolderEntry()), medium);

    for (PMediaDescriptor* medium : media)
    {
        EXPECT_FALSE(pool->isMediumInTrash(medium));
        EXPECT_TRUE(pool->moveEntryToTrash(medium));
        EXPECT_TRUE(pool->isMediumInTrash(medium));
        EXPECT_EQ(pool->getMediumFolder(medium), pool->getTrashFolder());
        // Asking again succeeds and changes nothing, so callers need not test for the trash first.
        EXPECT_TRUE(pool->moveEntryToTrash(medium)) << "there already";
    }
    // In a folder of the trash it is in the trash too.
    GTreeEntry* deep = pool->getMediaTree()->addEntry(pool->getTrashFolder(), u"Old", -1);
    // Moved through the tree itself, so the direct parent is now Old; isMediumInTrash() has to
    // look further up than that parent.
    ASSERT_TRUE(pool->getMediaTree()->moveEntry(pool->getMediaTree()->findEntryByObject(plain), deep));
    EXPECT_TRUE(pool->isMediumInTrash(plain));

    // Back to the folders of their kinds; other media to the root, answering false.
    EXPECT_TRUE(pool->putMediumBack(take));
    // The take lay in Audio before the trash but returns to Takes, the record folder set above.
    EXPECT_EQ(pool->getMediumFolder(take), takes);
    EXPECT_TRUE(pool->putMediumBack(plain));
    EXPECT_EQ(pool->getMediumFolder(plain), pool->getAudioFolderEntry());
    EXPECT_EQ(pool->getAudioFolderEntry()->lastSubEntry()->getDataObject(), plain);
    // False does not mean that nothing happened: the entry has moved to the root. For a medium the
    // pool does not hold, as below, false does mean that nothing was moved.
    EXPECT_FALSE(pool->putMediumBack(notes));
    EXPECT_EQ(pool->getMediumFolder(notes), pool->getMediaTree()->getRootEntry());
    EXPECT_FALSE(pool->isMediumInTrash(take));
    PAudioClip* stranger = clip();
    EXPECT_FALSE(pool->putMediumBack(stranger));
    EXPECT_FALSE(pool->moveEntryToTrash(stranger));
    EXPECT_EQ(pool->getMediumFolder(stranger), nullptr);

    // Out of the tree: the medium forgets pool and root, and lives on.
    take->setRoot(root);
    pool->clearModified();
    EXPECT_TRUE(pool->removeFromTree(take));
    EXPECT_FALSE(pool->containsMedium(take));
    EXPECT_EQ(take->getPool(), nullptr);
    EXPECT_EQ(take->getRoot(), nullptr);
    EXPECT_TRUE(pool->isModified());
    // A medium that is not in the tree counts as removed, so the call can be repeated.
    EXPECT_TRUE(pool->removeFromTree(take)) << "gone already";
    // The plain clip and the notes remain; the stranger was never inserted.
    EXPECT_EQ(pool->countMedia(), 2);
}

TEST_F(PoolTreeTest, TheProjectFormRoundTripsTheTreeInItsKeyOrder)
{
    GTreeEntry* takes = subFolder(u"Takes");
    ASSERT_EQ(pool->setRecordFolder(takes->getId()), 0);
    PAudioClip* take = clip(true);
    pool->insertMedium(take);
    auto* working = new FNPath(FNPath::fromNative("/projects/song", FPath::kFolder));
    auto* document = new FNPath(FNPath::fromNative("/projects/song/song.qvr", FPath::kFile));
    PPool loose(working);
    loose.setDocumentPath(document);
    loose.setUserAttributes(new PUserAttributes);
    // Storing the audio folder leaves the record folder unset, so the next call starts from none
    // and the key "Record Folder" below comes from Takes.
    ASSERT_EQ(loose.setRecordFolder(loose.getAudioFolderEntry()->getId()), 0);
    GTreeEntry* looseTakes = loose.getMediaTree()->addEntry(loose.getAudioFolderEntry(), u"Takes", -1);
    ASSERT_EQ(loose.setRecordFolder(looseTakes->getId()), 0);

    FAttributes stored;
    ASSERT_TRUE(loose.storeAttributes(stored));
    std::vector<std::string> keys;
    for (int32 i = 0; i < stored.countEntries(); ++i)
        keys.push_back(stored.entryAt(i)->getKey().text8());
    // Comparing whole vectors fixes the order as well as the set of keys; a new or moved key makes
    // this fail.
    EXPECT_EQ(keys, (std::vector<std::string>{"Media Tree", "Working Directory", "Document Path", "Record Folder",
                                              "Pool ID", "User Attributes"}));
    // Through a file: new objects, the record folder a reference into the
    // tree read.
    FMemoryStream file;
    {
        // The writer lives in a block of its own so that it is finished with the stream before the
        // stream is rewound for reading.
        FXmlArchive writer(&file, true);
        ASSERT_TRUE(writer.addRoot("Pool", &loose));
        ASSERT_TRUE(writer.write("Project"));
    }
    file.rewind();
    FXmlArchive reader(&file, false);
    ASSERT_TRUE(reader.read("Project"));
    auto* read = static_cast<PPool*>(reader.getRoot("Pool", "PPool"));
    ASSERT_NE(read, nullptr);
    PPool& restored = *read;
    EXPECT_EQ(restored.getPoolID(), loose.getPoolID());
    ASSERT_NE(restored.getRecordFolder(), nullptr);
    EXPECT_EQ(treeText(restored.getRecordFolder()->getNameText()), "Takes");
    // The record folder must be an entry of the tree just read; a separate copy of the folder
    // would have another parent.
    EXPECT_EQ(restored.getRecordFolder()->getParentEntry(), restored.getAudioFolderEntry());
    ASSERT_NE(restored.getWorkingDirectory(), nullptr);
    EXPECT_TRUE(restored.getWorkingDirectory()->isEqual(working));
    ASSERT_NE(restored.getDocumentPath(), nullptr);
    EXPECT_TRUE(restored.getDocumentPath()->isEqual(document));
    EXPECT_NE(restored.getUserAttributes(), nullptr);
    EXPECT_FALSE(restored.isModified());
    // The object taken from the reader is the test's to release.
    read->releaseRef();

    // Without a working directory of its own, a record folder or user
    // attributes, only the tree and the ID are written.
    FAttributes plain;
    PPool bare(static_cast<MRoot*>(nullptr));
    ASSERT_TRUE(bare.storeAttributes(plain));
    // A count of 2 together with the two finds below shows that no further key was written.
    EXPECT_EQ(plain.countEntries(), 2);
    EXPECT_NE(plain.findEntry("Media Tree"), nullptr);
    EXPECT_NE(plain.findEntry("Pool ID"), nullptr);
    working->releaseRef();
    document->releaseRef();
}

TEST_F(PoolTreeTest, ARestoredTreeWithoutTrashGainsOneAndWithoutAudioRecordingsGoToTheRoot)
{
    // A tree of "Media" with only "Audio".
    auto* onlyAudio = new GTree(u"Whatever", nullptr, GTree::kTakeData | GTree::kSortEntries);
    onlyAudio->addEntry(onlyAudio->getRootEntry(), u"Audio", 0);
    FAttributes stored;
    stored.setObject("Media Tree", onlyAudio, 1);
    stored.setInt("Pool ID", 77);
    // The stored objects have to be resolved before the pool reads them; the other tests that fill
    // attributes by hand keep to the same order.
    ASSERT_TRUE(FAttributes::resolveObjects(&stored));
    PPool restored;
    ASSERT_TRUE(restored.restoreAttributes(stored));
    GTreeEntry* top = restored.getMediaTree()->getRootEntry();
    EXPECT_EQ(treeText(top->getNameText()), "Media");
    ASSERT_EQ(top->countSubEntries(false), 2);
    // The stored Audio keeps index 0 and the added Trash follows it, the same layout a new pool
    // has.
    EXPECT_EQ(top->subEntryAt(1), restored.getTrashFolder());
    EXPECT_EQ(treeText(restored.getTrashFolder()->getNameText()), "Trash");
    EXPECT_FALSE(restored.getTrashFolder()->getFlags() & PPool::kEntryMovable);
    EXPECT_EQ(restored.getPoolID(), 77u);

    // A tree of nothing but its root: no audio folder.
    FAttributes empty;
    empty.setObject("Media Tree", new GTree(u"Media", nullptr, GTree::kTakeData | GTree::kSortEntries), 1);
    ASSERT_TRUE(FAttributes::resolveObjects(&empty));
    PPool rootOnly;
    ASSERT_TRUE(rootOnly.restoreAttributes(empty));
    // Only a missing trash is made up for. The audio folder can therefore be null after a restore,
    // and code that uses it has to allow for that.
    EXPECT_EQ(rootOnly.getAudioFolderEntry(), nullptr);
    PAudioClip* take = clip(true);
    ASSERT_EQ(rootOnly.insertMedium(take), take);
    EXPECT_EQ(rootOnly.getMediumFolder(take), rootOnly.getMediaTree()->getRootEntry());
    // The local pool goes at the end of this test while the take lives until TearDown; removing it
    // clears the take's pointer to the pool.
    rootOnly.removeFromTree(take);

    // No tree and no ID: nothing to restore from.
    FAttributes nothing;
    PPool failed;
    // After a failed restore the pool has no tree at all, and inserting or counting must still
    // answer, with null and 0.
    EXPECT_FALSE(failed.restoreAttributes(nothing));
    EXPECT_EQ(failed.getMediaTree(), nullptr);
    EXPECT_EQ(failed.insertMedium(clip()), nullptr);
    EXPECT_EQ(failed.countMedia(), 0);
}

// Ownership is checked by reference counts. A fresh medium has 1, the fixture's; insertion must
// add exactly one and removal take exactly that one away, in both stored forms.
TEST_F(PoolTreeTest, AMediumAddedToAStoredTreeAndRemovedAgainIsGivenBackWhateverTheTreesStoredFlags)
{
    // The tree's flags come from the file: the entries the pool adds must own
    // the medium once, whatever ownership those flags name.
    for (uint32 flags : {0u, GTree::kRetainData, GTree::kTakeData | GTree::kRetainData, GTree::kObserveData,
                         GTree::kTakeData | GTree::kSortEntries})
    {
        PPool source;
        // Clears the default flags first, so that the next line leaves just the combination under
        // test; with 0 none of the three stays set.
        source.getMediaTree()->setFlags(GTree::kTakeData | GTree::kRetainData | GTree::kSortEntries, false);
        source.getMediaTree()->setFlags(flags, true);
        for (bool binary : {false, true})
        {
            PPool restored;
            if (binary)
            {
                FMemoryStream stream;
                {
                    // The writing archive ends with this block, before the stream is rewound and
                    // read.
                    FNewArchive archive(&stream, true);
                    ASSERT_TRUE(source.writeBinary(archive));
                }
                stream.rewind();
                FNewArchive archive(&stream, false);
                ASSERT_TRUE(restored.readBinary(archive)) << flags;
            }
            else
            {
                FAttributes stored;
                ASSERT_TRUE(source.storeAttributes(stored));
                ASSERT_TRUE(FAttributes::resolveObjects(&stored));
                ASSERT_TRUE(restored.restoreAttributes(stored)) << flags;
            }
            for (PMediaDescriptor* medium : {static_cast<PMediaDescriptor*>(clip()), other()})
            {
                ASSERT_EQ(restored.insertMedium(medium), medium) << flags << " binary " << binary;
                EXPECT_TRUE(restored.containsMedium(medium));
                EXPECT_TRUE(restored.removeFromTree(medium));
                EXPECT_FALSE(restored.containsMedium(medium));
                // The count goes 1, 2, 1. An entry that retained twice would leave 2 here, and one
                // that released without owning would free a medium the fixture still holds.
                EXPECT_EQ(medium->getRefCount(), 1) << "flags " << flags << " binary " << binary;
            }
            // Left in the tree, the medium goes with the pool.
            PAudioClip* kept = clip();
            ASSERT_EQ(restored.insertMedium(kept), kept);
            EXPECT_EQ(kept->getRefCount(), 2) << "flags " << flags << " binary " << binary;
        }
    }
    // The pools are gone by now. Five flag sets times two forms times three media make 30, and
    // each must be back to the fixture's single reference.
    for (CmObject* medium : made)
        EXPECT_EQ(medium->getRefCount(), 1);
}

TEST_F(PoolTreeTest, AProjectSavedBeforeTheTreeKeepsItsIDAndAttributes)
{
    // What the pool stored until it kept a tree: its ID and the user
    // attributes; the media came from the events.
    auto* attributes = new PUserAttributes;
    FAttributes stored;
    // The older key is "ID", not "Pool ID", and there is no "Media Tree". That is enough to
    // restore from, whereas attributes with neither make restoreAttributes() fail.
    stored.setInt64("ID", 5);
    stored.setObject("User Attributes", attributes, 1);
    ASSERT_TRUE(FAttributes::resolveObjects(&stored));
    PPool restored;
    ASSERT_TRUE(restored.restoreAttributes(stored));
    EXPECT_EQ(restored.getPoolID(), 5u);
    EXPECT_NE(restored.getUserAttributes(), nullptr);
    // With no tree stored, the pool builds the standard folders, and that does not count as a
    // modification.
    ASSERT_NE(restored.getAudioFolderEntry(), nullptr);
    ASSERT_NE(restored.getTrashFolder(), nullptr);
    EXPECT_FALSE(restored.isModified());
}

TEST_F(PoolTreeTest, TheBinaryFormReadsByClassVersion)
{
    GTreeEntry* takes = subFolder(u"Takes");
    ASSERT_EQ(pool->setRecordFolder(takes->getId()), 0);
    PAudioClip* take = clip(true);
    pool->insertMedium(take);
    pool->setUserAttributes(new PUserAttributes);
    // The ID is made on first use, so asking for it here fixes the value before the pool is
    // written.
    const uint32 id = pool->getPoolID();
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(pool->writeBinary(archive));
    }
    struct Case
    {
        int32 version;
        bool recordFolder;
        bool poolID;
        bool userAttributes;
    };
    // A version adds one field to the one before: 1 the record folder, 2 the pool ID, 3 the user
    // attributes. The tree with its media is read in all four.
    for (const Case& c : {Case{0, false, false, false}, Case{1, true, false, false}, Case{2, true, true, false},
                          Case{3, true, true, true}})
    {
        stream.rewind();
        // The stream was written once in the current form; the archive merely reports an older
        // class version for PPool. Reading the same bytes works because later fields follow the
        // earlier ones, so a new field belongs at the end.
        EventTesting::VersionedArchive archive(&stream, {{"PPool", c.version}});
        PPool read;
        // Set beforehand to show that reading replaces the pool's state: versions 0 to 2 carry no
        // user attributes and must leave none behind.
        read.setUserAttributes(new PUserAttributes);
        ASSERT_TRUE(read.readBinary(archive)) << c.version;
        ASSERT_NE(read.getMediaTree(), nullptr) << c.version;
        EXPECT_EQ(read.countMedia("PAudioClip"), 1) << c.version;
        EXPECT_EQ(read.getRecordFolder() != nullptr, c.recordFolder) << c.version;
        if (c.recordFolder) EXPECT_EQ(treeText(read.getRecordFolder()->getNameText()), "Takes") << c.version;
        EXPECT_EQ(read.getUserAttributes() != nullptr, c.userAttributes) << c.version;
        EXPECT_FALSE(read.isModified()) << c.version;
        if (c.poolID)
            EXPECT_EQ(read.getPoolID(), id) << c.version;
        else
            EXPECT_NE(read.getPoolID(), 0u) << c.version << ": made on first use";
        // The medium read belongs to the pool that read it.
        EXPECT_EQ(read.getMediumAt(0)->getPool(), &read) << c.version;
    }
}

TEST_F(PoolTreeTest, ACopyHasATreeOfItsOwnOverTheSameMedia)
{
    GTreeEntry* takes = subFolder(u"Takes");
    ASSERT_EQ(pool->setRecordFolder(takes->getId()), 0);
    PAudioClip* take = clip(true);
    pool->insertMedium(take);
    // Makes the ID before the copy is taken, so that there is one to copy.
    pool->getPoolID();
    auto* copy = new PPool(*pool);
    EXPECT_NE(copy->getMediaTree(), pool->getMediaTree());
    EXPECT_TRUE(copy->containsMedium(take));
    ASSERT_NE(copy->getRecordFolder(), nullptr);
    // The copy's record folder must be the matching entry of its own tree. A pointer taken over as
    // it stands would lead into the original's tree.
    EXPECT_NE(copy->getRecordFolder(), takes);
    EXPECT_EQ(copy->getMediumFolder(take), copy->getRecordFolder());
    EXPECT_EQ(copy->getPoolID(), pool->getPoolID());
    copy->moveEntryToTrash(take);
    EXPECT_FALSE(pool->isMediumInTrash(take)) << "the original's tree is its own";
    copy->releaseRef();
    // Releasing the copy must not clear the pool of media it shares, as removeFromTree() would.
    EXPECT_EQ(take->getPool(), pool) << "the copy was never its pool";
    EXPECT_TRUE(pool->containsMedium(take));
}

TEST_F(PoolTreeTest, ACopyOfATreeThatObservesItsMediaStopsObservingWhenItGoes)
{
    // A stored tree can ask its entries to observe their objects while the
    // entries it holds do not: the copy's entries observe, and must stop
    // when the copy goes.
    PAudioClip* take = clip();
    pool->insertMedium(take);
    // Set after the insertion, so the original's entry does not observe while the entries made for
    // the copy do.
    pool->getMediaTree()->setFlags(GTree::kObserveData, true);
    auto* copy = new PPool(*pool);
    ASSERT_TRUE(copy->containsMedium(take));
    EXPECT_TRUE(copy->getMediaTree()->findEntryByObject(take)->hasFlags(GTreeEntry::kObservesData));
    copy->releaseRef();
    // Were the copy's entry still registered as a dependent, this would call an object that is
    // gone.
    take->changed(1);
    EXPECT_EQ(take->getRefCount(), 2) << "the original's entry and the test's";
    EXPECT_TRUE(pool->removeFromTree(take));
    EXPECT_EQ(take->getRefCount(), 1);
}

namespace
{

// A track of the project, and clips on one file the root owns.
class PoolMemberUpdateTest : public PoolTreeTest
{
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so the track and the file are released
        // while the root and the pool still exist.
        PoolTreeTest::SetUp();
        track = new MListNode(u"track");
        file = new FNPath(FNPath::fromNative("/media/take.wav", FPath::kFile));
    }
    void TearDown() override
    {
        track->releaseRef();
        file->releaseRef();
        PoolTreeTest::TearDown();
    }
    // The clips share one path, which makes them media on the same file, and they know the root
    // without having been inserted. That is the state from which changed() can take a clip into
    // the pool.
    PAudioClip* owned(bool recorded = false)
    {
        PAudioClip* made = clip(recorded);
        made->setPath(file);
        made->setRoot(root);
        return made;
    }
    // An event playing the clip, not yet on the track (the track owns it once placed).
    MAudioEvent* player(PAudioClip* medium)
    {
        auto* event = new MAudioEvent(medium);
        // Keeps the creation reference, so the event outlives its removal from the track.
        events.push_back(event);
        return event;
    }
    bool place(MAudioEvent* event)
    {
        // The track takes over the reference it is given, so one is added for it; otherwise
        // takeOff() would use up the reference kept in events.
        event->retain();
        return track->insertEvent(event);
    }
    // Taken off the track (which lets its reference go) and kept, as the
    // undo step of a deletion keeps it.
    bool takeOff(MAudioEvent* event) { return track->removeEvent(event); }
    // TearDown does not do this: the tests take their event off the track and then call it
    // themselves, before the clips are released.
    void releaseEvents()
    {
        for (MAudioEvent* event : events)
            event->releaseRef();
        events.clear();
    }

    MListNode* track = nullptr;
    FNPath* file = nullptr;
    std::vector<MAudioEvent*> events;
};

} // namespace

TEST_F(PoolMemberUpdateTest, TheFirstPlacedEventTakesTheMediumIntoTheRootsPoolWithItsHistoryNumber)
{
    PAudioClip* first = owned();
    pool->insertMedium(first);
    PAudioClip* second = owned();
    MAudioEvent* event = player(second);
    // The event exists and refers to the clip, but the pool looks for events on a track, so this
    // change must have no effect.
    second->changed(1);
    EXPECT_FALSE(pool->containsMedium(second)) << "an event that lies on no track plays nothing yet";

    ASSERT_TRUE(place(event));
    second->changed(1);
    EXPECT_TRUE(pool->containsMedium(second));
    EXPECT_EQ(second->getPool(), pool);
    EXPECT_EQ(pool->getMediumFolder(second), pool->getAudioFolderEntry());
    EXPECT_EQ(second->getHistoryNumber(), 1) << "the second medium on the file";
    // The name is the file's without its extension, with the history number plus one behind it:
    // number 1 gives "take (2)", while the first medium has number 0.
    EXPECT_EQ(treeText(second->getName().text16()), "take (2)");
    EXPECT_EQ(first->getHistoryNumber(), 0);
    takeOff(event);
    releaseEvents();
}

TEST_F(PoolMemberUpdateTest, ARecordedMediumNoEventPlaysGoesToTheTrashAndComesBackWithAnEvent)
{
    PAudioClip* take = owned(true);
    PAudioClip* imported = owned();
    pool->insertMedium(take);
    pool->insertMedium(imported);
    MAudioEvent* event = player(take);
    ASSERT_TRUE(place(event));
    take->changed(1);
    EXPECT_FALSE(pool->isMediumInTrash(take));

    // The event is still alive through the reference in events; what counts is that it no longer
    // lies on the track.
    ASSERT_TRUE(takeOff(event));
    take->changed(1);
    // The imported clip has no event either, so the recorded flag is the only difference between
    // the two.
    imported->changed(1);
    EXPECT_TRUE(pool->isMediumInTrash(take)) << "the deletion's undo step alone holds its event";
    EXPECT_FALSE(pool->isMediumInTrash(imported)) << "only recordings go by themselves";

    ASSERT_TRUE(place(event));
    take->changed(1);
    // No record folder is set in this test, so the audio folder is the place for recordings.
    EXPECT_EQ(pool->getMediumFolder(take), pool->getAudioFolderEntry());
    takeOff(event);
    releaseEvents();
}

// The undo of a copy-on-write edit takes the copy out of the pool while its
// event still plays it: the copy must not come back with a number of its own.
TEST_F(PoolMemberUpdateTest, AClipThePoolLetsGoWhileAnEventPlaysItStaysOut)
{
    PAudioClip* original = owned();
    PAudioClip* copy = owned();
    pool->insertMedium(original);
    pool->insertMedium(copy);
    MAudioEvent* event = player(copy);
    ASSERT_TRUE(place(event));
    // The event stays on the track throughout; removal succeeds regardless of it.
    ASSERT_TRUE(pool->removeFromTree(copy));
    EXPECT_FALSE(pool->containsMedium(copy));
    EXPECT_EQ(copy->getPool(), nullptr);
    EXPECT_EQ(copy->getRoot(), nullptr);
    // An event on the track and a clip outside the pool is the state in which the first of these
    // tests gains a medium. Here the removal has cleared the clip's root, and so the change must
    // not bring it back.
    copy->changed(1);
    EXPECT_FALSE(pool->containsMedium(copy));
    // Taken in again as the second medium on the file, the copy would get number 1.
    EXPECT_EQ(copy->getHistoryNumber(), 0);
    takeOff(event);
    releaseEvents();
}
