/*
 * Draws the waveform of a stretch of a clip from a peak buffer that is filled on demand. Drawing
 * fills the buffer when it is empty; a new clip, start, length or size, or a change of the clip's
 * image, empties it again. The viewer holds a reference to its clip and is registered as its
 * dependent, and setClip keeps the two in step.
 */
#include "audio/events/paudioclipviewer.h"

#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "gui/graphics/udrawport.h"

using Veltraxon::Rect;

PAudioClipViewer::PAudioClipViewer(const Rect& frame, UView* parent, PAudioClip* shown) : UView(frame)
{
    setClip(shown);
    if (parent) parent->addView(this);
}

PAudioClipViewer::PAudioClipViewer(const PAudioClipViewer& other) : UView(other)
{
    setClip(other.clip);
    // Range values are copied after setClip, which resets length to the whole clip.
    start = other.start;
    length = other.length;
}

PAudioClipViewer::~PAudioClipViewer()
{
    setClip(nullptr);
}

void PAudioClipViewer::setClip(PAudioClip* newClip)
{
    dropPeaks();
    if (newClip == clip) return;
    // The new clip is retained before the old one is released, in case the old one held the last
    // other reference to it.
    if (newClip)
    {
        newClip->retain();
        newClip->addDependent(this);
    }
    if (clip)
    {
        clip->removeDependent(this);
        clip->releaseRef();
    }
    clip = newClip;
    // A new clip is shown whole until a length is set.
    length = clip ? clip->getFrameCount() : 0;
}

void PAudioClipViewer::setStart(int64 frame)
{
    if (frame == start) return;
    start = frame;
    dropPeaks();
    invalidate();
}

void PAudioClipViewer::setLength(int64 frames)
{
    if (frames == length) return;
    length = frames;
    dropPeaks();
    invalidate();
}

bool PAudioClipViewer::draw(const Rect& /*update*/)
{
    UDrawPort port(this);
    URect area;
    getLocalRect(area);
    drawWaveform(port, area, 0);
    return true;
}

void PAudioClipViewer::drawWaveform(UDrawDevice& device, const Rect& rect, int32 offset)
{
    if (!clip) return;
    PAudioImage* image = clip->getImage();
    if (!image) return;
    if (filled == 0 && !fillPeaks(getWidth())) return;
    image->drawPeakBufferWithPen(device, rect, peaks.data(), offset, 1.0, 0);
}

bool PAudioClipViewer::fillPeaks(int32 width)
{
    PAudioImage* image = clip->getImage();
    // An image that is not ready would start its own computation when asked.
    if (width <= 0 || length <= 0 || !image->isReady()) return false;
    // Ten pixels more than the view is wide are fetched, while length frames still map to width: a
    // 100 pixel view gets 110 pixels at the scale of 100.
    const int32 pixels = width + 10;
    peaks.assign(static_cast<std::size_t>(image->bytesForPixels(pixels)) / sizeof(float), 0.0f);
    if (peaks.empty() || !image->getPeaksScaled(peaks.data(), start, pixels, length, width))
    {
        peaks.clear();
        return false;
    }
    // Set once the peaks are in, so after a failure it stays 0 and the next draw tries again.
    filled = pixels;
    return true;
}

void PAudioClipViewer::dropPeaks()
{
    peaks.clear();
    filled = 0;
}

bool PAudioClipViewer::onSize(const Rect& oldContent)
{
    const bool done = UView::onSize(oldContent);
    // The peaks were scaled to the old width.
    dropPeaks();
    return done;
}

void PAudioClipViewer::update(CmObject* subject, int32 /*code*/)
{
    if (!clip || subject != clip) return;
    // Ready as well as range: a viewer that drew nothing while the image was
    // being built must be drawn again when it is done.
    if (!(clip->getFlags() & (PAudioClip::kClipImageRange | PAudioClip::kClipImageReady))) return;
    dropPeaks();
    invalidate();
}
