#pragma once
// Animations change a picture in steps driven by a repeating timer and ask the
// view that shows them (the receiver) to redraw after each step. A film-strip
// animation runs through the frames of a strip, a blend animation fades a
// bitmap out and in, a rotate animation turns a bitmap once around its
// centre. An animation draws itself when asked: an animated image asks it
// directly, an animated bitmap lets its animation draw in its place.
//
// A step that answers false ends the animation: the timer goes, the receiver
// hears "AnimationDone" (with "Animation" = the animation) and the
// dependents hear change message 1. `stop` ends it at once, silently;
// `requestStop` lets the steps end it at the end of the cycle.
//
// GUI thread only: the timer fires on the GUI thread's event loop.

#include "gui/graphics/ubitmap.h"

class FMessage;
class UAnimation;
class UDIBitmap;
class UFilmStrip;
class UTimer;

// A bitmap that draws its delegate, or lets an animation draw in its place.
// The animation is not owned: the control (or script) that animates the
// bitmap sets it and clears it.
class UAnimatedBitmap : public UDelegatedBitmap
{
    CM_DECLARE_CLASS_NO_RECORD(UAnimatedBitmap, UDelegatedBitmap)

    explicit UAnimatedBitmap(UBitmap* delegate) : UDelegatedBitmap(delegate) {}
    UAnimatedBitmap(const UAnimatedBitmap& other) = default;

    UAnimation* getAnimation() const { return animation; }
    void setAnimation(UAnimation* running) { animation = running; }

    bool draw(UDrawDevice& device, const URect& src, const URect& dst, int16 mode) override;

private:
    UAnimation* animation = nullptr;
};

class UAnimation : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UAnimation, CmObject)

    // Flag bits; the words are those of a skin's animation "mode".
    static constexpr uint16 kRepeatMask = 0x000F;    // "once" 0, "repeat" 1
    static constexpr uint16 kDirectionMask = 0x00F0; // compared whole, with "interrupt" in it
    static constexpr uint16 kForward = 0x0010;
    static constexpr uint16 kBackward = 0x0020;
    static constexpr uint16 kBackAndForth = 0x0030;
    static constexpr uint16 kInterrupt = 0x0040;       // a stop request ends at the next step
    static constexpr uint16 kDoneDrawDisable = 0x0100; // frames drawn in mode 256
    static constexpr uint16 kDoneDrawNothing = 0x0200; // frames not drawn
    static constexpr uint16 kStopped = 0x1000;         // stopped, or a stop is requested

    // A "mode" word's bits; 0 for an unknown word.
    static uint16 modeBitOf(const char* word);

    UAnimation(int32 interval, CmObject* receiver, uint16 flags);
    // The same interval, receiver and flags, without a timer.
    UAnimation(const UAnimation& other);
    UAnimation& operator=(const UAnimation&) = delete;
    ~UAnimation() override;
    CmObject* clone() const override { return new UAnimation(*this); }

    // Operations in slot order.
    virtual bool draw(UDrawDevice& device, const URect& src, const URect& dst);
    // Prepares the first frame; false keeps the animation from starting.
    virtual bool reset() { return true; }
    // One step; false ends the animation.
    virtual bool step() { return false; }

    // "Timer" from the animation's own timer: one step. Other messages are
    // not handled.
    bool notify(FMessage& message) override;

    void start();
    void requestStop() { flags |= kStopped; }
    void stop();
    // Invalidates a view receiver; with `drawNow` its window draws at once.
    void invalidateReceiver(bool drawNow);

    // "blend" or "rotate" (exact) for an animated bitmap; null otherwise.
    // One reference for the caller.
    static UAnimation* createForBitmap(const char* kind, CmObject* receiver, UBitmap* bitmap);
    // A skin's animation entry: over a film strip a film-strip animation that
    // takes the repeat and direction bits of `modeBits` (the drawing bits
    // stay out); otherwise createForBitmap with the entry's name as kind.
    static UAnimation* fromDescription(const char* name, uint16 modeBits, CmObject* receiver,
                                       UBitmap* bitmap);

    int32 getInterval() const { return interval; }
    CmObject* getReceiver() const { return receiver; }
    void setReceiver(CmObject* object) { receiver = object; }
    uint16 getFlags() const { return flags; }
    void setFlags(uint16 bits) { flags = bits; }
    UTimer* getTimer() const { return timer; }
    bool isRunning() const { return timer != nullptr; }

