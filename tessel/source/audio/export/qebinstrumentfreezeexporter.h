#pragma once
// Renders the output channels of a frozen instrument into freeze files. Each
// output channel's unit gets a freeze exporter bus as its freeze tap; the
// engine then steps offline from the range's start to the render end (the
// files hold silence before the range, so that file frames are timeline
// samples as the freeze players read them), each tap's export thread
// hands the blocks inside the range to this object, which writes them as
// 32-bit float WAV files in the freeze folder ("<name> Freeze <n>.wav").
// When every file is complete the slot gets a freeze player on each.
//
// Files are written under a temporary name and renamed when complete, so a
// failed render never leaves a file that looks like a freeze.

#include "audio/channels/iaudioexportprocessor.h"
#include "audio/engine/qebprocessroot.h"
#include "base/strings/vstring.h"

#include <memory>
#include <string>
#include <vector>

class ASynthSlot;
class AudioAccessor;
class AudioFile;
class FPath;
class QEBSynthChannel;
class QebOpFreezeExporter;

class QebInstrumentFreezeExporter : public IAudioExportProcessor
{
public:
    static constexpr int32 kDrainTimeoutMs = 10000;

    // The folder is held for the exporter's life; the channels are the
    // slot's output channels, in output order.
    QebInstrumentFreezeExporter(ASynthSlot& slot, FPath* folder,
                                const std::vector<QEBSynthChannel*>& channels);
    // Takes the taps out of the channels and drops unfinished files.
    ~QebInstrumentFreezeExporter();
    QebInstrumentFreezeExporter(const QebInstrumentFreezeExporter&) = delete;
    QebInstrumentFreezeExporter& operator=(const QebInstrumentFreezeExporter&) = delete;

    // Renders [start, start + length) and on to `renderEnd` (seconds); true
    // when every output's file is complete and has its freeze player.
    bool render(double start, double length, double renderEnd);

    // The file parts, by output: open a file of `channels` channels at
    // `rate`, append frames, and complete it (renamed into place and handed
    // to the slot's `createFreezePlayer`).
    bool openFile(int32 output, int32 channels, double rate);
    bool writeFrames(int32 output, const float* const* buffers, int32 frames);
    // Silent frames, as the timeline before the range.
    bool writeSilence(int32 output, int64 frames);
    bool completeFile(int32 output);
    // The path a complete file of the output has.
    std::string filePath(int32 output) const;

    // IAudioExportProcessor: a tap's block, written to its output's file.
    bool process(int64 startPosition, int64 endPosition, float** channelBuffers, int32 frameCount,
                 CmObject* exportBus) override;
    void getProgressText(Veltraxon::String& caption, Veltraxon::String& text) override;

private:
    struct Output
    {
        int32 output = -1;
        QEBSynthChannel* channel = nullptr;
        QebOpFreezeExporter* tap = nullptr;
        AudioFile* file = nullptr;
        AudioAccessor* accessor = nullptr;
        std::vector<float> interleaved;
        int32 channels = 0;
        bool failed = false;
    };
    Output* find(int32 output);
    void closeFile(Output& entry, bool keep);

    ASynthSlot& slot;
    FPath* folder;
    Veltraxon::String baseName;
    std::vector<std::unique_ptr<Output>> outputs;
};
