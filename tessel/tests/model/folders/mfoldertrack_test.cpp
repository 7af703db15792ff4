// Folder tracks: their open state and solo word in both stored forms, closing
// with the selection inside, copies, messages handed to the tracks inside,
// the nesting depth, and how folders are made from the registries.

#include "model/folders/mfoldertrack.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "foldertesting.h"
#include "model/automation/mautomationnode.h"
#include "model/devices/channels/psolomanager.h"
#include "model/folders/mfolderdatatrack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace FolderTesting;
using ModelTesting::TimedEvent;

namespace
{

// Writes the binary form as a folder without its open state, as older files
// were written.
class M5FolderWithoutOpenState : public MFolderTrack
{
    CM_DECLARE_CLASS_NO_RECORD(M5FolderWithoutOpenState, MFolderTrack)

    M5FolderWithoutOpenState(MRoot* root, const char16* name) : MFolderTrack(root, name) {}
    M5FolderWithoutOpenState(const M5FolderWithoutOpenState& other) = default;

    bool writeBinary(FArchive& archive) override { return MTrackEvent::writeBinary(archive); }
};

MFolderTrack* m5folderThroughBinary(MFolderTrack* folder)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        EXPECT_TRUE(writer.writeObject(folder, true));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject("MTrackEvent", true);
    if (read && !read->isA("MFolderTrack"))
    {
        read->releaseRef();
        return nullptr;
    }
    return static_cast<MFolderTrack*>(read);
}

std::u16string m5folderName(const MEvent* event)
{
    const char16* name = event->getName();
    return name ? std::u16string(name) : std::u16string();
}

} // namespace

TEST(MFolderTrack, NewFoldersAreOpenAndAnswerAsFolders)
{
    Project project;
    MFolderTrack* folder = project.addFolder(nullptr, u"Drums");
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_TRUE(folder->isFolder());
    EXPECT_EQ(folder->getSoloHandler(), static_cast<PSoloHandler*>(folder));
    ASSERT_NE(folder->getTrackList(), nullptr);
    EXPECT_EQ(m5folderName(folder), u"Drums");
    EXPECT_NE(folder->getTrack(), nullptr);
    for (const char* kind : {"folder", "FOLDER", "Folder", "track"})
        EXPECT_TRUE(folder->isKindOf(kind)) << kind;
    EXPECT_FALSE(folder->isKindOf("part"));

    auto* bare = new MFolderTrack;
    EXPECT_TRUE(bare->isExpanded());
    EXPECT_EQ(bare->getTrackList(), nullptr);
    bare->releaseRef();
}

TEST(MFolderTrack, TheAttributeFormOpensOnlyOnAPositiveExpandedValue)
{
    Project project;
    const struct
    {
        bool present;
        int32 value;
        bool open;
    } cases[] = {{false, 0, false}, {true, 1, true}, {true, 2, true}, {true, 0, false}, {true, -1, false}};
    for (const auto& item : cases)
    {
        auto* folder = new MFolderTrack(project.root, u"F");
        FAttributes list;
        if (item.present) list.setInt("Expanded", item.value);
        ASSERT_TRUE(folder->restoreAttributes(list));
        EXPECT_EQ(folder->isExpanded(), item.open) << item.present << " " << item.value;
        folder->releaseRef();
    }
}

TEST(MFolderTrack, TheSoloWordIsStoredWithoutTheAppliedMuteBit)
{
    Project project;
    auto* folder = new MFolderTrack(project.root, u"F");
    {
        FAttributes restored;
        restored.setInt("Solo", 0x5);
        ASSERT_TRUE(folder->restoreAttributes(restored));
    }
    // The mute last applied (0x2) follows from the solo state; it is not stored.
    folder->setMutedFlag(true);
    EXPECT_EQ(folder->getSoloState(), 0x7);
    folder->setExpanded(false, true);

    FAttributes list;
    ASSERT_TRUE(folder->storeAttributes(list));
    int32 solo = 0, expanded = -1;
    ASSERT_TRUE(list.getInt("Solo", solo));
    EXPECT_EQ(solo, 0x5);
    ASSERT_TRUE(list.getInt("Expanded", expanded));
    EXPECT_EQ(expanded, 0);

    MFolderTrack* back = m5folderThroughBinary(folder);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getSoloState(), 0x5);
    EXPECT_FALSE(back->isExpanded());
    // The binary keys live only while writing and reading.
    for (MFolderTrack* either : {folder, back})
    {
        EXPECT_EQ(either->find(MFolderTrack::kExpandedId), nullptr);
        EXPECT_EQ(either->find(MFolderTrack::kSoloId), nullptr);
    }
    back->releaseRef();
    folder->releaseRef();
}

