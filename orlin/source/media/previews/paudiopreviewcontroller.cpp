/*
 * Builds a small transport strip for one audio clip and drives the host's audio previewer from it.
 * Edits of the strip's values and clicks on its ruler arrive in update, which commands the
 * previewer; the previewer's notices arrive there too and are posted as a message, on which notify
 * brings the buttons up to date. Idle notices move the ruler's cursor. The previewer can have
 * another client, so ownsPlayback tells whether its playback belongs to this controller. Values
 * are made when first needed and kept from one strip to the next, while the frame pointer follows
 * the latest strip.
 */
#include "media/previews/paudiopreviewcontroller.h"

#include "audio/events/paudioclip.h"
#include "audio/preview/iaudiopreviewer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescaleview.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/uslider.h"
#include "gui/controls/uswitch.h"
#include "gui/controls/utextbutton.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/urect.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uview.h"
#include "gui/windows/uframe.h"
#include "transport/time/ttime.h"

#include <cmath>

namespace
{

constexpr int32 kPushStyle = 0x502;
constexpr int32 kToggleStyle = 0x501;
// Both styles' switches show two value states of three frames each.
constexpr int32 kStripFrames = 6;
constexpr int32 kRulerFrameKind = 7;
// The ruler's least distance between labelled steps.
constexpr int32 kRulerLabelSpacing = 40;

const char16* stripText(const char16* text)
{
    return UTranslator::global()->translate(text);
}

// An empty name gives null, so a controller without a group neither reads nor stores settings.
// With create false, a missing group is not made just to be looked at.
FDefaults* groupOf(const std::string& name, bool create)
{
    FDefaultPool* pool = name.empty() ? nullptr : FDefaultPool::instance();
    return pool ? pool->getDefaults(name.c_str(), 0, create) : nullptr;
}

} // namespace

// The host's object is asked for the previewer interface and then released; the reference gained
// by the query is kept until the destructor. Without a previewer the pointer stays null, which the
// other methods allow for.
PAudioPreviewController::PAudioPreviewController(const char8* groupName)
    : defaultsGroup(groupName ? groupName : "")
{
    if (Veltraxon::FUnknown* unknown = FHostClasses::getInstance(Veltraxon::IAudioPreviewer2::iid))
    {
        void* face = nullptr;
        if (unknown->queryInterface(Veltraxon::IAudioPreviewer2::iid, &face) == Veltraxon::kResultOk && face)
            previewer = static_cast<Veltraxon::IAudioPreviewer2*>(face);
        unknown->release();
    }
    if (previewer)
        if (CmObject* subject = previewer->getSubject()) subject->addDependent(this);
}

// Saves "Auto Play" while its value still exists, then lets go of everything that could call back:
// the previewer's subject, the strip, the idle timer, the values and the message queue.
PAudioPreviewController::~PAudioPreviewController()
{
    if (autoPlayValue)
        if (FDefaults* group = groupOf(defaultsGroup, false))
            group->setInt(kAutoPlayKey, autoPlayValue->getValue());
    if (previewer)
    {
        // Leaving the subject before stopping keeps the stop's own notice from reaching a
        // controller that is being destroyed.
        if (CmObject* subject = previewer->getSubject()) subject->removeDependent(this);
        // Playback begun by another client goes on; only this controller's own is stopped.
        if ((previewerState() &
             (Veltraxon::IAudioPreviewer2::kPlaying | Veltraxon::IAudioPreviewer2::kPaused)) &&
            ownsPlayback())
            previewer->stop();
        previewer->release();
        previewer = nullptr;
    }
    forgetStrip();
    if (idling) UController::instance().removeIdleClient(this);
    if (medium) medium->releaseRef();
    for (UValue* value : {playValue, stopValue, pauseValue, cycleValue, autoPlayValue})
        if (value)
        {
            // Controls may outlive the controller: their edits then reach nobody.
            value->setController(nullptr, value->getTag(), false);
            value->releaseRef();
        }
    // An update posted earlier may still be queued, and delivering it after this point would reach
    // a dead object.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
}

