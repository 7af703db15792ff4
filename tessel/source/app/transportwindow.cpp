/*
 * Builds and runs the transport panel's window, and connects it to the mixer, the transport device
 * and the window manager. At start-up, startUp places the defaults, registers the command and
 * fills in the hooks through which the transport device opens, closes and queries the panel. Both
 * those hooks and the window factory look for an existing panel through findOpenWindow before they
 * create one. The controller answers the views' requests for values by name: volume, meter and
 * clip come from mixer channels, close is its own, and other names go to the owner. When the mixer
 * reports a change, rebind points the volumes and meters at the current default channels.
 */
#include "app/transportwindow.h"

#include "audio/channels/qebchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/presets/ucustomview.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextdisplay.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upanel.h"
#include "transportdevices/transportdevice.h"
#include "transportdevices/transportservices.h"

#include <cstring>
#include <iterator>

namespace
{

// The panel's level bar per side shows one number: the channel's loudest
// meter channel. The channel's "meter" value counts its meter channels as
// its number, which a bar showed full whenever the channel had speakers.
constexpr const char8* kTransportWindowLevel = "allMeter";

QEBMixerDevice* transportWindowMixer()
{
    return QEBMixerDevice::getInstance();
}

// Channel 0 of the mixer's input or output array; null without one.
QEBChannel* transportWindowFirstChannel(bool input)
{
    QEBMixerDevice* mixer = transportWindowMixer();
    if (!mixer) return nullptr;
    const CmArray& array =
        mixer->channelArray(input ? QEBMixerDevice::kInputArray : QEBMixerDevice::kOutputArray);
    return array.count() > 0 ? static_cast<QEBChannel*>(array.at(0)) : nullptr;
}

// The mixer's default channel for the side, which need not be channel 0 of its array. Null without
// a mixer or without a default channel.
QEBChannel* transportWindowCurrentChannel(bool input)
{
    QEBMixerDevice* mixer = transportWindowMixer();
    if (!mixer) return nullptr;
    return input ? static_cast<QEBChannel*>(mixer->defaultInputChannel())
                 : static_cast<QEBChannel*>(mixer->defaultOutputChannel());
}

// A null channel gives a null value, so callers can chain the lookups and pass the result straight
// on without a check of their own.
UValue* transportWindowChannelValue(QEBChannel* channel, const char8* name)
{
    return channel ? channel->findValueByPath(name) : nullptr;
}

// The one customisable view of the panel, or null when there are none or several.
UCustomView* transportWindowCustomView(UWindow* window)
{
    if (!window) return nullptr;
    CmLinkedList found;
    window->findViewsOfClass("UCustomView", found, true);
    return found.count() == 1 ? static_cast<UCustomView*>(found.at(0)) : nullptr;
}

// The panel hooks of the transport device.
bool transportPanelExists()
{
    return TransportWindowController::findOpenWindow() != nullptr;
}

// A panel that is already open counts as success. Otherwise the transport device becomes the owner
// of a new controller, so without a device nothing opens and the result is false.
bool transportPanelOpen()
{
    if (transportPanelExists()) return true;
    TransportDevice* device = TransportDevice::getInstance();
    return device && TransportWindowController::open(static_cast<IController*>(device), true);
}

void transportPanelClose()
{
    if (UWindow* window = TransportWindowController::findOpenWindow()) window->close();
}

// Wraps the action in an "Interpret" message for the open panel's controller, whose notify picks
// out the input commands. False when no panel is open, so the caller can tell that nobody took the
// action.
bool transportPanelHandAction(GAction* action)
{
    UWindow* window = TransportWindowController::findOpenWindow();
    if (!window || !action) return false;
    FMessage message("Interpret");
    message.setObject("Action", action, 2);
    return window->getController() && window->getController()->notify(message);
}

CmObject* transportPanelWindow()
{
    return TransportWindowController::findOpenWindow();
}

// Hands startUp over during static initialisation; the work itself needs the desktop, the defaults
// and the command manager.
FInitializer gTransportWindowStart(&TransportWindowController::startUp, "TransportWindow");

// The transport device answers "Panel"; the command manager needs it listed
// for the Window menu's entry and its key to reach the device.
const GCommandEntry kTransportPanelCommands[] = {
    {"Transport", "Panel", 0, 41 /* F2 */, 0, 0},
};

} // namespace

