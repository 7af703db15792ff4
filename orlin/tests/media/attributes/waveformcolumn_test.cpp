// The waveform column draws a medium's whole file, once its image is
// computed, and nothing for a medium without a frame count.

#include "attributetesting.h"

#include "media/attributes/columnhandlers.h"

#include "audio/events/paudioclip.h"
#include "audio/events/paudioimage.h"
#include "audio/media/pmedium.h"
#include "audiotesting.h"
#include "base/messages/fmessenger.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "testsupport/referenceimage.h"

#include <chrono>
#include <thread>
#include <vector>

namespace waveformcolumn
{

// Draws the waveform column through a real list view on a headless display and compares the back
// buffer with a reference picture. The fixture writes one sound file and two media that point at
// it, and the list definition passes each cell to the registered AudioImage handler. Drawing
// starts the image, a worker finishes it, and the test delivers messages itself while it waits.
// The attribute registry is shared by the whole process, so the fixture rebuilds it before a test
// and destroys it afterwards. A second test draws a cell directly for a text file.
constexpr int32 kWaveWidth = 120, kWaveRowHeight = 24, kWaveRows = 2;
constexpr int32 kWaveEntries = 64;

// A list of one waveform column.
class WaveformListDef : public UMatrixDef
{
public:
    // Keeps a reference to the fixture's vector and owns no medium, so the view must be gone
    // before TearDown releases them.
    explicit WaveformListDef(std::vector<WzMedia::PAttributes*>& media) : media(media) {}
    CmObject* clone() const override { return nullptr; }
    bool drawCell(UDrawPort& port, const URect& cell, int32 /*column*/, int32 row) override
    {
        // The cell is const here, so the handler gets a copy of the rectangle.
        URect drawn(cell);
        // The row indexes the vector unchecked, so the view's row count must not exceed the number
        // of media. The handler is used without a null check and depends on SetUp having
        // registered the standard attributes.
        WzMedia::AttributeRegistry::instance().findHandler("AudioImage", false)->drawCell(media[size_t(row)], port,
                                                                                          drawn);
        return true;
    }
    std::vector<WzMedia::PAttributes*>& media;
};

class WaveformColumnTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioTesting::AudioFileTest::SetUp();
        // Clears whatever handlers an earlier test left, so that only the standard ones are
        // registered.
        WzMedia::AttributeRegistry::destroy();
        WzMedia::registerStandardAttributes();
        // Mono floats: a rising ramp of peaks, one step of the image each.
        std::vector<float> samples(static_cast<size_t>(256 * kWaveEntries), 0.0f);
        for (int32 k = 0; k < kWaveEntries; ++k)
        {
            // Each block of 256 samples has one positive and one negative peak, the negative half
            // as high. Block 0 holds 1/64 and -1/128, block 63 holds 1 and -0.5, so the drawn
            // shape widens to the right and is not symmetric about the middle.
            samples[static_cast<size_t>(256 * k + 5)] = float(k + 1) / kWaveEntries;
            samples[static_cast<size_t>(256 * k + 9)] = -float(k + 1) / kWaveEntries / 2;
        }
        // 256 * 64 gives 16384 mono samples of four bytes, 65536 bytes of sound data; the frame
        // count set on the first medium below is the same 16384.
        writeFile("wave.qraw",
                  AudioTesting::rawFile(1, 32, 2, 48000.0f, 256 * kWaveEntries,
                                        std::string(reinterpret_cast<const char*>(samples.data()),
                                                    samples.size() * sizeof(float))));
        for (int32 row = 0; row < kWaveRows; ++row)
        {
            auto* medium = new WzMedia::PAttributes;
            FNPath* file = path("wave.qraw");
            file->retain();
            medium->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(file)), 0);
            // The second has no frame count: no waveform, though the file is there.
            if (row == 0) medium->setAttribute("MediaFrameCount", Variant(int64(256 * kWaveEntries)), 0);
            media.push_back(medium);
        }
    }
    void TearDown() override
    {
        // The media go first, while the worker and the registry still exist; the base fixture is
        // torn down last.
        for (WzMedia::PAttributes* medium : media) medium->releaseRef();
        PImageWorkerThread::shutDown();
        WzMedia::AttributeRegistry::destroy();
        AudioTesting::AudioFileTest::TearDown();
    }
    // Returns null both when the attribute is missing and when it holds an object of another
    // class. The class is checked before the cast, and no reference is taken here, so the pointer
    // is good only while the medium keeps the clip.
    PAudioClip* keptClip(WzMedia::PAttributes* medium)
    {
        CmObject* kept = WzMedia::getObjectAttribute(medium, "AudioImage");
        return kept && kept->isA("PAudioClip") ? static_cast<PAudioClip*>(kept) : nullptr;
    }
    std::vector<WzMedia::PAttributes*> media;
};

