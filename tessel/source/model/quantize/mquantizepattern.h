#pragma once
// MQuantizePattern, the groove quantize: a grid taken from played material.
// It keeps the positions of one cycle of one or more bars (ticks from the
// cycle start, sorted), each with the velocity and length of the note that
// was there. Snapping moves a position onto the nearest recorded position of
// the cycle; applying the groove to a note also blends the note's velocity
// and length towards the recorded ones, by the groove options of the MIDI
// setup.
//
// Points are added in ascending order: the positions stay sorted on every
// insertion, while velocities and lengths are appended, so only ascending
// additions keep the three arrays parallel. A missing velocity or length
// reads 0.

#include "model/quantize/mgridquantize.h"

#include "base/strings/fstring.h"

#include <vector>

class MQuantizePattern : public MMidiQuantize
{
    CM_DECLARE_CLASS(MQuantizePattern, MMidiQuantize)

    // The groove options of the MIDI setup (ticks and percent).
    struct GrooveOptions
    {
        int32 preQuantize = 0; // 0 off, 1 to 10 the grids "32T" to "2"
        bool origPosition = false;
        int32 maxMove = 0;
        int32 positionAmount = 100;
        int32 lengthAmount = 0;
        int32 velocityAmount = 0;
    };
    // Fills the options; start-up installs the MIDI setup's.
    using GrooveOptionsSource = void (*)(GrooveOptions& options);
    // Answers the source installed before.
    static GrooveOptionsSource setGrooveOptionsSource(GrooveOptionsSource source);
    // The installed source's options, or the defaults.
    static GrooveOptions getGrooveOptions();

    MQuantizePattern() = default;
    // Every field but the temporary flag, which a copy clears.
    MQuantizePattern(const MQuantizePattern& other);
    MQuantizePattern& operator=(const MQuantizePattern& other);

    // Positions, velocities, lengths, signature, bars, length, offsets, tempo
    // and text; moveCC and the temporary flag do not count.
    bool isEqual(const CmObject* other) const override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // A damaged count stops the load at the first short read: the pattern
    // keeps what it read and the load fails.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    bool getMoveCC() const override { return moveCC; }
    // The origin anchors the pattern: cycles start at the bar line of the bar
    // that holds the origin. Modes 0 and 1 snap to the nearest position of the
    // cycle, mode 2 to the one after it.
    double quantize(double position, Veltraxon::ISignatureTrack* signature, int32 mode,
                    double origin = 0.0) override;
    // Applies the groove with the MIDI setup's options; the mode is not used.
    double quantizeEvent(double position, Veltraxon::ISignatureTrack* signature, int32 mode, double origin,
                         double* length, int32* velocity) override;
    double quantizeEvent(double position, Veltraxon::ISignatureTrack* signature, double origin, double* length,
                         int32* velocity, const GrooveOptions& options);
    int32 getNumBars() const override { return numBars; }
    double getGridPosition(int32 index) const override;
    bool getGridLine(int32 index, double& position, int32& kind) const override;
    void getDescription(Veltraxon::String& description) const override { description.assign(text); }
    void setTemporary(bool state) override { temporary = state; }
    bool isTemporary() const override { return temporary; }

    // A position with the velocity factor × 128 (truncated) and the length.
    void addPoint(double position, double velocityFactor, double noteLength);
    // A position alone (an audio hit point); its velocity and length read 0.
    void addPosition(double position);
    // The index of the position nearest to an offset (the earlier one on a
    // tie); the count when every position lies at or before it.
    int32 findNearestIndex(double offset) const;

    int32 count() const { return static_cast<int32>(positions.size()); }
    double getPosition(int32 index) const;
    double getLength(int32 index) const;
    int16 getVelocity(int32 index) const;

    double getPatternLength() const { return length; }
    void setPatternLength(double value) { length = value; }
    double getOriginalTempo() const { return originalTempo; }
    void setOriginalTempo(double value) { originalTempo = value; }
    double getStartOffset() const { return startOffset; }
    void setStartOffset(double value) { startOffset = value; }
    double getPpqOffset() const { return ppqOffset; }
    void setPpqOffset(double value) { ppqOffset = value; }
    int32 getNumerator() const { return numerator; }
    void setNumerator(int32 value) { numerator = value; }
    int32 getDenominator() const { return denominator; }
    void setDenominator(int32 value) { denominator = value; }
    void setNumBars(int32 value) { numBars = value; }
    void setMoveCC(bool state) { moveCC = state; }
    const FString& getText() const { return text; }
    void setText(const char16* value) { text.assign(value ? value : u""); }

    // The cycle's bar length, numerator × 1920 ÷ denominator (integers), at
    // least one tick.
    int64 getBarLength() const;

private:
    void insertPosition(double position);
    void copyFields(const MQuantizePattern& other);

    double length = 1920.0;
    double originalTempo = 120.0;
    double startOffset = 0.0;
    double ppqOffset = 0.0;
    int32 numerator = 4;
    int32 denominator = 4;
    int32 numBars = 1;
    bool moveCC = false;
    FString text;
    std::vector<double> positions;
    std::vector<double> lengths;
    std::vector<int16> velocities;
    bool temporary = false;
};
