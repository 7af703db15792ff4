/*
 * Previews audio files: it plays the first one given through a previewer shared with other clients
 * and draws its waveform behind the time ruler. The clip is made on demand from the media list,
 * and the image on demand from the clip, so setMedia only has to drop them for new ones to appear.
 * Control of playback goes through a check that this object is the previewer's current client.
 * Changes to the previewer, its volume and the image come back through update, which sorts them by
 * sender.
 */
#include "media/previews/audiofilepreview.h"

#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/events/waveformdrawstyle.h"
#include "audio/files/audiofile.h"
#include "audio/preview/iaudiopreviewer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/urect.h"
#include "gui/schemes/uscheme.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uview.h"
#include "transport/time/ttime.h"

#include <optional>

namespace WzMedia
{

namespace
{

// Looked up once, kept until shut-down.
const UColor& audioPreviewWaveColor()
{
    static const UColor colour = [] {
        // Starts as the fallback colour, which stays when there is no default scheme. Whatever the
        // first call finds is kept, so later scheme changes have no effect here.
        UColor found(20);
        if (const UScheme* scheme = UScheme::getDefault())
            scheme->lookupColor(PAudioPreviewController::kWaveColorName, 20, found);
        return found;
    }();
    return colour;
}

} // namespace

PAudioPreviewController::PAudioPreviewController()
{
    // Set before anything is added, since setMedia puts the caller's objects in without retaining
    // them itself.
    media.ownership = 2;
    attachPlayer();
}

PAudioPreviewController::~PAudioPreviewController()
{
    // Playback ends first, while the previewer is still attached and its client can be checked.
    stopPlayback();
    // The messages posted by update name this object as receiver, so none may remain queued once
    // it is gone.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    // The hook is a plain pointer back to this object; it is cleared only if it still points here,
    // not when another owner has set its own.
    if (APCTimeScaleView* scale = getScaleView())
        if (scale->getHook() == this) scale->setHook(nullptr);
    releaseClip();
    detachPlayer();
    media.removeAll();
}

IPreviewController* PAudioPreviewController::create()
{
    return new PAudioPreviewController;
}

CmObject* PAudioPreviewController::previewerSubject()
{
    return previewer ? previewer->getSubject() : nullptr;
}

// Previewer and volume are guarded separately, so a repeated call fills in only what is missing.
// detachPlayer undoes both.
void PAudioPreviewController::attachPlayer()
{
    if (!previewer)
        if (Veltraxon::FUnknown* unknown = FHostClasses::getInstance(Veltraxon::IAudioPreviewer2::iid))
        {
            void* face = nullptr;
            if (unknown->queryInterface(Veltraxon::IAudioPreviewer2::iid, &face) == Veltraxon::kResultOk && face)
            {
                previewer = static_cast<Veltraxon::IAudioPreviewer2*>(face);
                if (CmObject* subject = previewerSubject()) subject->addDependent(this);
            }
            // The query gave the previewer a reference of its own, so the first one is returned
            // whether the query succeeded or not.
            unknown->release();
        }
    if (previewer && !previewerVolume)
        if (UValue* volume = previewer->getVolumeValue())
        {
            volume->addRef();
            volume->addDependent(this);
            previewerVolume = volume;
        }
}

void PAudioPreviewController::detachPlayer()
{
    if (previewerVolume)
    {
        previewerVolume->removeDependent(this);
        previewerVolume->releaseRef();
        previewerVolume = nullptr;
    }
    if (!previewer) return;
    if (CmObject* subject = previewerSubject()) subject->removeDependent(this);
    // Stopped after the dependency is removed, so the resulting notification no longer reaches
    // this object.
    if (isClient()) previewer->stop();
    previewer->release();
    previewer = nullptr;
}

bool PAudioPreviewController::isClient()
{
    return previewer && previewer->getClient() == static_cast<CmObject*>(this);
}

int32 PAudioPreviewController::previewerState()
{
    // Reads 0 while another client has the previewer, which makes both state tests below answer
    // false even though something is playing.
    return isClient() ? previewer->getState() : 0;
}

UValue* PAudioPreviewController::containerValue(int32 tag)
{
    // The container, its values or the tagged value may each be absent; callers must expect null.
    IPreviewContainer* container = getContainer();
    UValueContainer* values = container ? container->getValues() : nullptr;
    return values ? values->findValueByTag(tag) : nullptr;
}

bool PAudioPreviewController::playerIsPlaying()
{
    return (previewerState() & Veltraxon::IAudioPreviewer2::kPlaying) != 0;
}

bool PAudioPreviewController::playerIsPaused()
{
    return (previewerState() & Veltraxon::IAudioPreviewer2::kPaused) != 0;
}

void PAudioPreviewController::playerStart()
{
    PAudioClip* source = getClip();
    // Asking for the image also makes the clip and starts preparing the waveform. A clip without a
    // cluster object gives no image and so does not play.
    if (!source || !getImage() || !previewer) return;
    // Becoming the client comes first: the stop, pause and position methods do nothing for an
    // object that is not. Loop and volume are set before play, so the sound starts with the pane's
    // settings.
    previewer->setClient(this);
    IPreviewContainer* container = getContainer();
    previewer->setContextMode(container && container->isPlayingInContext());
    if (UValue* cycle = containerValue(IPreviewContainer::kCycle)) previewer->setLoop(cycle->getValue() != 0);
    if (UValue* common = containerValue(IPreviewContainer::kCommonPreviewVolume))
        if (previewerVolume) previewerVolume->setNormalizedValue(common->getNormalized(), true);
    previewer->play(source, position, source->getFrameCount(), true);
}

void PAudioPreviewController::playerStop()
{
    // Another browser's preview is not this one's to end.
    if (isClient()) previewer->stop();
}

void PAudioPreviewController::playerSetPaused(bool paused)
{
    if (isClient()) previewer->setPaused(paused);
}

void PAudioPreviewController::playerSetPosition(double at)
{
    if (isClient()) previewer->setPosition(static_cast<int64>(at));
}

double PAudioPreviewController::playerGetPosition()
{
    if (!isClient()) return 0.0;
    const int64 at = previewer->getPosition();
    // A negative position from the previewer is reported as 0.
    return at > 0 ? static_cast<double>(at) : 0.0;
}

double PAudioPreviewController::playerGetLength()
{
    if (!previewer) return 0.0;
    const int64 length = previewer->getLength();
    return length > 0 ? static_cast<double>(length) : 0.0;
}

void PAudioPreviewController::releaseClip()
{
    if (image)
    {
        // The image comes from the clip and is not retained here, so the dependency has to go
        // before the clip is released and may take the image with it.
        image->removeDependent(this);
        image = nullptr;
    }
    if (clip)
    {
        clip->releaseRef();
        clip = nullptr;
    }
}

PAudioClip* PAudioPreviewController::getClip()
{
    // Only the first medium is previewed. The clip is kept once made, so a change of media must go
    // through releaseClip or the old file would stay.
    if (!clip && media.count() > 0)
        if (auto* file = dynamic_cast<AudioFile*>(media.at(0))) clip = new PAudioClip(file);
    return clip;
}

PAudioImage* PAudioPreviewController::getImage()
{
    if (image) return image;
    PAudioClip* source = getClip();
    // Returning null caches nothing, so the next call tries again.
    if (!source || !source->getClusterObject()) return nullptr;
    image = source->getImage(true);
    if (image)
    {
        // Registered before prepare, so notifications sent during preparation already arrive in
        // update.
        image->addDependent(this);
        image->prepare();
    }
    return image;
}

void PAudioPreviewController::showDuration()
{
    if (!getScaleView()) return;
    PAudioClip* source = getImage() ? getClip() : nullptr;
    const double rate = source ? source->getSampleRate() : 0.0;
    // 88200 frames at 44100 per second give 2.0 seconds. Without an image, or with no valid rate,
    // the scale range is 0.
    const double seconds = rate > 0.0 ? static_cast<double>(source->getFrameCount()) / rate : 0.0;
    setScaleRange(TTime(TTimeDomain::secondsDomain, seconds));
}

UView* PAudioPreviewController::createView(const Veltraxon::Rect& rect, int32 flags)
{
    // Only the lowest bit of the flags chooses the layout: 1 and 3 give the small one, 0 and 2 the
    // full one.
    UView* view =
        UGuiDescription::createView((flags & 1) ? "MediaAudioPreviewSmall" : "MediaAudioPreview", this);
    if (!view) return nullptr;
    view->setFrameRect(rect, false);
    if (image) showDuration();
    return view;
}

void PAudioPreviewController::setScaleView(APCTimeScaleView* view)
{
    // The base keeps the first ruler; only that one draws through this.
    if (view && !getScaleView()) view->setHook(this);
    // Called after the hook test, because the base stores the view and getScaleView() would then
    // no longer be null for the first ruler.
    PTimeScalePreviewControllerBase::setScaleView(view);
}

void PAudioPreviewController::setMedia(const std::vector<CmObject*>& given, bool allowStart)
{
    media.removeAll();
    releaseClip();
    stopPlayback();
    for (CmObject* medium : given)
        if (medium && medium->isA("AudioFile")) media.add(medium);
    // Through getImage this also builds the new clip and image, provided a ruler exists to show
    // them.
    showDuration();
    if (allowStart && isAutoplay()) startPlayback();
}

// Carries the volume from previewer to pane; valueChanged carries it the other way.
void PAudioPreviewController::followCommonVolume()
{
    UValue* common = containerValue(IPreviewContainer::kCommonPreviewVolume);
    // The pane's slider being dragged leads; its edits reach the previewer.
    if (!common || !previewerVolume || common->isEditing()) return;
    common->setNormalized(previewerVolume->getNormalized());
}

void PAudioPreviewController::valueChanged(UValue* value)
{
    if (!value) return;
    switch (value->getTag())
    {
    case IPreviewContainer::kCycle:
        // Passed on at once, so toggling cycle takes effect without restarting the preview.
        if (previewer) previewer->setLoop(value->getValue() != 0);
        return;
    case IPreviewContainer::kCommonPreviewVolume:
        if (previewerVolume) previewerVolume->setNormalizedValue(value->getNormalized(), true);
        return;
    default:
        PTimeScalePreviewControllerBase::valueChanged(value);
        return;
    }
}

void PAudioPreviewController::update(CmObject* sender, int32 code)
{
    // The volume is itself a UValue, so it must be recognised before the general cast further
    // down, which would treat it as a pane value. The null test keeps a missing sender from
    // matching a missing volume.
    if (sender && sender == static_cast<CmObject*>(previewerVolume))
    {
        if (code == 2)
        {
            previewerVolume->removeDependent(this);
            previewerVolume->releaseRef();
            previewerVolume = nullptr;
            return;
        }
        followCommonVolume();
        return;
    }
    if (sender && sender == previewerSubject())
    {
        // The play state is not refreshed within the notification but through a posted message,
        // which the destructor cancels if it is still waiting.
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(static_cast<CmObject*>(this), new FMessage("Update Play State"), true);
        return;
    }
    if (sender && sender == static_cast<CmObject*>(image))
    {
        if (code == 2)
        {
            // Only the pointer is cleared; a later getImage call fetches an image again.
            image = nullptr;
            return;
        }
        // This brings the waveform into view: draw paints nothing until the image is ready, and
        // the image's updates ask for another drawing.
        redrawScale();
        return;
    }
    if (auto* value = dynamic_cast<UValue*>(sender))
    {
        valueChanged(value);
        return;
    }
    PTimeScalePreviewControllerBase::update(sender, code);
}

void PAudioPreviewController::draw(UDrawPort& port, PTimeScaleView& view)
{
    if (!image || !image->isReady()) return;
    PAudioClip* source = getClip();
    const int64 length = source ? source->getFrameCount() : 0;
    URect area;
    view.getLocalRect(area);
    area.inset(1);
    // Tested after the inset, which can use up a very narrow view, and before the division by the
    // width.
    if (length <= 0 || area.getWidth() <= 0) return;
    // Fits the whole file into the view: 44100 frames across 441 pixels make 100 frames per pixel.
    lastFramesPerPixel = static_cast<double>(length) / area.getWidth();
    WaveformDrawStyle style;
    style.setColor(audioPreviewWaveColor());
    image->drawPeaks(port, area, 0, lastFramesPerPixel, style, nullptr, true);
}

namespace
{

void registerAudioFilePreview()
{
    PreviewControllerFactories::add(&PAudioPreviewController::create);
}

FInitializer audioFilePreviewRecord(&registerAudioFilePreview, "PAudioPreviewController");

} // namespace

} // namespace WzMedia
