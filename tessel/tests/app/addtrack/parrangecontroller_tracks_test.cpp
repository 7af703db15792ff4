// The project window adding and removing tracks on a project built in code:
// where new tracks go, what each way of adding makes, that every track is
// one undoable step that leaves it selected, the refusals, removing the
// selected tracks of one folder, and media handed to the event area.

#include "app/projectwindow/parrangecontroller.h"

#include "tessel/tests/app/addtrack/addtracktesting.h"
#include "tessel/tests/app/project/arrangementtesting.h"

#include "app/project/parrangement.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/pool/ppool.h"
#include "audio/tracks/maudiotrackevent.h"
#include "audio/tracks/mtracktemplates.h"
#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/messages/fmessage.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "editors/tracklist/ptracktemplatefile.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/files/ufileselector.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/automation/mautomationnode.h"
#include "model/commands/mcommand.h"
#include "model/commands/minserttrackcommand.h"
#include "model/contexts/mcontext.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mlistnode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tempo/mtransposetrackevent.h"
#include "testsupport/testsupport.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

using ArrangementTesting::shownAlerts;

// The studio's audio device, granting as many audio tracks as the test says.
class TracksAudioDevice : public ArrangementTesting::TestAudioDevice
{
public:
    int32 remainingChannels(int32 kind) override { return kind == 1 ? freeAudioTracks : 0; }
    int32 freeAudioTracks = 8;
};

// A channel that records the messages a track sends it and, as the mixer's
// channels do, tells its dependents that it goes.
class TracksChannel : public CmObject
{
public:
    ~TracksChannel() override { changed(2); }
    bool notify(FMessage& message) override
    {
        messages.push_back(message.getName() ? message.getName() : "");
        return true;
    }
    std::vector<std::string> messages;
};

// What the add-track dialog answers.
struct TracksDialog
{
    bool confirmed = true;
    std::string preset;
    bool emptyTrack = false;
    int32 runs = 0;
};

TracksDialog& tracksDialog()
{
    static TracksDialog dialog;
    return dialog;
}

bool tracksRunDialog(FPath*& preset, bool& emptyTrack)
{
    TracksDialog& dialog = tracksDialog();
    ++dialog.runs;
    if (!dialog.confirmed) return false;
    preset = dialog.preset.empty() ? nullptr : new FNPath(FNPath::fromNative(dialog.preset, FPath::kFile));
    emptyTrack = dialog.emptyTrack;
    return true;
}

// The transpose track, a class a project holds one of, as the start-up
// registers it when its record has not run in this process.
constexpr const char8* kTracksOneOnly = "TransposeTrack";
CmObject* tracksCreateOneOnly(Veltraxon::FUnknown* context, FComponentDescription*)
{
    CmObject* root = CmObject::castFromUnknown(context, "MRoot");
    return root ? new MTransposeTrackEvent(static_cast<MRoot*>(root), u"Transpose") : nullptr;
}

void arrangeTracksSelectOnly(MEvent* track)
{
    MDataNode* node = track->getParentNode();
    for (int32 i = 0; node && i < node->count(); ++i)
        node->eventAt(i)->setSelected(node->eventAt(i) == track);
}

std::string tracksName(MEvent* event)
{
    return event ? utf8Of(Veltraxon::String(event->getName())) : std::string("(none)");
}

// The controller at the end of the command chain for a scope, as the
// program's project window is.
struct TracksInChain
{
    explicit TracksInChain(CmObject* handler) : handler(handler)
    {
        GCommandManager::instance().addHandler(handler);
    }
    ~TracksInChain() { GCommandManager::instance().removeHandler(handler); }
    CmObject* handler;
};

