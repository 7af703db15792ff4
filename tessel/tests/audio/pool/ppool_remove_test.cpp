// Media leaving the pool: their files, the alert for those that stay, and the
// history, which keeps nothing that refers to a medium that went.

#include "audio/pool/ppool.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/falerthost.h"
#include "gui/application/gdocument.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/display.h"
#include "gui/tree/gtree.h"
#include "model/commands/mcommand.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Takes media out of a pool in the ways the program offers (discarding, the plug-in interface,
// emptying the trash, removing unused media, forgetting missing ones, deleting new files) and
// checks the tree, the disk, the alerts and the undo history after it. PoolRemoveTest sets up a
// pool, a history and a recorder for alerts; the later fixtures add folders, a second open project
// or a display to it. Alert logs and scripted answers are function statics shared by the tests, so
// SetUp clears them. The fixture holds a reference to the clips it makes, which lets tests ask
// about a medium after the pool has let it go.
std::vector<std::string>& shownAlerts()
{
    static std::vector<std::string> alerts;
    return alerts;
}

// Keeps the low byte of a character, which is right for ASCII texts only. Null gives an empty
// string.
std::string poolRemoveAscii(const char16* text)
{
    std::string out;
    for (const char16* c = text; c && *c; ++c)
        out.push_back(static_cast<char>(*c));
    return out;
}

// The buttons of each alert shown, "text|button1|button2".
std::vector<std::string>& shownButtons()
{
    static std::vector<std::string> buttons;
    return buttons;
}

// The answers the next alerts give, in order; 0 once used up.
std::deque<int32>& scriptedAnswers()
{
    static std::deque<int32> answers;
    return answers;
}

// Text and buttons go to two lists that grow together, so an index means the same alert in both.
// Missing texts are logged as empty. The answer 0 for an alert without a script stands for one
// closed without a button.
int32 recordAlert(const FAlertRequest& request)
{
    shownAlerts().push_back(poolRemoveAscii(request.text));
    shownButtons().push_back(poolRemoveAscii(request.button1) + "|" + poolRemoveAscii(request.button2));
    if (scriptedAnswers().empty()) return 0;
    const int32 answer = scriptedAnswers().front();
    scriptedAnswers().pop_front();
    return answer;
}

