// Seeds of the time code reader: what a master sends, written by the
// generator's own encoding (steady, standing and broken quarter-frame code,
// full frames, machine-control locates and responses).
#include "seeds/seeds.h"

#include "midi/timecode/tmtccode.h"
#include "transport/time/ttime.h"
#include "transport/values/ttimefields.h"

namespace
{

using Seeds::Bytes;

TTimeFields mtcSeedCode(int32 frameType, int64 hours, int64 minutes, int64 seconds, int64 frames)
{
    TTimeFields code(frameType);
    code.setRaw(TMtcCode::kHour, hours);
    code.setRaw(TMtcCode::kMinute, minutes);
    code.setRaw(TMtcCode::kSecond, seconds);
    code.setRaw(TMtcCode::kFrame, frames);
    return code;
}

// One cycle of quarter frames (without `skip`); `advance` moves the code on.
void mtcSeedCycle(Bytes& out, TTimeFields& code, int32 frameType, bool advance, int skip = -1)
{
    const TTimeFields start = code;
    const int32 rate = static_cast<int32>(TTimeDomain::framesPerSecond(frameType) + 0.99);
    for (int piece = 0; piece < 8; ++piece)
    {
        if (piece != skip)
        {
            out.push_back(TMtcCode::kQuarterFrame);
            out.push_back(TMtcCode::quarterFrameData(code, frameType));
        }
        TMtcCode::advanceQuarterFrame(code, rate, TTimeDomain::isDropFrame(frameType));
    }
    if (!advance) code = start;
}

Bytes mtcSeedFullFrame(const TTimeFields& code, int32 frameType)
{
    uint8 message[TMtcCode::kFullFrameLength];
    TMtcCode::makeFullFrame(code, frameType, message);
    return Bytes(message, message + TMtcCode::kFullFrameLength);
}

} // namespace

QUIVRA_SEEDS(mtcreader)
{
    constexpr int32 k25 = TTimeDomain::kFrames25;
    Bytes steady;
    TTimeFields code = mtcSeedCode(k25, 1, 0, 0, 0);
    for (int i = 0; i < 6; ++i)
        mtcSeedCycle(steady, code, k25, true);

    Bytes standing;
    code = mtcSeedCode(k25, 1, 0, 0, 0);
    for (int i = 0; i < 3; ++i)
        mtcSeedCycle(standing, code, k25, true);
    for (int i = 0; i < 18; ++i)
        mtcSeedCycle(standing, code, k25, false);

    Bytes missing;
    code = mtcSeedCode(k25, 1, 0, 0, 0);
    for (int i = 0; i < 5; ++i)
        mtcSeedCycle(missing, code, k25, true, i == 1 ? 2 : -1);

    Bytes rollover;
    code = mtcSeedCode(TTimeDomain::kFrames30, 23, 59, 59, 20);
    for (int i = 0; i < 5; ++i)
        mtcSeedCycle(rollover, code, TTimeDomain::kFrames30, true);
    const Bytes midnight =
        mtcSeedFullFrame(mtcSeedCode(TTimeDomain::kFrames30, 0, 0, 0, 0), TTimeDomain::kFrames30);
    rollover.insert(rollover.end(), midnight.begin(), midnight.end());

    return {
        {"steady25", steady},
        {"stillcode", standing},
        {"missingpiece", missing},
        {"rollover30", rollover},
        {"fullframe", mtcSeedFullFrame(mtcSeedCode(k25, 1, 2, 3, 4), k25)},
        // A stop, then a locate to 17 hours at 25 fps.
        {"mmclocate",
         {0xF0, 0x7F, 0x7F, 0x06, 0x01, 0x00, 0x44, 0x06, 0x01, 0x31, 0x00, 0x00, 0x00, 0x00, 0xF7}},
        // The selected time code of a machine-control response.
        {"mmcresponse", {0xF0, 0x7F, 0x7F, 0x07, 0x01, 0x61, 0x42, 0x43, 0x24, 0xF7, 0x00}},
    };
}