protected:
    bool repeats() const { return (flags & kRepeatMask) != 0; }
    bool stopRequested() const { return (flags & kStopped) != 0; }
    bool interrupted() const { return (flags & (kInterrupt | kStopped)) == (kInterrupt | kStopped); }
    uint16 direction() const { return flags & kDirectionMask; }

private:
    void releaseTimer();

    int32 interval;
    CmObject* receiver;
    UTimer* timer = nullptr;
    uint16 flags;
};

class UFilmStripAnimation : public UAnimation
{
    CM_DECLARE_CLASS_IDENTITY(UFilmStripAnimation, UAnimation)

    // Takes a reference to the strip; its interval and current frame.
    UFilmStripAnimation(CmObject* receiver, UFilmStrip* filmStrip);
    UFilmStripAnimation(const UFilmStripAnimation& other);
    ~UFilmStripAnimation() override;
    CmObject* clone() const override { return new UFilmStripAnimation(*this); }

    // The current frame centred in `dst`; false for a frame outside the strip.
    bool draw(UDrawDevice& device, const URect& src, const URect& dst) override;
    bool reset() override;
    bool step() override;

    int32 getFrame() const { return frame; }
    // kForward or kBackward.
    uint8 getStepDirection() const { return stepDirection; }
    UFilmStrip* getFilmStrip() const { return filmStrip; }

private:
    UFilmStrip* filmStrip;
    int32 frame;
    uint8 stepDirection = kForward;
};

class UBlendAnimation : public UAnimation
{
    CM_DECLARE_CLASS_IDENTITY(UBlendAnimation, UAnimation)

    static constexpr int32 kStep = 8;

    UBlendAnimation(CmObject* receiver, UAnimatedBitmap* bitmap);
    UBlendAnimation(const UBlendAnimation& other) = default;
    CmObject* clone() const override { return new UBlendAnimation(*this); }

    // The delegate at the current opacity.
    bool draw(UDrawDevice& device, const URect& src, const URect& dst) override;
    bool reset() override;
    bool step() override;

    int32 getAlpha() const { return alpha; }
    int32 getPhase() const { return phase; }

private:
    UAnimatedBitmap* bitmap;
    int32 alpha = 255;
    int32 targetAlpha = 255;
    int32 holdTime = 0;
    int32 holdUntil = 0;
    int32 phase = 0; // 0 fading out, 1 holding, 2 fading in, 3 holding
};

class URotateAnimation : public UAnimation
{
    CM_DECLARE_CLASS_IDENTITY(URotateAnimation, UAnimation)

    URotateAnimation(CmObject* receiver, UAnimatedBitmap* bitmap);
    // Copies are made again by the copy at its first drawing.
    URotateAnimation(const URotateAnimation& other);
    ~URotateAnimation() override;
    CmObject* clone() const override { return new URotateAnimation(*this); }

    bool draw(UDrawDevice& device, const URect& src, const URect& dst) override;
    bool reset() override;
    bool step() override;

    float getAngle() const { return angle; }
    bool isPrepared() const { return prepared; }
    UDIBitmap* getSourceCopy() const { return sourceCopy; }

private:
    UAnimatedBitmap* bitmap;
    UDIBitmap* sourceCopy = nullptr;
    UDIBitmap* rotated = nullptr;
    float angle = 0;
    bool prepared = false;
};
