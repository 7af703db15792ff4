#pragma once
// The context gate's chord recogniser: names the chord of a set of held
// notes from their pitch classes, first by twenty exact shapes, then
// ("Normal" only) by a triad and the pitch classes it leaves as extensions.
// Names are always exactly 15 characters. Fixed-size work, no allocation.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

struct ChordShape
{
    int32 mask;
    const char8* name;
};

struct ChordRecognizerState
{
    static constexpr int32 kNameLength = 15;
    // The result index of the triads comes after the exact shapes.
    static constexpr int32 kShapeCount = 20;
    static constexpr int32 kTriadCount = 4;

    int32 mode = 0;
    // Shape 0..19, triad 20..23, or -1.
    int32 resultIndex = -1;
    int32 root = 0;
    int32 extensions = 0;
    int32 mask = 0;
    int32 counter = 0;
    int32 savedMask = 0;
    int32 bass = -2;
    const ChordShape* shapeTable = nullptr;
    char8 text[kNameLength + 1] = {};
    int32 simpleOnly = 0;
};

namespace ChordRecognizer
{

// True with `state.text`, root, result index and extensions set when the
// held notes (velocity not 0) form a chord; the state's memory of the last
// chord is cleared first, so each call stands alone.
bool recognize(const uint8 (&velocities)[128], ChordRecognizerState& state) QUIVRA_NONBLOCKING;
// The 15-character name of a result (as `recognize` makes it).
void nameOf(int32 root, int32 resultIndex, int32 extensions,
            char8 (&out)[ChordRecognizerState::kNameLength + 1]) QUIVRA_NONBLOCKING;

} // namespace ChordRecognizer
