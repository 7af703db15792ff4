#pragma once
// QebEqDisplay: the small EQ picture of a channel strip, inspector and
// channel panel. Over a background bitmap it draws the whole EQ's magnitude
// response as a filled area and a line, with one handle per band that is on.
// The handles are edited with the mouse: a drag moves a band in frequency
// and gain (shift or the middle button: Q, command or the right button:
// gain only, option: frequency only), a click on an empty spot switches a
// free band on there, a double click on a handle switches its band off, and
// a handle dragged more than 30 pixels out of the view switches its band off
// until it comes back. Every gesture is wrapped in the parameters' edit
// brackets, so automation records one edit per gesture.
//
// The curve is recomputed at most once per "Idle" message after the EQ's
// parameters changed; the display keeps no reference to the EQ, and after
// the EQ's going-away notice it keeps its last picture.

#include "audio/dsp/meqfilter.h"
#include "gui/graphics/ucolor.h"
#include "gui/views/uview.h"

#include <complex>
#include <vector>

class FViewNode;
class QebCtrlEQ;
class UBitmap;
class UDrawDevice;

class QebEqDisplay : public UView
{
    CM_DECLARE_CLASS_IDENTITY(QebEqDisplay, UView)
    CmObject* clone() const override { return nullptr; }

public:
    // Words of the element's "options" attribute.
    static constexpr int32 kNoLabels = 1;
    static constexpr int32 kNoHandles = 2;
    static constexpr int32 kNoFill = 4;
    static constexpr int32 kNoLine = 8;
    // A curve point above Nyquist: not drawn by the line.
    static constexpr float kBlank = -10000.0f;
    static constexpr int32 kTopY = 5;

    QebEqDisplay(const Veltraxon::Rect& frame, UBitmap* background, UBitmap* overlay,
                 const UPoint& backgroundOrigin, int32 bandCount, QebCtrlEQ* device, int32 options);
    QebEqDisplay(const QebEqDisplay&) = delete;
    QebEqDisplay& operator=(const QebEqDisplay&) = delete;
    ~QebEqDisplay() override;

    // The display of a GUI element "ChannelEQDisplay", "InspectorEqDisplay"
    // or "MixerPanelEqDisplay" over the EQ; null for any other element.
    static QebEqDisplay* createFromElement(QebCtrlEQ* device, FViewNode* node);
    static int32 parseOptions(const char* text);
    // Where the skin bitmaps come from: the skin's, by name, unless a test
    // installs its own (null: the skin's again). Answers the one before.
    using BitmapLookup = UBitmap* (*)(const char* name);
    static BitmapLookup setBitmapLookup(BitmapLookup lookup);

    bool draw(const Veltraxon::Rect& update) override;
    // Through an offscreen, so the curve does not flicker.
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseUp(const Veltraxon::Point& where) override;
    bool notify(FMessage& message) override;
    void update(CmObject* sender, int32 code) override;

    // Recomputes the curve and the handles from the EQ now.
    void recompute();

    // Geometry and state, for tests and the program's screen test.
    int32 getPointCount() const { return pointCount; }
    int32 getLeftMargin() const { return leftMargin; }
    int32 getRightMargin() const { return rightMargin; }
    int32 getZeroLine() const { return zeroLine; }
    int32 getOptions() const { return options; }
    const std::vector<float>& getCurve() const { return curve; }
    UPoint getHandle(int32 band) const { return handles[static_cast<std::size_t>(band)]; }
    bool isHandleShown(int32 band) const { return shown[static_cast<std::size_t>(band)]; }
    int32 getSelectedBand() const { return selectedBand; }
    QebCtrlEQ* getDevice() const { return device; }
    bool isDirty() const { return dirty; }

    int32 frequencyToX(float hz) const;
    float xToFrequency(int32 x) const;
    int32 gainToY(float normalized) const;
    int32 yToGainValue(int32 y) const;
    // The free band a click at x switches on, or -1.
    int32 findFreeBand(int32 x) const;

private:
    enum class DragMode
    {
        kNone,
        kQ,
        kGain,
        kFrequency,
        kFrequencyAndGain,
    };
    void paint(UDrawDevice& port);
    bool isBypassed() const;
    double sampleRate() const;
    std::vector<UValue*> parametersOf(QebCtrlEQ* eq) const;
    void stopWatching();
    void drag(int32 band, const Veltraxon::Point& click, bool onBracketOpen);
    // The handle of the band under the mouse pointer, so the drag goes on from it.
    void movePointerToHandle(int32 band);

    UColor lineNormal;
    UColor fillNormal;
    UColor lineBypass;
    UColor fillBypass;
    MEqFilter designer{2, 2};
    std::vector<std::complex<double>> response;
    // The parameters still alive: a device's values go before the device
    // announces its own end, and each one leaves this list as it goes.
    std::vector<UValue*> watched;
    QebCtrlEQ* device = nullptr;
    UPoint backgroundOrigin;
    UBitmap* background = nullptr;
    UBitmap* overlay = nullptr;
    UBitmap* handleBitmaps[3] = {};
    UBitmap* labelBitmaps[4] = {};
    std::vector<UPoint> handles;
    std::vector<bool> shown;
    float lowestFrequency = 20.0f;
    float highestFrequency = 20000.0f;
    float decadesPerPixel = 0.0f;
    std::vector<float> curve;
    int32 pointCount = 0;
    int32 options = 0;
    int32 zeroLine = 0;
    int32 rightMargin = 0;
    int32 leftMargin = 0;
    int32 selectedBand = -1;
    int32 bandCount = 4;
    bool dirty = false;
};
