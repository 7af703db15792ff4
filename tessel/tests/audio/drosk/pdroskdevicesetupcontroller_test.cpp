// The audio device's set-up page over a fake driver face: latency texts,
// the clock-source list and its refresh period, the control panel and
// direct monitoring.

#include "audio/drosk/pdroskdevicesetupcontroller.h"

#include "audio/drosk/idroskdevice.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/nodes/pdevice.h"
#include "gui/description/fviewnode.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "model/devices/ports/pport.h"
#include "model/devices/ports/pportsetupdef.h"

#include "../support/qebtestdroskdevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DroskDeviceSetupTest
{

// A driver face with settable answers, counting the calls the page makes.
class FakeDriver : public Veltraxon::IDroskDevice
{
public:
    // Has no further interfaces to offer: the page gets this face from the device, not from the
    // driver itself.
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // Counting starts at 0 and release never deletes, as the driver is a plain member of the
    // fixture. A count of 0 after a test therefore means that every reference taken was given
    // back.
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }
    tresult reserved1() override { return Veltraxon::kResultFalse; }
    tresult reserved2() override { return Veltraxon::kResultFalse; }
    tresult reserved3() override { return Veltraxon::kResultFalse; }
    tresult openControlPanel() override
    {
        ++panelsOpened;
        return Veltraxon::kResultOk;
    }
    tresult getLatencies(int64& in, int64& out) override
    {
        in = input;
        out = output;
        return latenciesFail ? Veltraxon::kResultFalse : Veltraxon::kResultOk;
    }
    tresult reserved4() override { return Veltraxon::kResultFalse; }
    tresult reserved5() override { return Veltraxon::kResultFalse; }
    int32 getClockSourceCount() override
    {
        ++countsAsked;
        return int32(sources.size());
    }
    tresult getClockSourceName(int32 index, char16 name[128]) override
    {
        if (index < 0 || index >= int32(sources.size()) || sources[size_t(index)].empty())
            return Veltraxon::kResultFalse;
        const std::u16string& text = sources[size_t(index)];
        // u16string::copy writes no terminator, so the next line adds it. The limit of 127 leaves
        // room for it in the 128 characters.
        text.copy(name, 127);
        name[text.size()] = 0;
        return Veltraxon::kResultOk;
    }
    int32 getCurrentClockSource() override { return current; }
    tresult setClockSource(int32 index) override
    {
        // Keeps every choice in order, so a test can see both which source was chosen and that no
        // other call was made.
        chosen.push_back(index);
        current = index;
        return Veltraxon::kResultOk;
    }
    bool canDirectMonitor() override { return monitorable; }
    tresult setDirectMonitor(bool on) override
    {
        monitoring = on;
        return Veltraxon::kResultOk;
    }
    bool isDirectMonitorOn() override { return monitoring; }

    int32 references = 0;
    int32 panelsOpened = 0;
    int32 countsAsked = 0;
    int64 input = 256, output = 512;
    bool latenciesFail = false;
    // An empty name is one the driver fails to give.
    std::vector<std::u16string> sources{u"Internal"};
    int32 current = 0;
    std::vector<int32> chosen;
    bool monitorable = false;
    bool monitoring = false;
};

// A device whose driver face is the fake (none when it has none).
class FakeAudioDevice : public PDevice
{
public:
    explicit FakeAudioDevice(FakeDriver* driver) : PDevice("fake audio device"), driver(driver) {}
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // Only this one interface is answered here; all other requests go on to PDevice.
        if (Veltraxon::iidEqual(iid, Veltraxon::IDroskDevice::iid))
        {
            if (!driver)
            {
                *obj = nullptr;
                return Veltraxon::kNoInterface;
            }
            // The reference is taken on behalf of the caller, who has to release it. This is the
            // count the tests check at the end.
            driver->addRef();
            *obj = driver;
            return Veltraxon::kResultOk;
        }
        return PDevice::queryInterface(iid, obj);
    }
    // Not owned: the fixture's driver outlives the device, and null stands for a device without a
    // driver face.
    FakeDriver* driver;
};

// Time moves only when a test adds to it, so waits are exact and no test has to sleep. It is not
// set back between tests, which therefore work with differences only.
int64 gNow = 5000;
int64 testClock()
{
    return gNow;
}

