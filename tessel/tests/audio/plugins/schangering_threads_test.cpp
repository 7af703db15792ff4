#include "audio/plugins/host/qebparameterchanges.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

// One processing thread pushes while the GUI thread pops: every change
// arrives once, in push order, with its value.
TEST(SChangeRingThreads, OneWriterOneReaderKeepPushOrder)
{
    constexpr uint32 kChanges = 20000;
    SChangeRing ring;
    ring.allocate(16);
    std::thread writer(
        [&ring]
        {
            for (uint32 i = 0; i < kChanges;)
                if (ring.push(i, static_cast<float>(i) * 0.5f, 0.0))
                    ++i;
                else
                    std::this_thread::yield();
        });
    std::vector<uint32> received;
    received.reserve(kChanges);
    bool valuesMatch = true;
    while (received.size() < kChanges)
    {
        uint32 id = 0;
        float value = 0.0f;
        if (ring.pop(1.0, id, value))
        {
            valuesMatch = valuesMatch && value == static_cast<float>(id) * 0.5f;
            received.push_back(id);
        }
        else
        {
            std::this_thread::yield();
        }
    }
    writer.join();
    EXPECT_TRUE(valuesMatch);
    for (uint32 i = 0; i < kChanges; ++i)
        ASSERT_EQ(received[i], i);
    EXPECT_EQ(ring.getCount(), 0);
}

} // namespace