// The bytes of a 16-bit mono WAV file of `frames` silent frames.
std::string arrangeTracksWave(uint32 frames)
{
    std::string bytes;
    auto put = [&bytes](uint32 value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    put(36 + frames * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(frames * 2, 4);
    return bytes + std::string(frames * 2, '\0');
}

class ArrangeTracksTest : public ArrangementTesting::ArrangementTest
{
protected:
    void SetUp() override
    {
        ArrangementTesting::ArrangementTest::SetUp();
        MAudioTrackEvent::registerAudioTrackClass();
        device = new TracksAudioDevice;
        ASSERT_TRUE(studio->addDevice(device, 0));
        document = new PArrangement(nullptr);
        root = document->getRoot();
        context = new MEditContext(root);
        controller = new PArrangeController(context);
        area = new PTrackViewList(Veltraxon::Rect(0, 0, 200, 100), controller->getTrackList(0));
        controller->addEditView(area);
        tracksDialog() = TracksDialog();
        previousRunner = PArrangeController::setAddTrackDialogRunner(&tracksRunDialog);
    }
    void TearDown() override
    {
        PArrangeController::setAddTrackDialogRunner(previousRunner);
        controller->removeEditView(area);
        area->releaseRef();
        controller->releaseRef();
        context->releaseRef();
        document->releaseRef();
        studio->removeDevice(static_cast<PDevice*>(device));
        ArrangementTesting::ArrangementTest::TearDown();
    }

    int32 command(const char8* category, const char8* name, bool asking, CmObject* tracks = nullptr)
    {
        GAction action(category, name);
        if (tracks) action.setObject("Tracks", tracks, false);
        FMessage message(asking ? "CanInterpret" : "Interpret");
        message.setObject("Action", &action, 0);
        // The idle pass before it: the track lists follow the structure.
        settle();
        return GCommandManager::ask(controller, message);
    }
    // The root of these tests is never activated, so its nodes announce
    // themselves rather than through the root: the lists are told here as the
    // update pass of an active project tells them.
    void settle()
    {
        if (PTrackListCollection* lists = controller->getTrackListCollection()) lists->rebuildAll();
    }

    // An audio track made by the class factory, put into the node at its end
    // outside the history.
    MEvent* addTrack(MDataNode* node, const char16* name)
    {
        CmObject* made = FComponentRegistry::instance()->createComponent(static_cast<CmObject*>(root),
                                                                         "Track Class", "Audio");
        EXPECT_NE(made, nullptr);
        auto* track = static_cast<MEvent*>(made);
        track->setName(name);
        track->retain();
        MCommand* insert = new MInsertTrackCommand(track, node, 0x7FFFFFFF);
        MCommand::perform(insert);
        insert->releaseRef();
        track->releaseRef();
        return track;
    }
    MFolderTrack* addFolder(const char16* name)
    {
        auto* folder = new MFolderTrack(root, name);
        folder->setExpanded(true, true);
        MCommand* insert = new MInsertTrackCommand(folder, root->getChildNode(), 0x7FFFFFFF);
        MCommand::perform(insert);
        insert->releaseRef();
        return folder;
    }
    std::vector<std::string> names(MDataNode* node)
    {
        std::vector<std::string> out;
        for (int32 i = 0; node && i < node->count(); ++i)
            out.push_back(tracksName(node->eventAt(i)));
        return out;
    }
    std::vector<std::string> selectedNames()
    {
        std::vector<std::string> out;
        PTrackList* list = controller->getTrackList(0);
        for (int32 i = 0; i < list->count(); ++i)
            if (MTrackEvent* track = list->entryAt(i)->getTrack(); track->isSelected())
                out.push_back(tracksName(track));
        return out;
    }
    GActionProcessor* history() { return dynamic_cast<GActionProcessor*>(MCommand::historyOf(root)); }
    int32 undoSteps()
    {
        GActionProcessor* processor = history();
        return processor ? processor->countUndo() : 0;
    }
    std::string lastStep()
    {
        GActionProcessor* processor = history();
        GAction* action = processor ? processor->getUndoAction() : nullptr;
        return action ? utf8Of(Veltraxon::String(action->getTitle())) : "";
    }
    MDataNode* tracks() { return root->getChildNode(); }

    TracksAudioDevice* device = nullptr;
    PArrangement* document = nullptr;
    MRoot* root = nullptr;
    MEditContext* context = nullptr;
    PArrangeController* controller = nullptr;
    PTrackViewList* area = nullptr;
    PArrangeController::AddTrackDialogRunner previousRunner = nullptr;
};

} // namespace

// The empty entry makes one audio track at the end: its own undo step,
// numbered apart, selected alone, the event area's selection emptied.
TEST_F(ArrangeTracksTest, TheEmptyEntryAddsOneAudioTrackAsAnUndoableSelectedStep)
{
    MEvent* first = addTrack(tracks(), u"Drums");
    first->setSelected(true);
    first->setInt(fourCharId("TLID"), 0);
    tracksDialog().emptyTrack = true;
    const int32 stepsBefore = undoSteps();

    EXPECT_EQ(command("Project", "Add Track", true), 1);
    EXPECT_EQ(tracksDialog().runs, 0) << "asking runs no dialog";
    EXPECT_EQ(command("Project", "Add Track", false), 1);
    ASSERT_EQ(tracks()->count(), 2);
    MEvent* added = tracks()->eventAt(1);
    EXPECT_TRUE(added->isA("MAudioTrackEvent"));
    int64 list = -1;
    EXPECT_TRUE(added->getInt(fourCharId("TLID"), list));
    EXPECT_EQ(list, 0);
    EXPECT_NE(tracksName(added), tracksName(first)) << "the new track's name is made unique";
    // Its device's pending set-up: 1, then the stereo arrangement's value.
    MTrack* data = static_cast<MTrackEvent*>(added)->getTrack();
    ASSERT_NE(data, nullptr);
    auto* setup = dynamic_cast<FMemoryStream*>(data->getConnectionInfo().getObject());
    ASSERT_NE(setup, nullptr);
    setup->rewind();
    int32 count = 0, arrangement = 0;
    EXPECT_TRUE(setup->readInt32(count));
    EXPECT_TRUE(setup->readInt32(arrangement));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(arrangement, 3) << "left and right";
    EXPECT_EQ(setup->getSize(), 8);
    EXPECT_EQ(selectedNames(), std::vector<std::string>{tracksName(added)});
    EXPECT_EQ(undoSteps(), stepsBefore + 1);
    EXPECT_EQ(lastStep(), "Add Track");
    EXPECT_EQ(controller->getTrackList(0)->count(), 2) << "the main list shows the new track";
    ASSERT_EQ(area->getCommands().size(), 1u);
    EXPECT_EQ(area->getCommands()[0].name, "Edit/Select None");

    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(names(tracks()), std::vector<std::string>{"Drums"});

    // With record following the selection, the project's MIDI tracks lose
    // their thru and record-enable marks when a track comes; with the option
    // off they keep them.
    MMidiTrackEvent* midi = MMidiTrackEvent::create(root);
    ASSERT_NE(midi, nullptr);
    midi->retain();
    MCommand* insertMidi = new MInsertTrackCommand(midi, tracks(), 0x7FFFFFFF);
    MCommand::perform(insertMidi);
    insertMidi->releaseRef();
    const bool option = MTrackEvent::isRecordOnSelectEnabled();
    for (bool on : {false, true})
    {
        MTrackEvent::setRecordOnSelectEnabled(on);
        midi->setInt(fourCharId("Thru"), 1);
        midi->setInt(fourCharId("Rece"), 1);
        EXPECT_EQ(command("Project", "Add Track", false), 1);
        int64 mark = 0;
        EXPECT_EQ(midi->getInt(fourCharId("Thru"), mark), !on) << on;
        EXPECT_EQ(midi->getInt(fourCharId("Rece"), mark), !on) << on;
    }
    MTrackEvent::setRecordOnSelectEnabled(option);
    midi->releaseRef();
    for (int32 undo = 0; undo < 2; ++undo)
        ASSERT_TRUE(history()->undo());
    MCommand* removeMidi = new MRemoveTrackCommand(midi, tracks());
    MCommand::perform(removeMidi);
    removeMidi->releaseRef();

    // "AddTrack"/"Default" runs the same dialog.
    EXPECT_EQ(command("AddTrack", "Default", false), 1);
    EXPECT_EQ(tracks()->count(), 2);
    EXPECT_EQ(tracksDialog().runs, 4);
}

// The first selected track of the main list decides; a lane stands for its
// track, a device folder and no selection send the track to the end.
TEST_F(ArrangeTracksTest, NewTracksGoAfterTheSelectedTrackInsideItsFolder)
{
    enum Selected
    {
        kNone,
        kFirst,
        kLaneOfFirst,
        kInner,
        kInnerOfDeviceFolder,
    };
    struct Case
    {
        Selected selected;
        std::vector<std::string> top;
        std::vector<std::string> inner;
    };
    const Case cases[] = {
        {kNone, {"A", "Folder", "B", "New"}, {"C"}},
        {kFirst, {"A", "New", "Folder", "B"}, {"C"}},
        {kLaneOfFirst, {"A", "New", "Folder", "B"}, {"C"}},
        {kInner, {"A", "Folder", "B"}, {"C", "New"}},
        {kInnerOfDeviceFolder, {"A", "Folder", "B", "New"}, {"C"}},
    };
    int32 round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(round++);
        while (tracks()->count() > 0)
        {
            MCommand* remove = new MRemoveTrackCommand(tracks()->eventAt(0), tracks());
            MCommand::perform(remove);
            remove->releaseRef();
        }
        MEvent* a = addTrack(tracks(), u"A");
        MFolderTrack* folder = addFolder(u"Folder");
        addTrack(tracks(), u"B");
        MEvent* inner = addTrack(folder->getChildNode(), u"C");
        auto* laneNode = new MListNode(u"Lane");
        auto* lane = new MAutomationTrackEvent(laneNode, nullptr);
        laneNode->releaseRef();
        ASSERT_NE(static_cast<MTrackEvent*>(a)->getAutomationNode(), nullptr);
        ASSERT_TRUE(static_cast<MTrackEvent*>(a)->getAutomationNode()->insertEvent(lane));
        // A shown lane of open lanes: the list has a row for it.
        lane->setLaneShown(true);
        static_cast<MTrackEvent*>(a)->getAutomationNode()->setExpanded(true);
        if (c.selected == kFirst) a->setSelected(true);
        if (c.selected == kLaneOfFirst) lane->setSelected(true);
        if (c.selected == kInner || c.selected == kInnerOfDeviceFolder) inner->setSelected(true);
        if (c.selected == kInnerOfDeviceFolder) folder->setInt(PArrangement::kDeviceFolderId, 1);

        // Each new track takes the name "New" once it is in.
        CmLinkedList given;
        given.ownership = 1;
        auto* made = static_cast<MEvent*>(FComponentRegistry::instance()->createComponent(
            static_cast<CmObject*>(root), "Track Class", "Audio"));
        ASSERT_NE(made, nullptr);
        given.add(made);
        EXPECT_EQ(command("AddTrack", "From Track Presets", false, &given), 1);
        made->setName(u"New");
        EXPECT_EQ(names(tracks()), c.top);
        EXPECT_EQ(names(folder->getChildNode()), c.inner);
        EXPECT_TRUE(made->isSelected());
    }
}

