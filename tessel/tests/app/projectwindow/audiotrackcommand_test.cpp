// Audio tracks in the project window as the program builds it. The
// "Audio"/"Disable/Enable Track" command as the program fires it: known to
// the command manager after the start-up, and carried from the window's
// controller through the event area to the header row of the first selected
// track, which switches every selected audio track. The rows take the draw
// tool over their audio events only.

#include "app/project/parrangement.h"
#include "app/projectwindow/parrangecontroller.h"
#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "editors/audio/paudiotrackcontroller.h"
#include "editors/audio/paudiotrackview.h"
#include "editors/timescale/ptimescale.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "tessel/tests/app/project/arrangementtesting.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

// Builds an arrangement document, its edit context and its controller with no program running, on
// top of a transport device that the base fixture provides. Tests first add tracks, then call
// openWindowViews, which rebuilds the track list and shows the event area and header column in a
// real window. After that they reach headers through the list entries and send commands to the
// controller as messages. Process-wide state (the transport instance, the stored defaults, the
// skin) is replaced in SetUp and put back or cleared in TearDown, so the order in both matters.
class ProjectWindowAudioTracksTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previousTransport = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        // Stored defaults are process-wide, so the group is emptied before the controller is built
        // and again in TearDown. Otherwise settings left by one test could shape the controller of
        // the next.
        FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup);
        // The program's skin: the audio header comes from its template.
        const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
        UIWizard* wizard = UIWizard::instance();
        skinBefore = wizard->peekDescription();
        // Loading the new skin replaces the wizard's description. This extra reference keeps the
        // old one alive until TearDown hands it back; it may be null when no skin was loaded yet.
        if (skinBefore) skinBefore->retain();
        auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
        ASSERT_TRUE(wizard->loadSkin(folder));
        folder->release();
        FInitializer::runAll();
        // The skin, the initializers and the track controls factory are all in place before the
        // controller exists, since the header rows it leads to are made from them.
        PTrackControlsFactory::install();
        document = new PArrangement(nullptr);
        context = new MEditContext(document->getRoot());
        controller = new PArrangeController(context);
    }
    void TearDown() override
    {
        // The window stays null in a test that never opens the views, so this whole step is
        // skipped there.
        if (window)
        {
            window->hide();
            // The views are taken out of the window before it is released, because the fixture
            // holds them itself and releases them in the next loop.
            for (UView* view : views)
                window->removeView(view);
            window->releaseRef();
        }
        for (UView* view : views)
            view->release();
        // The nodes go after the views that were created from them.
        for (FViewNode* node : nodes)
            delete node;
        if (editor)
        {
            // The controller lets go of the editor before the fixture drops its reference, so it
            // keeps no pointer to a released editor.
            controller->setTimeEditController(nullptr);
            editor->releaseRef();
        }
        // Release runs against the order of creation: controller, then the context it was built
        // on, then the document whose root the context uses.
        if (controller) controller->releaseRef();
        context->releaseRef();
        // The tracks are reached through plain pointers that the fixture does not own, so this
        // loop has to run while the document still exists.
        for (MAudioTrackEvent* track : tracks)
            if (CmObject* trackController = track->peekController())
            {
                trackController->retain();
                trackController->releaseRef();
            }
        // Updates still queued on the root are dropped while the root is there to ask.
        document->getRoot()->clearUpdateQueue();
        document->releaseRef();
        FDefaultPool::instance()->removeDefaults(PArrangeController::kDefaultsGroup);
        // The previous transport returns before the base fixture's TearDown, so the global
        // instance does not point at this test's device while that is taken down.
        TransportDevice::setInstance(previousTransport);
        UIWizard::instance()->setDescription(skinBefore);
        // The fixture's reference is given up only after the wizard has been handed the
        // description; the other way round it could be freed first.
        if (skinBefore) skinBefore->release();
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }
    MRoot* root() { return document->getRoot(); }
    // Appends a track through a write accessor on the root's child node. Call it before
    // openWindowViews, whose rebuild turns the tracks into rows. The tests use one index for both
    // the tracks vector and the list rows, so the two must keep the same order.
    void addTrack(const char16* name)
    {
        auto* track = new MAudioTrackEvent(root(), PConnectionInfo(), name);
        MAccessor* writer = root()->getChildNode()->createAccessor(MAccessor::kWrite);
        EXPECT_TRUE(writer->insert(track));
        writer->release();
        tracks.push_back(track);
    }
    // The event area and the header column, as the window's skin asks them.
    void openWindowViews()
    {
        list = controller->getTrackList(PArrangeController::kMainTrackList);
        ASSERT_NE(list, nullptr);
        list->rebuild();
        FDependencies::instance()->flushDeferred(nullptr);
        // The order of the names fixes the indexes: views[0] is the event area, which the draw
        // tool test searches, and views[1] the header column.
        for (const char* name : {"TrackEditArea", "TrackControlList"})
        {
            nodes.push_back(new FViewNode(FViewNode::kView, name, nullptr, Veltraxon::Rect(0, 0, 600, 300)));
            UView* view = controller->createView(name, nodes.back());
            ASSERT_NE(view, nullptr) << name;
            views.push_back(view);
        }
        // The area joins the controller's unit while its window shows.
        window = new UWindow(URect(0, 0, 800, 300), u"arrangement");
        for (UView* view : views)
            window->addView(view);
        ASSERT_TRUE(window->show());
        FDependencies::instance()->flushDeferred(nullptr);
    }
    // Gives null both when no row belongs to the track and when the row's controls are of another
    // class, so callers assert on it first.
    PAudioTrackControls* headerOf(MAudioTrackEvent* track)
    {
        for (int32 i = 0; i < list->count(); ++i)
            if (list->entryAt(i)->getTrack() == track)
                return dynamic_cast<PAudioTrackControls*>(list->entryAt(i)->getTrackControls());
        return nullptr;
    }
    // Takes one flag per row in list order. The vector must be at least as long as the list, since
    // its index is not checked.
    void select(const std::vector<bool>& selected)
    {
        for (int32 i = 0; i < list->count(); ++i)
            list->setEntrySelected(list->entryAt(i), selected[size_t(i)]);
    }
    // What the window's controller answers, as the window asks it.
    int32 fire(const char* message)
    {
        auto* action = new GAction("Audio", "Disable/Enable Track");
        FMessage asked(message);
        asked.setObject("Action", action, 0);
        // The message carries the action as an object under "Action". An answer above zero means
        // that the command is available or was carried out; the action is released once the answer
        // is in.
        const int32 answer = GCommandManager::ask(static_cast<CmObject*>(controller), asked);

        action->releaseRef();
        return answer;
    }

    TransportDevice* previousTransport = nullptr;
    UIDescription* skinBefore = nullptr;
    PArrangement* document = nullptr;
    MEditContext* context = nullptr;
    PArrangeController* controller = nullptr;
    PTrackList* list = nullptr;
    // Plain pointers in the order of adding; the fixture never releases these.
    std::vector<MAudioTrackEvent*> tracks;
    std::vector<FViewNode*> nodes;
    std::vector<UView*> views;
    UWindow* window = nullptr;
    // Set only by a test that needs a time scale; TearDown skips it when null.
    PArrangeEditorController* editor = nullptr;
};