class DroskDeviceSetup : public testing::Test
{
protected:
    // Replaces the clock for all controllers; the one before it is kept and put back in TearDown
    // so that later tests are not left with a frozen time.
    void SetUp() override { previousClock = UController::setClock(&testClock); }
    void TearDown() override
    {
        UController::setClock(previousClock);
        // Null when the test built its own device or has released this one already.
        if (device) device->releaseRef();
    }
    PDroskDeviceSetupController* makePage()
    {
        // Overwrites the fixture's pointer, so a test that builds a second page must release the
        // first device beforehand. The page's reference belongs to the caller.
        device = new FakeAudioDevice(&driver);
        return new PDroskDeviceSetupController(device);
    }
    static std::vector<std::string> entries(PDroskDeviceSetupController& page)
    {
        std::vector<std::string> out;
        auto* list = static_cast<UStringListValue*>(page.findValue("clockSource"));
        // Without a clock-source list the result is simply empty. The texts are converted to UTF-8
        // so that failures print readably.
        for (int32 i = 0; list && i < list->count(); ++i)
            out.push_back(utf8Of(list->getString(i)));
        return out;
    }
    static UValue* value(PDroskDeviceSetupController& page, const char* name) { return page.findValue(name); }

    FakeDriver driver;
    FakeAudioDevice* device = nullptr;
    UController::Clock previousClock = nullptr;
};

TEST(DroskDeviceSetupLatency, MillisecondsOfTheSampleRateOrUnknown)
{
    const struct
    {
        int64 samples;
        double rate;
        const char* shown;
    } cases[] = {{256, 44100, "5.805 ms"},
                 {0, 48000, "0.000 ms"},
                 {48000, 48000, "1000.000 ms"},
                 {256, 0, "???"},
                 {256, -44100, "???"}};
    for (const auto& each : cases)
    {
        char16 text[32];
        PDroskDeviceSetupController::formatLatency(each.samples, each.rate, text);
        EXPECT_EQ(utf8Of(text), each.shown) << each.samples << " at " << each.rate;
    }
}

TEST_F(DroskDeviceSetup, AFailingLatencyQueryShowsUnknownForBoth)
{
    driver.latenciesFail = true;
    PDroskDeviceSetupController* page = makePage();
    for (const char* name : {"inputLatency", "outputLatency"})
    {
        Veltraxon::String text;
        page->toStringOf(name, text);
        EXPECT_EQ(utf8Of(text), "???") << name;
    }
    page->releaseRef();
    // Also holds on the failing path: a query that reports failure must not keep the driver face.
    EXPECT_EQ(driver.references, 0) << "every query is released";
}

TEST_F(DroskDeviceSetup, OneClockSourceDisablesTheListAndTwoEnableIt)
{
    const struct
    {
        std::vector<std::u16string> sources;
        bool enabled;
    } cases[] = {{{u"Internal"}, false}, {{u"Internal", u"Word Clock"}, true}, {{}, false}};
    for (const auto& each : cases)
    {
        // Set before the page is built, because the page reads the sources while it is
        // constructed.
        driver.sources = each.sources;
        PDroskDeviceSetupController* page = makePage();
        EXPECT_EQ(value(*page, "clockSource")->isEnabled(), each.enabled) << each.sources.size();
        page->releaseRef();
        device->releaseRef();
        // Cleared so that TearDown does not release the same device a second time.
        device = nullptr;
    }
}

// A name the driver fails to give is left out; the entries after it still
// choose their own source, and the current source marks its own entry.
TEST_F(DroskDeviceSetup, EachEntryChoosesTheSourceItCameWith)
{
    driver.sources = {u"Internal", u"", u"ADAT", u"Word Clock"};
    // Source 1 has no name, so the driver's sources 0, 2 and 3 become the entries 0, 1 and 2. The
    // page has to keep the driver's number with each entry, since position alone is off by one
    // after the gap.
    driver.current = 3;
    PDroskDeviceSetupController* page = makePage();
    EXPECT_EQ(entries(*page), (std::vector<std::string>{"Internal", "ADAT", "Word Clock"}));
    UValue* list = value(*page, "clockSource");
    EXPECT_EQ(list->getValue(), 2) << "Word Clock, the driver's source 3";
    list->setValueAndUpdate(1);
    // Exactly one call is expected, so marking the current source while the page was built must
    // not have chosen it again.
    EXPECT_EQ(driver.chosen, (std::vector<int32>{2})) << "ADAT is the driver's source 2";
    page->releaseRef();
}

