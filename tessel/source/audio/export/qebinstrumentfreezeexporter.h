#pragma once
// Freezes the outputs of an instrument slot. The slot's output channels are
// rendered as a channel freeze renders its channels (QebChannelFreezeExporter:
// the taps, the tails, the disk check, the partial names), but the files are
// named after the instrument, its place in the rack and the output
// ("<plugin> <n> Freeze <k>"), and each finished file becomes the freeze
// player of its output in the slot, not of the channel.

#include "audio/export/qebchannelfreezeexporter.h"
#include "base/strings/vstring.h"

#include <vector>

class ASynthSlot;
class QEBSynthChannel;

class QebInstrumentFreezeExporter : public QebChannelFreezeExporter
{
    CM_DECLARE_ABSTRACT_CLASS(QebInstrumentFreezeExporter, QebChannelFreezeExporter)

public:
    // `folder` is the one the "Freeze" folder lies in; of `channels`, those
    // that are the slot's output channels are frozen, in output order. The
    // slot must outlive the exporter.
    QebInstrumentFreezeExporter(ASynthSlot& slot, FPath* folder,
                                const std::vector<QEBSynthChannel*>& channels);
    ~QebInstrumentFreezeExporter() override;

    // The slot's output of the `index`-th frozen channel; -1 past them.
    int32 outputAt(int32 index) const;

protected:
    std::string fileBaseName(QEBChannel& channel, int32 index) override;
    void handOver(QEBChannel& channel, int32 index, AudioFile* file) override;

private:
    ASynthSlot& slot;
    // "<plugin> <n>": the instrument and its rack place, counted from 1.
    Veltraxon::String baseName;
    std::vector<int32> outputs;
};
