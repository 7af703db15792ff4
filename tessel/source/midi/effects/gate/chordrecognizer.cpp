/*
 * Names the chord formed by the sounding keys. recognize folds the 128 keys into a 12-bit mask of
 * pitch classes, turns it so that the lowest note is bit 0, and looks for an exact shape in every
 * rotation. If none fits, it looks for a triad inside the mask and treats the remaining notes as
 * extensions. Table positions link the two methods: the resultIndex that recognize stores counts
 * the shapes first and the triads after them, and nameOf turns it back into text.
 */
#include "midi/effects/gate/chordrecognizer.h"

#include <bit>
#include <initializer_list>

namespace
{

// One bit per semitone step: {0, 4, 7} gives 1 + 16 + 128 = 145.
constexpr int32 chordBits(std::initializer_list<int32> classes)
{
    int32 mask = 0;
    for (int32 c : classes)
        mask |= 1 << c;
    return mask;
}

const ChordShape kChordShapes[ChordRecognizerState::kShapeCount] = {
    {chordBits({0, 4, 7}), " Major "},       {chordBits({0, 3, 7}), "Minor"},
    {chordBits({0, 4, 6}), " b5  "},         {chordBits({0, 3, 6}), "dim "},
    {chordBits({0, 4, 8}), " #5 "},          {chordBits({0, 5, 7}), " sus 4"},
    {chordBits({0, 5, 7, 10}), " 7 sus4  "}, {chordBits({0, 4, 7, 10}), " 7 "},
    {chordBits({0, 4, 7, 11}), " maj7 "},    {chordBits({0, 3, 7, 10}), " m 7"},
    {chordBits({0, 3, 6, 10}), " m 7/b5"},   {chordBits({0, 2, 4, 7, 10}), " 7/9 "},
    {chordBits({0, 1, 4, 7, 10}), " 7/b9 "}, {chordBits({0, 3, 4, 7, 10}), " 7/#9 "},
    {chordBits({0, 3, 6, 9}), " 0 7"},       {chordBits({0, 4, 7, 9}), " 6 "},
    {chordBits({0, 3, 7, 9}), " m6 "},       {chordBits({0, 2, 4, 7, 9}), " 6/9 "},
    {chordBits({0, 5, 7, 11}), " maj7/4 "},  {chordBits({0, 4, 6, 10}), " 7/#11 "},
};

// The order matters. With the major row first, no other triad is picked where steps 0, 4 and 7 are
// all present, so steps 4 and 7 do not turn up as extensions, for which kChordExtensions has no
// text.
const ChordShape kChordTriads[ChordRecognizerState::kTriadCount] = {
    {chordBits({0, 4, 7}), " "},
    {chordBits({0, 3, 7}), " m"},
    {chordBits({0, 4, 8}), " #5 "},
    {chordBits({0, 4, 6}), " b5 "},
};

// Position of the {0, 3, 7} row above; it has to move with that row.
constexpr int32 kChordMinorTriad = 1;

struct ChordExtension
{
    int32 bit;
    const char8* text;
};

// Listed in the order in which a name shows them, not by bit.
const ChordExtension kChordExtensions[] = {{10, "7"}, {11, "maj7"}, {9, "6"},   {1, "b9"}, {2, "9"},
                                           {3, "#9"}, {5, "11"},    {6, "#11"}, {8, "b13"}};

const char8* const kChordRootNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ",
                                          "F#", "G ", "G#", "A ", "A#", "B "};

// Turns the 12 bits in a circle: bit 2 rotated by 10 lands on bit 0. A turn by 12 leaves the mask
// as it is.
constexpr int32 chordRotateLeft(int32 mask, int32 by)
{
    by %= 12;
    return ((mask << by) | (mask >> (12 - by))) & 0xFFF;
}

// Appends within the 15 characters.
void chordAppend(char8 (&out)[ChordRecognizerState::kNameLength + 1], int32& length,
                 const char8* text) QUIVRA_NONBLOCKING
{
    for (; *text && length < ChordRecognizerState::kNameLength; ++text)
        out[length++] = *text;
}

} // namespace

