/*
 * Turns the phases of a drag into sound: onManipulation hands the manipulator's phase to update,
 * which plays, repositions or stops the event's clip. framePosition reads the event anew at each
 * step, so the sound follows its current offset and length. A null previewer marks a silent hook,
 * for which update does nothing.
 */
#include "editors/audio/ppreviewhook.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/preview/iaudiopreviewer.h"
#include "audio/streams/audiostream.h"

#include <algorithm>

PPreviewHook::PPreviewHook(MContext*, MEvent* given, bool useEnd) : useEnd(useEnd)
{
    if (!given || !given->isA("MAudioEvent")) return;
    event = static_cast<MAudioEvent*>(given);
    PAudioClip* clip = event->getAudioClip();
    if (!clip || !clip->isAvailable() || !clip->getCluster()) return;
    previewer = findAudioPreviewer();
}

PPreviewHook::PPreviewHook(const PPreviewHook& other)
    : GManipulationHook(other), event(other.event), previewer(other.previewer), useEnd(other.useEnd)
{
    if (previewer) previewer->addRef();
}

PPreviewHook::~PPreviewHook()
{
    if (previewer) previewer->release();
}

void PPreviewHook::onManipulation(GManipulator* manipulator, const Veltraxon::Point&)
{
    if (manipulator) update(manipulator->getPhase());
}

// An offset of 1.5 s, a length of 2 s and 48000 frames per second give 72000, or 168000 with
// useEnd. Event and clip must be non-null; callers clamp a negative result to 0.
int64 PPreviewHook::framePosition() const
{
    // Audio events count their offset and length in seconds of their clip.
    const double seconds = event->getOffset() + (useEnd ? event->getLength() : 0.0);
    const double rate = event->getAudioClip()->getSampleRate();
    return static_cast<int64>(seconds * rate);
}

void PPreviewHook::update(int32 phase)
{
    if (!previewer || !event || !event->getAudioClip()) return;
    switch (phase)
    {
    case 1:
    {
        AudioStream* audio = event->getAudioClip()->getCluster();
        const int64 from = std::max<int64>(0, framePosition());
        if (!audio || !previewer->play(audio, from, audio->getFrameCount(), -1))
        {
            // Refused: the drag goes on without sound.
            previewer->release();
            // Null keeps phases 2 and 3 away from the released object and the destructor from
            // releasing it again.
            previewer = nullptr;
        }
        break;
    }
    case 2:
        previewer->setPosition(std::max<int64>(0, framePosition()));
        break;
    case 3:
        previewer->stop();
        break;
    default:
        break;
    }
}
