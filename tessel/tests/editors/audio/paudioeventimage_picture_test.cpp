// One small picture per look of an audio event: each wave style, a muted
// event, both fades, crossfaded pairs (symmetric and not) and the handle
// layer of a selected event, drawn into a window's back buffer and compared
// with reviewed references.

#include "tessel/tests/audio/audiotesting.h"

#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/files/audiofile.h"
#include "audio/images/audioimage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/timeview/mtimeview.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "gui/views/uwindow.h"
#include "model/contexts/mcontext.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "testsupport/referenceimage.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace
{

using Veltraxon::Rect;

// At this scale an event from 0.1 s with a length of 1.0 s covers x 10..110, which fits the 120
// pixel wide picture with a margin on both sides. One pixel column stands for 80 frames of the
// 8000 Hz clip.
constexpr double kPicturePixelsPerSecond = 100.0;
constexpr float kPictureClipRate = 8000.0f;
constexpr int32 kPictureWidth = 120;
constexpr int32 kPictureHeight = 40;

// The fixed scale does without a time editor. It rounds just as picture() does for the event
// rectangles, so that fade and partner edges found through timeToPixel fall on the same columns as
// the rectangle borders.
class PictureScaleView : public MTimeView
{
public:
    PictureScaleView() : MTimeView(Rect(0, 0, kPictureWidth, kPictureHeight), nullptr) {}
    bool timeToPixel(const TTime& time, int32& x) const override
    {
        x = static_cast<int32>(std::lround(time.seconds() * kPicturePixelsPerSecond));
        return true;
    }
};

// The fixture shows a headless window with one view at its origin and builds a clip with a
// finished wave image. Tests add events, and picture() draws them through the real port into the
// back buffer, whose pixels expectPicture() compares with a stored reference.
class AudioPictureTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        // A messenger is made only where none exists. The pointer stays null otherwise, which
        // keeps TearDown from releasing an instance that belongs to someone else.
        if (!FMessenger::instance()) ownMessenger = new FMessenger;
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, kPictureWidth, kPictureHeight), u"audio pictures");
        window->show();
        window->setUpdateLocked(false);
        view = new PictureScaleView;
        window->addView(view);
        image = new PAudioEventImage(view);
        projectRoot = new MRoot;
        context = new MContext(projectRoot);

        // Two seconds of a 4 Hz sine whose level grows from 0.2 to 0.9, so
        // the styles and the fades show on a few visible waves.
        const auto frames = static_cast<int64>(2 * kPictureClipRate);
        // 16000 frames hold eight full waves, each 25 pixels wide at the picture scale. An event
        // with an offset of 0.5 s and a length of 1 s therefore shows four waves, with levels from
        // 0.375 to 0.725.
        std::vector<float> samples(static_cast<size_t>(frames));
        for (int64 i = 0; i < frames; ++i)
        {
            const double t = static_cast<double>(i) / kPictureClipRate;
            samples[static_cast<size_t>(i)] =
                static_cast<float>((0.2 + 0.35 * t) * std::sin(2.0 * std::numbers::pi * 4.0 * t));
        }
        writeFile("sine.raw", AudioTesting::rawFile(1, 32, 2, kPictureClipRate, frames,
                                                    std::string(reinterpret_cast<const char*>(samples.data()),
                                                                samples.size() * sizeof(float))));
        clip = new PAudioClip(open("sine.raw"));
        PAudioImage* made = clip->getImage(true);
        // The wave image is built and prepared by direct calls that must succeed, so a missing
        // waveform stops the test here instead of showing up as a difference in each picture.
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->getData()->build(false, 0, 0, nullptr));
        ASSERT_TRUE(made->prepare());
    }
    void TearDown() override
    {
        // Wave style and layer visibility are static state of the image class. Without the reset
        // they would carry over into the next test of the same process.
        setPreference(PAudioEventImage::kWaveStylePreference, PAudioEventImage::kStartStyle);
        PAudioEventImage::setHandleLayerHidden(false);
        view->setTool(nullptr);
        // Crossfade links go before the events they point to. The earlier event of a pair was
        // added first, so its link is cleared before the later event is released.
        for (MAudioEvent* event : events)
        {
            event->setCrossfadePartner(nullptr);
            event->releaseRef();
        }
        clip->stopImage();
        clip->releaseRef();
        PImageWorkerThread::shutDown();
        context->releaseRef();
        projectRoot->releaseRef();
        image->releaseRef();
        window->removeView(view);
        view->releaseRef();
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
        if (ownMessenger) ownMessenger->releaseRef();
        AudioFileTest::TearDown();
    }
    // The last argument of preferenceChanged gives the direction: true carries the value into the
    // program's state. The temporary value has the range 0..10, so a state outside it cannot be
    // relied on to arrive unchanged.
    static void setPreference(int32 id, int32 state)
    {
        UIntValue value(0, 10);
        value.setValue(state);
        PAudioEventImage::preferenceChanged(&value, id, true);
    }
    MAudioEvent* addEvent(double start, double length, double offset = 0.0)
    {
        auto* event = new MAudioEvent(clip);
        event->setStart(start);
        event->setLength(length);
        event->setOffset(offset);
        events.push_back(event);
        return event;
    }
    // Setting a fade length and making its curve are separate steps here. Callers pass the same
    // number of seconds to both, so that the curve spans the fade.
    static void fade(MFade* fade, double length) { fade->createDefaultCurve(length); }

    // Each event in its own rectangle (rows 4..36) on a light grey.
    Platform::Image picture(const std::vector<MAudioEvent*>& drawn)
    {
        Platform::Surface* surface = window->getBackBuffer();
        surface->fill(0xFFC8C8C8);
        {
            // The port lives in its own block so that drawing has ended, and the port is gone,
            // before the surface is flushed and read.
            UDrawPort port(view);
            port.setPen(UPen(UColor(UColor::kBlack)));
            const Rect update(0, 0, kPictureWidth, kPictureHeight);
            for (MAudioEvent* event : drawn)
            {
                const auto left =
                    static_cast<int32>(std::lround(event->getStart() * kPicturePixelsPerSecond));
                const auto right = static_cast<int32>(
                    std::lround((event->getStart() + event->getLength()) * kPicturePixelsPerSecond));
                image->drawAudio(event, context, port, Rect(left, 4, right, 36), update);
            }
        }
        surface->flush();
        Platform::Image whole;
        EXPECT_TRUE(surface->toImage(whole));
        Platform::Image out;
        // Only the top left 120 x 40 pixels are kept, where the view lies, so the reference does
        // not depend on the size of the back buffer. Raw rows are copied, which needs both images
        // to have the same pixel layout.
        out.allocate(kPictureWidth, kPictureHeight);
        for (int32 y = 0; y < out.getHeight(); ++y)
            std::memcpy(out.getRow(y), whole.getRow(y), static_cast<size_t>(out.getRowBytes()));
        return out;
    }
    void expectPicture(const std::vector<MAudioEvent*>& drawn, const char* name)
    {
        SCOPED_TRACE(name);
        // The comparison gives an empty string for a match and a message otherwise. As an EXPECT
        // it lets the remaining pictures of a test be compared after one has failed.
        EXPECT_EQ(QuivraTesting::compareWithReference(picture(drawn), QUIVRA_EDITORS_TEST_DATA, name), "");
    }

    FMessenger* ownMessenger = nullptr;
    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    PictureScaleView* view = nullptr;
    PAudioEventImage* image = nullptr;
    MRoot* projectRoot = nullptr;
    MContext* context = nullptr;
    PAudioClip* clip = nullptr;
    std::vector<MAudioEvent*> events;
};

