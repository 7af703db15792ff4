/*
 * Switch presses, ruler clicks and idle passes meet here around the player primitives, and
 * updatePlayState carries the player's state back to the switches and the cursor. Presses arrive
 * through update and valueChanged; a ruler click presses the start switch if nothing plays, then
 * seeks. The stored position places the cursor right after a command, and idle passes then move it
 * to the player's own position. setScaleView attaches the player when a ruler comes and detaches
 * it when the ruler goes. The ruler class refits its zoom whenever its range or size changes.
 */
#include "media/previews/ptimescalepreviewcontrollerbase.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "editors/timescale/ptimescale.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/values/uvaluecontainer.h"
#include "transport/time/ttime.h"

#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------
// APCTimeScaleView

void APCTimeScaleView::fitResolution()
{
    // The zoom is seconds per pixel: a range of 30 seconds on 600 pixels gives 0.05. A width of 0
    // would be a division by zero, so the zoom then stays as it was until onSize brings a usable
    // width.
    PTimeScale* scale = getTimeScale();
    if (!scale || getWidth() <= 0) return;
    const double length = scale->getEnd().seconds() - scale->getOrigin().seconds();
    if (length > 0.0) scale->setZoom(length / getWidth());
}

bool APCTimeScaleView::onSize(const Veltraxon::Rect& oldContent)
{
    PTimeScaleView::onSize(oldContent);
    if (getTimeScale())
    {
        fitResolution();
        redrawNow();
    }
    return true;
}

bool APCTimeScaleView::attached(UView* parent)
{
    PTimeScaleView::attached(parent);
    showCursor(true);
    return true;
}

void APCTimeScaleView::setRange(const TTime& length)
{
    if (length.seconds() > 0.0)
    {
        PTimeScale* scale = getTimeScale();
        if (!scale)
        {
            scale = new PTimeScale;
            setTimeScale(scale);
            // Drops the creating reference. The pointer is still used below, which relies on the
            // view holding a reference of its own.
            scale->releaseRef();
        }
        const TTimeDomain& domain = length.domain;
        if (domain.isMusical()) scale->setTracks(domain.getTempoTrack(), domain.getSignatureTrack());
        scale->setDomain(domain);
        scale->setLabelSpacing(kLabelSpacing);
        // Origin and end must be set before fitResolution, which computes the length from them.
        scale->setOrigin(TTime(domain, 0.0));
        scale->setEnd(length);
        fitResolution();
    }
    else if (getTimeScale())
        setTimeScale(nullptr);
    redrawNow();
}

void APCTimeScaleView::redrawNow()
{
    invalidate();
    redraw();
}

// ---------------------------------------------------------------------------
// PTimeScalePreviewControllerBase

PTimeScalePreviewControllerBase::~PTimeScalePreviewControllerBase()
{
    // A ruler still shown must not call back into a controller that went.
    if (scaleView)
    {
        // This repeats part of setScaleView(nullptr) instead of calling it: that call ends in
        // detachPlayer, which is pure virtual again once the derived part has been destroyed.
        scaleView->removeDependent(this);
        UController::instance().removeIdleClient(this);
        scaleView = nullptr;
    }
}

UView* PTimeScalePreviewControllerBase::createView(const char8* name, FViewNode* node)
{
    if (!name || std::strcmp(name, "scale") != 0 || !node) return nullptr;
    auto* view = new APCTimeScaleView(node->getRect());
    setScaleView(view);
    view->setAttachment(UView::kAttachAll);
    return view;
}

void PTimeScalePreviewControllerBase::setScaleView(APCTimeScaleView* view)
{
    if (!view)
    {
        if (!scaleView) return;
        scaleView->removeDependent(this);
        UController::instance().removeIdleClient(this);
        scaleView = nullptr;
        detachPlayer();
        return;
    }
    if (scaleView) return;
    // Runs while scaleView is still null, so a setScaleRange or redrawScale made from inside
    // attachPlayer has no effect.
    attachPlayer();
    scaleView = view;
    scaleView->addDependent(this);
    UController::instance().addIdleClient(this);
}

void PTimeScalePreviewControllerBase::startPlayback()
{
    position = 0;
    // A paused player is resumed rather than started, and a playing one gets no command; only the
    // switches and the cursor are refreshed then.
    if (playerIsPaused())
        playerSetPaused(false);
    else if (!playerIsPlaying())
        playerStart();
    updatePlayState();
}

void PTimeScalePreviewControllerBase::stopPlayback()
{
    position = 0;
    if (playerIsPlaying() || playerIsPaused()) playerStop();
    updatePlayState();
}

void PTimeScalePreviewControllerBase::togglePause()
{
    // One call covers both directions: while playing it passes true and pauses, otherwise it
    // passes false and resumes. The position is then read back, cut to a whole unit, so that
    // updatePlayState leaves the cursor where the player halted.
    playerSetPaused(playerIsPlaying());
    position = static_cast<int64>(playerGetPosition());
    updatePlayState();
}

