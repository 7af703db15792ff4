/*
 * Checks the arithmetic of MIDI time code on plain records, with no device, port or clock. A
 * record holds hours, minutes, seconds, frames and the number of the next piece; quarterFrameData
 * turns the current piece into a data byte and advanceQuarterFrame moves on to the next. The two
 * are called in turn, eight times for a full cycle, after which the code stands two frames later.
 * The remaining tests cover the ten-byte full frame message and the choice of a frame type from a
 * received rate code.
 */
#include "midi/timecode/tmtccode.h"

#include "transport/time/ttime.h"
#include "transport/values/ttimefields.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TTimeFields codeAt(int32 frameType, int64 hours, int64 minutes, int64 seconds, int64 frames)
{
    TTimeFields code(frameType);
    code.setRaw(TMtcCode::kHour, hours);
    code.setRaw(TMtcCode::kMinute, minutes);
    code.setRaw(TMtcCode::kSecond, seconds);
    code.setRaw(TMtcCode::kFrame, frames);
    // A cycle has to begin at piece 0; from another piece the code would move on before eight
    // bytes were sent.
    code.setRaw(TMtcCode::kPiece, 0);
    return code;
}

// Eight pieces: the data bytes sent, the code moved on two frames.
std::vector<int> sendCycle(TTimeFields& code, int32 frameType, int32 framesPerSecond, bool dropFrame)
{
    std::vector<int> bytes;
    for (int piece = 0; piece < 8; ++piece)
    {
        // The byte is read before the advance, which changes the piece it is made from.
        bytes.push_back(TMtcCode::quarterFrameData(code, frameType));
        TMtcCode::advanceQuarterFrame(code, framesPerSecond, dropFrame);
    }
    return bytes;
}

// The four counters without the piece, so that a test can compare a whole code at once.
struct ShownCode
{
    int64 hours, minutes, seconds, frames;
    bool operator==(const ShownCode&) const = default;
};

ShownCode shown(const TTimeFields& code)
{
    return {code.getRaw(TMtcCode::kHour), code.getRaw(TMtcCode::kMinute), code.getRaw(TMtcCode::kSecond),
            code.getRaw(TMtcCode::kFrame)};
}

// GoogleTest finds this by argument-dependent lookup and prints a failed comparison as counters
// instead of raw bytes.
void PrintTo(const ShownCode& code, std::ostream* out)
{
    *out << code.hours << ":" << code.minutes << ":" << code.seconds << ":" << code.frames;
}

} // namespace

TEST(MtcCodeQuarterFrames, TwentyFiveFramesFromZeroSendsThePiecesInOrderAndEndsTwoFramesOn)
{
    TTimeFields code = codeAt(TTimeDomain::kFrames25, 0, 0, 0, 0);
    const std::vector<int> bytes = sendCycle(code, TTimeDomain::kFrames25, 25, false);
    // The high nibble is the piece number, the low one its data. In 0x72, piece 7 carries 2: rate
    // code 1 for 25 fps shifted left by one, with the hour's top bit 0 below it.
    EXPECT_EQ(bytes, (std::vector<int>{0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x72}));
    EXPECT_EQ(shown(code), (ShownCode{0, 0, 0, 2}));
    EXPECT_EQ(code.getRaw(TMtcCode::kPiece), 0);
}

TEST(MtcCodeQuarterFrames, EachPieceCarriesItsNibbleOfTheCode)
{
    // 23:59:58:29 at 30 fps: 0x17 hours, 0x3B minutes, 0x3A seconds, 0x1D frames.
    TTimeFields code = codeAt(TTimeDomain::kFrames30, 23, 59, 58, 29);
    const std::vector<int> bytes = sendCycle(code, TTimeDomain::kFrames30, 30, false);
    // Each value goes out low nibble first: frames 0x1D give 0x0D and 0x11. Hours 0x17 give 0x67,
    // then 0x77, where the 7 is rate code 3 shifted to 6 plus the hour's top bit.
    EXPECT_EQ(bytes, (std::vector<int>{0x0D, 0x11, 0x2A, 0x33, 0x4B, 0x53, 0x67, 0x77}));
}

TEST(MtcCodeQuarterFrames, RateBitsOfEveryFrameTypeInPieceSevenAndTheFullFrame)
{
    struct Case
    {
        int32 frameType;
        int fullFrameBits;
        int pieceSevenAtHourOne;
    };
    // The same rate code sits in bits 5 and 6 of the full frame's hour byte and in bits 1 and 2 of
    // piece seven: 0x60 there is 6 here, and 7 with the hour bit. Types without a code of their
    // own, seconds and 59.94, send the bits of 24 fps.
    const Case cases[] = {
        {TTimeDomain::kFrames24, 0x00, 0x71},       {TTimeDomain::kFrames25, 0x20, 0x73},
        {TTimeDomain::kFrames2997, 0x60, 0x77},     {TTimeDomain::kFrames30, 0x60, 0x77},
        {TTimeDomain::kFrames2997Drop, 0x40, 0x75}, {TTimeDomain::kFrames30Drop, 0x40, 0x75},
        {TTimeDomain::kSeconds, 0x00, 0x71},        {TTimeDomain::kFrames5994, 0x00, 0x71},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frameType);
        EXPECT_EQ(TMtcCode::fullFrameRateBits(c.frameType), c.fullFrameBits);
        // 16 hours: the hour's high nibble is 1, which must survive the rate bits.
        TTimeFields code = codeAt(c.frameType, 16, 0, 0, 0);
        // Set directly, since stepping to piece 7 is not what is tested here.
        code.setRaw(TMtcCode::kPiece, 7);
        EXPECT_EQ(TMtcCode::quarterFrameData(code, c.frameType), c.pieceSevenAtHourOne);
    }
}