// True also implies that there is a previewer, so callers may use the pointer after this test.
bool PAudioPreviewController::ownsPlayback()
{
    return previewer && previewer->getClient() == this;
}

int32 PAudioPreviewController::previewerState()
{
    return previewer ? previewer->getState() : 0;
}

// This and isPaused report the previewer's state whoever its client is; callers that mean their
// own playback add ownsPlayback.
bool PAudioPreviewController::isPlaying()
{
    return (previewerState() & Veltraxon::IAudioPreviewer2::kPlaying) != 0;
}

bool PAudioPreviewController::isPaused()
{
    return (previewerState() & Veltraxon::IAudioPreviewer2::kPaused) != 0;
}

void PAudioPreviewController::setPaused(bool paused)
{
    if (previewer) previewer->setPaused(paused);
}

// The tag is what update later switches on, and the reference made here is released in the
// destructor.
UValue* PAudioPreviewController::makeValue(int32 tag)
{
    auto* value = new UValue;
    value->setController(this, tag, false);
    return value;
}

// Lays out the buttons, then the volume slider to their right, the ruler frame below and the check
// box under that. rowRight and rowBottom carry the extent reached so far, so both button layouts
// share the rest of the code.
UView* PAudioPreviewController::createView(const Veltraxon::Rect& rect)
{
    auto* strip = new UView(URect(rect));
    textButton = false;
    UScheme* scheme = UScheme::getDefault();
    const int32 buttonHeight = scheme ? scheme->getMetric(UScheme::kButtonHeight) : 20;
    FDefaults* group = groupOf(defaultsGroup, true);

    UBitmap* playBitmap = UGuiDescription::getBitmap("bmPreviewPlay");
    UBitmap* stopBitmap = UGuiDescription::getBitmap("bmPreviewStop");
    UBitmap* pauseBitmap = UGuiDescription::getBitmap("bmPreviewPause");
    UBitmap* cycleBitmap = UGuiDescription::getBitmap("bmPreviewCycle");

    if (!playValue) playValue = makeValue(kPlayTag);
    int32 rowRight = 0;
    int32 rowBottom = 0;
    if (!playBitmap || !stopBitmap || !pauseBitmap)
    {
        // Without the skin's pictures one text button plays and stops.
        UScheme* system = UScheme::getSystemScheme();
        const int32 width = system ? system->getMetric(2) : 60;
        auto* button = new UTextButton(URect(0, 0, width, buttonHeight), 0, playValue, stripText(u"Play"));
        strip->addView(button);
        playControl = button;
        textButton = true;
        rowRight = width;
        rowBottom = buttonHeight;
    }
    else
    {
        // The pictures are film strips (off and on, each plain, pressed and
        // hovered): a switch shows one frame, so each button's cell is one
        // frame and 3 pixels around it, and the switch is the frame itself.
        const int32 frameHeight = playBitmap->getHeight() / kStripFrames;
        const int32 width = playBitmap->getWidth() + 6;
        const int32 height = frameHeight + 6;
        if (!stopValue) stopValue = makeValue(kStopTag);
        if (!pauseValue) pauseValue = makeValue(kPauseTag);
        auto addButton = [&](int32 cell, UValue* value, UBitmap* bitmap, int32 style)
        {
            auto* button = new USwitch(
                URect(cell * width + 3, 3, cell * width + 3 + playBitmap->getWidth(), 3 + frameHeight), value,
                bitmap, style);
            strip->addView(button);
            return button;
        };
        playControl = addButton(0, playValue, playBitmap, kPushStyle);
        addButton(1, stopValue, stopBitmap, kPushStyle);
        addButton(2, pauseValue, pauseBitmap, kToggleStyle);
        rowRight = 3 * width;
        if (cycleBitmap)
        {
            if (!cycleValue) cycleValue = makeValue(kCycleTag);
            addButton(3, cycleValue, cycleBitmap, kToggleStyle);
            rowRight += width;
        }
        rowBottom = height;
    }
    // The slider edits the previewer's own volume value, so its changes do not pass through this
    // controller's values. After four cells ending at 104 it spans 131 to 211; without a volume
    // value the row ends at the buttons.
    if (UValue* volume = previewer ? previewer->getVolumeValue() : nullptr)
    {
        const int32 left = rowRight + 27;
        strip->addView(new USlider(URect(left, 2, left + 80, rowBottom - 2), 0, volume));
        rowRight = left + 80;
    }
    forgetStrip();
    rulerFrame = new UFrame(URect(0, rowBottom + 3, rowRight, rowBottom + 20), kRulerFrameKind, nullptr);
    strip->addView(rulerFrame);
    // The strip may go before the controller: the frame's going forgets it.
    rulerFrame->addDependent(this);
    if (!idling)
    {
        UController::instance().addIdleClient(this);
        idling = true;
    }
    // The stored setting is read when the value is first made; a later strip shows the value as it
    // stands, which may be newer than the stored one.
    if (!autoPlayValue)
    {
        autoPlayValue = makeValue(kAutoPlayTag);
        int32 stored = 0;
        if (group && group->getInt(kAutoPlayKey, stored)) autoPlayValue->setValue(stored);
    }
    auto* autoPlay = new UCheckBox(URect(0, rowBottom + 24, rowRight, rowBottom + 24 + buttonHeight),
                                   autoPlayValue, stripText(u"Auto Play"));
    autoPlay->setAttachment(0x100);
    autoPlay->sizeToFit(0, 0);
    strip->addView(autoPlay);
    strip->sizeToFit(0, 0);
    updateRuler();
    updatePlayState();
    return strip;
}

