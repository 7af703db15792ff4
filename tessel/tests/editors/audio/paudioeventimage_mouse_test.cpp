// The mouse over audio events in an event view: the volume, fade and
// crossfade drags (live values, the limits, the one undo step, cancel and
// drags back to the start), the crossfade edit of a finished drag, the hit
// zones of the handles and the crossfade overlaps, the sizing handles, the
// wheel, and the double clicks that open the fade and crossfade editors.
//
// The lane shows the content of a part at 10 px a second; audio events lie
// in rows 20..60 (content rows 22..58) unless a case gives them others.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/editing/mfadeeditortarget.h"
#include "audio/events/maudioevent.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/audio/paudiomanipulators.h"
#include "editors/audio/paudioviewtexts.h"
#include "editors/timeview/psizeeventmanipulator.h"
#include "gui/views/uview.h"
#include "gui/windows/uwindowfactory.h"
#include "gui/windows/uwindowmanager.h"
#include "tessel/tests/editors/timeview/meventimagetesting.h"
#include "testsupport/childprocess.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace EventImageTesting;

namespace
{

// Fade lengths are compared this tightly in seconds. Volumes are floats, so their checks name
// wider tolerances of their own, such as 1e-4.
constexpr double kAudioMouseTolerance = 1e-9;

// Turns a linear gain into decibels: 0.5 gives about -6.02, 10 gives 20. The gain has to be above
// 0, since the logarithm of 0 is minus infinity; silent events are therefore compared by their
// gain.
double dbOf(double gain)
{
    return 20.0 * std::log10(gain);
}

// Takes the place of the window kind's factory while a test runs and
// records what the editors were asked to show.
class AudioMouseEditorRequests : public UWindowFactory
{
public:
    // Puts this factory in the place of the one registered for the id. If the lookup already
    // answers this object, no earlier factory stood in the way and there is nothing to put back
    // later.
    explicit AudioMouseEditorRequests(const char8* id) : id(id)
    {
        UWindowManager* manager = UWindowManager::instance();
        // The constructor appended this one; an earlier one of the kind
        // would be found first.
        if ((displaced = manager->findFactory(id)) != this)
        {
            // A reference of our own is taken before the manager lets go of the earlier factory,
            // so that it still exists when restore() needs it.
            displaced->retain();
            manager->removeFactory(displaced);
        }
        else
            displaced = nullptr;
    }
    // Undoes the constructor: this factory leaves the manager first, then the displaced one
    // returns. Clearing the pointer afterwards keeps a second call from adding or releasing the
    // displaced factory again.
    void restore()
    {
        UWindowManager* manager = UWindowManager::instance();
        manager->removeFactory(this);
        if (displaced)
        {
            // The reference held since the constructor is dropped only once the manager lists the
            // factory again.
            manager->addFactory(displaced);
            displaced->releaseRef();
            displaced = nullptr;
        }
    }
    const char8* getID() override { return id; }
    bool ownsWindow(UWindow*) override { return false; }
    bool ownsWindowForContext(UWindow*, CmObject*) override { return false; }
    UWindow* createWindow(CmObject* context) override
    {
        if (context && context->isA("MFadeEditorTarget"))
        {
            auto* target = static_cast<MFadeEditorTarget*>(context);
            requests.emplace_back(target->getEvent(), target->getKind());
        }
        else
            requests.emplace_back(static_cast<MAudioEvent*>(context), 2);
        // No window comes back, so a test checks the request without having a window to close.
        return nullptr;
    }

    const char8* id;
    // Holds one reference while set, and is null when no earlier factory was found.
    UWindowFactory* displaced = nullptr;
    // The requests in the order they came, as event and kind: 0 for a fade-in, 1 for a fade-out, 2
    // for an editor opened on the event itself. The event pointers carry no reference.
    std::vector<std::pair<MAudioEvent*, int32>> requests;
};

// Fixture that plays mouse gestures without a real mouse. drag() only installs a script for the
// idle passes; press() then runs the gesture, during which the script moves the pointer and lets
// the button go. A test therefore calls drag() before press(), and keeps the variables its check
// refers to alive until press() returns.
class AudioMouseTest : public EventImageTest
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        EventImageTest::SetUp();
        audioImage = new PAudioEventImage(view());
        view()->setViewImage(audioImage);
        useTool();
        // The hidden state is static and outlives a test: the cursor test leaves the layer hidden,
        // and the handle tests after it would find nothing to grab.
        PAudioEventImage::setHandleLayerHidden(false);
    }
    // The two preferences are static as well, so they go back to wheel off and fades on top for
    // the next test. The window factories are put back here and not in the tests, so that a failed
    // ASSERT, which leaves the test body early, cannot leave a recording factory in the manager.
    void TearDown() override
    {
        setPreference(PAudioEventImage::kWheelPreference, 0);
        setPreference(PAudioEventImage::kFadesOnTopPreference, 1);
        for (AudioMouseEditorRequests* factory : factories)
        {
            factory->restore();
            // Drops the reference that came from creating the factory in editorRequests().
            factory->releaseRef();
        }
        EventImageTest::TearDown();
    }

    // Sets a preference of the image the way a change of its value would, through the static
    // callback. The value object lives for this call and merely carries the state, within its
    // range of 0 to 10.
    static void setPreference(int32 id, int32 state)
    {
        UIntValue value(0, 10);
        value.setValue(state);
        PAudioEventImage::preferenceChanged(&value, id, true);
    }

    // Puts an event into the content; start and lengths are in seconds, the volume is a linear
    // gain. A fade of 0 is not set at all, so the event then keeps the fade state it was created
    // with. The caller gets a pointer without a reference of its own.
    MAudioEvent* addAudio(double start, double length, double fadeIn = 0.0, double fadeOut = 0.0,
                          float volume = 1.0f)
    {
        auto* event = new MAudioEvent;
        event->setStart(start);
        event->setLength(length);
        if (fadeIn > 0.0) event->setFadeInLength(fadeIn);
        if (fadeOut > 0.0) event->setFadeOutLength(fadeOut);
        event->setVolume(volume);
        // The node takes the reference over.
        insertEvent(content, event);
        return event;
    }
    // Two events crossfaded over 20..22 s (x 200..220), asymmetric.
    void crossfadePair(MAudioEvent*& left, MAudioEvent*& right, double overlap = 2.0)
    {
        // The left event reaches past 20 s by the overlap, and both facing fades are as long as
        // the overlap. With 2.0 the events are 10..22 s and 20..35 s; with 0.9 the left one ends
        // at 20.9 s and the crossfade is 9 px wide.
        left = addAudio(10.0, 10.0 + overlap, 0.0, overlap);
        right = addAudio(20.0, 15.0, overlap, 0.0);
        left->setCrossfadeSymmetric(false);
        left->setCrossfadePartner(right);
    }
    void select(std::initializer_list<MEvent*> events)
    {
        GSelection* selection = view()->getSelection();
        selection->removeAll();
        for (MEvent* event : events)
            selection->add(event);
    }
    // The rectangle the view itself computes for the event, so that the hit tests get the same
    // coordinates as the points of the tests.
    URect rectOf(MEvent* event)
    {
        URect rect;
        view()->getEventRect(event, context, rect);
        return rect;
    }
    // Installs a recording factory for the window kind. The fixture owns it and TearDown() removes
    // it, so the returned pointer is good until the test ends.
    AudioMouseEditorRequests* editorRequests(const char8* id)
    {
        factories.push_back(new AudioMouseEditorRequests(id));
        return factories.back();
    }
    // The title of the newest undo step, or an empty string when the history holds none.
    std::string lastTitle()
    {
        GAction* action = root->history->getLastAction();
        return action ? action->getTitle().text8() : "";
    }

    // Presses at `from`, moves along the points (each held two idle passes,
    // `check(i)` once point i was read), releases at the last one. With
    // `cancelAt` >= 0 the cancel keys wait in the queue from that point on.
    void drag(Point from, std::vector<Point> points, std::function<void(int)> check = nullptr,
              int cancelAt = -1)
    {
        const Point start = global(from);
        // The button goes down in both places, the display and the controller, and the last step
        // of the script lifts it in both, so that the two agree throughout the gesture.
        display.setPointer(start.x, start.y, 1);
        UController::instance().setMouseButtons(1);
        timeline.passes = 0;
        // The script runs later, inside press(), when the arguments of drag() are gone; that is
        // why it captures the points and the check by value.
        timeline.step = [this, points, from, check, cancelAt](int pass)
        {
            // Passes count from 1 and the odd ones act. Pass 1 sets point 0, pass 3 checks point 0
            // and sets point 1, and so on; with n points the button is released at pass 2n + 1,
            // right after the last point was checked.
            if ((pass - 1) % 2 != 0) return;
            const size_t index = static_cast<size_t>(pass - 1) / 2;
            // The index runs one ahead of the point being checked, because a point can be judged
            // only after the gesture has read it. The upper bound stops further checks if passes
            // go on after the release.
            if (check && index > 0 && index <= points.size()) check(static_cast<int>(index) - 1);
            if (index < points.size())
            {
                // The key is posted before the pointer moves to this point, so it is already
                // waiting when the gesture next looks at its events.
                if (static_cast<int>(index) == cancelAt) postCancel();
                const Point at = global(points[index]);
                display.setPointer(at.x, at.y, 1);
                return;
            }
            // Without points the button is released where it was pressed, which makes the gesture
            // a plain click.
            const Point at = global(points.empty() ? from : points.back());
            display.setPointer(at.x, at.y, 0);
            UController::instance().setMouseButtons(0);
        };
    }
    void postCancel()
    {
        Platform::DisplayEvent key;
        key.kind = Platform::DisplayEventKind::kKeyPress;
        key.keysym = 0x2E;
        key.modifiers = Platform::DisplayEvent::kControl;
        display.postEvent(key);
    }
    // What the viewer does with a press: the image's manipulator, its
    // gesture and its interpreter.
    bool press(GManipulator* manipulator)
    {
        // A null manipulator counts as a press that did nothing.
        if (!manipulator) return false;
        bool result = manipulator->track();
        // A gesture that reports failure is not handed to the interpreter. Otherwise the
        // interpreter's answer replaces that of the gesture; with no interpreter the gesture's own
        // answer stands.
        if (result && manipulator->getInterpreter())
            result = manipulator->getInterpreter()->interpret(manipulator);
        // Uses up the caller's reference, so a test must not touch the manipulator after press().
        manipulator->releaseRef();
        return result;
    }

    PAudioEventImage* audioImage = nullptr; // the view's
    std::vector<AudioMouseEditorRequests*> factories;
};