TEST_F(ProjectWindowAudioTracksTest, TheStartUpMakesTheCommandKnown)
{
    EXPECT_NE(GCommandManager::instance().findCommand("Audio", "Disable/Enable Track"), nullptr)
        << "a key can be given to it and menus can name it";
}

TEST_F(ProjectWindowAudioTracksTest, TheWindowsCommandSwitchesTheSelectedTracksByTheFirstOnesState)
{
    addTrack(u"Drums");
    addTrack(u"Bass");
    addTrack(u"Keys");
    openWindowViews();
    ASSERT_EQ(list->count(), 3);
    for (MAudioTrackEvent* track : tracks)
        ASSERT_NE(headerOf(track), nullptr) << "every audio track has its header row";

    // The vectors are indexed by track. In the fourth case tracks 1 and 2 are selected, on and
    // off. Track 1 comes first and is on, so both end off, giving on, off, off; flipping each
    // track by itself would have turned track 2 on.
    struct Case
    {
        const char* what;
        std::vector<bool> enabledBefore;
        std::vector<bool> selected;
        std::vector<bool> enabledAfter;
        bool available;
    };
    const Case cases[] = {
        {"one selected enabled track", {true, true, true}, {true, false, false}, {false, true, true}, true},
        {"the first selected disabled: all selected enabled",
         {false, true, false},
         {true, true, false},
         {true, true, false},
         true},
        {"the first selected enabled: all selected disabled",
         {true, false, true},
         {false, true, true},
         {true, true, true},
         true},
        {"the first selected enabled, another disabled",
         {true, true, false},
         {false, true, true},
         {true, false, false},
         true},
        {"nothing selected: nothing changes",
         {true, false, true},
         {false, false, false},
         {true, false, true},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            tracks[i]->setTrackEnabled(c.enabledBefore[i]);
            // The header's look is set along with the track, so both start each case in agreement
            // whatever the case before left behind.
            headerOf(tracks[i])->setEnabledLook(c.enabledBefore[i], false);
        }
        select(c.selected);
        // Asking must not switch anything. If it did, the following "Interpret" would start from
        // the wrong state and the first case would end with its track on again.
        EXPECT_EQ(fire("CanInterpret") > 0, c.available) << "whether a menu item would be enabled";
        const int32 answer = fire("Interpret");
        EXPECT_EQ(answer > 0, c.available);
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            EXPECT_EQ(tracks[i]->isTrackEnabled(), c.enabledAfter[i]) << "track " << i;
            EXPECT_EQ(headerOf(tracks[i])->showsEnabled(), c.enabledAfter[i]) << "the header of track " << i;
        }
    }
    select({false, false, false});
}

