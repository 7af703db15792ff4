#pragma once
// The export bus a freeze taps a channel or an instrument with. It mixes no
// sources: it passes input 0 through to its outputs, captures that block
// into the ring like any export bus, and then silences its outputs, so that
// nothing behind it hears the signal twice while the freeze renders. It
// stays out of the buses' latency negotiation.

#include "audio/export/qebopexportbus.h"

class QebOpFreezeExporter : public QebOpExportBus
{
    CM_DECLARE_CLASS_IDENTITY(QebOpFreezeExporter, QebOpExportBus)
    FClass* classInfo() const override { return &QebOpFreezeExporter::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    explicit QebOpFreezeExporter(const char16* name = nullptr, IAudioExportProcessor* processor = nullptr);

    // The plain operator's buffers (no mixing tables), then the ring.
    bool connectBuffers(ABufferPool* pool) override;
    bool process() QUIVRA_NONBLOCKING override;

    // Reports no latency and takes none.
    int64 getRequiredLatency() override { return 0; }
    void applyLatencyTarget(QebCompensationContext&) override {}
    void resetLatencyTarget() override {}

protected:
    // The input, when it is live: a pass-through output that nobody reads
    // was never written, yet its block is still what the freeze must hold.
    const float* captureSource(int32 channel) const QUIVRA_NONBLOCKING override;
};
