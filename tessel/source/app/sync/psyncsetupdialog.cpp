#include "app/sync/psyncsetupdialog.h"

#include "audio/deck/qebdeck.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/dialogs/ustandarddialog.h"
#include "midi/timecode/tmtcreader.h"
#include "model/devices/studio/pstudio.h"
#include "transportdevices/transportdevice.h"

namespace
{

const UTranslatedString kNoTimecodeSource(u"None");

FPreInitializer gSyncSetupDialog(&PSyncSetupDialog::registerComponent, "Sync Setup Dialog", 0);

bool isTimecodeSource(PDevice* device)
{
    return device && (device->isA("QebDeck") || device->isA("TMtcReader"));
}

} // namespace

PSyncSetupDialog::PSyncSetupDialog()
{
    addStringListValue(this, kTimecodeSourceTag, "timecodeSource");
    buildSources();
}

PSyncSetupDialog::PSyncSetupDialog(const PSyncSetupDialog& other)
    : UValueContainer(other), sourceIds(other.sourceIds)
{
    for (int32 i = 0; i < countValues(); ++i)
        if (UValue* value = getValueAt(i)) value->setController(this, value->getTag(), false);
}

PSyncSetupDialog::~PSyncSetupDialog()
{
    for (int32 i = 0; i < countValues(); ++i)
        if (UValue* value = getValueAt(i)) value->setController(nullptr, value->getTag(), false);
}

void PSyncSetupDialog::buildSources()
{
    auto* list = static_cast<UStringListValue*>(findValueByTag(kTimecodeSourceTag));
    if (!list) return;
    list->removeAll();
    sourceIds.assign(1, std::string());
    list->appendString(kNoTimecodeSource.getText());
    std::string stored;
    if (FDefaults* group = FDefaultPool::instance()->getDefaults("Transport", 0, false))
        if (const char8* id = group->getString8("TimecodeSource")) stored = id;
    int32 current = 0;
    if (PStudio* studio = PStudio::instance())
        for (int32 i = 0; i < studio->countDevices(); ++i)
        {
            PDevice* device = studio->deviceAt(i);
            if (!isTimecodeSource(device)) continue;
            if (!stored.empty() && stored == device->getID().text8()) current = list->count();
            sourceIds.emplace_back(device->getID().text8());
            list->appendString(device->getTitleString().text16());
        }
    list->setValue(current);
}

bool PSyncSetupDialog::apply()
{
    auto* list = static_cast<UStringListValue*>(findValueByTag(kTimecodeSourceTag));
    const int32 entry = list ? list->getValue() : -1;
    if (entry < 0 || entry >= static_cast<int32>(sourceIds.size())) return false;
    FDefaults* group = FDefaultPool::instance()->getDefaults("Transport", 0, true);
    if (!group) return false;
    group->setString8("TimecodeSource", sourceIds[static_cast<size_t>(entry)].c_str());
    // A source that changes while sync is on is switched off and the new one on.
    if (TransportDevice* transport = TransportDevice::getInstance()) transport->reloadSyncSources();
    return true;
}

bool PSyncSetupDialog::notify(FMessage& message)
{
    if (message.isMessage("runModal"))
    {
        if (UStandardDialog::runModal(kTemplate, static_cast<IController*>(this))) apply();
        return true;
    }
    return UValueContainer::notify(message);
}

void PSyncSetupDialog::registerComponent()
{
    FComponentRegistry::instance()->registerComponent("Transport", "SyncDialog", 1,
                                                      [](FUnknown*, FComponentDescription*) -> CmObject*
                                                      { return new PSyncSetupDialog; });
}