// Fills out to exactly kNameLength characters plus a terminator, cutting or padding with spaces. A
// resultIndex of -1 gives the root name alone.
void ChordRecognizer::nameOf(int32 root, int32 resultIndex, int32 extensions,
                             char8 (&out)[ChordRecognizerState::kNameLength + 1]) QUIVRA_NONBLOCKING
{
    int32 length = 0;
    // The double modulo takes negative roots as well: -1 becomes 11, "B ".
    chordAppend(out, length, kChordRootNames[((root % 12) + 12) % 12]);
    if (resultIndex >= 0 && resultIndex < ChordRecognizerState::kShapeCount)
        chordAppend(out, length, kChordShapes[resultIndex].name);
    else if (resultIndex >= ChordRecognizerState::kShapeCount &&
             resultIndex < ChordRecognizerState::kShapeCount + ChordRecognizerState::kTriadCount)
    {
        chordAppend(out, length, kChordTriads[resultIndex - ChordRecognizerState::kShapeCount].name);
        // Built whole before the cut, so that the final "/" is found even in
        // a name longer than 15 characters.
        char8 whole[64] = {};
        // Bits 10 and 2 build "7/9/", and the last slash then becomes a space. All the texts
        // together with their slashes take 28 characters, so the buffer holds them.
        int32 used = 0;
        for (const ChordExtension& extension : kChordExtensions)
        {
            if (!(extensions & (1 << extension.bit))) continue;
            for (const char8* c = extension.text; *c && used < 62; ++c)
                whole[used++] = *c;
            whole[used++] = '/';
        }
        if (used > 0) whole[used - 1] = ' ';
        whole[used] = 0;
        chordAppend(out, length, whole);
    }
    while (length < ChordRecognizerState::kNameLength)
        out[length++] = ' ';
    out[ChordRecognizerState::kNameLength] = 0;
}

// On a false return resultIndex is -1, but root and text still hold what they had before the call.
bool ChordRecognizer::recognize(const uint8 (&velocities)[128],
                                ChordRecognizerState& state) QUIVRA_NONBLOCKING
{
    state.resultIndex = -1;
    state.extensions = 0;
    state.savedMask = 0;
    state.counter = 0;
    state.bass = -2;
    state.mask = 0;
    state.shapeTable = kChordShapes;
    for (int32 n = 0; n < 128; ++n)
    {
        if (velocities[n] == 0) continue;
        // Keys are scanned upwards, so the first one sounding is the bass.
        if (state.bass < 0) state.bass = n % 12;
        state.mask |= 1 << (n % 12);
    }
    // Counts pitch classes, not keys: C, E and another C make two and are refused.
    if (state.bass < 0 || std::popcount(static_cast<uint32>(state.mask)) < 3) return false;
    // Bit 0 is the bass.
    const int32 relative = chordRotateLeft(state.mask, 12 - state.bass);
    state.savedMask = relative;
    // Turning left by r brings step 12 - r to bit 0, which makes it the root's distance from the
    // bass. E, G, C has bass 4 and steps {0, 3, 8}; r = 4 gives {0, 4, 7}, the offset is 8, and (4
    // + 8) % 12 = 0 is C.
    auto offsetOf = [](int32 r) { return r == 0 ? 0 : 12 - r; };
    // With rotation as the outer loop, a reading that has the bass as root wins: C, E, G, A is a 6
    // chord over C but an m 7 over A.
    for (int32 r = 0; r <= 12; ++r)
    {
        const int32 rotated = chordRotateLeft(relative, r);
        for (int32 s = 0; s < ChordRecognizerState::kShapeCount; ++s)
            if (rotated == kChordShapes[s].mask)
            {
                state.resultIndex = s;
                state.root = (state.bass + offsetOf(r)) % 12;
                nameOf(state.root, s, 0, state.text);
                return true;
            }
    }
    if (state.simpleOnly == 1) return false;
    state.shapeTable = kChordTriads;
    int32 triad = -1;
    int32 rotation = 0;
    // Triads on the bass are tried first. In the search after it the table order comes before the
    // rotation, so a major triad on any root beats a minor one.
    for (int32 t = 0; t < ChordRecognizerState::kTriadCount && triad < 0; ++t)
        if ((relative & kChordTriads[t].mask) == kChordTriads[t].mask) triad = t;
    for (int32 t = 0; t < ChordRecognizerState::kTriadCount && triad < 0; ++t)
        for (int32 r = 0; r <= 12 && triad < 0; ++r)
        {
            const int32 rotated = chordRotateLeft(relative, r);
            if ((rotated & kChordTriads[t].mask) == kChordTriads[t].mask)
            {
                triad = t;
                rotation = r;
            }
        }
    if (triad < 0) return false;
    const int32 rotated = chordRotateLeft(relative, rotation);
    state.extensions = rotated & ~kChordTriads[triad].mask;
    state.counter = std::popcount(static_cast<uint32>(state.mask));
    // Rejects a minor triad whose single added note lies a semitone above the root, such as {0, 1,
    // 3, 7}.
    if (triad == kChordMinorTriad && state.counter <= 4 && (state.extensions & (1 << 1))) return false;
    state.resultIndex = ChordRecognizerState::kShapeCount + triad;
    state.root = (state.bass + offsetOf(rotation)) % 12;
    nameOf(state.root, state.resultIndex, state.extensions, state.text);
    return true;
}
