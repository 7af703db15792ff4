/*
 * Declares the mark store that the pitch analysis writes and its user reads. CPitchMarksIf is the
 * surface callers hold, obtained from and handed back to its two static functions; CPitchMarks
 * implements it on a raw array with a record count. Marks are addressed by index, and a mark's
 * place in the array is also its place in time, so code that appends has to supply positions that
 * do not go backwards.
 */
#pragma once
// The pitch-mark list: a growable array of mark records in ascending
// position, read in place by its user. Appends grow the storage by exactly
// one record when it is full; the one user reserves 8192 records up front.

#include "audio/dsp/pitch/pitchresult.h"

#include <cstdint>

struct PitchMarkData
{
    int32_t position;
    float level;
    float onsetStrength;
    float harmonicity;
    float pitchChange;
    float period;
};

// The slot order is the interface's.
class CPitchMarksIf
{
public:
    // Lists are handed out and taken back as the interface type, so deleting through it has to
    // reach the derived destructor.
    virtual ~CPitchMarksIf() = default;
    virtual int32_t reset() = 0;
    virtual int32_t keepLast(int32_t count) = 0;
    virtual int32_t init(int32_t capacity) = 0;
    // Fetch the pointer again after adding marks: growing the storage may move the array.
    virtual int32_t getMarks(PitchMarkData** marks) = 0;
    virtual int32_t getNumMarks() = 0;
    virtual int32_t setMarks(const PitchMarkData* marks, int32_t count) = 0;
    // The argument order differs from the record, which holds level and onsetStrength before
    // harmonicity. All are floats, so a swapped pair still compiles.
    virtual int32_t addMark(int32_t position, float harmonicity, float level, float onsetStrength,
                            float pitchChange) = 0;
    virtual int32_t addMarkWithPeriod(int32_t position, float harmonicity, float level, float onsetStrength,
                                      float pitchChange, float period) = 0;
    virtual int32_t removeLast() = 0;
    virtual int32_t getLastPosition() = 0;
    virtual int32_t getPosition(int32_t index) = 0;
    virtual int32_t getDistanceToNext(int32_t index) = 0;
    virtual int32_t getPeriod(int32_t index) = 0;
    virtual float getOnsetStrength(int32_t index) = 0;
    virtual float getLevel(int32_t index) = 0;
    virtual float getHarmonicity(int32_t index) = 0;
    virtual float getPitchChange(int32_t index) = 0;
    virtual int32_t findNearest(int32_t start, int32_t position) = 0;
    virtual int32_t advance(int32_t& index, int32_t distance) = 0;

    static int32_t CreateInstance(CPitchMarksIf*& marks);
    // A null list is accepted.
    static int32_t DestroyInstance(CPitchMarksIf* marks);
};

class CPitchMarks final : public CPitchMarksIf
{
public:
    CPitchMarks() = default;
    ~CPitchMarks() override;
    // A member-wise copy would leave two lists holding the same storage pointer.
    CPitchMarks(const CPitchMarks&) = delete;
    CPitchMarks& operator=(const CPitchMarks&) = delete;

    int32_t reset() override;
    // The parameter hides the member of the same name, here and in setMarks; the definitions need
    // this->count to reach the stored count.
    int32_t keepLast(int32_t count) override;
    int32_t init(int32_t capacity) override;
    int32_t getMarks(PitchMarkData** marks) override;
    int32_t getNumMarks() override { return count; }
    int32_t setMarks(const PitchMarkData* marks, int32_t count) override;
    int32_t addMark(int32_t position, float harmonicity, float level, float onsetStrength,
                    float pitchChange) override;
    int32_t addMarkWithPeriod(int32_t position, float harmonicity, float level, float onsetStrength,
                              float pitchChange, float period) override;
    int32_t removeLast() override;
    int32_t getLastPosition() override;
    int32_t getPosition(int32_t index) override;
    int32_t getDistanceToNext(int32_t index) override;
    int32_t getPeriod(int32_t index) override;
    float getOnsetStrength(int32_t index) override;
    float getLevel(int32_t index) override;
    float getHarmonicity(int32_t index) override;
    float getPitchChange(int32_t index) override;
    int32_t findNearest(int32_t start, int32_t position) override;
    int32_t advance(int32_t& index, int32_t distance) override;

    int32_t getCapacity() const { return capacity; }

private:
    // An empty list rejects index 0 too, since count is 0.
    bool inRange(int32_t index) const { return index >= 0 && index < count; }

    int32_t capacity = 0;
    int32_t count = 0;
    PitchMarkData* storage = nullptr;
    int32_t allocated = 0;
};
