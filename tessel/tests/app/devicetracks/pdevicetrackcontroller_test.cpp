/*
 * Builds device tracks on a bare model root and checks what their controller, inspector, component
 * registrations and edit unit factory answer for them. Tracks and devices come from the fixture's
 * addTrack, which keeps their references until TearDown, after the controllers and factories on a
 * test's stack are gone. A derived fixture adds a headless display and a parent context for tests
 * that make or draw views. Its tests step a factory through edit states and look at the resulting
 * view; two first insert an automation track, which changes the view chosen. The display, skin
 * description, named colour and view maker are shared settings, so the code that changes them also
 * restores or clears them.
 */
#include "app/devicetracks/pdevicetrackcontroller.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "editors/automation/pautotrackview.h"
#include "gui/application/gdocument.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/contexts/mcontext.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/root/mroot.h"
#include "model/tracks/mdevicetrackevent.h"
#include "model/tracks/mtrack.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// A mixer channel that may also answer as an engine's input or output bus.
class DeviceTrackChannel : public PMixerChannel
{
public:
    // The text is kept as a pointer and not copied, so it has to outlive the channel; the tests
    // pass string literals. Null leaves a plain mixer channel.
    explicit DeviceTrackChannel(const char* bus = nullptr) : bus(bus) {}
    DeviceTrackChannel(const DeviceTrackChannel& other) = default;
    // The copy constructor carries the bus pointer over, so a clone answers isA as its source
    // does.
    CmObject* clone() const override { return new DeviceTrackChannel(*this); }
    bool isA(const char* name) const override
    {
        // The bus adds one accepted name and takes none away. With the bus "QEBInputChannel" that
        // name is true at once, while "QEBOutputChannel" falls through to the base. Both pointers
        // are tested first because strcmp must not be given null.
        return (bus && name && std::strcmp(name, bus) == 0) || PMixerChannel::isA(name);
    }
    const char* bus;
};

// Holds one reference to the root and to each track and device that addTrack records, so a test
// body releases only what it obtained in other ways.
class DeviceTrackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        root->markActivated();
    }
    // Goes from the dependents to what they depend on: cached controllers, tracks, devices, then
    // the root. The update queue is emptied while the root that owns it still exists.
    void TearDown() override
    {
        for (MDeviceTrackEvent* track : tracks)
        {
            // A release that leaves only the track's cache entry drops the
            // controller, and with it its hold on the track.
            if (CmObject* controller = track->peekController())
            {
                // The pair leaves the count where it was. Its purpose is to run releaseRef at a
                // moment when nothing but the cache entry may be left.
                controller->retain();
                controller->releaseRef();
            }
            track->releaseRef();
        }
        // Gives back the reference from the test's own new, after the tracks that point at the
        // devices have been released.
        for (CmObject* device : devices)
            device->releaseRef();
        root->clearUpdateQueue();
        root->releaseRef();
    }
    // Makes a track with the given device and passes both references to the fixture, so callers
    // must not release either. A null device gives a track without one.
    MDeviceTrackEvent* addTrack(int32 kind, CmObject* device)
    {
        auto* track = new MDeviceTrackEvent(root, PConnectionInfo(), kind);
        track->getTrack()->setChannel(device);
        // Given again after the channel is set, so the track ends with the requested kind whatever
        // setChannel does to it.
        track->setKind(kind);
        tracks.push_back(track);
        // Null is not recorded, since TearDown calls releaseRef on the entries without testing
        // them.
        if (device) devices.push_back(device);
        return track;
    }

    GDocument document;
    // Has to stay declared after document: members are initialized in the order of declaration,
    // and this one takes the document's address.
    MRoot* root = new MRoot(&document);
    std::vector<MDeviceTrackEvent*> tracks;
    std::vector<CmObject*> devices;
};