// Changes one node, as far as the history can tell.
class TouchCommand : public MCommand
{
public:
    // Holds the node as a plain pointer without a reference; the test has to keep the medium alive
    // while the history has the command.
    explicit TouchCommand(MDataNode* node) : node(node) {}
    CmObject* clone() const override { return new TouchCommand(*this); }
    // Reporting the node is all this command does: it is how the pool can find out that an action
    // refers to a medium. Callers may pass null for a container they do not need.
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
    // Names the track as the node and the event apart from it, never the medium itself. The tie to
    // a removed medium can therefore be found through the event alone.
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
        shownButtons().clear();
        scriptedAnswers().clear();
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
    // Media references go first, then the root and its pool, and the history after them, so that
    // it is still there while the pool is taken down. The former alert presenter comes back last.
    void TearDown() override
    {
        for (CmObject* medium : made)
            medium->releaseRef();
        root->releaseRef();
        history->releaseRef();
        UAlert::setPresenter(previousAlert);
    }
    // Writes a small real file, since the tests look at the disk to see whether it was deleted.
    // Writing to an existing name replaces that file.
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
        // Needs at least one command, as front() on an empty vector is undefined. One command is
        // attached as it is; two or more go into a macro first, in the order given. The returned
        // action is a plain pointer that lives as long as the history keeps it.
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
        // Both creator's references are dropped, the command's after the action has it and the
        // action's after the history has it.
        command->releaseRef();
        history->addAction(action);
        action->releaseRef();
        return action;
    }
    // Compares pointers and does not look into the medium, so it also works for one that has left
    // the pool.
    bool inPool(PMediaDescriptor* medium) const
    {
        const std::vector<PMediaDescriptor*> media = pool->getMedia();
        for (PMediaDescriptor* each : media)
            if (each == medium) return true;
        return false;
    }
    // Passes a list of one that takes no reference. The result does not say whether the medium
    // went: for a clip whose file another one shares it is true, and the clip stays. Ask inPool()
    // for that.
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
    // The first clip on the file has number 0 and the second 1, which shows that the pool knows
    // they share it.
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
    // Drops the alert from the first attempt, so that the check at the end speaks for the last
    // discard alone.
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
    // The file goes behind the pool's back. Deleting a medium must treat an absent file as done
    // rather than as one that could not be deleted.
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
    // Cleared after both inserts, so the mark found later comes from the discard.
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
    // Built by hand because record() makes a macro only from two or more commands; given one, it
    // passes this macro on unchanged.
    auto* single = new MMacroCommand;
    single->add(new TouchCommand(removed));
    record({single});
    GAction* mixed = record({new TouchCommand(removed), new TouchCommand(kept)});

    EXPECT_TRUE(discard(removed, false));

    std::vector<GAction*> left;
    while (GAction* top = history->getUndoAction())
    {
        left.push_back(top);
        // The history's reference may be the last one, so the action is retained before it is
        // removed and released at the end of the test. The walk goes from the newest to the
        // oldest, which puts `mixed` at index 0 and `unrelated` at 1.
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

    // Unlike discard(), the interface reports that the medium stayed. The unnamed clip on
    // shared.wav keeps the file in use, and removing always tries to delete the file here.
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
    // The track is put under no root, so the event to remove is reached through the medium's list
    // of users, which the check below makes sure of.
    auto* track = new MListNode(u"track");
    auto* playing = new MAudioEvent(removed);
    auto* other = new MAudioEvent(kept);
    other->setStart(8.0);
    // The track owns its events.
    ASSERT_TRUE(track->insertEvent(playing));
    ASSERT_TRUE(track->insertEvent(other));
    ASSERT_TRUE(removed->getUsers().containsIdentical(playing));
    // Three steps: an edit of the event that will go, an edit of the other one, and a macro of
    // both. Discarding must drop the first, keep the second and cut the macro from two commands to
    // one.
    record({new EventCommand(track, playing)});
    GAction* otherEdit = record({new EventCommand(track, other)});
    GAction* mixed = record({new EventCommand(track, playing), new EventCommand(track, other)});

    EXPECT_TRUE(discard(removed, false));

    // The event left the track together with its medium, although the discard was told nothing of
    // events.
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
    // Released before TearDown lets go of the clips, since its event still plays one of them.
    track->releaseRef();
}

TEST_F(PoolRemoveTest, EmptyingTheTrashDeletesItsMediaAndRemovesWhatIsLeft)
{
    const std::string trashed = file("trashed.wav");
    PAudioClip* inTrash = clip(trashed);
    PAudioClip* kept = clip(file("kept.wav"));
    ASSERT_TRUE(pool->moveEntryToTrash(inTrash));
    GTreeEntry* trash = pool->getTrashFolder();
    // An entry without a medium. Deleting the trashed media alone would leave it behind, so
    // emptying needs a step of its own for what remains.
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
    // The command is on a medium outside the trash. Its action is gone afterwards all the same,
    // which shows that emptying clears the main processor as a whole and not just the edits of the
    // media deleted.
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
    // The combined processor goes before the one it was given as its target.
    combined->releaseRef();
    main->releaseRef();
}

TEST_F(PoolRemoveTest, EmptyingAnEmptyTrashLeavesTheHistoryAlone)
{
    // The same setup as for a filled trash, but with nothing to remove the undo steps must
    // survive: clearing them would cost the user work for no gain.
    record({new TouchCommand(clip(file("kept.wav")))});
    auto* combined = new GCombinedActionProcessor;
    combined->addProcessor(history);
    combined->setTarget(history);
    EXPECT_TRUE(pool->emptyTrash(combined, true, true));
    EXPECT_NE(history->getUndoAction(), nullptr);
    combined->releaseRef();
}

