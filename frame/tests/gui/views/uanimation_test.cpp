/*
 * Steps film strips, blends, rotations and a counting animation on a fake clock, so that time
 * passes only when a test advances it. The fixture gives the controller and the event loop clocks
 * that move together, and a pass of the loop then fires the timers that step the animations. Small
 * recorders catch what comes out: messages to the receiver, draw calls on a device, rectangles a
 * view is asked to invalidate. The later tests put executors and an event entry on top and follow
 * an animation as it takes a bitmap's place and gives it back. Objects made with new are
 * reference-counted, and the tests give back their own references by hand.
 */
#include "gui/views/uanimation.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "../graphics/bitmaptesting.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uieventcollection.h"
#include "gui/views/uwindow.h"
#include "gui/windows/utimer.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "../graphics/recordingdevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace AnimationTesting
{

using BitmapTesting::RecordingBitmap;
using BitmapTesting::RecordingDevice;

// Milliseconds, as the controller counts them. It is a global because the clock function takes no
// argument through which it could find the fixture; SetUp puts it back to 5000, so no test sees
// the time an earlier one left.
int64 gNow = 0;
int64 fakeNow()
{
    return gNow;
}

// Records the messages it hears.
class Receiver : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // Names are kept in order of arrival. Comparing the whole list with a single name
        // therefore also rules out a second message.
        heard.push_back(message.getName());
        if (message.isMessage("AnimationDone")) doneWith = message.getObject("Animation");
        return true;
    }
    std::vector<std::string> heard;
    // Serves for comparing addresses; no reference is taken here, so the test must still hold the
    // animation when it looks.
    CmObject* doneWith = nullptr;
};

// Drives an animation the way a script does: it sets the animated bitmap's
// animation, starts it, asks it to stop, and detaches it when the animation
// tells its dependents that it ended (change message 1).
class AnimationExecutor : public CmObject
{
public:
    // Takes no reference to either object. Both have to outlive the executor, whose destructor
    // still calls the animation.
    AnimationExecutor(UAnimatedBitmap* bitmap, UAnimation* animation) : bitmap(bitmap), animation(animation)
    {
        animation->addDependent(this);
    }
    ~AnimationExecutor() override { animation->removeDependent(this); }
    void start()
    {
        // Attached before the start, so that the bitmap already draws through the animation when
        // the first step comes.
        bitmap->setAnimation(animation);
        animation->start();
    }
    // The two ways differ in what follows. Stopping at once sends no change message, so update is
    // not reached and the bitmap stays attached; a request leaves the timer running until a step
    // sees it, and that end does arrive in update.
    void stop(bool atOnce)
    {
        if (atOnce)
            animation->stop();
        else
            animation->requestStop();
    }
    void update(CmObject* sender, int32 code) override
    {
        // Change messages from other senders, or with another code, must not detach a bitmap whose
        // animation is still running.
        if (sender != animation || code != 1) return;
        bitmap->setAnimation(nullptr);
        // With false the area is only marked for a later redraw. If the receiver is no view, as in
        // the blend test, the call does nothing.
        animation->invalidateReceiver(false);
        ++detached;
    }
    // Counted rather than flagged, so that an end told twice would show.
    int detached = 0;

private:
    UAnimatedBitmap* bitmap;
    UAnimation* animation;
};

// The fake clocks of the controller and the event loop, moved together.
class AnimationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gNow = 5000;
        previousClock = UController::setClock(fakeNow);
        // The timers fire from this loop, so it has to be in place before a test body starts an
        // animation.
        UCarbonEventHandler::instance().setEventLoop(&loop);
    }
    void TearDown() override
    {
        // The handler is a singleton and outlives the fixture, while the loop is a member of it.
        // The pointer has to be withdrawn here, before the loop is destroyed.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        UController::setClock(previousClock);
    }
    // Makes one pass of the loop without waiting. Tests that count steps therefore advance by one
    // interval per call instead of by a long stretch at once.
    void advance(int64 milliseconds)
    {
        gNow += milliseconds;
        // The loop's clock counts nanoseconds: 50 ms become 50,000,000. Both clocks move before
        // the loop runs, so a timer that fires sees the same moment on either.
        clock.advance(milliseconds * 1'000'000);
        loop.runOnce(0, [](const Platform::DisplayEvent&) {});
    }

    Platform::ManualClock clock;
    // Keeps a pointer to the clock and so must stay declared after it: members are built in order
    // and destroyed in reverse. Without a display there are no window events, only timers.
    Platform::EventLoop loop{nullptr, &clock};
    UController::Clock previousClock = nullptr;
};

