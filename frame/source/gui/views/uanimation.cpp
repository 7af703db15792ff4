/*
 * Plays picture animations in timer-driven steps over film strips and animated bitmaps. start()
 * calls reset() to put the subclass in its first state and then creates the timer; a message from
 * that timer reaches notify(), which runs one step(). Steps move the frame, alpha or angle and
 * invalidate the receiver, and painting is left to draw(), which reads that state. When a step
 * answers false, the timer goes before the receiver and the dependents are told. kStopped records
 * a stop request for the steps, and film-strip drawing reads it too.
 */
#include "gui/views/uanimation.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawdevice.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/utimer.h"

#include <cstring>

// ---------------------------------------------------------------------------
// UAnimatedBitmap

bool UAnimatedBitmap::draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode)
{
    if (animation) return animation->draw(device, src, dst);
    return UDelegatedBitmap::draw(device, src, dst, mode);
}

// ---------------------------------------------------------------------------
// UAnimation

uint16 UAnimation::modeBitOf(const char* word)
{
    // Bits of several words can be combined: "forward" 0x0010 and "backward" 0x0020 give 0x0030,
    // which is kBackAndForth. "once" yields 0, the same as an unknown or null word.
    static const struct
    {
        const char* word;
        uint16 bits;
    } words[] = {{"once", 0},
                 {"repeat", 1},
                 {"forward", kForward},
                 {"backward", kBackward},
                 {"interrupt", kInterrupt},
                 {"done-draw-disable", kDoneDrawDisable},
                 {"done-draw-nothing", kDoneDrawNothing}};
    if (!word) return 0;
    for (const auto& entry : words)
        if (std::strcmp(entry.word, word) == 0) return entry.bits;
    return 0;
}

UAnimation::UAnimation(int32 interval, CmObject* receiver, uint16 flags)
    : interval(interval), receiver(receiver), flags(flags)
{
}

UAnimation::UAnimation(const UAnimation& other)
    : CmObject(other), interval(other.interval), receiver(other.receiver), flags(other.flags)
{
}

UAnimation::~UAnimation()
{
    flags |= kStopped;
    releaseTimer();
}

// The member is cleared first, so isRunning() is false and notify() declines timer messages from
// then on. clearReceiver() comes before release() because another holder could keep the timer
// alive after this animation is gone.
void UAnimation::releaseTimer()
{
    if (!timer) return;
    UTimer* running = timer;
    timer = nullptr;
    running->clearReceiver();
    running->release();
}

bool UAnimation::draw(UDrawDevice&, const URect&, const URect&)
{
    return false;
}

void UAnimation::start()
{
    // On a running animation this withdraws a pending requestStop() and leaves the timer and the
    // position alone.
    flags &= uint16(~kStopped);
    // A negative interval becomes 0; cast directly, -1 would turn into 4294967295.
    if (!timer && reset()) timer = new UTimer(this, 0, uint32(interval > 0 ? interval : 0));
}

void UAnimation::stop()
{
    flags |= kStopped;
    releaseTimer();
}

void UAnimation::invalidateReceiver(bool drawNow)
{
    if (!receiver || !receiver->isA("UView")) return;
    auto* view = static_cast<UView*>(receiver);
    view->invalidate();
    if (drawNow)
        if (UWindow* window = view->getWindow()) window->updateNow(true);
}

bool UAnimation::notify(FMessage& message)
{
    if (!timer || !message.isMessage("Timer") || message.getObject("Timer") != timer) return false;
    if (step()) return true;
    // With the timer gone first, a receiver that calls start() while handling AnimationDone gets a
    // fresh reset() and timer. kStopped is not set here, so isRunning(), not the flag, tells that
    // an animation has run out.
    releaseTimer();
    // The receiver or a dependent may let the animation go: keep it alive
    // until both have heard.
    retain();
    if (receiver)
    {
        FMessage done("AnimationDone");
        done.setObject("Animation", this, 0);
        receiver->notify(done);
    }
    changed(1);
    release();
    return true;
}

UAnimation* UAnimation::createForBitmap(const char* kind, CmObject* receiver, UBitmap* bitmap)
{
    if (!kind || !bitmap || !bitmap->isA("UAnimatedBitmap")) return nullptr;
    auto* animated = static_cast<UAnimatedBitmap*>(bitmap);
    if (std::strcmp(kind, "blend") == 0) return new UBlendAnimation(receiver, animated);
    if (std::strcmp(kind, "rotate") == 0) return new URotateAnimation(receiver, animated);
    return nullptr;
}

