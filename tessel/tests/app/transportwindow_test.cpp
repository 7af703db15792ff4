// The transport panel inside the started program: its mixer, its transport
// device and the hooks the start-up installs are the program's own.

#include "app/transportwindow.h"

#include "app/ptesselapplication.h"
#include "audio/channels/qebchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalueproxy.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/presets/ucustomview.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/tmetronomedialog.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/standardfolders.h"
#include "testsupport/skintemplate.h"
#include "testsupport/testsupport.h"
#include "transportdevices/transportdevice.h"
#include "transportdevices/transportservices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <tuple>

namespace
{

// Runs the test's body once the program has started, then quits.
class TransportWindowProgram : public PTesselApplication
{
public:
    explicit TransportWindowProgram(std::function<void()> body) : body(std::move(body)) {}
    void startUp() override
    {
        PTesselApplication::startUp();
        body();
        UController::instance().setQuitRequested(true);
    }
    std::function<void()> body;
};

// A run consumes the start-up lists and closes the defaults pool, so each
// runs in a child process of its own; its failures make the exit status.
[[noreturn]] void runTransportWindowChild(const char* name, const std::function<void()>& body)
{
    QuivraTesting::TempFolder temp(name);
    // The program starts into a new project below Documents in the home.
    QuivraTesting::ScopedEnvironment home("HOME", temp.at("home").c_str());
    std::filesystem::create_directories(temp.at("home"));
    QuivraTesting::ScopedStandardFolders folders;
    folders.set(Platform::kSettingsFolder, temp.at("settings"));
    folders.set(Platform::kUserDataFolder, temp.at("data"));
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    {
        Platform::EventLoop loop(&display);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        auto* application = new TransportWindowProgram(body);
        application->run();
        EXPECT_FALSE(application->isStartFailed());
        application->releaseRef();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
    }
    UPlatformDisplay::set(nullptr);
    std::fflush(stdout);
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

void runInTransportWindowProgram(const char* name, const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runTransportWindowChild(name, body), testing::ExitedWithCode(0), "");
}

// The panel's template: the meters, a volume, the close button and the position.
const char* const kTransportBarBody = "<slider name='audioInputMeter' size='0,0,10,40'/>"
                                      "<slider name='audioOutputMeter' size='12,0,10,40'/>"
                                      "<slider name='audioInputVolume' size='24,0,10,40'/>"
                                      "<switch name='close' title='x' style='push' size='40,0,20,20'/>"
                                      "<control name='Time' class='TimeControl' value='time' "
                                      "size='70,0,120,20'/>";

TEST(TransportWindow, TheStartUpPlacesThePanelAndInstallsItsHooks)
{
    runInTransportWindowProgram("transportwindowstart", [] {
        EXPECT_TRUE(TransportServices::panel().open != nullptr);
        EXPECT_TRUE(TransportServices::panel().exists != nullptr);
        EXPECT_TRUE(UIWizard::isControlClass("TimeControl")) << "the time control's creator is registered";
        EXPECT_EQ(TransportServices::metronomeSetup(), &TMetronomeDialog::run);
        FDefaultPool* pool = FDefaultPool::instance();
        const URect work = UDesktop::getWorkArea();
        auto location = [pool]
        {
            FDefaults* group = pool->getDefaults(TransportWindowController::kGroup, 0, true);
            auto* where = static_cast<UPoint*>(group->getObject("Location", "UPoint"));
            return where ? *where : UPoint(-1, -1);
        };
        EXPECT_EQ(location(), UPoint(100, work.bottom - 300));
        // A stored location stays; the old group goes.
        pool->getDefaults(TransportWindowController::kGroup, 0, true)->setObject("Location", new UPoint(5, 6));
        pool->setInt(TransportWindowController::kOldGroup, "x", 1);
        TransportWindowController::startUp();
        EXPECT_EQ(location(), UPoint(5, 6));
        EXPECT_EQ(pool->getDefaults(TransportWindowController::kOldGroup, 0, false), nullptr);
        // With the panel's bitmap in the description the panel sits above it.
        UIWizard::instance()->parseText(
            "<skin><resources><bitmap name='bmTransportMain' path='bmTransportMain.png'/></resources></skin>");
        UIDescription* description = UIWizard::instance()->peekDescription();
        FBitmapNode* node = description ? description->findBitmapNode("bmTransportMain") : nullptr;
        ASSERT_NE(node, nullptr);
        auto* bitmap = new UDIBitmap;
        Platform::Image picture;
        ASSERT_TRUE(picture.allocate(300, 90));
        ASSERT_TRUE(bitmap->setFromImage(picture));
        node->setBitmap(bitmap);
        bitmap->release();
        pool->getDefaults(TransportWindowController::kGroup, 0, true)->setObject("Location", nullptr);
        TransportWindowController::startUp();
        EXPECT_EQ(location(), UPoint(100, work.bottom - 90 - 60));
        QuivraTesting::SkinTemplate::remove("bmTransportMain");
        if (node->getParent() && node->getParent()->removeChild(node)) delete node;
    });
}

// The command manager may be locked (the key commands loading) when the
// panel starts up: its command is listed all the same, and the lock stays.
[[noreturn]] void runLockedPanelStartUp()
{
    QuivraTesting::TempFolder temp("transportcommandlocked");
    QuivraTesting::ScopedStandardFolders folders;
    folders.set(Platform::kSettingsFolder, temp.at("settings"));
    folders.set(Platform::kUserDataFolder, temp.at("data"));
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    GCommandManager& commands = GCommandManager::instance();
    EXPECT_EQ(commands.findCommand("Transport", "Panel"), nullptr) << "listed before the panel started";
    commands.setLocked(true);
    TransportWindowController::startUp();
    EXPECT_NE(commands.findCommand("Transport", "Panel"), nullptr);
    EXPECT_TRUE(commands.isLocked());
    commands.setLocked(false);
    UPlatformDisplay::set(nullptr);
    std::fflush(stdout);
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

TEST(TransportWindow, ThePanelsCommandIsListedWhileTheCommandManagerIsLocked)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runLockedPanelStartUp(), testing::ExitedWithCode(0), "");
}