TEST_F(DeviceTrackTest, TheTracksKindAndDeviceAnswerTheProperties)
{
    struct Case
    {
        int32 kind;
        // The bus name the device also answers to, or null for a plain mixer channel.
        const char* bus;
        const char* property;
        bool answer;
    };
    // Kind and device have to agree. The same "QEBInputChannel" device makes "isIBusTrack" true on
    // an input/output track but false on a group track, and an output bus answers "isOBusTrack"
    // but not "isIBusTrack".
    const Case cases[] = {
        {MDeviceTrackEvent::kEffectChannel, nullptr, "isFxTrack", true},
        {MDeviceTrackEvent::kEffectChannel, nullptr, "isGroupTrack", false},
        {MDeviceTrackEvent::kEffectChannel, nullptr, "isMixerChannel", true},
        {MDeviceTrackEvent::kEffectChannel, nullptr, "fixedName", false},
        {MDeviceTrackEvent::kGroupChannel, nullptr, "isGroupTrack", true},
        {MDeviceTrackEvent::kInputOutputChannel, "QEBOutputChannel", "isIOBusTrack", true},
        {MDeviceTrackEvent::kInputOutputChannel, "QEBOutputChannel", "isOBusTrack", true},
        {MDeviceTrackEvent::kInputOutputChannel, "QEBOutputChannel", "isIBusTrack", false},
        {MDeviceTrackEvent::kInputOutputChannel, "QEBInputChannel", "isIBusTrack", true},
        {MDeviceTrackEvent::kGroupChannel, "QEBInputChannel", "isIBusTrack", false},
        {MDeviceTrackEvent::kInstrumentDevice, nullptr, "isInstrumentAuto", true},
        {MDeviceTrackEvent::kEffectChannel, nullptr, "toggleType", false},
    };
    for (const Case& c : cases)
    {
        MDeviceTrackEvent* track = addTrack(c.kind, new DeviceTrackChannel(c.bus));
        // Lives on the stack for one row, so it is gone before TearDown releases the track it was
        // given.
        PDeviceTrackController controller(track);
        EXPECT_EQ(controller.hasProperty(c.property), c.answer)
            << c.property << " of kind " << c.kind << (c.bus ? c.bus : "");
    }
    // A channel renames through its name parameter; a plain device node has none.
    PDeviceTrackController plain(addTrack(MDeviceTrackEvent::kEffectDevice, new PDeviceNode));
    EXPECT_TRUE(plain.hasProperty("fixedName"));
    // The kind alone is not enough: this is an effect channel track too, yet without a device its
    // name is fixed and it is no mixer channel.
    PDeviceTrackController deviceless(addTrack(MDeviceTrackEvent::kEffectChannel, nullptr));
    EXPECT_TRUE(deviceless.hasProperty("fixedName"));
    EXPECT_FALSE(deviceless.hasProperty("isMixerChannel"));
}

TEST_F(DeviceTrackTest, EveryNameYieldsAValueAndTheSameOneAgain)
{
    PDeviceTrackController controller(addTrack(MDeviceTrackEvent::kEffectChannel, new DeviceTrackChannel));
    // An unknown name gives a proxy instead of null. The proxy is kept under its name, so a second
    // request returns the same pointer and another name gets a different one.
    UValue* unknown = controller.getValue("Nothing/Knows/This");
    ASSERT_NE(unknown, nullptr);
    EXPECT_TRUE(unknown->isA("UValueProxy"));
    EXPECT_EQ(controller.getValue("Nothing/Knows/This"), unknown);
    EXPECT_NE(controller.getValue("Something/Else"), unknown);
    EXPECT_NE(controller.getValue("locked"), nullptr) << "the base's values stay";
}

TEST_F(DeviceTrackTest, LockingSwitchesAutomationOffAndDisablesItAndTheTimeType)
{
    MDeviceTrackEvent* track = addTrack(MDeviceTrackEvent::kEffectChannel, new DeviceTrackChannel);
    PDeviceTrackController controller(track);
    UValue* show = controller.getValue("showAutomation");
    UValue* timeType = controller.getValue("timeType");
    // Switched on first, so that the zero read after freezing shows a change and not merely the
    // starting value.
    show->setValue(1);
    controller.setFrozen(true);
    EXPECT_EQ(show->getValue(), 0);
    EXPECT_FALSE(show->isEnabled());
    EXPECT_FALSE(timeType->isEnabled());
    // Freezing changed two things, the value and the enabled state. Only the enabled state comes
    // back here.
    controller.setFrozen(false);
    EXPECT_TRUE(show->isEnabled());
    EXPECT_TRUE(timeType->isEnabled());
    EXPECT_EQ(show->getValue(), 0) << "unlocking leaves it off";

    // The track's own lock reaches the controller through its notices.
    track->setTrackLocked(true);
    // The notice is passed in by hand, so the check does not depend on when a queued one would
    // arrive.
    controller.update(track, 1);
    EXPECT_FALSE(show->isEnabled());
    track->setTrackLocked(false);
    // The same message number served for locking, so the new state has to come from the track and
    // not from the message.
    controller.update(track, 1);
    EXPECT_TRUE(show->isEnabled());
}

