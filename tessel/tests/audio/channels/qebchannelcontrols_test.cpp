// The channel strips' own controls: the menu of a value's states, the
// routing menu's text and its Command-click on a bus another channel owns,
// the plug-in type menu, the talkback switch's tap and hold (on a test
// clock), the input-gain knob's modifier, the fader's frozen handle, the
// meters' layout per meter channel, and the controls the skin makes by
// element class.
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebbusvalue.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebchannelcontrols.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/buses/qebopdroskbus.h"
#include "base/controller/fguihost.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ubitmap.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/fcontroller.h"
#include "gui/values/umenuvalue.h"
#include "gui/views/uview.h"
#include "platform/imageio/image.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Gives the text as narrow characters so that it compares with plain literals. A 16-bit unit is
// cut down to a char, so ASCII text comes through intact and wider characters do not. A null
// buffer yields an empty string.
std::string qctlText(const Veltraxon::String& text)
{
    // The argument is const and toWideString() works in place, so the conversion runs on a copy.
    Veltraxon::String wide(text);
    wide.toWideString();
    std::string out;
    for (const char16* c = wide.text16(); c && *c; ++c)
        out += static_cast<char>(*c);
    return out;
}

// A value whose states read "zero" to "three".
class QctlNamedValue : public UIntValue
{
public:
    // The range has to match the four names in toString(); a wider range would wrap round to the
    // first names again.
    QctlNamedValue() : UIntValue(0, 3) {}
    void toString(Veltraxon::String& out) const override
    {
        static const char16* const names[] = {u"zero", u"one", u"two", u"three"};
        // The mask keeps the index inside the four-entry table whatever the value holds: 3 gives
        // "three", and 4 would give "zero".
        out.assign(names[getValue() & 3]);
    }
};

// Plays the user through the pop-up menus: records the entries and chooses
// the entry at `choose` (-1 cancels).
struct QctlMenuUser
{
    // The installed runner captures `this`, so the object must stay at one address while it is in
    // place; that is why copying is deleted. Menus opened during its life are answered without a
    // real pop-up.
    QctlMenuUser()
    {
        previous = UMenu::setPopupRunner(
            [this](UMenu& menu, const UPoint&)
            {
                ++popups;
                // The lists describe the latest pop-up alone, while `popups` keeps counting over
                // the object's life.
                titles.clear();
                checked.clear();
                menuFlags = menu.getFlags();
                for (int32 i = 0; i < menu.getItemCount(); ++i)
                {
                    titles.push_back(qctlText(menu.getItem(i)->getTitle()));
                    if (menu.getItem(i)->isChecked()) checked.push_back(titles.back());
                }
                // A position past the end counts as a cancel too, so a menu shorter than a test
                // expects shows up as an unchanged value and not as a bad access.
                if (choose < 0 || choose >= menu.getItemCount()) return -1;
                // `choose` is a position, but the runner answers with the entry's tag. In the
                // plug-in menu below, position 2 is "Browse" and the answer is 12.
                return menu.getItem(choose)->getTag();
            });
    }
    // Puts back the runner found at construction, so that later tests do not call into a destroyed
    // object.
    ~QctlMenuUser() { UMenu::setPopupRunner(previous); }
    QctlMenuUser(const QctlMenuUser&) = delete;
    QctlMenuUser& operator=(const QctlMenuUser&) = delete;

    int32 choose = -1;
    int32 popups = 0;
    std::vector<std::string> titles;
    // The entries checked while the menu was up, and the menu's flags.
    std::vector<std::string> checked;
    uint32 menuFlags = 0;
    UMenu::PopupRunner previous;
};

// The time the controls read, set by the test.
int64 gQctlNow = 0;
// Reads the global, so a test moves time by adding to gQctlNow and no real waiting is involved.
int64 qctlClock()
{
    return gQctlNow;
}

struct QctlClock
{
    // Time starts at 10000 for every scope, so a test does not depend on where an earlier one left
    // the clock.
    QctlClock() : previous(FGuiHost::setClock(&qctlClock)) { gQctlNow = 10000; }
    ~QctlClock() { FGuiHost::setClock(previous); }
    QctlClock(const QctlClock&) = delete;
    QctlClock& operator=(const QctlClock&) = delete;
    FGuiHost::Clock previous;
};

// Holds the given modifier keys down for a scope. The state lives in the shared UController, so
// without the restore a key would stay pressed for the tests that follow.
struct QctlModifiers
{
    // The old state is read in the initializer list, before the body overwrites it.
    explicit QctlModifiers(int32 keys) : before(UController::instance().getModifiers())
    {
        UController::instance().setModifiers(keys);
    }
    ~QctlModifiers() { UController::instance().setModifiers(before); }
    QctlModifiers(const QctlModifiers&) = delete;
    QctlModifiers& operator=(const QctlModifiers&) = delete;
    int32 before;
};

