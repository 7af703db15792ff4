// A note viewer with a velocity lane over a part built in code, on an X
// server and driven by the real mouse: the velocity drag with the "Edit
// Velocity" keys held shows one 20 x 20 box a selected note beside the bars
// while it runs (counted by xwininfo), changes the notes by one a two-pixel
// step and records one step; a pencil drag with Option in a controller lane
// inserts along the path as one "Edit Controller" step. The picture during
// the velocity drag is compared with a reviewed one.

#include "controllerlanetesting.h"

#include "base/object/finitializer.h"
#include "base/values/ustringlistvalue.h"
#include "editors/midi/ivelocitymanipulation.h"
#include "editors/midi/pmidicolorcontroller.h"
#include "editors/midi/pmidicolorsets.h"
#include "midi/setup/pmidisetup.h"
#include "editors/midi/pvelocitymanipulator.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/geditmodifierpool.h"
#include "midi/commands/mmidicommands.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

using namespace ControllerLaneTesting;
using QuivraTesting::XvfbServer;

namespace
{

// Lets the velocity drag read and write note velocities without knowing the note class. The casts
// are unchecked, so an event handed in must be an MMidiNote; VelocityLane names that class when it
// makes the manipulator.
class LaneVelocities : public IVelocityManipulation
{
public:
    int32 getVelocity(MEvent* event) override { return static_cast<MMidiNote*>(event)->getValue(); }
    void setVelocity(MEvent* event, int32 value) override { static_cast<MMidiNote*>(event)->setValue(value); }
    MCommand* createVelocityCommand(MEvent* event, MContext* context) override
    {
        auto* note = static_cast<MMidiNote*>(event);
        // The command is given the value the note holds at the time of this call, so it matters
        // whether the caller asks for it before or after changing the note.
        return new MMidiCVerticalCommand(note, context->getContentNode(), note->getValue());
    }
    void previewNote(MEvent*, MContext*) override {}
    void velocitiesChanged() override { ++changes; }
    int32 changes = 0;
};

// A velocity lane that starts the velocity drag itself, as the note viewer
// does in an editor.
class VelocityLane : public PMidiControllerView
{
public:
    explicit VelocityLane(IMidiLaneMaster* master) : PMidiControllerView(master) {}
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& where) override
    {
        // The lane, the tool, the note class and the mouse position decide together. When they
        // allow no velocity edit, the base class picks the manipulator and velocityDrags stays as
        // it was.
        if (PVelocityManipulator::canEditVelocity(this, tool, "MMidiNote", where))
        {
            ++velocityDrags;
            // The manipulator gets plain pointers to the lane and to its velocities member, so the
            // lane has to outlive the drag.
            return new PVelocityManipulator(this, this, &velocities, "MMidiNote", where);
        }
        return PMidiControllerView::createManipulator(tool, where);
    }
    using PMidiControllerView::createManipulator;
    LaneVelocities velocities;
    int32 velocityDrags = 0;
};

// An idle client that lets a test look at the screen in the middle of a drag, while the button is
// still down. The fixture holds it as a plain member, so it is taken off the idle list in
// TearDown, before the fixture is destroyed.
class LaneGrabber : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // Without a grab function the message counts as unhandled, so a test that sets none, such
        // as the pencil test, is not affected by this client.
        if (!message.isMessage("Idle") || !grab) return false;
        grab();
        return true;
    }
    std::function<void()> grab;
};

