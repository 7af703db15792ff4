#pragma once
// Quantize settings. MMidiQuantize is the family's interface: a position in
// ticks (480 to the quarter note) snapped to a grid that restarts at the bar
// line of the bar holding it, with the bars taken from a signature track.
// MGridQuantize is the regular grid of a note value, a note type, a tuplet,
// swing and a magnetic area; every MIDI part keeps one, and the MIDI setup
// keeps the current one.
//
// Snapping modes: 0 the nearest grid point (an exact half goes to the earlier
// one), 1 the point at or before the position, 2 the first point after it.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

namespace Veltraxon
{
class ISignatureTrack;
}

class MMidiQuantize : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(MMidiQuantize, CmObject)

    // Grid line kinds.
    static constexpr int32 kOtherLine = 1;
    static constexpr int32 kBeatLine = 2;
    static constexpr int32 kBarLine = 3;

    MMidiQuantize() = default;
    MMidiQuantize(const MMidiQuantize& other) = default;
    MMidiQuantize& operator=(const MMidiQuantize& other) = default;

    virtual bool getMoveCC() const { return false; }
    // The snapped position; positions below 0 give 0. The base scans the grid
    // positions of the bar that holds the position, up to 255 of them, and
    // answers the position itself when it finds no interval.
    virtual double quantize(double position, Veltraxon::ISignatureTrack* signature, int32 mode,
                            double origin = 0.0);
    // Snaps a position and may change a length and a velocity given by
    // address (either may be null); the base snaps only.
    virtual double quantizeEvent(double position, Veltraxon::ISignatureTrack* signature, int32 mode,
                                 double origin, double* /*length*/, int32* /*velocity*/)
    {
        return quantize(position, signature, mode, origin);
    }
    // Bars one cycle of the grid spans.
    virtual int32 getNumBars() const { return 1; }
    // The offset in ticks of grid point `index` from the bar line.
    virtual double getGridPosition(int32 index) const = 0;
    // The offset and kind of grid line `index`; false when there is none.
    virtual bool getGridLine(int32 /*index*/, double& /*position*/, int32& /*kind*/) const { return false; }
    // The setting's display name.
    virtual void getDescription(Veltraxon::String& text) const = 0;
    virtual void setTemporary(bool /*state*/) {}
    virtual bool isTemporary() const { return false; }
    virtual bool isUnquantized() const { return false; }

    // A note's position on the grid, `reference` being its part's start: a
    // groove may also change the note's length and velocity (both in and
    // out); a grid leaves them as they are.
    virtual double quantizeNote(double position, Veltraxon::ISignatureTrack* signature, int32 mode,
                                double reference, double& length, int32& velocity)
    {
        return quantizeEvent(position, signature, mode, reference, &length, &velocity);
    }
    // The grid position alone, without what a groove adds.
    virtual double quantizeGrid(double position, Veltraxon::ISignatureTrack* signature, int32 mode,
                                double reference)
    {
        return quantize(position, signature, mode, reference);
    }

    // The program's current quantize (the MIDI setup's, which start-up
    // installs as the source), for the layers below the MIDI library; no
    // reference added, null without a source.
    using QuantizeSource = MMidiQuantize* (*)();
    // Answers the source installed before.
    static QuantizeSource setCurrentQuantizeSource(QuantizeSource source);
    static MMidiQuantize* getCurrentQuantize();

protected:
    // The bar that holds a position (truncated to whole ticks, as the
    // signature track is asked); false without a bar of positive length.
    static bool findBar(Veltraxon::ISignatureTrack* signature, double position, double& barStart,
                        double& barLength);
};

// The stored fields are kept as restored; every computation clamps them
// (grid 0 to 7, type 0 to 2, tuplet 1 to 127, swing and maxDiff 0 to 1), so
// a damaged setting can never stall the scan.
class MGridQuantize : public MMidiQuantize
{
    CM_DECLARE_CLASS(MGridQuantize, MMidiQuantize)

    enum Type : int16
    {
        kStraight = 0,
        kTriplet = 1,
        kDotted = 2,
    };

    MGridQuantize() = default;
    MGridQuantize(const MGridQuantize& other) = default;
    MGridQuantize& operator=(const MGridQuantize& other) = default;

    // Grid, type, swing, maxDiff and tuplet; the flags and legato do not count.
    bool isEqual(const CmObject* other) const override;
    bool operator==(const MGridQuantize& other) const { return isEqual(&other); }
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // grid, type (16-bit), swing, maxDiff (doubles), tuplet (16-bit) and, from
    // version 1 on, moveCC (a 16-bit boolean).
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    bool getMoveCC() const override { return moveCC; }
    double quantize(double position, Veltraxon::ISignatureTrack* signature, int32 mode,
                    double origin = 0.0) override;
    double getGridPosition(int32 index) const override;
    bool getGridLine(int32 index, double& position, int32& kind) const override;
    void getDescription(Veltraxon::String& text) const override;
    bool isUnquantized() const override { return unquantized; }

    // The grid step in ticks.
    double getStep() const;
    // The half-width in ticks of the magnetic area around each point; 0 off.
    double getMagneticRange() const;

    // The program's current grid quantize (the MIDI setup's, which start-up
    // installs as the source), for the layers below the MIDI library; no
    // reference added, null without a source or a grid quantize.
    using CurrentSource = MGridQuantize* (*)();
    // Answers the source installed before.
    static CurrentSource setCurrentSource(CurrentSource source);
    static MGridQuantize* getCurrent();

    int16 getGrid() const { return grid; }
    void setGrid(int16 value) { grid = value; }
    int16 getType() const { return type; }
    void setType(int16 value) { type = value; }
    double getSwing() const { return swing; }
    void setSwing(double value) { swing = value; }
    double getMaxDiff() const { return maxDiff; }
    void setMaxDiff(double value) { maxDiff = value; }
    int16 getTuplet() const { return tuplet; }
    void setTuplet(int16 value) { tuplet = value; }
    void setMoveCC(bool state) { moveCC = state; }
    void setUnquantized(bool state) { unquantized = state; }
    int32 getLegato() const { return legato; }
    void setLegato(int32 value) { legato = value; }

private:
    // The fields as computations use them.
    int16 usedGrid() const;
    int16 usedType() const;
    int16 usedTuplet() const;
    double usedSwing() const;
    double usedMaxDiff() const;
    // What swing adds to an odd grid point.
    double swingShift() const;

    int16 grid = 4;
    int16 type = kStraight;
    double swing = 0.0;
    double maxDiff = 0.0;
    int16 tuplet = 1;
    bool moveCC = false;
    bool unquantized = false;
    int32 legato = 50;
};