// Ends the dependency on the ruler and its frame without deleting either, as the strip's views
// belong to the strip. Calling it with no frame does nothing.
void PAudioPreviewController::forgetStrip()
{
    if (!rulerFrame) return;
    if (PTimeScaleView* ruler = getRuler()) ruler->removeDependent(this);
    rulerFrame->removeDependent(this);
    rulerFrame = nullptr;
    playControl = nullptr;
}

// Looks the ruler up among the frame's children instead of keeping a pointer, so none can go stale
// when the frame drops it.
PTimeScaleView* PAudioPreviewController::getRuler() const
{
    if (!rulerFrame) return nullptr;
    for (UView* child : rulerFrame->subViews())
        if (auto* ruler = dynamic_cast<PTimeScaleView*>(child)) return ruler;
    return nullptr;
}

// Stops the old clip if this controller is playing or pausing it, swaps the clip, refits the ruler
// and starts the new one if "Auto Play" is on. Null just clears the medium.
void PAudioPreviewController::setMedium(PAudioClip* clip)
{
    if ((isPlaying() || isPaused()) && ownsPlayback()) previewer->stop();
    // The new clip is retained before the old one is released, so setting the same clip again
    // cannot destroy it in between.
    if (clip) clip->retain();
    if (medium) medium->releaseRef();
    medium = clip;
    updateRuler();
    if (medium && autoPlayValue && autoPlayValue->getValue() != 0) playMedium(medium);
}

// Null stops the previewer and gives false. A clip that is not available gives true without
// touching the previewer, so true does not prove that something plays.
bool PAudioPreviewController::playMedium(PAudioClip* clip)
{
    if (!previewer) return false;
    if (!clip)
    {
        previewer->stop();
        return false;
    }
    if (!clip->isAvailable()) return true;
    // The client is set before playing, so that ownsPlayback already holds when the previewer
    // tells of the start.
    previewer->setClient(this);
    previewer->play(clip, 0, 0, true);
    return true;
}

// Gives back the loop state found, which the caller hands to storeLooping afterwards. A missing
// group leaves the previewer's looping as it was.
bool PAudioPreviewController::applyStoredLooping()
{
    if (!previewer) return false;
    const bool before = (previewerState() & Veltraxon::IAudioPreviewer2::kLooping) != 0;
    if (FDefaults* group = groupOf(defaultsGroup, false))
    {
        int32 stored = 0;
        group->getInt(kLoopingKey, stored);
        previewer->setLoop(stored != 0);
    }
    return before;
}

