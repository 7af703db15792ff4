// The crossfade editor's event view and its drags: the squares and what a
// press on each starts, the cursor, the bounds a drag keeps to, the fade
// edges moved around their splice points, the right event's audio slid
// under it, and the one "Manipulate Crossfade" step a drag leaves.
//
// Events of 10 s clips at 48 kHz on one track, in seconds. The view's time
// axis is 100 pixels a second from 0; it is 100 pixels high, the left event
// in 0..50, the right one in 50..100.

#include "editors/audio/pcrossfadeeventview.h"

#include "tessel/tests/audio/audiotesting.h"

#include "audio/events/mfade.h"
#include "audio/events/paudioimage.h"
#include "audio/files/audiofile.h"
#include "audio/images/audioimage.h"
#include "base/actions/gaction.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/fstring.h"
#include "editors/audio/pcrossfadeeditor.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/editing/meditvalues.h"
#include "platform/display/display.h"
#include "platform/imageio/image.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace AudioCommandTesting;
using Mode = MCrossfadeMoveManipulator::Mode;

namespace
{

// Replaces the viewer's conversions between time and pixels with fixed arithmetic, so the expected
// pixels in the tests can be worked out by hand and depend on no window's time scale. The three
// overrides have to agree with one another, because squares, drags and waveforms are all checked
// against the same axis.
class LinearViewer : public MCrossfadeEventViewer
{
public:
    LinearViewer(MContext* context, MCrossfadeEditUnitController* owner)
        : MCrossfadeEventViewer(URect(0, 0, 1000, 100), context, owner)
    {
    }
    bool secondsToPixel(double seconds, int32& x) const override
    {
        // Rounding rather than truncating matters here: 4.35 * 100 comes out just below 435 in a
        // double, and a plain cast would put it one pixel too far left.
        x = static_cast<int32>(std::lround(seconds * 100.0));
        return true;
    }
    double pixelToSeconds(int32 x) const override { return x / 100.0; }
    // The audio image draws the waveforms on the same axis.
    bool timeToPixel(const TTime& time, int32& x) const override { return secondsToPixel(time.seconds(), x); }
};

// A 10 s clip of real samples at 8 kHz (a 200 Hz sine of the given level,
// whole periods in every column of 100 pixels a second)
// with its waveform built, in a folder of its own.
class SineClip
{
public:
    // Any failure leaves built false, and when no folder can be made clip stays null as well. A
    // test has to check built before it uses the clip.
    explicit SineClip(double level)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quivra-cfview-XXXXXX";
        // mkdtemp writes the final name into the buffer it is given, hence the mutable string. The
        // folder member is set only after success, so the destructor deletes only a folder that
        // was made here.
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        // A file system made here is remembered in ownSystem and released by the destructor; one
        // that was already there is left alone.
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        AudioTesting::registerRawFormats();
        constexpr float rate = 8000.0f;
        const auto frames = static_cast<int64>(10 * rate);
        std::vector<float> samples(static_cast<size_t>(frames));
        // 200 Hz at 8 kHz is 40 samples a period, and a pixel column of 10 ms holds 80 samples, so
        // two whole periods. Each column therefore spans the same lowest and highest sample, and a
        // pixel check does not depend on which column it picks.
        for (int64 i = 0; i < frames; ++i)
            samples[static_cast<size_t>(i)] = static_cast<float>(
                level * std::sin(2.0 * std::numbers::pi * 200.0 * static_cast<double>(i) / rate));
        const std::string file = folder + "/sine.raw";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the AudioFile is made for the same path.
        std::ofstream(file, std::ios::binary) << AudioTesting::rawFile(
            1, 32, 2, rate, frames,
            std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float)));
        auto* path = new FNPath(FNPath::fromNative(file, FPath::kFile));
        auto* audio = new AudioFile(path, false);
        path->releaseRef();
        clip = new PAudioClip(audio);
        audio->releaseRef();
        PAudioImage* image = clip->getImage(true);
        // The image is built in this call instead of being awaited, so the drawing test finds a
        // finished waveform. The chain stops at the first part that fails.
        built = image && image->getData()->build(false, 0, 0, nullptr) && image->prepare();
    }
    SineClip(const SineClip&) = delete;
    SineClip& operator=(const SineClip&) = delete;
    // The order counts: the image is stopped and the clip released first, then the worker thread
    // is shut down, and only then do the file system and the folder with the sample file go away.
    ~SineClip()
    {
        if (clip)
        {
            clip->stopImage();
            clip->releaseRef();
        }
        PImageWorkerThread::shutDown();
        if (ownSystem) ownSystem->releaseRef();
        // With an error code remove_all reports a failed deletion there instead of throwing a
        // filesystem error, which would end the program if it left a destructor.
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    PAudioClip* clip = nullptr;
    bool built = false;

private:
    std::string folder;
    FNFileSystem* ownSystem = nullptr;
};

