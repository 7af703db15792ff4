// While the time editor zooms with "Quick Zoom" on, audio events draw no
// waveform and the editor is marked to redraw once the burst ends; either
// condition alone draws as usual.

#include "tessel/tests/audio/audiotesting.h"
#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/files/audiofile.h"
#include "audio/images/audioimage.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "editors/audio/paudioeventimage.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "model/contexts/mcontext.h"
#include "platform/graphics/surface.h"
#include "platform/imageio/image.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace MTimeViewTesting;
using Veltraxon::Rect;

namespace
{

// The fixture adds to the time view fixture a real audio file of constant level, an event that
// plays it from 1 s to 11 s, and a preference manager of its own in which "Quick Zoom" can be
// switched.
class QuickZoomAudioTest : public MTimeViewTest
{
protected:
    void SetUp() override
    {
        MTimeViewTest::SetUp();
        if (!FNFileSystem::instance()) ownSystem = new FNFileSystem;
        AudioTesting::registerRawFormats();
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp replaces the six X in place, so the pattern has to be a writable string, and it
        // holds the real folder name afterwards. An unset or empty TMPDIR falls back to /tmp.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quivra-quickzoom-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        const std::string name = folder + "/level.raw";
        // A constant level of 0.5 leaves no silent stretch in the event, so a drawing without
        // waveform pixels cannot come from the content of the clip.
        std::vector<float> samples(80000, 0.5f); // 10 s
        // The stream is a temporary and closes at the end of this statement. The file is therefore
        // complete on disk before the AudioFile below is made for it.
        std::ofstream(name, std::ios::binary) << AudioTesting::rawFile(
            1, 32, 2, 8000.0f, static_cast<int64>(samples.size()),
            std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float)));
        auto* path = new FNPath(FNPath::fromNative(name, FPath::kFile));
        file = new AudioFile(path, false);
        path->releaseRef();
        clip = new PAudioClip(file);
        PAudioImage* made = clip->getImage(true);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->getData()->build(false, 0, 0, nullptr));
        ASSERT_TRUE(made->prepare());
        event = new MAudioEvent(clip);
        event->setStart(1.0);
        event->setLength(10.0);
        audioContext = new MContext(root);
        image = new PAudioEventImage(view());

        previousManager = GPreferenceManager::instance();
        // The fixture's manager must be the instance before the registration, because the lookup
        // below searches this manager for the entry. The previous one is kept for TearDown.
        GPreferenceManager::setInstance(&manager);
        PTimeEditController::registerPreferences();
        const char16* path2[] = {u"Editing", u"Quick Zoom", nullptr};
        quickZoom = dynamic_cast<GPreferenceValue*>(manager.findPreference(path2));
        ASSERT_NE(quickZoom, nullptr);
    }
    void TearDown() override
    {
        // SetUp can stop at a failed assertion before the preference is found, hence the check.
        // The value goes back to 0 while the fixture's manager, which holds the entry, is still
        // alive.
        if (quickZoom) quickZoom->getValue()->setValue(0);
        PAudioEventImage::setHandleLayerHidden(false);
        GPreferenceManager::setInstance(previousManager);
        image->releaseRef();
        audioContext->releaseRef();
        event->releaseRef();
        clip->stopImage();
        clip->releaseRef();
        file->releaseRef();
        PImageWorkerThread::shutDown();
        if (ownSystem) ownSystem->releaseRef();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        MTimeViewTest::TearDown();
    }

    GPreferenceManager manager;
    GPreferenceManager* previousManager = nullptr;
    GPreferenceValue* quickZoom = nullptr;
    FNFileSystem* ownSystem = nullptr;
    std::string folder;
    AudioFile* file = nullptr;
    PAudioClip* clip = nullptr;
    MAudioEvent* event = nullptr;
    MContext* audioContext = nullptr;
    PAudioEventImage* image = nullptr;
};

TEST_F(QuickZoomAudioTest, AZoomBurstWithQuickZoomDrawsNoWaveformAndMarksTheRedraw)
{
    struct Case
    {
        const char* what;
        bool quick, zooming, marked;
    };
    // The last column stands for two results at once: nothing is drawn and the editor is marked
    // for a redraw. Only the row with both conditions expects it.
    const Case cases[] = {
        {"quick zoom while zooming", true, true, true},
        {"quick zoom at rest", true, false, false},
        {"zooming without quick zoom", false, true, false},
        {"neither", false, false, false},
    };
    // The waveform alone: no handle layer.
    PAudioEventImage::setHandleLayerHidden(true);
    constexpr uint32 kBackground = 0xFF00FF00;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        quickZoom->getValue()->setValue(c.quick ? 1 : 0);
        ASSERT_EQ(PTimeEditController::isQuickZoom(), c.quick);
        // Both bits are cleared before each case, so a redraw mark found after the drawing was set
        // by that drawing and is not left over from an earlier row. All other state bits stay as
        // they were.
        const uint32 rest = controller->getStateFlags() &
                            ~(PTimeEditController::kZooming | PTimeEditController::kRefreshAfterBurst);
        controller->setStateFlags(rest | (c.zooming ? PTimeEditController::kZooming : 0));
        ASSERT_EQ(view()->findTimeEditController(), controller);
        int32 left = 0, right = 0;
        ASSERT_TRUE(view()->timeToPixel(TimeEditTesting::seconds(1.0), left));
        ASSERT_TRUE(view()->timeToPixel(TimeEditTesting::seconds(11.0), right));
        const Rect eventRect(left, 2, right, view()->getHeight() - 2);
        // The size checks make an empty result meaningful: with more than 50 columns and 8 rows,
        // missing pixels cannot be put down to a tiny event.
        ASSERT_GT(eventRect.getWidth(), 50);
        ASSERT_GT(eventRect.getHeight(), 8);
        Platform::Surface* surface = window->getBackBuffer();
        surface->fill(kBackground);
        {
            UDrawPort port(view());
            image->drawAudio(event, audioContext, port, eventRect, Rect(0, 0, kWidth, kHeight));
        }
        surface->flush();
        Platform::Image picture;
        ASSERT_TRUE(surface->toImage(picture));
        // The event's pixels against the untouched corner of the window.
        Veltraxon::Point origin;
        // The event rectangle is in view coordinates while the picture shows the whole window, so
        // the view's origin is added to each row and column that is scanned.
        view()->getWindowOrigin(origin);
        // The background is read back from the picture instead of using the fill constant, which
        // keeps the comparison right however the surface stores the colour. It relies on pixel (0,
        // 0) lying outside the event.
        const uint32 background = reinterpret_cast<const uint32*>(picture.getRow(0))[0];
        long drawn = 0;
        // An event of ten seconds may reach past the window, so the loops stop at the picture's
        // bottom and right edge as well as at the event's.
        for (int32 y = origin.y + eventRect.top; y < origin.y + eventRect.bottom && y < picture.getHeight();
             ++y)
        {
            const auto* row = reinterpret_cast<const uint32*>(picture.getRow(y));
            for (int32 x = origin.x + eventRect.left;
                 x < origin.x + eventRect.right && x < picture.getWidth(); ++x)
                if (row[x] != background) ++drawn;
        }
        EXPECT_EQ(drawn == 0, c.marked) << drawn << " pixels drawn";
        EXPECT_EQ((controller->getStateFlags() & PTimeEditController::kRefreshAfterBurst) != 0, c.marked);
        EXPECT_EQ((controller->getStateFlags() & PTimeEditController::kZooming) != 0, c.zooming)
            << "the zoom state itself is the editor's";
        controller->setStateFlags(rest);
    }
}

} // namespace
