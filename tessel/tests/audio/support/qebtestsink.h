#pragma once
// The end of a test chain: reads one channel per input speaker and keeps a
// copy of the last block it ran. With `offers` set it asks its upstream peer
// to write into a buffer of its own; with `used` cleared it tells the peer
// that none of its input is read.

#include "audio/engine/qeboperator.h"

#include <vector>

class QebTestSink : public QebOperator
{
public:
    explicit QebTestSink(const char16* name = u"test sink") : QebOperator(name) {}

    // The input speakers, no output, and buffers of `frames` samples.
    void shape(const ASpeakerArrangement& arrangement, int32 frames)
    {
        setInputArrangement(0, arrangement);
        setOutputArrangement(0, ASpeakerArrangement());
        own.assign(static_cast<size_t>(arrangement.getSpeakerCount()),
                   std::vector<float>(static_cast<size_t>(frames), 0.0f));
        received = own;
    }
    float* getInputBuffer(int32, const ASpeakerProperty& speaker) const override
    {
        const int32 channel = getInput(0)->indexOf(speaker);
        if (!offers || channel < 0) return nullptr;
        return const_cast<float*>(own[static_cast<size_t>(channel)].data());
    }
    bool isInputUsed(int32, const ASpeakerProperty&) const QUIVRA_NONBLOCKING override { return used; }
    // -1 stands for a channel without a buffer.
    bool process() QUIVRA_NONBLOCKING override
    {
        for (int32 c = 0; c < getMainInputChannels() && c < static_cast<int32>(received.size()); ++c)
        {
            const float* source = inputBufferAt(0, c);
            for (int32 i = 0; i < blockSize && i < static_cast<int32>(received[static_cast<size_t>(c)].size()); ++i)
                received[static_cast<size_t>(c)][static_cast<size_t>(i)] = source ? source[i] : -1.0f;
        }
        return true;
    }

    bool offers = false;
    bool used = true;
    std::vector<std::vector<float>> own;
    std::vector<std::vector<float>> received;
};