namespace
{

// A pool with a medium an event plays, unused media in "Audio", in a folder
// of the user's, directly in the trash and in a folder inside the trash.
class PoolUnusedMediaTest : public PoolRemoveTest
{
protected:
    // clip() puts a new medium into "Audio", so the others are moved on from there: one to the
    // user's folder, one straight into the trash and one into a folder inside it. The event on
    // `used` is what makes that clip count as used. That makes five media in all.
    void SetUp() override
    {
        PoolRemoveTest::SetUp();
        GTree* tree = pool->getMediaTree();
        takes = tree->addEntry(pool->getAudioFolderEntry(), u"Takes", -1);
        old = tree->addEntry(pool->getTrashFolder(), u"Old", -1);
        ASSERT_NE(takes, nullptr);
        ASSERT_NE(old, nullptr);
        used = clip(file("used.wav"));
        loose = clip(file("loose.wav"));
        foldered = clip(file("foldered.wav"));
        ASSERT_TRUE(tree->moveEntry(tree->findEntryByObject(foldered), takes));
        trashed = clip(file("trashed.wav"));
        ASSERT_TRUE(pool->moveEntryToTrash(trashed));
        deepTrashed = clip(file("deep.wav"));
        ASSERT_TRUE(tree->moveEntry(tree->findEntryByObject(deepTrashed), old));
        track = new MListNode(u"track");
        ASSERT_TRUE(track->insertEvent(new MAudioEvent(used)));
    }
    // The track owns the event on `used`, so it is released before the base class drops the clips
    // and the pool.
    void TearDown() override
    {
        track->releaseRef();
        PoolRemoveTest::TearDown();
    }
    GTreeEntry* folderOf(PMediaDescriptor* medium) const { return pool->getMediumFolder(medium); }

    GTreeEntry* takes = nullptr;
    GTreeEntry* old = nullptr;
    PAudioClip* used = nullptr;
    PAudioClip* loose = nullptr;
    PAudioClip* foldered = nullptr;
    PAudioClip* trashed = nullptr;
    PAudioClip* deepTrashed = nullptr;
    MListNode* track = nullptr;
};

} // namespace

TEST_F(PoolUnusedMediaTest, TrashingUnusedMediaIsOneStepThatUndoPutsBackAndRedoRepeats)
{
    GTreeEntry* audio = pool->getAudioFolderEntry();
    GTreeEntry* trash = pool->getTrashFolder();
    // The flags are trash instead of remove, and leave what is already in the trash alone.
    EXPECT_TRUE(pool->removeUnusedMedia(history, true, false));

    // Two media move, `loose` and `foldered`, yet the user gets one step to undo.
    EXPECT_EQ(history->countUndo(), 1);
    GAction* step = history->getUndoAction();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(std::u16string(step->getDescription().text16()), u"Trash Unused Media");
    EXPECT_EQ(folderOf(loose), trash);
    EXPECT_EQ(folderOf(foldered), trash);
    EXPECT_EQ(folderOf(used), audio) << "an event plays it";
    EXPECT_EQ(folderOf(deepTrashed), old) << "what lies in the trash stays where it is";

    ASSERT_TRUE(history->undo());
    // `loose` came from "Audio" and `foldered` from "Takes", so the step has to remember a folder
    // for each medium and not one for all.
    EXPECT_EQ(folderOf(loose), audio);
    EXPECT_EQ(folderOf(foldered), takes) << "undo takes each medium back to its own folder";
    EXPECT_EQ(folderOf(trashed), trash);

    ASSERT_TRUE(history->redo());
    EXPECT_EQ(folderOf(loose), trash);
    EXPECT_EQ(folderOf(foldered), trash);
    EXPECT_EQ(pool->countMedia(), 5) << "trashing removes nothing";
}

TEST_F(PoolUnusedMediaTest, WithEveryMediumPlayedTheHistoryGetsNoStep)
{
    // This leaves just the two media in the trash unplayed. Trashing does not count them as work,
    // so no empty step may be recorded.
    for (PAudioClip* medium : {loose, foldered})
        ASSERT_TRUE(track->insertEvent(new MAudioEvent(medium)));
    EXPECT_TRUE(pool->removeUnusedMedia(history, true, false));
    EXPECT_EQ(history->countUndo(), 0);
    EXPECT_EQ(folderOf(loose), pool->getAudioFolderEntry());
}