// ------------------------------------------------------------- controller

TransportWindowController::TransportWindowController(IController* owner) : owner(owner)
{
    closeValue = new UValue;
    closeValue->setController(this, 0, false);
    mixer = transportWindowMixer();
    // The controller is told of mixer changes from here on, so it must leave the mixer's
    // dependents before it dies.
    if (mixer) mixer->addDependent(this);
    inputVolume = new UValueProxy;
    outputVolume = new UValueProxy;
    // Must follow the creation of both proxies, because rebind uses them unchecked. No meter
    // control is known yet, so this first call sets only the volumes.
    rebind();
}

TransportWindowController::~TransportWindowController()
{
    if (mixer) mixer->removeDependent(this);
    inputVolume->setTarget(nullptr);
    outputVolume->setTarget(nullptr);
    inputVolume->releaseRef();
    outputVolume->releaseRef();
    // Other holders may keep the value alive beyond this release, so its pointer to this
    // controller is cleared first.
    closeValue->setController(nullptr, 0, false);
    closeValue->releaseRef();
}

tresult TransportWindowController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, IViewStorage::iid))
    {
        addRef();
        *obj = static_cast<IViewStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return FController::queryInterface(iid, obj);
}

// Creates the controller, lets the wizard build the "TransportBar" view with it, and turns that
// view into a panel window. Returns null when there is no view or it is not a UBaseView; the local
// references are released on those paths too.
UWindow* TransportWindowController::open(IController* owner, bool placeDefault)
{
    auto* controller = new TransportWindowController(owner);
    UWindow* window = nullptr;
    UView* view = UIWizard::instance()->createView("TransportBar", controller);
    if (view && view->isA("UBaseView"))
    {
        window = static_cast<UBaseView*>(view)->windowize(UBaseView::kPanel, placeDefault, true);
        // A negative plane means that the desktop does not list the window yet; a window that
        // already has a plane is not added twice.
        if (window && UDesktop::getPlane(window) < 0) UDesktop::addWindow(window, UPanel::kPanelPlane);
        // The window holds the view with a reference of its own.
        view->releaseRef();
    }
    else if (view)
        view->releaseRef();
    // The view holds the controller from here.
    controller->releaseRef();
    return window;
}

UWindow* TransportWindowController::findOpenWindow()
{
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
    {
        UWindow* window = UDesktop::getWindow(i);
        // A disposed window can still be in the desktop's list, so it is skipped; otherwise a
        // closing panel would pass for an open one.
        if (window && !window->isDisposed() && window->getController() &&
            window->getController()->isA("TransportWindowController"))
            return window;
    }
    return nullptr;
}

UWindow* TransportWindowController::ownWindow() const
{
    return UDesktop::findWindowForController(this);
}

// The volumes are proxies, so a control can stay bound to one while rebind changes its target. The
// meters are the channel's own values, which is why rebind has to exchange them in the controls
// themselves.
UValue* TransportWindowController::findValue(const char8* name)
{
    if (!name) return nullptr;
    auto is = [name](const char* other) { return std::strcmp(name, other) == 0; };
    if (is("audioInputVolume")) return inputVolume;
    if (is("audioOutputVolume")) return outputVolume;
    // Meters start on channel 0 of the side's array; rebind later moves the control to the default
    // channel.
    if (is("audioInputMeter"))
        return transportWindowChannelValue(transportWindowFirstChannel(true), kTransportWindowLevel);
    if (is("audioOutputMeter"))
        return transportWindowChannelValue(transportWindowFirstChannel(false), kTransportWindowLevel);
    if (is("audioInputClip")) return transportWindowChannelValue(transportWindowFirstChannel(true), "clip");
    if (is("audioOutputClip")) return transportWindowChannelValue(transportWindowFirstChannel(false), "clip");
    if (is("close")) return closeValue;
    return owner ? owner->getValue(name) : nullptr;
}

UView* TransportWindowController::createView(const char8*, FViewNode*)
{
    return nullptr;
}