TEST(MFolderTrack, TheBinaryFormWithoutOpenStateOpens)
{
    Project project;
    auto* folder = new M5FolderWithoutOpenState(project.root, u"F");
    folder->setExpanded(false, true);
    MFolderTrack* back = m5folderThroughBinary(folder);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isExpanded());
    back->releaseRef();
    folder->releaseRef();
}

TEST(MFolderTrack, ClosingDeselectsTheTracksInsideAtAnyDepthUnlessQuiet)
{
    for (const bool quiet : {false, true})
    {
        Project project;
        MFolderTrack* folder = project.addFolder(nullptr);
        MTrackEvent* inside = project.addTrack(folder->getTrackList());
        MFolderTrack* nested = project.addFolder(folder->getTrackList());
        MTrackEvent* deeper = project.addTrack(nested->getTrackList());
        MTrackEvent* outside = project.addTrack(nullptr);
        // Changes wait in the root's queue, so that the marked bits show.
        project.root->queues = true;
        project.root->drainQueue();
        for (MTrackEvent* track : {inside, deeper, outside})
            track->setSelected(true);

        folder->setExpanded(false, quiet);
        EXPECT_FALSE(folder->isExpanded());
        EXPECT_EQ(inside->isSelected(), quiet);
        EXPECT_EQ(deeper->isSelected(), quiet);
        EXPECT_TRUE(outside->isSelected());
        EXPECT_TRUE(nested->isExpanded());
        const bool changeMarked = (folder->getChildNode()->getFlags() & MDataNode::kChangeMembers) != 0;
        EXPECT_EQ(changeMarked, !quiet);
        project.root->drainQueue();
        project.root->queues = false;

        // The same state again changes nothing.
        inside->setSelected(true);
        folder->setExpanded(false, false);
        EXPECT_TRUE(inside->isSelected());
        folder->setExpanded(true, false);
        EXPECT_TRUE(folder->isExpanded());
        EXPECT_TRUE(inside->isSelected());
    }
}

TEST(MFolderTrack, CopiesByLevel)
{
    Project project;
    MFolderTrack* folder = project.addFolder(nullptr, u"Drums");
    MTrackEvent* inside = project.addTrack(folder->getTrackList());
    Project::addPart(inside, 0.0, 2.0);
    project.addFolder(folder->getTrackList(), u"Toms");
    folder->setInt(MEvent::kColorId, 0x112233);
    folder->setExpanded(false, true);

    EXPECT_EQ(folder->duplicate(2), nullptr);

    MEvent* empty = folder->duplicate(1);
    ASSERT_NE(empty, nullptr);
    ASSERT_TRUE(empty->isA("MFolderTrack"));
    EXPECT_EQ(m5folderName(empty), u"");
    EXPECT_EQ(empty->getChildNode()->count(), 0);
    EXPECT_EQ(empty->getIntOrZero(MEvent::kColorId), 0x112233);
    EXPECT_TRUE(static_cast<MFolderTrack*>(empty)->isExpanded());
    empty->releaseRef();

    MEvent* whole = folder->duplicate(0);
    ASSERT_NE(whole, nullptr);
    auto* copy = static_cast<MFolderTrack*>(whole);
    EXPECT_EQ(m5folderName(copy), u"Drums");
    EXPECT_FALSE(copy->isExpanded());
    EXPECT_EQ(copy->getIntOrZero(MEvent::kColorId), 0x112233);
    ASSERT_EQ(copy->getChildNode()->count(), 2);
    MEvent* first = copy->getChildNode()->eventAt(0);
    MEvent* second = copy->getChildNode()->eventAt(1);
    EXPECT_NE(first, inside);
    EXPECT_FALSE(first->isA("MFolderTrack"));
    ASSERT_NE(first->getChildNode(), nullptr);
    EXPECT_EQ(first->getChildNode()->count(), 1);
    EXPECT_TRUE(second->isA("MFolderTrack"));
    EXPECT_EQ(m5folderName(second), u"Toms");
    whole->releaseRef();
}

