/*
 * Offers the registered remote components in a list, makes the chosen one and brings up its setup
 * window. Static start and end records name startUp and shutDown, which create and take away the
 * command handler; the handler's action is run. From there control goes through listRemotes, the
 * list dialog, addRemote and openSetup, and an empty list, a cancelled dialog or a failed
 * addRemote ends it with false. In the last case the alert has already been shown.
 */
#include "app/mixer/paddremote.h"

#include "app/mixer/psingleactioncommand.h"

#include "base/actions/gaction.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/dialogs/ualert.h"
#include "gui/prompt/ucommondialog.h"
#include "model/devices/studio/pstudio.h"
#include "remote/premote.h"
#include "remote/puniremote.h"
#include "remote/puniremotewindows.h"

using Veltraxon::String;

namespace AddRemote
{

const UTranslatedString kTitle(u"Add Remote");
const UTranslatedString kLabel(u"Remote Devices");
const UTranslatedString kUnknown(u"There is no remote device of this name.");
const UTranslatedString kRefused(u"The remote device could not be added.");
const UTranslatedString kOk(u"OK");

PSingleActionCommand* gAddRemoteCommand = nullptr;

FInitializer gAddRemoteStart(&PAddRemote::startUp, "PAddRemote");
FTerminator gAddRemoteEnd(&PAddRemote::shutDown, "PAddRemote");

} // namespace AddRemote

std::vector<String> PAddRemote::listRemotes()
{
    std::vector<String> names;
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry) return names;
    // A component without a name is left out, so positions in the result need not match registry
    // indices.
    for (int32 i = 0; i < registry->countComponents(PRemote::kCategory); ++i)
        if (const char* name = registry->getComponentName(PRemote::kCategory, i)) names.emplace_back(name);
    return names;
}

PDevice* PAddRemote::addRemote(const String& name)
{
    String narrow(name);
    // The conversion works in place, so it is done on a copy of the caller's string.
    narrow.toMultiByte();
    const char8* text = narrow.text8() ? narrow.text8() : "";
    FComponentRegistry* registry = FComponentRegistry::instance();
    PStudio* studio = PStudio::instance();
    // An empty name, a missing registry and a missing studio all end as null here and share the
    // alert for an unknown name.
    CmObject* made = registry && studio && *text ? registry->createComponent(nullptr, PRemote::kCategory, text) : nullptr;
    // The class is checked before the cast below; an object of another class is released, since
    // its reference is still held here.
    if (!made || !made->isA("PDevice"))
    {
        if (made) made->releaseRef();
        UAlert::showMessage(AddRemote::kUnknown.getText(), AddRemote::kOk.getText());
        return nullptr;
    }
    auto* device = static_cast<PDevice*>(made);
    if (!studio->addDevice(device, 0))
    {
        device->releaseRef();
        UAlert::showMessage(AddRemote::kRefused.getText(), AddRemote::kOk.getText());
        return nullptr;
    }
    // The studio took over the reference.
    return device;
}

void PAddRemote::openSetup(PDevice* remote)
{
    if (!remote || !remote->isA("PUniRemote")) return;
    // The status window opens as the Devices menu's item opens it; its
    // switch then opens the setup window.
    auto* generic = static_cast<PUniRemote*>(remote);
    PStudio* studio = PStudio::instance();
    const int32 panel = studio ? studio->findDevicePanel(generic->getDeviceName().c_str()) : -1;
    // The panel is toggled only while no status window exists, since toggling an open panel could
    // close it. If there is still no window afterwards, the view is created directly.
    if (panel >= 0 && !generic->getStatusWindow()) studio->toggleDevicePanel(panel);
    CmObject* status = generic->getStatusWindow() ? generic->getStatusWindow()
                                                  : generic->createView(PUniRemote::kStatusViewKind, 0);
    if (!status || !status->isA("PUniRemoteStatusWindow")) return;
    if (UValue* toggle = static_cast<PUniRemoteStatusWindow*>(status)->getSetupToggle())
    {
        toggle->setValue(1);
        toggle->changed(UValue::kChanged);
    }
}

bool PAddRemote::run()
{
    const std::vector<String> names = listRemotes();
    if (names.empty()) return false;
    // The dialog takes the preselected text as 16-bit characters, whereas the names were built
    // from char strings.
    String first(names.front());
    first.toWideString();
    String chosen;
    if (!UCommonDialog::askTextFromList(AddRemote::kTitle.getText(), AddRemote::kLabel.getText(), first.text16(), chosen,
                                        names))
        return false;
    PDevice* device = addRemote(chosen);
    if (!device) return false;
    openSetup(device);
    return true;
}

void PAddRemote::startUp()
{
    PSingleActionCommand::add(
        AddRemote::gAddRemoteCommand, kCategory, kCommand, [] { return PStudio::instance() != nullptr; },
        [] { PAddRemote::run(); });
}

void PAddRemote::shutDown()
{
    PSingleActionCommand::take(AddRemote::gAddRemoteCommand);
}
