#pragma once
// PSampleViewer, the waveform view of the sample editor: a time view over the
// samples of one clip. Its time axis counts samples of the clip from the
// time scale's origin (the first context's start); where the clip is warped,
// positions pass through the controller's warp context. It draws the clip
// through the clip's waveform image, shades what the edited event does not
// play, keeps its own range selection in samples, snaps to zero crossings or
// whole samples, and copies, cuts and deletes the selected samples.

#include "editors/timeview/mtimeview.h"
#include "transport/time/ttime.h"

class MAudioEvent;
class PAudioClip;
class PRangeSelection;
class PSampleEditController;
class TWarpContext;
class UDrawDevice;
class WaveformDrawStyle;

class PSampleViewer : public MTimeView
{
    CM_DECLARE_CLASS_IDENTITY(PSampleViewer, MTimeView)
    // Registered by name for archives and window factories; the record's
    // instance has no clip and no context.
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;

    enum ViewerFlags : uint32
    {
        kShowHalfLevelAxis = 0x4,
        kShowZeroAxis = 0x8,
        // Leaves out the background, the selection and the cursor.
        kNoBackgroundLayer = 0x10,
    };

    PSampleViewer(PAudioClip* clip, MEditContext* context);
    PSampleViewer(const PSampleViewer&) = delete;
    PSampleViewer& operator=(const PSampleViewer&) = delete;
    ~PSampleViewer() override;

    void setSampleController(PSampleEditController* owner) { controller = owner; }
    PSampleEditController* getSampleController() const { return controller; }
    PAudioClip* getClip() const { return clip; }
    void setClip(PAudioClip* newClip);
    uint32 getSampleFlags() const { return sampleFlags; }
    void setSampleFlag(uint32 bit, bool state);
    bool showsZeroAxis() const { return (sampleFlags & kShowZeroAxis) != 0; }
    bool showsHalfLevelAxis() const { return (sampleFlags & kShowHalfLevelAxis) != 0; }
    double getVerticalZoom() const { return verticalZoom; }
    const TTimeDomain& getSampleDomain() const { return sampleDomain; }
    void setSampleRate(double rate);
    // The first context's root, else the transport.
    float getSampleRate() const;
    MAudioEvent* getEditedEvent() const;
    // The clip's (warped) length over the view's width; 0 for no width.
    double getSamplesPerPixel();
    // Start and length in whole clip samples, clipped to the clip; false
    // without a selection.
    bool getSelectionInSamples(int64& start, int64& length, bool warped);
    void fillWaveformOptions(WaveformDrawStyle& style);
    // The edit unit's range query (start and end) stays reachable beside it.
    using MEditUnit::getRangeSelection;
    PRangeSelection* getRangeSelection() const { return range; }
    // x of a clip sample, and the clip sample at x (through the warp
    // context when one applies).
    bool sampleToPixel(double sample, int32& x);
    bool pixelToSample(int32 x, double& sample);
    // The range selection holds times of the view's axis, as the range tool
    // sets them from pixels: the clip's place on the time scale plus the
    // (warped) clip position. Both ways between that and a clip sample.
    double viewTimeOfSample(double sample);
    double sampleOfViewTime(double time);

    // ----- Replaced operations -----
    bool draw(const Veltraxon::Rect& update) override;
    // The drawing into any device; false (nothing drawn) without controller,
    // clip or the clip's image.
    bool drawContent(UDrawDevice& port, const Veltraxon::Rect& update);
    bool notify(FMessage& message) override;
    using MTimeView::notify;
    void update(CmObject* sender, int32 code) override;
    bool onSize(const Veltraxon::Rect& oldRect) override;
    bool setValueScale(UScale* scale) override;
    bool snapTime(TTime& time, int32 y, CmObject* object, int32 mode) override;
    GSelection* getSelection() override;
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& where) override;

    // The silent replacement of "Delete": the fade at both edges (1 % of the
    // rate, shortened to the space before and after the range) and the range
    // replaced (the selection widened by the fade on both sides).
    static void silenceRange(int64 clipFrames, double rate, int64 start, int64 length, int64& fade,
                             int64& replaceStart, int64& replaceLength);

private:
    // The tools' draw layers over the waveform.
    void drawLayers(UDrawDevice& port, const Veltraxon::Rect& area);
    int32 interpretEdit(const char8* name, bool queryOnly, const char16* title);
    void clipChanged(int32 mask);

    PSampleEditController* controller = nullptr;
    PAudioClip* clip = nullptr;
    PRangeSelection* range = nullptr;
    TTimeDomain sampleDomain;
    double verticalZoom = 0.9;
    uint32 sampleFlags = 0;
};