// Keeps the phases the manipulator tells its hooks.
class PhaseHook : public GManipulationHook
{
public:
    // The vector belongs to the test and is held by reference, so it has to outlive the hook.
    explicit PhaseHook(std::vector<int32>& phases) : phases(phases) {}
    void onManipulation(GManipulator* manipulator, const Veltraxon::Point&) override
    {
        phases.push_back(manipulator->getPhase());
    }
    std::vector<int32>& phases;
};

// Moves the pointer one step per idle pass, then lets the button go.
class PointerScript : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // Only idle messages advance the script. Other messages are reported as not handled.
        if (!message.isMessage("Idle")) return false;
        // The count is raised before the call, so the script sees 1 on its first pass.
        if (step) step(++passes);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

class CrossfadeEventViewTest : public AudioCommandFixture
{
protected:
    // The headless display is installed before any test makes a window, and the history is emptied
    // so that undo checks start from nothing.
    void SetUp() override
    {
        AudioCommandFixture::SetUp();
        UPlatformDisplay::set(&display);
        editContext = new MEditContext(root, node);
        history = MCommand::historyOf(root);
        history->clear();
        FHostClasses::runRegistrars();
    }
    // Viewer and controller may already be null, since the tests that build several pairs release
    // them on their own. The viewer goes before the controller it was constructed with. Messages
    // still queued are delivered while the edit context and the display exist, and the display
    // pointer is cleared because the display is a member of this fixture.
    void TearDown() override
    {
        if (viewer) viewer->releaseRef();
        if (controller) controller->releaseRef();
        UDesktop::closeAll();
        FMessenger::instance()->deliverMessages();
        history->clear();
        editContext->releaseRef();
        UPlatformDisplay::set(nullptr);
        AudioCommandFixture::TearDown();
    }
    // Places both events, sets their fades, links them and only then makes the controller and the
    // viewer, which start from the finished pair. Times are in seconds, and an offset is where in
    // its clip an event begins. The controller and viewer pointers are simply overwritten, so a
    // test that calls this again has to release the earlier ones first.
    void makePair(double leftStart, double leftLength, double leftOffset, double rightStart,
                  double rightLength, double rightOffset, double fadeOut, double fadeIn, bool symmetric)
    {
        left = event(leftStart, leftLength, leftOffset);
        right = event(rightStart, rightLength, rightOffset);
        left->setFadeOutLength(fadeOut);
        right->setFadeInLength(fadeIn);
        left->setCrossfadePartner(right);
        left->setCrossfadeSymmetric(symmetric);
        controller = new MCrossfadeEditUnitController(left, editContext);
        viewer = new LinearViewer(editContext, controller);
    }
    // The usual symmetric pair: 0..4 s and 3..7 s, fades of the overlap.
    void usualPair() { makePair(0.0, 4.0, 0.0, 3.0, 4.0, 1.0, 1.0, 1.0, true); }
    // The drag has no viewer and starts at 0 s, so the number a test gives to step is the distance
    // dragged in seconds. The caller releases the manipulator.
    MCrossfadeMoveManipulator* drag(int32 mode)
    {
        return new MCrossfadeMoveManipulator(nullptr, Veltraxon::Point(0, 0), 0.0, controller, mode);
    }
    double leftEnd() { return context->getEventEnd(left); }
    double rightStart() { return context->getEventStart(right); }
    double fadeOutStart() { return leftEnd() - MCrossfadeEditUnitController::fadeOutSpan(context, left); }
    // Gives an empty string when there is nothing to undo. The text is copied before the temporary
    // FString is destroyed.
    std::string undoTitle()
    {
        GAction* last = history->getUndoAction();
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }
    // Counts the steps by undoing until the history refuses, then redoes the same number, so the
    // edits are in place again when it returns. The count covers the whole history, which is why
    // tests with several cases clear it after each one.
    int steps()
    {
        int count = 0;
        while (history->undo())
            ++count;
        for (int i = 0; i < count; ++i)
            history->redo();
        return count;
    }