XvfbServer& laneX11Server()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Builds a project with one track and one part in code and shows it in a real window on the shared
// X server. A test fills content if it needs notes, calls open(), starts xdotool beside the loop
// and then waits with runUntil(), because the window handles the mouse only while that loop turns.
class X11ControllerLaneTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    static constexpr int32 kLeft = 200;
    static constexpr int32 kTop = 150;
    static constexpr int32 kWidth = 615;
    static constexpr int32 kLaneHeight = 104;
    static constexpr int32 kMasterHeight = 60;
    // 20 + 60 + 104 + 20 = 204 pixels: the master view covers y 20 to 80 of the frame and the lane
    // y 80 to 184, with a strip of 20 above and below.
    static constexpr int32 kHeight = 20 + kMasterHeight + kLaneHeight + 20;

    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        // The device, the display, the event loop and the select tool's keys are shared by the
        // whole process, so each one set here is put back or cleared in TearDown.
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        XvfbServer& server = laneX11Server();
        ASSERT_TRUE(server.isRunning());
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        display = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        GEditModifiers* group = GEditModifierPool::find(GTool::getSelectToolGroupName());
        previousKeys = group ? uint32(group->getModifiers("Edit Velocity")) : 0;
        // Both keys are required for a velocity edit; the velocity test presses them as ctrl+alt,
        // while the pencil test holds alt alone.
        GTool::setSelectToolModifier("Edit Velocity", UController::kCommand | UController::kOption);

        // The tree runs root, top, track, trackContent, part, content, and the three contexts
        // follow it from the root through the track to the part, each built on the one before.
        root->setChildNode(top);
        top->setRoot(root);
        track = new LaneTrack(trackContent);
        MidiPartTesting::insert(top, track);
        trackContent->setRoot(root);
        part = new ViewPart(content);
        part->length = 60.0;
        part->methods = &methods;
        MidiPartTesting::insert(trackContent, part);
        content->setRoot(root);
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        partContext = new MEditContext(*trackContext, part);
    }
    void TearDown() override
    {
        // Comes first because waiting needs the event loop, the display and the window, which are
        // all taken down further on.
        if (loop) EXPECT_TRUE(runUntil([&] { return besideFinished(); }, 60)) << "xdotool still running";
        if (!besideDone.empty()) std::remove(besideDone.c_str());
        UController::instance().removeIdleClient(&grabber);
        // The controller is one instance for the process: a test that ended in the middle of a
        // drag would otherwise hand its pressed button and keys to the next one.
        UController::instance().setMouseButtons(0);
        UController::instance().setModifiers(0);
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (controller) controller->releaseRef();
        if (colors) colors->releaseRef();
        // colorMode is null unless open() got as far as saving the mode, so a mode that was never
        // read is not written back.
        if (colorMode) colorMode->setValue(savedMode);
        GTool::setSelectToolModifier("Edit Velocity", previousKeys);
        // The handler has to forget the loop before the loop is destroyed, and the loop goes while
        // the display it was built on still exists.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        TransportDevice::setInstance(previousDevice);
        partContext->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        content->releaseRef();
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    // Meant to run once a test, since it overwrites the pointers that TearDown releases. Notes
    // should be in content before the call if the first drawing is to show them.
    void open(int32 kind, int32 number, const char16* title)
    {
        controller = new PTimeEditController;
        masterUnit = new MasterUnit;
        masterUnit->contexts.push_back(partContext);
        laneUnit = new LaneUnit(masterUnit);
        // Set before the unit creates its work view, so that the lane is a VelocityLane; lane()
        // casts to that type without checking.
        laneUnit->make = [](IMidiLaneMaster* master) { return new VelocityLane(master); };
        controller->addUnit(masterUnit);
        controller->addUnit(laneUnit);
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), title);
        UView* frame = controller->createMainView(URect(0, 0, kWidth, kHeight));
        if (UView* work = masterUnit->createWorkView(URect(0, 20, kWidth, 20 + kMasterHeight), 0, kWidth))
            frame->addView(work);
        if (UView* work = laneUnit->createWorkView(
                URect(0, 20 + kMasterHeight, kWidth, 20 + kMasterHeight + kLaneHeight), 0, kWidth))
            frame->addView(work);
        window->addView(frame);
        FMessage before("Before Open");
        controller->notify(before);
        // Shows the part's whole length of 60 seconds, so the velocity test's notes, which lie
        // between 4 and 50 seconds, are all in view for the mouse and the picture.
        ASSERT_TRUE(controller->setVisibleRange(TimeEditTesting::seconds(0.0), TimeEditTesting::seconds(60.0), true,
                                                false, 0));
        lane()->setLaneType(kind, number);
        // The bars in the velocity colours, as an editor shows them.
        FInitializer::runAll();
        PMidiSetup::setColorSetLookup(&PMidiColorSets::lookup);
        colorMode = PMidiSetup::instance()->getEventColorMode();
        savedMode = colorMode->getValue();
        colorMode->setValue(PMidiColorController::kVelocity);
        colors = new PMidiColorController;
        masterUnit->master->colors = colors;
        // Both tests start from the select tool; the keys held during the drag make the difference
        // between a velocity edit and drawing. The lane keeps the tool, so the creating reference
        // is given up.
        auto* select = new GSelectTool(lane());
        lane()->setTool(select);
        select->releaseRef();
        lane()->showCursor(false);
        window->show();
        native = display->getNativeWindow(window->getPlatformWindow());
        // xdotool sends real server events, which would miss a window that is not mapped yet. The
        // empty update region means that the first drawing is done too.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(laneX11Server().getDisplayName(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
        UController::instance().addIdleClient(&grabber);
    }

    VelocityLane* lane() { return static_cast<VelocityLane*>(laneUnit->lane); }
    // Gives an x in the lane's own coordinates, which at() turns into a screen position.
    int32 pixelOf(double time)
    {
        int32 x = 0;
        lane()->timeToPixel(TimeEditTesting::seconds(time), x);
        return x;
    }
    // Tests the condition before each turn of the loop, so one that already holds returns true
    // without handling an event. The time limit is checked between turns and does not interrupt a
    // turn that is running. Returns false when time runs out.
    bool runUntil(const std::function<bool()>& done, int seconds = 30)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Blocks until xdotool ends, and no window events are handled meanwhile. Input that the window
    // must answer as it arrives goes through xdotoolBeside().
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(laneX11Server().getDisplayName(), "xdotool " + arguments);
    }
    // Runs beside the event loop; TearDown waits for the last such run to end,
    // so that its trailing key releases reach this test's window rather than
    // the next test's.
    int xdotoolBeside(const std::string& arguments)
    {
        // The process id and the run number keep the marker files of parallel test processes and
        // of successive runs apart.
        besideDone = testing::TempDir() + "xdotool-beside-" + std::to_string(::getpid()) + "-" +
                     std::to_string(++besideRuns);
        std::remove(besideDone.c_str());
        // The trailing & puts the shell in the background, so a result of 0 says that it was
        // started, not that xdotool succeeded. The marker is touched after a failed xdotool as
        // well, which keeps TearDown from waiting in vain. The arguments stand inside single
        // quotes and must not contain one.
        return QuivraTesting::runWithDisplay(laneX11Server().getDisplayName(),
                                             "sh -c 'xdotool " + arguments + "; touch \"" + besideDone +
                                                 "\"' >/dev/null 2>&1 &");
    }
    // An empty name means that no run was started. Just the latest run is tracked, as each start
    // replaces the name.
    bool besideFinished() { return besideDone.empty() || std::ifstream(besideDone).good(); }
    std::string besideDone;
    int besideRuns = 0;
    std::string at(int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        lane()->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // The 20 x 20 windows the server shows.
    int countFeedbackWindows()
    {
        // xwininfo prints a size and position as in " 20x20+315+240". The leading space keeps out
        // a width such as 120 and the plus sign a height such as 200.
        std::string tree;
        QuivraTesting::runWithDisplay(laneX11Server().getDisplayName(), "xwininfo -root -tree", &tree);
        std::istringstream lines(tree);
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.find(" 20x20+") != std::string::npos) ++count;
        return count;
    }
    int32 undoCount() const { return root->history->countUndo(); }
    // The window's area of the screen, with the boxes over it: a window's
    // own picture leaves what other windows cover black.
    bool grabOnScreen(Platform::Image& out)
    {
        std::string info;
        QuivraTesting::runWithDisplay(laneX11Server().getDisplayName(), "xwininfo -root", &info);
        const size_t id = info.find("Window id: ");
        if (id == std::string::npos) return false;
        // The 11 skips the label "Window id: "; base 16 accepts the 0x in front of the number, and
        // parsing stops at the blank after it.
        const unsigned long rootWindow = std::stoul(info.substr(id + 11), nullptr, 16);
        Platform::Image screen;
        if (!QuivraTesting::grabWindow(laneX11Server().getDisplayName(), rootWindow, screen)) return false;
        // Finds where the window lies on the screen, then copies its 615 x 204 pixels out of the
        // root window's picture.
        Veltraxon::Point origin(0, 0);
        window->localToGlobal(origin);
        if (!out.allocate(kWidth, kHeight)) return false;
        for (int32 y = 0; y < kHeight; ++y)
            for (int32 x = 0; x < kWidth; ++x)
                out.setPixel(x, y, screen.getPixel(origin.x + x, origin.y + y));
        return true;
    }

    std::unique_ptr<Platform::Display> display;
    // Declared after display, so it is destroyed first even if TearDown did not reset it.
    std::unique_ptr<Platform::EventLoop> loop;
    PTimeEditController* controller = nullptr;
    MasterUnit* masterUnit = nullptr;
    LaneUnit* laneUnit = nullptr;
    UWindow* window = nullptr;
    unsigned long native = 0;
    TransportDevice* previousDevice = nullptr;
    LaneGrabber grabber;
    uint32 previousKeys = 0;
    PMidiColorController* colors = nullptr;
    UStringListValue* colorMode = nullptr;
    int32 savedMode = 0;
    ViewRoot* root = new ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MListNode* content = new MListNode(u"Content");
    ViewEditMethods methods;
    LaneTrack* track = nullptr;
    ViewPart* part = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContext = nullptr;
};

} // namespace