UView* TransportWindowController::verifyView(UView* view, FViewNode* node)
{
    // The views are handed over by name as the builder makes them.
    const std::string name = node ? node->getName() : std::string();
    // Keeps plain pointers without a reference, for rebind to use. They are dropped on "Reset
    // State". A view of another class under this name clears the pointer instead of being cast.
    if (name == "audioInputMeter")
        inputMeterControl = view && view->isA("UControl") ? static_cast<UControl*>(view) : nullptr;
    else if (name == "audioOutputMeter")
        outputMeterControl = view && view->isA("UControl") ? static_cast<UControl*>(view) : nullptr;
    return view;
}

// Without a default channel the volume proxy loses its target, while the meter control keeps the
// value it has. A meter already bound to the right value is left alone.
void TransportWindowController::rebind()
{
    QEBChannel* input = transportWindowCurrentChannel(true);
    if (input && inputMeterControl)
        if (UValue* meter = transportWindowChannelValue(input, kTransportWindowLevel);
            meter && meter != inputMeterControl->getValue())
            inputMeterControl->setValue(meter);
    inputVolume->setTarget(transportWindowChannelValue(input, "volume"));
    QEBChannel* output = transportWindowCurrentChannel(false);
    if (output && outputMeterControl)
        if (UValue* meter = transportWindowChannelValue(output, kTransportWindowLevel);
            meter && meter != outputMeterControl->getValue())
            outputMeterControl->setValue(meter);
    outputVolume->setTarget(transportWindowChannelValue(output, "volume"));
}

void TransportWindowController::update(CmObject* subject, int32 message)
{
    if (subject && subject == mixer)
    {
        // The mixer goes (at the program's end before this window's
        // controller): it is not told again, and the fields let go of its
        // channels' values.
        if (message == 2) mixer = nullptr;
        rebind();
        return;
    }
    // The close value is reporting its own change here, and closing at once could destroy this
    // controller and the value in the middle of that call. The close is therefore deferred.
    if (subject == closeValue && closeValue->getValue() >= 1)
    {
        if (UWindow* window = ownWindow()) UWindow::deferClose(window);
        return;
    }
    FController::update(subject, message);
}

// Finds the field by comparing value pointers, not view names, and focuses the first visible text
// display bound to the device's value. True means that the device has the value, even if no
// display took the focus.
bool TransportWindowController::focusField(const char8* valueName)
{
    TransportDevice* device = TransportDevice::getInstance();
    UValue* value = device ? device->findValueByPath(valueName) : nullptr;
    if (!value) return false;
    if (UWindow* window = ownWindow())
    {
        CmLinkedList displays;
        window->findViewsOfClass("UTextDisplay", displays, true);
        for (int32 i = 0; i < displays.count(); ++i)
        {
            auto* display = static_cast<UTextDisplay*>(displays.at(i));
            if (display->getValue() == value && display->isVisible())
            {
                UController::instance().setFocusView(display);
                break;
            }
        }
    }
    return true;
}

bool TransportWindowController::notify(FMessage& message)
{
    if (message.isMessage("Interpret"))
    {
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (action && action->getCategory() == "Transport")
        {
            // Pairs of action name and device value path: "Input Tempo", for example, focuses the
            // display bound to "tempo". If the device has no such value, the loop ends and the
            // base class gets the message.
            const char8* names[][2] = {{"Input Position", "time"},
                                       {"Input Tempo", "tempo"},
                                       {"Input Left Locator", "cycleLeftTime"},
                                       {"Input Right Locator", "cycleRightTime"}};
            for (const auto& entry : names)
                if (action->getName() == entry[0])
                {
                    if (focusField(entry[1])) return true;
                    break;
                }
        }
        return FController::notify(message);
    }
    if (message.isMessage("Reset State"))
    {
        // The stored controls may not outlive the reset, so rebind must not touch them until
        // verifyView supplies new ones.
        inputMeterControl = nullptr;
        outputMeterControl = nullptr;
        return true;
    }
    return FController::notify(message);
}

