#include "audio/plugins/device/qebparameterflow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// The GUI thread moves parameters while the processing thread prepares
// blocks: the values each parameter reaches the plug-in with only ever
// rise, and once the GUI stops, the last value of each arrives.
TEST(ParameterFlowThreads, ProcessorFollowsTheGuiWithoutLosingTheLastValue)
{
    constexpr int32 kParameters = 150; // more than the queues of one block
    constexpr int32 kSteps = 400;
    std::vector<std::unique_ptr<QebFlowValue>> values;
    for (int32 i = 0; i < kParameters; ++i)
        values.push_back(std::make_unique<QebFlowValue>(static_cast<ParamID>(i)));
    QebParameterFlow flow;
    flow.allocate(kParameters, 0, false);
    std::atomic<bool> guiDone{false};
    std::vector<double> last(kParameters, -1.0);
    bool rising = true;
    std::thread processor(
        [&]
        {
            double from = 0.0;
            auto drain = [&]
            {
                QebParameterChanges* changes = flow.collectInputChanges(from, from + 0.005, false, false);
                from += 0.005;
                for (int32 q = 0; q < changes->queueCount(); ++q)
                {
                    IParamValueQueue* queue = changes->queueAt(q);
                    int32 offset = 0;
                    ParamValue value = 0.0;
                    queue->pointAt(0, offset, value);
                    double& seen = last[queue->parameterId()];
                    rising = rising && value >= seen;
                    seen = value;
                }
                return changes->queueCount();
            };
            while (!guiDone.load())
                drain();
            // What was queued last, also beyond one block's queues.
            while (drain() > 0)
            {
            }
        });
    for (int32 step = 1; step <= kSteps; ++step)
        for (int32 i = 0; i < kParameters; ++i)
            flow.queue(*values[static_cast<size_t>(i)], step / static_cast<double>(kSteps));
    // The idle pass queues what met a full ring.
    while (flow.waitingCount() > 0)
    {
        flow.retryWaiting();
        std::this_thread::yield();
    }
    guiDone.store(true);
    processor.join();
    EXPECT_TRUE(rising);
    for (int32 i = 0; i < kParameters; ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(last[static_cast<size_t>(i)]), 1.0f) << i;
    EXPECT_FALSE(flow.hasPending());
}

} // namespace