TEST_F(DeviceTrackTest, OnlyChannelTracksWithADeviceHaveAnInspector)
{
    // A description of the test's own: merged into one an earlier test left
    // (the program's skin has both templates), the earlier ones would win.
    UIWizard own;
    // The two templates differ in height, 20 against 30, so the height of the finished view tells
    // which of them was used.
    own.parseText("<skin><templates><template name='DeviceInspectorView' size='0,0,100,20'/>"
                  "<template name='InstrumentAutoTrackInspectorView' size='0,0,100,30'/>"
                  "</templates></skin>");
    UIDescription* before = UIWizard::instance()->peekDescription();
    // Held across the swap, so the description still exists to be put back even if setDescription
    // drops a reference to it.
    if (before) before->retain();
    UIWizard::instance()->setDescription(own.getDescription());
    struct Case
    {
        int32 kind;
        bool device;
        int32 height; // 0: none
    };
    // With a device, an effect channel gets the 20 high template and an instrument the 30 high
    // one. MIDI, effect device and unknown kinds get none, and neither does an effect channel
    // without its device.
    const Case cases[] = {
        {MDeviceTrackEvent::kEffectChannel, true, 20}, {MDeviceTrackEvent::kInstrumentDevice, true, 30},
        {MDeviceTrackEvent::kMidiDevice, true, 0},     {MDeviceTrackEvent::kEffectDevice, true, 0},
        {MDeviceTrackEvent::kUnknown, true, 0},        {MDeviceTrackEvent::kEffectChannel, false, 0},
    };
    for (const Case& c : cases)
    {
        MDeviceTrackEvent* track = addTrack(c.kind, c.device ? new DeviceTrackChannel : nullptr);
        CmObject* made = FComponentRegistry::instance()->createView(track, nullptr, "Inspector View");
        EXPECT_EQ(made != nullptr, c.height != 0) << "kind " << c.kind;
        // Null is a valid answer for the rows with height 0; there is then nothing to measure or
        // release.
        if (!made) continue;
        // Checked before the static_cast below, which makes no check of its own.
        ASSERT_TRUE(made->isA("UView"));
        EXPECT_EQ(static_cast<UView*>(made)->getFrameRect().getHeight(), c.height) << "kind " << c.kind;
        made->releaseRef();
    }
    // Done while own still exists, so the wizard has left its description before own is destroyed
    // at the end of the test.
    UIWizard::instance()->setDescription(before);
    if (before) before->releaseRef();
}

TEST_F(DeviceTrackTest, TheRegistrationsServeDeviceTracks)
{
    MDeviceTrackEvent* track = addTrack(MDeviceTrackEvent::kEffectChannel, new DeviceTrackChannel);
    FComponentRegistry* registry = FComponentRegistry::instance();
    // Both requests use the same class name and differ in the category: "EventController" gives
    // the controller and EditUnitFactory::kCategory the factory. Each result comes with a
    // reference that the test gives back.
    CmObject* controller =
        registry->createComponent(static_cast<CmObject*>(track), "EventController", "MDeviceTrackEvent");
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->isA("PDeviceTrackController"));
    controller->releaseRef();
    CmObject* factory = registry->createComponent(static_cast<CmObject*>(track), EditUnitFactory::kCategory,
                                                  "MDeviceTrackEvent");
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(factory->isA("DeviceTrackEditUnitFactory"));
    factory->releaseRef();
}

// Adds the display and the parent context that views are made with. They are set up after the base
// fixture and taken down before it, because the context is built on the base's root.
class DeviceTrackViewTest : public DeviceTrackTest
{
protected:
    void SetUp() override
    {
        DeviceTrackTest::SetUp();
        UPlatformDisplay::set(&display);
        parent = new MContext(root);
    }
    void TearDown() override
    {
        parent->releaseRef();
        // The display is a member of this fixture, so the shared pointer to it is cleared before
        // the fixture object goes away.
        UPlatformDisplay::set(nullptr);
        DeviceTrackTest::TearDown();
    }
    Platform::HeadlessDisplay display;
    MContext* parent = nullptr;
};