TEST(MFolderTrack, MutingAndFlaggingAFolderChangeNothing)
{
    Project project;
    MFolderTrack* folder = project.addFolder(nullptr);
    folder->setMuted(true);
    folder->setUserFlag(true);
    EXPECT_FALSE(folder->isMuted());
    EXPECT_EQ(folder->getFlags() & (MEvent::kMuted | MEvent::kUserFlag), 0u);
}

TEST(MFolderTrack, RemovableAndDuplicableOnlyWhenEveryTrackInsideIs)
{
    Project project;
    MFolderTrack* folder = project.addFolder(nullptr);
    MFolderTrack* nested = project.addFolder(folder->getTrackList());
    MTrackEvent* deeper = project.addTrack(nested->getTrackList());
    EXPECT_TRUE(folder->isTrackRemovable());
    EXPECT_TRUE(folder->isDuplicable());
    deeper->setRemovable(false);
    EXPECT_FALSE(folder->isTrackRemovable());
    deeper->setRecordable(false);
    EXPECT_FALSE(folder->isDuplicable());
}

TEST(MFolderTrack, FindObjectsOpensAClosedFolderOnlyWhenSomethingWasFound)
{
    const struct
    {
        bool expandOnFind;
        bool wantInside;
        bool wantNested;
        int32 found;
        bool open;
    } cases[] = {
        {true, true, false, 1, true},
        {true, false, false, 0, false},
        {false, true, false, 1, false},
        {true, false, true, 1, true},
    };
    for (const auto& item : cases)
    {
        Project project;
        MFolderTrack* folder = project.addFolder(nullptr);
        MTrackEvent* inside = project.addTrack(folder->getTrackList());
        TimedEvent* part = Project::addPart(inside, 0.0, 1.0);
        MFolderTrack* nested = project.addFolder(folder->getTrackList());
        MTrackEvent* deeper = project.addTrack(nested->getTrackList());
        TimedEvent* deepPart = Project::addPart(deeper, 2.0, 3.0);
        auto* stranger = new TimedEvent(5.0, 1.0);
        folder->setExpanded(false, true);
        nested->setExpanded(false, true);

        CmLinkedList wanted, result;
        wanted.add(stranger);
        if (item.wantInside) wanted.add(part);
        if (item.wantNested) wanted.add(deepPart);
        FMessage message("Find Objects");
        message.setObject("To Find", &wanted, 0);
        message.setObject("Result", &result, 0);
        message.setInt("Expand On Find", item.expandOnFind ? 1 : 0);
        EXPECT_TRUE(folder->notify(message));
        EXPECT_EQ(result.count(), item.found);
        EXPECT_EQ(folder->isExpanded(), item.open);
        if (item.wantNested)
        {
            EXPECT_EQ(result.at(0), deepPart);
        }
        if (item.wantInside)
        {
            EXPECT_EQ(result.at(0), part);
        }
        stranger->releaseRef();
    }

    // Without both containers: handled, nothing done.
    Project project;
    MFolderTrack* folder = project.addFolder(nullptr);
    folder->setExpanded(false, true);
    FMessage message("Find Objects");
    EXPECT_TRUE(folder->notify(message));
    EXPECT_FALSE(folder->isExpanded());
}

TEST(MFolderTrack, SelectNoneDeselectsThePartsOfTheTracksInside)
{
    Project project;
    MFolderTrack* folder = project.addFolder(nullptr);
    MTrackEvent* inside = project.addTrack(folder->getTrackList());
    MFolderTrack* nested = project.addFolder(folder->getTrackList());
    MTrackEvent* deeper = project.addTrack(nested->getTrackList());
    std::vector<TimedEvent*> parts{Project::addPart(inside, 0.0, 1.0), Project::addPart(deeper, 1.0, 2.0)};
    for (TimedEvent* part : parts)
        part->setSelected(true);
    FMessage message("Select None");
    EXPECT_TRUE(folder->notify(message));
    for (TimedEvent* part : parts)
        EXPECT_FALSE(part->isSelected());
}