TEST(MtcCodeQuarterFrames, CountersCarryAtTheirLimits)
{
    struct Case
    {
        const char* what;
        int32 frameType;
        // The number of frame labels in a second, passed apart from the frame type because
        // fractional rates count to a whole number: 29.97 to 30, 59.94 to 60.
        int32 framesPerSecond;
        bool dropFrame;
        ShownCode from;
        ShownCode to;
    };
    // Each case runs one cycle, so the target lies two frames on. With drop frame, 0:00:59:28 goes
    // to 59:29 and then to label 2 of minute 1, as 0 and 1 do not exist there; minute 10 keeps
    // them and starts at 0.
    const Case cases[] = {
        {"drop frame skips labels 0 and 1 of a minute",
         TTimeDomain::kFrames30Drop,
         30,
         true,
         {0, 0, 59, 28},
         {0, 1, 0, 2}},
        {"but not of every tenth minute",
         TTimeDomain::kFrames30Drop,
         30,
         true,
         {0, 9, 59, 28},
         {0, 10, 0, 0}},
        {"29.97 wraps at the rounded-up 30",
         TTimeDomain::kFrames2997,
         30,
         false,
         {0, 0, 0, 28},
         {0, 0, 1, 0}},
        {"25 fps wraps at 25 into the next frame",
         TTimeDomain::kFrames25,
         25,
         false,
         {0, 0, 5, 24},
         {0, 0, 6, 1}},
        {"seconds carry into minutes", TTimeDomain::kFrames24, 24, false, {0, 0, 59, 22}, {0, 1, 0, 0}},
        {"minutes carry into hours", TTimeDomain::kFrames25, 25, false, {4, 59, 59, 23}, {5, 0, 0, 0}},
        {"hours roll from 23 to 0", TTimeDomain::kFrames25, 25, false, {23, 59, 59, 24}, {0, 0, 0, 1}},
        {"59.94 counts to 60", TTimeDomain::kFrames5994, 60, false, {0, 0, 0, 56}, {0, 0, 0, 58}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TTimeFields code = codeAt(c.frameType, c.from.hours, c.from.minutes, c.from.seconds, c.from.frames);
        sendCycle(code, c.frameType, c.framesPerSecond, c.dropFrame);
        EXPECT_EQ(shown(code), c.to);
    }
}

TEST(MtcCodeQuarterFrames, TheCodeMovesOnlyAfterTheEighthPiece)
{
    TTimeFields code = codeAt(TTimeDomain::kFrames25, 1, 2, 3, 24);
    for (int piece = 1; piece < 8; ++piece)
    {
        TMtcCode::advanceQuarterFrame(code, 25, false);
        EXPECT_EQ(code.getRaw(TMtcCode::kPiece), piece);
        EXPECT_EQ(shown(code), (ShownCode{1, 2, 3, 24}));
    }
    // The eighth advance moves both frames together: 3:24 passes 4:00 and ends at 4:01.
    TMtcCode::advanceQuarterFrame(code, 25, false);
    EXPECT_EQ(shown(code), (ShownCode{1, 2, 4, 1}));
}

TEST(MtcCodeFullFrame, HoldsTheCodeWithTheRateInTheHourByte)
{
    uint8 message[TMtcCode::kFullFrameLength];
    TMtcCode::makeFullFrame(codeAt(TTimeDomain::kFrames30Drop, 23, 59, 58, 29), TTimeDomain::kFrames30Drop,
                            message);
    EXPECT_EQ(std::vector<int>(message, message + TMtcCode::kFullFrameLength),
              (std::vector<int>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x57, 59, 58, 29, 0xF7}));
    TMtcCode::makeFullFrame(codeAt(TTimeDomain::kFrames24, 1, 0, 0, 0), TTimeDomain::kFrames24, message);
    // The buffer is used again on purpose: 24 fps has no rate bits, so a bit left from the first
    // message would show here.
    EXPECT_EQ(message[5], 0x01);
}

TEST(MtcCodeRateCodes, FollowTheProjectBetweenTheFractionalAndWholeVariants)
{
    struct Case
    {
        int32 rateCode;
        int32 project;
        int32 detected;
    };
    // Codes 0 and 1 name one type each. Code 2 gives 29.97 drop unless the project is at 30 drop,
    // and code 3 gives 30 unless the project is at 29.97 without drop; a 29.97 drop project does
    // not change code 3.
    const Case cases[] = {
        {0, TTimeDomain::kFrames30, TTimeDomain::kFrames24},
        {1, TTimeDomain::kFrames30, TTimeDomain::kFrames25},
        {2, TTimeDomain::kFrames25, TTimeDomain::kFrames2997Drop},
        {2, TTimeDomain::kFrames30Drop, TTimeDomain::kFrames30Drop},
        {3, TTimeDomain::kFrames25, TTimeDomain::kFrames30},
        {3, TTimeDomain::kFrames2997, TTimeDomain::kFrames2997},
        {3, TTimeDomain::kFrames2997Drop, TTimeDomain::kFrames30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rate " << c.rateCode << " project " << c.project);
        EXPECT_EQ(TMtcCode::frameTypeOfRateCode(c.rateCode, c.project), c.detected);
    }
}
