/*
 * Turns a time code record into MIDI time code bytes and steps the record from one quarter-frame
 * piece to the next. A sender asks quarterFrameData for the byte of the current piece and then
 * calls advanceQuarterFrame, so the record's piece field alone decides what goes out next. The
 * functions keep no state of their own, so callers that share a record between threads must lock
 * around them.
 */
#include "midi/timecode/tmtccode.h"

#include "transport/time/ttime.h"
#include "transport/values/ttimefields.h"

namespace TMtcCode
{

uint8 fullFrameRateBits(int32 frameType)
{
    switch (frameType)
    {
    case TTimeDomain::kFrames25:
        return 0x20;
    case TTimeDomain::kFrames2997:
    case TTimeDomain::kFrames30:
        return 0x60;
    case TTimeDomain::kFrames2997Drop:
    case TTimeDomain::kFrames30Drop:
        return 0x40;
    default:
        return 0x00; // 24 fps, and the code of every other type
    }
}

uint8 quarterFrameRateBits(int32 frameType)
{
    // Bits 5 and 6 of the hour byte land on bits 1 and 2 of the nibble: 0x60 for 30 fps becomes
    // 0x06.
    return static_cast<uint8>(fullFrameRateBits(frameType) >> 4);
}

uint8 quarterFrameData(const TTimeFields& code, int32 frameType)
{
    const int32 piece = static_cast<int32>(code.getRaw(kPiece) & 7);
    static constexpr int32 kFieldOfPiece[4] = {kFrame, kSecond, kMinute, kHour};
    const int64 value = code.getRaw(kFieldOfPiece[piece / 2]);
    uint8 nibble = static_cast<uint8>((piece & 1) ? (value >> 4) & 0x0F : value & 0x0F);
    // The hour's high nibble is 0 or 1, so the rate bits leave its bit alone.
    if (piece == 7) nibble = static_cast<uint8>((nibble & 1) | quarterFrameRateBits(frameType));
    // Hour 17 (0x11) at 25 fps gives 0x61 for piece 6 and 0x73 for piece 7.
    return static_cast<uint8>((piece << 4) | nibble);
}

void advanceQuarterFrame(TTimeFields& code, int32 framesPerSecond, bool dropFrame)
{
    const int64 piece = (code.getRaw(kPiece) + 1) & 7;
    code.setRaw(kPiece, piece);
    if (piece != 0) return;
    int64 frames = code.getRaw(kFrame) + 2;
    if (frames < framesPerSecond)
    {
        code.setRaw(kFrame, frames);
        return;
    }
    // The remainder is carried, not cleared: at 25 fps frame 24 + 2 = 26 becomes frame 1 of the
    // next second.
    frames -= framesPerSecond;
    code.setRaw(kFrame, frames);
    const int64 seconds = code.getRaw(kSecond) + 1;
    if (seconds < 60)
    {
        code.setRaw(kSecond, seconds);
        return;
    }
    code.setRaw(kSecond, 0);
    const int64 minutes = code.getRaw(kMinute) + 1;
    if (minutes < 60)
    {
        code.setRaw(kMinute, minutes);
        // In drop-frame code 00:00:59:28 is followed by 00:01:00:02. The hour carry below needs no
        // such step, since minute 0 counts as a tenth minute.
        if (dropFrame && minutes % 10 != 0) code.setRaw(kFrame, 2);
        return;
    }
    code.setRaw(kMinute, 0);
    const int64 hours = code.getRaw(kHour) + 1;
    code.setRaw(kHour, hours >= 24 ? 0 : hours);
}

void makeFullFrame(const TTimeFields& code, int32 frameType, uint8 (&message)[kFullFrameLength])
{
    message[0] = kSysexStart;
    message[1] = 0x7F;
    message[2] = 0x7F;
    message[3] = 0x01;
    message[4] = 0x01;
    // The hour takes five bits, which leaves bits 5 and 6 for the rate: hour 10 at 30 fps gives
    // 0x6A.
    message[5] = static_cast<uint8>((code.getRaw(kHour) & 0x1F) | fullFrameRateBits(frameType));
    message[6] = static_cast<uint8>(code.getRaw(kMinute) & 0x7F);
    message[7] = static_cast<uint8>(code.getRaw(kSecond) & 0x7F);
    message[8] = static_cast<uint8>(code.getRaw(kFrame) & 0x7F);
    message[9] = kSysexEnd;
}

int32 frameTypeOfRateCode(int32 rateCode, int32 projectFrameType)
{
    switch (rateCode & 3)
    {
    case 0:
        return TTimeDomain::kFrames24;
    case 1:
        return TTimeDomain::kFrames25;
    case 2:
        // Two bits cannot tell 29.97 from 30 fps, so the project's type decides; 29.97 drop is the
        // answer when the project has neither drop type.
        return projectFrameType == TTimeDomain::kFrames30Drop ? TTimeDomain::kFrames30Drop
                                                              : TTimeDomain::kFrames2997Drop;
    default:
        return projectFrameType == TTimeDomain::kFrames2997 ? TTimeDomain::kFrames2997
                                                            : TTimeDomain::kFrames30;
    }
}

} // namespace TMtcCode
