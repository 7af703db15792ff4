// One small picture per lane look: the two-state, linear, reversed and
// stepped kinds with their handles, and a lane that is not read, pale with
// the parameter's live value across it.

#include "autotrackviewtesting.h"

#include "testsupport/referenceimage.h"

#include <cstring>

using namespace AutoTrackViewTesting;

namespace
{

class LanePictureTest : public AutoTrackViewTest
{
protected:
    static constexpr int32 kPictureWidth = 120;

    Platform::Image picture()
    {
        Platform::Surface* surface = window->getBackBuffer();
        // A mid grey under the lane, on which the black handles show.
        surface->fill(0xFF808080);
        view->draw(Rect(0, 0, kPictureWidth, view->getHeight()));
        surface->flush();
        Platform::Image whole;
        EXPECT_TRUE(surface->toImage(whole));
        Platform::Image out;
        out.allocate(kPictureWidth, view->getHeight());
        for (int32 y = 0; y < out.getHeight(); ++y)
            std::memcpy(out.getRow(y), whole.getRow(y), static_cast<size_t>(out.getRowBytes()));
        return out;
    }
};

} // namespace

TEST_F(LanePictureTest, EachLaneStyleDrawsAsItsReference)
{
    struct Case
    {
        const char* name;
        int32 kind;
        bool read;
    };
    addPoint(1.0, 0.2f);
    addPoint(4.0, 0.8f);
    addPoint(7.0, 0.4f, true);
    addPoint(9.0, 0.6f);
    device->value(0)->setValue(70);
    for (const Case& c : {Case{"autolane_toggle", MAutomationTrackEvent::kToggle, true},
                          Case{"autolane_linear", MAutomationTrackEvent::kContinuous, true},
                          Case{"autolane_reversed", MAutomationTrackEvent::kContinuous2, true},
                          Case{"autolane_stepped", MAutomationTrackEvent::kDiscrete, true},
                          Case{"autolane_unread", MAutomationTrackEvent::kContinuous, false}})
    {
        setRead(c.read);
        makeView(c.kind, 24, true);
        EXPECT_EQ(QuivraTesting::compareWithReference(picture(), QUIVRA_EDITORS_TEST_DATA, c.name), "");
    }
}