namespace
{

struct PoolUnusedCase
{
    const char* name;
    // False passes null: media are then removed or moved without a step, and the history keeps its
    // edits, even those of media that went.
    bool withHistory;
    bool toTrash;
    // Has an effect only when media are removed. Together with toTrash it changes nothing, or
    // media would be deleted that the user merely wanted to put aside.
    bool includeTrash;
    // Whether the unused media outside the trash, and those in it, stay in the pool.
    bool outsideStay;
    bool trashStays;
};

class PoolUnusedRuleTest : public PoolUnusedMediaTest, public testing::WithParamInterface<PoolUnusedCase>
{
};

} // namespace

// Covers the ways without a new undo step; trashing with a history has its own test. Two edits are
// recorded, one on a medium that may go and one on the played one. After "RemoveLeavingTheTrash"
// one edit is left, as the one on `loose` went with it; the other cases leave both.
TEST_P(PoolUnusedRuleTest, WithoutAnUndoableStepTheTrashRuleDecidesWhatGoes)
{
    const PoolUnusedCase& each = GetParam();
    record({new TouchCommand(loose)});
    record({new TouchCommand(used)});
    EXPECT_TRUE(pool->removeUnusedMedia(each.withHistory ? history : nullptr, each.toTrash, each.includeTrash));
    EXPECT_TRUE(inPool(used));
    EXPECT_EQ(folderOf(used), pool->getAudioFolderEntry());
    EXPECT_EQ(inPool(loose), each.outsideStay);
    EXPECT_EQ(inPool(foldered), each.outsideStay);
    EXPECT_EQ(inPool(trashed), each.trashStays);
    EXPECT_EQ(inPool(deepTrashed), each.trashStays);
    if (each.toTrash)
    {
        // Trashed media land in the trash itself, while one that already lay in a folder there is
        // not pulled out of it.
        EXPECT_EQ(folderOf(loose), pool->getTrashFolder());
        EXPECT_EQ(folderOf(deepTrashed), old);
    }
    else
        EXPECT_EQ(loose->getPool(), nullptr);
    // Removing with a history takes the edits of the removed media out of it.
    EXPECT_EQ(history->countUndo(), each.withHistory && !each.toTrash ? 1 : 2);
    EXPECT_TRUE(pool->isModified());
}

// The cases differ in who goes: "CleanUp" removes all four unused media, "RemoveLeavingTheTrash"
// just the two outside, and the two trashing cases remove none.
INSTANTIATE_TEST_SUITE_P(
    Rules, PoolUnusedRuleTest,
    testing::Values(PoolUnusedCase{"CleanUp", false, false, true, false, false},
                    PoolUnusedCase{"RemoveLeavingTheTrash", true, false, false, false, true},
                    PoolUnusedCase{"ToTheTrashWithoutUndo", false, true, false, true, true},
                    PoolUnusedCase{"ToTheTrashNeverEmptiesIt", false, true, true, true, true}),
    [](const testing::TestParamInfo<PoolUnusedCase>& info) { return std::string(info.param.name); });

namespace
{

// Compared with the shown alert character by character, line break included, so a change of
// wording in the program has to be made here too.
const char* const kRecordedQuestion =
    "You have recorded new files since the last time you saved the project.\nDo you want to delete these?";
const char* const kCreatedQuestion =
    "You have created new files since the last time you saved the project.\nDo you want to delete these?";

// A second open project whose pool plays a file of the first.
class PoolNewFilesTest : public PoolRemoveTest
{
protected:
    // Both roots join the project, because that is how the first pool can learn that another open
    // pool plays shared.wav. The five clips stand for the possible fates: recorded, made by the
    // program, recorded but shared, recorded but saved, and plain.
    void SetUp() override
    {
        PoolRemoveTest::SetUp();
        ASSERT_TRUE(MProject::instance()->addRoot(root));
        otherRoot = new MRoot(&otherDocument);
        ASSERT_TRUE(MProject::instance()->addRoot(otherRoot));
        taken = file("take.wav");
        createdFile = file("made.wav");
        shared = file("shared.wav");
        saved = file("saved.wav");
        plain = file("plain.wav");
        clip(taken)->setMediaFlags(PMediaDescriptor::kMediaRecorded);
        clip(createdFile)->setMediaFlags(PMediaDescriptor::kMediaMarked);
        clip(shared)->setMediaFlags(PMediaDescriptor::kMediaRecorded);
        PAudioClip* stored = clip(saved);
        stored->setMediaFlags(PMediaDescriptor::kMediaRecorded);
        FAttributes written;
        // Writing the attributes is what turns the clip into a saved one. Its recorded flag stays,
        // so without this call its file would be among the new ones.
        ASSERT_TRUE(stored->storeAttributes(written)) << "a recording the project file holds";
        clip(plain);
        auto* theirs = new PAudioClip;
        auto* path = new FNPath(FNPath::fromNative(shared, FPath::kFile));
        theirs->setPath(path);
        path->releaseRef();
        // The other pool is left as the holder of this clip, since its creator's reference is
        // released right after.
        PPool::of(otherRoot)->insertMedium(theirs);
        theirs->releaseRef();
    }
    // Both roots leave the project, which is shared by all tests, before they are released. The
    // first root is released by the base class.
    void TearDown() override
    {
        MProject::instance()->removeRoot(otherRoot);
        MProject::instance()->removeRoot(root);
        otherRoot->releaseRef();
        PoolRemoveTest::TearDown();
    }
    static bool exists(const std::string& native) { return std::filesystem::exists(native); }

