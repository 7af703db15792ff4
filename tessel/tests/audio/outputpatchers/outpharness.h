#pragma once
// Rigs of the output patcher tests: a root whose blocks only advance the
// engine position, so that a test records and queries blocks by hand, and a
// unit that answers the latency questions of the compensation pass.

#include "audio/buses/qebopbus.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "tessel/tests/audio/support/qebtestdriver.h"

// The output patcher tests run at 48 kHz in blocks of 64.
constexpr int32 kOutpBlock = 64;

// A unit with a fixed latency up to any of its operators, which records the
// compensation context it is handed.
class OutpLatencyUnit : public QebProcessUnit
{
public:
    OutpLatencyUnit() : QebProcessUnit(u"latency unit") {}
    ~OutpLatencyUnit() override { removeAllChildren(); }

    int64 getLatencyTo(QebOperator*) override
    {
        ++latencyQuestions;
        return latencyTo;
    }
    void applyDelayCompensation(QebCompensationContext& context) override
    {
        ++compensations;
        handed = context;
    }

    int64 latencyTo = 0;
    int32 latencyQuestions = 0;
    int32 compensations = 0;
    QebCompensationContext handed;
};

// An output patcher inside a unit that the root never runs. The root is
// resumed, so each `block` advances the engine position by one block.
template <class Patcher = QebOpOutputPatcher>
class OutpRigOf
{
public:
    explicit OutpRigOf(int32 bufferSets = 4)
    {
        root.setDriverHost(&driver);
        holder.setEnabled(false);
        holder.addChild(&patcher);
        root.addChild(&holder);
        root.prepare();
        root.flushPendingResumes();
        root.resume();
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        patcher.setInputArrangement(0, stereo);
        patcher.setOutputArrangement(0, stereo);
        patcher.applyBufferSetCount(bufferSets);
    }
    ~OutpRigOf()
    {
        holder.removeAllChildren();
        root.removeAllChildren();
    }

    // The channel's part of a block: the buffer set, the chain, the recording.
    void recordInto(int32 set)
    {
        patcher.selectBufferSet(set);
        patcher.process();
    }
    void advance() { root.processAll(); }
    int64 position() const { return root.getEnginePosition(); }

    QebTestDriver driver{48000.0, kOutpBlock};
    QebProcessRoot root;
    OutpLatencyUnit holder;
    Patcher patcher{u"output patcher"};
};

using OutpRig = OutpRigOf<>;