// Owns the reference that comes with `new`: it adds none on construction and releases one at the
// end of the scope. Declare it after the values and bitmaps handed to the object, since locals are
// destroyed in reverse order and the control then goes before what it points to.
template <typename T> struct QctlPtr
{
    explicit QctlPtr(T* made) : object(made) {}
    ~QctlPtr()
    {
        if (object) object->releaseRef();
    }
    QctlPtr(const QctlPtr&) = delete;
    QctlPtr& operator=(const QctlPtr&) = delete;
    T* operator->() const { return object; }
    T* get() const { return object; }
    T* object;
};

} // namespace

// The entries are built from the value's toString() over its range. As the range starts at 0, the
// position chosen in the menu equals the value that results.
TEST(QebChannelControlsMenu, OffersEveryStateByItsOwnTextAndCancellingLeavesTheValue)
{
    QctlNamedValue value;
    value.setValue(2);
    QctlPtr<QEBMenuControl> menu(new QEBMenuControl(Veltraxon::Rect(0, 0, 60, 16), &value, nullptr, UPoint(0, 0)));
    QctlMenuUser user;
    user.choose = -1;
    // The click counts as handled even though the menu is cancelled.
    EXPECT_TRUE(menu->onMouseDown(Veltraxon::Point(4, 4)));
    EXPECT_EQ(user.titles, (std::vector<std::string>{"zero", "one", "two", "three"}));
    // Starting at 2, which is neither end of the range, lets a cancel that resets the value show
    // up.
    EXPECT_EQ(value.getValue(), 2);

    user.choose = 3;
    menu->onMouseDown(Veltraxon::Point(4, 4));
    EXPECT_EQ(value.getValue(), 3);
    // The text shown is the value's; at the minimum none unless asked.
    EXPECT_EQ(qctlText(menu->shownText()), "three");
    value.setValue(0);
    EXPECT_EQ(qctlText(menu->shownText()), "");
    menu->setShowFirst(true);
    EXPECT_EQ(qctlText(menu->shownText()), "zero");
    // Hiding the text wins over setShowFirst(true), which is still in force here.
    menu->setTextInvisible(true);
    EXPECT_EQ(qctlText(menu->shownText()), "");
}

