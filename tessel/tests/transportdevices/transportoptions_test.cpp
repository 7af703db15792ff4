/*
 * Changes the device's values as its controls would and checks what follows in the transport, in
 * related values and in the options. Some effects show as soon as a value is set, such as the time
 * format and the locators. Others need a tick or an idle pass first, which is why step() or idle()
 * stands before those checks. The options are static and outlive a test; the base fixture's
 * TearDown puts them back.
 */
#include "transportdevicetesting.h"

#include "transport/time/itempotrack.h"

using namespace TransportDeviceTesting;

namespace
{

class TransportOptionsTest : public ActivatedDeviceTest
{
protected:
    // The cast is unchecked, so the name must belong to a time domain value.
    TTimeDomainValue& domainValue(const char8* name) { return static_cast<TTimeDomainValue&>(value(name)); }
};

TEST_F(TransportOptionsTest, TimeFormatsLeadTheTransportsDomainAndSwap)
{
    TTimeDomainValue& format = domainValue("timeFormat");
    TTimeDomainValue& format2 = domainValue("timeFormat2");
    format.setType(TTimeDomain::kSamples);
    EXPECT_EQ(transport->getTimeDomain().getType(), TTimeDomain::kSamples);
    EXPECT_EQ(domainValue("timeDomain").getType(), TTimeDomain::kSamples);
    format2.setType(TTimeDomain::kSeconds);
    EXPECT_EQ(domainValue("timeDomain2").getType(), TTimeDomain::kSeconds);

    // The value acts as a button: it swaps the formats and then falls back to 0, ready for the
    // next press. The command further down swaps them again, so samples return to the first
    // format.
    value("swapTimeFormats").setValueAndUpdate(1);
    EXPECT_EQ(format.getType(), TTimeDomain::kSeconds);
    EXPECT_EQ(format2.getType(), TTimeDomain::kSamples);
    EXPECT_EQ(transport->getTimeDomain().getType(), TTimeDomain::kSeconds);
    EXPECT_EQ(value("swapTimeFormats").getValue(), 0);
    EXPECT_TRUE(command("Exchange Time Formats"));
    EXPECT_EQ(format.getType(), TTimeDomain::kSamples);
}

TEST_F(TransportOptionsTest, RehearsalTempoSlowsDownAndComesBack)
{
    auto& tempo = static_cast<TTempoValue&>(value("tempo"));
    const float before = tempo.getFloat();
    value("rehearsalTempo").setValueAndUpdate(1);
    // At 120, for example, the tempo would drop to 90. It stays disabled until the switch goes
    // off, which brings the earlier tempo back.
    EXPECT_FLOAT_EQ(tempo.getFloat(), before * 0.75f);
    EXPECT_FALSE(tempo.isEnabled());
    value("rehearsalTempo").setValueAndUpdate(0);
    EXPECT_FLOAT_EQ(tempo.getFloat(), before);
    EXPECT_TRUE(tempo.isEnabled());
}

TEST_F(TransportOptionsTest, RollAndCountInSwitchesExcludeEachOther)
{
    value("precountOn").setValueAndUpdate(1);
    value("usePreRoll").setValueAndUpdate(1);
    EXPECT_EQ(value("precountOn").getValue(), 0);
    EXPECT_TRUE(device->getPreRollValue().isEnabled());
    value("precountOn").setValueAndUpdate(1);
    EXPECT_EQ(value("usePreRoll").getValue(), 0);
    EXPECT_FALSE(device->getPreRollValue().isEnabled());
    // With the command modifier post-roll follows pre-roll.
    UController::instance().setModifiers(UController::kCommand);
    // The modifier must be down while the value changes, since that is when post-roll is taken
    // along.
    value("usePreRoll").setValueAndUpdate(1);
    UController::instance().setModifiers(0);
    EXPECT_EQ(value("usePostRoll").getValue(), 1);
    EXPECT_TRUE(device->getPostRollValue().isEnabled());
}

TEST_F(TransportOptionsTest, PunchInGoesOffWhenTheTransportStops)
{
    device->setPunchIn(true);
    playDevice();
    device->stop();
    step();
    EXPECT_FALSE(device->isPunchIn());
    EXPECT_FALSE(transport->isPunchInEnabled());

    // With the option off, the same start and stop must leave punch-in on.
    TransportDevice::options().deactivatePunchInOnStop.store(false);
    device->setPunchIn(true);
    playDevice();
    device->stop();
    step();
    EXPECT_TRUE(device->isPunchIn());
}

TEST_F(TransportOptionsTest, LocatorValuesReachTheTransport)
{
    // By the time the left locator moves to 2 the right one is already at 6, so they are in order.
    device->getCycleRightValue().setTime(seconds(6.0));
    device->getCycleLeftValue().setTime(seconds(2.0));
    EXPECT_DOUBLE_EQ(transport->getLeftLocator().seconds(), 2.0);
    EXPECT_DOUBLE_EQ(transport->getRightLocator().seconds(), 6.0);
    static_cast<TTimeValue&>(value("punchInTime")).setTime(seconds(3.0));
    EXPECT_DOUBLE_EQ(transport->getPunchInTime().seconds(), 3.0);
    // Edits of the position locate the transport.
    device->getTimeValue().setTime(seconds(4.5));
    step();
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 4.5);
    // Ending an edit of the running display relocates to it.
    device->getDisplayTimeValue().setTime(seconds(1.25));
    FMessage ended("EndEdit");
    ended.setObject("Value", &device->getDisplayTimeValue(), 0);
    // Setting the display time is not enough to locate; the device acts on this message, which
    // names the edited value.
    EXPECT_TRUE(device->notify(ended));
    step();
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 1.25);
}

TEST_F(TransportOptionsTest, DisplayMessagesArePostedToTheStatusText)
{
    TransportDevice::postDisplayMessage(device, u"Locked 25 fps");
    // The text still reads as before, because the posted message is delivered in the next idle
    // pass.
    EXPECT_EQ(static_cast<UStringValue&>(value("message")).getString(), u"Offline");
    idle();
    EXPECT_EQ(static_cast<UStringValue&>(value("message")).getString(), u"Locked 25 fps");
}

TEST_F(TransportOptionsTest, ProjectLengthPullsTheTimeBack)
{
    device->locate(100.0);
    step();
    // The position was at 100, past the new end, and moves to 60 at once, without a tick.
    device->setProjectLength(seconds(60.0));
    EXPECT_DOUBLE_EQ(device->getPosition(), 60.0);
    EXPECT_TRUE(command("Goto End"));
    EXPECT_DOUBLE_EQ(device->getPosition(), 60.0);
}

} // namespace
