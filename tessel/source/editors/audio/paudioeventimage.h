#pragma once
// PAudioEventImage draws the audio events of an audio track's row: inside
// the frame the generic image draws, the waveform with its fades, the
// crossfade overlaps with the partners, and (while not hidden) the handle
// layer of volume line, fade curves and handles plus the snap point marker.
// Drawing and the hit tests share one pixel geometry (AudioEventLayout).
//
// The look follows seven program-wide display preferences; a change of one
// of the first six redraws every time editor window once, through one
// deferred "redrawWindow".

#include "editors/timeview/meventimage.h"
#include "gui/editing/gmanipulator.h"
#include "gui/graphics/urect.h"
#include "model/curves/minterpolator.h"

#include <vector>

class MAudioEvent;
class PAudioClip;
class UValue;

// The pixel geometry of one audio event for one drawing or hit test.
struct AudioEventLayout
{
    static constexpr uint8 kComputed = 8;

    AudioEventLayout(MAudioEvent* event, MContext* context, const Veltraxon::Rect* clip)
        : event(event), context(context), clip(clip)
    {
    }

    MAudioEvent* event = nullptr;
    MContext* context = nullptr;
    const Veltraxon::Rect* clip = nullptr;
    MAudioEvent* next = nullptr;
    MAudioEvent* previous = nullptr;
    uint8 flags = 0;
    int32 fadeInEndX = 0;
    int32 fadeOutStartX = 0;
    int32 nextStartX = 0;
    int32 nextFadeInEndX = 0;
    int32 previousEndX = 0;
    int32 previousFadeOutStartX = 0;
    double samplesPerPixel = 1.0;

    bool isComputed() const { return (flags & kComputed) != 0; }
};

// The product of several fade curves: each member counts only near its own
// x range (5.0 on either side), except a single member, which always does.
class MCombinedInterpolator : public MInterpolator
{
    CM_DECLARE_CLASS_NO_RECORD(MCombinedInterpolator, MInterpolator)

    MCombinedInterpolator() = default;
    // Shares the members, each with a reference of the copy's own.
    MCombinedInterpolator(const MCombinedInterpolator& other);
    MCombinedInterpolator& operator=(const MCombinedInterpolator&) = delete;
    ~MCombinedInterpolator() override;

    double getValue(double x) override;
    double calculate(double x) override { return getValue(x); }
    // The members are prepared by whoever maps them.
    void recalculate() override {}

    // Takes over the caller's reference; null is ignored.
    void addMember(MInterpolator* member);
    int32 countMembers() const { return static_cast<int32>(members.size()); }

private:
    std::vector<MInterpolator*> members;
};

class PAudioEventImage : public MEventImage, public GInterpreter
{
    CM_DECLARE_CLASS_NO_RECORD(PAudioEventImage, MEventImage)

    // Wave styles of the "Wave Style" preference; kStartStyle is what the
    // program starts with (drawn as kSolid, the row pen left as it is).
    static constexpr int32 kSolid = 0;
    static constexpr int32 kFramed = 1;
    static constexpr int32 kSolidAndFramed = 2;
    static constexpr int32 kStartStyle = 3;

    // Viewer options read while drawing.
    static constexpr uint32 kViewKeepsCovered = 0x4000;
    static constexpr uint32 kViewPartnerHandlesOnly = 0x8000;
    static constexpr uint32 kViewPlainLook = 0x80000;

    // Flags handed to the waveform renderer.
    static constexpr int32 kStyleOutline = 0x10;
    static constexpr int32 kStyleFilled = 0x20;
    static constexpr int32 kStyleModulation = 0x80;
    static constexpr int32 kStyleNoWaveform = 0x100;

    // Above this many samples per pixel, rows up to kSummaryMaxWidth pixels
    // wide take the summary drawing.
    static constexpr double kSummarySamplesPerPixel = 250.0;
    static constexpr int32 kSummaryMaxWidth = 9;
    static constexpr int32 kMinHandleSize = 14;

    // Preference ids.
    static constexpr int32 kWaveStylePreference = 1000;
    static constexpr int32 kVolumeCurvesPreference = 1001;
    static constexpr int32 kFadesOnTopPreference = 1002;
    static constexpr int32 kThickFadesPreference = 1003;
    static constexpr int32 kShowWaveformsPreference = 1004;
    static constexpr int32 kModulationPreference = 1005;
    static constexpr int32 kWheelPreference = 1006;

    explicit PAudioEventImage(MTimeView* view = nullptr) : MEventImage(view) {}
    // A copy waits for no clip of its own yet.
    PAudioEventImage(const PAudioEventImage& other) : MEventImage(other) {}
    PAudioEventImage& operator=(const PAudioEventImage&) = delete;
    ~PAudioEventImage() override;

    // ----- Waveforms still being computed (paudioeventimage_wait.cpp) -----
    // A clip whose waveform is not ready when drawn is watched until it is;
    // then the view is redrawn, so the row does not keep the "under
    // construction" text until something else redraws it.
    void awaitImage(PAudioClip* clip);
    bool isAwaiting(const PAudioClip* clip) const;
    void update(CmObject* sender, int32 code) override;

    // The generic frame, then the audio layers inside it.
    void drawContent(MEvent* event, MContext* context, UDrawPort& port, const Veltraxon::Rect& innerRect,
                     const Veltraxon::Rect& updateRect, const Veltraxon::Rect& visibleRect) override;
    // The audio layers of one event in `eventRect`; nothing for another kind
    // of event or a rectangle narrower than a pixel.
    void drawAudio(MEvent* event, MContext* context, UDrawPort& port, const Veltraxon::Rect& eventRect,
                   const Veltraxon::Rect& updateRect);