// ---------------------------------------------------------------------------
// Volume

TEST_F(AudioMouseTest, VolumeDragsStayBetweenSilenceAndPlus24DbAndLeaveOneUndoStep)
{
    // The handle of a 10..30 s event at full volume: x 200 (the middle),
    // rows 22..29 with the fades on top. Content height 36.
    struct Case
    {
        const char* what;
        float firstVolume, secondVolume; // 0: no second event
        int32 toY;
        double firstDb, secondDb; // expected; -1000 is silence
    };
    // The press is on row 24 and the content is 36 rows high. Moving 40 rows down passes the whole
    // height and ends in silence; 18 rows are half of it and give a gain of 0.5, about -6.02 dB.
    // In the third case the second event starts at 20 dB and may rise by just 4 dB to the limit of
    // 24, so the first goes from 0 to 4 dB.
    const Case cases[] = {
        {"to the bottom: silence", 1.0f, 0.0f, 24 + 40, -1000.0, 0.0},
        {"above the top: up to +24 dB", 1.0f, 0.0f, 24 - 800, 24.0, 0.0},
        {"one at +20 dB stops the common change at +4 dB", 1.0f, 10.0f, 24 - 800, 4.0, 24.0},
        {"half way down", 1.0f, 0.0f, 24 + 18, dbOf(0.5), 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The undo count below must show the drag of this case alone, so the history starts out
        // empty.
        root->history->clear();
        MAudioEvent* event = addAudio(10.0, 20.0, 0.0, 0.0, c.firstVolume);
        MAudioEvent* second =
            c.secondVolume > 0.0f ? addAudio(40.0, 10.0, 0.0, 0.0, c.secondVolume) : nullptr;
        select({event});
        if (second) select({event, second});
        const Point at(200, 24);
        GManipulator* manipulator = image()->createManipulator(tool, at);
        ASSERT_NE(manipulator, nullptr);
        // The class is checked before the static cast below relies on it.
        ASSERT_TRUE(manipulator->isA("PVolumeManipulator"));
        EXPECT_EQ(static_cast<PVolumeManipulator*>(manipulator)->countEvents(), second ? 2 : 1);
        std::vector<double> live;
        // With a single point the check runs once, after the move was read and before the button
        // is released, so it sees the model in the middle of the drag.
        drag(at, {Point(200, c.toY)}, [&](int) { live.push_back(event->getVolume()); });
        EXPECT_TRUE(press(manipulator));
        ASSERT_EQ(live.size(), 1u);
        // The expected levels become gains here: 24 dB is about 15.85 and 4 dB about 1.585. The
        // marker for silence has to turn into exactly 0, which no finite level does.
        const double gain = c.firstDb <= -1000.0 ? 0.0 : std::pow(10.0, c.firstDb / 20.0);
        EXPECT_NEAR(live[0], gain, 1e-4) << "the model changes while dragging";
        EXPECT_NEAR(event->getVolume(), gain, 1e-4);
        if (second)
        {
            EXPECT_NEAR(dbOf(second->getVolume()), c.secondDb, 1e-3);
        }
        ASSERT_EQ(root->history->countUndo(), 1);
        EXPECT_EQ(lastTitle(), "Volume");
        // With two events selected, this single undo has to bring back both volumes, for instance
        // 1.0 and 10.0.
        ASSERT_TRUE(root->history->undo());
        EXPECT_FLOAT_EQ(event->getVolume(), c.firstVolume) << "one step restores every event";
        if (second)
        {
            EXPECT_FLOAT_EQ(second->getVolume(), c.secondVolume);
        }
        ASSERT_TRUE(root->history->redo());
        EXPECT_NEAR(event->getVolume(), gain, 1e-4);
        // The selection and the history let go of the events before these are removed from the
        // content. The next case puts its events at the same times, and its press has to meet
        // those and not leftovers.
        view()->getSelection()->removeAll();
        root->history->clear();
        for (MAudioEvent* e : {event, second})
            if (e)
            {
                MAccessor* accessor = content->createAccessor(MAccessor::kWrite);
                accessor->remove(e);
                accessor->release();
            }
    }
}

// A locked event of the selection keeps its volume, as it keeps its fades.
TEST_F(AudioMouseTest, AVolumeDragLeavesLockedSelectedEventsAlone)
{
    // Both events are selected and start at full volume, so the lock is what makes the second one
    // behave differently.
    MAudioEvent* event = addAudio(10.0, 20.0, 0.0, 0.0, 1.0f);
    MAudioEvent* locked = addAudio(40.0, 10.0, 0.0, 0.0, 1.0f);
    locked->setLockFlag(MEvent::kLocked, true);
    select({event, locked});
    const Point at(200, 24);
    GManipulator* manipulator = image()->createManipulator(tool, at);
    ASSERT_NE(manipulator, nullptr);
    ASSERT_TRUE(manipulator->isA("PVolumeManipulator"));
    // The locked event is already left out when the manipulator is made, not merely skipped when
    // the volumes are written.
    EXPECT_EQ(static_cast<PVolumeManipulator*>(manipulator)->countEvents(), 1);
    drag(at, {Point(200, 24 + 40)}, [](int) {});
    EXPECT_TRUE(press(manipulator));
    EXPECT_NEAR(event->getVolume(), 0.0, 1e-6);
    EXPECT_FLOAT_EQ(locked->getVolume(), 1.0f);
}

// Both ways out leave the volume at 0.5, which the loop needs: the second round presses the same
// row and finds the handle there only if the first round restored the level.
TEST_F(AudioMouseTest, AVolumeDragThatIsCancelledOrEndsAtItsStartRecordsNothing)
{
    MAudioEvent* event = addAudio(10.0, 20.0, 0.0, 0.0, 0.5f);
    // The content starts at row 22, half volume puts the handle 18 rows further down, and 2 more
    // rows land inside its band: row 42.
    const int32 handleY = 22 + 18 + 2;
    for (bool cancel : {false, true})
    {
        SCOPED_TRACE(cancel ? "cancelled" : "back to the start");
        GManipulator* manipulator = image()->createManipulator(tool, Point(200, handleY));
        ASSERT_NE(manipulator, nullptr);
        ASSERT_TRUE(manipulator->isA("PVolumeManipulator"));
        double during = 0.0;
        // The first move goes up 10 rows and raises the level; the check keeps the volume of that
        // step alone. The second move either returns to the pressed row or has the cancel keys
        // waiting, so the result at the end is not trivially equal to a drag that changed nothing.
        drag(
            Point(200, handleY), {Point(200, handleY - 10), Point(200, cancel ? handleY - 12 : handleY)},
            [&](int step) { during = step == 0 ? event->getVolume() : during; }, cancel ? 1 : -1);
        press(manipulator);
        EXPECT_GT(during, 0.5) << "it changed on the way";
        EXPECT_FLOAT_EQ(event->getVolume(), 0.5f);
        EXPECT_EQ(root->history->countUndo(), 0);
    }
}

TEST_F(AudioMouseTest, TheVolumeTextShowsTheLevelAndItsDifference)
{
    MAudioEvent* event = addAudio(10.0, 20.0, 0.0, 0.0, 1.0f);
    // The feedback is made while the volume is still 1.0. It takes the start level at that moment,
    // so making it after the change would show a difference of 0.
    PVolumeStringFeedback feedback(event);
    event->setVolume(0.5f);
    Veltraxon::String text;
    ASSERT_TRUE(feedback.getFeedbackString(view(), Point(0, 0), text));
    EXPECT_STREQ(text.text8(), "-6.02 dB  (Diff.: -6.02 dB)");
}

TEST_F(AudioMouseTest, TheVolumeDifferenceIsMeasuredBetweenFaderLevelsFromTheDragsStart)
{
    const struct
    {
        // The limits apply to both levels before they are subtracted. From -80 to -50 dB the start
        // counts as -60, which gives 10; from -6 to -70 dB the end counts as -60, which gives -54.
        // At the other end 30 dB shows as 24.00, and the difference is measured to that 24.
        double startDb, nowDb;
        const char* text;
    } cases[] = {
        {-6.0, -9.5, "-9.50 dB  (Diff.: -3.50 dB)"},
        // A start below the fader's -60 dB counts as -60 dB, and so does a level now.
        {-80.0, -50.0, "-50.00 dB  (Diff.: 10.00 dB)"},
        {-6.0, -70.0, "-60.00 dB  (Diff.: -54.00 dB)"},
        {-90.0, -75.0, "-60.00 dB  (Diff.: 0.00 dB)"},
        {0.0, 30.0, "24.00 dB  (Diff.: 24.00 dB)"},
    };
    for (const auto& c : cases)
    {
        MAudioEvent* event =
            addAudio(10.0, 20.0, 0.0, 0.0, static_cast<float>(std::pow(10.0, c.startDb / 20.0)));
        PVolumeStringFeedback feedback(event);
        event->setVolume(static_cast<float>(std::pow(10.0, c.nowDb / 20.0)));
        Veltraxon::String text;
        ASSERT_TRUE(feedback.getFeedbackString(view(), Point(0, 0), text));
        EXPECT_STREQ(text.text8(), c.text) << c.startDb << " to " << c.nowDb;
    }
}

TEST_F(AudioMouseTest, TheVolumeTextShowsTheEventImagesOwnTranslatedRecord)
{
    // A fresh process: the record keeps the first answer it gave.
    QuivraTesting::inChildProcess(
        [this]
        {
            QuivraTesting::ScopedTranslation translation;
            translation.add(u"Diff.", u"Unterschied");
            // This first question fixes the answer of the shared record. Without it the record
            // would be asked for the first time under the later translation, and the text below
            // would show that one even though the record is shared.
            EXPECT_EQ(std::u16string(AudioViewTexts::diff.getText()), u"Unterschied");
            // A record of its own would answer the later translation.
            QuivraTesting::ScopedTranslation later;
            later.add(u"Diff.", u"Differenz");
            MAudioEvent* event = addAudio(10.0, 20.0, 0.0, 0.0, 1.0f);
            PVolumeStringFeedback feedback(event);
            event->setVolume(0.5f);
            Veltraxon::String text;
            ASSERT_TRUE(feedback.getFeedbackString(view(), Point(0, 0), text));
            EXPECT_STREQ(text.text8(), "-6.02 dB  (Unterschied: -6.02 dB)");
        });
}

// ---------------------------------------------------------------------------
// Fades

TEST_F(AudioMouseTest, AFadeInDraggedPastTheFadeOutShortensItAndItGrowsBackToItsStartingLength)
{
    // 10..30 s, fade-in 2 s (x 120), fade-out 3 s (x 270).
    MAudioEvent* event = addAudio(10.0, 20.0, 2.0, 3.0);
    // The press is 2 px right of the fade's edge at x 120, and the drag keeps that distance: a
    // pointer at x 282 puts the edge at 280, which is 28 s, or 18 s after the event's start.
    GManipulator* manipulator = image()->createManipulator(tool, Point(122, 24));
    ASSERT_NE(manipulator, nullptr);
    ASSERT_TRUE(manipulator->isA("PFadeManipulator"));
    EXPECT_FALSE(static_cast<PFadeManipulator*>(manipulator)->editsFadeOut());
    EXPECT_TRUE(view()->getSelection()->contains(event)) << "the grabbed event becomes the selection";
    struct Seen
    {
        double fadeIn, fadeOut;
        bool marked;
    };
    std::vector<Seen> seen;
    // The middle point shows that the fade-out is worked out from its starting length and not from
    // its last one. At x 152 the fade-in is 5 s long and leaves 15 s of room, yet the fade-out
    // returns to 3 s. At x 500 the pointer is far past the event, and the fade-in takes up the
    // full 20 s.
    drag(Point(122, 24), {Point(282, 24), Point(152, 24), Point(500, 24)},
         [&](int) {
             seen.push_back(
                 {event->getFadeInLength(), event->getFadeOutLength(), (root->getFlags() & 4) != 0});
         });
    EXPECT_TRUE(press(manipulator));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[0].fadeIn, 18.0, kAudioMouseTolerance);
    EXPECT_NEAR(seen[0].fadeOut, 2.0, kAudioMouseTolerance) << "the rest of the event";
    EXPECT_NEAR(seen[1].fadeIn, 5.0, kAudioMouseTolerance);
    EXPECT_NEAR(seen[1].fadeOut, 3.0, kAudioMouseTolerance) << "back to its starting length, no further";
    EXPECT_NEAR(seen[2].fadeIn, 20.0, kAudioMouseTolerance) << "stops at the event's end";
    EXPECT_NEAR(seen[2].fadeOut, 0.0, kAudioMouseTolerance);
    EXPECT_TRUE(seen[0].marked) << "the root's fade-editing mark during the drag";
    // The mark is gone once the gesture is over.
    EXPECT_FALSE((root->getFlags() & 4) != 0);

    ASSERT_EQ(root->history->countUndo(), 1);
    EXPECT_EQ(lastTitle(), "Modify Fade In");
    // One undo step covers both fades, although the title names just the fade that was dragged.
    ASSERT_TRUE(root->history->undo());
    EXPECT_NEAR(event->getFadeInLength(), 2.0, kAudioMouseTolerance);
    EXPECT_NEAR(event->getFadeOutLength(), 3.0, kAudioMouseTolerance);
    ASSERT_TRUE(root->history->redo());
    EXPECT_NEAR(event->getFadeInLength(), 20.0, kAudioMouseTolerance);
}