// The frame a film-strip step drew: the step moves one frame on after drawing.
int32 drawnFrame(const UFilmStripAnimation& animation)
{
    // A forward step that drew frame 3 leaves 4 behind, and 4 - 1 gives 3; a backward step that
    // drew 0 leaves -1, and -1 + 1 gives 0. This works because turning or wrapping at the end of
    // the strip waits for the next step.
    return animation.getFrame() + (animation.getStepDirection() == UAnimation::kForward ? -1 : 1);
}

// Runs a fresh animation for each row, one interval at a time, and compares the frames drawn,
// whether the run ended, and what the receiver was told at the end.
TEST_F(AnimationTest, FilmStripsRunThroughTheirFramesByDirection)
{
    struct Case
    {
        const char* name;
        // Direction and repeat bits: 0x10 is forward, 0x20 backward, both together back and forth,
        // and 1 repeats.
        uint16 mode;
        // For a run that ends this is one more than the frames, as the step that finds the end
        // draws nothing: 4 frames take 5 steps, 7 take 8. For a repeating run the two are equal.
        int steps;
        std::vector<int32> frames; // drawn per step; the run ends after them
        bool ends;
    };
    // Note the turns. Going back and forth, the top frame 3 is drawn once, but a repeating run
    // draws frame 0 twice in a row, as the last of one pass and the first of the next.
    const Case cases[] = {
        {"forward once", 0x10, 5, {0, 1, 2, 3}, true},
        {"back and forth repeating", 0x31, 10, {0, 1, 2, 3, 2, 1, 0, 0, 1, 2}, false},
        {"back and forth once", 0x30, 8, {0, 1, 2, 3, 2, 1, 0}, true},
        {"backward repeating", 0x21, 6, {3, 2, 1, 0, 3, 2}, false},
        {"forward repeating", 0x11, 6, {0, 1, 2, 3, 0, 1}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* source = new RecordingBitmap(40, 10);
        // The 40 x 10 picture makes four frames of 10 x 10. The strip's 50 ms per frame becomes
        // the interval of the animation.
        auto* strip = new UFilmStrip(source, 4, 1, 50, 0);
        Receiver receiver;
        auto* animation = new UFilmStripAnimation(&receiver, strip);
        EXPECT_EQ(animation->getInterval(), 50);
        // The stop flag is given along with the mode because the animation is not running yet;
        // start clears it.
        animation->setFlags(uint16(UAnimation::kStopped | c.mode));
        animation->start();
        ASSERT_TRUE(animation->isRunning());

        std::vector<int32> drawn;
        for (int i = 0; i < c.steps && animation->isRunning(); ++i)
        {
            advance(50);
            // Asked again after advancing: the step that ends the run has drawn nothing, and its
            // frame must not enter the list.
            if (animation->isRunning()) drawn.push_back(drawnFrame(*animation));
        }
        EXPECT_EQ(drawn, c.frames);
        EXPECT_EQ(!animation->isRunning(), c.ends);
        if (c.ends)
        {
            EXPECT_EQ(receiver.heard, std::vector<std::string>{"AnimationDone"});
            EXPECT_EQ(receiver.doneWith, animation);
        }
        // In the repeating cases this release comes while the animation still runs, and the next
        // case goes on with the same loop.
        animation->release();
        strip->release();
        source->release();
    }
}

// A run that came to its own end and one that was stopped both answer false to isRunning, but only
// the first still draws. The two halves of the test show that difference. The null receiver shows
// that nobody needs to be told of the end.
TEST_F(AnimationTest, AFinishedForwardRunRestsOnFrameZeroAndStillDraws)
{
    auto* source = new RecordingBitmap(40, 10);
    auto* strip = new UFilmStrip(source, 4, 1, 10, 0);
    auto* animation = new UFilmStripAnimation(nullptr, strip);
    animation->setFlags(UAnimation::kStopped | UAnimation::kForward);
    animation->start();
    // Four steps draw frames 0 to 3; the fifth finds the run over, ends it and puts the frame back
    // to 0.
    for (int i = 0; i < 5; ++i)
        advance(10);
    EXPECT_FALSE(animation->isRunning());
    EXPECT_EQ(animation->getFrame(), 0);
    RecordingDevice device;
    // The 10 x 10 frame centred in a 30 x 20 destination.
    EXPECT_TRUE(animation->draw(device, URect(), URect(0, 0, 30, 20)));
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(device.calls[0].src, Veltraxon::Rect(0, 0, 10, 10));
    // Centred means (30 - 10) / 2 = 10 from the left and (20 - 10) / 2 = 5 from the top. The frame
    // is not stretched to fill the destination.
    EXPECT_EQ(device.calls[0].dst, Veltraxon::Rect(10, 5, 20, 15));
    EXPECT_EQ(device.calls[0].mode, 4);

    // Stopped, it draws nothing but answers true.
    animation->stop();
    device.calls.clear();
    EXPECT_TRUE(animation->draw(device, URect(), URect(0, 0, 30, 20)));
    EXPECT_TRUE(device.calls.empty());
    animation->release();
    strip->release();
    source->release();
}

// Follows one blend through a full pulse, draws it through the bitmap, then asks it to stop and
// checks the end as the receiver, the executor and the bitmap see it.
TEST_F(AnimationTest, BlendsFadeOutAndInAndEndAtFullOpacityWhenAskedToStop)
{
    auto* picture = new RecordingBitmap(8, 8);
    auto* animated = new UAnimatedBitmap(picture);
    Receiver receiver;
    UAnimation* made = UAnimation::createForBitmap("blend", &receiver, animated);
    ASSERT_NE(made, nullptr);
    auto* blend = static_cast<UBlendAnimation*>(made);
    EXPECT_EQ(blend->getInterval(), 20);
    // 0x30 in the low bits is both directions without the repeat bit. The blend goes on pulsing
    // all the same, so its end has to be requested.
    EXPECT_EQ(blend->getFlags(), 0x1030);

    // Held by pointer so that it can be destroyed before the blend is released; its destructor
    // still needs the blend.
    auto executorHolder = std::make_unique<AnimationExecutor>(animated, blend);
    AnimationExecutor& executor = *executorHolder;
    executor.start();
    EXPECT_EQ(animated->getAnimation(), blend);
    std::vector<int32> alphas;
    // The alpha moves by 8 per step and is held within 0 to 255. From 255, 31 steps lead to 7 and
    // the 32nd to 0 instead of -1; on the way up, 31 steps lead to 248 and the next to 255 instead
    // of 256. The remaining 6 of the 70 steps go down again, to 207.
    for (int i = 0; i < 70; ++i)
    {
        advance(20);
        alphas.push_back(blend->getAlpha());
    }
    EXPECT_EQ(alphas[0], 247);
    EXPECT_EQ(alphas[30], 7);
    EXPECT_EQ(alphas[31], 0);
    EXPECT_EQ(alphas[32], 8);
    EXPECT_EQ(alphas[62], 248);
    EXPECT_EQ(alphas[63], 255);
    EXPECT_EQ(alphas[64], 247) << "back and forth: it pulses until stopped";
    EXPECT_TRUE(blend->isRunning());

    // The animated bitmap lets the blend draw in its place.
    RecordingDevice device;
    animated->draw(device, URect(0, 0, 8, 8), URect(2, 2, 10, 10), 4);
    // Exactly one call: the blend draws the picture itself, and the bitmap does not draw it a
    // second time underneath.
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(device.calls[0].bitmap, picture);
    EXPECT_EQ(device.calls[0].alpha, blend->getAlpha());
    EXPECT_EQ(device.calls[0].mode, 6);

    executor.stop(false);
    int steps = 0;
    // The limit only keeps a blend that never ends from hanging the test. A pulse finished from
    // 207 takes 26 steps down to 0 and 32 up to 255, well below 100.
    while (blend->isRunning() && steps < 100)
    {
        advance(20);
        ++steps;
    }
    EXPECT_FALSE(blend->isRunning());
    EXPECT_EQ(blend->getAlpha(), 255);
    // The blend already passed full opacity once while pulsing, yet there is one message: the end
    // is reported, not each turn.
    EXPECT_EQ(receiver.heard, std::vector<std::string>{"AnimationDone"});
    EXPECT_EQ(executor.detached, 1) << "the executor heard change message 1";
    EXPECT_EQ(animated->getAnimation(), nullptr);
    // The executor goes first, while the animation it takes itself off is still alive.
    executorHolder.reset();
    blend->release();
    animated->release();
    picture->release();
}

// The opacity of the picture decides where a blend begins. An opaque one fades out first, as in
// the test before; this one starts at 128, and its first step goes up to 128 + 8 = 136.
TEST_F(AnimationTest, ABlendOnATranslucentPictureStartsByFadingIn)
{
    auto* picture = new UDIBitmap(UPoint(4, 4), 32);
    picture->setOpacity(128);
    auto* animated = new UAnimatedBitmap(picture);
    UAnimation* blend = UAnimation::createForBitmap("blend", nullptr, animated);
    ASSERT_NE(blend, nullptr);
    blend->start();
    advance(20);
    EXPECT_EQ(static_cast<UBlendAnimation*>(blend)->getAlpha(), 136);
    EXPECT_EQ(static_cast<UBlendAnimation*>(blend)->getPhase(), 2);
    blend->release();
    animated->release();
    picture->release();
}

// A kind is matched by exact spelling and case, and the bitmap must be an animated one. Each other
// combination, null kind and null bitmap included, gives null and no substitute.
TEST_F(AnimationTest, TheFactoryKnowsTwoExactKindsForAnimatedBitmaps)
{
    auto* picture = new RecordingBitmap(4, 4);
    auto* animated = new UAnimatedBitmap(picture);
    struct Case
    {
        const char* kind;
        UBitmap* bitmap;
        // Null where the factory has to refuse.
        const char* made;
    };
    const Case cases[] = {
        {"blend", animated, "UBlendAnimation"},
        {"rotate", animated, "URotateAnimation"},
        {"blend", picture, nullptr},
        {"Blend", animated, nullptr},
        {"spin", animated, nullptr},
        {"blend", nullptr, nullptr},
        {nullptr, animated, nullptr},
    };
    for (const Case& c : cases)
    {
        UAnimation* animation = UAnimation::createForBitmap(c.kind, nullptr, c.bitmap);
        if (!c.made)
            EXPECT_EQ(animation, nullptr) << (c.kind ? c.kind : "(null)");
        else
        {
            ASSERT_NE(animation, nullptr);
            EXPECT_STREQ(animation->className(), c.made);
            EXPECT_TRUE(animation->isA("UAnimation"));
            // Making an animation does not start it; that is left to the caller.
            EXPECT_FALSE(animation->isRunning());
            animation->release();
        }
    }
    animated->release();
    picture->release();
}

// The picture is copied at the first draw after a start, not at the start itself. The test draws
// once, lets the turn run out, starts again and draws again to see what is reused.
TEST_F(AnimationTest, RotationsEndAfterOneTurnAndCopyThePictureAgainOnRestart)
{
    auto* picture = new UDIBitmap(UPoint(6, 6), 32);
    picture->fill(UColor(0xFFFF, 0, 0));
    auto* animated = new UAnimatedBitmap(picture);
    auto* rotate = static_cast<URotateAnimation*>(UAnimation::createForBitmap("rotate", nullptr, animated));
    ASSERT_NE(rotate, nullptr);
    EXPECT_EQ(rotate->getInterval(), 10);
    rotate->start();
    RecordingDevice device;
    EXPECT_TRUE(rotate->draw(device, URect(0, 0, 6, 6), URect(0, 0, 6, 6)));
    EXPECT_TRUE(rotate->isPrepared());
    // Kept only to compare addresses after the restart. It belongs to the animation and is not
    // released here.
    UDIBitmap* copy = rotate->getSourceCopy();

    int steps = 0;
    while (rotate->isRunning() && steps < 200)
    {
        advance(10);
        ++steps;
    }
    // 63 drawing steps and a 64th that finds the angle at or above 2 pi.
    EXPECT_EQ(steps, 64);
    EXPECT_GE(double(rotate->getAngle()), 6.283185307179586);

    // A start after the end begins at angle 0 and marks the copy as out of date. The next draw
    // takes the picture again, but into the bitmap that already exists.
    rotate->start();
    EXPECT_EQ(rotate->getAngle(), 0.0f);
    EXPECT_FALSE(rotate->isPrepared());
    EXPECT_TRUE(rotate->draw(device, URect(0, 0, 6, 6), URect(0, 0, 6, 6)));
    EXPECT_TRUE(rotate->isPrepared());
    EXPECT_EQ(rotate->getSourceCopy(), copy) << "the copies made the first time are used again";
    rotate->release();
    animated->release();
    picture->release();
}

TEST_F(AnimationTest, StopIsSilentAndForeignTimersAreNotHandled)
{
    auto* source = new RecordingBitmap(40, 10);
    auto* strip = new UFilmStrip(source, 4, 1, 10, 0);
    Receiver receiver;
    auto* animation = new UFilmStripAnimation(&receiver, strip);
    // A repeating run has no end of its own, so a message or notice heard here could only come
    // from stop.
    animation->setFlags(UAnimation::kStopped | 0x11);
    auto notices = std::make_unique<BitmapTesting::NoticeCounter>(animation);
    animation->start();
    advance(10);

    // It has the same tag 0 and the same 10 ms as the animation's own timer. Only the timer object
    // in the message tells them apart, so the animation must compare that and not the tag.
    UTimer other(nullptr, 0, 10);
    FMessage foreign("Timer");
    foreign.setObject("Timer", &other, 0);
    EXPECT_FALSE(animation->notify(foreign));
    FMessage unnamed("Tick");
    EXPECT_FALSE(animation->notify(unnamed));

    animation->stop();
    EXPECT_FALSE(animation->isRunning());
    // Ten intervals pass, enough for a timer that was left over to show itself.
    advance(100);
    EXPECT_TRUE(receiver.heard.empty());
    // Whoever waits for the change message to detach a bitmap does not get it after stop and has
    // to detach the bitmap itself.
    EXPECT_EQ(notices->count, 0);
    notices.reset();

    // A copy has no timer of its own and shares the strip.
    animation->start();
    // Taken while the original runs, to show that the running state is not copied with the rest.
    auto* copy = static_cast<UFilmStripAnimation*>(animation->clone());
    EXPECT_FALSE(copy->isRunning());
    EXPECT_EQ(copy->getFilmStrip(), strip);
    copy->release();
    animation->release();
    strip->release();
    source->release();
}

// Needs no fixture: nothing is started, so neither clock nor loop is used. With a film strip the
// name plays no part, and even the unknown name spinner works; with an animated bitmap the name is
// the kind given to the factory, and the same name gives null.
TEST(UAnimationModeTest, SkinEntriesMakeFilmStripAnimationsOrAskTheFactory)
{
    auto* source = new RecordingBitmap(40, 10);
    auto* strip = new UFilmStrip(source, 4, 1, 30, 0);
    UAnimation* onStrip = UAnimation::fromDescription("spinner", 0x0331, nullptr, strip);
    ASSERT_NE(onStrip, nullptr);
    EXPECT_TRUE(onStrip->isA("UFilmStripAnimation"));
    // 0x0331 loses 0x100 and 0x200, the two done-draw bits. 0x31 remains, back and forth
    // repeating, and the new animation is not yet started.
    EXPECT_EQ(onStrip->getFlags(), 0x1031) << "the drawing bits stay out";
    EXPECT_EQ(onStrip->getInterval(), 30);
    onStrip->release();

    auto* animated = new UAnimatedBitmap(source);
    UAnimation* byName = UAnimation::fromDescription("blend", 0, nullptr, animated);
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(byName->isA("UBlendAnimation"));
    byName->release();
    EXPECT_EQ(UAnimation::fromDescription("spinner", 0, nullptr, animated), nullptr);
    animated->release();
    strip->release();
    source->release();
}

// The bits are meant to be combined, as forward and backward make 0x30. An unknown word and null
// give 0, the same as once, so the answer does not show that a word was misspelt.
TEST(UAnimationModeTest, ModeWordsGiveTheirBits)
{
    EXPECT_EQ(UAnimation::modeBitOf("once"), 0);
    EXPECT_EQ(UAnimation::modeBitOf("repeat"), 1);
    EXPECT_EQ(UAnimation::modeBitOf("forward"), 0x10);
    EXPECT_EQ(UAnimation::modeBitOf("backward"), 0x20);
    EXPECT_EQ(UAnimation::modeBitOf("interrupt"), 0x40);
    EXPECT_EQ(UAnimation::modeBitOf("done-draw-disable"), 0x100);
    EXPECT_EQ(UAnimation::modeBitOf("done-draw-nothing"), 0x200);
    EXPECT_EQ(UAnimation::modeBitOf("Forward"), 0);
    EXPECT_EQ(UAnimation::modeBitOf(nullptr), 0);
}

// An animation whose prepare answers as told and whose steps go on until a
// stop is requested; it counts both.
class CountingAnimation : public UAnimation
{
public:
    explicit CountingAnimation(bool canRun, CmObject* receiver = nullptr)
        : UAnimation(40, receiver, kStopped), canRun(canRun)
    {
    }
    // Called by start when no pass is running. Answering false keeps start from making a timer.
    bool reset() override
    {
        ++prepares;
        return canRun;
    }
    bool step() override
    {
        ++steps;
        // True keeps the timer going. False ends the animation, and the base class then tells the
        // receiver and the dependents.
        return !stopRequested();
    }
    // Not the opposite of isRunning. After a start whose preparation failed the flag is clear
    // though there is no timer, and after a request it is set while the timer still runs.
    bool stopFlag() const { return (getFlags() & kStopped) != 0; }

    bool canRun;
    int prepares = 0;
    int steps = 0;
};

// Treats the stop flag and the timer as two separate states and takes them through a double start,
// a failed start and a request that is withdrawn.
TEST_F(AnimationTest, StartMakesOneTimerOnlyWhenPreparedAndWithdrawsAPendingStop)
{
    {
        SCOPED_TRACE("started twice");
        auto* animation = new CountingAnimation(true);
        animation->start();
        UTimer* timer = animation->getTimer();
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->getReceiver(), animation);
        EXPECT_EQ(timer->getTag(), 0);
        EXPECT_EQ(timer->getInterval(), 40u);
        animation->start();
        EXPECT_EQ(animation->getTimer(), timer) << "no second timer";
        EXPECT_EQ(animation->prepares, 1) << "the running pass goes on unprepared";
        advance(40);
        EXPECT_EQ(animation->steps, 1) << "one timer, one step per interval";
        animation->release();
    }
    {
        SCOPED_TRACE("prepare fails");
        auto* animation = new CountingAnimation(false);
        ASSERT_TRUE(animation->stopFlag()) << "a new animation stands still";
        animation->start();
        EXPECT_EQ(animation->getTimer(), nullptr);
        EXPECT_FALSE(animation->stopFlag()) << "the stop flag is cleared all the same";
        // Two and a half intervals, in which a timer made by mistake would have stepped.
        advance(100);
        EXPECT_EQ(animation->steps, 0);
        animation->canRun = true;
        animation->start();
        EXPECT_EQ(animation->prepares, 2) << "a later start prepares again";
        EXPECT_NE(animation->getTimer(), nullptr);
        animation->release();
    }
    {
        SCOPED_TRACE("stop requested, then started again");
        auto* animation = new CountingAnimation(true);
        animation->start();
        UTimer* timer = animation->getTimer();
        animation->requestStop();
        EXPECT_TRUE(animation->stopFlag());
        EXPECT_EQ(animation->getTimer(), timer) << "a request leaves the timer running";
        // The animation still has its timer, so this start only clears the flag: there is no new
        // timer and no second preparation.
        animation->start();
        EXPECT_FALSE(animation->stopFlag());
        EXPECT_EQ(animation->getTimer(), timer);
        EXPECT_EQ(animation->prepares, 1);
        // Two separate calls give two passes of the loop and so two steps.
        advance(40);
        advance(40);
        EXPECT_EQ(animation->steps, 2);
        EXPECT_TRUE(animation->isRunning()) << "the withdrawn stop does not end the pass";

        // Not withdrawn: the next step ends the animation and its timer.
        animation->requestStop();
        advance(40);
        EXPECT_FALSE(animation->isRunning());
        animation->release();
    }
}

