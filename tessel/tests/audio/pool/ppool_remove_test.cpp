// Media leaving the pool: their files, the alert for those that stay, and the
// history, which keeps nothing that refers to a medium that went.

#include "audio/pool/ppool.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/notify/falerthost.h"
#include "gui/application/gdocument.h"
#include "gui/dialogs/ualert.h"
#include "gui/tree/gtree.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

std::vector<std::string>& shownAlerts()
{
    static std::vector<std::string> alerts;
    return alerts;
}

int32 recordAlert(const FAlertRequest& request)
{
    std::string text;
    for (const char16* c = request.text; c && *c; ++c)
        text.push_back(static_cast<char>(*c));
    shownAlerts().push_back(text);
    return 0;
}

// Changes one node, as far as the history can tell.
class TouchCommand : public MCommand
{
public:
    explicit TouchCommand(MDataNode* node) : node(node) {}
    CmObject* clone() const override { return new TouchCommand(*this); }
    void collectObjects(CmContainer* nodes, CmContainer* /*events*/) override
    {
        if (nodes && node) nodes->add(node);
    }

private:
    MDataNode* node;
};

// Changes one event of a track.
class EventCommand : public MCommand
{
public:
    EventCommand(MDataNode* track, MEvent* event) : track(track), event(event) {}
    CmObject* clone() const override { return new EventCommand(*this); }
    void collectObjects(CmContainer* nodes, CmContainer* events) override
    {
        if (nodes) nodes->add(track);
        if (events) events->add(event);
    }

private:
    MDataNode* track;
    MEvent* event;
};

const char* const kNotDeleted = "Error: Some files were not deleted!";

class PoolRemoveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        shownAlerts().clear();
        previousAlert = UAlert::setPresenter(&recordAlert);
        // Far apart, so that no recording is offered to unite with the one before.
        history->setClock([] {
            static int64 now = 0;
            return now += 10000;
        });
        ASSERT_FALSE(temp.at("").empty());
        root = new MRoot(&document);
        pool = PPool::of(root);
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override
    {
        for (CmObject* medium : made)
            medium->releaseRef();
        root->releaseRef();
        history->releaseRef();
        UAlert::setPresenter(previousAlert);
    }
    std::string file(const char* name)
    {
        const std::string native = temp.at(name);
        std::ofstream(native) << "frames";
        return native;
    }
    // A clip of the pool on the file.
    PAudioClip* clip(const std::string& native)
    {
        auto* made = new PAudioClip;
        auto* path = new FNPath(FNPath::fromNative(native, FPath::kFile));
        made->setPath(path);
        path->releaseRef();
        pool->assignHistoryNumber(made);
        pool->insertMedium(made);
        this->made.push_back(made);
        return made;
    }
    // Records an action whose command is `command` (or a macro of `commands`).
    GAction* record(std::vector<MCommand*> commands)
    {
        auto* action = new GAction("Edit", "Test");
        MCommand* command = commands.front();
        if (commands.size() > 1)
        {
            auto* macro = new MMacroCommand;
            for (MCommand* each : commands)
                macro->add(each);
            command = macro;
        }
        MCommand::attachToAction(command, action, u"Test", nullptr);
        action->setUndoable(true);
        command->releaseRef();
        history->addAction(action);
        action->releaseRef();
        return action;
    }
    bool inPool(PMediaDescriptor* medium) const
    {
        const std::vector<PMediaDescriptor*> media = pool->getMedia();
        for (PMediaDescriptor* each : media)
            if (each == medium) return true;
        return false;
    }
    bool discard(PMediaDescriptor* medium, bool deleteFiles)
    {
        CmLinkedList media;
        media.ownership = 0;
        media.append(medium);
        return pool->discardMedia(history, media, deleteFiles, true);
    }

    QuivraTesting::TempFolder temp{"poolremove"};
    GDocument document;
    MRoot* root = nullptr;
    PPool* pool = nullptr;
    GActionProcessor* history = new GActionProcessor;
    std::vector<CmObject*> made;
    UAlert::Presenter previousAlert = nullptr;
};

} // namespace

