#pragma once
// The preview of audio files ("Audio"). It plays the first selected file
// through the program's one audio previewer, draws the file's waveform into
// the preview's ruler, and keeps the previewer's own volume and the pane's
// common preview volume in step. The previewer serves one client at a time:
// a preview whose client another one became reports itself neither playing
// nor paused and leaves the previewer alone. GUI thread; the previewer's
// notices, from wherever they come, turn into a posted "Update Play State".

#include "editors/timescale/ptimescaleview.h"
#include "media/previews/ptimescalepreviewcontrollerbase.h"

#include "base/containers/cmarray.h"

class PAudioClip;
class PAudioImage;

namespace Veltraxon
{
class IAudioPreviewer2;
}

namespace WzMedia
{

class PAudioPreviewController : public PTimeScalePreviewControllerBase, public ITimeScaleHook
{
    CM_DECLARE_CLASS_IDENTITY(PAudioPreviewController, PTimeScalePreviewControllerBase)

public:
    static constexpr const char8* kMediaType = "Audio";
    static constexpr const char8* kWaveColorName = "mbAudioPreviewWaveColor";

    // Finds the previewer at once.
    PAudioPreviewController();
    PAudioPreviewController(const PAudioPreviewController&) = delete;
    ~PAudioPreviewController() override;

    // The registry's factory.
    static IPreviewController* create();

    const char8* mediaType() override { return kMediaType; }
    // "MediaAudioPreviewSmall" with bit 0 of the flags, else "MediaAudioPreview";
    // the ruler spans the file once there is one.
    UView* createView(const Veltraxon::Rect& rect, int32 flags) override;
    using PTimeScalePreviewControllerBase::createView;
    // Keeps the audio files of the list; starts when allowed and "autoplay"
    // is on.
    void setMedia(const std::vector<CmObject*>& media, bool allowStart) override;
    void valueChanged(UValue* value) override;
    // The previewer, its volume and the waveform image, before the base.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // The ruler draws the waveform through this preview.
    void setScaleView(APCTimeScaleView* view) override;

    // ITimeScaleHook: the waveform once its peaks are there, across the
    // ruler inside a pixel's margin; the ruler's own colours and clicks.
    void draw(UDrawPort& port, PTimeScaleView& view) override;
    bool getColour(UColor&, int32) override { return false; }
    bool onMouseMove(PTimeScaleView&, const Veltraxon::Point&) override { return false; }
    bool onMouseDown(PTimeScaleView&, const Veltraxon::Point&) override { return false; }
    void attach(PTimeScaleView&) override {}
    void detach(PTimeScaleView&) override {}

    Veltraxon::IAudioPreviewer2* getPreviewer() const { return previewer; }
    UValue* getPreviewerVolume() const { return previewerVolume; }
    int32 countMedia() const { return media.count(); }
    // The clip of the first medium, made on first request.
    PAudioClip* getClip();
    PAudioImage* getImage();
    // The frames per pixel the last drawing spread the file with; 0 before.
    double getLastFramesPerPixel() const { return lastFramesPerPixel; }

protected:
    bool playerIsPlaying() override;
    bool playerIsPaused() override;
    void playerStart() override;
    void playerStop() override;
    void playerSetPaused(bool paused) override;
    void playerSetPosition(double position) override;
    double playerGetPosition() override;
    double playerGetLength() override;
    void attachPlayer() override;
    void detachPlayer() override;

private:
    bool isClient();
    int32 previewerState();
    UValue* containerValue(int32 tag);
    void releaseClip();
    void showDuration();
    void followCommonVolume();
    CmObject* previewerSubject();

    CmArray media{0, 10}; // the audio files, one reference each; the first plays
    Veltraxon::IAudioPreviewer2* previewer = nullptr; // one reference
    UValue* previewerVolume = nullptr;                // one reference
    PAudioClip* clip = nullptr;                       // owned, the first medium's
    PAudioImage* image = nullptr;                     // the clip's, heard while held
    double lastFramesPerPixel = 0.0;
};

} // namespace WzMedia