// A view that records the areas it is asked to invalidate.
class InvalidationView : public UView
{
public:
    explicit InvalidationView(const Veltraxon::Rect& frame) : UView(frame, nullptr) {}
    bool invalidRect(const Veltraxon::Rect& r) override
    {
        invalidated.push_back(r);
        // Passed on after recording, so that the area really reaches the window's pending updates,
        // which the test reads as well.
        return UView::invalidRect(r);
    }
    bool isDeferredDrawing() override { return false; }
    std::vector<Veltraxon::Rect> invalidated;
};

TEST_F(AnimationTest, RedrawingTheTargetInvalidatesAViewAndDrawsItsWindowOnlyWhenAskedNow)
{
    Platform::HeadlessDisplay display;
    // Set before the window is made and withdrawn at the end, since the display lives only as long
    // as this test body.
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Veltraxon::Rect(0, 0, 100, 100), u"animation");
    window->show();
    auto* view = new InvalidationView(Veltraxon::Rect(10, 10, 40, 30));
    window->addView(view);
    // Draws what showing the window and adding the view left pending. What is pending later then
    // comes from the animation.
    window->updateNow(true);
    const Platform::UpdateRegion* pending = display.getUpdateRegion(window->getPlatformWindow());
    ASSERT_NE(pending, nullptr);

    CountingAnimation animation(true, view);
    display.clearPresented();
    animation.invalidateReceiver(false);
    ASSERT_EQ(view->invalidated.size(), 1u);
    // In the view's own coordinates: the frame from (10, 10) to (40, 30) becomes 30 x 20 starting
    // at 0.
    EXPECT_EQ(view->invalidated[0], Veltraxon::Rect(0, 0, 30, 20)) << "the whole view";
    EXPECT_FALSE(pending->isEmpty()) << "now false leaves the window alone";
    EXPECT_TRUE(display.getPresented().empty());

    animation.invalidateReceiver(true);
    EXPECT_EQ(view->invalidated.size(), 2u);
    EXPECT_TRUE(pending->isEmpty()) << "now true draws the window's updates at once";
    EXPECT_FALSE(display.getPresented().empty());

    // Without a target, or with one that is no view: nothing happens.
    Receiver notAView;
    for (CmObject* target : {static_cast<CmObject*>(nullptr), static_cast<CmObject*>(&notAView)})
    {
        display.clearPresented();
        animation.setReceiver(target);
        animation.invalidateReceiver(true);
        // Still the two rectangles from before; the view is no longer the target.
        EXPECT_EQ(view->invalidated.size(), 2u);
        EXPECT_TRUE(display.getPresented().empty());
    }
    EXPECT_TRUE(notAView.heard.empty());

    // The view goes with its window, while the animation lives to the end of the scope. It must
    // let go of the view first.
    animation.setReceiver(nullptr);
    window->hide();
    window->releaseRef();
    UPlatformDisplay::set(nullptr);
}

