// The crossfade editor's previews: the fade-out, the fade-in or the whole
// crossfade, with the pre-roll and post-roll when they are on, played
// through the host's audio previewer.

#include "editors/audio/pcrossfadeeditor.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/preview/iaudiopreviewer.h"
#include "audio/streams/audiocluster.h"
#include "editors/audio/pcrossfadepreviewstream.h"
#include "gui/values/uvaluecontainer.h"
#include "model/contexts/mcontext.h"
#include "transport/values/ttimevalue.h"

#include <algorithm>
#include <cmath>

namespace
{

// The clip frame under a project time of the event.
int64 clipFrameAt(MContext* context, MAudioEvent* event, double seconds, double rate)
{
    // Frame 0 is the event's content start, so a time before it gives a negative frame. With
    // content starting at 2.0 s, 3.5 s at 48000 Hz is frame 72000 and 1.5 s is frame -24000.
    return static_cast<int64>(std::llround((seconds - context->getEventContentStart(event)) * rate));
}

int64 framesOf(double seconds, double rate)
{
    return static_cast<int64>(std::llround(seconds * rate));
}

} // namespace

// Yields zero while the roll's switch is off and clamps negative times, so callers can add or
// subtract the result without testing the switch.
double MCrossfadeEditUnitController::rollSeconds(int32 useTag, int32 rollTag) const
{
    if (getValue(useTag)->getValue() <= 0) return 0.0;
    return std::max(0.0, static_cast<TTimeValue*>(getValue(rollTag))->getSeconds());
}

// The tag both selects the passage to play and names the value that shows the playing state at the
// end. Whatever was playing is stopped first, even if no new preview can be built.
void MCrossfadeEditUnitController::startPreview(int32 tag)
{
    if (!previewer) return;
    previewer->stop();
    MContext* context = getEditContext();
    PCrossfadePreviewStream* stream = nullptr;
    PAudioClip* leftClip = leftEvent ? leftEvent->getAudioClip() : nullptr;
    PAudioClip* rightClip = rightEvent ? rightEvent->getAudioClip() : nullptr;
    if (context && leftClip && rightClip)
    {
        // Frames count at the left clip's rate; the pair shares the project's.
        const double rate = leftClip->getSampleRate();
        const double preRoll = rollSeconds(kUsePreRoll, kPreRoll);
        const double postRoll = rollSeconds(kUsePostRoll, kPostRoll);
        const bool symmetric = leftEvent->isCrossfadeSymmetric();
        const double leftEnd = context->getEventEnd(leftEvent);
        const double rightStart = context->getEventStart(rightEvent);
        // A symmetric crossfade runs both fades over the whole overlap; otherwise each has its own
        // span. With the right event starting at 8.0 s and the left ending at 10.0 s, symmetric
        // fades both cover 8.0 to 10.0. With spans of 1.5 and 0.5 s, the fade-out starts at 8.5
        // and the fade-in ends at 8.5.
        const double fadeOutStart = symmetric ? rightStart : leftEnd - fadeOutSpan(context, leftEvent);
        const double fadeInEnd = symmetric ? leftEnd : rightStart + fadeInSpan(context, rightEvent);
        PCrossfadePreviewStream::Side out, in;
        int64 frames = 0;
        // Here from is the project time of the stream's first frame, and the fade's start is
        // counted from it. A pre-roll of 1 s at 48000 Hz puts the fade-out at frame 48000.
        auto fadeOutSide = [&](double from, float volume)
        {
            out.audio = leftClip->getClusterObject();
            out.sourceStart = clipFrameAt(context, leftEvent, from, rate);
            out.fadeStart = framesOf(fadeOutStart - from, rate);
            out.fadeLength = framesOf(leftEnd - fadeOutStart, rate);
            out.curve = leftEvent->getFadeOutCurve();
            out.volume = volume;
        };
        auto fadeInSide = [&](double from, float volume)
        {
            in.audio = rightClip->getClusterObject();
            in.sourceStart = clipFrameAt(context, rightEvent, from, rate);
            in.fadeStart = framesOf(rightStart - from, rate);
            in.fadeLength = framesOf(fadeInEnd - rightStart, rate);
            in.curve = rightEvent->getFadeInCurve();
            in.volume = volume;
        };
        // A missing curve or a fade that rounds to no frames leaves the frame count at zero, so no
        // stream is made.
        if (tag == kPreviewFadeOut && leftEvent->getFadeOutCurve() &&
            framesOf(leftEnd - fadeOutStart, rate) >= 1)
        {
            previewStart = fadeOutStart - preRoll;
            fadeOutSide(previewStart, 1.0f);
            // Five frames past the end: the fade's last value is heard.
            frames = framesOf(leftEnd - previewStart, rate) + 5;
        }
        else if (tag == kPreviewFadeIn && rightEvent->getFadeInCurve() &&
                 framesOf(fadeInEnd - rightStart, rate) >= 1)
        {
            // The fade-in starts right at the event, without pre-roll, so its fade begins at frame
            // 0.
            previewStart = rightStart;
            fadeInSide(previewStart, 1.0f);
            frames = framesOf(fadeInEnd + postRoll - previewStart, rate);
        }
        else if (tag == kPreviewCrossfade)
        {
            // The outer bounds of both fades are taken, since with separate spans either one may
            // start first or end last.
            const double start = std::min(rightStart, fadeOutStart);
            const double end = std::max(leftEnd, fadeInEnd);
            if (framesOf(end - start, rate) >= 6)
            {
                previewStart = start - preRoll;
                // Each side at its own volume: a silent left event leaves
                // the right one as loud as it is.
                fadeOutSide(previewStart, leftEvent->getVolume());
                fadeInSide(previewStart, rightEvent->getVolume());
                frames = framesOf(end + postRoll - previewStart, rate);
            }
        }
        if (frames > 0) stream = new PCrossfadePreviewStream(out, in, frames);
    }
    if (stream)
    {
        // A refused stream leaves client and tag as they were.
        if (previewer->play(stream, 0, stream->getFrameCount(), stream->getFrameCount()))
        {
            previewer->setClient(this);
            previewTag = tag;
        }
        // Gives up this method's own reference whether or not playback began; the stream must not
        // be used after this.
        stream->releaseRef();
    }
    // Being the client is not enough: the previewer must also report that it is playing.
    const bool playing = previewer->getClient() == this && (previewer->getState() & previewer->kPlaying);
    // The flag is up just for this write, which also resets the value to 0 when nothing started.
    refreshing = true;
    getValue(tag)->setValue(playing ? 1 : 0);
    refreshing = false;
}