TEST_F(ProjectWindowAudioTracksTest, ARowTakesTheDrawToolOverItsAudioEventsOnly)
{
    addTrack(u"Drums");
    auto* audio = new MAudioEvent;
    audio->setStart(1.0);
    audio->setLength(2.0);
    // Any other kind of event.
    auto* part = new ArrangementTesting::ArrangementEvent(5.0, 2.0);
    // The events' times in seconds, whatever domain earlier tests left as
    // the default.
    tracks[0]->getChildNode()->setDomain(TTimeDomain::secondsDomain);
    MAccessor* writer = tracks[0]->getChildNode()->createAccessor(MAccessor::kWrite);
    ASSERT_TRUE(writer->insert(audio));
    ASSERT_TRUE(writer->insert(part));
    writer->release();
    // The editor whose time scale the window hands its views.
    editor = new PArrangeEditorController;
    // The editor has to be given to the controller before the views are created, or the area would
    // have no time scale of its own to zoom.
    controller->setTimeEditController(editor);
    openWindowViews();
    CmArray lists;
    // The array only borrows the views it finds and must not delete them.
    lists.ownership = 0;
    views[0]->findViewsOfClass("PTrackViewList", lists, true);
    ASSERT_EQ(lists.count(), 1);
    // The static cast rests on the class name given to the search. The row below is checked
    // instead, as its class depends on the kind of track.
    auto* area = static_cast<PTrackViewList*>(lists.at(0));
    auto* row = dynamic_cast<PAudioTrackView*>(area->getTrackViewAt(0));
    ASSERT_NE(row, nullptr);
    // Ten pixels a second.
    PTimeScale* scale = area->getTimeScale();
    ASSERT_NE(scale, nullptr);
    // The zoom is in seconds per pixel: 0.1 makes the audio event's two seconds 20 pixels wide.
    scale->setZoom(0.1);
    // A clip-less audio event may be drawn without width once the program's
    // start-up ran in this process: its edge is hit all the same.
    const auto middleOf = [&](MEvent* event)
    {
        URect rect;
        EXPECT_TRUE(row->getEventRect(event, area->contextOfEvent(event), rect));
        return Veltraxon::Point((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    };
    const Veltraxon::Point overAudio = middleOf(audio);
    const Veltraxon::Point overPart = middleOf(part);
    // At 10 s, beside both.
    const Veltraxon::Point overNothing(2 * overPart.x - overAudio.x, overAudio.y);

    struct Case
    {
        const char* what;
        GTool* tool;
        Veltraxon::Point where;
        bool accepted;
    };
    // Both tools serve several cases or outlive the row's use of them, so they are created once
    // and released after the loop.
    auto* draw = new GDrawTool(row);
    auto* select = new GSelectTool;
    const Case cases[] = {
        {"the draw tool over an audio event", draw, overAudio, true},
        {"the draw tool over another kind of event", draw, overPart, false},
        {"the draw tool beside both", draw, overNothing, false},
        {"the select tool over an audio event", select, overAudio, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        row->setTool(c.tool);
        EXPECT_EQ(row->acceptsDrawTool(c.where), c.accepted);
    }
    // The row gives up its tool before the test's references go, so it is not left holding a
    // released one.
    row->setTool(nullptr);
    draw->releaseRef();
    select->releaseRef();
}