TEST_F(WaveformColumnTest, TheImageIsComputedOnceAndDrawnWhenReady)
{
    // The display is a local object declared before the window, and it is taken out of
    // UPlatformDisplay at the end, after the window is released and before it goes out of scope
    // itself.
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kWaveWidth, kWaveRows * kWaveRowHeight}}});
    UPlatformDisplay::set(&display);
    UScheme::createDefaultSchemes();
    auto* window = new UWindow(URect(0, 0, kWaveWidth, kWaveRows * kWaveRowHeight), u"waveforms");
    auto* view = new UMatrixView(URect(0, 0, kWaveWidth, kWaveRows * kWaveRowHeight), 0, new WaveformListDef(media),
                                 nullptr, -1, 0);
    view->setRowHeight(kWaveRowHeight);
    window->addView(view);
    view->setRowCount(kWaveRows);
    window->show();
    window->setUpdateLocked(false);
    // Invalidating first makes the cells draw again even when nothing in the list has changed,
    // which the repeated calls below depend on.
    auto drawList = [&] {
        view->getMatrixClient()->invalidate();
        window->updateNow(false);
    };

    // The first drawing makes the clip and asks for its image, kept by the
    // medium; the one without frames makes nothing.
    drawList();
    PAudioClip* clip = keptClip(media[0]);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->getImage(), nullptr);
    EXPECT_EQ(keptClip(media[1]), nullptr);
    // A null from keptClip could also mean an object of another class, so the absence of the
    // attribute is checked as well.
    EXPECT_FALSE(media[1]->hasAttribute("AudioImage"));
    // Later drawings keep the clip while the image is computed.
    drawList();
    EXPECT_EQ(keptClip(media[0]), clip);

    // The image worker computes it once the GUI thread passed its request
    // on; a busy machine only takes longer.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The loop ends as soon as the image is ready and gives up after 120 seconds. Messages are
    // delivered on this thread in each round, because no event loop runs here to do it.
    while (!clip->getImage()->isReady() && std::chrono::steady_clock::now() < end)
    {
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(clip->getImage()->isReady());
    drawList();
    // The same pointer as after the first drawing: the finished image belongs to the clip already
    // kept, and no second clip replaced it.
    EXPECT_EQ(keptClip(media[0]), clip);

    Platform::Surface* surface = window->getBackBuffer();
    ASSERT_NE(surface, nullptr);
    surface->flush();
    Platform::Image image;
    ASSERT_TRUE(surface->toImage(image));
    // An empty string means that the picture matches; otherwise the text appears in the failure
    // message.
    EXPECT_EQ(QuivraTesting::compareWithReference(image, QUIVRA_ORLIN_TEST_DATA, "waveform-column"), "");

    window->hide();
    window->releaseRef();
    UPlatformDisplay::set(nullptr);
}

TEST_F(WaveformColumnTest, AFileThatIsNoAudioKeepsNothing)
{
    writeFile("notes.txt", "not audio at all");
    // This medium lives on the stack and is not put into the fixture's vector, so TearDown does
    // not release it.
    WzMedia::PAttributes medium;
    FNPath* file = path("notes.txt");
    file->retain();
    medium.setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(file)), 0);
    // With a frame count set, the medium differs from the second row of the other test, so it must
    // be the file's content that leaves the attribute unset.
    medium.setAttribute("MediaFrameCount", Variant(int64(1000)), 0);
    Platform::HeadlessDisplay display({{24, 32, {0, 0, 100, 40}}});
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(URect(0, 0, 100, 40), u"waveforms");
    window->show();
    {
        // The inner block ends the port's life before the window it draws on is hidden and
        // released.
        UDrawPort port(window);
        URect cell(0, 0, 100, 20);
        WzMedia::AttributeRegistry::instance().findHandler("AudioImage", false)->drawCell(&medium, port, cell);
    }
    EXPECT_FALSE(medium.hasAttribute("AudioImage"));
    window->hide();
    window->releaseRef();
    UPlatformDisplay::set(nullptr);
}

} // namespace waveformcolumn
