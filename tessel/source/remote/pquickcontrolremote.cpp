/*
 * Runs a remote with one fixed bank whose incoming control changes pass only while an enable value
 * is non-zero. The constructor builds the control map first and then the bank on top of it.
 * Activation restores the enable state and the control description before the base class opens its
 * ports, and deactivation writes both back. The same enable value can be flipped by a program
 * command and looked up by path.
 */
#include "remote/pquickcontrolremote.h"

#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "gui/commands/gcommandmanager.h"
#include "midi/pmergedmidiinput.h"
#include "midi/pmidiport.h"
#include "model/devices/ports/pportfilter.h"
#include "model/devices/ports/pportregistry.h"
#include "model/devices/studio/pstudio.h"
#include "remote/puniremotecontrolmap.h"

#include <cstring>

CM_IMPLEMENT_CLASS(PQuickControlRemote, PUniRemote, 1);

namespace
{

constexpr const char8* kQuickToggleCategory = "Inspector";
constexpr const char8* kQuickToggleName = "Toggle Quick Controls MIDI Enable";

// The merged MIDI input's port: the registry's first "midi" port of subtype
// "merged", else the studio's merged input itself.
PPort* quickMergedInputPort()
{
    // The registry is asked first. The merged input's own port is used when there is no registry,
    // when the query finds nothing, or when its first hit is not a PPort. The result is null if
    // there is no merged input either.
    if (PPortRegistry* registry = PPortRegistry::instance())
    {
        PPortFilter filter(PPortFilter::kBothDirections, "midi");
        filter.addSubType("merged");
        filter.visibility = PPortFilter::kAnyVisibility;
        CmArray found(0, 4);
        if (registry->queryPorts(filter, found) && found.count() > 0)
            if (CmObject* first = found.at(0); first && first->isA("PPort")) return static_cast<PPort*>(first);
    }
    PMergedMidiInput* merged = PMergedMidiInput::getInstance();
    return merged ? merged->getOutput() : nullptr;
}

} // namespace

PQuickControlRemote::PQuickControlRemote() : PUniRemote(kRemoteName)
{
    enableValue.setTag(kEnableTag);
    enableValue.setValue(1);
    setCommandCategory(kRemoteName);
    // The map must be in place before the next two calls: padControls fills it, and addBank hands
    // it to the bank it creates.
    setControlMap(newControlMap(nullptr));
    padControls();
    addBank(nullptr);
}

PQuickControlRemote::~PQuickControlRemote() = default;

FNPath PQuickControlRemote::getSettingsFile()
{
    return FNPath(u"Quick Controls MIDI.xml", FNPath::kSettingsFolder, FPath::kFile, nullptr, true);
}

PUniRemoteControlMap* PQuickControlRemote::newControlMap(const char8* /*name*/)
{
    return new PUniQuickControlMap;
}

void PQuickControlRemote::padControls()
{
    PUniRemoteControlMap* map = getControlMap();
    if (map && map->isA("PUniQuickControlMap")) static_cast<PUniQuickControlMap*>(map)->fillQuickControls();
}

// The argument is ignored, neither kept nor released, so a caller's bank stays the caller's. False
// comes back even when the call has just created the bank.
bool PQuickControlRemote::addBank(PUniRemoteBank* /*bank*/)
{
    if (countBanks() == 0) PUniRemote::addBank(new PUniQuickControlRemoteBank(getControlMap()));
    return false;
}

void PQuickControlRemote::descriptionImported()
{
    // An import may leave the map short of controls or the remote without a bank, so both are
    // completed again here.
    padControls();
    if (countBanks() == 0) addBank(nullptr);
}

void PQuickControlRemote::controlChanged(int32 index, int32 value)
{
    // Changes that arrive while the switch is off are dropped, not kept for later.
    if (isEnabled()) PUniRemote::controlChanged(index, value);
}

UValue* PQuickControlRemote::findValueByPath(const char8* path)
{
    if (path && std::strcmp(path, "enable") == 0) return &enableValue;
    return PUniRemote::findValueByPath(path);
}

bool PQuickControlRemote::notify(FMessage& message)
{
    // Both messages share one test of the action. CanInterpret only answers that the toggle is
    // known; Interpret also flips the value, so the question has no side effect.
    const bool asking = message.isMessage("CanInterpret");
    if (asking || message.isMessage("Interpret"))
        if (CmObject* object = message.getObject(GAction::kActionKey); object && object->isA("GAction"))
        {
            const auto& action = *static_cast<GAction*>(object);
            if (action.getCategory() == kQuickToggleCategory && action.getName() == kQuickToggleName)
            {
                if (!asking)
                {
                    enableValue.setValue(isEnabled() ? 0 : 1);
                    enableValue.changed(1);
                }
                return GCommandManager::answer(message, 1);
            }
        }
    return PUniRemote::notify(message);
}

bool PQuickControlRemote::activatePorts()
{
    const std::string group = getDeviceName();
    int32 enabled = 1;
    // Without a stored setting the remote starts enabled; the value is set again in case the
    // failed read altered it.
    if (!PStudio::getPreferenceInt(group.c_str(), "Enabled", enabled)) enabled = 1;
    enableValue.setValue(enabled);
    importDescription(getSettingsFile());
    if (PUniRemoteControlMap* map = getControlMap())
    {
        auto* record = new UniControlData;
        record->clear();
        map->setLearnRecord(record);
    }
    // Asked before the base activation, so that nothing stored during it can pass for an earlier
    // choice. Device and port must both be present, otherwise the merged input is connected below.
    const bool stored = getPreference("InputDevice", "CmString") && getPreference("InputPort", "CmString");
    if (!PUniRemote::activatePorts()) return false;
    if (!stored)
        if (PPort* merged = quickMergedInputPort()) connect(static_cast<Veltraxon::IPort*>(merged));
    return true;
}

bool PQuickControlRemote::deactivatePorts()
{
    GCommandManager::instance().removeInterpreter(this);
    // Saved under the device's title, the same group that activatePorts reads.
    PStudio::setPreferenceInt(getDeviceName().c_str(), "Enabled", enableValue.getIntValue());
    exportDescription(getSettingsFile(), false);
    return PUniRemote::deactivatePorts();
}