TEST_F(AudioMouseTest, SelectedFadeEdgesMoveByTheSameTimeAndStopAtTheTightestEvent)
{
    // Fade-out edges: a at 27 s (3 s of room right, 17 left), b at 49 s (1
    // right, 9 left); c's fade-out is a crossfade and stays out.
    MAudioEvent* a = addAudio(10.0, 20.0, 0.0, 3.0);
    MAudioEvent* b = addAudio(40.0, 10.0, 0.0, 1.0);
    MAudioEvent* c = addAudio(52.0, 4.0, 0.0, 1.0);
    MAudioEvent* d = addAudio(55.0, 3.0, 1.0, 0.0);
    c->setCrossfadePartner(d);
    struct Case
    {
        int32 dx;
        double a, b;
    };
    // The 50 px to the right ask for 5 s, but b has 1 s left, so both fades shrink by 1 s, to 2
    // and 0. The 300 px to the left ask for 30 s, but b can grow by 9 s, which gives 12 and 10.
    // The 20 px fit everywhere and add 2 s to both.
    const Case cases[] = {{50, 2.0, 0.0}, {-300, 12.0, 10.0}, {-20, 5.0, 3.0}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.dx);
        select({a, b, c});
        GManipulator* manipulator = image()->createManipulator(tool, Point(265, 24));
        ASSERT_NE(manipulator, nullptr);
        ASSERT_TRUE(manipulator->isA("PFadeManipulator"));
        // Three events are selected, but c is no candidate, because its fade-out belongs to the
        // crossfade with d.
        EXPECT_EQ(static_cast<PFadeManipulator*>(manipulator)->countCandidates(), 2);
        drag(Point(265, 24), {Point(265 + k.dx, 24)});
        EXPECT_TRUE(press(manipulator));
        EXPECT_NEAR(a->getFadeOutLength(), k.a, kAudioMouseTolerance);
        EXPECT_NEAR(b->getFadeOutLength(), k.b, kAudioMouseTolerance);
        EXPECT_NEAR(c->getFadeOutLength(), 1.0, kAudioMouseTolerance);
        EXPECT_EQ(lastTitle(), "Modify Fade Out");
        ASSERT_TRUE(root->history->undo());
        EXPECT_NEAR(a->getFadeOutLength(), 3.0, kAudioMouseTolerance);
        EXPECT_NEAR(b->getFadeOutLength(), 1.0, kAudioMouseTolerance);
    }
}