// A preset's tracks keep its order after the selected track, each its own
// step, named after the file (no numbering); the last one ends selected.
TEST_F(ArrangeTracksTest, APresetOfSeveralTracksKeepsItsOrderEachItsOwnStep)
{
    MEvent* first = addTrack(tracks(), u"A");
    addTrack(tracks(), u"Z");
    first->setSelected(true);
    auto* audio = new MAudioTrackEvent(root, PConnectionInfo(), u"One");
    MInstrumentTrackEvent* instrument = MInstrumentTrackEvent::create(root);
    ASSERT_NE(instrument, nullptr);
    const std::string file = temp.at("Band.trackpreset");
    AddTrackTesting::writeTrackPreset(
        file, {{"MInstrumentTrackEvent", instrument}, {"MAudioTrackEvent", audio}}, "TrackPreset|Multi");
    audio->releaseRef();
    instrument->releaseRef();
    tracksDialog().preset = file;
    const int32 stepsBefore = undoSteps();

    EXPECT_EQ(command("Project", "Add Track", false), 1);
    ASSERT_EQ(tracks()->count(), 4);
    EXPECT_EQ(names(tracks()), (std::vector<std::string>{"A", "Band", "Band", "Z"}));
    EXPECT_TRUE(tracks()->eventAt(1)->isA("MInstrumentTrackEvent"));
    EXPECT_TRUE(tracks()->eventAt(2)->isA("MAudioTrackEvent"));
    EXPECT_EQ(undoSteps(), stepsBefore + 2);
    EXPECT_EQ(lastStep(), "Add Track");
    EXPECT_FALSE(tracks()->eventAt(1)->isSelected());
    EXPECT_TRUE(tracks()->eventAt(2)->isSelected());
    EXPECT_EQ(area->getCommands().size(), 2u);
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(tracks()->count(), 3);
    EXPECT_TRUE(tracks()->eventAt(1)->isA("MInstrumentTrackEvent")) << "one undo takes one track";
}

