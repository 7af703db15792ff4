#pragma once
// Notes that carry harmony instead of sound: a chord symbol (MChordEvent) and
// a scale with its root (MScaleEvent). Neither ever sounds.
//
// The scale processor knows the program's table of scales, each a 32-bit mask
// whose bit k says that pitch class k above the root belongs to the scale
// (only bits 0-11 count for membership; whole masks tell rows apart). It moves
// notes into a scale, preferring the direction its table gives for each
// interval, and prepares a map from the notes of one scale onto another.

#include "midi/model/mmidievent.h"

class MChordEvent : public MMidiNote
{
    CM_DECLARE_CLASS(MChordEvent, MMidiNote)

    MChordEvent() = default;
    MChordEvent(const MChordEvent& other) = default;

    // The note's form and the chord byte; the project file keeps only the
    // note's keys.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool isAudible() const override { return false; }
    const char16* getTypeName() const override;
    int32 getStatus() override { return 0x70; }

    uint8 getChordData() const { return chordData; }
    void setChordData(uint8 value) { chordData = value; }

private:
    uint8 chordData = 0;
};

class MScaleEvent : public MMidiNote
{
    CM_DECLARE_CLASS(MScaleEvent, MMidiNote)

    // Root 0, mask 0.
    MScaleEvent() = default;
    // The root and the mask of a row of the scale table.
    MScaleEvent(int32 root, int32 scaleIndex);
    MScaleEvent(const MScaleEvent& other) = default;

    // The event part of MMidiEvent (no length, offsets or note-off velocity),
    // then root and mask.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // The note's keys, then "ScaleRoot" and "ScaleMask" (signed), always.
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool isAudible() const override { return false; }
    // The name of the first row with exactly this mask; empty when none has.
    const char16* getTypeName() const override;
    int32 getStatus() override { return 0x16; }

    int32 getScaleRoot() const { return scaleRoot; }
    void setScaleRoot(int32 value) { scaleRoot = value; }
    uint32 getScaleMask() const { return scaleMask; }
    void setScaleMask(uint32 value) { scaleMask = value; }

private:
    int32 scaleRoot = 0;
    uint32 scaleMask = 0;
};

// What the editors and the MIDI effects ask of a scale processor, in slot order.
class IMidiScaleProcessor
{
public:
    // The note moved into the scale above the root; not clamped.
    virtual int32 correctNote(int32 scaleIndex, int32 note, int32 root) = 0;
    // The prepared map's entry for a note 0-127.
    virtual int32 mapNote(int32 scaleIndex, int32 note) = 0;
    virtual int32 isInScale(int32 scaleIndex, int32 note, int32 root) = 0;
    // The rows before "No Scale".
    virtual int32 getScaleCount() = 0;
    // The first row whose translated name is the text; -1 when none.
    virtual int32 getScaleIndex(const char16* name) = 0;
    // "No Scale" outside the scales.
    virtual const char16* getScaleName(int32 index) = 0;

protected:
    ~IMidiScaleProcessor() = default;
};

class MScaleProcessor : public IMidiScaleProcessor
{
public:
    // The row that stands for no scale; every note is in it.
    static constexpr int32 kNoScale = 27;

    MScaleProcessor();
    MScaleProcessor(const MScaleProcessor& other) = default;
    MScaleProcessor& operator=(const MScaleProcessor& other) = default;
    virtual ~MScaleProcessor() = default;

    int32 correctNote(int32 scaleIndex, int32 note, int32 root) override;
    int32 mapNote(int32 scaleIndex, int32 note) override;
    int32 isInScale(int32 scaleIndex, int32 note, int32 root) override;
    int32 getScaleCount() override;
    int32 getScaleIndex(const char16* name) override;
    const char16* getScaleName(int32 index) override;

    // The nearest note of the scale (its 12-bit mask laid on the root); of two
    // as near, the lower one.
    int32 quantize(int32 scaleIndex, int32 note, int32 root) const;

    // Fills the map: each note corrected to the source scale, then, unless
    // the target is "No Scale", the pitch classes of the source laid onto the
    // target's (its root moved by `shift`).
    void prepareNoteMap(int32 sourceScale, int32 sourceRoot, int32 targetRoot, int32 targetScale,
                        int32 shift);

    // The mask of a row 0-27; the "No Scale" mask outside.
    static uint32 getScaleMask(int32 index);
    // The untranslated name of a row 0-27; "No Scale" outside.
    static const char16* getScaleKey(int32 index);

private:
    int32 noteMap[128];
};
