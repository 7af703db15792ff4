#pragma once
// PAudioExport turns the output of one mixer channel over a time range into
// one audio file, or one mono file per channel (split). It checks what the
// dialog collected (folder, name, type, channel, range, format, free space,
// existing files), has the range rendered through the processing graph, and
// receives every rendered block through IAudioExportProcessor.
//
// Blocks go through a FIFO per file, so that files are written in whole
// chunks of 512 frames whatever the engine's block size; `finish` writes the
// rest as the final write. Each file is written under a temporary name in
// its folder and renamed over the target only after the render succeeded:
// a failed or cancelled export leaves an existing file the user chose to
// overwrite as it was, and no new file behind. Afterwards the new files can
// be brought into the pool or onto new audio tracks at the range start.
//
// `process` may run on the export bus's thread: it shows no alert, takes no
// lock and takes its scratch memory from the audio buffer zone.

#include "audio/buffers/audiobuffer.h"
#include "audio/channels/iaudioexportprocessor.h"
#include "base/object/cmobject.h"

#include <functional>
#include <vector>

class ASpeakerArrangement;
class AudioAccessor;
class AudioFile;
class CmRingBuffer;
class FNPath;
class FPath;
class PAudioExportController;
class QEBChannel;
class UView;

namespace WzMedia
{
class PAttributes;
}

class PAudioExport : public CmObject, public IAudioExportProcessor
{
    CM_DECLARE_CLASS(PAudioExport, CmObject)

    static constexpr int32 kChunkFrames = 512;
    static constexpr int32 kFifoFrames = 131072;

    PAudioExport();
    // Shares the controller (one reference of its own) and the arrays' elements.
    PAudioExport(const PAudioExport& other);
    PAudioExport& operator=(const PAudioExport&) = delete;
    ~PAudioExport() override;

    // IAudioExportProcessor.
    bool process(int64 startPosition, int64 endPosition, float** channelBuffers, int32 frameCount,
                 CmObject* exportBus) override;
    void finish(bool aborted) override;
    void getProgressText(Veltraxon::String& caption, Veltraxon::String& text) override;
    UProgressHook* getProgressHook() override;

    // Own operations, in slot order.
    // The modal "AudioExportDialog" with the controller; true.
    virtual bool runDialog(const char16* title);
    // The view of "AudioExportDialog" with the controller, made in the
    // dialog scheme; null without a controller or template.
    UView* createDialogView();
    // The export with the controller's values; true when every file was written.
    virtual bool performExport();
    virtual PAudioExportController* createController();

    // The mixdown command: the dialog, once the controller exists.
    bool exportMixdown();
    // "doAudioExport" changed: export, and on success tell the controller.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    PAudioExportController* getController() const { return controller; }
    // Made and its values created when there is none; null when refused.
    PAudioExportController* ensureController();
    // The paths of the last successful export, in file order.
    const std::vector<FNPath*>& getExportedPaths() const { return exported; }

    // The render of a range through the graph, replaceable by tests: answers
    // whether it finished; `cancelled` tells a user's cancel apart from a
    // failure.
    struct RenderRequest
    {
        IAudioExportProcessor* processor = nullptr;
        QEBChannel* channel = nullptr;
        double start = 0.0;
        double end = 0.0;
        bool realTime = false;
        bool updateDisplay = false;
    };
    using Renderer = std::function<bool(const RenderRequest& request, bool& cancelled)>;
    // Answers the one installed before; empty restores the graph's renderer
    // (QebChannelExporter).
    static Renderer setRenderer(Renderer renderer);
    // The free bytes of the target's volume, replaceable by tests; empty
    // asks the native file system.
    using FreeSpaceQuery = std::function<bool(FPath* folder, uint64& free)>;
    static FreeSpaceQuery setFreeSpaceQuery(FreeSpaceQuery query);

protected:
    // The first file's writer; null outside an export.
    AudioAccessor* getFirstWriter() const { return writers.empty() ? nullptr : writers.front(); }
    // One writer a channel with "splitChannels", else one.
    int32 countWriters() const { return static_cast<int32>(writers.size()); }
    AudioAccessor* getWriter(int32 index) const
    {
        return index >= 0 && index < countWriters() ? writers[static_cast<size_t>(index)] : nullptr;
    }
    // "monoExport": the bus's channels summed into the one file channel.
    bool isMono() const { return mono; }
    // The channels of the blocks the export bus hands over.
    int32 countBlockChannels(CmObject* exportBus) const;
    // The gain of the mono sum of that many channels.
    static float monoGain(int32 channels);
    AudioBuffer& getScratch() { return scratch; }
    int32 getBusChannels() const { return busChannels; }
    void setWriteFailed() { writeFailed = true; }

private:
    // Queues a block and writes whole chunks; frames written, -1 on failure.
    int32 writeFrames(size_t index, const void* data, int32 frameBytes, int32 frameCount);
    // Opens a writer and a FIFO per target under a temporary name; false
    // after the alert of the first file that cannot be made.
    bool prepareFiles(const std::vector<FNPath*>& targets, WzMedia::PAttributes& format, int32 fileChannels,
                      const ASpeakerArrangement& arrangement, std::vector<FNPath*>& temporaries);
    void dropWriters();
    bool importIntoPool(const std::vector<FNPath*>& paths);
    bool insertIntoArrangement(const std::vector<FNPath*>& paths, double start);

    std::vector<AudioAccessor*> writers;
    std::vector<CmRingBuffer*> fifos;
    std::vector<AudioFile*> files;
    std::vector<FNPath*> exported;
    PAudioExportController* controller = nullptr;
    AudioBuffer scratch;
    AudioBuffer chunk;
    int32 busChannels = 0;
    bool mono = false;
    bool writeFailed = false;
};
