#pragma once
// PGridDefinition, the musical grid of one audio clip: where the bars and beats
// of a recording lie in its audio, so that the clip can follow the project
// tempo. It answers the tempo and signature track interfaces, so that a clip's
// musical time domain converts through it as through a tempo track.
//
// The grid holds a base tempo, a signature, its length in beats, an upbeat
// (`offset`, the seconds before the first downbeat, played at `offsetTempo`),
// per-bar tempo marks (a bar's tempo as a scaling of the base tempo, in force
// until the next mark) and variation marks (single grid lines displaced from
// where the tempo map puts them, in quarter notes at that line's tempo).
//
// Grid positions are (index, level) pairs: level 0 counts bars, level L from 1
// to 7 counts notes of 1/2^L. Levels 0 to 2 lie on the tempo map unless a mark
// moves them; a finer line without a mark lies on the straight line between its
// coarser neighbours, pulled towards a marked neighbour within one unit.
//
// Ticks are 480 to the quarter note; seconds count from the first downbeat;
// tempi are quarter notes per minute in single precision and never below 1.0.
// The start time of every run of bars of equal tempo is cached, so that a
// conversion costs the same at bar 500 as at bar 1, and so are the times of
// the finest lines, a whole note of them at a time as conversions reach
// them, so that a conversion is a lookup like the tempo track's rather than
// a walk down the levels; every change of the tempo, the signature or the
// marks drops both.
//
// Setters only mark what they changed (`changeFlags`, `fileDirty`); whoever
// changes a grid tells its dependents afterwards (`changed` with 1), and the
// clip that follows it applies the flags and clears them.

#include "base/object/cmobject.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"

#include <vector>

class AudioFile;
class MRoot;
class PRhythmInfo;

class PGridDefinition : public CmObject, public Veltraxon::ITempoTrack, public Veltraxon::ISignatureTrack
{
    CM_DECLARE_CLASS(PGridDefinition, CmObject)

    // `changeFlags` bits: what changed since the owner last applied the grid.
    enum ChangeFlags : int32
    {
        kTempoChanged = 1,
        kTempoMarksChanged = 2,
        kSignatureChanged = 4,
        kBeatsChanged = 8,
        kVariationsChanged = 16,
        kOffsetChanged = 32,
        kAllChanged = 63,
    };

    // Ticks of a quarter note.
    static constexpr double kTicksPerQuarter = 480.0;
    // The finest grid level, a 1/128 note.
    static constexpr int32 kFinestLevel = 7;
    // The clip's quantize kind without grid lines (the level past the finest).
    static constexpr int32 kNoGrid = 8;

    struct TempoMark
    {
        // Bar from the first downbeat, 0 being the first.
        int32 bar = 0;
        // The bar's tempo divided by the base tempo.
        double tempoScaling = 1.0;
    };

    struct VariationMark
    {
        // The grid line's position in ticks from the first downbeat.
        double ppqSource = 0.0;
        // How far the line lies from its tempo-map place, in quarter notes at
        // that place's tempo; positive is later.
        double beatOffset = 0.0;
    };

    PGridDefinition() = default;
    // Tempo (at least 1.0), signature and beats of the rhythm information,
    // marked as changed and not yet in the file.
    explicit PGridDefinition(const PRhythmInfo& rhythm);
    PGridDefinition(const PGridDefinition& other);
    PGridDefinition& operator=(const PGridDefinition&) = delete;
    ~PGridDefinition() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Stored forms (pgriddefinitionstorage.cpp). Values read are
    // validated: a signature below 1/1 (or a denominator above 1920) is not
    // taken, tempi are raised to 1.0, marks are sorted and duplicates dropped.
    bool storeAttributes(FAttributes& list) override;
    // False when one of the six single keys is missing (the marks are then
    // left empty) or a mark's sub-list lacks a key.
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    bool isEqual(const CmObject* other) const override;

    // The file's rhythm information, upbeat and marks; false, changing nothing,
    // when the file has no rhythm information (with `forced`, one is guessed).
    bool readFromFile(AudioFile* file, bool forced);
    // The grid as the file's musical attributes. Without `commit` and without
    // `fileDirty` nothing is touched; with `commit` the file writes its
    // attributes out, and a failure keeps `fileDirty`.
    bool writeToFile(AudioFile* file, bool commit);
    // The grid of the project's tempo and signature tracks over a span of its
    // timeline (seconds); answers the grid level whose lines were placed.
    int32 defineFromProject(MRoot* root, double start, double length);