    GDocument otherDocument;
    MRoot* otherRoot = nullptr;
    std::string taken, createdFile, shared, saved, plain;
};

// An answer of 1 is "Delete" and 2 is "No"; 0 is an alert closed without a choice. Answers are
// used in the order of the questions, recordings first and created files second.
struct PoolNewFilesCase
{
    const char* name;
    bool askUser;
    std::vector<int32> answers;
    std::vector<std::string> questions;
    bool takeGoes;
    bool madeGoes;
};

class PoolNewFilesRuleTest : public PoolNewFilesTest, public testing::WithParamInterface<PoolNewFilesCase>
{
};

} // namespace

TEST_P(PoolNewFilesRuleTest, OnlyTheNewFilesOfTheKindsAgreedToGo)
{
    const PoolNewFilesCase& each = GetParam();
    scriptedAnswers().assign(each.answers.begin(), each.answers.end());
    pool->deleteNewFiles(each.askUser);
    // The whole list is compared, so an extra question, a missing one or a changed order fails as
    // well.
    EXPECT_EQ(shownAlerts(), each.questions);
    for (const std::string& buttons : shownButtons())
        EXPECT_EQ(buttons, "Delete|No");
    // The two must differ: a file that is to go must not exist, and one that is to stay must.
    EXPECT_NE(exists(taken), each.takeGoes);
    EXPECT_NE(exists(createdFile), each.madeGoes);
    EXPECT_TRUE(exists(shared)) << "another open project plays it";
    EXPECT_TRUE(exists(saved)) << "the project file holds it";
    EXPECT_TRUE(exists(plain)) << "neither recorded nor made by the program";
    // Deleting new files works on the disk alone, unlike discarding, so all five media remain in
    // the pool, even those whose files went.
    EXPECT_EQ(pool->countMedia(), 5) << "the media stay until the pool goes";
}

// "AlertClosed" shows that nothing but an explicit 1 deletes, while "WithoutAsking" deletes both
// kinds with no alert at all.
INSTANTIATE_TEST_SUITE_P(
    Answers, PoolNewFilesRuleTest,
    testing::Values(PoolNewFilesCase{"DeleteBoth", true, {1, 1}, {kRecordedQuestion, kCreatedQuestion}, true, true},
                    PoolNewFilesCase{"KeepTheRecordings", true, {2, 1}, {kRecordedQuestion, kCreatedQuestion}, false,
                                     true},
                    PoolNewFilesCase{"KeepTheCreated", true, {1, 2}, {kRecordedQuestion, kCreatedQuestion}, true,
                                     false},
                    PoolNewFilesCase{"AlertClosed", true, {0, 0}, {kRecordedQuestion, kCreatedQuestion}, false,
                                     false},
                    PoolNewFilesCase{"WithoutAsking", false, {}, {}, true, true}),
    [](const testing::TestParamInfo<PoolNewFilesCase>& info) { return std::string(info.param.name); });