TEST_F(DeviceTrackViewTest, AChangedEditStateMakesANewViewAndStateOneHasNone)
{
    DeviceTrackEditUnitFactory factory(addTrack(MDeviceTrackEvent::kEffectChannel, new DeviceTrackChannel));
    // State 1 stands for no view at all, and hasView tells so without making one.
    EXPECT_EQ(factory.createView(1, parent), nullptr);
    EXPECT_FALSE(factory.hasView(1));
    EXPECT_TRUE(factory.hasView(2));
    Veltraxon::IEditUnit* first = factory.createView(2, parent);
    ASSERT_NE(first, nullptr);
    Veltraxon::IEditUnit* again = factory.createView(2, parent);
    EXPECT_EQ(again, first) << "the same state keeps the view";
    // The first view is still referenced here, so a new one cannot be given its address and the
    // comparison below does prove a different object.
    Veltraxon::IEditUnit* other = factory.createView(3, parent);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first) << "another state drops the cached view";
    UView* shown = factory.getView();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isA("PDeviceTrackView"));
    shown->releaseRef();
    // Every createView call hands out a reference, also when it returns the kept view. That is why
    // first and again are both released although they are one object.
    for (Veltraxon::IEditUnit* unit : {first, again, other})
        unit->release();
}

TEST_F(DeviceTrackViewTest, ATrackThatLostItsDeviceShowsTheDeviceTrackBackground)
{
    struct Case
    {
        bool device;
        bool named;
        uint32 expected; // 0: not filled
    };
    const UColor named = UColor::fromRgb(0x305070);
    // Without a device the named colour fills the view, or 0xB4B4B4 when no such name is set. The
    // last row has both a device and the name, and the name must then have no effect.
    for (const Case c : {Case{false, true, 0x305070}, Case{false, false, 0xB4B4B4}, Case{true, true, 0}})
    {
        MDeviceTrackEvent* track =
            addTrack(MDeviceTrackEvent::kEffectChannel, c.device ? new DeviceTrackChannel : nullptr);
        if (c.named) UScheme::current()->setNamedColor("deviceTrackBackground", &named);
        auto* window = new UWindow(URect(0, 0, 200, 40), u"device track");
        auto* view = new PDeviceTrackView(track, parent);
        view->setFrameRect(URect(0, 0, 200, 40), false);
        window->addView(view);
        window->show();
        // This start colour is none of the expected ones, so a pixel the view left untouched
        // cannot pass for a filled one.
        window->getBackBuffer()->fill(0xFF010203);
        view->draw(Veltraxon::Rect(0, 0, 200, 40));
        window->getBackBuffer()->flush();
        // The middle of the 200 by 40 view. The mask drops the top byte, so the rest compares
        // directly with a table value such as 0x305070.
        const uint32 pixel = window->getBackBuffer()->getStraightPixel(100, 20) & 0xFFFFFF;
        if (c.expected)
            EXPECT_EQ(pixel, c.expected);
        else
            EXPECT_NE(pixel, named.getRGB() & 0xFFFFFF) << "a track with its device";
        // Null removes the name again. The second row relies on this, as it expects the colour
        // used when no name is set.
        UScheme::current()->setNamedColor("deviceTrackBackground", nullptr);
        // The view leaves the window first; the test then releases its own reference from new.
        window->removeView(view);
        view->releaseRef();
        window->hide();
        window->releaseRef();
    }
}

} // namespace