TEST_F(AudioMouseTest, EachFadeCandidateRecordsBothStartingLengthsAndZeroWithoutFades)
{
    MAudioEvent* faded = addAudio(10.0, 20.0, 2.0, 3.0);
    // An event without fades still takes part: its fade-out can be pulled out from a length of 0.
    MAudioEvent* bare = addAudio(40.0, 10.0);
    select({faded, bare});
    GManipulator* manipulator = image()->createManipulator(tool, Point(268, 24));
    ASSERT_NE(manipulator, nullptr);
    ASSERT_TRUE(manipulator->isA("PFadeManipulator"));
    auto* fades = static_cast<PFadeManipulator*>(manipulator);
    EXPECT_TRUE(fades->editsFadeOut());
    const struct
    {
        MAudioEvent* event;
        double fadeIn, fadeOut;
    } expected[] = {{faded, 2.0, 3.0}, {bare, 0.0, 0.0}};
    ASSERT_EQ(fades->countCandidates(), 2);
    for (int32 i = 0; i < 2; ++i)
    {
        // Both lengths are noted whichever fade is dragged, because lengthening one fade can
        // shorten the other, and a cancel has to restore the two.
        const PFadeManipulator::PFadeManipCandidate& candidate = fades->getCandidate(i);
        EXPECT_EQ(candidate.event, expected[i].event) << i;
        EXPECT_NEAR(candidate.fadeIn, expected[i].fadeIn, kAudioMouseTolerance) << i;
        EXPECT_NEAR(candidate.fadeOut, expected[i].fadeOut, kAudioMouseTolerance) << i;
    }
    // This gesture is never tracked, so press() does not release the manipulator and the test has
    // to.
    manipulator->releaseRef();
}

TEST_F(AudioMouseTest, ACancelledFadeDragRestoresBothFadesAndRecordsNothing)
{
    MAudioEvent* event = addAudio(10.0, 20.0, 2.0, 3.0);
    GManipulator* manipulator = image()->createManipulator(tool, Point(122, 24));
    ASSERT_NE(manipulator, nullptr);
    // The first move puts the edge at x 288, so the fade-in is 18.8 s long and leaves 1.2 s for
    // the fade-out. Both fades have therefore changed by the time the cancel keys are posted at
    // the second point.
    drag(Point(122, 24), {Point(290, 24), Point(292, 24)}, nullptr, 1);
    EXPECT_FALSE(press(manipulator));
    EXPECT_NEAR(event->getFadeInLength(), 2.0, kAudioMouseTolerance);
    EXPECT_NEAR(event->getFadeOutLength(), 3.0, kAudioMouseTolerance);
    EXPECT_EQ(root->history->countUndo(), 0);
    EXPECT_FALSE((root->getFlags() & 4) != 0);
}

