/*
 * Checks the processor interface's default answers first, then the recorder that render tests rely
 * on. The order test replays scripted call lists into a new recorder and compares only whether
 * orderFault is empty with what the case expects. The steering test sends three blocks through one
 * recorder, so its block count decides which is taken, refused or thrown at. Everything runs on
 * the test's own thread, with no renderer or bus involved.
 */
#include "audio/channels/iaudioexportprocessor.h"
#include "base/progress/uprogresshook.h"
#include "base/strings/vstring.h"

#include "exportrecordingprocessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Overrides only what a processor must: the defaults do the rest.
class PlainProcessor : public IAudioExportProcessor
{
public:
    bool process(int64, int64, float**, int32, CmObject*) override { return true; }
    void getProgressText(Veltraxon::String& caption, Veltraxon::String& text) override
    {
        caption.assign(u"c");
        text.assign(u"t");
    }
};

} // namespace

TEST(IAudioExportProcessorTest, DefaultsLetTheRendererShowItsOwnProgressAndIgnoreTheFinish)
{
    PlainProcessor processor;
    // Calls go through the base reference, so getProgressHook and finish reach the defaults
    // PlainProcessor leaves in place.
    IAudioExportProcessor& contract = processor;
    EXPECT_EQ(contract.getProgressHook(), nullptr);
    contract.finish(true);
    contract.finish(false);
    Veltraxon::String caption;
    Veltraxon::String text;
    contract.getProgressText(caption, text);
    EXPECT_TRUE(caption == u"c");
    EXPECT_TRUE(text == u"t");
}

// The recorder is the judge of every render test, so it must notice each way
// a renderer can break the order.
TEST(ExportRecordingProcessorTest, OrderFaultNamesEveryBrokenOrder)
{
    using Drive = std::function<void(ExportRecordingProcessor&)>;
    float left[8] = {};
    float right[8] = {};
    float* buffers[2] = {left, right};
    Veltraxon::String caption;
    Veltraxon::String text;
    auto texts = [&](ExportRecordingProcessor& p) { p.getProgressText(caption, text); };
    auto hook = [](ExportRecordingProcessor& p) { p.getProgressHook(); };
    // The returned call outlives this lambda's parameters, so start and frames are copied into it,
    // while the buffers live in the test body and are held by reference. block(100, 8) covers 100
    // up to 108, so a following block may start at 108 but not at 104.
    auto block = [&](int64 start, int32 frames) {
        return [&, start, frames](ExportRecordingProcessor& p) {
            p.process(start, start + frames, buffers, frames, nullptr);
        };
    };
    auto finish = [](ExportRecordingProcessor& p) { p.finish(false); };
    struct Case
    {
        const char* name;
        std::vector<Drive> calls;
        bool faulty;
    };
    // Steering calls such as refuseFrom add no log entry, so they can stand between blocks without
    // disturbing the order. refuseFrom(1) refuses every block from index 1 on, so both offers at
    // 108 are logged as refused and neither moves the last end past 108.
    const std::vector<Case> cases = {
        {"whole render", {texts, hook, block(100, 8), block(108, 8), finish}, false},
        {"no blocks", {texts, hook, finish}, false},
        {"hook before texts", {hook, texts, block(0, 8), finish}, true},
        {"no hook question", {texts, block(0, 8), finish}, true},
        {"blocks out of order", {texts, hook, block(108, 8), block(100, 8), finish}, true},
        {"overlapping blocks", {texts, hook, block(100, 8), block(104, 8), finish}, true},
        {"no finish", {texts, hook, block(0, 8)}, true},
        {"two finishes", {texts, hook, block(0, 8), finish, finish}, true},
        {"block after finish", {texts, hook, finish, block(0, 8)}, true},
        {"a refused block offered again",
         {texts, hook, block(100, 8), [](ExportRecordingProcessor& p) { p.refuseFrom(1); }, block(108, 8),
          block(108, 8), finish},
         false},
        {"a refused block inside the one before",
         {texts, hook, block(100, 8), [](ExportRecordingProcessor& p) { p.refuseFrom(1); }, block(104, 8), finish},
         true},
    };
    for (const Case& c : cases)
    {
        // Log, block count and steering stay with a recorder, so each case needs its own.
        ExportRecordingProcessor recorder;
        for (const Drive& call : c.calls) call(recorder);
        EXPECT_EQ(!recorder.orderFault().empty(), c.faulty) << c.name << ": " << recorder.orderFault();
    }
    // A range that disagrees with its frame count.
    ExportRecordingProcessor recorder;
    texts(recorder);
    hook(recorder);
    // The block helper derives the end from the frame count and cannot build this case: the range
    // spans 10 samples but carries 8 frames.
    recorder.process(0, 10, buffers, 8, nullptr);
    recorder.finish(false);
    EXPECT_FALSE(recorder.orderFault().empty());
}

TEST(ExportRecordingProcessorTest, KeepsTheAudioAndFollowsItsSteering)
{
    ExportRecordingProcessor recorder(2);
    float left[4] = {1, 2, 3, 4};
    float right[4] = {-1, -2, -3, -4};
    float* buffers[2] = {left, right};
    int32 seen = -1;
    recorder.setOnBlock([&](int32 index) { seen = index; });
    recorder.refuseFrom(1);
    recorder.throwAtBlock(2);
    EXPECT_TRUE(recorder.process(0, 4, buffers, 4, nullptr));
    EXPECT_FALSE(recorder.process(4, 8, buffers, 4, nullptr));
    // Index 2 also lies in the refused range, but process throws before it can return its answer.
    EXPECT_THROW(recorder.process(8, 12, buffers, 4, nullptr), ExportRecordingProcessor::Failure);
    // The callback runs before the throw, so it has seen index 2 as well.
    EXPECT_EQ(seen, 2);
    // Only the block taken counts; refused ones may come again.
    EXPECT_EQ(recorder.framesHandedOn(), 4);
    const std::vector<float> r = recorder.channel(1);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[1], -2.0f);
    EXPECT_EQ(recorder.blocks().size(), 1u);
    // Refused and thrown blocks are logged too, though their audio is not kept.
    EXPECT_EQ(recorder.entries().size(), 3u);
    UProgressHook own;
    recorder.setHook(&own);
    EXPECT_EQ(recorder.getProgressHook(), &own);
    EXPECT_EQ(recorder.finishCount(), 0);
    recorder.finish(true);
    // The finish is already logged, so the wait's condition holds at once and nothing blocks.
    EXPECT_TRUE(recorder.waitForFinish());
    EXPECT_TRUE(recorder.finishedAborted());
}
