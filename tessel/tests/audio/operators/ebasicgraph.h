#pragma once
// A root at a chosen block size with a few operators below it: sources whose
// output buffers the test fills and whose activity it sets, and sinks that
// either read in place or offer buffers of their own. Buffers are connected
// the way a unit connects them, in two passes over one pool.

#include "audio/buffers/abufferpool.h"
#include "audio/engine/qeboperator.h"
#include "audio/engine/qebprocessroot.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestsink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

// Writes nothing: the test fills its output buffers, and says whether they are live.
class EbasicSource : public QebOperator
{
public:
    explicit EbasicSource(int32 channels) : QebOperator(u"ebasic source")
    {
        ASpeakerArrangement arrangement;
        arrangement.setChannelCount(channels);
        setInputArrangement(0, ASpeakerArrangement());
        setOutputArrangement(0, arrangement);
    }
    bool isOutputActive(int32, const ASpeakerProperty&) const QUIVRA_NONBLOCKING override { return active; }
    bool process() QUIVRA_NONBLOCKING override { return true; }

    bool active = true;
};

// The operator tests' sink: reads one channel per input speaker.
using EbasicSink = QebTestSink;

class EbasicGraph : public ::testing::Test
{
protected:
    void SetUp() override { prepareAt(64); }
    void TearDown() override { root.removeAllChildren(); }

    void prepareAt(int32 frames)
    {
        driver.block = frames;
        root.setDriverHost(&driver);
        root.prepare();
    }

    template <class Op, class... Args>
    Op* make(Args&&... args)
    {
        auto op = std::make_unique<Op>(std::forward<Args>(args)...);
        Op* raw = op.get();
        root.addChild(raw);
        ops.push_back(std::move(op));
        return raw;
    }
    EbasicSource* source(int32 channels) { return make<EbasicSource>(channels); }
    EbasicSink* sink(int32 channels, bool offering)
    {
        ASpeakerArrangement arrangement;
        arrangement.setChannelCount(channels);
        auto* made = make<EbasicSink>(u"ebasic sink");
        made->shape(arrangement, frames());
        made->offers = offering;
        return made;
    }

    // Output channel `from` of a to input channel `to` of b, by index.
    static void join(QebOperator* a, int32 from, QebOperator* b, int32 to, int32 toPin = 0)
    {
        a->connectOutput(0, *a->getOutputArrangement(0)->getSpeaker(from), b, toPin,
                         *b->getInputArrangement(toPin)->getSpeaker(to));
    }

    // Every operator made so far, in order of making, as a unit would.
    void connectAll()
    {
        pool.releaseAll();
        pool.beginAssignment(frames());
        for (int pass = 0; pass < 2; ++pass)
        {
            for (auto& op : ops)
                op->connectBuffers(&pool);
            if (pass == 0) pool.settle();
        }
    }

    int32 frames() const { return root.getBlockSize(); }

    static void fillRamp(float* buffer, int32 n, float first)
    {
        for (int32 i = 0; i < n; ++i)
            buffer[i] = first + static_cast<float>(i);
    }
    static void fillValue(float* buffer, int32 n, float value)
    {
        for (int32 i = 0; i < n; ++i)
            buffer[i] = value;
    }

    QebTestDriver driver{44100.0, 64};
    QebProcessRoot root;
    ABufferPool pool;
    std::vector<std::unique_ptr<QebOperator>> ops;
};

// One block of `op`, checked to allocate nothing.
inline bool ebasicRun(QebOperator& op)
{
    QebTestAllocations allocations;
    const bool result = op.process();
    EXPECT_EQ(allocations.count(), 0) << "allocations inside process";
    return result;
}