TEST_F(AudioMouseTest, TheFadeTextShowsThePointersTimeAndTheFadesLengthNow)
{
    MAudioEvent* event = addAudio(10.0, 20.0, 2.0, 3.0);
    // The last argument picks the fade whose length is shown: false for the fade-in, true for the
    // fade-out.
    PFadeStringFeedback fadeIn(event, context, false);
    PFadeStringFeedback fadeOut(event, context, true);
    auto textOf = [&](PFadeStringFeedback& feedback, int32 x)
    {
        Veltraxon::String text;
        EXPECT_TRUE(feedback.getFeedbackString(view(), Point(x, 30), text));
        return std::string(text.text8());
    };
    const std::string before = textOf(fadeIn, 120);
    EXPECT_NE(before.find(" (Length: "), std::string::npos) << before;
    EXPECT_EQ(before.back(), ')');
    EXPECT_NE(textOf(fadeIn, 150), before) << "the pointer's time";
    EXPECT_NE(textOf(fadeOut, 120), before) << "the fade-out's own length";
    // The fade-in now has the length of the fade-out. The texts can match only if the length is
    // read when the text is asked for, not when the feedback was made.
    event->setFadeInLength(3.0);
    EXPECT_EQ(textOf(fadeIn, 120), textOf(fadeOut, 120)) << "both 3 s long now, at the same pointer";
}

TEST_F(AudioMouseTest, TheFadeTextNeedsATimeViewAndFindsTheContextThroughIt)
{
    MAudioEvent* event = addAudio(10.0, 20.0, 2.0, 3.0);
    PFadeStringFeedback given(event, context, false);
    // Without a context the feedback has to look it up through the view it is given.
    PFadeStringFeedback asked(event, nullptr, false);
    Veltraxon::String withContext, found;
    ASSERT_TRUE(given.getFeedbackString(view(), Point(120, 30), withContext));
    ASSERT_TRUE(asked.getFeedbackString(view(), Point(120, 30), found));
    EXPECT_STREQ(found.text8(), withContext.text8()) << "the view knows the event's context";

    // An event no context of the view holds: the pointer's time alone.
    auto* stray = new MAudioEvent;
    stray->setStart(10.0);
    stray->setLength(20.0);
    stray->setFadeInLength(2.0);
    // The stray event was not inserted into the content, so no context can be found for it and the
    // part with the length is left out. The pointer stands at the same x as before, which is why
    // the remaining text must equal the beginning of the full one.
    PFadeStringFeedback alone(stray, nullptr, false);
    Veltraxon::String timeOnly;
    ASSERT_TRUE(alone.getFeedbackString(view(), Point(120, 30), timeOnly));
    const std::string full(withContext.text8());
    EXPECT_EQ(std::string(timeOnly.text8()), full.substr(0, full.find(" (Length: ")));

    // Any other view, or none, gets no text and leaves the text alone.
    UView plain(URect(0, 0, 100, 100));
    for (UView* other : {&plain, static_cast<UView*>(nullptr)})
    {
        // A known text shows that the failed call did not write to its output.
        Veltraxon::String untouched(u"kept");
        EXPECT_FALSE(given.getFeedbackString(other, Point(120, 30), untouched));
        EXPECT_STREQ(untouched.text8(), "kept");
    }
    // The event stayed outside the content, so the test still owns this reference.
    stray->releaseRef();
}

// ---------------------------------------------------------------------------
// Crossfades

TEST_F(AudioMouseTest, ACrossfadeReleasedInsideItsPairMovesBothEdgesAndOutsideRemovesIt)
{
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
    crossfadePair(left, right);
    struct Case
    {
        const char* what;
        Point to;
        const char* title;
        double leftEnd, rightStart;
        bool linked;
    };
    const Case cases[] = {
        {"moved 3 s right", Point(240, 30), "Move Crossfade", 25.0, 23.0, true},
        // The later event cannot start before 0 s: pushed back.
        {"held at the left bound", Point(120, 30), "Move Crossfade", 17.0, 15.0, true},
        {"released below the pair", Point(240, 100), "Remove Crossfade", 22.0, 20.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The crossfade covers 20..22 s. The bounds limit how far it may travel, and the keep
        // rectangle spans the whole pair, 10..35 s. Moving 30 px right adds 3 s to both edges.
        // Moving 90 px left is stopped by the bound at x 150 after 50 px, so the edges end at 17
        // and 15 s. Row 100 is below the keep rectangle, so the link goes and both edges stay
        // where they were.
        const URect crossfade(200, 20, 220, 60);
        const URect bounds(150, 20, 600, 60);
        const URect keep(100, 20, 350, 60);
        auto* move = new GCFMoveManipulator(view(), Point(210, 30), left, crossfade, bounds, keep);
        // The manipulator is made by hand here, so it needs its interpreter set. Without one
        // press() would run the gesture but record nothing.
        move->setInterpreter(audioImage);
        drag(Point(210, 30), {c.to});
        EXPECT_TRUE(press(move));
        EXPECT_NEAR(context->getEventEnd(left), c.leftEnd, 1e-6);
        EXPECT_NEAR(context->getEventStart(right), c.rightStart, 1e-6);
        EXPECT_EQ(left->getNextPartner() == right, c.linked);
        ASSERT_EQ(root->history->countUndo(), 1);
        EXPECT_EQ(lastTitle(), c.title);
        // Undoing a removal has to bring back the partner link as well as the edges, since the
        // next case starts from the linked pair.
        ASSERT_TRUE(root->history->undo());
        EXPECT_NEAR(context->getEventEnd(left), 22.0, 1e-6);
        EXPECT_NEAR(context->getEventStart(right), 20.0, 1e-6);
        EXPECT_EQ(left->getNextPartner(), right);
        root->history->clear();
    }
}

TEST_F(AudioMouseTest, ACrossfadeDraggedBackToWhereItWasRecordsNothing)
{
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
    crossfadePair(left, right);
    auto* move = new GCFMoveManipulator(view(), Point(210, 30), left, URect(200, 20, 220, 60),
                                        URect(0, 20, 600, 60), URect(100, 20, 350, 60));
    move->setInterpreter(audioImage);
    // The crossfade travels 50 px and returns, so the total shift is 0. The gesture still counts
    // as successful, unlike a cancelled one; there is simply nothing to record.
    drag(Point(210, 30), {Point(260, 30), Point(210, 30)});
    EXPECT_TRUE(press(move));
    EXPECT_EQ(root->history->countUndo(), 0);
    EXPECT_NEAR(context->getEventEnd(left), 22.0, 1e-6);
}

TEST_F(AudioMouseTest, OverlapsWiderThanEightPixelsHaveEdgeZones)
{
    struct Case
    {
        double overlap; // seconds; 10 px a second
        int32 dx;       // from the overlap's left
        bool edge;
    };
    // An overlap of 0.8 s is exactly 8 px wide and has no edge zones. One of 0.9 s covers x
    // 200..209: +4 still belongs to the left zone, +5 lies between the zones, +6 and +9 are in the
    // right one, and +10 is past the overlap.
    const Case cases[] = {
        {0.8, 0, false}, {0.8, 4, false}, {0.9, 0, true}, {0.9, 4, true},
        {0.9, 5, false}, {0.9, 6, true},  {0.9, 9, true}, {0.9, 10, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.overlap) + " s at +" + std::to_string(c.dx));
        MAudioEvent* left = nullptr;
        MAudioEvent* right = nullptr;
        crossfadePair(left, right, c.overlap);
        EXPECT_EQ(audioImage->hitCrossfadeEdge(left, Point(200 + c.dx, 30)), c.edge);
        EXPECT_EQ(audioImage->hitCrossfadeEdge(right, Point(200 + c.dx, 30)), c.edge);
        // An edge drag changes both events of the pair, so the lock of one is enough to close the
        // zones, whichever of the two is asked.
        left->setLockFlag(MEvent::kLocked, true);
        EXPECT_FALSE(audioImage->hitCrossfadeEdge(left, Point(200 + c.dx, 30))) << "locked";
        EXPECT_FALSE(audioImage->hitCrossfadeEdge(right, Point(200 + c.dx, 30))) << "locked previous partner";
        left->setLockFlag(MEvent::kLocked, false);
        // The pair is unlinked before the removal, so that neither event leaves the content while
        // the other still names it as its partner.
        left->setCrossfadePartner(nullptr);
        MAccessor* accessor = content->createAccessor(MAccessor::kWrite);
        accessor->remove(left);
        accessor->remove(right);
        accessor->release();
    }
}