TEST_F(PoolRemoveTest, AFileAnotherMediumUsesStaysWithItsMediumAndIsReported)
{
    const std::string shared = file("take.wav");
    PAudioClip* first = clip(shared);
    PAudioClip* second = clip(shared);
    ASSERT_EQ(second->getHistoryNumber(), 1);

    EXPECT_TRUE(discard(second, true));
    EXPECT_TRUE(std::filesystem::exists(shared));
    EXPECT_TRUE(inPool(first));
    EXPECT_TRUE(inPool(second));
    ASSERT_EQ(shownAlerts().size(), 1u);
    EXPECT_EQ(shownAlerts()[0], kNotDeleted);

    // Once alone on its file the medium goes, file and all.
    EXPECT_TRUE(discard(second, false));
    EXPECT_TRUE(std::filesystem::exists(shared));
    shownAlerts().clear();
    EXPECT_TRUE(discard(first, true));
    EXPECT_FALSE(inPool(first));
    EXPECT_FALSE(std::filesystem::exists(shared));
    EXPECT_TRUE(shownAlerts().empty());
}

TEST_F(PoolRemoveTest, AMediumWhoseFileIsGoneIsRemovedWithoutError)
{
    const std::string gone = file("gone.wav");
    PAudioClip* medium = clip(gone);
    std::filesystem::remove(gone);
    EXPECT_TRUE(discard(medium, true));
    EXPECT_FALSE(inPool(medium));
    EXPECT_EQ(medium->getPool(), nullptr);
    EXPECT_TRUE(shownAlerts().empty());
}

TEST_F(PoolRemoveTest, WithoutDeletingFilesTheMediumLeavesAndItsFileStays)
{
    const std::string kept = file("kept.wav");
    const std::string other = file("other.wav");
    PAudioClip* medium = clip(kept);
    PAudioClip* stays = clip(other);
    pool->clearModified();
    EXPECT_TRUE(discard(medium, false));
    EXPECT_FALSE(inPool(medium));
    EXPECT_TRUE(inPool(stays));
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_TRUE(pool->isModified());
}

TEST_F(PoolRemoveTest, TheHistoryForgetsWhatReferredToTheRemovedMediumOnly)
{
    PAudioClip* removed = clip(file("removed.wav"));
    PAudioClip* kept = clip(file("kept.wav"));
    // Oldest first: on the removed medium alone, unrelated, a macro of one on
    // it, a macro of two of which one touches it.
    record({new TouchCommand(removed)});
    GAction* unrelated = record({new TouchCommand(kept)});
    auto* single = new MMacroCommand;
    single->add(new TouchCommand(removed));
    record({single});
    GAction* mixed = record({new TouchCommand(removed), new TouchCommand(kept)});

    EXPECT_TRUE(discard(removed, false));

    std::vector<GAction*> left;
    while (GAction* top = history->getUndoAction())
    {
        left.push_back(top);
        top->retain();
        history->removeAction(top);
    }
    ASSERT_EQ(left.size(), 2u) << "the action and the macro of one on the medium go whole";
    EXPECT_EQ(left[0], mixed);
    EXPECT_EQ(left[1], unrelated);
    auto* macro = dynamic_cast<MMacroCommand*>(mixed->getObject("Command"));
    ASSERT_NE(macro, nullptr);
    ASSERT_EQ(macro->countCommands(), 1) << "the macro keeps its other work";
    CmLinkedList nodes;
    macro->collectObjects(&nodes, nullptr);
    EXPECT_TRUE(nodes.containsIdentical(kept));
    EXPECT_FALSE(nodes.containsIdentical(removed));
    for (GAction* action : left)
        action->releaseRef();
}

TEST_F(PoolRemoveTest, ThePlugInFaceTellsWhetherTheMediumWent)
{
    const std::string shared = file("shared.wav");
    clip(shared);
    PAudioClip* twin = clip(shared);
    PAudioClip* alone = clip(file("alone.wav"));
    Veltraxon::IMediaPool2* face = pool->getMediaPool();
    ASSERT_NE(face, nullptr);

    EXPECT_EQ(face->removeMedium(twin->getMedium()), Veltraxon::kResultFalse) << "its file stayed, so did it";
    EXPECT_TRUE(inPool(twin));
    EXPECT_EQ(face->removeMedium(alone->getMedium()), Veltraxon::kResultOk);
    EXPECT_FALSE(inPool(alone));
    EXPECT_FALSE(std::filesystem::exists(temp.at("alone.wav")));
}

