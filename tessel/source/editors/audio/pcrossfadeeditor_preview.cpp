// The crossfade editor's previews: the fade-out, the fade-in or the whole
// crossfade played through the host's audio previewer.

#include "editors/audio/pcrossfadeeditor.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/preview/iaudiopreviewer.h"
#include "audio/streams/acrossfadestream.h"
#include "audio/streams/audiocluster.h"
#include "audio/streams/audiocurvestream.h"
#include "gui/values/uvaluecontainer.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cmath>

namespace
{

// The clip frame under a project time of the event.
int64 clipFrameAt(MContext* context, MAudioEvent* event, double seconds)
{
    PAudioClip* clip = event->getAudioClip();
    const double rate = clip ? clip->getSampleRate() : 0.0;
    return static_cast<int64>(std::llround((seconds - context->getEventContentStart(event)) * rate));
}

} // namespace

void MCrossfadeEditUnitController::startPreview(int32 tag)
{
    if (!previewer) return;
    previewer->stop();
    MContext* context = getEditContext();
    AudioStream* stream = nullptr;
    int64 frames = 0;
    if (context && leftEvent && rightEvent && leftEvent->getAudioClip() && rightEvent->getAudioClip())
    {
        AudioCluster* leftAudio = leftEvent->getAudioClip()->getClusterObject();
        AudioCluster* rightAudio = rightEvent->getAudioClip()->getClusterObject();
        const double leftRate = leftEvent->getAudioClip()->getSampleRate();
        const double leftEnd = context->getEventEnd(leftEvent);
        const double fadeOutStart = leftEnd - fadeOutSpan(context, leftEvent);
        const double rightStart = context->getEventStart(rightEvent);
        const double fadeInEnd = rightStart + fadeInSpan(context, rightEvent);
        if (tag == kPreviewFadeOut && leftAudio && leftEvent->getFadeOutCurve())
        {
            const int64 from = clipFrameAt(context, leftEvent, fadeOutStart);
            const int64 fade = clipFrameAt(context, leftEvent, leftEnd) - from;
            if (fade >= 1)
            {
                previewStart = fadeOutStart;
                // Five frames past the end: the curve's last value is heard.
                frames = fade + 5;
                stream = new AudioCurveStream(leftAudio, from, leftEvent->getFadeOutCurve(), fade);
            }
        }
        else if (tag == kPreviewFadeIn && rightAudio && rightEvent->getFadeInCurve())
        {
            const int64 from = clipFrameAt(context, rightEvent, rightStart);
            const int64 fade = clipFrameAt(context, rightEvent, fadeInEnd) - from;
            if (fade >= 1)
            {
                previewStart = rightStart;
                frames = fade;
                stream = new AudioCurveStream(rightAudio, from, rightEvent->getFadeInCurve(), fade);
            }
        }
        else if (tag == kPreviewCrossfade && leftAudio && rightAudio)
        {
            const double start = std::min(rightStart, fadeOutStart);
            const double end = std::max(leftEnd, fadeInEnd);
            const int64 range = static_cast<int64>(std::llround((end - start) * leftRate));
            const float leftGain = leftEvent->getVolume();
            // The stream scales B by B/A within A's gain; with A silent only
            // B is heard, at its own gain, so A's side is dropped then.
            if (range >= 6 && leftGain > 0.0f)
            {
                const int64 fromA = clipFrameAt(context, leftEvent, fadeOutStart);
                const int64 lengthA = clipFrameAt(context, leftEvent, leftEnd) - fromA;
                const int64 fromB = clipFrameAt(context, rightEvent, rightStart);
                const int64 lengthB = clipFrameAt(context, rightEvent, fadeInEnd) - fromB;
                const auto distance =
                    static_cast<int64>(std::llround((rightStart - fadeOutStart) * leftRate));
                auto* crossfade = new ACrossfadeStream(
                    leftAudio, fromA, leftEvent->getFadeOutCurve(), lengthA, rightAudio, fromB,
                    rightEvent->getFadeInCurve(), lengthB, distance, rightEvent->getVolume() / leftGain);
                previewStart = start;
                frames = crossfade->getFrameCount();
                stream = crossfade;
            }
        }
    }
    if (stream)
    {
        if (previewer->play(stream, 0, frames, frames))
        {
            previewer->setClient(this);
            previewTag = tag;
        }
        stream->releaseRef();
    }
    const bool playing = previewer->getClient() == this && (previewer->getState() & previewer->kPlaying);
    refreshing = true;
    getValue(tag)->setValue(playing ? 1 : 0);
    refreshing = false;
}