TEST_F(DroskDeviceSetup, TheClockSourcesAreReadAgainOnlyAfterMoreThanASecond)
{
    driver.sources = {u"Internal", u"Word Clock"};
    PDroskDeviceSetupController* page = makePage();
    // Building the page has already asked for the count, so later reads are measured against this
    // value.
    const int32 asked = driver.countsAsked;
    UValue* list = value(*page, "clockSource");
    list->setValueAndUpdate(1);
    ASSERT_EQ(list->getValue(), 1);

    FMessage idle("Idle");
    gNow += 1000;
    page->notify(idle);
    EXPECT_EQ(driver.countsAsked, asked) << "1000 ms is not more than the period";
    // Now 1001 ms have passed, and the list is read once. That reading also starts the next wait.
    gNow += 1;
    page->notify(idle);
    EXPECT_EQ(driver.countsAsked, asked + 1);
    // Reading the same names again must not rebuild the list in a way that throws the user's
    // choice away.
    EXPECT_EQ(list->getValue(), 1) << "unchanged names keep the selection";
    EXPECT_EQ(entries(*page), (std::vector<std::string>{"Internal", "Word Clock"}));

    // Names that change show after the next wait, not before.
    driver.sources = {u"Internal", u"S/PDIF", u"Word Clock"};
    // Only 500 ms since the last reading, so the new name is not seen yet. The further 600 make it
    // 1100, which is more than 1000.
    gNow += 500;
    page->notify(idle);
    EXPECT_EQ(entries(*page), (std::vector<std::string>{"Internal", "Word Clock"}));
    gNow += 600;
    page->notify(idle);
    EXPECT_EQ(entries(*page), (std::vector<std::string>{"Internal", "S/PDIF", "Word Clock"}));
    page->releaseRef();
}

TEST_F(DroskDeviceSetup, TheControlPanelOpensOnlyForANonZeroValueAndMonitoringFollowsTheDriver)
{
    PDroskDeviceSetupController* page = makePage();
    UValue* panel = value(*page, "controlPanel");
    panel->setValueAndUpdate(0);
    EXPECT_EQ(driver.panelsOpened, 0);
    panel->setValueAndUpdate(1);
    EXPECT_EQ(driver.panelsOpened, 1);
    EXPECT_FALSE(value(*page, "directMonitor")->isEnabled()) << "the driver cannot monitor directly";
    page->releaseRef();
    device->releaseRef();
    device = nullptr;

    // Both answers are in place before the second page is built, as it takes the enabled state and
    // the value from the driver at that point.
    driver.monitorable = true;
    driver.monitoring = true;
    page = makePage();
    UValue* monitor = value(*page, "directMonitor");
    EXPECT_TRUE(monitor->isEnabled());
    EXPECT_EQ(monitor->getValue(), 1);
    // The value goes back to the driver as well: switching it off on the page clears the driver's
    // flag.
    monitor->setValueAndUpdate(0);
    EXPECT_FALSE(driver.monitoring);
    page->releaseRef();
    EXPECT_EQ(driver.references, 0);
}

TEST_F(DroskDeviceSetup, ADeviceWithoutDriverKeepsItsTextsAndDisablesMonitoring)
{
    device = new FakeAudioDevice(nullptr);
    auto* page = new PDroskDeviceSetupController(device);
    Veltraxon::String text;
    page->toStringOf("inputLatency", text);
    EXPECT_EQ(utf8Of(text), "");
    EXPECT_FALSE(value(*page, "directMonitor")->isEnabled());
    // Nothing is checked afterwards; the point is that pressing the button with no driver face
    // does nothing and does not crash.
    value(*page, "controlPanel")->setValueAndUpdate(1);
    page->releaseRef();
    EXPECT_EQ(PDroskDeviceSetupController::createPage(nullptr), nullptr);
    // Only a device has a set-up page.
    auto* notADevice = new CmString(u"device");
    EXPECT_EQ(PDroskDeviceSetupController::createPage(notADevice), nullptr);
    notADevice->releaseRef();
}

