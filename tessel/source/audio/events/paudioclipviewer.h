#pragma once
// PAudioClipViewer: a view that draws the waveform of a range of a clip
// from the clip's waveform image. The peaks of the visible range are taken
// from the image once and reused by every redraw until the range, the size
// or the clip's image changes. The viewer never makes or builds the image:
// until the clip's image is ready it draws nothing.

#include "gui/views/uview.h"

#include <vector>

class PAudioClip;
class UDrawDevice;

class PAudioClipViewer : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PAudioClipViewer, UView)

    // Shows the whole clip; with a parent the parent takes the new view's
    // reference.
    PAudioClipViewer(const Veltraxon::Rect& frame, UView* parent, PAudioClip* clip);
    // Same clip (a reference of its own, followed) and range; its peaks are
    // taken from the image again when it first draws.
    PAudioClipViewer(const PAudioClipViewer& other);
    PAudioClipViewer& operator=(const PAudioClipViewer&) = delete;
    ~PAudioClipViewer() override;
    CmObject* clone() const override { return new PAudioClipViewer(*this); }

    PAudioClip* getClip() const { return clip; }
    // Keeps a reference to the new clip (null allowed) and follows it.
    void setClip(PAudioClip* newClip);
    int64 getStart() const { return start; }
    int64 getLength() const { return length; }
    void setStart(int64 frame);
    void setLength(int64 frames);

    bool draw(const Veltraxon::Rect& update) override;
    // Draws into `rect` of the device, the buffer's pixel `offset` at its left.
    virtual void drawWaveform(UDrawDevice& device, const Veltraxon::Rect& rect, int32 offset);
    bool onSize(const Veltraxon::Rect& oldContent) override;
    // The clip's image range changed or its image became ready: the peaks go.
    void update(CmObject* subject, int32 code) override;

    // Pixels held in the peak buffer; 0 when it must be filled again.
    int32 getPeakCount() const { return filled; }

private:
    void dropPeaks();
    bool fillPeaks(int32 width);

    PAudioClip* clip = nullptr;
    int64 start = 0;
    int64 length = 0;
    std::vector<float> peaks;
    int32 filled = 0;
};