TEST_F(X11ControllerLaneTest, TheRealVelocityDragShowsABoxASelectedNoteAndRecordsOneStep)
{
    // A dozen notes of rising velocity, three of them selected.
    std::vector<MMidiNote*> notes;
    // Notes start at 4, 8, up to 48 seconds with velocities 10, 19, up to 109. The selected ones
    // hold 37, 46 and 64, so adding 10 stays well below the MIDI limit of 127.
    for (int32 i = 0; i < 12; ++i)
    {
        auto* note = MidiPartTesting::note(4.0 + 4.0 * i, 2.0, 60 + i, 10 + 9 * i);
        MidiPartTesting::insert(content, note);
        notes.push_back(note);
    }
    open(PMidiControllerView::kVelocityLane, 0, u"velocities");
    for (int32 i : {3, 4, 6})
        lane()->getSelection()->add(notes[size_t(i)]);
    lane()->invalidate();
    window->updateNow(false);
    // Two pixels right of the note's start and ten below the top of its bar, which puts the press
    // inside the bar of note 4.
    const int32 x = pixelOf(notes[4]->getStart()) + 2;
    const int32 y = lane()->valueToPixel(notes[4]->getValue()) + 10;

    int boxes = -1;
    bool grabbed = false;
    Platform::Image during;
    int settled = 0;
    // Runs at idle time during the drag. It waits until note 4 reaches 56, the value at the end of
    // the path, redraws once, lets two more idle calls pass and does its work on the fourth. A
    // failed grab leaves grabbed false, so the next idle call tries again.
    grabber.grab = [&]
    {
        if (grabbed || notes[4]->getValue() != 46 + 10) return;
        if (settled++ == 0)
        {
            lane()->invalidate();
            window->updateNow(false);
            display->flush();
        }
        if (settled < 4) return;
        boxes = countFeedbackWindows();
        grabbed = grabOnScreen(during);
    };
    // The pointer rises 20 pixels in two moves, and at two pixels a step that is 10 velocity
    // steps. The pause of 1.5 seconds before the release gives the grabber time to count the boxes
    // and take the picture.
    ASSERT_EQ(xdotoolBeside("mousemove " + at(x, y) + " sleep 0.3 keydown ctrl+alt sleep 0.3 mousedown 1 sleep 0.3 "
                            "mousemove " + at(x, y - 10) + " sleep 0.3 mousemove " + at(x, y - 20) +
                            " sleep 1.5 mouseup 1 sleep 0.3 keyup ctrl+alt"),
              0);
    // All three are needed: the picture is taken while the button is down, and the undo step and
    // the closing of the boxes are checked after the release.
    ASSERT_TRUE(runUntil([&] { return grabbed && UController::instance().getMouseButtons() == 0 &&
                                      undoCount() == 1; }))
        << "drags " << lane()->velocityDrags << " velocity " << notes[4]->getValue();
    EXPECT_EQ(lane()->velocityDrags, 1);
    EXPECT_EQ(boxes, 3) << "one box a selected note";
    for (int32 i = 0; i < 12; ++i)
    {
        const bool moved = i == 3 || i == 4 || i == 6;
        // Note 4 goes from 46 to 56, while note 5, unselected between two selected ones, must stay
        // at 55.
        EXPECT_EQ(notes[size_t(i)]->getValue(), 10 + 9 * i + (moved ? 10 : 0)) << i;
    }
    EXPECT_EQ(countFeedbackWindows(), 0) << "closed at the release";
    const std::string problem = QuivraTesting::compareWithReference(during, QUIVRA_EDITORS_TEST_DATA,
                                                                    "controller-lane-velocity-drag", 400, 48);
    EXPECT_TRUE(problem.empty()) << problem;
}