TEST_F(PoolRemoveTest, TheEventsThatPlayAMediumGoWithItAndUndoCannotBringThemBack)
{
    PAudioClip* removed = clip(file("removed.wav"));
    PAudioClip* kept = clip(file("kept.wav"));
    auto* track = new MListNode(u"track");
    auto* playing = new MAudioEvent(removed);
    auto* other = new MAudioEvent(kept);
    other->setStart(8.0);
    // The track owns its events.
    ASSERT_TRUE(track->insertEvent(playing));
    ASSERT_TRUE(track->insertEvent(other));
    ASSERT_TRUE(removed->getUsers().containsIdentical(playing));
    record({new EventCommand(track, playing)});
    GAction* otherEdit = record({new EventCommand(track, other)});
    GAction* mixed = record({new EventCommand(track, playing), new EventCommand(track, other)});

    EXPECT_TRUE(discard(removed, false));

    ASSERT_EQ(track->count(), 1);
    EXPECT_EQ(track->eventAt(0), other);
    EXPECT_EQ(history->getUndoAction(), mixed);
    auto* macro = dynamic_cast<MMacroCommand*>(mixed->getObject("Command"));
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->countCommands(), 1);
    history->removeAction(mixed);
    EXPECT_EQ(history->getUndoAction(), otherEdit) << "the edit of the event alone on the medium went";
    history->removeAction(otherEdit);
    EXPECT_EQ(history->getUndoAction(), nullptr);
    track->releaseRef();
}

TEST_F(PoolRemoveTest, EmptyingTheTrashDeletesItsMediaAndRemovesWhatIsLeft)
{
    const std::string trashed = file("trashed.wav");
    PAudioClip* inTrash = clip(trashed);
    PAudioClip* kept = clip(file("kept.wav"));
    ASSERT_TRUE(pool->moveEntryToTrash(inTrash));
    GTreeEntry* trash = pool->getTrashFolder();
    ASSERT_NE(pool->getMediaTree()->addEntry(trash, u"empty folder", -1), nullptr);

    // The main processor of a combined history holds an action that may
    // refer to the trash's entries.
    auto* main = new GActionProcessor;
    main->setClock([] {
        static int64 now = 0;
        return now += 10000;
    });
    auto* combined = new GCombinedActionProcessor;
    combined->addProcessor(main);
    combined->setTarget(main);
    auto* action = new GAction("Edit", "Test");
    auto* command = new TouchCommand(kept);
    MCommand::attachToAction(command, action, u"Test", nullptr);
    command->releaseRef();
    action->setUndoable(true);
    main->addAction(action);
    action->releaseRef();
    ASSERT_NE(main->getUndoAction(), nullptr);

    EXPECT_TRUE(pool->emptyTrash(combined, true, true));
    EXPECT_EQ(trash->countSubEntries(false), 0) << "the empty folder goes too";
    EXPECT_FALSE(inPool(inTrash));
    EXPECT_FALSE(std::filesystem::exists(trashed));
    EXPECT_TRUE(inPool(kept));
    EXPECT_EQ(main->getUndoAction(), nullptr);
    EXPECT_TRUE(shownAlerts().empty());
    combined->releaseRef();
    main->releaseRef();
}

TEST_F(PoolRemoveTest, EmptyingAnEmptyTrashLeavesTheHistoryAlone)
{
    record({new TouchCommand(clip(file("kept.wav")))});
    auto* combined = new GCombinedActionProcessor;
    combined->addProcessor(history);
    combined->setTarget(history);
    EXPECT_TRUE(pool->emptyTrash(combined, true, true));
    EXPECT_NE(history->getUndoAction(), nullptr);
    combined->releaseRef();
}
