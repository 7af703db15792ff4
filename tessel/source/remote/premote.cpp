/*
 * Keeps a remote's list of command buttons in step with the assignments stored in the preferences.
 * Adding a button records its current command as the factory assignment; the first activation
 * stores that command, and later activations load the stored one into the button. Stored entries
 * are found by device title and button name, so both must stay the same between sessions. The
 * buttons are held as plain pointers and are not released here.
 */
#include "remote/remotetext.h"
#include "remote/premote.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/strings/utranslator.h"
#include "model/devices/studio/pstudio.h"
#include "remote/premotecontrol.h"
#include "remote/premotesetupcontroller.h"
#include "gui/description/uguidescription.h"
#include "gui/views/uview.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(PCommandDesc, CmObject, 1);
CM_IMPLEMENT_CLASS(PRemote, PDevice, 1);

using RemoteText::translated;
using RemoteText::utf8Of;

namespace
{


} // namespace

// ---------------------------------------------------------------------------
// PCommandDesc

bool PCommandDesc::storeAttributes(FAttributes& attributes)
{
    const std::string c = utf8Of(category);
    const std::string n = utf8Of(command);
    return attributes.setString("Category", c.c_str()) && attributes.setString("Command", n.c_str());
}

// Always succeeds: a missing key gives an empty text, so an incomplete record loads as a command
// that is not assigned.
bool PCommandDesc::restoreAttributes(FAttributes& attributes)
{
    Veltraxon::String text;
    category.assign(attributes.getString("Category", text) ? text : Veltraxon::String(""));
    text.assign("");
    command.assign(attributes.getString("Command", text) ? text : Veltraxon::String(""));
    return true;
}

// The two texts follow each other without keys, so the order here must match writeBinary.
bool PCommandDesc::readBinary(FArchive& archive)
{
    return category.readBinary(archive) && command.readBinary(archive);
}

bool PCommandDesc::writeBinary(FArchive& archive)
{
    return category.writeBinary(archive) && command.writeBinary(archive);
}

// ---------------------------------------------------------------------------
// PRemote

PRemote::PRemote(const char8* name) : PDevice(name)
{
    // Stored in the studio's device list under its category.
    setDeviceClass(kCategory);
    // Without a name the title is left alone, and with it the preference group that getDeviceName
    // derives from it.
    if (name)
    {
        Veltraxon::String title(name);
        title.toWideString();
        setTitle(title.text16());
    }
}

PRemote::PRemote(const PRemote& other)
    : PDevice(other), active(other.active), wasActive(other.wasActive),
      remoteControlHook(other.remoteControlHook), controls(other.controls),
      factoryAssignments(other.factoryAssignments)
{
}

PRemote::~PRemote() = default;

std::string PRemote::getDeviceName() const
{
    return utf8Of(getTitleString());
}

CmObject* PRemote::getPreference(const char8* key, const char8* className) const
{
    // The group is worked out from the title on each call, so after a change of title the lookup
    // goes to another group and earlier entries are no longer found.
    const std::string group = getDeviceName();
    return PStudio::getPreferenceObject(group.c_str(), key, className);
}

bool PRemote::setPreference(const char8* key, CmObject* object) const
{
    const std::string group = getDeviceName();
    return PStudio::setPreferenceObject(group.c_str(), key, object);
}

void PRemote::registerCategory()
{
    if (PStudio* studio = PStudio::instance()) studio->registerDeviceCategory(kCategory);
}

const char16* PRemote::getCategory()
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(u"Remote Devices") : u"Remote Devices";
}

CmObject* PRemote::createView(int32 kind, int32 /*flags*/)
{
    if (kind != kSetupView || controls.empty()) return nullptr;
    auto* controller = new PRemoteSetupController(this);
    UView* view = UGuiDescription::createView(kCommandsTemplate, controller);
    // Gives up the creation reference, whether or not a view was made; from here the controller
    // lives only as long as something else holds it.
    controller->releaseRef();
    return view;
}

int32 PRemote::addControl(PRemoteCommandButton* button)
{
    if (!button) return 0;
    controls.push_back(button);
    // Name and command must be set before this call, since both are captured here. A button with
    // neither category nor command gets no factory entry, and of two buttons with the same name
    // the later one replaces the entry.
    if (!button->getCategory().isEmpty() || !button->getCommand().isEmpty())
        factoryAssignments[utf8Of(button->getName())] = {button->getCategory(), button->getCommand()};
    return 0;
}

int32 PRemote::addCommandButtons(PRemoteCommandButton* buttons, const char8* const* table, int32 count)
{
    for (int32 i = 0; buttons && table && i < count; ++i)
    {
        // Row i starts at 3 * i: for i = 2 the name is table[6], the category table[7] and the
        // command table[8].
        buttons[i].setName(table[3 * i]);
        buttons[i].setCommand(table[3 * i + 1], table[3 * i + 2]);
        addControl(&buttons[i]);
    }
    return 0;
}

int32 PRemote::removeControl(PRemoteCommandButton* button)
{
    // Must be called before a listed button is destroyed, because activation and reset go through
    // these pointers. Its factory entry stays, and an unlisted button changes nothing.
    controls.erase(std::remove(controls.begin(), controls.end(), button), controls.end());
    return 0;
}

PRemoteCommandButton* PRemote::getControl(int32 index) const
{
    return index >= 0 && index < getControlCount() ? controls[std::size_t(index)] : nullptr;
}

bool PRemote::activatePorts()
{
    // A repeated call must not load the assignments again, as that would overwrite commands set on
    // the buttons since the first one.
    if (active) return true;
    active = true;
    PDevice::activatePorts();
    for (PRemoteCommandButton* button : controls)
    {
        const std::string key = utf8Of(button->getName());
        CmObject* stored = getPreference(key.c_str(), "CmObject");
        // The type is checked before the cast because the lookup accepts any CmObject. A stored
        // description with empty texts counts as found and clears the button's command.
        if (stored && stored->isA("PCommandDesc"))
        {
            auto* desc = static_cast<PCommandDesc*>(stored);
            const std::string c = utf8Of(desc->category);
            const std::string n = utf8Of(desc->command);
            button->setCommand(c.c_str(), n.c_str());
            continue;
        }
        // Missing, or something else under the key (a damaged preferences
        // file): seeded afresh from the button.
        auto* desc = new PCommandDesc;
        desc->category.assign(button->getCategory());
        desc->command.assign(button->getCommand());
        setPreference(key.c_str(), desc);
    }
    return true;
}

bool PRemote::deactivatePorts()
{
    if (!active) return true;
    active = false;
    PDevice::deactivatePorts();
    return true;
}

void PRemote::suspend()
{
    // Remembers whether there is anything to resume, so a remote that was inactive stays inactive.
    // Calls must come in pairs: a second suspend in a row would record false, and resume would
    // then do nothing.
    wasActive = active;
    if (wasActive) deactivatePorts();
}

void PRemote::resume()
{
    if (wasActive) activatePorts();
}

// Writes only the preferences; the buttons keep their present commands until an activation loads
// the stored ones. A button without a factory entry is stored with empty texts, meaning not
// assigned.
void PRemote::resetCommandAssignment()
{
    for (PRemoteCommandButton* button : controls)
    {
        const std::string key = utf8Of(button->getName());
        auto* desc = new PCommandDesc;
        if (auto found = factoryAssignments.find(key); found != factoryAssignments.end())
        {
            desc->category.assign(found->second.first);
            desc->command.assign(found->second.second);
        }
        setPreference(key.c_str(), desc);
    }
}
