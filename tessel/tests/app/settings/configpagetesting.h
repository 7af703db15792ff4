#pragma once
// The settings page's surroundings as the program has them, without the
// program: a studio with an audio device that switches drivers through the
// driver manager, the driver component over test backends (null devices with
// the port counts and names a test gives), a mixer with one stereo output
// bus, and the alerts answered by the test.

#include "app/settings/pconfigcontroller.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/deck/iaudiodevice.h"
#include "audio/drosk/adroskdevicemanager.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/skin/uiwizard.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "platform/audiodriver/nulldevice.h"
#include "tessel/tests/audio/support/qebtestenginestate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ConfigPageTesting
{

// The studio's audio device: it switches drivers as the program's does
// (through the driver manager), records with 16 or 24 bits unless told to
// refuse a size, and tells its dependents 102 when the size changes.
class ConfigTestDeck : public PAudioDevice, public Veltraxon::IAudioDeviceManager
{
public:
    ConfigTestDeck() : PAudioDevice("Config Test Deck", u"Config Test Deck") {}
    CmObject* clone() const override { return nullptr; }

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (obj && Veltraxon::iidEqual(iid, Veltraxon::IAudioDeviceManager::iid))
        {
            addRef();
            *obj = static_cast<Veltraxon::IAudioDeviceManager*>(this);
            return Veltraxon::kResultOk;
        }
        return PAudioDevice::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    int32 selectDriver(const char16* name, bool) override
    {
        switched.push_back(name ? utf8Of(name) : "(none)");
        PDroskManager* manager = PDroskManager::instance();
        return manager && manager->openDevice(name, true, nullptr) ? 0 : 1;
    }
    Veltraxon::tresult openControlPanel() override
    {
        ++panelsOpened;
        return Veltraxon::kResultFalse;
    }
    int32 getClockSource() override { return 0; }
    Veltraxon::tresult getLatencies(int64&, int64&) override { return Veltraxon::kResultFalse; }

    void setRecordSampleWidth(int32 bits) override
    {
        if (bits == refused || bits == width) return;
        width = bits;
        changed(102);
    }
    int32 getRecordSampleWidth() const override { return width; }

    std::vector<std::string> switched;
    int32 panelsOpened = 0;
    int32 width = 16;
    int32 refused = 0;
};

// The program's own skin as text.
inline std::string programSkinText()
{
    std::ifstream file(std::string(QUIVRA_APP_TEST_DATA) + "/../../../program/skin.xml");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::vector<std::string>& alertLog()
{
    static std::vector<std::string> log;
    return log;
}
// The button the next alerts press (1 "Switch", 2 "Keep").
inline int32& alertAnswer()
{
    static int32 answer = 2;
    return answer;
}
inline int32 configAlertPresenter(const UAlert::Request& request)
{
    auto text = [](const char16* wide) { return wide ? utf8Of(wide) : std::string("-"); };
    alertLog().push_back(text(request.text) + "|" + text(request.button1) + "|" + text(request.button2));
    return alertAnswer();
}

// The skin's gradient of the test: columns of distinct hues (red, green,
// blue, ... by x), `height` rows alike except row 2, which is brighter.
class ConfigGradient
{
public:
    // 0 x 0 stands for an element whose picture has no pixels.
    ConfigGradient(int32 width, int32 height)
    {
        UIDescription* description = UIWizard::instance()->getDescription();
        if (width > 0 && height > 0)
        {
            bitmap = new UDIBitmap(UPoint(width, height), 32);
            int32 rowBytes = 0;
            uint8* pixels = bitmap->getPixelMemory(rowBytes);
            for (int32 y = 0; y < height; ++y)
                for (int32 x = 0; x < width; ++x)
                {
                    uint8* pixel = pixels + size_t(y) * size_t(rowBytes) + size_t(x) * 4;
                    const UColor color = colorAt(x, y);
                    pixel[0] = 255;
                    pixel[1] = uint8(color.getRGB() >> 16);
                    pixel[2] = uint8(color.getRGB() >> 8);
                    pixel[3] = uint8(color.getRGB());
                }
            bitmap->markDirty();
        }
        else
            bitmap = new UDIBitmap;
        // The program's own skin may be loaded already (an earlier start-up
        // in the process): its element lends its place for the test.
        node = description->findBitmapNode(PConfigController::kGradientBitmap);
        if (node)
        {
            previous = node->getBitmap();
            if (previous) previous->retain();
        }
        else
        {
            node = new FBitmapNode(PConfigController::kGradientBitmap, u"gradient.png");
            // In its place by name: the look-up searches the sorted section by
            // halves, and a description an earlier test left may hold several.
            description->getRoot()->getResources()->addSorted(node);
            owned = true;
        }
        node->setBitmap(bitmap);
    }
    ~ConfigGradient()
    {
        if (owned)
        {
            if (node->getParent()) node->getParent()->removeChild(node);
            delete node;
        }
        else
        {
            node->setBitmap(previous);
            if (previous) previous->release();
        }
        bitmap->release();
    }
    ConfigGradient(const ConfigGradient&) = delete;
    ConfigGradient& operator=(const ConfigGradient&) = delete;

    static UColor colorAt(int32 x, int32 y)
    {
        UColor color;
        color.setHSL((x * 23) % 256, y == 2 ? 160 : 100, 200);
        return color;
    }

    UDIBitmap* bitmap = nullptr;
    FBitmapNode* node = nullptr;

private:
    UBitmap* previous = nullptr;
    bool owned = false;
};

class ConfigPageTest : public testing::Test
{
protected:
    // Devices of the test's backend, besides its "Null Device" (two
    // outputs, "L" and "R").
    virtual std::vector<Platform::Audio::NullDeviceSettings> devices()
    {
        Platform::Audio::NullDeviceSettings four;
        four.name = "Four Out";
        four.outputs = 4;
        four.outputNames = {"o0", "o1", "o2", "o3"};
        Platform::Audio::NullDeviceSettings none;
        none.name = "No Out";
        none.outputs = 0;
        return {four, none};
    }
    virtual std::vector<Platform::Audio::Backend*> backends() { return {&backend}; }

    void SetUp() override
    {
        FDefaultPool* pool = FDefaultPool::instance();
        for (const char8* group : {PConfigController::kGroup, PConfigController::kFaderGroup})
            pool->removeDefaults(group);
        alertLog().clear();
        alertAnswer() = 2;
        previousPresenter = UAlert::setPresenter(&configAlertPresenter);

        Platform::Audio::NullDeviceSettings main;
        main.outputNames = {"L", "R"};
        backend.findDevice("Null Device")->configure(main);
        for (const auto& settings : devices())
            backend.addDevice(settings);
        scope.emplace(backends());
        ADroskDeviceManager::registerComponent();
        manager = PDroskManager::createWithDriver();
        ASSERT_NE(manager, nullptr);
        previousManager = PDroskManager::setInstance(manager);
        ASSERT_NE(manager->openDevice(u"Null Device", true, nullptr), nullptr);

        engine.emplace();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        mixer->createOutputBus(u"Main", ASpeakerArrangement::kStereo, false);
        ASSERT_NE(outputBus(), nullptr);
        ASSERT_EQ(outputBus()->pinCount(), 2);

        if (!PStudio::instance())
        {
            studio = new PStudio;
            ownStudio = true;
        }
        else
            studio = PStudio::instance();
        deck = new ConfigTestDeck;
        ASSERT_TRUE(studio->addDevice(deck, 0));
    }

    void TearDown() override
    {
        if (controller) controller->release();
        controller = nullptr;
        PConfigController::releaseInstance();
        if (deck) studio->removeDevice(deck);
        deck = nullptr;
        if (ownStudio) studio->releaseRef();
        studio = nullptr;
        if (mixer)
        {
            FDependencies::instance()->flushDeferred(mixer);
            QEBMixerDevice::setInstance(nullptr);
            mixer->releaseRef();
        }
        engine.reset();
        if (manager)
        {
            PDroskManager::setInstance(previousManager);
            manager->deactivatePorts();
            manager->release();
        }
        scope.reset();
        UAlert::setPresenter(previousPresenter);
        FDefaultPool* pool = FDefaultPool::instance();
        for (const char8* group : {PConfigController::kGroup, PConfigController::kFaderGroup})
            pool->removeDefaults(group);
    }

    // The settings live in the process's defaults pool, which a program run
    // in the same process (the start-up tests) closes for good: a body that
    // reads or writes settings runs in a process of its own (the death test
    // style re-runs this test alone), which ends with the fixture's
    // tear-down so that the leak check sees a clean end.
    void inFreshProcess(const std::function<void()>& body)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                body();
                TearDown();
                // The parent shows the child's stderr only.
                const testing::TestResult* result =
                    testing::UnitTest::GetInstance()->current_test_info()->result();
                for (int i = 0; i < result->total_part_count(); ++i)
                    if (const testing::TestPartResult& part = result->GetTestPartResult(i); part.failed())
                        std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?",
                                     part.line_number(), part.summary());
                std::exit(testing::Test::HasFailure() ? 1 : 0);
            },
            testing::ExitedWithCode(0), "");
    }

    PConfigController* make()
    {
        if (controller) controller->release();
        controller = new PConfigController;
        return controller;
    }
    UValue* value(const char8* name) { return controller->findValue(name); }
    // What the control does when the user picks or presses.
    void edit(const char8* name, int32 number) { value(name)->editValue(number); }
    std::vector<std::string> rows(const char8* name)
    {
        std::vector<std::string> out;
        auto* list = static_cast<UStringListValue*>(value(name));
        for (int32 i = 0; i < list->count(); ++i)
            out.push_back(utf8Of(list->getString(i)));
        return out;
    }
    static QebOpDroskBus* outputBus()
    {
        QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
        CmArray& outputs = mixer->channelArray(QEBMixerDevice::kOutputArray);
        auto* channel = outputs.count() > 0 ? static_cast<QEBChannel*>(outputs.at(0)) : nullptr;
        QebOpBus* bus = channel ? channel->getOutputBus() : nullptr;
        return bus && bus->isA("QebOpDroskBus") ? static_cast<QebOpDroskBus*>(bus) : nullptr;
    }
    static PPort* hardwareOutput(int32 index)
    {
        PDroskDevice* device = PDroskManager::instance()->getCurrentDevice();
        return device ? device->getPort(Veltraxon::Drosk::kOutputPorts, index) : nullptr;
    }
    // The names of the ports pin i of the first output bus is connected to.
    static std::string pinTarget(int32 pin)
    {
        std::string names;
        PPort* own = outputBus()->pinAt(pin);
        for (int32 i = 0; i < own->getConnectionCount(); ++i)
        {
            Veltraxon::String name;
            own->getConnection(i)->getDisplayName(name);
            names += (names.empty() ? "" : ",") + utf8Of(name);
        }
        return names;
    }
    static void connectPins(int32 first)
    {
        for (int32 pin = 0; pin < 2; ++pin)
        {
            QebDroskBusPin* own = outputBus()->pinAt(pin);
            own->disconnectAll();
            if (PPort* port = hardwareOutput(first + pin)) own->connect(port);
        }
    }
    std::string currentDriver()
    {
        PDroskDevice* device = manager->getCurrentDevice();
        return device ? utf8Of(device->getDeviceName().text16()) : "(none)";
    }
    // The driver index the manager lists under a name; -1 when none.
    int32 driverIndex(const char16* name)
    {
        Veltraxon::String listed;
        for (int32 i = 0; i < manager->getDeviceCount(); ++i)
            if (manager->getDeviceName(i, listed))
            {
                listed.toWideString();
                if (std::u16string(listed.text16()) == name) return i;
            }
        return -1;
    }

    // Counts the device list's rescans: the idle page asks for none, the
    // user opening the driver list for one.
    struct CountingBackend : Platform::Audio::NullBackend
    {
        void rescan() override
        {
            ++rescans;
            NullBackend::rescan();
        }
        int rescans = 0;
    };
    CountingBackend backend;
    std::optional<Platform::Audio::ScopedBackends> scope;
    PDroskManager* manager = nullptr;
    PDroskManager* previousManager = nullptr;
    std::optional<QebTestEngineState> engine;
    QEBMixerDevice* mixer = nullptr;
    PStudio* studio = nullptr;
    bool ownStudio = false;
    ConfigTestDeck* deck = nullptr;
    PConfigController* controller = nullptr;
    UAlert::Presenter previousPresenter = nullptr;
};

} // namespace ConfigPageTesting