// Preset files dropped on empty header space: the project window takes one
// given track per action, so the tracks of both files go in one action each,
// in drop order after the selected track, and are one undo step together.
TEST_F(ArrangeTracksTest, DroppedPresetFilesAddTheirTracksInDropOrderAsOneStep)
{
    TrackPresetFiles::install();
    TracksInChain inChain(controller);
    MEvent* first = addTrack(tracks(), u"A");
    addTrack(tracks(), u"Z");
    first->setSelected(true);
    auto* audio = new MAudioTrackEvent(root, PConnectionInfo(), u"One");
    MInstrumentTrackEvent* instrument = MInstrumentTrackEvent::create(root);
    ASSERT_NE(instrument, nullptr);
    const std::string pair = temp.at("Pair.trackpreset");
    const std::string solo = temp.at("Solo.trackpreset");
    AddTrackTesting::writeTrackPreset(
        pair, {{"MInstrumentTrackEvent", instrument}, {"MAudioTrackEvent", audio}}, "TrackPreset|Multi");
    AddTrackTesting::writeTrackPreset(solo, {{"MAudioTrackEvent", audio}}, "TrackPreset|Audio");
    audio->releaseRef();
    instrument->releaseRef();
    CmLinkedList media;
    media.ownership = 1;
    for (const std::string& file : {pair, solo})
        media.add(new FNPath(FNPath::fromNative(file, FPath::kFile)));
    CmLinkedList none;
    settle();
    const int32 stepsBefore = undoSteps();
    // Given tracks are numbered apart; the name before the number tells the file.
    const auto stems = [this]
    {
        std::vector<std::string> out;
        for (const std::string& name : names(tracks()))
            out.push_back(name.substr(0, name.find(' ')));
        return out;
    };
    const std::vector<std::string> added{"A", "Pair", "Pair", "Solo", "Z"};
    const auto classes = [this]
    {
        std::vector<std::string> out;
        for (int32 i = 0; i < tracks()->count(); ++i)
            out.push_back(tracks()->eventAt(i)->className());
        return out;
    };
    const std::vector<std::string> addedClasses{"MAudioTrackEvent", "MInstrumentTrackEvent",
                                                "MAudioTrackEvent", "MAudioTrackEvent", "MAudioTrackEvent"};

    EXPECT_TRUE(MTrackTemplatesManager::dropMedia(media, none));
    EXPECT_EQ(stems(), added);
    EXPECT_EQ(classes(), addedClasses);
    EXPECT_EQ(selectedNames(), std::vector<std::string>{names(tracks())[3]}) << "the last one added";
    EXPECT_EQ(undoSteps(), stepsBefore + 1);
    EXPECT_EQ(lastStep(), "Add Track");
    EXPECT_EQ(GActionProcessorBase::getOpenGroup(), nullptr);

    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(names(tracks()), (std::vector<std::string>{"A", "Z"})) << "one undo takes all three";
    ASSERT_TRUE(history()->redo());
    EXPECT_EQ(stems(), added);
    EXPECT_EQ(classes(), addedClasses);

    // One file of one track is the plain step of that track.
    CmLinkedList one;
    one.ownership = 1;
    one.add(new FNPath(FNPath::fromNative(solo, FPath::kFile)));
    settle();
    EXPECT_TRUE(MTrackTemplatesManager::dropMedia(one, none));
    EXPECT_EQ(tracks()->count(), 6);
    EXPECT_EQ(undoSteps(), stepsBefore + 2);
    ASSERT_NE(history()->getUndoAction(), nullptr);
    EXPECT_EQ(history()->getUndoAction()->countSubActions(), 0);
}

