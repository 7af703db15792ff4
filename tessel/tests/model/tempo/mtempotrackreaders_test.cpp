// Readers on other threads convert while the GUI thread edits the map; each
// answer must be that of the map before or after an edit, never of a torn or
// freed one. Run under ThreadSanitizer as well.

#include "model/commands/minsertcommand.h"
#include "model/commands/mmovecommand.h"
#include "model/tempo/mtempocommands.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace ModelTesting;

TEST(TempoTrackReaders, EveryAnswerIsThatOfAPublishedMap)
{
    TempoProject project;
    project.setMap({{0, 120.f, 0}, {960, 60.f, 0}});
    MTempoTrackEvent* track = project.tempo();
    MTempoTrackNode* node = project.tempoNode();
    const double probe = 1440.0;

    // The edits cycle through three maps: the inserted ramp, its removal,
    // and a changed tempo; the answers each map gives are known up front.
    std::set<double> allowed;
    std::set<double> allowedTicks;
    auto note = [&]
    {
        allowed.insert(track->ppqToSeconds(probe));
        allowedTicks.insert(track->secondsToPpq(2.0));
    };
    note();

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::vector<double> seen;
    std::vector<double> seenTicks;
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                seen.push_back(track->ppqToSeconds(probe));
                seenTicks.push_back(track->secondsToPpq(2.0));
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        });

    // A loaded machine may not run the reader before 300 rounds are over:
    // the edits go on until it has answered often enough to have met them.
    for (int round = 0; round < 300 || reads.load(std::memory_order_relaxed) < 1000; ++round)
    {
        auto* ramp = new MTempoEvent(1200.0, 200.f, 1);
        auto* insert = new MInsertCommand(ramp, node);
        MCommand::perform(insert);
        note();
        auto* faster = new MSetTempoCommand(track->eventAt(1), node, 90.f);
        MCommand::perform(faster);
        note();
        auto* move = new MMoveInsideCommand(ramp, node, 1800.0, 0, -1);
        MCommand::perform(move);
        note();
        MCommand::performUndo(move);
        MCommand::performUndo(faster);
        MCommand::performUndo(insert);
        note();
        move->releaseRef();
        faster->releaseRef();
        insert->releaseRef();
    }
    done.store(true);
    reader.join();

    ASSERT_FALSE(seen.empty());
    for (double value : seen)
        ASSERT_TRUE(allowed.count(value)) << value;
    for (double value : seenTicks)
        ASSERT_TRUE(allowedTicks.count(value)) << value;
}
