// The process dialog while its preview renders on the preview thread:
// Preview and Stop, Cancel that waits for the preview to end, Process that
// stops it first, and the mix moved while the preview reads it.

#include "audio/preview/audiostreamplayer.h"
#include "audio/process/paudioprocess.h"
#include "audio/process/paudioprocessdialog.h"
#include "gui/controller/ucontroller.h"
#include "processdialogtesting.h"
#include "processtesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ProcessDialogTesting;
using namespace ProcessTesting;

namespace
{

// Takes what the preview writes, slowly, until stopped.
class SlowSink final : public AudioStreamPlayer
{
public:
    explicit SlowSink(int32 channels) : AudioStreamPlayer(channels) {}
    AudioAccessStream* openAccessStream(int32 mode) override
    {
        // Only a mode with the write bit gets the sink; a request to read alone gets null.
        return (mode & AudioCoding::kWrite) ? this : nullptr;
    }
    int32 write(int32 frames, const void* buffer) override
    {
        const auto* samples = static_cast<const float*>(buffer);
        // The clip under preview holds one constant value, so the first sample of a block stands
        // for the whole block. An empty write is skipped because its buffer may hold no sample to
        // read.
        if (frames > 0) last.store(samples[0]);
        written.fetch_add(frames);
        // The pause stretches the preview, so a test has time to press buttons and move controls
        // while it still runs.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        return frames;
    }
    // Static because the factory creates the sink out of the test's reach, and atomic because the
    // preview thread stores it while the test thread polls it. SetUp clears it, so a value from an
    // earlier test cannot satisfy a wait.
    static inline std::atomic<float> last{0.0f};
};

AudioStreamPlayer* makeSlowSink(int32 channels)
{
    return new SlowSink(channels);
}

class HalvingGain : public PGainProcess
{
public:
    // Halving keeps wet and dry apart: the constant 0.25 gives 0.125 when fully wet and 0.25 when
    // fully dry. Both are exact in a float, so the tests can compare with ==.
    HalvingGain() : PGainProcess(0.5) { mixMode = kMixWetDry; }
};

// Polls the condition up to 2000 times, 5 ms apart, so a hang fails after ten seconds or a little
// more. With `idle` set it also runs the controller's idle tick on the calling thread, which
// conditions that depend on GUI work need.
template <typename Condition>
bool waitFor(Condition condition, bool idle = false)
{
    for (int32 i = 0; i < 2000; ++i)
    {
        if (condition()) return true;
        if (idle) UController::instance().idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more look, so a condition that came true during the last sleep still counts.
    return condition();
}

} // namespace

class AudioProcessDialogPreview : public ProcessTest
{
protected:
    AudioStreamPlayer::Factory previousFactory = nullptr;
    void SetUp() override
    {
        ProcessTest::SetUp();
        // The program's own factory comes back after the test.
        previousFactory = AudioStreamPlayer::setFactory(&makeSlowSink);
        SlowSink::last.store(0.0f);
        process = new HalvingGain;
        process->setTarget(floatClip("preview.qraw", 40000, 1, true), 0, 40000);
        view = new EditorView;
        // The dialog reports its outcome through `result`, so that member has to outlive it.
        dialog = new PAudioProcessDialog(view, process, &result, false, u"Gain");
        process->setDialog(dialog);
    }
    void TearDown() override
    {
        // A test may end with its preview still running, and that thread uses the process and the
        // dialog. It has to be over before either is released. The wait is an EXPECT, so the
        // releases below run even when it times out.
        PAudioWorkState::cancelRequested.store(true);
        EXPECT_TRUE(waitFor([] { return !PAudioWorkState::previewRunning.load(); }));
        // Detached first, so the process no longer refers to the dialog when the test drops its
        // reference.
        process->setDialog(nullptr);
        dialog->release();
        view->releaseRef();
        process->releaseRef();
        AudioStreamPlayer::setFactory(previousFactory);
        ProcessTest::TearDown();
    }

    // Asks for the running flag and a player together, so a preview that is flagged as running but
    // has no player yet does not count as playing.
    bool previewPlays() const
    {
        return PAudioWorkState::previewRunning.load() && PAudioWorkState::getPreviewPlayer() != nullptr;
    }