TEST_F(ArrangeTracksTest, RefusalsAddNothing)
{
    struct Case
    {
        const char* what;
        bool confirmed;
        bool emptyTrack;
        int32 freeTracks;
        const char16* alert;
    };
    const Case cases[] = {
        {"cancelled", false, true, 8, nullptr},
        {"neither preset nor empty", true, false, 8, nullptr},
        {"at the audio track limit", true, true, 0,
         u"Can not add more tracks. The audio track count is at the limit."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        shownAlerts().clear();
        tracksDialog() = TracksDialog();
        tracksDialog().confirmed = c.confirmed;
        tracksDialog().emptyTrack = c.emptyTrack;
        device->freeAudioTracks = c.freeTracks;
        const int32 steps = undoSteps();
        EXPECT_EQ(command("Project", "Add Track", false), -1);
        EXPECT_EQ(tracks()->count(), 0);
        EXPECT_EQ(undoSteps(), steps);
        ASSERT_EQ(shownAlerts().size(), c.alert ? 1u : 0u);
        if (c.alert)
        {
            EXPECT_EQ(shownAlerts()[0].text, c.alert);
            EXPECT_FALSE(shownAlerts()[0].question);
        }
    }

    // "From Track Presets" takes exactly one audio, instrument or MIDI track.
    auto* one = new MAudioTrackEvent(root, PConnectionInfo(), u"One");
    auto* two = new MAudioTrackEvent(root, PConnectionInfo(), u"Two");
    CmLinkedList both;
    both.add(one);
    both.add(two);
    CmLinkedList empty;
    for (CmObject* given :
         {static_cast<CmObject*>(nullptr), static_cast<CmObject*>(one), static_cast<CmObject*>(&both),
          static_cast<CmObject*>(&empty)})
    {
        EXPECT_EQ(command("AddTrack", "From Track Presets", false, given), -1);
        EXPECT_EQ(tracks()->count(), 0);
    }
    one->releaseRef();
    two->releaseRef();
    EXPECT_EQ(tracksDialog().runs, 1) << "only the last dialog case ran it";

    // Without an audio device nothing is added, asked or not.
    device->retain(); // the studio takes it back below
    studio->removeDevice(static_cast<PDevice*>(device));
    EXPECT_EQ(command("Project", "Add Track", true), -1);
    EXPECT_EQ(command("Project", "Add Track", false), -1);
    ASSERT_TRUE(studio->addDevice(device, 0));
}

// The header column's "Add ... Track" items name a track class: one track
// of it goes in after the selected track, without the dialog, as its own
// undoable step, selected alone; an empty audio track gets the set-up the
// dialog's empty entry gives it.
TEST_F(ArrangeTracksTest, ATrackClassNameAddsOneTrackOfThatClassWithoutTheDialog)
{
    // Not the start-up's records: running them here would take them from a
    // start-up test later in the process.
    MMidiTrackEvent::registerMidiTrackClass();
    MInstrumentTrack::startUp();
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry->findDescription("Track Class", kTracksOneOnly))
        registry->registerComponent("Track Class", kTracksOneOnly, 1, &tracksCreateOneOnly);
    MEvent* first = addTrack(tracks(), u"Drums");
    MEvent* last = addTrack(tracks(), u"Bass");
    struct Case
    {
        const char* className;
        const char* made;
    };
    const Case cases[] = {{"Audio", "MAudioTrackEvent"},
                          {"MIDI", "MMidiTrackEvent"},
                          {"Instrument", "MInstrumentTrackEvent"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        arrangeTracksSelectOnly(first);
        const int32 steps = undoSteps();
        const int32 count = tracks()->count();
        EXPECT_EQ(command("AddTrack", c.className, true), 1);
        EXPECT_EQ(tracks()->count(), count) << "asking adds nothing";
        EXPECT_EQ(command("AddTrack", c.className, false), 1);
        ASSERT_EQ(tracks()->count(), count + 1);
        MEvent* added = tracks()->eventAt(1);
        EXPECT_TRUE(added->isTypeOf(c.made)) << added->className();
        EXPECT_EQ(tracks()->eventAt(count), last) << "after the selected track";
        EXPECT_EQ(selectedNames(), std::vector<std::string>{tracksName(added)});
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_EQ(lastStep(), "Add Track");
        EXPECT_EQ(tracksDialog().runs, 0);
        MTrack* data = added->isA("MTrackEvent") ? static_cast<MTrackEvent*>(added)->getTrack() : nullptr;
        auto* setup = data ? dynamic_cast<FMemoryStream*>(data->getConnectionInfo().getObject()) : nullptr;
        EXPECT_EQ(setup != nullptr, std::string(c.className) == "Audio") << "the stereo set-up";
        ASSERT_TRUE(history()->undo());
        EXPECT_EQ(tracks()->count(), count);
    }

    // A class of one track a project adds the first and refuses the second;
    // a name that is no track class is refused, asked or not.
    EXPECT_EQ(command("AddTrack", kTracksOneOnly, false), 1);
    const int32 count = tracks()->count();
    const int32 steps = undoSteps();
    EXPECT_EQ(command("AddTrack", kTracksOneOnly, false), -1);
    EXPECT_EQ(tracks()->count(), count);
    EXPECT_EQ(undoSteps(), steps);
    for (bool asking : {true, false})
    {
        EXPECT_EQ(command("AddTrack", "No Such Kind", asking), -1);
        EXPECT_EQ(tracks()->count(), count);
    }
    EXPECT_EQ(tracksDialog().runs, 0);
    EXPECT_TRUE(shownAlerts().empty());
}

// The given track's mixer channel connects its default input.
TEST_F(ArrangeTracksTest, AGivenPresetTrackIsAddedAndItsChannelConnectsItsDefaultInput)
{
    auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Lead");
    ASSERT_NE(track->getTrack(), nullptr);
    auto* channel = new TracksChannel;
    track->getTrack()->setChannel(channel);
    CmLinkedList given;
    given.add(track);
    EXPECT_EQ(command("AddTrack", "From Track Presets", false, &given), 1);
    ASSERT_EQ(tracks()->count(), 1);
    EXPECT_EQ(tracks()->eventAt(0), track);
    EXPECT_EQ(channel->messages, std::vector<std::string>{"Connect Default Input"});
    EXPECT_EQ(tracksDialog().runs, 0);
    track->getTrack()->setChannel(nullptr);
    channel->releaseRef();
    track->releaseRef();
}

// Only the tracks of the first folder that holds a selected track go, in one
// step; the entry before the first one removed is selected.
TEST_F(ArrangeTracksTest, RemovingTakesTheSelectedTracksOfTheFirstFolderInOneStep)
{
    EXPECT_EQ(command("Project", "Remove Track", true), -1) << "nothing selected";
    MEvent* x = addTrack(tracks(), u"X");
    MEvent* a = addTrack(tracks(), u"A");
    MFolderTrack* folder = addFolder(u"Folder");
    MEvent* inner = addTrack(folder->getChildNode(), u"C");
    MEvent* b = addTrack(tracks(), u"B");
    MFolderTrack* closed = addFolder(u"Closed");
    MEvent* hidden = addTrack(closed->getChildNode(), u"H");
    closed->setExpanded(false, true);
    for (MEvent* each : {a, inner, b, hidden})
        each->setSelected(true);
    EXPECT_EQ(command("Project", "Remove Track", true), 1);
    EXPECT_EQ(tracks()->count(), 5) << "asking removes nothing";
    const int32 steps = undoSteps();

    EXPECT_EQ(command("Project", "Remove Track", false), 1);
    EXPECT_EQ(names(tracks()), (std::vector<std::string>{"X", "Folder", "Closed"}));
    EXPECT_EQ(names(folder->getChildNode()), std::vector<std::string>{"C"});
    EXPECT_EQ(names(closed->getChildNode()), std::vector<std::string>{"H"});
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(lastStep(), "Remove Selected Tracks");
    EXPECT_TRUE(x->isSelected());
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(names(tracks()), (std::vector<std::string>{"X", "A", "Folder", "B", "Closed"}));
}

// Media go to the event area as one insert with a transfer of them.
TEST_F(ArrangeTracksTest, MediaGoToTheEventAreaAsOneInsert)
{
    CmLinkedList media;
    media.ownership = 1;
    media.add(new FNPath(FNPath::fromNative("/tmp/a.wav", FPath::kFile)));
    media.add(new FNPath(FNPath::fromNative("/tmp/b.wav", FPath::kFile)));
    controller->insertMedia(media, true);
    controller->insertMedia(media, false);
    ASSERT_EQ(area->getCommands().size(), 2u);
    EXPECT_EQ(area->getCommands()[0].name, "Edit/Insert");
    EXPECT_EQ(area->getCommands()[0].transferObjects, 2);
    EXPECT_TRUE(area->getCommands()[0].selectedTrack);
    EXPECT_FALSE(area->getCommands()[1].selectedTrack);
    // Without an event area nothing is sent.
    controller->removeEditView(area);
    controller->insertMedia(media, true);
    controller->addEditView(area);
    EXPECT_EQ(area->getCommands().size(), 2u);

    // The global tracks' strip, seen first, is passed over for the main area.
    controller->removeEditView(area);
    auto* strip = new PTrackViewList(Veltraxon::Rect(0, 0, 200, 40),
                                     controller->getTrackList(PArrangeController::kGlobalTrackList));
    controller->addEditView(strip);
    controller->addEditView(area);
    controller->insertMedia(media, true);
    EXPECT_EQ(area->getCommands().size(), 3u);
    EXPECT_TRUE(strip->getCommands().empty());
    controller->removeEditView(strip);
    strip->releaseRef();
}

namespace
{

// The open dialog as the user answers it: the file given (none: cancelled),
// and what the dialog showed.
struct ImportDialogLog
{
    static std::string answer;
    static std::vector<std::string> prompts;
    static std::vector<int32> kinds;
    static std::vector<std::string> startFolders;
    static size_t types;
    static void run(const UFileSelector::Request& request, UFileSelector::Answer& chosen)
    {
        prompts.push_back(utf8Of(Veltraxon::String(request.prompt ? request.prompt : u"")));
        kinds.push_back(request.kind);
        std::string start;
        if (request.startFolder) request.startFolder->toNative(start);
        startFolders.push_back(start);
        types = request.popupEntries.size();
        if (!answer.empty()) chosen.paths.add(new FNPath(FNPath::fromNative(answer, FPath::kFile)));
    }
};
std::string ImportDialogLog::answer;
std::vector<std::string> ImportDialogLog::prompts;
std::vector<int32> ImportDialogLog::kinds;
std::vector<std::string> ImportDialogLog::startFolders;
size_t ImportDialogLog::types = 0;

} // namespace

// "Import Audiofile": the chosen file from outside is copied into the
// project's Audio folder under a name of its own, taken into the pool and sent
// to the event area for the selected track; the next dialog starts where the
// file was. Cancelled, nothing happens.
TEST_F(ArrangeTracksTest, ImportAudiofileCopiesTheChosenFileIntoTheProjectAndInsertsIt)
{
    // The audio file handlers and the converter's filters of the start-up.
    FInitializer::runAll();
    QuivraTesting::TempFolder temp("importaudio");
    std::filesystem::create_directories(temp.at("project/Audio"));
    std::filesystem::create_directories(temp.at("outside"));
    QuivraTesting::writeFile(temp.at("project/Audio/kick.wav"), arrangeTracksWave(4));
    QuivraTesting::writeFile(temp.at("outside/kick.wav"), arrangeTracksWave(10));
    PPool* pool = PPool::of(root);
    ASSERT_NE(pool, nullptr);
    auto* folder = new FNPath(FNPath::fromNative(temp.at("project"), FPath::kFolder));
    pool->setFolder(folder);
    folder->releaseRef();
    const UFileSelector::Runner previous = UFileSelector::setRunner(&ImportDialogLog::run);
    ImportDialogLog::prompts.clear();
    ImportDialogLog::kinds.clear();
    ImportDialogLog::startFolders.clear();

    EXPECT_EQ(command("File", "Import Audiofile", true), 1);
    EXPECT_TRUE(ImportDialogLog::prompts.empty()) << "asking opens nothing";
    ImportDialogLog::answer = temp.at("outside/kick.wav");
    EXPECT_EQ(command("File", "Import Audiofile", false), 1);
    ASSERT_EQ(ImportDialogLog::prompts.size(), 1u);
    EXPECT_EQ(ImportDialogLog::prompts[0], "Import Audio");
    EXPECT_EQ(ImportDialogLog::kinds[0], int32(UFileSelector::kOpenFiles));
    EXPECT_GT(ImportDialogLog::types, 0u) << "the audio file types";
    ASSERT_EQ(pool->countMedia(), 1);
    auto* clip = dynamic_cast<PMediaDescriptor*>(pool->getMediumAt(0));
    ASSERT_NE(clip, nullptr);
    std::string placed;
    ASSERT_TRUE(static_cast<FNPath*>(clip->getPath())->toNative(placed));
    EXPECT_EQ(placed, temp.at("project/Audio/kick-01.wav"));
    EXPECT_EQ(QuivraTesting::readFile(placed), QuivraTesting::readFile(temp.at("outside/kick.wav")));
    ASSERT_EQ(area->getCommands().size(), 1u);
    EXPECT_EQ(area->getCommands()[0].name, "Edit/Insert");
    EXPECT_EQ(area->getCommands()[0].transferObjects, 1);
    EXPECT_TRUE(area->getCommands()[0].selectedTrack);

    ImportDialogLog::answer.clear();
    EXPECT_EQ(command("File", "Import Audiofile", false), 1);
    ASSERT_EQ(ImportDialogLog::startFolders.size(), 2u);
    EXPECT_EQ(ImportDialogLog::startFolders[1], temp.at("outside")) << "where the last file was chosen";
    EXPECT_EQ(area->getCommands().size(), 1u) << "cancelled: nothing inserted";
    EXPECT_EQ(pool->countMedia(), 1);
    UFileSelector::setRunner(previous);
}

// While the transport records, tracks are neither added (the alert, unless
// asked) nor removed.
TEST_F(ArrangeTracksTest, WhileRecordingNoTrackIsAddedOrRemoved)
{
    MEvent* kept = addTrack(tracks(), u"Kept");
    kept->setSelected(true);
    TransportDevice* previous = TransportDevice::getInstance();
    auto* transport = new TransportDevice;
    TransportDevice::setInstance(transport);
    UValue* record = transport->findValueByTag(4019);
    ASSERT_NE(record, nullptr);
    record->setValueAndUpdate(1);
    ASSERT_TRUE(transport->isRecording());
    tracksDialog().emptyTrack = true;

    EXPECT_EQ(command("Project", "Add Track", true), -1);
    EXPECT_TRUE(shownAlerts().empty()) << "asked, nothing is shown";
    EXPECT_EQ(command("Project", "Add Track", false), -1);
    ASSERT_EQ(shownAlerts().size(), 1u);
    EXPECT_EQ(shownAlerts()[0].text, u"Can not add tracks while recording.");
    EXPECT_EQ(command("Project", "Remove Track", true), -1);
    EXPECT_EQ(command("Project", "Remove Track", false), -1);
    EXPECT_EQ(names(tracks()), std::vector<std::string>{"Kept"});
    EXPECT_EQ(tracksDialog().runs, 0);

    // A dropped preset of two tracks: refused, and told once.
    TrackPresetFiles::install();
    TracksInChain inChain(controller);
    auto* one = new MAudioTrackEvent(root, PConnectionInfo(), u"One");
    const std::string pair = temp.at("Pair.trackpreset");
    AddTrackTesting::writeTrackPreset(pair, {{"MAudioTrackEvent", one}, {"MAudioTrackEvent", one}},
                                      "TrackPreset|Multi");
    one->releaseRef();
    CmLinkedList media;
    media.ownership = 1;
    media.add(new FNPath(FNPath::fromNative(pair, FPath::kFile)));
    CmLinkedList none;
    MTrackTemplatesManager::dropMedia(media, none);
    EXPECT_EQ(shownAlerts().size(), 2u) << "one alert more for the whole drop";
    EXPECT_EQ(names(tracks()), std::vector<std::string>{"Kept"});

    record->setValueAndUpdate(0);
    TransportDevice::setInstance(previous);
    transport->releaseRef();
}
