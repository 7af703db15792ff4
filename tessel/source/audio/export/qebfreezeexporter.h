#pragma once
// QebFreezeExporter renders channels at their freeze points into one 32-bit
// float file each. It is a QebExporter and the processor of its own taps:
// every tap (a QebOpFreezeExporter) hands its blocks to `process`, which
// writes them to the tap's file and keeps count of the silence after the
// range, so that the render carries on past the range end until every
// channel has fallen silent for `kSilenceSeconds`, one channel reached the
// longest tail the caller allows, or the render reaches its own end.
//
// Silent blocks are written without data: the silence test stops at the
// first audible sample, and a multichannel block is interleaved in the same
// pass.

#include "audio/channels/iaudioexportprocessor.h"
#include "audio/export/qebexporter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AudioAccessStream;
class AudioAccessor;
class AudioFile;
class FPath;
class QebOpFreezeExporter;

class QebFreezeExporter : public QebExporter, public IAudioExportProcessor
{
    CM_DECLARE_ABSTRACT_CLASS(QebFreezeExporter, QebExporter)

public:
    static constexpr double kSilenceSeconds = 10.0;
    static constexpr double kTailSeconds = 120.0;
    // The smallest magnitude that counts as sound: the float nearest 6e-8,
    // so that a sample stored as 6e-8 is sound and 5.9e-8 is not.
    static constexpr double kSoundThreshold = static_cast<double>(6e-8f);
    static constexpr const char16* kDiskSpaceAlert = u"There is not enough disk space for this operation!";
    static constexpr const char16* kRealTimeFreezeNotice =
        u"External plugin is used. Freezing will be done in realtime.";
    static constexpr const char8* kFreezeFolderText = "Freeze";

    // The free bytes at a folder; tests answer for the disk.
    using FreeSpaceQuery = std::function<bool(FPath* folder, uint64& free)>;
    static FreeSpaceQuery setFreeSpaceQuery(FreeSpaceQuery query);

    // Holds a reference to the folder the "Freeze" folder lies in.
    explicit QebFreezeExporter(FPath* folder);
    ~QebFreezeExporter() override;

    // The work is the channel variant's.
    virtual bool freeze(double /*start*/, double /*length*/, double /*maxEnd*/, bool /*realTime*/)
    {
        return false;
    }

    void flushOutput() override;
    bool waitForWriter() override;
    void drainOutput() override;
    void closeOutput() override;
    bool hasFailed() override;
    bool isComplete() override;
    bool isStartMissed() override;
    void restartCapture() override;

    // IAudioExportProcessor: a tap's block, written to the tap's file.
    bool process(int64 startPosition, int64 endPosition, float** channelBuffers, int32 frameCount,
                 CmObject* exportBus) override;
    void getProgressText(Veltraxon::String&, Veltraxon::String&) override {}

    int64 getRangeFrames() const { return rangeFrames; }
    int32 getSilenceFrames() const { return silenceFrames; }
    int64 getMaxTailFrames() const { return maxTailFrames; }

protected:
    // One tap and the file it fills. The counters are written by the tap's
    // export thread and read by the render between blocks.
    struct Output
    {
        QebOpFreezeExporter* op = nullptr;
        AudioFile* file = nullptr;
        // The accessor writes through the access stream, which the output
        // closes itself so that a failed header or sync is seen.
        AudioAccessor* accessor = nullptr;
        AudioAccessStream* access = nullptr;
        int32 channels = 0;
        std::vector<float> interleaved;
        std::atomic<int64> length{0};
        std::atomic<int64> silentFrames{0};
        std::atomic<bool> failed{false};
    };

    static bool freeSpaceAt(FPath* folder, uint64& free);
    Output* outputOf(const CmObject* op);
    // Writes `frames` frames of silence into the output's file.
    bool writeSilence(Output& output, int64 frames);
    // Ends the output's writing: the header is written and the bytes synced
    // where the file's writer can. False when that failed.
    static bool closeAccess(Output& output);
    // Closes every file; `keep` false deletes them.
    void closeFiles(bool keep);

    FPath* folder = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;
    int64 rangeFrames = 0;
    int32 silenceFrames = 0;
    int64 maxTailFrames = -1;
};
