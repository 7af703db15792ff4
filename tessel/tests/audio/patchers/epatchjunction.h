#pragma once
// A small channel chain for the patcher tests: a source that writes a known
// signal, a first patcher P, a section operator X hosted by a second patcher
// Q, and a sink behind Q that keeps what reached it. The operators hang
// below a prepared root, and buffers are connected in chain order, two
// passes over one pool, the way a unit connects them.

#include "audio/buffers/abufferpool.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/patchers/qeboppatcher.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestsink.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

// The value the source writes at a sample of a channel (by index) in a block.
inline float epatchSignal(int32 channel, int64 sample)
{
    return static_cast<float>((channel + 1) * 100000 + sample);
}

// Writes epatchSignal on every channel, block after block.
class EpatchSource : public QebOperator
{
public:
    EpatchSource() : QebOperator(u"epatch source") {}

    bool process() QUIVRA_NONBLOCKING override
    {
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
        {
            float* target = outputBufferAt(0, c);
            if (!target || (root && target == root->getDiscardBuffer())) continue;
            for (int32 i = 0; i < blockSize; ++i)
                target[i] = epatchSignal(c, position + i);
        }
        position += blockSize;
        return true;
    }

    int64 position = 0;
};

// Remembers the notices its object sends.
class EpatchListener : public CmObject
{
public:
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

class EpatchJunction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.setDriverHost(&driver);
        root.prepare();
        for (QebOperator* op : std::initializer_list<QebOperator*>{&source, &first, &second, &sink})
            root.addChild(op);
    }
    void TearDown() override
    {
        second.resetRouting();
        first.resetRouting();
        root.removeAllChildren();
    }

    // P and Q with `arrangement`, linked; X (when `section` has speakers) with
    // the given input and output speakers, hosted by Q with default routing.
    void build(const ASpeakerArrangement& arrangement, const ASpeakerArrangement* sectionIn = nullptr,
               const ASpeakerArrangement* sectionOut = nullptr)
    {
        first.applyArrangement(arrangement, false);
        second.applyArrangement(arrangement, false);
        first.setNext(&second);
        second.setPrevious(&first);
        source.setInputArrangement(0, ASpeakerArrangement());
        source.setOutputArrangement(0, arrangement);
        sink.shape(arrangement, root.getBlockSize());
        if (sectionIn)
        {
            section.setInputArrangement(0, *sectionIn);
            section.setOutputArrangement(0, sectionOut ? *sectionOut : *sectionIn);
            second.setSectionOperator(&section, false, true);
        }
        else
        {
            second.connectDefaults(ASpeakerArrangement(), ASpeakerArrangement(), true);
            second.rebuildRouting();
        }
        attachEnds();
    }

    // The source into P and Q into the sink, speaker by speaker.
    void attachEnds()
    {
        const ASpeakerArrangement& in = *first.getInputArrangement(0);
        for (int32 c = 0; c < in.getSpeakerCount(); ++c)
            source.connectOutput(0, *source.getOutputArrangement(0)->getSpeaker(c), &first, 0,
                                 *in.getSpeaker(c));
        const ASpeakerArrangement& out = *second.getOutputArrangement(0);
        for (int32 c = 0; c < out.getSpeakerCount(); ++c)
            second.connectOutput(0, *out.getSpeaker(c), &sink, 0,
                                 *sink.getInputArrangement(0)->getSpeaker(c));
    }

    void connectAll()
    {
        pool.releaseAll();
        pool.beginAssignment(root.getBlockSize());
        for (int pass = 0; pass < 2; ++pass)
        {
            for (QebOperator* op : std::initializer_list<QebOperator*>{&source, &first, &second, &sink})
                op->connectBuffers(&pool);
            if (pass == 0) pool.settle();
        }
    }

    // One block through the chain, checked to allocate nothing.
    void runBlock()
    {
        QebTestAllocations allocations;
        source.process();
        first.process();
        second.process();
        sink.process();
        EXPECT_EQ(allocations.count(), 0) << "allocations inside a block";
    }

    // The records of a list as "peer:speaker" with P, Q, X for the chain's operators.
    std::vector<std::string> describe(const QebRoutingList* list) const
    {
        std::vector<std::string> out;
        if (!list) return out;
        for (const auto& record : *list)
        {
            const QebOperator* peer = record->peer;
            const char* label = peer == &first ? "P" : peer == &second ? "Q" : peer == &section ? "X" : "?";
            out.push_back(std::string(label) + ":" + std::to_string(record->peerSpeaker));
        }
        return out;
    }
    std::vector<std::string> outputsOfFirst(int32 speaker) const
    {
        return describe(first.getOutputConnections(ASpeakerProperty(speaker)));
    }
    std::vector<std::string> inputsOfSecond(int32 speaker) const
    {
        return describe(second.getInputConnections(ASpeakerProperty(speaker)));
    }

    int32 frames() const { return root.getBlockSize(); }

    QebTestDriver driver{44100.0, 64};
    QebProcessRoot root;
    ABufferPool pool;
    EpatchSource source;
    QebTestSink sink{u"epatch sink"};
    QebOpTestEffect section{u"epatch section"};
    QebOpPatcher first{u"first patcher"};
    QebOpPatcher second{u"second patcher"};
};

using EpatchNames = std::vector<std::string>;