TEST_F(PoolNewFilesTest, OnlyTheQuestionsOfKindsPresentAreAskedAndGoneFilesAreNone)
{
    // The clip is still marked as made by the program, but a file that is no longer there gives no
    // reason to ask.
    std::filesystem::remove(createdFile);
    scriptedAnswers().assign({1});
    pool->deleteNewFiles(true);
    EXPECT_EQ(shownAlerts(), std::vector<std::string>{kRecordedQuestion}) << "nothing created is left to delete";
    EXPECT_FALSE(exists(taken));

    shownAlerts().clear();
    // take.wav went in the first call, and the shared and the saved recording never count, so
    // neither question has a file left.
    pool->deleteNewFiles(true);
    EXPECT_TRUE(shownAlerts().empty()) << "a second close asks nothing about files already gone";
}

TEST_F(PoolNewFilesTest, DeletingAMediumLeavesAFileAnotherOpenProjectPlays)
{
    // Finds this pool's clip on shared.wav by comparing paths with the other pool's single medium,
    // so it does not depend on the order in which SetUp made the clips.
    PMediaDescriptor* mine = nullptr;
    for (PMediaDescriptor* medium : pool->getMedia())
        if (medium->getPath() && medium->getPath()->isEqual(PPool::of(otherRoot)->getMedia()[0]->getPath()))
            mine = medium;
    ASSERT_NE(mine, nullptr);
    // The same rule as for two media in one pool: the file is in use elsewhere, so it stays, its
    // medium stays with it, and one alert tells the user.
    EXPECT_TRUE(discard(mine, true));
    EXPECT_TRUE(exists(shared));
    EXPECT_TRUE(inPool(mine));
    EXPECT_EQ(shownAlerts(), std::vector<std::string>{kNotDeleted});
}

TEST_F(PoolRemoveTest, ForgettingMissingMediaChecksAgainAndKeepsAFileThatCameBack)
{
    const std::string goneFile = file("gone.wav");
    const std::string backFile = file("back.wav");
    PAudioClip* gone = clip(goneFile);
    PAudioClip* back = clip(backFile);
    PAudioClip* present = clip(file("present.wav"));
    PAudioClip* neverChecked = clip(file("unchecked.wav"));
    std::filesystem::remove(goneFile);
    std::filesystem::remove(backFile);
    // These checks fix the kept answers before the disk changes: `gone` and `back` are known as
    // missing and `present` as there. `neverChecked` gets no check, so it has no fresh answer to
    // rely on.
    EXPECT_FALSE(gone->checkAvailability());
    EXPECT_FALSE(back->checkAvailability());
    EXPECT_TRUE(present->checkAvailability());
    // Now the kept answer for `back` is wrong. Forgetting media by that answer alone would lose a
    // clip whose file exists, so the pool has to check once more.
    std::ofstream(backFile) << "frames";
    std::filesystem::remove(temp.at("unchecked.wav"));
    record({new TouchCommand(gone)});
    GAction* kept = record({new TouchCommand(back)});

    EXPECT_TRUE(pool->forgetMissingMedia(history));
    EXPECT_FALSE(inPool(gone));
    EXPECT_FALSE(inPool(neverChecked)) << "checked for the first time, and missing";
    EXPECT_TRUE(inPool(back)) << "its file came back since the last check";
    EXPECT_TRUE(inPool(present));
    EXPECT_EQ(history->getUndoAction(), kept);
    EXPECT_EQ(history->countUndo(), 1) << "the edit of the forgotten medium went";

    // The result tells whether a medium went; with two gone in the first call, the second finds
    // none.
    EXPECT_FALSE(pool->forgetMissingMedia(history)) << "nothing missing any more";
}

TEST_F(PoolRemoveTest, CheckingAllMediaRenewsTheirAnswersAndGivesStrayMediaThePool)
{
    const std::string goneFile = file("gone.wav");
    PAudioClip* going = clip(goneFile);
    PAudioClip* stray = clip(file("stray.wav"));
    ASSERT_TRUE(going->isAvailableCached());
    std::filesystem::remove(goneFile);
    // Leaves the clip in the tree but without its pool, the state that the check has to repair.
    stray->setPool(nullptr);
    EXPECT_TRUE(going->isAvailableCached()) << "the kept answer, until a check";

    EXPECT_TRUE(pool->checkAllMedia());
    EXPECT_FALSE(going->isAvailableCached());
    EXPECT_EQ(stray->getPool(), pool);
}