// Our driver layer's answer to the page: the stream's latencies plus the
// block (none without a running manager), one clock source, no direct
// monitoring; a device without its hardware has no face.
TEST(DroskDeviceSetupFace, TheDriverDeviceAnswersFromTheDriverLayer)
{
    QebTestDroskDevice hardware;
    hardware.add(Veltraxon::Drosk::kOutputPorts, "Out 1");
    hardware.outputLatency = 300;
    hardware.inputLatency = 200;
    auto* device = new PDroskDevice(u"Edev Setup Face", &hardware);
    Veltraxon::IDroskDevice* face = nullptr;
    ASSERT_EQ(device->queryInterface(Veltraxon::IDroskDevice::iid, reinterpret_cast<void**>(&face)),
              Veltraxon::kResultOk);
    int64 in = 0, out = 0;
    ASSERT_EQ(face->getLatencies(in, out), Veltraxon::kResultOk);
    PDroskManager* manager = PDroskManager::instance();
    // Follows the manager's block size at run time. With a block of 512, for example, the input
    // would be 200 + 512 = 712 and the output 300 + 512 = 812; without a manager they are 200 and
    // 300.
    const int64 block = manager ? manager->getBlockSize() : 0;
    EXPECT_EQ(in, 200 + block);
    EXPECT_EQ(out, 300 + block);
    EXPECT_EQ(face->getClockSourceCount(), 1);
    char16 name[128] = {};
    ASSERT_EQ(face->getClockSourceName(0, name), Veltraxon::kResultOk);
    EXPECT_EQ(utf8Of(name), "Internal");
    // With a single source, 0 is the only valid index, both for asking a name and for choosing.
    EXPECT_NE(face->getClockSourceName(1, name), Veltraxon::kResultOk);
    EXPECT_NE(face->setClockSource(1), Veltraxon::kResultOk);
    EXPECT_FALSE(face->canDirectMonitor());
    // Given back while the hardware is still there; the query after dropDriverDevice must find no
    // face at all.
    face->release();
    device->dropDriverDevice();
    EXPECT_EQ(device->queryInterface(Veltraxon::IDroskDevice::iid, reinterpret_cast<void**>(&face)),
              Veltraxon::kNoInterface);
    device->releaseRef();
}

// The reset asks first: Cancel changes no port; Reset makes every audio
// system port visible with an empty "Show As".
TEST_F(DroskDeviceSetup, ResettingThePortsAsksAndThenShowsEveryPortUnderItsOwnName)
{
    QebTestDroskDevice hardware;
    hardware.add(Veltraxon::Drosk::kOutputPorts, "Out 1", "Main L");
    hardware.add(Veltraxon::Drosk::kInputPorts, "In 1");
    // The page is built over the fixture's fake device, not over this card, so the reset is seen
    // to reach the ports of other devices too.
    auto* card = new PDroskDevice(u"Edev Setup Reset", &hardware);
    PDroskDevicePort* out = card->getPort(Veltraxon::Drosk::kOutputPorts, 0);
    PDroskDevicePort* in = card->getPort(Veltraxon::Drosk::kInputPorts, 0);
    // Set here, not from the driver: a device of the same name restores what
    // an earlier round left in its settings.
    out->setUserName(u"Main L");
    in->setVisible(false);
    // Static because the presenter is a lambda without captures, which can use static locals but
    // not ordinary ones.
    static int32 answer = 0;
    static int32 asked = 0;
    // A static keeps its value through repeated rounds, so the count starts again here.
    asked = 0;
    const UAlert::Presenter before = UAlert::setPresenter(
        [](const UAlert::Request&)
        {
            ++asked;
            return answer;
        });
    PDroskDeviceSetupController* page = makePage();
    // Neither 2 nor 0 confirms the reset; only the answer 1 further down does. The ports must look
    // the same after each.
    for (int32 each : {2, 0})
    {
        answer = each;
        value(*page, "resetPorts")->setValueAndUpdate(1);
        EXPECT_FALSE(in->isVisible()) << "answer " << each;
        EXPECT_EQ(utf8Of(out->getUserName()), "Main L");
    }
    answer = 1;
    value(*page, "resetPorts")->setValueAndUpdate(1);
    EXPECT_TRUE(in->isVisible());
    EXPECT_TRUE(out->getUserName().isEmpty());
    // One question for each of the three presses, whatever the answer was.
    EXPECT_EQ(asked, 3);
    // The presenter is shared by the whole process, so the previous one goes back before other
    // tests need it.
    UAlert::setPresenter(before);
    page->releaseRef();
    card->releaseRef();
}