TEST_F(AnimationTest, AnExecutorRunsItsAnimationInTheBitmapUntilTheAnimationEnds)
{
    auto* picture = new RecordingBitmap(10, 10);
    auto* animated = new UAnimatedBitmap(picture);
    Receiver receiver;
    auto* animation = new CountingAnimation(true, &receiver);
    auto* executor = new UAnimationExecutor(animation, animated);
    // The executor holds its own reference, which keeps the pointer usable below until the entry
    // is released.
    animation->release();
    auto* entry = new UIEventEntry;
    entry->setHandler(2, executor);
    EXPECT_EQ(animated->getAnimation(), nullptr);

    entry->switchTo(2);
    EXPECT_EQ(animated->getAnimation(), animation) << "the animation draws in the bitmap's place";
    EXPECT_TRUE(animation->isRunning());
    EXPECT_EQ(entry->getRunning(), executor);

    // Unlike in the next test there is no new handler waiting for the bitmap, so the running
    // animation may finish.
    entry->switchTo(3); // no handler: a gentle stop
    EXPECT_TRUE(animation->isRunning()) << "a request lets the pass end";
    EXPECT_EQ(entry->getRunning(), executor);
    // One step sees the request and answers false. From that follow the message to the receiver,
    // the detaching of the bitmap and the clearing of the entry.
    advance(40);
    EXPECT_FALSE(animation->isRunning());
    EXPECT_EQ(receiver.heard, std::vector<std::string>{"AnimationDone"});
    EXPECT_EQ(animated->getAnimation(), nullptr) << "the end gives the bitmap its own picture back";
    EXPECT_EQ(entry->getRunning(), nullptr) << "the executor reported finished";

    // Started directly, past the entry, to try the immediate stop alone.
    executor->start();
    executor->stop(true);
    EXPECT_FALSE(animation->isRunning()) << "at once";
    entry->releaseRef(); // releases the executor, which releases the animation and the bitmap
    EXPECT_EQ(animated->getAnimation(), nullptr);
    // Only the test's own reference is left, so neither the executor nor the animation has kept
    // one.
    EXPECT_EQ(animated->getRefCount(), 1);
    animated->release();
    picture->release();
}

