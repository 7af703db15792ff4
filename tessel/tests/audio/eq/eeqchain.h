#pragma once
// A stereo chain source -> EQ -> sink below a root, and a reference that runs
// the EQ's bands through the biquad by itself, for the EQ operator's tests.

#include "audio/buffers/abufferpool.h"
#include "audio/dsp/tarnwick.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopeq.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"
#include "tessel/tests/audio/support/qebtestsink.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int32 kEeqChannels = 2;

// Writes the samples the test hands it; `live` says whether its output counts
// as active for its readers.
class EeqSource : public QebOperator
{
public:
    EeqSource() : QebOperator(u"eq test source") {}
    bool isOutputActive(int32, const ASpeakerProperty&) const QUIVRA_NONBLOCKING override { return live; }
    bool process() QUIVRA_NONBLOCKING override
    {
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
            for (int32 i = 0; i < blockSize; ++i)
                outputBufferAt(0, c)[i] = block[static_cast<size_t>(c)][static_cast<size_t>(i)];
        return true;
    }

    bool live = true;
    std::array<std::vector<float>, kEeqChannels> block;
};

class EeqChain
{
public:
    explicit EeqChain(bool separateBuffers)
    {
        root.prepare();
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        ASpeakerArrangement none;
        source.setInputArrangement(0, none);
        source.setOutputArrangement(0, stereo);
        eq.setArrangement(stereo, stereo);
        // May offer buffers of its own (so the EQ does not work in place).
        sink.shape(stereo, blockSize());
        sink.offers = separateBuffers;
        for (int32 speaker : {1, 2})
        {
            source.connectOutput(0, ASpeakerProperty(speaker), &eq, 0, ASpeakerProperty(speaker));
            eq.connectOutput(0, ASpeakerProperty(speaker), &sink, 0, ASpeakerProperty(speaker));
        }
        root.addChild(&source);
        root.addChild(&eq);
        root.addChild(&sink);
        connect();
        eq.resetBands();
    }
    ~EeqChain() { root.removeAllChildren(); }

    int32 blockSize() const { return root.getBlockSize(); }

    void connect()
    {
        pool.beginAssignment(blockSize());
        pool.settle();
        source.connectBuffers(&pool);
        eq.connectBuffers(&pool);
        sink.connectBuffers(&pool);
    }

    // Fresh samples in [-0.5, 0.5) for both channels; runs the source and the
    // EQ; answers what the EQ wrote.
    std::array<std::vector<float>, kEeqChannels> run()
    {
        for (auto& channel : source.block)
        {
            channel.resize(static_cast<size_t>(blockSize()));
            for (float& sample : channel)
            {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                sample = static_cast<float>(seed >> 40) / static_cast<float>(1 << 24) - 0.5f;
            }
        }
        source.process();
        eq.process();
        return output();
    }

    std::array<std::vector<float>, kEeqChannels> output() const
    {
        std::array<std::vector<float>, kEeqChannels> result;
        for (int32 c = 0; c < kEeqChannels; ++c)
        {
            const float* written = eq.outputBufferAt(0, c);
            result[static_cast<size_t>(c)].assign(written, written + blockSize());
        }
        return result;
    }

    QebProcessRoot root;
    ABufferPool pool;
    EeqSource source;
    QebOpEQ eq;
    QebTestSink sink{u"eq test sink"};
    uint64_t seed = 12345;
};

// The EQ's bands run by hand: per channel and band its own state, the active
// bands in band order, the coefficients as the EQ's bands designed them.
class EeqReference
{
public:
    struct Band
    {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        bool active = false;
    };

    // Takes the EQ's current design of one band, or of all four.
    void take(const QebOpEQ& eq, int32 band = -1)
    {
        for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
        {
            if (band >= 0 && b != band) continue;
            const MEqFilter& filter = *eq.getBand(b);
            bands[static_cast<size_t>(b)] = {static_cast<float>(filter.b0()), static_cast<float>(filter.b1()),
                                             static_cast<float>(filter.b2()), static_cast<float>(filter.a1()),
                                             static_cast<float>(filter.a2()), filter.isActive()};
        }
    }
    void clear(int32 band)
    {
        for (auto& channel : states)
            channel[static_cast<size_t>(band)] = {};
    }
    void clearAll()
    {
        for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
            clear(b);
    }
    std::vector<float> run(int32 channel, const std::vector<float>& input)
    {
        std::vector<float> output = input;
        for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
        {
            const Band& k = bands[static_cast<size_t>(b)];
            if (!k.active) continue;
            auto& s = states[static_cast<size_t>(channel)][static_cast<size_t>(b)];
            Tarnwick::instance().biquad(static_cast<int32>(output.size()), output.data(), output.data(), k.b0,
                                        k.b1, k.b2, k.a1, k.a2, &s[0], &s[1], &s[2], &s[3]);
        }
        return output;
    }

    std::array<Band, QebOpEQ::kBandCount> bands;
    std::array<std::array<std::array<float, 4>, QebOpEQ::kBandCount>, kEeqChannels> states = {};
};