    void computeLayout(AudioEventLayout& layout, MTimeView* view, const Veltraxon::Rect& eventRect,
                       bool keepCovered);
    // Samples per pixel and the display warp of the event.
    void computeWarp(AudioEventLayout& layout, MTimeView* view);
    void drawWaveform(AudioEventLayout& layout, UDrawPort& port, const Veltraxon::Rect& eventRect,
                      double zoom, const UColor& fill, bool trackContext);
    void drawHandleLayer(AudioEventLayout& layout, UDrawPort& port, const Veltraxon::Rect& eventRect,
                         bool hideHandles);
    void drawSnapPoint(AudioEventLayout& layout, UDrawPort& port, const Veltraxon::Rect& eventRect);

    static bool isLargeEnough(const Veltraxon::Rect& rect);
    // A prepared copy of the curve over x0..x1 and 0..height (the caller's
    // reference); null for null.
    static MInterpolator* mapCurve(double x0, double x1, double height, MInterpolator* curve);
    // The renderer's flags for the current preferences.
    static int32 waveformStyleFlags(bool plainLook);

    // ----- Mouse (paudioeventimage_mouse.cpp) -----
    // The handles, the crossfade zones and the fade areas of audio events
    // first; everything else is the generic image's.
    bool updateCursor(const Veltraxon::Point& point) override;
    GManipulator* createManipulator(GTool* tool, const Veltraxon::Point& point) override;
    // The wheel (`vertical` false: a modifier is held) steps fades or the
    // volume of the selection with "Use Mouse Wheel for Event Volume" on.
    bool handleStep(int32 value, bool vertical) override;
    // No start handle with a previous crossfade partner, no end handle with
    // a next one: the crossfade edges are there.
    bool canSizeEdge(MEvent* event, int32 edge) override;
    // The finished crossfade drag becomes one "Move Crossfade" or "Remove
    // Crossfade"; a volume drag has already recorded itself.
    bool interpret(GManipulator* manipulator) override;
    // `event` becomes the partner when the partner's handle is hit;
    // `distance` is the handle's x minus the point's.
    bool hitFadeHandle(MAudioEvent*& event, const Veltraxon::Point& point, const Veltraxon::Rect& eventRect,
                       bool& fadeOut, int32& distance);
    bool hitVolumeHandle(MAudioEvent* event, const Veltraxon::Point& point, const Veltraxon::Rect& eventRect);
    bool hitCrossfadeEdge(MAudioEvent* event, const Veltraxon::Point& point);
    GManipulator* crossfadeMouseDown(MAudioEvent* event, const Veltraxon::Point& point,
                                     const Veltraxon::Rect& eventRect, bool selectTool);

    // ----- Listening tools (paudioeventimage_listen.cpp) -----
    // Cursor 6 over an event, the tool's elsewhere, shown when that changes
    // (one state for the whole program); true.
    bool updateScrubCursor(GTool* tool, const Veltraxon::Point& point);
    // The speaker tool: the owner's audio plays from the clicked time while
    // the button is held, then the transport locates there; null.
    GManipulator* speakerMouseDown(const Veltraxon::Point& point);
    // The scrub tool: a slip (Shift and Command) or an edge drag heard
    // through a preview hook, else a scrub of the owner's audio under the
    // pointer, the transport following it.
    GManipulator* scrubMouseDown(GTool* tool, const Veltraxon::Point& point);

    // ----- Class-wide state -----
    static void setHandleLayerHidden(bool state) { handleLayerHidden = state; }
    static bool isHandleLayerHidden() { return handleLayerHidden; }
    static bool getShowWaveforms() { return showWaveforms; }
    static int32 getWaveStyle() { return waveStyle; }
    static bool getFadesOnTop() { return fadesOnTop; }
    static bool getShowVolumeCurves() { return showVolumeCurves; }
    static bool getThickFadeLines() { return thickFadeLines; }
    static bool getBackgroundModulation() { return backgroundModulation; }
    static bool getWheelEditsEvents() { return wheelEditsEvents; }

    // ----- Preferences -----
    // The start-up record: the wheel flag first, then the seven preferences
    // when a preference manager exists. Idempotent.
    static bool registerPreferences();
    // Reads the program's state into the value (apply false) or writes the
    // value into it (apply true).
    static void preferenceChanged(UValue* value, int32 id, bool apply);

private:
    // The x of a global time in the view; false without a view.
    bool xOf(double seconds, int32& x) const;
    void drawCrossfadeRegion(UDrawPort& port, const Veltraxon::Rect& region, MAudioEvent* earlier,
                             MAudioEvent* later, MContext* context, const UColor& fill, double zoom,
                             double samplesPerPixel, int32 earlierOffset, int32 laterOffset);

    // Watched clips (this image is their dependent; not held).
    std::vector<PAudioClip*> awaitedClips;

    static inline bool handleLayerHidden = false;
    static inline int32 waveStyle = kStartStyle;
    static inline bool showWaveforms = true;
    static inline bool fadesOnTop = true;
    static inline bool showVolumeCurves = true;
    static inline bool thickFadeLines = false;
    static inline bool backgroundModulation = false;
    static inline bool wheelEditsEvents = false;
};