    // ----- Veltraxon::ITempoTrack
    float getTempo(double /*ppq*/) override { return 1.0f; }
    float getTempoAtTime(double /*seconds*/) override { return 1.0f; }
    double secondsToPpq(double seconds) override;
    double ppqToSeconds(double ppq) override;
    void setRehearsalTempo(float bpm) override { setTempo(bpm); }
    float getRehearsalTempo() override { return tempo; }
    void setRehearsalMode(bool /*on*/) override {}
    bool isRehearsalMode() override { return false; }
    bool isChangePending() override { return hasChanges(); }

    // ----- Veltraxon::ISignatureTrack: one signature from tick 0, bars counted
    // from the first downbeat.
    bool getBarInfo32(double /*position*/, Veltraxon::BarBeatPosition32& /*info*/) override { return false; }
    double barToPpq32(int32 /*bar*/, int32 /*beat*/, double /*tick*/) override { return 0.0; }
    int32 setSignature32(int32 /*position*/, int16 /*numerator*/, int16 /*denominator*/) override
    {
        return 0;
    }
    int64 snapToBar32(int32 /*position*/, int32 /*mode*/, int32 /*threshold*/) override { return 0; }
    bool getBarInfo(double position, Veltraxon::BarBeatPosition& info) override;
    double barToPpq(int64 bar, int32 beat, double tick) override;
    int32 setSignature(int64 /*position*/, int16 /*numerator*/, int16 /*denominator*/) override { return 0; }
    int64 snapToBar(int64 /*position*/, int32 /*mode*/, int32 /*threshold*/) override { return 0; }
    bool isChangePending64() override { return hasChanges(); }

    // ----- Values
    float getTempo() const { return tempo; }
    // Raised to 1.0.
    void setTempo(float value);
    void getSignature(int32& numerator, int32& denominator) const;
    // Ignored for a denominator of 0 (or any signature that makes no bar).
    void setSignature(int32 numerator, int32 denominator);
    int32 getBeats() const { return beats; }
    // Ignored unless above 0.
    void setBeats(int32 count);
    double getOffset() const { return offset; }
    void setOffset(double seconds);
    float getOffsetTempo() const { return offsetTempo; }
    // Added to the conversions' results while the owner converts.
    void setOrigin(double seconds, double ppq);
    bool hasChanges() const { return changeFlags != 0; }
    int32 getChangeFlags() const { return changeFlags; }
    void setChangeFlags(int32 flags) { changeFlags = flags; }
    void clearChangeFlags() { changeFlags = 0; }
    // Adds change bits; every change also leaves the file behind.
    void markChanged(int32 flags)
    {
        changeFlags |= flags;
        fileDirty = true;
        if (flags & (kTempoChanged | kTempoMarksChanged | kSignatureChanged | kVariationsChanged))
            lineBlocks.clear();
    }
    bool isFileDirty() const { return fileDirty; }
    const std::vector<TempoMark>& getTempoMarks() const { return tempoMarks; }
    const std::vector<VariationMark>& getVariations() const { return variations; }

    // ----- Levels
    // 1920 / 2^level for levels 0 to 7, else 0.
    static double ticksOfLevel(int32 level);
    // Level 0: ticks of a bar; level L: of a 1/2^L note.
    double ticksPerUnit(int32 level) const;
    int64 ticksToIndex(double ticks, int32 level) const;
    // The units the grid spans at a level.
    int64 unitCount(int32 level) const;
    // Swing shifts the odd lines of the quantize kinds 1 to 7.
    static bool swingApplies(int32 kind) { return kind >= 1 && kind <= kFinestLevel; }