TEST_F(AudioMouseTest, CrossfadeEdgesSizeTheLaterStartOrTheEarlierEndWithThePartnerFollowing)
{
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
    crossfadePair(left, right);
    struct Case
    {
        int32 x;
        uint32 flags;
        MAudioEvent* sized;
    };
    // At x 201 the press is by the left edge of the overlap, which is where the later event
    // starts; at x 219 it is by the right edge, where the earlier event ends.
    const Case cases[] = {{201, 0x41, right}, {219, 0x44, left}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        // The later event is passed in both cases. The position decides which event is sized, so
        // the press at x 219 switches to the earlier one, and the other of the pair becomes the
        // follower.
        GManipulator* manipulator =
            audioImage->crossfadeMouseDown(right, Point(c.x, 45), rectOf(right), true);
        ASSERT_NE(manipulator, nullptr);
        ASSERT_TRUE(manipulator->isA("PSizeEventManipulator"));
        auto* sizing = static_cast<PSizeEventManipulator*>(manipulator);
        EXPECT_EQ(sizing->getSizeFlags(), c.flags);
        EXPECT_NE(sizing->getEventSizeFlags() & PSizeEventManipulator::kClipToLimit, 0u);
        EXPECT_EQ(sizing->getSizedEvent(0).event, c.sized);
        EXPECT_EQ(sizing->countFollowers(), 1);
        manipulator->releaseRef();
        EXPECT_EQ(audioImage->crossfadeMouseDown(right, Point(c.x, 45), rectOf(right), false), nullptr)
            << "edges only with the select tool";
    }
}

TEST_F(AudioMouseTest, SelectedCrossfadesJoinTheDragOfOneWithoutAModifier)
{
    // A second pair over 40..41 s, and a third whose overlap (45..48 s)
    // lies outside the clicked crossfade's span: only edges join.
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
    crossfadePair(left, right);
    MAudioEvent* left2 = addAudio(30.0, 11.0, 0.0, 1.0);
    MAudioEvent* right2 = addAudio(40.0, 5.0, 1.0, 0.0);
    left2->setCrossfadePartner(right2);
    // Of both pairs just the later events are selected. The earlier ones still take part as
    // followers, since they are partners.
    select({right, right2});
    struct Case
    {
        int32 modifiers;
        int32 sized, followers;
    };
    // Without a modifier the two selected crossfades move together: two later events are sized and
    // two earlier ones follow. With shift the drag keeps to the crossfade under the pointer.
    for (const Case& c : {Case{0, 2, 2}, Case{UController::kShift, 1, 1}})
    {
        SCOPED_TRACE(c.modifiers);
        UController::instance().setModifiers(c.modifiers);
        GManipulator* manipulator =
            audioImage->crossfadeMouseDown(right, Point(201, 45), rectOf(right), true);
        ASSERT_NE(manipulator, nullptr);
        auto* sizing = static_cast<PSizeEventManipulator*>(manipulator);
        EXPECT_EQ(sizing->countSizedEvents(), c.sized);
        EXPECT_EQ(sizing->countFollowers(), c.followers);
        if (c.sized == 2)
        {
            EXPECT_EQ(sizing->getSizedEvent(1).event, right2) << "a start edge sizes the later events";
        }
        manipulator->releaseRef();
    }
    // The controller is shared by the tests, and a modifier left set would change how later drags
    // behave.
    UController::instance().setModifiers(0);
}

TEST_F(AudioMouseTest, FurtherCrossfadesMoveAndGoWithTheFirstInOneStep)
{
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
    crossfadePair(left, right);
    MAudioEvent* left2 = addAudio(30.0, 12.0, 0.0, 2.0);
    MAudioEvent* right2 = addAudio(40.0, 15.0, 2.0, 0.0);
    left2->setCrossfadePartner(right2);
    for (bool inside : {true, false})
    {
        SCOPED_TRACE(inside ? "moved" : "removed");
        auto* move = new GCFMoveManipulator(view(), Point(210, 30), left, URect(200, 20, 220, 60),
                                            URect(0, 20, 600, 60), URect(100, 20, 350, 60));
        // The second crossfade covers 40..42 s. It gets its own rectangle but no keep rectangle:
        // leaving that of the first pair decides for both.
        move->addCrossfade(left2, view(), URect(400, 20, 420, 60));
        move->setInterpreter(audioImage);
        // The 20 px to the right are 2 s, so the second pair goes from 42 and 40 s to 44 and 42 s.
        // Row 100 is outside the keep rectangle and unlinks both pairs.
        drag(Point(210, 30), {Point(230, inside ? 30 : 100)});
        EXPECT_TRUE(press(move));
        ASSERT_EQ(root->history->countUndo(), 1);
        if (inside)
        {
            EXPECT_NEAR(context->getEventEnd(left2), 44.0, 1e-6) << "the same pixels";
            EXPECT_NEAR(context->getEventStart(right2), 42.0, 1e-6);
        }
        else
        {
            EXPECT_EQ(left2->getNextPartner(), nullptr);
            EXPECT_EQ(left->getNextPartner(), nullptr);
        }
        // One step has to restore both crossfades, whether they were moved or removed.
        ASSERT_TRUE(root->history->undo());
        EXPECT_NEAR(context->getEventEnd(left2), 42.0, 1e-6);
        EXPECT_EQ(left2->getNextPartner(), right2);
        root->history->clear();
    }
}

TEST_F(AudioMouseTest, ARowInsideAnEventAreaHandsTheCrossfadeEdgeDragToTheArea)
{
    // A row 100 pixels down an area of the same time scale and context, as
    // the track views sit in the arrangement's event area.
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
    crossfadePair(left, right);
    auto* area = new ImageView(URect(0, 0, 600, 300), context);
    area->setTimeScale(view()->getTimeScale());
    auto* row = new ImageView(URect(0, 100, 600, 160), context);
    row->setTimeScale(view()->getTimeScale());
    area->addView(row);
    auto* rowImage = new PAudioEventImage(row);
    row->setViewImage(rowImage);
    // The area keeps its own rows for the event: rows 20..60 of the row view lie 100 px further
    // down in the area, at 120..160.
    area->rows[right] = {120, 160};
    // The row's own rectangle of the later event: rows 20..60 of the row.
    GManipulator* manipulator =
        rowImage->crossfadeMouseDown(right, Point(201, 45), URect(200, 20, 350, 60), true);
    ASSERT_NE(manipulator, nullptr);
    ASSERT_TRUE(manipulator->isA("PSizeEventManipulator"));
    // The drag runs in the area and not in the row that was clicked, so the press has to be
    // converted too: row 45 becomes 145.
    EXPECT_EQ(manipulator->getViewer(), static_cast<GViewer*>(area));
    EXPECT_EQ(manipulator->getStartPoint().y, 145) << "the press in the area's coordinates";
    manipulator->releaseRef();
    area->releaseRef();
}