// Saves the custom view's settings under "Settings". Returns false and writes nothing when there
// is no single custom view, no settings object or an empty result.
bool TransportWindowController::storeViewState(const char8*, FAttributes& attributes)
{
    UCustomView* custom = transportWindowCustomView(ownWindow());
    if (!custom || !custom->getSettings()) return false;
    auto* list = new FAttributes;
    if (!custom->getSettings()->storeSetup(*list) || list->countEntries() == 0)
    {
        list->releaseRef();
        return false;
    }
    return attributes.setObject("Settings", list, 1);
}

// Needs the window to exist already, since the custom view is found through it. The view is
// rebuilt only after the settings were applied.
bool TransportWindowController::restoreViewState(const char8*, FAttributes& attributes)
{
    UCustomView* custom = transportWindowCustomView(ownWindow());
    if (!custom || !custom->getSettings()) return false;
    auto* list = static_cast<FAttributes*>(attributes.getXmlObject("Settings", "FAttributes"));
    if (!list) return false;
    if (!custom->getSettings()->applySetup(*list)) return false;
    custom->getSettings()->rebuild();
    return true;
}

void TransportWindowController::startUp()
{
    FDefaultPool* pool = FDefaultPool::instance();
    pool->removeDefaults(kOldGroup, 0);
    // Only a missing location is filled in, so a stored one survives. With a work area ending at
    // 1080 and a bitmap 100 high, y is 1080 - 100 - 60 = 920; without the bitmap it is 1080 - 300
    // = 780.
    if (FDefaults* group = pool->getDefaults(kGroup, 0, true); group && !group->getObject("Location", "UPoint"))
    {
        const URect work = UDesktop::getWorkArea();
        int32 y = work.bottom - 300;
        if (UBitmap* bitmap = UGuiDescription::getBitmap("bmTransportMain"))
            y = work.bottom - bitmap->getHeight() - 60;
        group->setObject("Location", new UPoint(100, y));
    }
    GCommandManager& commands = GCommandManager::instance();
    if (!commands.findCommand("Transport", "Panel"))
    {
        // Registration runs with the manager unlocked, and the earlier lock state is put back
        // afterwards, whichever it was.
        const bool locked = commands.isLocked();
        commands.setLocked(false);
        commands.registerCommands(kTransportPanelCommands, int32(std::size(kTransportPanelCommands)));
        commands.setLocked(locked);
    }
    TransportServices::Panel& hooks = TransportServices::panel();
    hooks.exists = &transportPanelExists;
    hooks.open = &transportPanelOpen;
    hooks.close = &transportPanelClose;
    hooks.handAction = &transportPanelHandAction;
    hooks.window = &transportPanelWindow;
    // Called for its effect: the first call constructs the factory.
    TransportWindowFactory::instance();
}

// ------------------------------------------------------------- factory

TransportWindowFactory& TransportWindowFactory::instance()
{
    // The window manager holds its own reference; this one lasts the run.
    static TransportWindowFactory* factory = new TransportWindowFactory;
    return *factory;
}

bool TransportWindowFactory::ownsWindow(UWindow* window)
{
    return window && window->getController() && window->getController()->isA("TransportWindowController");
}

// Returns the open panel if there is one, so a request for a new window does not produce a second.
// Null without a transport device.
UWindow* TransportWindowFactory::createWindow(CmObject*)
{
    if (UWindow* open = TransportWindowController::findOpenWindow()) return open;
    TransportDevice* device = TransportDevice::getInstance();
    return device ? TransportWindowController::open(static_cast<IController*>(device), false) : nullptr;
}

// The base class opens the window first, because restoreViewState searches it. A failed restore is
// ignored and the window still opens.
UWindow* TransportWindowFactory::openWindow(FAttributes* state, CmObject* context)
{
    UWindow* window = UWindowFactory::openWindow(state, context);
    if (window && state)
        if (auto* controller = dynamic_cast<TransportWindowController*>(window->getController()))
            controller->restoreViewState(nullptr, *state);
    return window;
}

// The result is the base class's alone; missing view settings do not make storing the window fail.
bool TransportWindowFactory::storeWindow(UWindow* window, FAttributes* state, CmObject* context)
{
    const bool stored = UWindowFactory::storeWindow(window, state, context);
    if (window && state)
        if (auto* controller = dynamic_cast<TransportWindowController*>(window->getController()))
            controller->storeViewState(nullptr, *state);
    return stored;
}
