// The audio track's row and its edit-unit factory: what the start-up
// registers, the row the factory makes (sorted events through an audio
// event image) and its header row.

#include "tessel/tests/editors/automation/automationoverlaytesting.h"

#include "audio/tracks/maudiotrackevent.h"
#include "base/components/fcomponentregistry.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/audio/paudiotrackview.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/skin/uiwizard.h"
#include "model/project/ieditunit.h"
#include "testsupport/skintemplate.h"

#include <optional>

using namespace AutomationOverlayTesting;

namespace
{

class AudioTrackViewTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        audio = new MAudioTrackEvent(root, PConnectionInfo(), u"Audio");
    }
    void TearDown() override
    {
        dropCachedController(audio);
        audio->releaseRef();
        OverlayTest::TearDown();
    }
    MAudioTrackEvent* audio = nullptr;
};

TEST_F(AudioTrackViewTest, TheStartUpRegistersTheFactoryForAudioTracks)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    CmObject* made =
        registry->createComponentByClass(static_cast<MTrackEvent*>(audio), EditUnitFactory::kCategory);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("AudioTrackEditUnitFactory"));
    EXPECT_TRUE(made->isA("AutomationOverlayTrackFactory"));
    EXPECT_EQ(static_cast<AudioTrackEditUnitFactory*>(made)->getTrack(), audio);
    made->releaseRef();
    // The create function refuses other tracks.
    EXPECT_EQ(AudioTrackEditUnitFactory::create(static_cast<CmObject*>(addTrack(false)), nullptr), nullptr);
}

TEST_F(AudioTrackViewTest, TheRowDrawsSortedThroughItsOwnAudioImageAndIsKept)
{
    AudioTrackEditUnitFactory factory(audio);
    Veltraxon::IEditUnit* unit = factory.createView(0, parent);
    ASSERT_NE(unit, nullptr);
    UView* view = factory.getView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isA("PAudioTrackView"));
    EXPECT_EQ(dynamic_cast<UView*>(unit), view);
    auto* row = static_cast<PAudioTrackView*>(view);
    EXPECT_EQ(row->getTrack(), audio);
    EXPECT_TRUE(row->hasViewerFlag(PAudioTrackView::kAudioViewFlags));
    EXPECT_TRUE(row->hasViewerFlag(MEventImage::kViewSorted));
    MEventImage* image = row->getViewImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isA("PAudioEventImage"));
    EXPECT_EQ(image->getView(), row);
    // The same row again, with the same image.
    Veltraxon::IEditUnit* again = factory.createView(0, parent);
    EXPECT_EQ(again, unit);
    EXPECT_EQ(row->getViewImage(), image);
    again->release();
    unit->release();
    view->releaseRef();
}

TEST_F(AudioTrackViewTest, TheHeaderIsTheAudioRowOfItsTemplate)
{
    PTrackControlsFactory::install();
    AudioTrackEditUnitFactory factory(audio);
    // A size of its own shows the row came from this template; the program's
    // skin (loaded by an earlier test) has one of the name, which would win.
    QuivraTesting::SkinTemplate::remove("AudioTrackControls");
    UIWizard::instance()->parseText(
        "<skin><templates><template name='AudioTrackControls' size='0,0,123,40'/></templates></skin>");
    // The row is built with the controller the track keeps; each call takes
    // it and gives it back, so that only the rows themselves hold it.
    CmObject* controller = audio->peekController();
    ASSERT_NE(controller, nullptr);
    const int32 held = controller->getRefCount();
    UView* header = factory.createControls();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isTypeOf("PAudioTrackControls"));
    EXPECT_EQ(header->getFrameRect().getWidth(), 124)
        << "this template's 123 (the program skin's rows are 200)";
    UView* second = factory.createControls();
    ASSERT_NE(second, nullptr);
    header->releaseRef();
    second->releaseRef();
    EXPECT_EQ(controller->getRefCount(), held);
}

// The header row only for an audio track and only while its template exists.
TEST_F(AudioTrackViewTest, TheHeaderNeedsAnAudioTrackAndItsTemplate)
{
    PTrackControlsFactory::install();
    const struct
    {
        const char* what;
        MTrackEvent* track;
        bool withTemplate;
        bool built;
    } cases[] = {
        {"an audio track with the template", audio, true, true},
        {"an audio track without the template", audio, false, false},
        {"another kind of track", addTrack(false), true, false},
        {"no track", nullptr, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        QuivraTesting::SkinTemplate::remove("AudioTrackControls");
        std::optional<QuivraTesting::SkinTemplate> skin;
        if (c.withTemplate) skin.emplace("AudioTrackControls", "size='0,0,123,40'");
        AudioTrackEditUnitFactory factory(c.track);
        UView* header = factory.createControls();
        EXPECT_EQ(header != nullptr, c.built);
        if (header) header->releaseRef();
    }
}

} // namespace