TEST(TransportWindow, ThePanelShowsTheMixersLevelsAndTheDevicesValues)
{
    runInTransportWindowProgram("transportwindowpanel", [] {
        QuivraTesting::SkinTemplate bar("TransportBar", "size='0,0,200,40'", kTransportBarBody);
        TransportDevice* device = TransportDevice::getInstance();
        QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
        ASSERT_NE(device, nullptr);
        ASSERT_NE(mixer, nullptr);
        // The input-position command with the panel closed: handled, nothing opens.
        EXPECT_FALSE(TransportServices::panelExists());
        auto* controller = new TransportWindowController(static_cast<IController*>(device));
        EXPECT_EQ(controller->findValue("time"), device->findValueByPath("time"));
        EXPECT_EQ(controller->findValue("close")->getValue(), 0);
        QEBChannel* input = mixer->defaultInputChannel();
        if (input)
        {
            EXPECT_EQ(controller->getInputVolume()->getTarget(), input->findValueByPath("volume"));
        }
        const CmArray& inputs = mixer->channelArray(QEBMixerDevice::kInputArray);
        if (inputs.count() > 0)
        {
            auto* first = static_cast<QEBChannel*>(inputs.at(0));
            EXPECT_EQ(controller->findValue("audioInputMeter"), first->findValueByPath("allMeter"));
            EXPECT_EQ(controller->findValue("audioInputClip"), first->findValueByPath("clip"));
        }
        else
            EXPECT_EQ(controller->findValue("audioInputMeter"), nullptr);
        // With no panel open the position command changes nothing and is handled.
        UController::instance().setFocusView(nullptr);
        GAction closedPosition("Transport", "Input Position");
        FMessage interpret("Interpret");
        interpret.setObject("Action", &closedPosition, 0);
        EXPECT_TRUE(controller->notify(interpret));
        EXPECT_EQ(UController::instance().getFocusView(), nullptr);
        EXPECT_EQ(TransportWindowController::findOpenWindow(), nullptr);
        GAction other("Transport", "Start");
        FMessage otherMessage("Interpret");
        otherMessage.setObject("Action", &other, 0);
        EXPECT_FALSE(controller->notify(otherMessage)) << "other actions go to the base";
        controller->releaseRef();

        // The factory makes one panel and answers it again.
        UWindow* window = TransportWindowFactory::instance().createWindow(nullptr);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(TransportWindowFactory::instance().ownsWindow(window));
        EXPECT_EQ(TransportWindowFactory::instance().createWindow(nullptr), window);
        EXPECT_TRUE(TransportServices::panelExists());
        EXPECT_EQ(TransportServices::panelWindow(), window);
        auto* panel = static_cast<TransportWindowController*>(window->getController());

        // The panel floats above the project window and is asked for a
        // command first: what it leaves goes on (the project window's Save
        // and Add Track keys stayed dead while it was open), what it takes
        // ends there.
        for (const auto& [category, name, taken] :
             {std::tuple{"File", "Save", false}, {"Edit", "Add Track", false}, {"Transport", "Input Position", true}})
        {
            SCOPED_TRACE(name);
            GAction action(category, name);
            FMessage command("Interpret");
            command.setObject("Action", &action, 0);
            EXPECT_EQ(GCommandManager::ask(window, command), taken ? 1 : 0);
        }
        UController::instance().setFocusView(nullptr);

        // The meters and the volume follow the mixer's current channels.
        ASSERT_NE(panel->getInputMeterControl(), nullptr);
        ASSERT_NE(panel->getOutputMeterControl(), nullptr);
        EXPECT_EQ(panel->getInputMeterControl()->getValue(),
                  mixer->defaultInputChannel()->findValueByPath("allMeter"));
        // A bar shows the loudest meter channel of a channel with speakers:
        // nothing at silence, not the count of its meters.
        {
            QEBChannel* out = mixer->defaultOutputChannel();
            ASSERT_NE(out, nullptr);
            ASSERT_GE(out->findValueByPath("meter")->getValue(), 1);
            UValue* level = panel->getOutputMeterControl()->getValue();
            ASSERT_NE(level, nullptr);
            EXPECT_EQ(level->getNormalized(), 0.0f);
            out->getAllMeter().setFloatValue(0.5f, false);
            EXPECT_FLOAT_EQ(level->getNormalized(), 0.5f);
            out->getAllMeter().setFloatValue(0.0f, false);
        }
        EXPECT_EQ(panel->getOutputVolume()->getTarget(), mixer->defaultOutputChannel()->findValueByPath("volume"));
        QebOpDroskBus* second = mixer->createInputBus(u"Second In", ASpeakerArrangement::kStereo, false);
        ASSERT_NE(second, nullptr);
        mixer->setDefaultInputByBus(second);
        UController::instance().idle();
        QEBChannel* current = mixer->defaultInputChannel();
        ASSERT_NE(current, static_cast<QEBChannel*>(inputs.at(0)));
        EXPECT_EQ(panel->getInputMeterControl()->getValue(), current->findValueByPath("allMeter"));
        EXPECT_EQ(panel->getInputVolume()->getTarget(), current->findValueByPath("volume"));
        // The panel's own meter name still answers channel 0.
        EXPECT_EQ(panel->findValue("audioInputMeter"), static_cast<QEBChannel*>(inputs.at(0))->findValueByPath("allMeter"));

        // Without a customisable view the layout stores nothing.
        FAttributes state;
        EXPECT_FALSE(panel->storeViewState(nullptr, state));
        EXPECT_FALSE(state.hasAttribute("Settings"));

        // With one customisable view its layout goes under "Settings" and comes back.
        {
            QuivraTesting::SkinTemplate item("TransportCustomItem", "size='0,0,40,20'",
                                             "<view name='Body' size='0,0,40,20'/>");
            auto* settings = new UCustomViewSettings("TransportCustomTest", u"Custom");
            for (const char8* each : {"A", "B"})
            {
                auto* made = new UCustomSettingsItem(each, Veltraxon::String(each).text16(), "", 0);
                made->alternative = Veltraxon::String("TransportCustomItem");
                settings->addItem(made);
            }
            auto* custom = new UCustomView(settings, panel, URect(0, 50, 100, 70));
            window->getFirstSubView()->addView(custom);
            FAttributes layout;
            EXPECT_TRUE(panel->storeViewState(nullptr, layout));
            auto* stored = static_cast<FAttributes*>(layout.getXmlObject("Settings", "FAttributes"));
            ASSERT_NE(stored, nullptr);
            EXPECT_NE(stored->getSubAttributes("A"), nullptr);
            settings->getItem(1)->setHidden(true);
            EXPECT_TRUE(panel->restoreViewState(nullptr, layout));
            EXPECT_FALSE(settings->getItem(1)->isHidden()) << "the stored layout came back";
            FAttributes empty;
            EXPECT_FALSE(panel->restoreViewState(nullptr, empty)) << "no \"Settings\", nothing to read";
            window->getFirstSubView()->removeView(custom);
            custom->releaseRef();
            settings->releaseRef();
        }

        // "Input Position" puts the focus into the position field.
        GAction position("Transport", "Input Position");
        EXPECT_TRUE(TransportServices::handToPanel(&position));
        auto* focus = static_cast<UControl*>(UController::instance().getFocusView());
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus->isA("TTimeControl"));
        EXPECT_EQ(focus->getValue(), device->findValueByPath("time"));
        UController::instance().setFocusView(nullptr);
        // "Reset State" forgets the meters.
        FMessage reset("Reset State");
        EXPECT_TRUE(panel->notify(reset));
        EXPECT_EQ(panel->getInputMeterControl(), nullptr);
        // The close button closes the panel after the press.
        panel->findValue("close")->editValue(1);
        EXPECT_TRUE(TransportServices::panelExists()) << "the close waits for the next pass";
        UController::instance().idle();
        EXPECT_FALSE(TransportServices::panelExists());
        EXPECT_EQ(UDesktop::countWindows() > 0, true);
    });
}

