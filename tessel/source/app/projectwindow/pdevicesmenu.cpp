/*
 * Builds the Devices menu from fixed commands and the studio's panels, and builds it anew when the
 * studio reports kPanelsChanged. Both constructors register the menu as a dependent of the studio
 * through follow, and the destructor takes it out again; notifications arrive in update, which
 * leads to rebuild. The studio pointer is held without a reference, so it can outlive its object
 * and is compared with the current studio before panels are read.
 */
#include "app/projectwindow/pdevicesmenu.h"

#include "app/projectwindow/parrangemenus.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "gui/commands/gcommandmanager.h"
#include "model/devices/studio/pstudio.h"

namespace
{

const UTranslatedString kDevicesMenuTitle(u"Devices");
const UTranslatedString kDevicesMenuShowPanels(u"Show Panels");
const UTranslatedString kDevicesMenuMixer(u"Mixer");
const UTranslatedString kDevicesMenuRouting(u"Routing");
const UTranslatedString kDevicesMenuDeviceSetup(u"Device Setup...");
const UTranslatedString kDevicesMenuMidiDeviceManager(u"MIDI Device Manager...");
const UTranslatedString kDevicesMenuAddRemote(u"Add Remote...");

} // namespace

PDevicesMenu::PDevicesMenu() : UMenu(kDevicesMenuTitle.getText())
{
    setName(kMenuName);
    follow(PStudio::instance());
    rebuild();
}

// The items come from the base copy, without a rebuild. The copy has to register itself, since the
// registration of the original names only the original.
PDevicesMenu::PDevicesMenu(const PDevicesMenu& other) : UMenu(other)
{
    follow(other.studio);
}

PDevicesMenu::~PDevicesMenu()
{
    follow(nullptr);
}

// Passing null only unregisters, as the destructor does.
void PDevicesMenu::follow(PStudio* which)
{
    // The studio may be gone before the menu: the pair is taken out of the
    // registry by address, never through the studio.
    CmDependencyRegistry* registry = CmDependencyRegistry::current();
    if (studio && registry) registry->removeDependent(studio, this);
    studio = which;
    if (studio && registry) registry->addDependent(studio, this);
}

void PDevicesMenu::update(CmObject* sender, int32 code)
{
    if (sender && sender == studio && code == PStudio::kPanelsChanged)
    {
        rebuild();
        return;
    }
    UMenu::update(sender, code);
}

void PDevicesMenu::rebuild()
{
    // A device window registered while the commands are locked still gets
    // its command.
    ArrangeMenus::RegistrationUnlock unlock(GCommandManager::instance());
    removeAll();
    addCommand(kCategory, kShowPanels, kDevicesMenuShowPanels.getText());
    // The studio current now: a menu that outlived its studio lists nothing.
    PStudio* current = PStudio::instance();
    const int32 count = current && current == studio ? current->countDevicePanels() : 0;
    // Only with panels to list, as the separator after them is added in any case and two would
    // otherwise meet.
    if (count > 0) addCommandItem(kSeparatorText, 0, nullptr);
    for (int32 i = 0; i < count; ++i)
    {
        PDevicePanel* panel = studio->getDevicePanel(i);
        const char8* name = panel->getName().text8();
        // A nameless panel is left out but keeps its index: if panel 1 has no name, panel 2 still
        // gets the tag 0x12002.
        if (!name || !*name) continue;
        const UTranslatedString translated(name);
        Veltraxon::String shown(name);
        shown.toWideString();
        addCommand(kCategory, name, panel->translatesName() ? translated.getText() : shown.text16(), -1,
                   kFirstWindowTag + i);
    }
    addCommandItem(kSeparatorText, 0, nullptr);
    addCommand(kCategory, kMixer, kDevicesMenuMixer.getText());
    addCommand(kCategory, kRouting, kDevicesMenuRouting.getText());
    addCommand(kCategory, kDeviceSetup, kDevicesMenuDeviceSetup.getText());
    addCommand(kCategory, kAddRemote, kDevicesMenuAddRemote.getText());
    addCommand(kCategory, kMidiDeviceManager, kDevicesMenuMidiDeviceManager.getText());
}
