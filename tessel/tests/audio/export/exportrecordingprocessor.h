#pragma once
// A processor for render tests: it logs every call a renderer makes, keeps
// the audio it is handed channel by channel, and says what is wrong with the
// order of the calls. A render hands it progress texts, then the hook
// question, then blocks in time order, then exactly one finish, and nothing
// after that; `orderFault` names the first call that broke this.
//
// Tests steer it: refuse a block (a write error), throw from a block, answer
// a progress hook of their own, or run a callback on each block (to cancel
// the render from inside it). Calls may come from the export bus's thread,
// so the log is kept under a lock and waited for with a deadline.

#include "audio/channels/iaudioexportprocessor.h"
#include "base/object/ftypes.h"
#include "base/strings/vstring.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class ExportRecordingProcessor : public IAudioExportProcessor
{
public:
    enum class Call
    {
        kProgressText,
        kProgressHook,
        kProcess,
        // A block the processor refused or threw at.
        kRefused,
        kFinish
    };
    struct Entry
    {
        Call call = Call::kProcess;
        int64 start = 0; // kProcess, kRefused: the block's first sample
        int64 end = 0;   // kProcess, kRefused: its end sample
        int32 frames = 0;
        CmObject* bus = nullptr;
        bool aborted = false; // kFinish
    };
    // Thrown by a block when asked to, to test that a render recovers.
    struct Failure : std::runtime_error
    {
        Failure() : std::runtime_error("export processor failure") {}
    };

    explicit ExportRecordingProcessor(int32 channels = 2, const char16* caption = u"Export",
                                      const char16* text = u"Test")
        : channelCount(channels), captionText(caption), bodyText(text),
          samples(static_cast<size_t>(channels))
    {
    }

    bool process(int64 startPosition, int64 endPosition, float** channelBuffers, int32 frameCount,
                 CmObject* exportBus) override
    {
        std::function<void(int32)> callback;
        int32 index = 0;
        bool answer = true;
        bool raise = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            index = blockCount++;
            answer = !(refuseAt >= 0 && index >= refuseAt);
            raise = throwAt >= 0 && index == throwAt;
            // A refused block stays the bus's and may be offered again.
            const bool taken = answer && !raise;
            log.push_back({taken ? Call::kProcess : Call::kRefused, startPosition, endPosition, frameCount, exportBus,
                           false});
            if (taken)
                for (int32 c = 0; c < channelCount; ++c)
                {
                    auto& into = samples[static_cast<size_t>(c)];
                    if (channelBuffers && channelBuffers[c])
                        into.insert(into.end(), channelBuffers[c], channelBuffers[c] + frameCount);
                    else
                        into.insert(into.end(), static_cast<size_t>(frameCount), 0.0f);
                }
            callback = onBlock;
            changed.notify_all();
        }
        if (callback) callback(index);
        if (raise) throw Failure();
        return answer;
    }
    void finish(bool aborted) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back({Call::kFinish, 0, 0, 0, nullptr, aborted});
        changed.notify_all();
    }
    void getProgressText(Veltraxon::String& caption, Veltraxon::String& text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back({Call::kProgressText});
        caption.assign(captionText.c_str());
        text.assign(bodyText.c_str());
    }
    UProgressHook* getProgressHook() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back({Call::kProgressHook});
        return hook;
    }

    // Steering; set before the render starts.
    void refuseFrom(int32 block) { refuseAt = block; }
    void throwAtBlock(int32 block) { throwAt = block; }
    void setHook(UProgressHook* answer) { hook = answer; }
    void setOnBlock(std::function<void(int32 block)> callback) { onBlock = std::move(callback); }

    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }
    // The blocks taken.
    std::vector<Entry> blocks() const
    {
        std::vector<Entry> result;
        for (const Entry& entry : entries())
            if (entry.call == Call::kProcess) result.push_back(entry);
        return result;
    }
    // Every sample handed on for the channel, blocks joined.
    std::vector<float> channel(int32 index) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return samples.at(static_cast<size_t>(index));
    }
    int64 framesHandedOn() const
    {
        int64 total = 0;
        for (const Entry& entry : blocks()) total += entry.frames;
        return total;
    }
    int32 finishCount() const
    {
        int32 count = 0;
        for (const Entry& entry : entries()) count += entry.call == Call::kFinish ? 1 : 0;
        return count;
    }
    // The `aborted` of the one finish; false when there is none.
    bool finishedAborted() const
    {
        for (const Entry& entry : entries())
            if (entry.call == Call::kFinish) return entry.aborted;
        return false;
    }
    // Waits at most 20 s for a finish.
    bool waitForFinish() const
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] {
            for (const Entry& entry : log)
                if (entry.call == Call::kFinish) return true;
            return false;
        });
    }

    // Empty when the calls came in the contract's order: the texts, the hook,
    // blocks with rising starts that never overlap and whose frame count
    // matches their range (a refused one may come again), and one finish last. `expectFinish` false checks a
    // render that failed before it started: no block and no finish.
    std::string orderFault(bool expectFinish = true) const
    {
        const std::vector<Entry> calls = entries();
        size_t i = 0;
        if (!expectFinish)
        {
            for (const Entry& entry : calls)
                if (entry.call == Call::kProcess || entry.call == Call::kRefused || entry.call == Call::kFinish)
                    return "a render that never started handed on a block or finished";
            return {};
        }
        if (i >= calls.size() || calls[i].call != Call::kProgressText)
            return "the progress texts were not asked for first";
        ++i;
        if (i >= calls.size() || calls[i].call != Call::kProgressHook)
            return "the progress hook was not asked for second";
        ++i;
        bool first = true;
        int64 lastEnd = 0;
        for (; i < calls.size() && (calls[i].call == Call::kProcess || calls[i].call == Call::kRefused); ++i)
        {
            const Entry& block = calls[i];
            if (block.call == Call::kRefused)
            {
                if (!first && block.start < lastEnd)
                    return "refused block at " + std::to_string(block.start) + " comes before the end " +
                           std::to_string(lastEnd) + " of the one before it";
                continue;
            }
            if (block.end - block.start != block.frames)
                return "block at " + std::to_string(block.start) + " spans " +
                       std::to_string(block.end - block.start) + " samples but carries " +
                       std::to_string(block.frames) + " frames";
            if (block.frames <= 0) return "an empty block at " + std::to_string(block.start);
            if (!first && block.start < lastEnd)
                return "block at " + std::to_string(block.start) + " comes before the end " +
                       std::to_string(lastEnd) + " of the one before it";
            first = false;
            lastEnd = block.end;
        }
        if (i >= calls.size() || calls[i].call != Call::kFinish) return "no finish after the blocks";
        if (i + 1 != calls.size()) return "calls after the finish";
        return {};
    }

private:
    int32 channelCount;
    std::u16string captionText;
    std::u16string bodyText;
    UProgressHook* hook = nullptr;
    int32 refuseAt = -1;
    int32 throwAt = -1;
    std::function<void(int32)> onBlock;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Entry> log;
    std::vector<std::vector<float>> samples;
    int32 blockCount = 0;
};
