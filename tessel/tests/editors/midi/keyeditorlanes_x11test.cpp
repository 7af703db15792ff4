// The key editor window's controller lanes on the X server, over a MIDI part
// made in code with notes, pitch bend and controller 7: the picture of the
// window with a velocity lane and a controller lane beside their selectors
// and the lane memory button is the reviewed reference, and the splitter
// between the note area and the first lane dragged with the real pointer
// gives the lane the room the note area loses.

#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/midi/mkeyeditcontroller.h"
#include "editors/midi/pcontrollerlanememory.h"
#include "editors/midi/pmidicontrollerview.h"

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/layout/useparatorview.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/setup/pcontrollerlanesetup.h"
#include "midi/setup/pmidisetup.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "platform/display/eventloop.h"
#include "tessel/tests/editors/timeedit/timeedittesting.h"
#include "tessel/tests/editors/timeview/eventviewtesting.h"
#include "tessel/tests/midi/model/midiparttesting.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace
{

// A missing server is recorded as a test failure together with its reason. The fixture asks for
// the server again wherever it needs the display name and does not keep a pointer of its own.
QuivraTesting::XvfbServer& laneServer()
{
    std::string problem;
    QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// The accessor is opened for writing, used for one event and released before the result is
// returned. The track, the part, the notes and the controller events go in this way.
bool laneInsert(MDataNode* node, MEvent* event)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
    const bool inserted = accessor->insert(event);
    accessor->release();
    return inserted;
}

// The fixture changes several things shared by the whole process: the device, the display, the
// event loop, the default lane setup and the skin. SetUp records or copies what it replaces, and
// TearDown puts it back even when an ASSERT ended SetUp early.
class KeyEditorLanesX11Test : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    static constexpr int32 kLeft = 160;
    static constexpr int32 kTop = 120;
    static constexpr int32 kWidth = 640;
    static constexpr int32 kHeight = 420;

    void SetUp() override
    {
        // The base class comes first, because the device installed below is its member.
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        FInitializer::runAll();
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        ASSERT_TRUE(laneServer().isRunning());
        display = Platform::Display::openX11(laneServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        // The fixture keeps ownership of the display and the loop, and the global objects get
        // plain pointers. TearDown has to clear those pointers before the objects go.
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        // This is a reference to the shared setup itself, so a copy is taken before it is emptied.
        // With no default lanes left, the lanes in the window are those that SetUp applies further
        // down.
        PControllerLaneSetup& lanes = PMidiSetup::instance()->getDefaultLaneSetup();
        savedDefault = new PControllerLaneSetup(lanes);
        lanes.clear();
        // The program's skin: its lane controls and their memory button.
        skin = loadProgramSkin();
        ASSERT_NE(skin, nullptr);
        previousSkin = UIWizard::instance()->peekDescription();
        // The old description is retained because replacing it could drop the last reference, and
        // TearDown needs it again. There may be none, hence the test.
        if (previousSkin) previousSkin->retain();
        UIWizard::instance()->setDescription(skin);

        root->setChildNode(top);
        top->setRoot(root);
        track = new MidiPartTesting::PartTestTrack(trackContent);
        laneInsert(top, track);
        trackContent->setRoot(root);
        part = new MMidiPartEvent(u"Keys", TTimeDomain());
        part->setStart(0.0);
        part->setLength(40.0);
        laneInsert(trackContent, part);
        // The part's child list gets the root as the outer lists did. The notes and controller
        // events below go into this list.
        part->getChildNode()->setRoot(root);
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        partContext = new MEditContext(*trackContext, part);
        // The pitches repeat 60, 62, 64 and 66, while the velocities rise from 40 to 40 + 11 x 7 =
        // 117. The controller values rise from 30 to 30 + 12 x 7 = 114, so both stay within the
        // MIDI limit of 127. Each lane thus shows a rising row of eight values.
        for (int32 i = 0; i < 8; ++i)
        {
            auto* note = new MMidiNote(uint8(60 + 2 * (i % 4)), uint8(40 + 11 * i));
            note->setStart(2.0 + 3.0 * i);
            note->setLength(2.0);
            laneInsert(part->getChildNode(), note);
            // Each controller event lies 1.0 ahead of its note, at 1, 4, 7 and so on up to 22. The
            // last note starts at 23 and ends at 25, inside the part's length of 40.
            auto* volume = new MMidiController(7, 30 + 12 * i);
            volume->setStart(1.0 + 3.0 * i);
            laneInsert(part->getChildNode(), volume);
        }

        CmLinkedList contexts;
        contexts.add(partContext);
        // The editor unit gets its part through the context list. It is then added to the
        // controller, and TearDown releases the controller but not the unit.
        unit = new MKeyEditController(contexts);
        controller = new MTimeEditController;
        controller->addUnit(unit);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"key editor lanes");
        window->addView(controller->createMainView(URect(0, 0, kWidth, kHeight)));
        FMessage open("Before Open");
        // The message comes before the lane setup is applied, so the lanes are added to an editor
        // that has already been told it is opening.
        controller->notify(open);
        auto* setup = new PControllerLaneSetup;
        // The arguments are height, kind and number, in the order in which getLane hands them
        // back. The second lane has number 7, the controller that the loop above filled with
        // events.
        setup->addLane(80, 0, 0);
        setup->addLane(70, 6, 7);
        unit->applyLaneSetup(*setup);
        // The setup served only to describe the lanes, and the test gives up its reference once
        // they are applied. Later heights are read back through captureLaneSetup.
        setup->releaseRef();
        ASSERT_TRUE(controller->setVisibleRange(TimeEditTesting::seconds(0.0), TimeEditTesting::seconds(28.0), true,
                                                false, 0));
        window->show();
        native = display->getNativeWindow(window->getPlatformWindow());
        // The window must be viewable on the server and have nothing left to repaint. The loop
        // runs during the wait, so that the events leading to the painting are dispatched.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(laneServer().getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }
    void TearDown() override
    {
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (controller) controller->releaseRef();
        // A null skin means the shared description was never replaced, so there is nothing to put
        // back. The exchange comes after the window and the controller are released and before the
        // skin's own reference is given up.
        if (skin)
        {
            UIWizard::instance()->setDescription(previousSkin);
            if (previousSkin) previousSkin->release();
            skin->release();
        }
        // The shared setup object stays where it is, so its content is restored: it is emptied and
        // the saved lanes are added again in their old order. Without a saved copy the loop does
        // not run.
        PControllerLaneSetup& lanes = PMidiSetup::instance()->getDefaultLaneSetup();
        lanes.clear();
        for (int32 i = 0; savedDefault && i < savedDefault->countLanes(); ++i)
        {
            int32 height = 0;
            int16 kind = 0;
            int16 number = 0;
            savedDefault->getLane(i, height, kind, number);
            lanes.addLane(height, kind, number);
        }
        if (savedDefault) savedDefault->releaseRef();
        // The handler is detached before the loop is destroyed, and the loop goes before the
        // display it was built on.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        TransportDevice::setInstance(previousDevice);
        if (partContext) partContext->releaseRef();
        if (trackContext) trackContext->releaseRef();
        if (rootContext) rootContext->releaseRef();
        // The root and the two lists are made with the fixture, not in SetUp, so they can be
        // released without a null test.
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }
    static UIDescription* loadProgramSkin()
    {
        // The program folder is reached from the test data folder, three levels up, so the skin
        // does not depend on the directory the test is started from.
        const std::string folder = std::string(QUIVRA_EDITORS_TEST_DATA) + "/../../../program";
        FNPath* path = new FNPath(FNPath::fromNative(folder, FPath::kFolder));
        // A local wizard loads the skin, which leaves the shared one alone until SetUp decides to
        // install the result.
        UIWizard wizard;
        const bool loaded = wizard.loadSkin(path);
        path->release();
        if (!loaded) return nullptr;
        UIDescription* description = wizard.peekDescription();
        // The description is retained before the local wizard goes out of scope, so it outlives
        // the wizard. The caller owns this reference, and a failed load gives null instead.
        description->retain();
        return description;
    }
    bool runUntil(const std::function<bool()>& done, int secondsLimit = 20)
    {
        // The limit is twenty seconds unless the caller gives another. The condition is tested
        // before any event is fetched, so one that already holds costs no wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(secondsLimit);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    bool settled()
    {
        // The order matters: delivering deferred changes can mark new areas for repainting, so an
        // update region found empty before this call would prove little.
        FDependencies::instance()->flushDeferred(nullptr);
        return runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    }
    // The lane heights as the editor captures them.
    std::vector<int32> laneHeights()
    {
        std::vector<int32> heights;
        // The captured setup is a reference the caller must release. If there is none, the list
        // stays empty, which is why the splitter test checks for two entries before it indexes
        // them.
        PControllerLaneSetup* setup = unit->captureLaneSetup();
        for (int32 i = 0; setup && i < setup->countLanes(); ++i)
        {
            int32 height = 0;
            int16 kind = 0;
            int16 number = 0;
            setup->getLane(i, height, kind, number);
            heights.push_back(height);
        }
        if (setup) setup->releaseRef();
        return heights;
    }
    // The point is given in the view's own coordinates and comes back as two numbers with a space
    // between, the form xdotool takes. A negative y is allowed and means a point above the view.
    std::string onScreen(UView* view, int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        view->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    EventViewTesting::ViewRoot* root = new EventViewTesting::ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MidiPartTesting::PartTestTrack* track = nullptr;
    MMidiPartEvent* part = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContext = nullptr;
    MTimeEditController* controller = nullptr;
    MKeyEditController* unit = nullptr;
    PControllerLaneSetup* savedDefault = nullptr;
    UIDescription* skin = nullptr;
    UIDescription* previousSkin = nullptr;
    UWindow* window = nullptr;
    unsigned long native = 0;
    TransportDevice* previousDevice = nullptr;
};

TEST_F(KeyEditorLanesX11Test, TheLanesAndTheirSelectorsLookAsReviewed)
{
    // The lane memory button in the corner left of the scroll bar.
    UView* corner = controller->getCornerView(2);
    ASSERT_NE(corner, nullptr);
    bool memory = false;
    // The search calls itself for the subviews, so it needs a named std::function that it can
    // capture by reference. Once a match is found the flag stays set, whatever the remaining views
    // are.
    std::function<void(UView*)> find = [&](UView* view)
    {
        memory = memory || view->isA("PControllerLaneMemory");
        for (UView* child : view->subViews())
            find(child);
    };
    find(corner);
    EXPECT_TRUE(memory);
    ASSERT_TRUE(settled());
    Platform::Image whole;
    ASSERT_TRUE(QuivraTesting::grabWindow(laneServer().getDisplayName(), native, whole));
    EXPECT_EQ(QuivraTesting::compareWithReference(whole, QUIVRA_EDITORS_TEST_DATA, "keyeditor-lanes"), "");
}

TEST_F(KeyEditorLanesX11Test, DraggingTheSplitterUnderTheNotesGivesTheFirstLaneTheRoom)
{
    // The drag below runs in the background, where a missing program would not show in the result,
    // so its presence is checked here first.
    ASSERT_EQ(QuivraTesting::runWithDisplay(laneServer().getDisplayName(), "xdotool version"), 0)
        << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(settled());
    // The splitter is looked for among the siblings of the note area, since both sit in the same
    // parent view.
    UScrollView* notes = unit->getGridScrollView();
    UView* content = notes->getParent();
    USeparatorView* splitter = nullptr;
    // The class is checked before the cast. Asking for the view before the splitter picks out the
    // one that borders the note area, not one between two lanes.
    for (UView* child : content->subViews())
        if (child->isA("USeparatorView") && static_cast<USeparatorView*>(child)->getBeforeView(0) == notes)
            splitter = static_cast<USeparatorView*>(child);
    ASSERT_NE(splitter, nullptr);
    const std::vector<int32> before = laneHeights();
    ASSERT_EQ(before.size(), 2u);
    // The height before the drag is the measure for the result. The test compares differences and
    // so does not depend on how the window divides its space at first.
    const int32 noteHeight = notes->getFrameRect().getHeight();
    const int32 x = splitter->getFrameRect().getWidth() / 2;
    // Both points are worked out before the drag starts, because the splitter moves along with the
    // pointer and would shift its own coordinates. The drag goes from y 2 inside the splitter to y
    // -38, which is 40 pixels up.
    const std::string from = onScreen(splitter, x, 2);
    const std::string to = onScreen(splitter, x, 2 - 40);
    ASSERT_EQ(QuivraTesting::runWithDisplay(laneServer().getDisplayName(),
                                            "xdotool mousemove " + from + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                                                to + " sleep 0.3 mouseup 1 >/dev/null 2>&1 &"),
              0);
    // The shell returned at once, so the drag takes place while this wait runs the event loop. An
    // exact loss of 40 pixels is expected, the distance the pointer travelled.
    ASSERT_TRUE(runUntil([&] { return notes->getFrameRect().getHeight() == noteHeight - 40; }))
        << "note area " << notes->getFrameRect().getHeight();
    auto released = []
    {
        // The note area can reach its height while the button is still down, so the release is
        // waited for separately. A query that fails counts as still pressed.
        int32_t px = 0, py = 0;
        uint32_t buttons = 0;
        return UPlatformDisplay::get().queryPointer(px, py, buttons) && buttons == 0;
    };
    ASSERT_TRUE(runUntil(released));
    // The first lane gains what the notes lost and the second keeps its height. With lanes
    // standing at 80 and 70, for example, the result would be 120 and 70.
    EXPECT_EQ(laneHeights(), (std::vector<int32>{before[0] + 40, before[1]}));
    // Closing keeps them on the track for the next editor.
    FMessage close("Before Close");
    // The message alone makes the editor store its lanes. The window stays open until TearDown.
    controller->notify(close);
    // The setup is looked up on the track by its id, through the track's IDList base. It is thus
    // found on the track and not on the part or in the shared default.
    CmObject* stored = static_cast<MEvent::IDList*>(track)->getObject(MMidiEditController::kLaneSetupId);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(static_cast<PControllerLaneSetup*>(stored)->countLanes(), 2);
    // The stored total must include the dragged height: with lanes of 80 and 70 before the drag it
    // would be 80 + 40 + 70 = 190.
    EXPECT_EQ(static_cast<PControllerLaneSetup*>(stored)->totalHeight(), before[0] + 40 + before[1]);
}

} // namespace
