// The waveform layer of audio events on the call recorder: a clip of a
// constant level drawn through the waveform renderer in the event's colour
// or, muted, in grey; faded near a fade; absent with both switches off; and
// a clip whose waveform is still being computed redraws the row once done.

#include "tessel/tests/audio/audiotesting.h"

#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/files/audiofile.h"
#include "audio/images/audioimage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/timeview/mtimeview.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

namespace
{

using Veltraxon::Rect;

constexpr double kPixelsPerSecond = 100.0;
constexpr float kClipRate = 44100.0f;

class WaveScaleView : public MTimeView
{
public:
    WaveScaleView() : MTimeView(Rect(0, 0, 1000, 60), nullptr) {}
    bool timeToPixel(const TTime& time, int32& x) const override
    {
        x = static_cast<int32>(std::lround(time.seconds() * kPixelsPerSecond));
        return true;
    }
    bool invalidRect(const Rect& r) override
    {
        ++redraws;
        return MTimeView::invalidRect(r);
    }
    int32 redraws = 0;
};

// One vertical stroke of the renderer.
struct WaveColumn
{
    int32 top, bottom;
    uint32 colour;
};

uint32 waveStrokeColour(const std::vector<double>& rgba)
{
    auto byte = [](double c) { return std::min<uint32>(255, static_cast<uint32>(c * 256.0 + 0.5)); };
    return (byte(rgba[0]) << 16) | (byte(rgba[1]) << 8) | byte(rgba[2]);
}

class AudioWaveformTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        if (!FMessenger::instance()) ownMessenger = new FMessenger;
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 1000, 100), u"audio");
        window->show();
        window->setUpdateLocked(false);
        screen = new UScreen(window, &recording);
        view = new WaveScaleView;
        window->addView(view);
        image = new PAudioEventImage(view);
        projectRoot = new MRoot;
        context = new MContext(projectRoot);

        // One second at a level of 0.5.
        const auto frames = static_cast<int64>(kClipRate);
        std::vector<float> samples(static_cast<size_t>(frames), 0.5f);
        writeFile("level.raw",
                  AudioTesting::rawFile(1, 32, 2, kClipRate, frames,
                                        std::string(reinterpret_cast<const char*>(samples.data()),
                                                    samples.size() * sizeof(float))));
        clip = new PAudioClip(open("level.raw"));
        PAudioImage* made = clip->getImage(true);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->getData()->build(false, 0, 0, nullptr));
        ASSERT_TRUE(made->prepare());
        event = new MAudioEvent(clip);
        event->setStart(1.0);
        event->setLength(1.0);
    }
    void TearDown() override
    {
        setPreference(PAudioEventImage::kShowWaveformsPreference, 1);
        setPreference(PAudioEventImage::kModulationPreference, 0);
        event->releaseRef();
        clip->stopImage();
        clip->releaseRef();
        PImageWorkerThread::shutDown();
        context->releaseRef();
        projectRoot->releaseRef();
        image->releaseRef();
        window->removeView(view);
        view->releaseRef();
        screen->release();
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
        if (ownMessenger) ownMessenger->releaseRef();
        AudioFileTest::TearDown();
    }
    static void setPreference(int32 id, int32 state)
    {
        UIntValue value(0, 10);
        value.setValue(state);
        PAudioEventImage::preferenceChanged(&value, id, true);
    }

    // The renderer's strokes by column: the longest at each x.
    std::map<int32, WaveColumn> draw(const Rect& update = Rect(0, 0, 1000, 100))
    {
        recording.clear();
        UDrawPort port(view);
        image->drawAudio(event, context, port, Rect(100, 10, 200, 50), update);
        std::map<int32, WaveColumn> columns;
        uint32 colour = 0;
        for (const auto& call : recording.getCalls())
        {
            if (call.name == "setStrokeColor") colour = waveStrokeColour(call.arguments);
            if (call.name != "strokeLineSegments") continue;
            for (size_t i = 0; i + 3 < call.arguments.size(); i += 4)
            {
                const auto x = static_cast<int32>(std::floor(call.arguments[i]));
                if (x != static_cast<int32>(std::floor(call.arguments[i + 2]))) continue;
                const auto top =
                    static_cast<int32>(std::floor(std::min(call.arguments[i + 1], call.arguments[i + 3])));
                const auto bottom =
                    static_cast<int32>(std::floor(std::max(call.arguments[i + 1], call.arguments[i + 3])));
                auto found = columns.find(x);
                if (found == columns.end() || bottom - top > found->second.bottom - found->second.top)
                    columns[x] = {top, bottom, colour};
            }
        }
        return columns;
    }

    FMessenger* ownMessenger = nullptr;
    Platform::HeadlessDisplay display;
    Platform::RecordingContext recording;
    UWindow* window = nullptr;
    UScreen* screen = nullptr;
    WaveScaleView* view = nullptr;
    PAudioEventImage* image = nullptr;
    MRoot* projectRoot = nullptr;
    MContext* context = nullptr;
    PAudioClip* clip = nullptr;
    MAudioEvent* event = nullptr;
};