TEST(MFolderTrack, TheNestingDepthCountsFoldersAndAutomationNodes)
{
    Project project;
    MTrackEvent* top = project.addTrack(nullptr);
    MFolderTrack* folder = project.addFolder(nullptr);
    MTrackEvent* inside = project.addTrack(folder->getTrackList());
    MFolderTrack* nested = project.addFolder(folder->getTrackList());
    MTrackEvent* deeper = project.addTrack(nested->getTrackList());
    auto* automation = new MAutomationNode(u"Automation");
    inside->setAutomationNode(automation);
    automation->releaseRef();
    auto* lane = new MAutomationTrackEvent;
    ModelTesting::Tree::insert(automation, lane);

    const struct
    {
        MEvent* track;
        int32 depth;
    } cases[] = {{top, 0}, {folder, 0}, {inside, 1}, {nested, 1}, {deeper, 2}, {lane, 2}};
    for (const auto& item : cases)
        EXPECT_EQ(MFolderTrack::getNestingDepth(item.track), item.depth) << item.depth;
    EXPECT_EQ(MFolderTrack::getNestingDepth(nullptr), 0);
}

TEST(MFolderTrack, TheDomainGoesDownToTheTracksInside)
{
    Project project;
    MFolderTrack* folder = project.addFolder(nullptr);
    MTrackEvent* inside = project.addTrack(folder->getTrackList());
    MFolderTrack* nested = project.addFolder(folder->getTrackList());
    MTrackEvent* deeper = project.addTrack(nested->getTrackList());
    const TTimeDomain musical(nullptr, nullptr);
    ASSERT_TRUE(musical.isMusical());
    folder->setDomain(musical);
    for (MEvent* track :
         {static_cast<MEvent*>(folder), static_cast<MEvent*>(inside), static_cast<MEvent*>(deeper)})
        EXPECT_TRUE(track->getDomain().isMusical());
}

TEST(MFolderTrackConstructor, AcceptsOnlyFolderDataEventsAndMakesAFolder)
{
    Project project;
    MFolderTrackConstructor constructor;
    auto* range = new MFolderDataEvent;
    auto* part = new TimedEvent(0.0, 1.0);
    EXPECT_TRUE(constructor.accepts(range, project.root));
    EXPECT_FALSE(constructor.accepts(part, project.root));
    EXPECT_FALSE(constructor.accepts(nullptr, project.root));
    MTrackEvent* made = constructor.create(range, project.root);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("MFolderTrack"));
    EXPECT_EQ(m5folderName(made), u"Folder");
    made->releaseRef();
    part->releaseRef();
    range->releaseRef();
}

TEST(MFolderTrackConstructor, StartUpRegistersTheConstructorAndTheTrackClass)
{
    FInitializer::runAll();
    Project project;
    auto* range = new MFolderDataEvent;
    MTrackEvent* made = MTrackEventConstructorArray::instance().create(range, project.root);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("MFolderTrack"));
    made->releaseRef();
    range->releaseRef();

    FComponentRegistry* registry = FComponentRegistry::instance();
    ASSERT_NE(registry, nullptr);
    FComponentDescription* description = registry->findDescription("Track Class", "Folder");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->getCardinality(), 2147483647);
    CmObject* folder =
        registry->createComponent(static_cast<CmObject*>(project.root), "Track Class", "Folder");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isA("MFolderTrack"));
    EXPECT_EQ(m5folderName(static_cast<MEvent*>(folder)), u"Folder");
    EXPECT_EQ(static_cast<MEvent*>(folder)->getChildRoot(), project.root);
    folder->releaseRef();
    CmObject* rootless = registry->createComponent(nullptr, "Track Class", "Folder");
    ASSERT_NE(rootless, nullptr);
    EXPECT_EQ(static_cast<MEvent*>(rootless)->getChildRoot(), nullptr);
    rootless->releaseRef();
}

TEST(MFolderTrack, TheSoloManagerKnowsAFolderFromAttachingToDetaching)
{
    Project project;
    MFolderTrack* folder = project.addFolder(nullptr);
    PSoloManager& manager = PSoloManager::instance();
    EXPECT_FALSE(manager.isRegistered(folder));
    folder->refreshContent();
    EXPECT_TRUE(manager.isRegistered(folder));
    folder->invalidateContexts();
    EXPECT_FALSE(manager.isRegistered(folder));

    // One that goes while attached leaves the manager too.
    auto* gone = new MFolderTrack(project.root, u"Gone");
    gone->refreshContent();
    ASSERT_TRUE(manager.isRegistered(gone));
    const PSoloHandler* handler = gone;
    gone->releaseRef();
    EXPECT_FALSE(manager.isRegistered(handler));
}