UAnimation* UAnimation::fromDescription(const char* name, uint16 modeBits, CmObject* receiver,
                                        UBitmap* bitmap)
{
    if (bitmap && bitmap->isA("UFilmStrip"))
    {
        auto* animation = new UFilmStripAnimation(receiver, static_cast<UFilmStrip*>(bitmap));
        // Replaces the constructor's flags: modeBits 0x0131 is masked with 0x00FF to 0x0031, and
        // kStopped makes it 0x1031. kInterrupt, 0x0040, lies inside the direction mask and passes
        // too.
        animation->setFlags(uint16(kStopped | (modeBits & (kRepeatMask | kDirectionMask))));
        return animation;
    }
    return createForBitmap(name, receiver, bitmap);
}

// ---------------------------------------------------------------------------
// UFilmStripAnimation

UFilmStripAnimation::UFilmStripAnimation(CmObject* receiver, UFilmStrip* strip)
    : UAnimation(strip ? strip->getInterval() : 100, receiver, kStopped), filmStrip(strip),
      frame(strip ? strip->getCurrentFrame() : 0)
{
    if (filmStrip) filmStrip->retain();
}

UFilmStripAnimation::UFilmStripAnimation(const UFilmStripAnimation& other)
    : UAnimation(other), filmStrip(other.filmStrip), frame(other.frame), stepDirection(other.stepDirection)
{
    if (filmStrip) filmStrip->retain();
}

UFilmStripAnimation::~UFilmStripAnimation()
{
    if (filmStrip) filmStrip->release();
}

bool UFilmStripAnimation::reset()
{
    const int32 n = filmStrip ? filmStrip->getFrameCount() : 1;
    stepDirection = direction() == kBackward ? kBackward : kForward;
    frame = stepDirection == kBackward ? n - 1 : 0;
    return true;
}

// frame is the next frame to show: it is drawn first and moved afterwards, so it can stand one
// past either end until the next step. A strip of 3 played once forward shows 0, 1, 2; the fourth
// step finds frame 3, goes back to 0 and ends. Back and forth over 4 frames shows 0, 1, 2, 3, 2,
// 1, 0.
bool UFilmStripAnimation::step()
{
    const int32 n = filmStrip ? filmStrip->getFrameCount() : 1;
    if (interrupted()) return false;
    bool turned = false;
    if (stepDirection == kForward && frame >= n)
    {
        if (direction() == kBackAndForth)
        {
            stepDirection = kBackward;
            frame = n - 2;
            // With a single frame, n - 2 is -1; this keeps the same step from also taking the turn
            // at the low end.
            turned = true;
        }
        else
        {
            frame = 0;
            if (!repeats() || stopRequested()) return false;
        }
    }
    if (!turned && stepDirection == kBackward && frame < 0)
    {
        if (direction() == kBackAndForth)
        {
            stepDirection = kForward;
            frame = 0;
        }
        else
            frame = n - 1;
        if (!repeats() || stopRequested()) return false;
    }
    // The window is told to draw inside this call, so frame must not move until it returns.
    invalidateReceiver(true);
    frame += stepDirection == kForward ? 1 : -1;
    return true;
}

bool UFilmStripAnimation::draw(UDrawDevice& device, const URect&, const URect& dst)
{
    if (!filmStrip || frame < 0 || frame >= filmStrip->getFrameCount()) return false;
    if (getFlags() & (kDoneDrawNothing | kStopped)) return true;
    URect placed;
    filmStrip->getRect(placed);
    placed.center(dst);
    filmStrip->drawFrame(device, UPoint(placed.left, placed.top), frame,
                         (getFlags() & kDoneDrawDisable) ? 256 : 4);
    return true;
}

// ---------------------------------------------------------------------------
// UBlendAnimation

UBlendAnimation::UBlendAnimation(CmObject* receiver, UAnimatedBitmap* animated)
    : UAnimation(20, receiver, kStopped | kBackAndForth), bitmap(animated)
{
}

// An opacity of -1 counts as 255. A translucent picture fades in first: opacity 128 gives phase 2
// and a target of 128, while an opaque one starts in phase 0.
bool UBlendAnimation::reset()
{
    int32 a = 255;
    UBitmap* picture = bitmap ? bitmap->getDelegate() : nullptr;
    if (picture && picture->isA("UDIBitmap"))
    {
        int16 opacity = static_cast<UDIBitmap*>(picture)->getOpacity();
        a = opacity == -1 ? 255 : opacity;
    }
    alpha = targetAlpha = a;
    phase = a <= 254 ? 2 : 0;
    return true;
}