TEST_F(AudioPictureTest, EachWaveStyleAndAMutedEventDrawAsTheirReferences)
{
    // The waveform alone, as the program shows it with the layer hidden.
    PAudioEventImage::setHandleLayerHidden(true);
    MAudioEvent* event = addEvent(0.1, 1.0, 0.5);
    const struct
    {
        const char* name;
        int32 style;
    } styles[] = {{"audioevent_solid", PAudioEventImage::kSolid},
                  {"audioevent_framed", PAudioEventImage::kFramed},
                  {"audioevent_solid_framed", PAudioEventImage::kSolidAndFramed},
                  {"audioevent_start_style", PAudioEventImage::kStartStyle}};
    for (const auto& s : styles)
    {
        setPreference(PAudioEventImage::kWaveStylePreference, s.style);
        expectPicture({event}, s.name);
    }
    setPreference(PAudioEventImage::kWaveStylePreference, PAudioEventImage::kStartStyle);
    // Muting comes last, after the start style is back, because the same event serves all pictures
    // and stays muted from here on.
    event->setMuted(true);
    expectPicture({event}, "audioevent_muted");
}

TEST_F(AudioPictureTest, FadesAndCrossfadedPairsDrawAsTheirReferences)
{
    // Both fades at a volume below unity: the layer hidden as the program
    // keeps it, then shown with the handles of the selected event.
    MAudioEvent* faded = addEvent(0.1, 1.0, 0.5);
    // The fade-in covers x 10..40 and the fade-out x 70..110, which leaves 30 columns between them
    // at the plain 0.7 level.
    faded->setVolume(0.7f);
    faded->setFadeInLength(0.3);
    fade(faded->getFadeIn(), 0.3);
    faded->setFadeOutLength(0.4);
    fade(faded->getFadeOut(), 0.4);
    PAudioEventImage::setHandleLayerHidden(true);
    expectPicture({faded}, "audioevent_fades");
    PAudioEventImage::setHandleLayerHidden(false);
    auto* tool = new GSelectTool(view);
    view->setTool(tool);
    tool->releaseRef();
    view->setViewerFlag(MEventImage::kViewShowsSelection, true);
    view->getSelection()->add(faded);
    expectPicture({faded}, "audioevent_handles");
    // Selection, tool and handle layer are all taken back before the pairs are drawn, so the
    // crossfade pictures hold no handles.
    view->getSelection()->removeAll();
    view->setTool(nullptr);
    PAudioEventImage::setHandleLayerHidden(true);

    // The pair overlaps 0.5..0.8 s (x 50..80); the later event plays the
    // clip from the same place on, so the overlap mixes two parts of it.
    for (const bool symmetric : {false, true})
    {
        MAudioEvent* earlier = addEvent(0.1, 0.7, 0.2);
        MAudioEvent* later = addEvent(0.5, 0.6, 0.9);
        earlier->setFadeOutLength(0.3);
        fade(earlier->getFadeOut(), 0.3);
        // The earlier fade-out fills the whole overlap in both rounds. The later fade-in does so
        // only for the symmetric pair; in the other round it ends halfway, at 0.65 s (x 65).
        later->setFadeInLength(symmetric ? 0.3 : 0.15);
        fade(later->getFadeIn(), symmetric ? 0.3 : 0.15);
        earlier->setCrossfadePartner(later);
        earlier->setCrossfadeSymmetric(symmetric);
        // The earlier event needs the higher priority: with equal priorities in the same row the
        // layout drops the next partner, and its part of the overlap would be missing from the
        // earlier event's drawing.
        earlier->setPriority(1);
        later->setPriority(0);
        expectPicture({earlier, later},
                      symmetric ? "audioevent_crossfade_symmetric" : "audioevent_crossfade");
    }
}

} // namespace
