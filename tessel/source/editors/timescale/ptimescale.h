#pragma once
// PTimeScale, the model of one horizontal time axis: it maps project time to
// pixel columns and back, decides where grid lines fall and how important
// each one is (levels 0..3), which of them carry a label, draws them, and
// snaps times to its steps or to its grid.
//
// The zoom is counted in units per pixel of the zoom domain (seconds, or
// musical ticks); the grid, the labels and snapping are counted in the
// display domain. The grid numbers (unit, level-2 and level-3 counts, label
// step) are computed once per zoom or domain change, so drawing and snapping
// only walk integer grid indexes. Conversions to pixels saturate at both
// ends of the 32-bit range, NaN giving 0, so callers that add a few pixels
// to an answer cannot overflow.
//
// A scale owned by an editor (PTimeEditController) follows the transport's
// time format, sample rate and frame rate unless its format is fixed (flag
// 0x20); a scale with a parent follows the parent's zoom, origin and end.
// The three change bits (0x100 zoom, 0x200 display, 0x400 zoom domain) are
// set while the scale announces a change and cleared after it.

#include "base/object/cmobject.h"
#include "gui/graphics/ucolor.h"
#include "transport/time/ttime.h"

class FDefaults;
class PTimeEditController;
class PTimeScaleSnapValue;
class PTimeScaleValue;
class UDrawPort;
class URect;

namespace Veltraxon
{
struct Rect;
}

// The quantize provider of an editor: a musical time (ticks), the signature
// track and a snap direction in, the quantized time out.
class ITimeScaleQuantizer
{
public:
    virtual double quantize(double ticks, Veltraxon::ISignatureTrack* signatureTrack, int32 direction) = 0;

protected:
    ~ITimeScaleQuantizer() = default;
};

class PTimeScale : public CmObject
{
    CM_DECLARE_CLASS(PTimeScale, CmObject)

    // Flags.
    static constexpr uint32 kOffersLinearModes = 0x1;
    static constexpr uint32 kForceSnapIndex2 = 0x2;
    static constexpr uint32 kIgnoreNextFormat = 0x8;
    static constexpr uint32 kSnapLocating = 0x10;
    static constexpr uint32 kFixedFormat = 0x20;
    static constexpr uint32 kZoomChanged = 0x100;
    static constexpr uint32 kDisplayChanged = 0x200;
    static constexpr uint32 kZoomDomainChanged = 0x400;

    // Snap directions.
    static constexpr int32 kNearest = 0;
    static constexpr int32 kBackward = 1;
    static constexpr int32 kForward = 2;

    // Grid colour sets.
    static constexpr int32 kEditorColors = 0;
    static constexpr int32 kProjectColors = 1;

    static constexpr double kDefaultMaxZoom = 100000.0;
    static constexpr double kOwnedZoom = 0.05;

    // Unowned, in seconds, 1 unit per pixel.
    PTimeScale();
    // An editor's scale: 0.05 s per pixel, flag 0x10; follows the transport's
    // time format when the owner is given.
    explicit PTimeScale(PTimeEditController* owner);
    // Follows `parent` (a reference is held): its tracks, sample rate, zoom
    // domain, zoom, origin, end and flag 0x10; not its display domain.
    static PTimeScale* createFollowing(PTimeScale* parent);
    PTimeScale(const PTimeScale& other);
    PTimeScale& operator=(const PTimeScale&) = delete;
    ~PTimeScale() override;

    // ----- Virtual operations, in slot order -----
    virtual void setZoom(double unitsPerPixel);
    virtual void takeZoomFrom(const PTimeScale& other);
    virtual double getZoom() const { return unitsPerPixel; }
    virtual PTimeScaleValue* getZoomValue();
    virtual void setDisplayFormat(int32 type);
    virtual void setDomain(const TTimeDomain& newDomain);
    virtual const TTimeDomain& getDomain() const { return domain; }
    virtual void setOrigin(const TTime& time);
    virtual const TTime& getOrigin() const { return origin; }
    virtual void setEnd(const TTime& time);
    virtual const TTime& getEnd() const { return end; }
    virtual bool getGridLine(int32 index, int32& pixel, int32& level);
    virtual bool gridIndexToTime(int32 index, TTime& time) const;
    virtual bool timeToGridIndex(const TTime& time, int32& index) const;
    virtual bool timeToPixel(const TTime& time, int32& pixel) const;
    virtual bool pixelToTime(int32 pixel, TTime& time) const;
    virtual int32 getLevelCount() const { return 3; }
    virtual int32 getGridLevel(int32 index) const;
    virtual bool drawGrid(UDrawPort& port, const Veltraxon::Rect& area, int32 minLevel, int32 colorSet);

    void update(CmObject* sender, int32 code) override;
    void didChange(int32 code) override;