void PTimeScalePreviewControllerBase::close()
{
    // Stopping comes first because setScaleView(nullptr) detaches the player. The release comes
    // last: it may destroy this object, so no member may be touched after it.
    stopPlayback();
    setScaleView(nullptr);
    releaseRef();
}

void PTimeScalePreviewControllerBase::setScaleRange(const TTime& length)
{
    if (scaleView) scaleView->setRange(length);
}

void PTimeScalePreviewControllerBase::redrawScale()
{
    if (scaleView) scaleView->redrawNow();
}

float PTimeScalePreviewControllerBase::positionFraction()
{
    const double length = playerGetLength();
    const double at = playerGetPosition();
    // Written as negated comparisons so that a NaN also ends as 0. A position of 3 in a length of
    // 12 gives 0.25, and one past the end gives 1.
    if (!(length > 0.0) || !(at > 0.0)) return 0.0f;
    if (at >= length) return 1.0f;
    return static_cast<float>(at / length);
}

int32 PTimeScalePreviewControllerBase::cursorPixelOf(float fraction) const
{
    return scaleView ? static_cast<int32>(std::trunc(static_cast<float>(scaleView->getWidth()) * fraction)) : 0;
}

void PTimeScalePreviewControllerBase::setSwitch(int32 tag, int32 state)
{
    IPreviewContainer* container = getContainer();
    UValueContainer* values = container ? container->getValues() : nullptr;
    if (UValue* value = values ? values->findValueByTag(tag) : nullptr) value->setValue(state);
}

void PTimeScalePreviewControllerBase::updatePlayState()
{
    IPreviewContainer* container = getContainer();
    if (!container || !container->getValues()) return;
    const bool playing = playerIsPlaying();
    // Paused counts only when the player is not playing, so exactly one of the three switches is
    // set to 1.
    const bool paused = !playing && playerIsPaused();
    setSwitch(IPreviewContainer::kStart, playing ? 1 : 0);
    setSwitch(IPreviewContainer::kStop, playing || paused ? 0 : 1);
    setSwitch(IPreviewContainer::kPause, paused ? 1 : 0);
    if (scaleView)
    {
        const double length = playerGetLength();
        float fraction = 0.0f;
        // Position 2000 in a length of 8000 puts the cursor at a quarter of the width.
        if (length > 0.0 && position > 0)
            fraction = position >= length ? 1.0f : static_cast<float>(static_cast<double>(position) / length);
        scaleView->setCursorPosition(cursorPixelOf(fraction), true);
    }
}

void PTimeScalePreviewControllerBase::valueChanged(UValue* value)
{
    if (!value) return;
    switch (value->getTag())
    {
    case IPreviewContainer::kStop:
        stopPlayback();
        return;
    case IPreviewContainer::kPause:
        togglePause();
        return;
    case IPreviewContainer::kStart:
        startPlayback();
        return;
    default:
        return;
    }
}

void PTimeScalePreviewControllerBase::update(CmObject* sender, int32 code)
{
    if (auto* value = dynamic_cast<UValue*>(sender))
    {
        valueChanged(value);
        return;
    }
    // The null test matters because a null sender would equal an unset scaleView.
    if (sender && sender == scaleView && code == 2)
    {
        setScaleView(nullptr);
        return;
    }
    auto* ruler = dynamic_cast<PTimeScaleView*>(sender);
    if (!ruler || code != 1 || ruler->getWidth() <= 0) return;
    // The user clicked the ruler: play from there.
    const double fraction = static_cast<double>(ruler->getCursorX() + 1) / ruler->getWidth();
    // Starting goes through the shared switch, so a click takes the same path as a press of start.
    if (!playerIsPlaying())
    {
        IPreviewContainer* container = getContainer();
        UValueContainer* values = container ? container->getValues() : nullptr;
        if (UValue* start = values ? values->findValueByTag(IPreviewContainer::kStart) : nullptr)
            start->setValueAndUpdate(1);
    }
    // Column 99 of a 400 pixel ruler is (99 + 1) / 400 = 0.25, which seeks to 2000 in a length of
    // 8000; the last column reaches the very end. A length of 0 seeks nowhere.
    const double length = playerGetLength();
    if (length > 0.0) playerSetPosition(length * fraction);
}

bool PTimeScalePreviewControllerBase::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        if (scaleView)
        {
            const int32 x = cursorPixelOf(positionFraction());
            // Most idle passes fall on the same pixel, and comparing first avoids setting the
            // cursor again for nothing.
            if (x != scaleView->getCursorX()) scaleView->setCursorPosition(x, true);
        }
        IPreviewContainer* container = getContainer();
        UValueContainer* values = container ? container->getValues() : nullptr;
        // The start switch still shows what was last set, so a difference means the player began
        // or ended without a command from here.
        if (values && playerIsPlaying() != (values->getIntValueOf(IPreviewContainer::kStart) != 0))
            updatePlayState();
        return true;
    }
    if (message.isMessage("Update Play State"))
    {
        updatePlayState();
        return false;
    }
    return PPreviewControllerBase::notify(message);
}