TEST_F(AudioMouseTest, ADoubleClickOnACrossfadeOpensItsEditorForTheEarlierEvent)
{
    AudioMouseEditorRequests* editors = editorRequests("PCrossfadeEditor");
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
    crossfadePair(left, right);
    // The double click is set on the controller and not passed as an argument, so
    // createManipulator() has to ask the controller for it.
    UController::instance().setDoubleClickState(2);
    GManipulator* manipulator = image()->createManipulator(tool, Point(210, 45));
    ASSERT_NE(manipulator, nullptr);
    // The click is used up by opening the editor, and the manipulator that comes back does not
    // start a drag.
    EXPECT_TRUE(manipulator->isA("GNullManipulator"));
    manipulator->releaseRef();
    ASSERT_EQ(editors->requests.size(), 1u);
    // Both events lie under x 210, and the editor gets the one that holds the link to its next
    // partner.
    EXPECT_EQ(editors->requests[0].first, left);
}

// ---------------------------------------------------------------------------
// Hit zones and handles

TEST_F(AudioMouseTest, FadeHandlesCanBeGrabbedOnlyOnEventsAtLeast18PixelsHigh)
{
    MAudioEvent* event = addAudio(10.0, 20.0, 2.0, 3.0);
    for (int32 height : {16, 17, 18, 24})
    {
        SCOPED_TRACE(height);
        // The height is varied in a rectangle made by hand, since the method judges the one it is
        // given. The event itself stays as it is.
        const URect rect(100, 20, 300, 20 + height);
        MAudioEvent* hit = event;
        // It starts as the opposite of the expected answer, so a method that left it unwritten
        // would fail the check.
        bool fadeOut = true;
        int32 distance = 0;
        EXPECT_EQ(audioImage->hitFadeHandle(hit, Point(122, 23), rect, fadeOut, distance), height >= 18);
        if (height >= 18)
        {
            EXPECT_FALSE(fadeOut);
            // The distance runs from the pointer to the fade's edge: 120 - 122 = -2.
            EXPECT_EQ(distance, -2);
        }
    }
}