// Both executors share one bitmap, so two animations cannot run side by side. Since the new state
// has a handler, the old animation is stopped inside switchTo; no time is advanced between the
// switch and the checks.
TEST_F(AnimationTest, ReleasingInterruptsTheDownAnimationAtOnceAndStartsTheUpAnimation)
{
    auto* picture = new RecordingBitmap(10, 10);
    auto* animated = new UAnimatedBitmap(picture);
    // The test keeps its own references to both animations, so that it can still ask them after
    // the entry and its executors are gone.
    auto* down = new CountingAnimation(true);
    auto* up = new CountingAnimation(true);
    auto* entry = new UIEventEntry;
    auto* downExecutor = new UAnimationExecutor(down, animated);
    auto* upExecutor = new UAnimationExecutor(up, animated);
    entry->setHandler(2, downExecutor);
    entry->setHandler(3, upExecutor);

    entry->switchTo(2);
    advance(40);
    EXPECT_TRUE(down->isRunning());
    entry->switchTo(3);
    EXPECT_FALSE(down->isRunning()) << "interrupted, not left to end its pass";
    EXPECT_TRUE(up->isRunning());
    EXPECT_EQ(animated->getAnimation(), up);
    EXPECT_EQ(entry->getRunning(), upExecutor);

    entry->releaseRef();
    EXPECT_FALSE(up->isRunning()) << "an executor that goes stops its animation";
    down->release();
    up->release();
    animated->release();
    picture->release();
}

} // namespace AnimationTesting
