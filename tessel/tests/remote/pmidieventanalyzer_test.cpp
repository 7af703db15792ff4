// The MIDI learn analyzer on a stepped clock: which sequences report at once,
// which by the time-out (251 ms after the first candidate, not 250), what a
// 14-bit pair and a released key learn as, and what never changes the
// candidate.
#include "remotetesting.h"

#include "base/messages/fmessage.h"
#include "remote/pmidieventanalyzer.h"
#include "remote/puniremotecontrolmap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace RemoteTesting;

namespace
{

// The owner: keeps a copy of each reported record.
class LearnTarget : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage(PMidiEventAnalyzer::kReportMessage)) return false;
        auto* record = static_cast<UniControlData*>(message.getPointer(PMidiEventAnalyzer::kRecordKey));
        if (record) reports.push_back(*record);
        return true;
    }
    std::vector<UniControlData> reports;
};

struct Step
{
    // A MIDI message (status byte and data) or, with status 0, a clock step
    // of `data1` milliseconds followed by an idle pass.
    uint8 status;
    uint8 data1;
    uint8 data2;
};

Step wait(uint8 milliseconds)
{
    return {0, milliseconds, 0};
}

std::string learned(const UniControlData& d)
{
    return std::to_string(d.status) + "/" + std::to_string(d.channel) + "/" + std::to_string(d.address) + "/" +
           std::to_string(d.flags);
}

} // namespace

TEST(MidiEventAnalyzer, ReportsRepeatsAtOnceAndTheRestByTimeOut)
{
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        // The report and the step after which it came; none when nothing is reported.
        std::optional<std::string> report;
        int32 afterStep;
    };
    const std::vector<Case> cases = {
        {"controller 7 twice reports at the second event", {{0xB2, 7, 10}, {0xB2, 7, 11}}, "176/2/7/0", 1},
        {"7 then 39 marks a 14-bit control, the next 7 reports it",
         {{0xB0, 7, 10}, {0xB0, 39, 5}, {0xB0, 7, 11}},
         "176/0/7/16",
         2},
        {"39 first is a candidate of its own", {{0xB0, 39, 1}, wait(255)}, "176/0/39/0", 1},
        {"a 39 on another channel is no pair", {{0xB0, 7, 1}, {0xB1, 39, 1}, {0xB1, 39, 2}}, "176/1/39/0", 2},
        {"a key's release learns as its note-on", {{0x93, 60, 100}, {0x83, 60, 0}}, "144/3/60/0", 1},
        {"a lone program change reports after 251 ms, address 0",
         {{0xC5, 12, 0}, wait(250), wait(1)},
         "192/5/0/0",
         2},
        {"pitch bend and channel pressure have address 0", {{0xE0, 3, 64}, {0xE0, 9, 65}}, "224/0/0/0", 1},
        {"clock, active sensing and system exclusive do not change the candidate",
         {{0xB4, 20, 1}, {0xF8, 0, 0}, {0xFE, 0, 0}, {0xF0, 0x7E, 0}, {0xB4, 20, 2}},
         "176/4/20/0",
         4},
        {"alternating controllers report by time-out from the first, with the latest",
         {{0xB0, 1, 0}, wait(100), {0xB0, 2, 0}, wait(100), {0xB0, 1, 0}, wait(50), {0xB0, 2, 0}, wait(1)},
         "176/0/2/0",
         7},
        {"only system messages report nothing", {{0xF8, 0, 0}, wait(255), {0xFE, 0, 0}, wait(255)}, std::nullopt, 0},
    };
    SteppedClock clock;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* target = new LearnTarget;
        auto* analyzer = new PMidiEventAnalyzer(target);
        analyzer->setActive(true);
        EXPECT_TRUE(analyzer->isIdleRegistered());
        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& s = c.steps[i];
            if (s.status == 0)
            {
                clock.advance(s.data1);
                idlePass();
            }
            else
            {
                auto* event = new PMidiEvent(s.status, s.data1, s.data2);
                analyzer->analyze(*event);
                event->releaseRef();
            }
            const bool due = c.report && int32(i) >= c.afterStep;
            ASSERT_EQ(target->reports.size(), due ? 1u : 0u) << "after step " << i;
        }
        if (c.report)
        {
            EXPECT_EQ(learned(target->reports.front()), *c.report);
            // The report ended learn mode; the analyzer still hears the idle pass.
            EXPECT_FALSE(analyzer->isActive());
            EXPECT_EQ(analyzer->getCandidate(), nullptr);
            EXPECT_TRUE(analyzer->isIdleRegistered());
        }
        analyzer->releaseRef();
        EXPECT_FALSE(UController::instance().isIdleClient(analyzer));
        target->releaseRef();
    }
}

TEST(MidiEventAnalyzer, CancellingOrAnInactiveAnalyzerReportsNothing)
{
    SteppedClock clock;
    auto* target = new LearnTarget;
    auto* analyzer = new PMidiEventAnalyzer(target);
    auto send = [&](uint8 status, uint8 data1)
    {
        auto* event = new PMidiEvent(status, data1, 1);
        analyzer->analyze(*event);
        event->releaseRef();
    };
    send(0xB0, 7);
    send(0xB0, 7);
    EXPECT_TRUE(target->reports.empty());
    EXPECT_FALSE(analyzer->isIdleRegistered());

    analyzer->setActive(true);
    send(0xB0, 7);
    ASSERT_NE(analyzer->getCandidate(), nullptr);
    analyzer->setActive(false);
    EXPECT_EQ(analyzer->getCandidate(), nullptr);
    clock.advance(1000);
    idlePass();
    send(0xB0, 7);
    EXPECT_TRUE(target->reports.empty());

    // Active again: the time-out counts from the new sequence's first event.
    analyzer->setActive(true);
    send(0x90, 64);
    clock.advance(250);
    idlePass();
    EXPECT_TRUE(target->reports.empty());
    clock.advance(1);
    idlePass();
    ASSERT_EQ(target->reports.size(), 1u);
    EXPECT_EQ(learned(target->reports.front()), "144/0/64/0");

    // Leaving the idle clients ends learn mode as well.
    analyzer->setActive(true);
    send(0xB0, 1);
    analyzer->setIdleRegistered(false);
    EXPECT_FALSE(analyzer->isActive());
    EXPECT_FALSE(UController::instance().isIdleClient(analyzer));
    analyzer->releaseRef();
    target->releaseRef();
}