    HalvingGain* process = nullptr;
    EditorView* view = nullptr;
    PAudioProcessDialog* dialog = nullptr;
    // Starts true so that the false after Cancel must have come from the dialog. The Process tests
    // set it to false first for the same reason.
    bool result = true;
};

TEST_F(AudioProcessDialogPreview, PreviewThenStopReturnsTheButtonOnTheIdleTick)
{
    using D = PAudioProcessDialog;
    press(*dialog, D::kPreviewTag);
    EXPECT_TRUE(dialog->isPreviewRequested());
    EXPECT_EQ(titleOf(*dialog, D::kPreviewTag), u"Stop");
    ASSERT_TRUE(waitFor([this] { return previewPlays(); }));
    // The preview asks the editor view through the dialog, on the GUI thread.
    EXPECT_TRUE(waitFor([this] { return view->valueTests.load() >= 2; }, true));
    EXPECT_FALSE(view->offGuiThread.load());
    UController::instance().idle();
    EXPECT_EQ(titleOf(*dialog, D::kPreviewTag), u"Stop") << "still playing";

    press(*dialog, D::kPreviewTag);
    // This wait runs no idle ticks, so the title is still to be reset when it returns and the
    // single tick below has to do it.
    EXPECT_TRUE(waitFor([] { return !PAudioWorkState::previewRunning.load(); }));
    UController::instance().idle();
    EXPECT_FALSE(dialog->isPreviewRequested());
    EXPECT_EQ(titleOf(*dialog, D::kPreviewTag), u"Preview");
    EXPECT_FALSE(dialog->isDisposed());
}

TEST_F(AudioProcessDialogPreview, CancelDuringAPreviewClosesOnceThePreviewHasStopped)
{
    using D = PAudioProcessDialog;
    press(*dialog, D::kPreviewTag);
    ASSERT_TRUE(waitFor([this] { return previewPlays(); }));
    EXPECT_FALSE(dialog->canClose()) << "not while the preview runs";

    press(*dialog, D::kCancelTag);
    EXPECT_TRUE(dialog->isClosePending());
    EXPECT_FALSE(dialog->isDisposed()) << "open until the preview ends";
    // Needs the ticks: the pending close is completed from the idle tick once the preview has
    // ended, not from the button press.
    ASSERT_TRUE(waitFor([this] { return dialog->isDisposed(); }, true));
    EXPECT_FALSE(PAudioWorkState::previewRunning.load());
    EXPECT_FALSE(result);
    EXPECT_FALSE(dialog->isClosePending());
    // Further ticks close nothing twice.
    UController::instance().idle();
    EXPECT_TRUE(dialog->isDisposed());
}

TEST_F(AudioProcessDialogPreview, ProcessStopsARunningPreviewFirst)
{
    using D = PAudioProcessDialog;
    result = false;
    press(*dialog, D::kPreviewTag);
    ASSERT_TRUE(waitFor([this] { return previewPlays(); }));
    press(*dialog, D::kProcessTag);
    // The press leaves the work pending behind the preview. The ticks in this wait let it run and
    // close the dialog with the OK answer.
    ASSERT_TRUE(waitFor([this] { return dialog->isDisposed(); }, true));
    EXPECT_FALSE(PAudioWorkState::previewRunning.load());
    EXPECT_TRUE(result);
    EXPECT_FALSE(dialog->isProcessPending());
    EXPECT_EQ(dialog->getModalAnswer(), UModalDialog::kOkTag);
}

namespace
{

// A sink whose write waits until the test lets it go, standing for a
// preview that is slow to end.
class HeldSink final : public AudioStreamPlayer
{
public:
    explicit HeldSink(int32 channels) : AudioStreamPlayer(channels) {}
    AudioAccessStream* openAccessStream(int32 mode) override
    {
        return (mode & AudioCoding::kWrite) ? this : nullptr;
    }
    int32 write(int32 frames, const void*) override
    {
        // Raised before the loop, so a test that sees it knows the preview thread is inside write
        // and cannot end until `held` drops.
        writing.store(true);
        while (held.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return frames;
    }
    static inline std::atomic<bool> held{true};
    static inline std::atomic<bool> writing{false};
};

AudioStreamPlayer* makeHeldSink(int32 channels)
{
    return new HeldSink(channels);
}

// Time for the controller moves only when a test adds to this value, so the dialog's wait limit
// can be passed without really waiting.
std::atomic<int64> gClock{100000};
int64 testClock()
{
    return gClock.load();
}

} // namespace

// " Process " while the preview is slow to end: the click returns at once
// (the GUI thread goes on with its idle ticks) and finishes on the tick after
// the preview ended; a preview that outlasts the wait drops the click and
// leaves the dialog open.
TEST_F(AudioProcessDialogPreview, ProcessWaitsForTheEndOfAPreviewWithoutHoldingTheGuiThread)
{
    using D = PAudioProcessDialog;
    struct Case
    {
        const char* name;
        // Clock time added between the click on Process and the next idle tick.
        int64 waited;
        bool finished;
    };
    // The two values bracket the limit: after 4000 the click is still pending, after 5000 it has
    // been dropped. The later ticks bring the first case to 4060 at most, still short of 5000.
    const Case cases[] = {
        {"the preview ends within the wait", 4000, true},
        {"the preview outlasts the wait", 5000, false},
    };
    const UController::Clock before = UController::setClock(&testClock);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioStreamPlayer::setFactory(&makeHeldSink);
        // Both flags are set again for each case. The case before left `writing` true, and the
        // wait below would otherwise pass before this preview had reached its sink.
        HeldSink::held.store(true);
        HeldSink::writing.store(false);
        result = false;
        // Each case has its own view and dialog, since a dialog that finished is disposed of and
        // cannot be pressed again.
        auto* ownView = new EditorView;
        auto* shown = new PAudioProcessDialog(ownView, process, &result, false, u"Gain");
        process->setDialog(shown);
        press(*shown, D::kPreviewTag);
        ASSERT_TRUE(waitFor([] { return HeldSink::writing.load(); }));

        press(*shown, D::kProcessTag);
        EXPECT_TRUE(shown->isProcessPending());
        EXPECT_FALSE(shown->isDisposed());
        EXPECT_FALSE(result);
        gClock.fetch_add(c.waited);
        UController::instance().idle();
        EXPECT_FALSE(shown->isDisposed()) << "the preview still runs";
        // While the sink is held the preview cannot end, so this tick decides by the clock alone
        // whether the click stays pending.
        EXPECT_EQ(shown->isProcessPending(), c.finished);

        HeldSink::held.store(false);
        ASSERT_TRUE(waitFor([] { return !PAudioWorkState::previewRunning.load(); }));
        // Three ticks rather than one, so that a dropped click that still came to life later would
        // show up.
        for (int32 tick = 0; tick < 3; ++tick)
        {
            gClock.fetch_add(20);
            UController::instance().idle();
        }
        EXPECT_EQ(shown->isDisposed(), c.finished);
        EXPECT_EQ(result, c.finished);
        EXPECT_FALSE(shown->isProcessPending());
        if (c.finished)
        {
            EXPECT_EQ(shown->getModalAnswer(), UModalDialog::kOkTag);
        }
        // The process is shared with the fixture, so it gets the fixture's dialog back before this
        // case's dialog is released.
        process->setDialog(dialog);
        shown->release();
        ownView->releaseRef();
        // The flag is shared state; cleared here, no request from this case can reach the next
        // case's preview.
        PAudioWorkState::cancelRequested.store(false);
    }
    UController::setClock(before);
}

TEST_F(AudioProcessDialogPreview, TheMixMovedDuringThePreviewIsHeard)
{
    using D = PAudioProcessDialog;
    dialog->getControlValue(D::kWetTag)->editValue(100);
    press(*dialog, D::kPreviewTag);
    ASSERT_TRUE(waitFor([this] { return previewPlays(); }));
    // Wet 1, dry 0: the constant 0.25 at half.
    EXPECT_TRUE(waitFor([] { return SlowSink::last.load() == 0.125f; }));
    // Wet 0, dry 1: the dry signal.
    dialog->getControlValue(D::kWetTag)->editValue(0);
    EXPECT_TRUE(waitFor([] { return SlowSink::last.load() == 0.25f; }));
    // Asks for the stop without waiting for it; TearDown waits for the preview thread.
    press(*dialog, D::kPreviewTag);
}
