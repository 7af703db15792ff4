#pragma once
// Renders one channel's signal at its freeze point into a freeze file and
// hands the file to the channel as the stream of its freeze player.
//
// The render runs offline on the calling (GUI) thread: a freeze exporter
// operator joins the channel's unit at the freeze point, the root is taken
// off the driver and stepped block by block from the start of the range,
// and the operator's export thread hands every captured block to `process`,
// which writes it to the file. The render loads the channels' read-ahead
// windows itself, as offline renders do, whenever less than half of one is
// loaded ahead of the block. The file's frame 0 is the timeline's sample
// 0, as the freeze player reads it: the part before the range is written as
// silence. A failed render leaves no file behind and reports itself.

#include "audio/channels/iaudioexportprocessor.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class AudioAccessor;
class AudioFile;
class FPath;
class QEBChannel;
class QebOpFreezeExporter;

class QebChannelFreezeExporter : public IAudioExportProcessor
{
public:
    // How long the end of a render waits for the export thread.
    static constexpr int32 kDrainTimeoutMs = 10000;

    // Holds a reference to the path; the channel must outlive the exporter.
    QebChannelFreezeExporter(FPath* path, QEBChannel* channel);
    ~QebChannelFreezeExporter();
    QebChannelFreezeExporter(const QebChannelFreezeExporter&) = delete;
    QebChannelFreezeExporter& operator=(const QebChannelFreezeExporter&) = delete;

    // Renders from `start` (seconds) over `length`, carrying on up to `end`
    // for the tail; the file holds the timeline from 0 to `end`. True when the
    // file is complete and the channel made its freeze player on it.
    bool render(double start, double length, double end);

    // Frames of the last render's file, the silent lead included.
    int64 getWrittenFrames() const { return written.load(); }
    // The text of the last failure, empty after a success.
    const char16* getErrorText() const { return errorText.c_str(); }

    // IAudioExportProcessor, on the export thread: writes the block.
    bool process(int64 startPosition, int64 endPosition, float** channelBuffers, int32 frameCount,
                 CmObject* exportBus) override;
    void getProgressText(Veltraxon::String& caption, Veltraxon::String& text) override;

private:
    bool createFile(int32 channels, double sampleRate);
    bool writeSilence(int64 frames);
    void closeFile();
    void fail(const char16* text);

    FPath* path = nullptr;
    QEBChannel* channel = nullptr;
    AudioFile* file = nullptr;
    AudioAccessor* writer = nullptr;
    int32 channelCount = 0;
    int64 endFrame = 0;
    std::atomic<int64> written{0};
    std::atomic<bool> writeFailed{false};
    // The writer is touched by the export thread while it renders and by the
    // GUI thread before and after.
    std::mutex writerLock;
    std::vector<float> interleaved;
    std::u16string errorText;
};
