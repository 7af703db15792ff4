#pragma once
// A reader of the studio, switched on as the transport device does it, fed
// time code by the test: quarter-frame cycles assembled from a time code
// record, full frames and machine-control strings as outside bytes.

#include "base/notify/falerthost.h"
#include "gui/dialogs/ualert.h"
#include "midi/pmidievent.h"
#include "midi/timecode/tmtccode.h"
#include "midi/timecode/tmtcreader.h"
#include "tessel/tests/midi/timecode/mtctesting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace MtcTesting
{

class MtcReaderTest : public MtcDeviceTest
{
protected:
    void SetUp() override
    {
        MtcDeviceTest::SetUp();
        // Cursor moves reach far beyond the device's default half hour.
        device->setProjectLength(TTime(TTimeDomain::secondsDomain, 86400.0 * 2));
        TMtcReader::setMillisecondClock(&readTestMilliseconds);
    }

    void TearDown() override
    {
        if (reader)
        {
            reader->deactivatePorts();
            // The reader cannot be removed, which the studio says in an
            // alert: no test answers it, so it only goes to the error stream.
            const UAlert::Presenter previous = UAlert::setPresenter(&FAlertHost::printToStandardError);
            studio->removeDevice(reader);
            UAlert::setPresenter(previous);
            reader->releaseRef();
            reader = nullptr;
        }
        idle();
        TMtcReader::setMillisecondClock(nullptr);
        MtcDeviceTest::TearDown();
    }

    // A reader in the studio, active and switched on for sync.
    void makeReader()
    {
        reader = new TMtcReader;
        reader->retain();
        ASSERT_TRUE(studio->addDevice(reader, TMtcReader::kStudioFlags));
        reader->activatePorts();
        FMessage on("SyncActivate");
        reader->notify(on);
        ASSERT_TRUE(reader->isReading());
    }

    static TTimeFields timecode(int32 frameType, int64 hours, int64 minutes, int64 seconds, int64 frames)
    {
        TTimeFields code(frameType);
        code.setRaw(TMtcCode::kHour, hours);
        code.setRaw(TMtcCode::kMinute, minutes);
        code.setRaw(TMtcCode::kSecond, seconds);
        code.setRaw(TMtcCode::kFrame, frames);
        code.setRaw(TMtcCode::kPiece, 0);
        return code;
    }

    void deliver(PMidiEvent& event) { reader->onMidiEvent(0, &event); }

    void quarterFrame(uint8 data, double at)
    {
        PMidiEvent event(TMtcCode::kQuarterFrame, data, 0);
        event.setTime(at);
        deliver(event);
    }

    // One cycle of the record's code, pieces 0.01 s apart from `at` (so at
    // 25 fps), leaving the record two frames on; `skipPiece` is left out.
    // Answers the time of piece 0.
    double cycle(TTimeFields& code, int32 frameType, double& at, int skipPiece = -1)
    {
        const double pieceZero = at;
        const int32 rate = static_cast<int32>(std::ceil(TTimeDomain::framesPerSecond(frameType)));
        for (int piece = 0; piece < 8; ++piece)
        {
            if (piece != skipPiece) quarterFrame(TMtcCode::quarterFrameData(code, frameType), at);
            TMtcCode::advanceQuarterFrame(code, rate, TTimeDomain::isDropFrame(frameType));
            at += 0.01;
        }
        return pieceZero;
    }

    // The same cycle again: the code stands.
    void standingCycle(const TTimeFields& code, int32 frameType, double& at)
    {
        TTimeFields copy = code;
        cycle(copy, frameType, at);
    }

    void sysex(std::vector<uint8> bytes)
    {
        // The event gets exactly the bytes there are: nothing to read beyond.
        PMidiEvent event(bytes.data(), static_cast<int32>(bytes.size()), static_cast<int32>(bytes.size()));
        event.setTime(timer.now);
        deliver(event);
    }

    double displayedSeconds() { return device->getDisplayTimeValue().getTime().seconds(); }

    TMtcReader* reader = nullptr;
};

} // namespace MtcTesting