namespace
{

// A maker that adds no flags and passes its arguments on, so the track and flags seen on the view
// come from the factory.
PTrackView* deviceTrackTestAutomationView(MTrackEvent* automationTrack, MContext* context)
{
    return new PTrackView(automationTrack, context);
}

TEST_F(DeviceTrackViewTest, ATrackWithAutomationGetsTheAutomationViewWithTheStatesFlags)
{
    MDeviceTrackEvent* track = addTrack(MDeviceTrackEvent::kEffectChannel, new DeviceTrackChannel);
    // Kept as a plain pointer after the insert, to compare with the track the view shows.
    auto* lane = new MAutomationTrackEvent;
    MAccessor* accessor = track->getAutomationNode()->createAccessor(MAccessor::kWrite);
    ASSERT_TRUE(accessor->insert(lane));
    accessor->release();

    {
        // Without a maker the device-track view stands in.
        auto* installed = DeviceTrackEditUnitFactory::setAutomationViewMaker(nullptr);
        DeviceTrackEditUnitFactory factory(track);
        Veltraxon::IEditUnit* unit = factory.createView(2, parent);
        UView* view = factory.getView();
        EXPECT_TRUE(view->isA("PDeviceTrackView")) << "no automation view: the device-track view";
        view->releaseRef();
        unit->release();
        DeviceTrackEditUnitFactory::setAutomationViewMaker(installed);
    }

    // Held, as the header rows hold it while the track is shown.
    CmObject* held = track->getController();
    auto* previous = DeviceTrackEditUnitFactory::setAutomationViewMaker(&deviceTrackTestAutomationView);
    struct Case
    {
        int32 state;
        bool bit5;
        bool bits25And26;
    };
    // State 2 has the two background bits without the selection flag, and state 3 the reverse. The
    // overlay flag is expected in both.
    for (const Case c : {Case{2, false, true}, Case{3, true, false}})
    {
        DeviceTrackEditUnitFactory factory(track);
        Veltraxon::IEditUnit* unit = factory.createView(c.state, parent);
        ASSERT_NE(unit, nullptr);
        UView* shown = factory.getView();
        ASSERT_TRUE(shown->isA("PTrackView"));
        auto* view = static_cast<PTrackView*>(shown);
        EXPECT_EQ(view->getTrack(), lane) << "the first automation track's view";
        EXPECT_EQ(view->hasViewerFlag(DeviceTrackEditUnitFactory::kAutomationViewSelectionShown), c.bit5)
            << c.state;
        // Compared with the whole mask, so a view with just one of the two bits fails as well.
        EXPECT_EQ(view->getViewerFlags() & DeviceTrackEditUnitFactory::kAutomationViewBackground,
                  c.bits25And26 ? DeviceTrackEditUnitFactory::kAutomationViewBackground : 0u)
            << c.state;
        EXPECT_TRUE(view->hasViewerFlag(DeviceTrackEditUnitFactory::kAutomationViewOverlay)) << c.state;
        shown->releaseRef();
        unit->release();
    }
    DeviceTrackEditUnitFactory::setAutomationViewMaker(previous);
    // The held reference keeps the track's controller alive past the factories, so it can still be
    // asked for the automation controller.
    auto* controller = static_cast<PTrackController*>(held);
    ASSERT_NE(controller->getAutomationController(), nullptr);
    EXPECT_EQ(static_cast<MEventController*>(controller->getAutomationController())->getEvent(), lane)
        << "the track's controller takes the automation track's";
    held->releaseRef();
}

} // namespace

namespace
{

// Sets no maker of its own but checks the one already installed, which is why the test above has
// to put back what it replaced.
TEST_F(DeviceTrackViewTest, TheStartUpHasTheFirstLaneShownInTheLaneView)
{
    MDeviceTrackEvent* track = addTrack(MDeviceTrackEvent::kEffectChannel, new DeviceTrackChannel);
    auto* lane = new MAutomationTrackEvent;
    MAccessor* accessor = track->getAutomationNode()->createAccessor(MAccessor::kWrite);
    ASSERT_TRUE(accessor->insert(lane));
    accessor->release();
    // Both states show the lane in the same kind of view; the overlay flag tells them apart and is
    // set for 3 only.
    for (const int32 state : {0, 3})
    {
        SCOPED_TRACE(state);
        DeviceTrackEditUnitFactory factory(track);
        Veltraxon::IEditUnit* unit = factory.createView(state, parent);
        ASSERT_NE(unit, nullptr);
        UView* shown = factory.getView();
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->isA("PAutoTrackView"));
        auto* view = static_cast<PAutoTrackView*>(shown);
        EXPECT_EQ(view->getLane(), lane);
        EXPECT_EQ(view->hasViewerFlag(DeviceTrackEditUnitFactory::kAutomationViewOverlay), state == 3);
        shown->releaseRef();
        unit->release();
    }
}

} // namespace