namespace
{

// Counts the messages it hears.
class PoolHearingMedium : public PMediaDescriptor
{
public:
    // Does not pass the message on; the names pile up, so hearing a message twice would show as
    // two entries.
    bool notify(FMessage& message) override
    {
        heard.push_back(message.getName());
        return true;
    }
    std::vector<std::string> heard;
};

} // namespace

TEST_F(PoolRemoveTest, TheRootOfTheMediaFollowsThePoolsAndEveryMediumHearsAMessageOnce)
{
    PAudioClip* first = clip(file("first.wav"));
    auto* hearing = new PoolHearingMedium;
    pool->insertMedium(hearing);
    // From here on the medium lies in the trash, so the root and the message have to reach more
    // than the "Audio" folder.
    ASSERT_TRUE(pool->moveEntryToTrash(hearing)) << "the trash's media too";
    GDocument otherDocument;
    auto* other = new MRoot(&otherDocument);

    pool->setRootOfMedia(other);
    EXPECT_EQ(pool->getRoot(), other);
    EXPECT_EQ(first->getRoot(), other);
    EXPECT_EQ(hearing->getRoot(), other);
    // With no root the media must not keep a pointer to the old one, so null has to reach them as
    // well.
    pool->setRootOfMedia(nullptr);
    EXPECT_EQ(first->getRoot(), nullptr);
    EXPECT_EQ(hearing->getRoot(), nullptr);
    // The root takes the pool back as it does on loading.
    pool->setRoot(root);
    EXPECT_EQ(first->getRoot(), root);

    FMessage message("MediaChanged");
    pool->notifyMedia(message);
    EXPECT_EQ(hearing->heard, std::vector<std::string>{"MediaChanged"});
    // This medium is not in the fixture's list, so the test releases it itself. The second root
    // goes before the document it was built on leaves its scope.
    hearing->releaseRef();
    other->releaseRef();
}

namespace
{

// What the program shows while a medium deletes its file.
struct PoolDeleteSeen
{
    bool dialog = false;
    bool titled = false;
    std::string info;
    // Stays at -1 when no dialog is up, a value that none of the expected steps from 1 on can be
    // mistaken for.
    int32 progress = -1;
};

class PoolWatchedMedium : public PAudioClip
{
public:
    explicit PoolWatchedMedium(std::vector<PoolDeleteSeen>& seen) : seen(seen) {}
    // Deletes nothing and reports success, so no real files are needed and the pool goes on to
    // remove the medium. It notes what is on the screen at that moment, because the dialog is
    // closed again when discardMedia returns.
    bool deleteFile() override
    {
        PoolDeleteSeen now;
        if (auto* shown = dynamic_cast<UProgressDialog*>(UController::instance().getExclusiveWindow()))
        {
            now.dialog = true;
            now.titled = shown->hasTitle(u"Deleting Files...");
            Veltraxon::String text;
            shown->getDialogController()->toStringOf(UProcessDialogController::kInfoTag, text);
            text.toMultiByte(65001);
            // The text may be null, and building a std::string from null is undefined.
            now.info = text.text8() ? text.text8() : "";
            now.progress = shown->getProgress();
        }
        seen.push_back(now);
        return true;
    }

private:
    std::vector<PoolDeleteSeen>& seen;
};

class PoolDeleteProgressTest : public PoolRemoveTest, public testing::WithParamInterface<int32>
{
protected:
    void SetUp() override
    {
        PoolRemoveTest::SetUp();
        UPlatformDisplay::set(&display);
    }
    // The display is a member of this fixture and is unset after the base class has taken down the
    // pool, so it is there for as long as the pool is.
    void TearDown() override
    {
        PoolRemoveTest::TearDown();
        UPlatformDisplay::set(nullptr);
    }
    Platform::HeadlessDisplay display;
};

} // namespace