TEST_F(AudioMouseTest, HandleHitsFollowTheFadeEdgesPartnersAndLocks)
{
    struct Case
    {
        const char* what;
        double start, length, fadeIn, fadeOut;
        int32 x;
        bool hit, toFadeOut;
    };
    // Rows 22..29 on top. In a 1.4 s event (x 100..114) the fade handles
    // overlap: the one nearer the edge wins.
    const Case cases[] = {
        {"fade-in handle", 10.0, 20.0, 2.0, 3.0, 125, true, false},
        {"fade-out handle", 10.0, 20.0, 2.0, 3.0, 265, true, true},
        {"between the handles", 10.0, 20.0, 2.0, 3.0, 200, false, false},
        {"tiny event near its left edge", 10.0, 1.4, 0.2, 0.8, 103, true, true},
        {"tiny event near its right edge", 10.0, 1.4, 1.0, 0.2, 108, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MAudioEvent* event = addAudio(c.start, c.length, c.fadeIn, c.fadeOut);
        const URect rect = rectOf(event);
        MAudioEvent* hit = event;
        bool fadeOut = false;
        int32 distance = 0;
        EXPECT_EQ(audioImage->hitFadeHandle(hit, Point(c.x, 24), rect, fadeOut, distance), c.hit);
        if (c.hit)
        {
            EXPECT_EQ(fadeOut, c.toFadeOut);
        }
        event->setLockFlag(MEvent::kLocked, true);
        // The method may replace the event passed to it with the partner, so it is set again
        // before the second call.
        hit = event;
        EXPECT_FALSE(audioImage->hitFadeHandle(hit, Point(c.x, 24), rect, fadeOut, distance)) << "locked";
        MAccessor* accessor = content->createAccessor(MAccessor::kWrite);
        accessor->remove(event);
        accessor->release();
    }
}

TEST_F(AudioMouseTest, TheHandleOfAnAsymmetricPartnerInsideTheOverlapGrabsThePartnersFade)
{
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
    // Left 10..22 with a 1 s fade-out from x 210 inside the overlap 200..220.
    crossfadePair(left, right);
    // The fade-out now starts at 21 s, x 210, so its edge lies inside the overlap instead of at
    // its left end.
    left->setFadeOutLength(1.0);
    right->setPriority(5);
    left->setPriority(1);
    MAudioEvent* hit = right;
    bool fadeOut = false;
    int32 distance = 0;
    // The search starts with the later event and comes back with the earlier one, 210 - 206 = 4 px
    // from the pointer.
    ASSERT_TRUE(audioImage->hitFadeHandle(hit, Point(206, 24), rectOf(right), fadeOut, distance));
    EXPECT_EQ(hit, left);
    EXPECT_TRUE(fadeOut);
    EXPECT_EQ(distance, 4);
    left->setCrossfadeSymmetric(true);
    // The call above has put the partner into this variable, so the later event has to be set
    // again.
    hit = right;
    EXPECT_FALSE(audioImage->hitFadeHandle(hit, Point(206, 24), rectOf(right), fadeOut, distance))
        << "a symmetric crossfade has no partner handle";
}

TEST_F(AudioMouseTest, TheVolumeHandleNeedsRoomBetweenTheFades)
{
    struct Case
    {
        const char* what;
        bool onTop;
        double fadeIn, fadeOut;
        float volume;
        Point at;
        bool hit;
    };
    // 10..30 s: x 100..300; content rows 22..58 (36 high).
    const Case cases[] = {
        {"on top, full volume, the middle", true, 0.0, 0.0, 1.0f, Point(200, 24), true},
        {"on top, 5 px off the middle", true, 0.0, 0.0, 1.0f, Point(205, 24), false},
        {"half volume: the band at row 40", true, 0.0, 0.0, 0.5f, Point(200, 42), true},
        {"silence: the band moves up", true, 0.0, 0.0, 0.0f, Point(200, 53), true},
        {"on top, fades 21 px apart, at the top", true, 9.0, 9.0, 1.0f, Point(200, 24), false},
        {"between the fades, 28 px apart", false, 8.6, 8.6, 0.5f, Point(200, 42), false},
        {"between the fades, 40 px apart", false, 8.0, 4.0, 0.5f, Point(220, 42), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        setPreference(PAudioEventImage::kFadesOnTopPreference, c.onTop ? 1 : 0);
        MAudioEvent* event = addAudio(10.0, 20.0, c.fadeIn, c.fadeOut, c.volume);
        EXPECT_EQ(audioImage->hitVolumeHandle(event, c.at, rectOf(event)), c.hit);
        MAccessor* accessor = content->createAccessor(MAccessor::kWrite);
        accessor->remove(event);
        accessor->release();
    }
}

TEST_F(AudioMouseTest, CrossfadedEdgesShowNoSizingHandles)
{
    MAudioEvent* left = nullptr;
    MAudioEvent* right = nullptr;
    crossfadePair(left, right);
    MAudioEvent* alone = addAudio(50.0, 5.0);
    // The second argument names the edge, 1 for the start and 2 for the end. The left event is
    // crossfaded at its end and the right one at its start, so one edge of each stays free.
    EXPECT_TRUE(audioImage->canSizeEdge(left, 1));
    EXPECT_FALSE(audioImage->canSizeEdge(left, 2));
    EXPECT_FALSE(audioImage->canSizeEdge(right, 1));
    EXPECT_TRUE(audioImage->canSizeEdge(right, 2));
    EXPECT_TRUE(audioImage->canSizeEdge(alone, 1));
    EXPECT_TRUE(audioImage->canSizeEdge(alone, 2));
}

TEST_F(AudioMouseTest, TheCursorOfAHandleSetsTheToolsMode)
{
    MAudioEvent* event = addAudio(10.0, 20.0, 2.0, 3.0, 0.5f);
    select({event});
    struct Case
    {
        Point at;
        int32 mode;
    };
    // The first point is on the fade-in handle, 2 px from its edge at x 120. The second is on the
    // volume handle, which half volume puts at row 40.
    const Case cases[] = {{Point(122, 24), 1}, {Point(200, 42), 2}};
    for (const Case& c : cases)
    {
        // The mode is cleared first, so that the value left by the previous case cannot pass for
        // an answer.
        tool->setCursorMode(0);
        EXPECT_TRUE(image()->updateCursor(c.at));
        EXPECT_EQ(tool->getCursorMode(), c.mode);
    }
    // This stays set when the test ends; SetUp() shows the layer again for the next one.
    PAudioEventImage::setHandleLayerHidden(true);
    tool->setCursorMode(0);
    image()->updateCursor(Point(122, 24));
    EXPECT_NE(tool->getCursorMode(), 1) << "no handles while the layer is hidden";
}

// ---------------------------------------------------------------------------
// Double clicks in fade areas and the wheel

TEST_F(AudioMouseTest, ADoubleClickAboveAFadeCurveOpensTheFadeEditorAndBelowItDoesNot)
{
    AudioMouseEditorRequests* editors = editorRequests("PFadeEditor");
    // A straight fade-in over x 100..140 and a fade-out over 260..300: at x
    // 110 the fade-in is a quarter up (9 of 36 px from the bottom, row 49).
    MAudioEvent* event = addAudio(10.0, 20.0, 4.0, 4.0);
    struct Case
    {
        Point at;
        int32 kind; // -1: nothing opens
    };
    // At x 290 the fade-out has a quarter of its way left, so its curve is at row 49 too. Row 40
    // is above the curve and opens the editor at both ends; rows 55 and 56 are below it.
    const Case cases[] = {
        {Point(110, 40), 0}, {Point(110, 55), -1}, {Point(290, 40), 1}, {Point(290, 56), -1}};
    UController::instance().setDoubleClickState(2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        editors->requests.clear();
        GManipulator* manipulator = image()->createManipulator(tool, c.at);
        // A manipulator may or may not come back here, and it is released without being tracked,
        // because the request is recorded while it is being created.
        if (manipulator) manipulator->releaseRef();
        if (c.kind < 0)
            EXPECT_TRUE(editors->requests.empty());
        else
        {
            ASSERT_EQ(editors->requests.size(), 1u);
            EXPECT_EQ(editors->requests[0].first, event);
            EXPECT_EQ(editors->requests[0].second, c.kind);
        }
    }
}

TEST_F(AudioMouseTest, TheWheelStepsTheNearerFadeOrWithTheModifierTheVolume)
{
    // 10..30 s: x 100..300.
    MAudioEvent* event = addAudio(10.0, 20.0, 2.0, 3.0, 1.0f);
    // handleStep() takes no position, so the pointer is placed on the display with its button up
    // and the image finds it there.
    auto pointAt = [&](int32 x)
    {
        const Point at = global(Point(x, 40));
        display.setPointer(at.x, at.y, 0);
    };
    // Off: the generic wheel.
    pointAt(150);
    select({event});
    // With the preference off, false hands the step on, even though the event under the pointer is
    // selected.
    EXPECT_FALSE(image()->handleStep(1, true));

    setPreference(PAudioEventImage::kWheelPreference, 1);
    view()->getSelection()->removeAll();
    // With the preference on, the step counts as handled and yet changes nothing, because the
    // event is not selected.
    EXPECT_TRUE(image()->handleStep(1, true)) << "handled over an unselected event";
    EXPECT_EQ(root->history->countUndo(), 0);

    select({event});
    // The event's middle is at x 200, so 150 picks the fade-in and 250 the fade-out. A positive
    // step moves either edge to the right, which lengthens the first and shortens the second.
    pointAt(150);
    ASSERT_TRUE(image()->handleStep(1, true));
    EXPECT_GT(event->getFadeInLength(), 2.0) << "nearer the left edge: the fade-in grows";
    EXPECT_NEAR(event->getFadeOutLength(), 3.0, kAudioMouseTolerance);
    pointAt(250);
    ASSERT_TRUE(image()->handleStep(1, true));
    EXPECT_LT(event->getFadeOutLength(), 3.0) << "nearer the right edge: the fade-out shrinks";
    // The second argument tells the two uses apart: true steps a fade, false the volume. The level
    // starts at 0 dB, so one step ends at 1 dB.
    ASSERT_TRUE(image()->handleStep(1, false));
    EXPECT_NEAR(dbOf(event->getVolume()), 1.0, 1e-3) << "the modifier steps the volume 10 steps of 0.1 dB";
    // Each of the three handled steps on the selected event leaves its own undo step: fade-in,
    // fade-out and volume.
    EXPECT_EQ(root->history->countUndo(), 3);
}

// ---------------------------------------------------------------------------
// Slipping in edit mode

TEST_F(AudioMouseTest, TheProjectCursorFollowsTheSnapPointOfASlippedEvent)
{
    // The snap point lies 5 s into the clip; the content starts 2 s into it.
    MAudioEvent* event = addAudio(10.0, 20.0);
    event->setOffset(2.0);
    event->setSnapPoint(5.0);
    PAESlipEditModeHook hook(context, event);
    // The hook gets no manipulator and a pointer at 0, 0, since it works out the position from the
    // event alone: start 10 + snap point 5 - offset 2 = 13 s.
    hook.onManipulation(nullptr, Point(0, 0));
    EXPECT_DOUBLE_EQ(device->getDisplayPosition(), 13.0);
    event->setOffset(4.0);
    hook.onManipulation(nullptr, Point(0, 0));
    EXPECT_DOUBLE_EQ(device->getDisplayPosition(), 11.0) << "slipped right by 2 s";
    EXPECT_DOUBLE_EQ(hook.getLastPosition(), 11.0);
    // Here 10 + 5 - 6 gives 9 s, which is before the event, so the cursor stops at the start, 10
    // s.
    event->setOffset(6.0);
    hook.onManipulation(nullptr, Point(0, 0));
    EXPECT_DOUBLE_EQ(device->getDisplayPosition(), 10.0) << "a snap point before the content is the start";
}

} // namespace
