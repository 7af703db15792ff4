/*
 * Picks which of the given channels belong to the slot, names their files and gives each finished
 * file back to the slot. The selection runs once for the base class's channel list and once for
 * `outputs`, so that an index means the same channel in both. Naming and hand-over turn that index
 * back into the slot's output number through `outputAt`.
 */
#include "audio/export/qebinstrumentfreezeexporter.h"

#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/files/audiofile.h"

CM_IMPLEMENT_ABSTRACT_CLASS(QebInstrumentFreezeExporter, QebChannelFreezeExporter, 1);

namespace
{

// The slot's output channels among `channels`, in output order; their
// outputs in `outputs`.
CmLinkedList instrumentFreezeChannels(ASynthSlot& slot, const std::vector<QEBSynthChannel*>& channels,
                                      std::vector<int32>* outputs)
{
    CmLinkedList list;
    for (int32 i = 0; i < slot.countOutputs(); ++i)
        for (QEBSynthChannel* channel : channels)
            if (channel && slot.getOutputChannel(i) == channel && !list.containsIdentical(channel))
            {
                // A channel found at several outputs is kept once, under the lowest: outputs A, B,
                // A with `channels` {B, A} give the list A, B and the outputs 0, 1.
                list.append(channel);
                if (outputs) outputs->push_back(i);
                break;
            }
    return list;
}

} // namespace

QebInstrumentFreezeExporter::QebInstrumentFreezeExporter(ASynthSlot& owner, FPath* parent,
                                                         const std::vector<QEBSynthChannel*>& channels)
    : QebChannelFreezeExporter(parent, instrumentFreezeChannels(owner, channels, nullptr)), slot(owner)
{
    // Needs a second pass because `outputs` is not constructed yet while the base is.
    instrumentFreezeChannels(slot, channels, &outputs);
    Veltraxon::String plugin = slot.pluginName();
    if (plugin.isEmpty()) plugin = Veltraxon::String(u"Instrument");
    plugin.toWideString();
    baseName.printf(u"%s %d", plugin.text16(), slot.getIndex() + 1);
    baseName.toWideString();
}

QebInstrumentFreezeExporter::~QebInstrumentFreezeExporter() = default;

int32 QebInstrumentFreezeExporter::outputAt(int32 index) const
{
    return index >= 0 && index < static_cast<int32>(outputs.size()) ? outputs[static_cast<size_t>(index)]
                                                                    : -1;
}

std::string QebInstrumentFreezeExporter::fileBaseName(QEBChannel& /*channel*/, int32 index)
{
    Veltraxon::String name;
    // Counts by output, not by index: freezing outputs 0 and 2 gives names ending in 1 and 3.
    name.printf(u"%s Freeze %d", baseName.text16() ? baseName.text16() : u"", outputAt(index) + 1);
    name.toMultiByte();
    return name.text8() ? name.text8() : "";
}

void QebInstrumentFreezeExporter::handOver(QEBChannel& /*channel*/, int32 index, AudioFile* file)
{
    slot.createFreezePlayer(outputAt(index), file);
}
