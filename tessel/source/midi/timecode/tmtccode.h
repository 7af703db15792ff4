#pragma once
// The byte forms of MIDI time code shared by the generator and the reader.
//
// A time code runs in eight quarter-frame pieces, two frames of code, each
// carrying one nibble of frames, seconds, minutes and hours (low nibble
// first); piece 7 also carries the rate. A full frame carries the whole code
// at once in a universal real-time system exclusive message. The code itself
// is a TTimeFields record of a frame type: day, hour, minute, second, frame,
// and the subframe field, which here counts the quarter-frame piece.

#include "base/object/ftypes.h"

class TTimeFields;

namespace TMtcCode
{

// Indices of the time code fields in the record.
enum Field : int32
{
    kDay = 0,
    kHour = 1,
    kMinute = 2,
    kSecond = 3,
    kFrame = 4,
    kPiece = 5,
};

// Status bytes.
constexpr uint8 kQuarterFrame = 0xF1;
constexpr uint8 kSysexStart = 0xF0;
constexpr uint8 kSysexEnd = 0xF7;
constexpr int32 kFullFrameLength = 10;

// The rate bits of a frame type in the full frame's hour byte (0x00, 0x20,
// 0x60 or 0x40); 0 for types other than 2 to 7.
uint8 fullFrameRateBits(int32 frameType);
// The same in the nibble of piece 7 (bits 1 and 2).
uint8 quarterFrameRateBits(int32 frameType);

// The data byte of the piece the record's piece field names: piece number
// in the high nibble, the low or high nibble of its value in the low one.
uint8 quarterFrameData(const TTimeFields& code, int32 frameType);

// Moves the record on by one piece; after piece 7 the code is two frames on.
// The frame counter wraps at `framesPerSecond`; with `dropFrame` frame labels
// 0 and 1 are skipped at every minute except each tenth; hours wrap at 24.
void advanceQuarterFrame(TTimeFields& code, int32 framesPerSecond, bool dropFrame);

// F0 7F 7F 01 01 hh mm ss ff F7 for the record's code.
void makeFullFrame(const TTimeFields& code, int32 frameType, uint8 (&message)[kFullFrameLength]);

// The frame type (time domain code) an incoming rate code (0 to 3) stands
// for; the 29.97 and 30 fps variants follow the project's own frame type.
int32 frameTypeOfRateCode(int32 rateCode, int32 projectFrameType);

} // namespace TMtcCode