    // ----- Owner, parent, tracks -----
    PTimeEditController* getOwner() const { return owner; }
    void setOwner(PTimeEditController* newOwner);
    PTimeScale* getParent() const { return parent; }
    void setFixedFormat() { flags |= kFixedFormat; }
    uint32 getFlags() const { return flags; }
    void setFlags(uint32 bits) { flags = bits; }
    void setFlag(uint32 bit, bool state) { flags = state ? (flags | bit) : (flags & ~bit); }
    void setQuantizer(ITimeScaleQuantizer* newQuantizer);
    ITimeScaleQuantizer* getQuantizer() const { return quantizer; }
    void setSampleRate(double rate);
    double getSampleRate() const { return sampleRate; }
    void setTracks(Veltraxon::ITempoTrack* tempo, Veltraxon::ISignatureTrack* signature);
    Veltraxon::ITempoTrack* getTempoTrack() const { return tempoTrack; }
    Veltraxon::ISignatureTrack* getSignatureTrack() const { return signatureTrack; }
    const TTimeDomain& getZoomDomain() const { return zoomDomain; }
    void setMusicalZoom(Veltraxon::ITempoTrack* tempo, Veltraxon::ISignatureTrack* signature);
    void setLinearZoom();
    bool isTimeLinear() const { return !zoomDomain.isMusical(); }
    bool isBarsBeatsLinear() const { return zoomDomain.isMusical(); }

    // ----- Zoom limits -----
    void setMaxZoom(double zoom);
    void setMinZoom(double zoom);
    double getMaxZoom() const { return maxZoom; }
    double getMinZoom() const { return minZoom; }
    // The larger of the minimum and what keeps the whole range inside the
    // 32-bit pixel range.
    double getEffectiveMinZoom() const;
    // The zoom of a slider position 0..1 (0 the widest view) and back.
    double zoomOfNormalized(double normalized) const;
    double normalizedOfZoom(double zoom) const;
    static double zoomCurveExponent();

    // ----- Grid numbers -----
    double getGridUnit() const { return gridUnit; }
    int32 getMajorEvery() const { return majorEvery; }
    int32 getMediumEvery() const { return mediumEvery; }
    int32 getLabelEvery() const { return labelEvery; }
    // The least distance in pixels between two labelled steps (100 for a
    // new scale); the grid is computed again.
    int32 getLabelSpacing() const { return labelSpacing; }
    void setLabelSpacing(int32 pixels);

    // ----- Offsets -----
    bool usesLocalOffset() const;
    TTime getDisplayOffset() const;
    bool setDisplayOffset(const TTime& offset);

    // ----- Snapping -----
    bool hasSnapValue() const { return snapValue != nullptr; }
    PTimeScaleSnapValue* getSnapValue();
    int32 getSnapIndex() const;
    // In display units; 0: no step.
    double getSnapStep() const;
    bool snapToStep(TTime& time, int32 direction);
    bool snapPixelToStep(int32& pixel, int32 direction);
    bool snap(TTime& time, int32 direction);
    void restoreSnapSettings(FDefaults& defaults);
    void storeSnapSettings(FDefaults& defaults);

    // ----- Grid colours -----
    static const UColor& getGridColor(int32 colorSet, int32 level);
    // Reads "editVGridColor1-3" and "projVGridColor1-3" from the
    // application's scheme, keeping the defaults of names it lacks.
    static void loadGridColors();
    static void resetGridColors();

    // Saturating conversion of a pixel position (NaN gives 0).
    static int32 clampPixel(double value);

private:
    void init();
    void computeGrid();
    void computeLinearLabelStep();
    void computeMusicalLabelStep();
    void moveZoomValue();
    void announce(uint32 changeBits);
    void followParent(PTimeScale* from, uint32 parentFlags);
    void listenToTransport(bool on);
    void onTransportChanged();
    double displayUnitsOf(const TTime& time) const { return time.convertTo(domain); }
    double ticksOf(const TTime& time) const;
    // The musical display's snap step of index 0, 1 or 3 (first bar, beat,
    // sixteenth): the first k x gridUnit whose level reaches `level`.
    double firstLineReaching(int32 level) const;
    bool snapMusical(TTime& time, int32 direction);

    PTimeEditController* owner = nullptr;
    PTimeScale* parent = nullptr;
    TTimeDomain domain;
    TTimeDomain zoomDomain;
    TTime origin;
    TTime end;
    TTime displayOffset;
    Veltraxon::ITempoTrack* tempoTrack = nullptr;
    Veltraxon::ISignatureTrack* signatureTrack = nullptr;
    ITimeScaleQuantizer* quantizer = nullptr;
    double sampleRate = 0.0;
    uint32 flags = 0;
    double unitsPerPixel = 1.0;
    double gridUnit = 1.0;
    int32 majorEvery = 0;
    int32 mediumEvery = 0;
    int32 labelEvery = 1;
    PTimeScaleSnapValue* snapValue = nullptr;
    double maxZoom = kDefaultMaxZoom;
    double minZoom = 0.0;
    PTimeScaleValue* zoomValue = nullptr;
    int32 labelSpacing = 100;
    // Set while the scale moves its own zoom value, whose notice it ignores.
    bool movingZoomValue = false;
    CmObject* formatValue = nullptr;
    CmObject* transport = nullptr;
};