// Saves the present loop state for this group, then restores the one from before. If looping was
// off before and is on now, 1 is stored and the previewer goes back to off.
void PAudioPreviewController::storeLooping(bool previous)
{
    if (!previewer) return;
    const bool looping = (previewerState() & Veltraxon::IAudioPreviewer2::kLooping) != 0;
    if (FDefaults* group = groupOf(defaultsGroup, false)) group->setInt(kLoopingKey, looping ? 1 : 0);
    if (looping != previous) previewer->setLoop(previous);
}

// Keeps a ruler in the frame just while the medium has a length: it removes, refits or makes one
// as needed. The zoom is seconds per pixel, so 10 seconds over 200 pixels give 0.05 and the whole
// clip fits the width.
void PAudioPreviewController::updateRuler()
{
    if (!rulerFrame) return;
    double length = 0.0;
    if (medium) length = medium->getDuration();
    PTimeScaleView* ruler = getRuler();
    if (ruler)
    {
        if (length <= 0.0)
        {
            rulerFrame->removeView(ruler);
            ruler->removeDependent(this);
            // Drops the reference the frame took over when the ruler was added.
            ruler->releaseRef();
            return;
        }
        if (PTimeScale* scale = ruler->getTimeScale())
        {
            scale->setOrigin(TTime(TTimeDomain::secondsDomain, 0.0));
            scale->setEnd(TTime(TTimeDomain::secondsDomain, length));
            if (ruler->getWidth() > 0) scale->setZoom(length / ruler->getWidth());
        }
        ruler->invalidate();
        return;
    }
    if (length <= 0.0) return;
    const URect inside(0, 0, rulerFrame->getWidth(), rulerFrame->getHeight());
    auto* scale = new PTimeScale;
    scale->setLabelSpacing(kRulerLabelSpacing);
    scale->setOrigin(TTime(TTimeDomain::secondsDomain, 0.0));
    scale->setEnd(TTime(TTimeDomain::secondsDomain, length));
    if (inside.getWidth() > 0) scale->setZoom(length / inside.getWidth());
    ruler = new PTimeScaleView(inside);
    ruler->showCursor(true);
    ruler->setTimeScale(scale);
    // The view has the scale by now, so the reference from its creation is given up.
    scale->releaseRef();
    ruler->addDependent(this);
    // The frame takes over the reference.
    rulerFrame->addView(ruler);
}

// Gives 0 for foreign playback, an unknown length or the very start, and 1 from the end on;
// position 250 of 1000 gives 0.25.
float PAudioPreviewController::positionFraction()
{
    if (!ownsPlayback()) return 0.0f;
    const double length = static_cast<double>(previewer->getLength());
    const double at = static_cast<double>(previewer->getPosition());
    if (!(length > 0.0) || !(at > 0.0)) return 0.0f;
    if (at >= length) return 1.0f;
    return static_cast<float>(at / length);
}

void PAudioPreviewController::seekToFraction(float fraction)
{
    if (!previewer) return;
    // A silent previewer is started through the play value, as a click on play would do, before
    // the length is read: the target is a share of the length the previewer then reports.
    if (!isPlaying() && playValue) playValue->setValueAndUpdate(1);
    const int64 length = previewer->getLength();
    if (length > 0)
        previewer->setPosition(static_cast<int64>(std::trunc(fraction * static_cast<double>(length))));
}

// Only queues the message; the values change later, when notify receives it, and not within the
// notice that caused it.
void PAudioPreviewController::postUpdate()
{
    FMessenger* messenger = FMessenger::instance();
    if (!messenger) return;
    messenger->postMessage(static_cast<CmObject*>(this), new FMessage("Update Play State"), true);
}

