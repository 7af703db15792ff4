#pragma once
// PQuantizeDisplay: the picture of a quantize in the quantize panel. Rulers
// of the shown bars (a pattern's own signature, else 4/4 in sixteenths), the
// magnetic band of a grid quantize, the MIDI setup's non-quantize zone and
// the grid lines. It follows the quantize through a preset pointer and
// redraws on each of its changes. Ticks are 480 to the quarter note.

#include "gui/presets/fpresetpointer.h"
#include "gui/views/uview.h"
#include "model/quantize/mgridquantize.h"

class PQuantizeDisplay : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PQuantizeDisplay, UView)

    static constexpr int32 kMaxBars = 15;
    // Standard colours of the bands and lines.
    static constexpr int32 kBarLineColor = 6;
    static constexpr int32 kTextColor = 0;
    static constexpr int32 kCellLineColor = 9;
    static constexpr int32 kGridLineColor = 18;
    static constexpr int32 kBandColor = 19;

    // The quantize is held through the pointer; null draws nothing.
    PQuantizeDisplay(const Veltraxon::Rect& frame, MMidiQuantize* quantize);
    PQuantizeDisplay(const PQuantizeDisplay& other);
    PQuantizeDisplay& operator=(const PQuantizeDisplay&) = delete;
    ~PQuantizeDisplay() override;
    CmObject* clone() const override { return new PQuantizeDisplay(*this); }

    MMidiQuantize* getQuantize() const { return quantize.get(); }
    void setQuantize(MMidiQuantize* newQuantize);

    // The signature the cells follow and the bars shown; false when the
    // quantize draws no grid (none, or a pattern of a length, numerator or
    // denominator below 1).
    struct Layout
    {
        int32 numerator = 4;
        int32 denominator = 4;
        int32 bars = 1;
        double ticksPerBar = 1920.0;
        bool gridLines = true;
    };
    static bool layoutOf(const MMidiQuantize* quantize, Layout& out);
    // The grid points from 0 up to (not at) `end`, each beyond the one before:
    // a point that does not advance ends the list, so a damaged quantize
    // cannot hold the GUI thread.
    static void gridPoints(const MMidiQuantize* quantize, double end, std::vector<double>& out);

    void update(CmObject* sender, int32 message) override;
    using UView::update;
    bool draw(const Veltraxon::Rect& update) override;

private:
    FPresetPtr<MMidiQuantize> quantize;
};