// At the program's end the mixer can go before the panel's controller: the
// controller hears it go, lets go of its channels' values and does not touch
// it again when it goes itself.
TEST(TransportWindow, AControllerThatOutlivesTheMixerLetsItGo)
{
    QEBMixerDevice* before = QEBMixerDevice::getInstance();
    QebProcessRoot* ownRoot = nullptr;
    if (!QebProcessRoot::instance())
    {
        ownRoot = new QebProcessRoot(u"transport panel test");
        QebProcessRoot::setInstance(ownRoot);
    }
    auto* mixer = new QEBMixerDevice;
    QEBMixerDevice::setInstance(mixer);
    mixer->createInputBus(u"In", ASpeakerArrangement::kStereo, false);
    auto* controller = new TransportWindowController(nullptr);
    QEBChannel* input = mixer->defaultInputChannel();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(controller->getInputVolume()->getTarget(), input->findValueByPath("volume"));
    mixer->releaseRef();
    EXPECT_EQ(QEBMixerDevice::getInstance(), nullptr);
    EXPECT_EQ(controller->getInputVolume()->getTarget(), nullptr) << "no value of a channel that went";
    controller->releaseRef();
    QEBMixerDevice::setInstance(before);
    if (ownRoot)
    {
        QebProcessRoot::setInstance(nullptr);
        ownRoot->releaseRef();
    }
}

} // namespace