// Sorts notices by sender: the previewer's subject, one of this controller's values, the ruler
// frame, then the ruler. Code 2 tells that the sender is going away.
void PAudioPreviewController::update(CmObject* sender, int32 code)
{
    if (previewer && sender && sender == previewer->getSubject())
    {
        postUpdate();
        return;
    }
    if (auto* value = dynamic_cast<UValue*>(sender))
    {
        if (value != playValue && value != stopValue && value != pauseValue && value != cycleValue &&
            value != autoPlayValue)
            return;
        switch (value->getTag())
        {
        // A pause is lifted before a fresh start is considered, so play resumes where the pause
        // left off instead of starting the clip over.
        case kPlayTag:
            // The single text button reads "Stop" while this preview plays.
            if (textButton && isPlaying() && ownsPlayback())
                playMedium(nullptr);
            else if (isPaused())
                setPaused(false);
            else if (medium)
                playMedium(medium);
            postUpdate();
            return;
        case kStopTag:
            playMedium(nullptr);
            postUpdate();
            return;
        case kPauseTag:
            setPaused(value->getValue() != 0);
            postUpdate();
            return;
        case kCycleTag:
            if (previewer) previewer->setLoop(value->getValue() != 0);
            return;
        case kAutoPlayTag:
            // Switching "Auto Play" on starts a waiting medium at once, unless the previewer is
            // busy or paused; switching it off stops nothing.
            if (value->getValue() != 0 && medium && !isPaused() && !isPlaying()) playMedium(medium);
            return;
        default:
            return;
        }
    }
    if (sender && sender == rulerFrame && code == 2)
    {
        rulerFrame = nullptr;
        playControl = nullptr;
        return;
    }
    if (code == 2) return; // a ruler going is forgotten by the frame
    // Only the click's notice seeks: the ruler also tells of its scale and
    // size, with its cursor anywhere (or nowhere).
    auto* ruler = dynamic_cast<PTimeScaleView*>(sender);
    // The pixel is counted from 1: a click at 49 on a ruler 200 wide gives 50 / 200 = 0.25, and
    // one at 199 gives the full length.
    if (ruler && code == 1 && ruler->getWidth() > 0 && ruler->getCursorX() >= 0 &&
        ruler->getCursorX() <= ruler->getWidth())
        seekToFraction(static_cast<float>(ruler->getCursorX() + 1) / static_cast<float>(ruler->getWidth()));
}

// stopValue is made for the picture buttons alone, so its presence selects their branch, which
// leaves exactly one of play, pause and stop on. Pause is tested first and wins if both state bits
// are set. When another client plays, this strip shows stop.
void PAudioPreviewController::updatePlayState()
{
    if (stopValue)
    {
        if (isPaused() && ownsPlayback())
        {
            if (pauseValue) pauseValue->setValue(1);
            if (playValue) playValue->setValue(0);
            stopValue->setValue(0);
        }
        else if (isPlaying() && ownsPlayback())
        {
            if (playValue) playValue->setValue(1);
            if (pauseValue) pauseValue->setValue(0);
            stopValue->setValue(0);
        }
        else
        {
            if (playValue) playValue->setValue(0);
            if (pauseValue) pauseValue->setValue(0);
            stopValue->setValue(1);
        }
    }
    else if (playControl)
        playControl->setTitle(isPlaying() && ownsPlayback() ? stripText(u"Stop") : stripText(u"Play"));
    if (cycleValue)
        cycleValue->setValue((previewerState() & Veltraxon::IAudioPreviewer2::kLooping) != 0 ? 1 : 0);
}

bool PAudioPreviewController::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        if (PTimeScaleView* ruler = getRuler())
        {
            const int32 x =
                static_cast<int32>(std::trunc(static_cast<float>(ruler->getWidth()) * positionFraction()));
            // The cursor is set only when it reaches another pixel, so idle calls in between cause
            // no redrawing. At a fraction of 0.25 a ruler 200 wide has it at 50.
            if (x != ruler->getCursorX()) ruler->setCursorPosition(x, true);
        }
        return true;
    }
    if (message.isMessage("Update Play State"))
    {
        updatePlayState();
        return false;
    }
    return FController::notify(message);
}