// The port table of the page: the device's own audio ports of both
// directions, hidden ones too, without the "Device" column, as wide as the
// columns it shows plus the scheme's scroll bar and a margin.
TEST_F(DroskDeviceSetup, ThePortMatrixListsTheDevicesOwnPortsAndIsAsWideAsItsColumns)
{
    QebTestDroskDevice hardware;
    hardware.add(Veltraxon::Drosk::kOutputPorts, "Out 1");
    hardware.add(Veltraxon::Drosk::kInputPorts, "In 1");
    hardware.add(Veltraxon::Drosk::kInputPorts, "In 2");
    QebTestDroskDevice otherHardware;
    otherHardware.add(Veltraxon::Drosk::kOutputPorts, "Other Out");
    auto* card = new PDroskDevice(u"Edev Setup Matrix", &hardware);
    auto* other = new PDroskDevice(u"Edev Setup Other", &otherHardware);
    // A hidden port has to stay in the table, or nobody could make it visible again from there.
    card->getPort(Veltraxon::Drosk::kInputPorts, 1)->setVisible(false);
    auto* page = new PDroskDeviceSetupController(card);

    // The node is 100 wide (10 to 110) and 172 high (128 to 300). Position and height are taken
    // over, the width is not.
    FViewNode node(FViewNode::kView, PDroskDeviceSetupController::kPortMatrixName, "", URect{10, 128, 110, 300});
    UView* made = page->createSubView(&node);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("UMatrixView"));
    auto* matrix = static_cast<UMatrixView*>(made);
    EXPECT_EQ(matrix->getStyle(), PDroskDeviceSetupController::kPortMatrixStyle);
    EXPECT_EQ(matrix->getRowHeight(), PDroskDeviceSetupController::kPortMatrixRowHeight);
    UColumnList* columns = matrix->getColumnList();
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->countColumns(), 6);
    EXPECT_FALSE(columns->columnAt(PPortSetupDef::kDeviceColumn)->isVisible());
    // The hidden "Device" column is number 0, so the other five are 1 to 5.
    for (int32 i = 1; i < 6; ++i)
        EXPECT_TRUE(columns->columnAt(i)->isVisible()) << i;
    const UScheme* scheme = UScheme::current();
    ASSERT_NE(scheme, nullptr);
    const URect frame = matrix->getFrameRect();
    EXPECT_EQ(frame.left, 10);
    EXPECT_EQ(frame.top, 128);
    EXPECT_EQ(frame.getHeight(), 172) << "the node's height";
    // The width follows from the visible columns, so the hidden one must not be counted in.
    EXPECT_EQ(frame.getWidth(), columns->totalVisibleWidth() + scheme->getMetric(6) + 4);
    EXPECT_NE(frame.getWidth(), 100) << "not the node's width";

    auto* model = static_cast<PPortSetupDef*>(matrix->getDefinition());
    ASSERT_NE(model, nullptr);
    // One output and two inputs of this card; the port of the other card would make it four.
    EXPECT_EQ(model->countRows(), 3) << "both directions, the hidden port too, no other device's";
    for (int32 row = 0; row < model->countRows(); ++row)
        EXPECT_EQ(model->getPort(row)->getOwner(), card) << row;
    // The driver's inputs are the rows "In", its outputs the rows "Out".
    for (int32 row = 0; row < model->countRows(); ++row)
    {
        Veltraxon::String direction, name;
        model->getCellText(PPortSetupDef::kDirectionColumn, row, direction);
        model->getCellText(PPortSetupDef::kSystemNameColumn, row, name);
        const std::string system = utf8Of(name.text16());
        // rfind with position 0 tests only the start of the text: "In 1" gives 0 and is expected
        // under "In", anything else under "Out".
        EXPECT_EQ(utf8Of(direction.text16()), system.rfind("In", 0) == 0 ? "In" : "Out") << system;
    }

    // Any other view is the container's.
    FViewNode plain(FViewNode::kView, "somethingElse", "", URect{0, 0, 10, 10});
    // Null tells the caller that the page does not make this view itself.
    EXPECT_EQ(page->createSubView(&plain), nullptr);

    // The view goes before the page that made it, and the devices go last, since the page and the
    // table refer to their ports.
    made->releaseRef();
    page->releaseRef();
    other->releaseRef();
    card->releaseRef();
}

} // namespace DroskDeviceSetupTest