TEST_F(X11ControllerLaneTest, APencilDragWithOptionInsertsAlongThePathAsOneStep)
{
    open(PMidiControllerView::kControllerLane, 7, u"pencil");
    // The pointer goes from y 80 over 60 to 20, upwards on the screen, so the values drawn should
    // rise with time.
    ASSERT_EQ(xdotoolBeside("mousemove " + at(100, 80) + " sleep 0.3 keydown alt sleep 0.3 mousedown 1 sleep 0.3 "
                            "mousemove " + at(110, 60) + " sleep 0.3 mousemove " + at(130, 20) +
                            " sleep 0.3 mouseup 1 sleep 0.3 keyup alt"),
              0);
    ASSERT_TRUE(runUntil([&] { return undoCount() == 1; })) << "undo " << undoCount();
    std::vector<MMidiEvent*> drawn;
    for (MEvent* event : MidiPartTesting::eventsOf(content))
        drawn.push_back(static_cast<MMidiEvent*>(event));
    // Has to be fatal, because front() below needs at least one event.
    ASSERT_GE(drawn.size(), 3u);
    for (size_t i = 1; i < drawn.size(); ++i)
    {
        // Starts must differ, so no two events may share a time, whereas neighbouring values may
        // be equal.
        EXPECT_GT(drawn[i]->getStart(), drawn[i - 1]->getStart());
        EXPECT_GE(drawn[i]->getValue(), drawn[i - 1]->getValue()) << "a rising path";
    }
    EXPECT_EQ(drawn.front()->getData1(), 7);
    // The content was empty before the drag, so a single undo that empties it again shows that all
    // the inserted events belong to one step.
    ASSERT_TRUE(root->history->undo());
    EXPECT_TRUE(MidiPartTesting::eventsOf(content).empty());
}
