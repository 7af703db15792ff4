#pragma once
// How a waveform is drawn: a pen (the waveform's colour and width) with the
// colours, pens, zoom and look flags of the grid, the density shading and
// the sample view. PAudioImage's drawing operations take one; every view
// that shows audio builds one from its zoom and flags.

#include "gui/graphics/upen.h"

// Answers the gain of pixel x (a fade or volume curve laid over the view).
class WaveformGainCurve
{
public:
    virtual ~WaveformGainCurve() = default;
    virtual float getGain(int32 x) const = 0;
};

class WaveformDrawStyle : public UPen
{
    CM_DECLARE_CLASS_NO_RECORD(WaveformDrawStyle, UPen)

    enum Flags : int32
    {
        kZeroLines = 0x1,
        kLevelLines = 0x2,
        kSeparators = 0x4,
        kMarkSamples = 0x8,
        kOutline = 0x10,
        kFilledOutline = 0x20, // with kOutline
        kSmoothSamples = 0x40, // when "Interpolate Audio Images" is on
        kDensity = 0x80,
        kDensityOnly = 0x100,
    };

    WaveformDrawStyle() = default;
    WaveformDrawStyle(double verticalZoom, int32 styleFlags)
        : verticalZoom(verticalZoom), styleFlags(styleFlags)
    {
    }
    WaveformDrawStyle(const WaveformDrawStyle& other) = default;
    WaveformDrawStyle& operator=(const WaveformDrawStyle& other) = default;

    bool has(int32 flag) const { return (styleFlags & flag) != 0; }
    float gainAt(int32 x) const { return gainCurve ? gainCurve->getGain(x) : 1.0f; }

    UColor zeroLineColor;
    UColor densityColor;
    int32 levelLinePen = 7;
    int32 separatorPen = 0;
    int32 samplePen = 18;
    double verticalZoom = 1.0;                    // 1.0: full scale fills half a row
    int32 verticalOffset = 0;                     // pixels added to every zero line
    const WaveformGainCurve* gainCurve = nullptr; // not owned; null for gain 1
    int32 styleFlags = 0;
};