    // ----- Editing
    // True when a mark stands at the bar; `out` is the bar's tempo either way.
    bool tempoAtBar(int32 bar, float& out) const;
    // Seconds of a position by the tempo map alone, and the seconds per
    // quarter note there.
    void tempoTime(int64 index, int32 level, double& seconds, double& secondsPerQuarter) const;
    bool positionToTime(int64 index, int32 level, double& seconds) const;
    // Index into the variation marks, or -1.
    int32 findVariation(int64 index, int32 level) const;
    // The nearest mark within one unit before (after) the position: its ticks
    // and its position at the coarsest level it lies on; -1.0 and (-1, -1)
    // when none.
    double previousVariation(int64 index, int32 level, int64& markIndex, int32& markLevel) const;
    double nextVariation(int64 index, int32 level, int64& markIndex, int32& markLevel) const;
    bool hasVariationAtPpq(double ticks) const;
    // Inserts or changes the position's mark; an offset of 0 removes it.
    bool setVariation(int64 index, int32 level, double beatOffset);
    bool removeVariation(int64 index, int32 level);
    // A mark that keeps the position where it is now.
    void pinPosition(int64 index, int32 level);
    // Moves a grid line to a time, pinning unmarked neighbours first.
    bool setPositionTime(int64 index, int32 level, double seconds, bool& pinnedBefore, bool& pinnedAfter);
    // The same displacement for every following position a whole note apart.
    bool setPositionTimeRepeated(int64 index, int32 level, double seconds);
    void setTempoAtBar(int32 bar, float value);
    // Takes the bar's own tempo mark away, so that it follows the bars before
    // again; false when none stands there.
    bool removeTempoAtBar(int32 bar);
    // A new base tempo under which the bars from `fromBar` keep their tempi.
    void setTempoKeepingMarks(float newTempo, int32 fromBar);
    float averageTempo() const;
    // No marks and no upbeat.
    bool isPlain() const;
    void clear();
    void lengthToBarsBeats(double sampleRate, int64 frames, int32& bars, int32& beats) const;

    // The clip that follows this grid becomes a dependent; one at a time.
    void attach(CmObject* clip);
    void detach(CmObject* clip);
    CmObject* getAttached() const { return attached; }

private:
    friend class PGridDefinitionStorage;

    // A run of bars of one tempo, from `bar` on.
    struct TempoRun
    {
        int64 bar = 0;
        double startSeconds = 0.0;
        double secondsPerQuarter = 0.5;
        float tempo = 120.0f;
    };

    struct LineMemo;

    void tempoMapChanged()
    {
        runsValid = false;
        lineBlocks.clear();
    }
    // positionToTime, taking and keeping the times of a block's lines in
    // `memo` (none for a single position).
    double lineTime(int64 index, int32 level, LineMemo* memo) const;
    // An unmarked odd line of a level finer than the quarters: between its
    // coarser neighbours, pulled towards a marked neighbour.
    double oddLineTime(int64 index, int32 level, LineMemo* memo) const;
    // The seconds of a finest line, from its block (kept or filled now).
    double finestLineTime(int64 index) const
    {
        const auto block = static_cast<uint64>(index) >> kFinestLevel;
        if (block < lineBlocks.size() && !lineBlocks[block].empty())
            return lineBlocks[block][static_cast<size_t>(index) & ((size_t(1) << kFinestLevel) - 1)];
        return fillLineBlock(index);
    }
    double fillLineBlock(int64 index) const;
    const std::vector<TempoRun>& tempoRuns() const;
    // Seconds from the first downbeat to the start of a bar (0 for bar 0 and before).
    double barStartSeconds(int64 bar) const;
    // The tempo of a bar as tempoAtBar answers it, without the flag.
    float barTempo(int64 bar) const;
    // The position of a mark at the coarsest level from `level` on that it
    // lies on; false past the finest level.
    bool markPosition(double ppq, int32 level, int64& markIndex, int32& markLevel) const;
    int32 insertVariation(const VariationMark& mark);
    // The validation every stored value passes.
    void validate();

    float tempo = 120.0f;
    int32 beats = 4;
    float offsetTempo = 120.0f;
    std::vector<VariationMark> variations;
    std::vector<TempoMark> tempoMarks;
    double offset = 0.0;
    double originSeconds = 0.0;
    double originPpq = 0.0;
    double barLength = 1.0;
    mutable int32 variationCursor = 0;
    int32 sigNom = 4;
    int32 sigDenom = 4;
    int32 changeFlags = 0;
    bool fileDirty = false;

    CmObject* attached = nullptr;
    mutable std::vector<TempoRun> runs;
    mutable bool runsValid = false;
    // Seconds of the finest lines by whole notes, empty where none was asked.
    mutable std::vector<std::vector<double>> lineBlocks;
};