    Platform::HeadlessDisplay display;
    MEditContext* editContext = nullptr;
    GActionProcessor* history = nullptr;
    MCrossfadeEditUnitController* controller = nullptr;
    LinearViewer* viewer = nullptr;
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------
// The view

TEST_F(CrossfadeEventViewTest, SquaresOfBothEventsAreEightPixelsWhereTheFadesAre)
{
    // The overlap runs from 3 s to 4 s and its splice point is at 3.5 s, so the marks lie at
    // pixels 300, 350 and 400. The splice square is centred on its mark, 346 to 354, while the
    // others only touch theirs from one side.
    usualPair();
    URect squares[MCrossfadeEventViewer::kHandleCount];
    ASSERT_TRUE(viewer->getHandleRects(left, squares));
    EXPECT_EQ(squares[0], URect(346, 42, 354, 50)) << "the fade-out's splice point, on the bottom";
    EXPECT_EQ(squares[2], URect(292, 0, 300, 8)) << "ending at the fade-out start, on the top";
    EXPECT_EQ(squares[4], URect(400, 21, 408, 29)) << "right of the event's end";
    EXPECT_TRUE(squares[1].isEmpty());
    EXPECT_TRUE(squares[3].isEmpty());
    ASSERT_TRUE(viewer->getHandleRects(right, squares));
    EXPECT_EQ(squares[0], URect(346, 92, 354, 100));
    EXPECT_EQ(squares[1], URect(400, 50, 408, 58)) << "starting at the fade-in end";
    EXPECT_EQ(squares[3], URect(292, 71, 300, 79)) << "left of the event's start";
    int32 marks[4] = {};
    ASSERT_TRUE(viewer->getFadeMarks(left, marks));
    EXPECT_EQ(marks[1], 300);
    EXPECT_EQ(marks[2], -1) << "the left event has no fade-in";
    EXPECT_EQ(marks[3], 350);
    URect clip;
    ASSERT_TRUE(viewer->getClipRect(right, clip));
    // The right event starts at 3 s and 1 s into its clip, so the clip begins at 2 s, pixel 200.
    // Its ten seconds end at pixel 1200, past the view's width of 1000: the rectangle is not cut
    // to the view.
    EXPECT_EQ(clip, URect(200, 50, 1200, 100)) << "the whole clip, from 1 s before the start";
}

TEST_F(CrossfadeEventViewTest, APressStartsTheModeOfItsSquareOrBodyAndTheCursorSays)
{
    usualPair();
    struct Case
    {
        Veltraxon::Point at;
        bool modifier;
        int32 mode;
        int32 cursor;
    };
    // A mode of -1 means that a press there starts no drag, and a cursor of -1 goes with it. The
    // right event ends at pixel 700, so 705 is just beside it. At 900 the right clip still has
    // audio, up to 1200, yet a press does nothing: the margin that slides the audio is narrower
    // than the audio itself.
    const Case cases[] = {
        {{350, 45}, false, Mode::kMoveRegion, 6},      // left splice square
        {{296, 4}, false, Mode::kFadeOutStart, 6},     // left square 2
        {{404, 25}, false, Mode::kLeftEnd, 6},         // left square 4
        {{399, 25}, false, -1, -1},                    // one pixel left of square 4, inside the event
        {{100, 25}, false, -1, -1},                    // the left event's body
        {{350, 95}, false, Mode::kMoveRegionRight, 6}, // right splice square
        {{404, 54}, false, Mode::kFadeInEnd, 6},       // right square 1
        {{296, 75}, false, Mode::kRightStart, 6},      // right square 3
        {{500, 75}, false, Mode::kMoveRight, 5},       // the right event's body
        {{500, 75}, true, Mode::kSlideRightAudio, 5},
        {{705, 75}, false, Mode::kSlideRightAudio, 5}, // its margin
        {{900, 75}, false, -1, -1},                    // beside both
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(viewer->modeAt(c.at, c.modifier), c.mode) << c.at.x << "," << c.at.y << " " << c.modifier;
        // The cursor is asked for without the modifier, so both rows at 500,75 expect the same one
        // although their modes differ.
        EXPECT_EQ(viewer->cursorAt(c.at), c.cursor) << c.at.x << "," << c.at.y;
    }
    GManipulator* none = viewer->createManipulator(nullptr, Veltraxon::Point(399, 25));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isA("GNullManipulator")) << "the click is consumed and does nothing";
    EXPECT_TRUE(none->finish());
    none->releaseRef();
    GManipulator* move = viewer->createManipulator(nullptr, Veltraxon::Point(404, 25));
    ASSERT_TRUE(move->isA("MCrossfadeMoveManipulator"));
    EXPECT_EQ(static_cast<MCrossfadeMoveManipulator*>(move)->getMode(), Mode::kLeftEnd);
    move->releaseRef();
}