bool UBlendAnimation::step()
{
    if (interrupted()) return false;
    const auto now = static_cast<int32>(UController::getSystemTime());
    bool ended = false;
    switch (phase)
    {
    case 0:
        // From 255, 31 steps lead down to 7 and the 32nd gives -1, which is raised to 0.
        alpha -= kStep;
        if (alpha < 1)
        {
            alpha = 0;
            if (holdTime != 0)
            {
                phase = 1;
                holdUntil = now + holdTime;
            }
            else
                phase = 2;
            if (direction() != kBackAndForth && (!repeats() || stopRequested())) return false;
        }
        break;
    case 1:
    case 3:
        if (now - holdUntil >= 0) phase = phase == 1 ? 2 : 0;
        if (!repeats() || stopRequested()) return false;
        break;
    case 2:
        alpha += kStep;
        if (alpha > 254)
        {
            alpha = 255;
            if (holdTime != 0)
            {
                phase = 3;
                holdUntil = now + holdTime;
            }
            else
                phase = 0;
        }
        // A requested stop waits until the fade-in comes within kStep of the starting opacity:
        // with a target of 128, rising from 0, alpha 120 is close enough and is set to 128.
        // Without a request, back-and-forth blending with no hold time goes on even though its
        // repeat bit is not set.
        if (stopRequested() && alpha >= targetAlpha - kStep && alpha <= targetAlpha + kStep)
        {
            alpha = targetAlpha;
            ended = true;
        }
        break;
    default:
        break;
    }
    if (getReceiver() && getReceiver()->isA("UView")) static_cast<UView*>(getReceiver())->invalidate();
    return !ended;
}

bool UBlendAnimation::draw(UDrawDevice& device, const URect& src, const URect& dst)
{
    UBitmap* picture = bitmap ? bitmap->getDelegate() : nullptr;
    if (!picture) return false;
    device.drawBitmapAlpha(picture, src, dst, uint8(alpha & 0xFF), UBitmap::kPrepared);
    return true;
}

// ---------------------------------------------------------------------------
// URotateAnimation

URotateAnimation::URotateAnimation(CmObject* receiver, UAnimatedBitmap* animated)
    : UAnimation(10, receiver, kStopped), bitmap(animated)
{
}

// sourceCopy and rotated keep their null initializers; sharing them would make both destructors
// release the same bitmaps.
URotateAnimation::URotateAnimation(const URotateAnimation& other)
    : UAnimation(other), bitmap(other.bitmap), angle(other.angle)
{
}

URotateAnimation::~URotateAnimation()
{
    if (sourceCopy) sourceCopy->release();
    if (rotated) rotated->release();
}

bool URotateAnimation::reset()
{
    angle = 0;
    prepared = false;
    return true;
}

bool URotateAnimation::step()
{
    // The angle is tested before it grows, so the sweep runs just past a full turn: 63 steps
    // redraw, from 0.1 to about 6.3, and the 64th ends it without a redraw.
    const bool done = double(angle) >= 6.283185307179586;
    angle += 0.1f;
    if (!done) invalidateReceiver(true);
    return !done;
}

bool URotateAnimation::draw(UDrawDevice& device, const URect& src, const URect& dst)
{
    UBitmap* picture = bitmap ? bitmap->getDelegate() : nullptr;
    if (!picture) return false;
    if (!sourceCopy)
    {
        sourceCopy = new UDIBitmap(UPoint(src.getWidth(), src.getHeight()), 32);
        rotated = new UDIBitmap(UPoint(src.getWidth(), src.getHeight()), 32);
    }
    URect r;
    sourceCopy->getRect(r);
    if (!prepared)
    {
        sourceCopy->drawBitmapInto(picture, src, r, UBitmap::kPlain);
        prepared = true;
    }
    // rotated is reused, so its alpha is zeroed before each turn. Turning sourceCopy by the whole
    // angle, not the last result by a little more, keeps resampling losses from adding up.
    rotated->setAlpha(0);
    rotated->rotateFrom(sourceCopy, angle);
    device.drawBitmapRect(rotated, r, dst, UBitmap::kPlain);
    return true;
}