TEST_P(PoolDeleteProgressTest, OnlyMoreThanAHundredMediaShowTheDeletingProgress)
{
    // The limit lies between 100 and 101. Every medium gets a path of its own, since media that
    // shared a file would stay in the pool.
    const int32 count = GetParam();
    std::vector<PoolDeleteSeen> seen;
    CmLinkedList media;
    media.ownership = 0;
    for (int32 i = 0; i < count; ++i)
    {
        auto* medium = new PoolWatchedMedium(seen);
        auto* path = new FNPath(FNPath::fromNative(temp.at("take " + std::to_string(i) + ".wav"), FPath::kFile));
        medium->setPath(path);
        path->releaseRef();
        pool->insertMedium(medium);
        made.push_back(medium);
        media.append(medium);
    }
    EXPECT_TRUE(pool->discardMedia(history, media, true, true));
    // One entry for each medium proves that deleteFile ran exactly once for it, and lets the loop
    // below use the index as the order of deletion.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(pool->countMedia(), 0);
    EXPECT_EQ(UController::instance().getExclusiveWindow(), nullptr) << "no dialog is left open";
    const bool shown = count > 100;
    for (int32 i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].dialog, shown);
        if (!shown) continue;
        EXPECT_TRUE(seen[i].titled);
        EXPECT_EQ(seen[i].info, "Deleting Files...");
        // The step is counted before the file is deleted: with 101 media the first sees 1 and the
        // last sees 101.
        EXPECT_EQ(seen[i].progress, i + 1) << "one step a medium";
    }
}

// One medium, the largest number without a dialog, and the smallest with one.
INSTANTIATE_TEST_SUITE_P(Counts, PoolDeleteProgressTest, testing::Values(1, 100, 101),
                         [](const testing::TestParamInfo<int32>& info) { return std::to_string(info.param); });

// What the user does: places events through the application's history,
// deletes a medium as a plug-in or the pool window does, then runs Undo and
// Redo on that history as the Edit menu does.
TEST_F(PoolRemoveTest, UndoAfterDeletingAMediumNeverRefersToIt)
{
    // This history belongs to the whole program and not to the fixture, so it is cleared at both
    // ends: other tests' steps would spoil the counts, and later tests must not find commands on
    // this track.
    GActionProcessor* global = MCommand::getGlobalHistory();
    global->clear();
    PAudioClip* removed = clip(file("removed.wav"));
    PAudioClip* kept = clip(file("kept.wav"));
    auto* track = new MListNode(u"track");
    // The action keeps a reference of its own.
    auto insert = [track](MEvent* event)
    {
        auto* command = new MInsertCommand(event, track);
        const bool recorded = MCommand::execute(command, u"Insert", nullptr);
        command->releaseRef();
        return recorded;
    };
    ASSERT_TRUE(insert(new MAudioEvent(removed)));
    auto* keptEvent = new MAudioEvent(kept);
    keptEvent->setStart(8.0);
    // The test's own reference keeps the event alive for the comparison after Undo and Redo,
    // whoever else holds it by then.
    keptEvent->retain();
    ASSERT_TRUE(insert(keptEvent));
    ASSERT_EQ(track->count(), 2);
    ASSERT_EQ(global->countUndo(), 2);

    // No history is passed here, so the interface has to use the program's own one for the steps
    // of the deleted medium to go.
    EXPECT_EQ(pool->getMediaPool()->removeMedium(removed->getMedium()), Veltraxon::kResultOk);
    EXPECT_FALSE(std::filesystem::exists(temp.at("removed.wav")));
    ASSERT_EQ(track->count(), 1);
    EXPECT_EQ(global->countUndo(), 1) << "the insert of the event on the deleted medium went";

    ASSERT_TRUE(global->undo());
    EXPECT_EQ(track->count(), 0) << "Undo takes back the other insert";
    // Nothing lies below the step just undone, so a further Undo cannot bring back the event on
    // the deleted medium.
    EXPECT_EQ(global->getUndoAction(), nullptr);
    ASSERT_TRUE(global->redo());
    ASSERT_EQ(track->count(), 1);
    EXPECT_EQ(track->eventAt(0), keptEvent);
    EXPECT_EQ(removed->getUsers().count(), 0) << "no event, placed or kept for undo, plays it";
    // The commands refer to the track and its events, so they are dropped before the test releases
    // those.
    global->clear();
    keptEvent->releaseRef();
    track->releaseRef();
}