TEST_F(CrossfadeEventViewTest, EventsDrawInTheirColoursWithTheirSquaresAndTheMiddleLine)
{
    // The waveforms of real audio: a sine at half the full level fills the
    // middle half of its band.
    SineClip sine(0.5);
    ASSERT_TRUE(sine.built);
    // The fixture's clip is swapped before the events are made, so both play the sine. The extra
    // reference is for the fixture's member, because the SineClip gives up its own when the test
    // body ends, which is before TearDown.
    clip->releaseRef();
    clip = sine.clip;
    clip->retain();
    usualPair();
    auto* window = new UWindow(URect(0, 0, 1000, 100), u"crossfade");
    window->show();
    window->setUpdateLocked(false);
    // This reference covers the viewer's stay in the window and is given back after removeView
    // below. The fixture's own is released in TearDown.
    viewer->retain();
    window->addView(viewer);
    Platform::Surface* surface = window->getBackBuffer();
    ASSERT_NE(surface, nullptr);
    // The fill is a colour that none of the cases expects, so a pixel the view leaves undrawn
    // cannot pass for a drawn one.
    surface->fill(0xFF123456);
    viewer->draw(URect(0, 0, 1000, 100));
    surface->flush();
    Platform::Image picture;
    ASSERT_TRUE(surface->toImage(picture));
    struct Case
    {
        int32 x, y;
        uint32 argb;
        const char* what;
    };
    // The left event covers pixels 0 to 400 and the right one 300 to 700. The point at 250 lies
    // between the right clip's start at 200 and its event's start. Row 10 is above the half level
    // wave, which fills about rows 12 to 37, so the bevel shows there without a wave behind it.
    const Case cases[] = {
        {100, 25, 0xFF99C1FF, "the left event, light blue"},
        {500, 75, 0xFF99C1FF, "the right event"},
        {250, 75, 0xFFC8C8C8, "the right clip's audio before the event, light grey"},
        {950, 50, 0xFF000000, "the line between the halves"},
        {1, 10, 0xFFFFFFFF, "the left event's bevel, white on the left"},
        {100, 48, 0xFF505050, "its bevel, dark along the bottom"},
        {400, 21, 0xFF000000, "square 4's black frame"},
        {404, 25, 0xFFFFFFFF, "its white inside"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture.getPixel(c.x, c.y), c.argb) << c.what;
    const uint32 background = picture.getPixel(100, 3);
    EXPECT_NE(background, 0xFF99C1FF) << "half the level leaves the band's top rows";
    EXPECT_EQ(picture.getPixel(900, 28), 0xFFC8C8C8) << "the left clip's audio after the event";

    // The waveform zoom at its largest factor fills the band to its edges.
    controller->getValue(MCrossfadeEditUnitController::kDataZoom)->setValue(10000);
    // Without a fresh fill the pixels of the first drawing would still be there and could satisfy
    // the checks that follow.
    surface->fill(0xFF123456);
    viewer->draw(URect(0, 0, 1000, 100));
    surface->flush();
    ASSERT_TRUE(surface->toImage(picture));
    EXPECT_EQ(picture.getPixel(100, 3), 0xFF99C1FF) << "the zoomed wave reaches the top rows";
    EXPECT_EQ(picture.getPixel(1, 10), 0xFFFFFFFF) << "the bevel is drawn over the wave";
    window->removeView(viewer);
    viewer->releaseRef();
    window->hide();
    window->releaseRef();
}

// ---------------------------------------------------------------------------
// The drags

TEST_F(CrossfadeEventViewTest, ModesAndBoundsOfASymmetricAndANonSymmetricCrossfade)
{
    struct Case
    {
        bool symmetric;
        int32 mode;
        int32 effective;
        double lower;
        double upper;
    };
    // Left 0..4 s (clip to 10 s), right 3..7 s with 1 s of clip before it;
    // fades of 0.6 s: fade-out start 3.4, fade-in end 3.6.
    // The shortest event: one frame at the project's rate.
    const double frame = 1.0 / root->getSampleRate();
    // Not symmetric: the right start may go up 1.0 to the left end at 4, or down 0.2, which takes
    // the fade-in end from 3.6 to the fade-out start at 3.4. The left end mirrors this. Symmetric:
    // a region moves down 1.0 until the right clip's lead-in is used up, or up 3.0 until the left
    // end meets the right event's end at 7. Moving the right event goes up 6.0, where the left end
    // reaches its clip's end at 10, and down until one frame of the left event remains before it.
    const Case cases[] = {
        {false, Mode::kMoveRight, Mode::kMoveRight, -0.2, 1.0},
        {false, Mode::kMoveRegion, Mode::kLeftEnd, -1.0, 0.2},
        {false, Mode::kMoveRegionRight, Mode::kRightStart, -0.2, 1.0},
        {false, Mode::kRightStart, Mode::kRightStart, -0.2, 1.0},
        {false, Mode::kLeftEnd, Mode::kLeftEnd, -1.0, 0.2},
        // Symmetric: the fades are the overlap (1 s) once the editor fits them.
        {true, Mode::kMoveRight, Mode::kMoveRight, frame - 4.0 + 1.0, 6.0},
        {true, Mode::kMoveRegion, Mode::kMoveRegion, -1.0, 3.0},
        {true, Mode::kMoveRegionRight, Mode::kMoveRegionRight, -1.0, 3.0},
        {true, Mode::kRightStart, Mode::kRightStart, -1.0, 1.0},
        {true, Mode::kLeftEnd, Mode::kLeftEnd, -1.0, 3.0},
    };
    for (const Case& c : cases)
    {
        makePair(0.0, 4.0, 0.0, 3.0, 4.0, 1.0, 0.6, 0.6, c.symmetric);
        MCrossfadeMoveManipulator* manipulator = drag(c.mode);
        ASSERT_TRUE(manipulator->begin()) << c.mode;
        // The mode can change in begin: in a crossfade that is not symmetric a region drag becomes
        // a drag of one edge, the left event's end or the right event's start. The mode is
        // therefore read after begin.
        EXPECT_EQ(manipulator->getMode(), c.effective) << c.symmetric << " " << c.mode;
        EXPECT_NEAR(manipulator->getLowerBound(), c.lower, 1e-9) << c.symmetric << " " << c.mode;
        EXPECT_NEAR(manipulator->getUpperBound(), c.upper, 1e-9) << c.symmetric << " " << c.mode;
        // A drag past the bound stops at it.
        manipulator->step(c.upper + 5.0);
        // Only a left end drag is measured at the left event. The other modes all move the right
        // event's start by the distance dragged.
        const double moved = c.effective == Mode::kLeftEnd ? leftEnd() - 4.0 : rightStart() - 3.0;
        EXPECT_NEAR(moved, c.upper, 1e-6) << c.symmetric << " " << c.mode;
        manipulator->end();
        EXPECT_EQ(undoTitle(), "Manipulate Crossfade");
        ASSERT_TRUE(history->undo());
        EXPECT_NEAR(leftEnd(), 4.0, 1e-9);
        EXPECT_NEAR(rightStart(), 3.0, 1e-9);
        manipulator->releaseRef();
        history->clear();
        // The next makePair overwrites both pointers, so they are released here. Setting them to
        // null keeps TearDown from releasing them a second time after the last case.
        viewer->releaseRef();
        viewer = nullptr;
        controller->releaseRef();
        controller = nullptr;
    }
}

TEST_F(CrossfadeEventViewTest, ContradictoryBoundsEndTheDragAtOnceWithNothingChanged)
{
    // The right event starts with the left one, which ends at its clip's
    // end: moving the pair has no room either way.
    makePair(9.0, 1.0, 9.0, 9.0, 1.0, 0.0, 1.0, 1.0, true);
    // By the symmetric rule above the lower bound is one frame - 1.0 + 1.0, so one frame to the
    // right, while the left end at 10 s allows 0 as the upper bound. The lower bound is then above
    // the upper one, and begin refuses.
    MCrossfadeMoveManipulator* manipulator = drag(Mode::kMoveRight);
    EXPECT_FALSE(manipulator->begin());
    EXPECT_GT(manipulator->getLowerBound(), manipulator->getUpperBound());
    // Both calls come after a refused begin and must still leave events and history as they were.
    manipulator->step(0.5);
    manipulator->end();
    EXPECT_NEAR(rightStart(), 9.0, 1e-12);
    EXPECT_FALSE(manipulator->hasChanged());
    EXPECT_EQ(history->getUndoAction(), nullptr);
    manipulator->releaseRef();
}

TEST_F(CrossfadeEventViewTest, TheFadeOutStartMovesAroundItsSplicePoint)
{
    struct Case
    {
        double splice;
        double endMove;
        double startMove;
    };
    // Left 0..8 s with a 4 s fade-out, dragged 1 s to the right.
    const Case cases[] = {
        {0.9, -1.0, 1.0 / 0.9 - 1.0}, // the far end follows the mouse the other way
        {0.5, -1.0, 1.0},             // the start follows the mouse
        {0.25, -1.0 / 3.0, 1.0},
    };
    for (const Case& c : cases)
    {
        makePair(0.0, 8.0, 0.0, 5.0, 4.0, 1.0, 4.0, 3.0, false);
        left->getFadeOut()->setSplice(c.splice);
        const double end0 = leftEnd(), start0 = fadeOutStart();
        MCrossfadeMoveManipulator* manipulator = drag(Mode::kFadeOutStart);
        ASSERT_TRUE(manipulator->begin());
        manipulator->step(1.0);
        EXPECT_NEAR(leftEnd() - end0, c.endMove, 1e-6) << c.splice;
        EXPECT_NEAR(fadeOutStart() - start0, c.startMove, 1e-6) << c.splice;
        EXPECT_NEAR(rightStart(), 5.0, 1e-12) << "not symmetric: the right event stays";
        manipulator->end();
        EXPECT_EQ(steps(), 1);
        ASSERT_TRUE(history->undo());
        EXPECT_NEAR(leftEnd(), end0, 1e-9);
        EXPECT_NEAR(fadeOutStart(), start0, 1e-9);
        manipulator->releaseRef();
        history->clear();
        viewer->releaseRef();
        viewer = nullptr;
        controller->releaseRef();
        controller = nullptr;
    }
}

TEST_F(CrossfadeEventViewTest, ASymmetricFadeOutDragKeepsBothFadesEqual)
{
    usualPair();
    MCrossfadeMoveManipulator* manipulator = drag(Mode::kFadeOutStart);
    ASSERT_TRUE(manipulator->begin());
    // A step of 0.1 puts the start at 3.1, 0.4 s before the splice point at 3.5, so both fades
    // become 0.8 s and the left end comes to 3.9. The last value, 0.6, is more than the half
    // second between start and splice point, and the same three rules have to hold there too.
    for (double d : {0.1, 0.3, -0.2, -0.45, 0.6})
    {
        manipulator->step(d);
        EXPECT_NEAR(right->getFadeInLength(), left->getFadeOutLength(), 1e-9) << d;
        EXPECT_NEAR(rightStart(), fadeOutStart(), 1e-9)
            << "the fade-in starts where the fade-out does: " << d;
        EXPECT_NEAR(leftEnd() - left->getFadeOutSplice() * left->getFadeOutLength(), 3.5, 1e-9)
            << "the splice point stays: " << d;
    }
    manipulator->end();
    EXPECT_EQ(steps(), 1);
    ASSERT_TRUE(history->undo());
    EXPECT_NEAR(left->getFadeOutLength(), 1.0, 1e-9);
    EXPECT_NEAR(right->getFadeInLength(), 1.0, 1e-9);
    EXPECT_NEAR(rightStart(), 3.0, 1e-9);
    EXPECT_NEAR(leftEnd(), 4.0, 1e-9);
    manipulator->releaseRef();
}

TEST_F(CrossfadeEventViewTest, TheRightBodyMovesWithItsAudioOrSlidesItsAudioAsOneStep)
{
    usualPair();
    const double offset0 = right->getOffset();
    // With a modifier: the audio slides under the event, which stays.
    MCrossfadeMoveManipulator* slide = drag(Mode::kSlideRightAudio);
    ASSERT_TRUE(slide->begin());
    // Dragging left pulls later audio under the event, so the offset grows from 1.0 to 1.5.
    slide->step(-0.5);
    EXPECT_NEAR(context->getEventOffset(right), 1.5, 1e-9);
    EXPECT_NEAR(rightStart(), 3.0, 1e-12);
    slide->step(-20.0);
    EXPECT_NEAR(context->getEventOffset(right), 6.0, 1e-9) << "within the clip: 10 s less the 4 s event";
    slide->end();
    EXPECT_EQ(undoTitle(), "Manipulate Crossfade");
    EXPECT_EQ(steps(), 1);
    ASSERT_TRUE(history->undo());
    // The undo has to bring back the stored offset itself and not just a nearby time, hence the
    // tighter comparison.
    EXPECT_DOUBLE_EQ(right->getOffset(), offset0);
    slide->releaseRef();

    // Without: the event moves with its audio and the left end follows.
    MCrossfadeMoveManipulator* move = drag(Mode::kMoveRight);
    ASSERT_TRUE(move->begin());
    move->step(0.4);
    EXPECT_NEAR(rightStart(), 3.4, 1e-9);
    EXPECT_NEAR(leftEnd(), 4.4, 1e-9);
    // The content starts at the event's start less its offset: 3.4 - 1.0 = 2.4. An unchanged
    // offset is what tells this move from the slide above.
    EXPECT_NEAR(context->getEventContentStart(right), 2.4, 1e-9) << "the audio moves along";
    move->end();
    ASSERT_TRUE(history->undo());
    EXPECT_NEAR(rightStart(), 3.0, 1e-9);
    EXPECT_NEAR(leftEnd(), 4.0, 1e-9);
    move->releaseRef();
}

TEST_F(CrossfadeEventViewTest, ADragThatEndsWhereItBeganRecordsNothing)
{
    usualPair();
    MCrossfadeMoveManipulator* manipulator = drag(Mode::kLeftEnd);
    ASSERT_TRUE(manipulator->begin());
    manipulator->step(0.0);
    manipulator->end();
    EXPECT_EQ(history->getUndoAction(), nullptr);
    manipulator->releaseRef();
}

TEST_F(CrossfadeEventViewTest, TheEditorsMainViewIsTheEventViewAndAContradictoryDragEndsAtOnce)
{
    makePair(9.0, 1.0, 9.0, 9.0, 1.0, 0.0, 1.0, 1.0, true);
    PCrossfadeEditor* editor = PCrossfadeEditor::open(left, editContext);
    ASSERT_NE(editor, nullptr);
    // The editor has a controller of its own, so this test works with that one and not with the
    // fixture's.
    MCrossfadeEditUnitController* shown = editor->getCrossfadeController();
    UView* frame = shown->createMainView(URect(0, 0, 400, 100));
    ASSERT_NE(frame, nullptr);
    editor->addView(frame);
    MCrossfadeEventViewer* events = nullptr;
    // viewerAt gives null past the last viewer, which ends the loop. The class name is checked
    // before the cast because the unit may hold viewers of other kinds.
    for (int32 i = 0; GViewer* candidate = shown->viewerAt(i); ++i)
        if (candidate->isA("MCrossfadeEventViewer")) events = static_cast<MCrossfadeEventViewer*>(candidate);
    ASSERT_NE(events, nullptr) << "the unit shows its event view";
    EXPECT_NE(events->getTimeScale(), nullptr) << "on the editor's time scale";
    EXPECT_EQ(events->getOwner(), shown);

    std::vector<int32> phases;
    auto* manipulator = new MCrossfadeMoveManipulator(events, Veltraxon::Point(450, 75),
                                                      events->pixelToSeconds(450), shown, Mode::kMoveRight);
    manipulator->addHook(new PhaseHook(phases));
    // With contradictory bounds track returns without waiting for the pointer, so no script is
    // needed here. It must also leave the editor's updates unlocked, as checked below.
    EXPECT_FALSE(manipulator->track());
    EXPECT_EQ(phases, (std::vector<int32>{1, 3})) << "the hooks hear the start and the end";
    EXPECT_FALSE(editor->isUpdateLocked());
    EXPECT_NEAR(rightStart(), 9.0, 1e-12);
    EXPECT_EQ(history->getUndoAction(), nullptr);
    manipulator->releaseRef();
}

TEST_F(CrossfadeEventViewTest, APointerDragOfTheLeftEndSquareIsOneStep)
{
    usualPair();
    auto* window = new UWindow(URect(0, 0, 1000, 100), u"crossfade");
    window->show();
    window->setUpdateLocked(false);
    viewer->retain();
    window->addView(viewer);
    auto global = [&](int32 x, int32 y)
    {
        Veltraxon::Point p(x, y);
        viewer->localToGlobal(p);
        return p;
    };
    // The display takes positions on the desktop, while createManipulator takes them in the view,
    // so only the former go through the conversion.
    const Veltraxon::Point press = global(404, 25);
    display.setPointer(press.x, press.y, 1);
    UController::instance().setMouseButtons(1);
    PointerScript script;
    const std::vector<int32> xs = {414, 434, 444};
    // Passes 1 to 3 hold the button at 414, 434 and 444. Pass 4 lets it go, still at 444, because
    // the index is kept to the last entry. The button is cleared in the display and in the
    // controller alike, and without this release the tracking would have no end to find.
    script.step = [&](int pass)
    {
        const size_t index = static_cast<size_t>(pass - 1);
        const Veltraxon::Point at = global(xs[std::min(index, xs.size() - 1)], 25);
        const bool release = index >= xs.size();
        display.setPointer(at.x, at.y, release ? 0 : 1);
        if (release) UController::instance().setMouseButtons(0);
    };
    UController::instance().addIdleClient(&script);
    GManipulator* manipulator = viewer->createManipulator(nullptr, Veltraxon::Point(404, 25));
    ASSERT_TRUE(manipulator->isA("MCrossfadeMoveManipulator"));
    EXPECT_TRUE(manipulator->track());
    // The script is a local object, so it has to leave the idle list before the test returns.
    UController::instance().removeIdleClient(&script);
    UController::instance().setMouseButtons(0);
    // From 404 to 444 is 40 pixels, 0.4 s on this axis. The end goes from 4.0 to 4.4, and the
    // overlap from 3.0 is then 1.4 s long.
    EXPECT_NEAR(leftEnd(), 4.4, 1e-9) << "the end follows the pointer by 40 pixels";
    EXPECT_NEAR(left->getFadeOutLength(), 1.4, 1e-9)
        << "a symmetric crossfade keeps its fades on the overlap";
    EXPECT_FALSE(window->isUpdateLocked());
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Manipulate Crossfade");
    ASSERT_TRUE(history->undo());
    EXPECT_NEAR(leftEnd(), 4.0, 1e-9);
    EXPECT_NEAR(left->getFadeOutLength(), 1.0, 1e-9);
    manipulator->releaseRef();
    window->removeView(viewer);
    viewer->releaseRef();
    window->hide();
    window->releaseRef();
}