TEST_F(AudioWaveformTest, TheClipIsDrawnInTheEventColourOrGreyWhenMuted)
{
    std::map<int32, WaveColumn> columns = draw();
    ASSERT_FALSE(columns.empty()) << recording.names();
    for (const auto& [x, column] : columns)
    {
        EXPECT_GE(x, 100);
        EXPECT_LE(x, 200);
    }
    ASSERT_TRUE(columns.count(150));
    // Row of 40 from y 10: the zero line at 30 and half of the 20 above it.
    EXPECT_NEAR(columns[150].top, 20, 1);
    const uint32 plain = columns[150].colour;
    EXPECT_NE(plain, 0xB4B4B4u);

    event->setMuted(true);
    columns = draw();
    ASSERT_TRUE(columns.count(150));
    EXPECT_EQ(columns[150].colour, 0xB4B4B4u) << "standard grey 180";
    event->setMuted(false);

    // Half the volume halves the drawn level.
    event->setVolume(0.5f);
    columns = draw();
    ASSERT_TRUE(columns.count(150));
    EXPECT_NEAR(columns[150].top, 25, 1);
}

TEST_F(AudioWaveformTest, AStripOfTheEventRedrawnDrawsTheColumnsOfTheWholeEvent)
{
    // A scroll uncovers a strip of the event's rows: the waveform keeps the
    // event's rows (zero line at 30, level up to 20) rather than fitting into
    // the strip, and columns wholly outside the strip are not sent.
    const std::map<int32, WaveColumn> whole = draw();
    ASSERT_TRUE(whole.count(150));
    const std::map<int32, WaveColumn> strip = draw(Rect(120, 24, 180, 34));
    ASSERT_FALSE(strip.empty()) << recording.names();
    for (const auto& [x, column] : strip)
    {
        SCOPED_TRACE(x);
        ASSERT_TRUE(whole.count(x));
        EXPECT_EQ(column.top, whole.at(x).top);
        EXPECT_EQ(column.bottom, whole.at(x).bottom);
    }
    EXPECT_TRUE(strip.count(150));
    EXPECT_TRUE(draw(Rect(120, 44, 180, 50)).empty()) << "below the level's columns nothing is stroked";
}

TEST_F(AudioWaveformTest, AFadeInScalesTheColumnsItCoversAndTheSwitchesCanHideTheWave)
{
    event->setFadeInLength(0.5); // x 100..150
    event->getFadeIn()->createDefaultCurve(0.5);
    std::map<int32, WaveColumn> columns = draw();
    ASSERT_TRUE(columns.count(175));
    const int32 full = columns[175].bottom - columns[175].top;
    const int32 early = columns.count(105) ? columns[105].bottom - columns[105].top : 0;
    EXPECT_LT(early, full) << "quieter near the start of the fade";

    setPreference(PAudioEventImage::kShowWaveformsPreference, 0);
    EXPECT_TRUE(draw().empty()) << "both switches off: no waveform layer";
}

} // namespace

namespace
{

TEST_F(AudioWaveformTest, AnOverlapIsDrawnAsACrossfadeOnlyWithBothCurves)
{
    // The later event 1.5..2.5 s of the same clip overlaps the last half
    // second (x 150..200).
    auto* later = new MAudioEvent(clip);
    later->setStart(1.5);
    later->setLength(1.0);
    event->setFadeOutLength(0.5);
    event->getFadeOut()->createDefaultCurve(0.5);
    later->setFadeInLength(0.5);
    later->getFadeIn()->createDefaultCurve(0.5);
    event->setCrossfadePartner(later);
    event->setPriority(1);
    later->setPriority(0);

    std::map<int32, WaveColumn> columns = draw();
    bool overlapDrawn = false;
    for (const auto& [x, column] : columns)
        if (x > 155 && x < 195) overlapDrawn = true;
    EXPECT_TRUE(overlapDrawn) << "the crossfade of the two clips";
    EXPECT_TRUE(columns.count(120)) << "the plain part before it";

    // Without the partner's fade-in curve the overlap is left out.
    later->getFadeIn()->setCurve(nullptr);
    columns = draw();
    for (const auto& [x, column] : columns)
        EXPECT_LE(x, 150) << "nothing in the overlap";
    EXPECT_TRUE(columns.count(120));

    event->setCrossfadePartner(nullptr);
    later->releaseRef();
}

} // namespace

TEST_F(AudioWaveformTest, AWaveformComputedInTheBackgroundRedrawsTheRowOnceReady)
{
    const auto frames = static_cast<int64>(kClipRate);
    std::vector<float> samples(static_cast<size_t>(frames), 0.25f);
    writeFile("late.raw", AudioTesting::rawFile(1, 32, 2, kClipRate, frames,
                                                std::string(reinterpret_cast<const char*>(samples.data()),
                                                            samples.size() * sizeof(float))));
    auto* late = new PAudioClip(open("late.raw"));
    auto* waiting = new MAudioEvent(late);
    waiting->setStart(1.0);
    waiting->setLength(1.0);
    std::swap(event, waiting);

    // Not computed yet: the row shows no waveform and waits for the clip.
    ASSERT_FALSE(late->getImage(true)->isReady());
    EXPECT_TRUE(draw().empty());
    EXPECT_TRUE(image->isAwaiting(late));
    // A ready clip is not waited for.
    EXPECT_FALSE(image->isAwaiting(clip));
    // Drawn again while still computing: still one wait.
    draw();

    // The worker computes it; its notice, delivered on this thread, reaches
    // the clip and through it the row: redrawn once, the wait ends.
    PAudioImage* made = late->getImage(false);
    FMessenger::instance()->deliverMessages();
    for (int32 i = 0; i < 1000 && made->isBusy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(made->isReady());
    view->redraws = 0;
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(view->redraws, 1);
    EXPECT_FALSE(image->isAwaiting(late));
    late->changed(1);
    EXPECT_EQ(view->redraws, 1) << "no longer a dependent";
    EXPECT_FALSE(draw().empty());

    std::swap(event, waiting);
    waiting->releaseRef();
    late->stopImage();
    late->releaseRef();
}