// Whether the menu shows its first state follows from the routing's role. The proxy row checks
// that the role is found on the proxy's target and not just on a directly bound value.
TEST(QebChannelControlsMenu, ASendMenuAtNoBusShowsNoTextAndAnOutputMenuAlwaysDoes)
{
    struct Case
    {
        const char* what;
        int32 role;
        bool throughProxy;
        bool showsAtNoBus;
    };
    const Case cases[] = {
        {"send", QEBBusValue::kSend, false, false},
        {"send behind a proxy", QEBBusValue::kSend, true, false},
        {"output", QEBBusValue::kTrackOutput, false, true},
        {"input", QEBBusValue::kTrackInput, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        QEBBusValue routing;
        routing.setRole(c.role, nullptr);
        // Bus id 0 stands for no bus, the state in which the roles differ in what they show.
        routing.setBusId(0, false);
        UValueProxy proxy;
        proxy.setTarget(&routing);
        // The cast gives both branches of the conditional the common type UValue*; two unrelated
        // pointer types would not compile.
        UValue* bound = c.throughProxy ? static_cast<UValue*>(&proxy) : &routing;
        QctlPtr<QEBChannelBusMenuControl> menu(
            new QEBChannelBusMenuControl(Veltraxon::Rect(0, 0, 60, 16), bound, nullptr, UPoint(0, 0)));
        EXPECT_EQ(menu->isShowingFirst(), c.showsAtNoBus);
        EXPECT_EQ(menu->shownText().isEmpty(), !c.showsAtNoBus);
        // Detaches the proxy while the routing is still alive. The menu, declared last, is
        // released after this.
        proxy.setTarget(nullptr);
    }
}

// Drives press, release and leave on the test clock and checks where the switch ends up. The press
// time must read -1 again once the press has ended, by release or by leaving.
TEST(QebChannelControlsTalkback, ATapLatchesAHoldIsMomentaryAndLeavingReleases)
{
    QctlClock clock;
    UIntValue value(0, 1);
    UBitmap bitmap(UPoint(10, 20));
    QctlPtr<QebTalkbackControl> talkback(
        new QebTalkbackControl(Veltraxon::Rect(0, 0, 10, 10), &value, &bitmap));
    const Veltraxon::Point inside(5, 5);
    struct Case
    {
        const char* what;
        int32 startsAt;
        int64 heldFor; // milliseconds between press and release, -1: no release
        int64 leavesAfter; // milliseconds after that the mouse leaves, -1: it stays
        int32 endsAt;
    };
    // The limit lies at 500 ms and belongs to the tap: 500 latches, 600 is momentary. Leaving
    // during a press follows the same split, with 100 ms keeping the switch on and 600 ms turning
    // it off. Leaving after a finished tap turns it off, even at 0 ms.
    const Case cases[] = {
        {"a tap latches", 0, 100, -1, 1},
        {"held exactly the hold time stays", 0, 500, -1, 1},
        {"held longer is momentary", 0, 600, -1, 0},
        {"a tap on a latched switch turns it off", 1, 100, -1, 0},
        {"leaving after a tap turns it off", 0, 100, 0, 0},
        {"leaving early in a press keeps it", 0, -1, 100, 1},
        {"leaving late in a press turns it off", 0, -1, 600, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        value.setValue(c.startsAt);
        // Sets the cases ten seconds apart, far beyond the hold time, so that no press is measured
        // against an earlier case.
        gQctlNow += 10000;
        talkback->onMouseDown(inside);
        if (c.heldFor >= 0)
        {
            // Time moves before the release is sent, because the control reads the clock while it
            // handles the event.
            gQctlNow += c.heldFor;
            talkback->onMouseUp(inside);
        }
        if (c.leavesAfter >= 0)
        {
            gQctlNow += c.leavesAfter;
            // The point lies outside the 10 by 10 control, as it would for a mouse that has really
            // left.
            talkback->onMouseLeave(Veltraxon::Point(20, 20));
        }
        EXPECT_EQ(value.getValue(), c.endsAt);
        // A row with neither a release nor a leave would still be in its press, so the condition
        // leaves it out.
        if (c.heldFor >= 0 || c.leavesAfter >= 0) EXPECT_EQ(talkback->getPressTime(), -1);
    }
}

// A bare click is refused and leaves the gain alone, while Shift, Option or Command each suffice
// by themselves for the knob to take it.
TEST(QebChannelControlsKnob, TheInputGainMovesOnlyWithAModifier)
{
    UIntValue gain(0, 100);
    // Mid-range, so that an unwanted move in either direction would be seen.
    gain.setValue(50);
    UBitmap handle(UPoint(10, 10));
    UBitmap background(UPoint(20, 20));
    QctlPtr<QEBInputGain> knob(
        new QEBInputGain(Veltraxon::Rect(0, 0, 20, 20), 0, &gain, &handle, &background, UPoint(0, 0)));
    {
        // The inner scope ends this modifier state before the loop sets its own, so the states
        // never overlap.
        QctlModifiers plain(0);
        EXPECT_FALSE(knob->onMouseDown(Veltraxon::Point(10, 2)));
        EXPECT_EQ(gain.getValue(), 50);
    }
    for (int32 keys : {UController::kShift, UController::kOption, UController::kCommand})
    {
        SCOPED_TRACE(keys);
        QctlModifiers held(keys);
        EXPECT_TRUE(knob->onMouseDown(Veltraxon::Point(10, 2)));
    }
}

// The fader watches its freeze value: 1 shows the frozen handle and 0 brings the normal one back.
// The two bitmaps have the same size, so the test tells them apart by address.
TEST(QebChannelControlsFader, FreezingSwapsTheHandleAtOnceAndBack)
{
    // Asked for before the values are built, so the dependency service is there by the time they
    // send changes through it.
    FDependencies::instance();
    UIntValue volume(0, 100);
    // Held in an optional so that the test can destroy the value while the fader still lives.
    std::optional<UIntValue> freeze;
    freeze.emplace(0, 1);
    UBitmap handle(UPoint(10, 10));
    UBitmap frozen(UPoint(10, 10));
    QctlPtr<QebChanFaderControl> fader(new QebChanFaderControl(Veltraxon::Rect(0, 0, 10, 80),
                                                               USlider::kVertical, &volume, &handle, &frozen,
                                                               nullptr, UPoint(0, 0), &*freeze));
    EXPECT_EQ(fader->getHandleBitmap(), &handle);
    freeze->setValue(1);
    // Delivers pending change notices now. Without the flush the check below could run before the
    // fader has heard of the change.
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(fader->getHandleBitmap(), &frozen);
    freeze->setValue(0);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(fader->getHandleBitmap(), &handle);
    // The freeze value going first is forgotten.
    freeze.reset();
    // The fader must drop its pointer when the value is destroyed; otherwise it would keep the
    // address of a dead object.
    EXPECT_EQ(fader->getFreezeValue(), nullptr);
}

// The same rule for the solo button: the optional destroys the defeat value first, and the
// control, which outlives it, has to end up with a null pointer.
TEST(QebChannelControlsSolo, ASoloDefeatValueGoingFirstIsForgotten)
{
    FDependencies::instance();
    UIntValue solo(0, 1);
    std::optional<UIntValue> defeat;
    defeat.emplace(0, 1);
    UBitmap bitmap(UPoint(10, 20));
    QctlPtr<QEBSoloControl> control(new QEBSoloControl(Veltraxon::Rect(0, 0, 10, 10), &solo, &bitmap, &*defeat));
    EXPECT_EQ(control->getSoloDefeat(), &*defeat);
    defeat.reset();
    EXPECT_EQ(control->getSoloDefeat(), nullptr);
}

// ---------------------------------------------------------------------------
// Meters

namespace
{

class QctlMeterTest : public ::testing::Test
{
protected:
    // Builds the channel without a unit factory, so the meter tests do not depend on one that is
    // already installed. The factory has to be cleared before the channel is constructed.
    void SetUp() override
    {
        FDependencies::instance();
        previous = QEBChannel::getUnitFactory();
        QEBChannel::setUnitFactory(nullptr);
        channel = new QEBAudioChannel(u"Audio 1", nullptr);
    }
    void TearDown() override
    {
        // Undoes SetUp() in reverse: the channel goes while the factory is still cleared, and then
        // the earlier factory returns.
        channel->releaseRef();
        QEBChannel::setUnitFactory(previous);
    }
    // The meters' frames, left to right.
    static std::vector<std::pair<int32, int32>> meterSpans(QebMeterScale& scale)
    {
        std::vector<std::pair<int32, int32>> spans;
        for (int32 i = 0; i < scale.countSubViews(); ++i)
            spans.emplace_back(scale.getSubView(i)->getFrameRect().left, scale.getSubView(i)->getFrameRect().right);
        return spans;
    }
    QEBChannel::UnitFactory previous = nullptr;
    QEBAudioChannel* channel = nullptr;
    UBitmap bitmap{UPoint(40, 100)};
};

} // namespace

// Checks the layout as pixel spans. Widths are whole pixels after integer division, and what is
// left over decides where the row of meters starts.
TEST_F(QctlMeterTest, MetersAreLaidOutPerMeterChannelAndCentred)
{
    struct Case
    {
        const char* what;
        int32 channels;
        int32 width;
        bool small;
        std::vector<std::pair<int32, int32>> spans;
    };
    // In these rows m is a meter's width and s the step to the next. For stereo the second meter
    // starts at 2 + 14 = 16 and ends at 16 + 11 = 27, 3 px after the first. With six channels the
    // step is 2 and the gap 1 px, and 5 * 2 + 1 = 11 px fit into 12.
    const Case cases[] = {
        // R 26 wide from 2: m = (26 - 3 - 1) / 2 = 11, s = 14, span 25.
        {"stereo in 30 px", 2, 30, false, {{2, 13}, {16, 27}}},
        // m = (12 - 5) / 6 = 1, s = 2, span 11.
        {"six channels in 12 px", 6, 12, false, {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}}},
        // More channels than pixels: the loudest alone, 3 px in from each side.
        {"sixteen channels in 10 px", 16, 10, false, {{3, 7}}},
        // One meter in 40 px: R 34 from 3, narrowed by 9 each side to 16, m = 15.
        {"one channel in 40 px", 1, 40, false, {{12, 27}}},
        // Small: the loudest alone; R 24 from 3, narrowed by 7 each side to 10, m = 9.
        {"small stereo", 2, 30, true, {{10, 19}}},
        {"no channels", 0, 30, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The count is set before the scale is made, since the constructor lays the meters out
        // from it.
        channel->getMeter().setChannelCount(c.channels);
        QctlPtr<QebMeterScale> scale(new QebMeterScale(Veltraxon::Rect(0, 0, c.width, 100), &channel->getMeter(),
                                                       &bitmap, nullptr, UPoint(0, 0)));
        if (c.small)
        {
            scale->setSmall(true);
            // The constructor has already laid out the normal meters, so the small layout needs a
            // rebuild.
            scale->rebuild();
        }
        EXPECT_EQ(meterSpans(*scale.get()), c.spans);
    }
}

// Follows one scale through the counts 2, 6 and 0, then makes a second one that is too narrow for
// its channels.
TEST_F(QctlMeterTest, EachMeterFollowsItsChannelsValuesAndACountChangeRebuilds)
{
    // Bound as a strip binds it: the channel's "meter", a proxy of the meter.
    channel->getMeter().setChannelCount(2);
    UValue* bound = channel->findValueByPath("meter");
    ASSERT_NE(bound, nullptr);
    QctlPtr<QebMeterScale> scale(
        new QebMeterScale(Veltraxon::Rect(0, 0, 30, 100), bound, &bitmap, nullptr, UPoint(0, 0)));
    ASSERT_EQ(scale->countSubViews(), 2);
    // Sub-view 1 is the second meter, and the paths count from zero too, so it pairs with "meter1"
    // and "meterMax1". The count asserted above makes this access valid.
    auto* right = static_cast<QebMeterBitmapScale*>(scale->getSubView(1));
    EXPECT_EQ(right->getValue(), channel->findValueByPath("meter1"));
    EXPECT_EQ(right->getMaximumValue(), channel->findValueByPath("meterMax1"));

    // The channel's arrangement changes: the meters follow.
    channel->getMeter().setChannelCount(6);
    // The rebuild hangs on a deferred notice, so the new meters are there after the flush.
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(scale->countSubViews(), 6);
    channel->getMeter().setChannelCount(0);
    FDependencies::instance()->flushDeferred();
    // No channels leaves no sub-views behind; the old six are taken out.
    EXPECT_EQ(scale->countSubViews(), 0);

    // Narrower than its channels: the combined meter.
    channel->getMeter().setChannelCount(16);
    FDependencies::instance()->flushDeferred();
    // This scale is bound to the meter itself and not to the proxy. Sixteen channels do not fit
    // into 10 px, so a single meter takes "allMeter" in place of a channel's own value.
    QctlPtr<QebMeterScale> narrow(new QebMeterScale(Veltraxon::Rect(0, 0, 10, 100), &channel->getMeter(),
                                                    &bitmap, nullptr, UPoint(0, 0)));
    ASSERT_EQ(narrow->countSubViews(), 1);
    EXPECT_EQ(static_cast<QebMeterBitmapScale*>(narrow->getSubView(0))->getValue(),
              channel->findValueByPath("allMeter"));
}

// Deflection is read from float values, directly or through a proxy. An integer value or a null
// pointer gives 0.
TEST(QebChannelControlsMeter, OnlyAFloatLevelDeflects)
{
    UFloatValue level(0.0f, 1.0f);
    level.setFloat(1.0f);
    UIntValue count(0, 10);
    // The integer stands at its maximum, so it would show a full deflection if it were taken for a
    // level.
    count.setValue(10);
    UValueProxy proxy;
    proxy.setTarget(&level);
    // Asks for nearly full and not for an exact figure, which leaves the meter's scaling law open.
    EXPECT_GT(QebMeterBitmapScale::deflectionOf(&level), 0.9f);
    EXPECT_EQ(QebMeterBitmapScale::deflectionOf(&proxy), QebMeterBitmapScale::deflectionOf(&level));
    EXPECT_EQ(QebMeterBitmapScale::deflectionOf(&count), 0.0f);
    EXPECT_EQ(QebMeterBitmapScale::deflectionOf(nullptr), 0.0f);
    level.setFloat(0.0f);
    EXPECT_EQ(QebMeterBitmapScale::deflectionOf(&level), 0.0f);
    proxy.setTarget(nullptr);
}

// The click works on the mixer's shared hold parameter, found by its tag, and not on the value the
// scale is bound to. Two clicks bring it from 0 to 1 and back.
TEST(QebChannelControlsMeter, AClickTogglesTheMixersMeterHold)
{
    // An optional gives control over the end: the engine state has to outlast the device and is
    // reset last.
    std::optional<QebTestEngineState> engine;
    engine.emplace();
    auto* device = new QEBMixerDevice;
    QEBMixerDevice::setInstance(device);
    UValue* hold = device->getParameterByTag(PMixerDevice::kMeterHoldTag);
    ASSERT_NE(hold, nullptr);
    hold->setValue(0);
    UIntValue count(0, 8);
    UBitmap bitmap(UPoint(10, 10));
    QctlPtr<QebMeterScale> scale(
        new QebMeterScale(Veltraxon::Rect(0, 0, 10, 40), &count, &bitmap, nullptr, UPoint(0, 0)));
    EXPECT_TRUE(scale->onMouseDown(Veltraxon::Point(2, 2)));
    EXPECT_EQ(hold->getValue(), 1);
    EXPECT_TRUE(scale->onMouseDown(Veltraxon::Point(2, 2)));
    EXPECT_EQ(hold->getValue(), 0);
    // Pending notices for the device are delivered first, then the global pointer is cleared, and
    // then the device is released. In another order something could still reach a deleted device.
    FDependencies::instance()->flushDeferred(device);
    QEBMixerDevice::setInstance(nullptr);
    device->releaseRef();
    engine.reset();
}

namespace
{

// A plug-in menu value over two fixed entries (positions 0 and 1) that adds
// a third entry each time its menu is shown and takes it away afterwards,
// without telling the range.
class QctlPluginMenuValue : public UMenuValue
{
public:
    QctlPluginMenuValue()
    {
        getMenu()->addCommandItem(u"Delay", 10, nullptr);
        getMenu()->addCommandItem(u"Reverb", 11, nullptr);
        // Takes the range from the two entries added above, which makes the maximum 1.
        updateRange();
    }
    void prepareMenu() override
    {
        ++prepared;
        // The range is not updated here, so the menu offers position 2 while the value's maximum
        // is still 1. The control has to close that gap when this entry is chosen.
        getMenu()->addCommandItem(u"Browse", 12, nullptr);
    }
    void menuClosed() override
    {
        ++closed;
        // Looked up by tag, with a null check for the case that the entry is already gone.
        if (UCommandMenuItem* added = getMenu()->findItem(12)) getMenu()->removeItem(added);
    }
    int32 prepared = 0;
    int32 closed = 0;
};

} // namespace

// The control shows the value's own menu, with prepareMenu() before and menuClosed() after it, and
// marks the current entry for that time. If the choice lies beyond the maximum, the maximum is
// raised to fit.
TEST(QebChannelControlsFxTypeMenu, PopsUpTheValuesOwnMenuAndAnAddedEntryRaisesTheMaximum)
{
    struct Case
    {
        const char* what;
        bool throughProxy;
        int32 choose;
        int32 value;
        int32 max;
    };
    // Values start at 1. Choosing position 2 stores 2 and lifts the maximum from 1 to 2; choosing
    // 0 leaves the maximum at 1; a cancel leaves both as they were.
    const Case cases[] = {
        {"the entry the pop-up added", false, 2, 2, 2},
        {"behind a proxy", true, 2, 2, 2},
        {"a fixed entry", false, 0, 0, 1},
        {"cancelled", false, -1, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made anew per case, because a maximum raised in one case would carry over to the next.
        QctlPluginMenuValue plugins;
        plugins.setValue(1);
        ASSERT_EQ(plugins.getMax(), 1);
        UValueProxy proxy;
        proxy.setTarget(&plugins);
        UValue* bound = c.throughProxy ? static_cast<UValue*>(&proxy) : &plugins;
        QctlPtr<QebFxTypeMenu> menu(new QebFxTypeMenu(Veltraxon::Rect(0, 0, 60, 16), bound, nullptr, UPoint(0, 0)));
        QctlMenuUser user;
        user.choose = c.choose;
        EXPECT_TRUE(menu->onMouseDown(Veltraxon::Point(4, 4)));
        EXPECT_EQ(user.popups, 1);
        EXPECT_EQ(user.titles, (std::vector<std::string>{"Delay", "Reverb", "Browse"}));
        EXPECT_EQ(user.checked, std::vector<std::string>{"Reverb"}) << "the current entry is marked";
        EXPECT_TRUE(user.menuFlags & UMenuItem::kFixedMnemonic);
        EXPECT_EQ(plugins.getValue(), c.value);
        EXPECT_EQ(plugins.getMax(), c.max);
        EXPECT_EQ(plugins.closed, 1) << "the pop-up's own entries go after every pop-up";
        // "Browse" is gone even when it was chosen, so value 2 then lies past the two entries that
        // remain.
        EXPECT_EQ(plugins.getMenu()->getItemCount(), 2);
        EXPECT_FALSE(plugins.getMenu()->getItem(1)->isChecked()) << "the mark is taken off again";
        proxy.setTarget(nullptr);
    }
}

// Two ways of opening nothing: a disabled menu value still swallows the click, while a value
// without a menu of its own returns false and leaves the click unhandled.
TEST(QebChannelControlsFxTypeMenu, ADisabledValueOpensNothingAndAPlainValueIsNotHandled)
{
    QctlMenuUser user;
    user.choose = 0;
    QctlPluginMenuValue plugins;
    plugins.setValue(1);
    plugins.setEnabled(false);
    QctlPtr<QebFxTypeMenu> disabled(
        new QebFxTypeMenu(Veltraxon::Rect(0, 0, 60, 16), &plugins, nullptr, UPoint(0, 0)));
    EXPECT_TRUE(disabled->onMouseDown(Veltraxon::Point(4, 4)));
    // The disabled state is tested before prepareMenu(), so the value is not asked to add entries.
    EXPECT_EQ(plugins.prepared, 0);
    EXPECT_EQ(plugins.getValue(), 1);

    QctlNamedValue plain;
    QctlPtr<QebFxTypeMenu> notMenu(new QebFxTypeMenu(Veltraxon::Rect(0, 0, 60, 16), &plain, nullptr, UPoint(0, 0)));
    EXPECT_FALSE(notMenu->onMouseDown(Veltraxon::Point(4, 4)));
    // One menu user covers both controls, so zero here speaks for both clicks.
    EXPECT_EQ(user.popups, 0);
    EXPECT_EQ(plain.getValue(), 0);
}

namespace
{

// Values by name, as a strip's channel hands them to the skin's elements.
class QctlValues : public FController
{
public:
    UValue* findValue(const char8* path) override
    {
        // A null path must not reach find(), which would build a std::string from it. An unknown
        // name gives null, and the cases bound to "nothing" rely on that. The map does not own its
        // values.
        auto found = path ? values.find(path) : values.end();
        return found != values.end() ? found->second : nullptr;
    }
    std::map<std::string, UValue*> values;
};

// A skin whose bitmaps are solid pictures, for the scope's life; the
// application's description comes back after.
class QctlSkin
{
public:
    // Builds the skin text around the given templates, fills in the bitmaps and then makes the
    // description the application's current one.
    explicit QctlSkin(const std::string& templates)
    {
        before = UIWizard::instance()->peekDescription();
        // Keeps the earlier description alive while it is replaced; the destructor gives this
        // reference back after restoring it.
        if (before) before->retain();
        std::string text = "<skin><resources>";
        for (const char* name : kBitmaps)
            text += std::string("<bitmap name='") + name + "' path='" + name + ".png'/>";
        own.parseText((text + "</resources><templates>" + templates + "</templates></skin>").c_str());
        UIDescription* description = own.getDescription();
        for (const char* name : kBitmaps)
            if (FBitmapNode* node = description->findBitmapNode(name))
            {
                Platform::Image picture;
                // A small picture made in memory stands in for the file named in the path, so no
                // image files are needed.
                picture.allocate(8, 8);
                auto* bitmap = new UDIBitmap;
                bitmap->setFromImage(picture);
                node->setBitmap(bitmap);
                // The node keeps the bitmap from here on, so the reference that came with `new` is
                // given up.
                bitmap->release();
            }
        // Comes after the loop, so that views made from this skin find their bitmaps in place.
        UIWizard::instance()->setDescription(description);
    }
    ~QctlSkin()
    {
        // The destructor body runs before the member `own` is destroyed, so the wizard has let go
        // of this description before its owner goes.
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
    }
    QctlSkin(const QctlSkin&) = delete;
    QctlSkin& operator=(const QctlSkin&) = delete;
    UBitmap* bitmap(const char* name) { return own.getDescription()->getBitmap(name, true); }

    // Used both for the skin text and for the pictures, so a new name is added in this one place.
    static constexpr const char* kBitmaps[] = {"handle", "back", "bmFaderNoBackgroundFaker"};

private:
    UIWizard own;
    UIDescription* before = nullptr;
};

} // namespace

// The skin places the plug-in type menus and the studio fader by element
// class; without the value (or the fader's handle) the element shows
// nothing.
TEST(QebChannelControlsElements, TheTypeMenusAndTheStudioFaderAreMadeByElementClass)
{
    // The element classes have to be known before createView() meets them in a template.
    QebChannelControls::registerClasses();
    // The outer skin stays for the whole test. The skins made in the loop nest inside it and bring
    // it back after each case.
    QctlSkin skin("<template name='One' size='0,0,100,100'/>");
    QctlPluginMenuValue plugins;
    UIntValue volume(0, 100);
    auto* controller = new QctlValues;
    controller->values = {{"type", &plugins}, {"volume", &volume}};
    struct Case
    {
        const char* what;
        const char* element;
        const char* made;
        const char* background;
        bool horizontal;
        bool showFirst;
        bool textInvisible;
    };
    // `made` is the class name of the view that results, or null where the element must produce
    // none. Both type menu elements make a QebFxTypeMenu; they differ in whether the first entry
    // is shown.
    const Case cases[] = {
        {"studio fader, default background",
         "<control class='QebStudioFaderControl' name='volume' bitmap='handle' size='2,2,12,82'/>", "UBitmapSlider",
         "bmFaderNoBackgroundFaker", false, false, false},
        {"horizontal studio fader over its own background",
         "<control class='QebStudioFaderControl' name='volume' bitmap='handle' background='back' "
         "style='horizontal' size='2,2,82,12'/>",
         "UBitmapSlider", "back", true, false, false},
        {"studio fader without a handle", "<control class='QebStudioFaderControl' name='volume' size='2,2,12,82'/>",
         nullptr, nullptr, false, false, false},
        {"studio fader without a value",
         "<control class='QebStudioFaderControl' name='nothing' bitmap='handle' size='2,2,12,82'/>", nullptr, nullptr,
         false, false, false},
        {"type menu", "<control class='QebFxTypeMenu' name='type' size='2,2,60,16'/>", "QebFxTypeMenu", nullptr,
         false, false, false},
        {"type menu, text invisible", "<control class='QebFxTypeMenu' name='type' style='invisible' size='2,2,60,16'/>",
         "QebFxTypeMenu", nullptr, false, false, true},
        {"type menu with its first entry", "<control class='QebFxTypeMenuWithFirst' name='type' size='2,2,60,16'/>",
         "QebFxTypeMenu", nullptr, false, true, false},
        {"type menu without a value", "<control class='QebFxTypeMenu' name='nothing' size='2,2,60,16'/>", nullptr,
         nullptr, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        QctlSkin placed(std::string("<template name='Strip' size='0,0,100,100'>") + c.element + "</template>");
        UView* strip = UIWizard::instance()->createView("Strip", controller);
        ASSERT_NE(strip, nullptr);
        if (!c.made)
        {
            // The template's own view is still created; just the element inside it is missing.
            EXPECT_EQ(strip->countSubViews(), 0);
            strip->release();
            continue;
        }
        // Stops the test here if the element produced nothing, since the next line reads sub-view
        // 0.
        ASSERT_EQ(strip->countSubViews(), 1);
        UView* made = strip->getSubView(0);
        EXPECT_STREQ(made->className(), c.made);
        // Chooses the cast by the class actually made. Rows without a background name make menus,
        // so they do not reach the bitmap lookup.
        if (made->isA("UBitmapSlider"))
        {
            auto* fader = static_cast<UBitmapSlider*>(made);
            EXPECT_EQ(fader->getHandleBitmap(), placed.bitmap("handle"));
            EXPECT_EQ(fader->getBackgroundBitmap(), placed.bitmap(c.background));
            EXPECT_EQ((fader->getStyle() & USlider::kHorizontal) != 0, c.horizontal);
            EXPECT_EQ(fader->getValue(), &volume);
        }
        else
        {
            auto* menu = static_cast<QebFxTypeMenu*>(made);
            EXPECT_EQ(menu->isShowingFirst(), c.showFirst);
            EXPECT_EQ(menu->isTextInvisible(), c.textInvisible);
            EXPECT_EQ(menu->getValue(), &plugins);
        }
        strip->release();
    }
    // The controller is released after the loop, when the strips made with it are gone.
    controller->releaseRef();
}

// A Command-click on a routing menu whose bus is another channel's input
// selects that channel through the mixer and opens no menu; without Command,
// with "noSelectBus", or on a menu that routes nowhere, the menu opens.
TEST(QebChannelControlsBusMenu, ACommandClickSelectsTheChannelThatOwnsTheBus)
{
    std::optional<QebTestEngineState> engine;
    engine.emplace();
    auto* device = new QEBMixerDevice;
    QEBMixerDevice::setInstance(device);
    QebOpDroskBus* driverBus = device->createOutputBus(u"Out", ASpeakerArrangement::kStereo, false);
    ASSERT_NE(driverBus, nullptr);
    QEBChannel* output = device->findChannelWithBus(driverBus, false);
    ASSERT_NE(output, nullptr);
    QEBChannel* audio = device->createChannel(nullptr, PMixerChannel::kDisk);
    ASSERT_NE(audio, nullptr);
    QEBBusValue& routing = audio->getOutputBusValue();
    // An audio track's output routing, as its strip's output menu shows it.
    routing.setRole(QEBBusValue::kTrackOutput, audio);
    routing.setBusId(output->getInputBus()->getBusId());
    // The cases mean nothing unless the routing really points at the output channel's bus, so a
    // failure ends the test here.
    ASSERT_EQ(routing.getBus(), output->getInputBus());

    struct Case
    {
        const char* what;
        int32 keys;
        bool noSelectBus;
        bool ownedBus;
        bool selectsOutput;
    };
    const Case cases[] = {
        {"Command on the output channel's bus", UController::kCommand, false, true, true},
        {"a plain click", 0, false, true, false},
        {"Command with noSelectBus", UController::kCommand, true, true, false},
        {"Command on a menu that routes nowhere", UController::kCommand, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Exclusive selection of the audio channel undoes the first case, which leaves the output
        // channel selected.
        device->selectChannel(audio, true, PMixerDevice::kModeExclusive);
        ASSERT_TRUE(audio->isSelected());
        ASSERT_FALSE(output->isSelected());
        QEBBusValue nowhere;
        nowhere.setRole(QEBBusValue::kTrackOutput, audio);
        nowhere.setBusId(0, false);
        QctlPtr<QEBChannelBusMenuControl> menu(new QEBChannelBusMenuControl(
            Veltraxon::Rect(0, 0, 60, 16), c.ownedBus ? &routing : &nowhere, nullptr, UPoint(0, 0)));
        menu->setNoSelectBus(c.noSelectBus);
        QctlMenuUser user;
        // Cancels any menu that opens, so that a changed routing could come from the click alone.
        user.choose = -1;
        {
            // The keys are held for the click and released before the messages are delivered.
            QctlModifiers keys(c.keys);
            EXPECT_TRUE(menu->onMouseDown(Veltraxon::Point(4, 4)));
        }
        // The selection may travel as a message, so the queue is delivered before the checks look
        // at it.
        FMessenger::instance()->deliverMessages();
        EXPECT_EQ(user.popups, c.selectsOutput ? 0 : 1);
        EXPECT_EQ(output->isSelected(), c.selectsOutput);
        EXPECT_EQ(audio->isSelected(), !c.selectsOutput);
        EXPECT_EQ(routing.getBus(), output->getInputBus()) << "the routing stays";
    }
    // Messages still queued for the device are dropped before it is released. The cast selects its
    // CmObject base, the address they are cancelled by.
    FMessenger::instance()->cancelMessages(static_cast<CmObject*>(device), nullptr);
    FDependencies::instance()->flushDeferred(device);
    QEBMixerDevice::setInstance(nullptr);
    device->releaseRef();
    // The engine state goes last, after the device that was created within it.
    engine.reset();
}
