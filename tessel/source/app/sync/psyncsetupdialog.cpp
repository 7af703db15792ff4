/*
 * Lets the user pick the time-code source the transport follows, and stores or undoes that choice.
 * Building the dialog fills one list value and, in step with it, a vector of device identities,
 * and notes the reader's current MIDI input. The "runModal" message shows the template and ends in
 * apply() on OK or revert() on anything else. The list position is the only link between what the
 * user sees and the identity that is stored, so both sequences must change together.
 */
#include "app/sync/psyncsetupdialog.h"

#include "audio/deck/qebdeck.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/views/uview.h"
#include "midi/pmididevice.h"
#include "midi/timecode/tmtcreader.h"
#include "model/devices/studio/pstudio.h"
#include "transportdevices/transportdevice.h"

#include <cstring>

namespace
{

const UTranslatedString kNoTimecodeSource(u"None");

// A global object whose construction hands registerComponent over for start-up, so no other code
// has to name the dialog.
FPreInitializer gSyncSetupDialog(&PSyncSetupDialog::registerComponent, "Sync Setup Dialog", 0);

// Goes by class name, so the device's type need not be known here; a null device is no source.
bool isTimecodeSource(PDevice* device)
{
    return device && (device->isA("QebDeck") || device->isA("TMtcReader"));
}

} // namespace

PSyncSetupDialog::PSyncSetupDialog()
{
    // The list must be added before buildSources(), which finds it by its tag.
    addStringListValue(this, kTimecodeSourceTag, "timecodeSource");
    buildSources();
    if (TMtcReader* reader = TMtcReader::getInstance()) readerInput = reader->getPortChoice(true);
}

PSyncSetupDialog::PSyncSetupDialog(const PSyncSetupDialog& other)
    : UValueContainer(other), sourceIds(other.sourceIds), readerInput(other.readerInput)
{
    // The copied values must report to this copy and not to the dialog they were copied from.
    for (int32 i = 0; i < countValues(); ++i)
        if (UValue* value = getValueAt(i)) value->setController(this, value->getTag(), false);
}

PSyncSetupDialog::~PSyncSetupDialog()
{
    // A value that someone still holds must not call back into a destroyed dialog.
    for (int32 i = 0; i < countValues(); ++i)
        if (UValue* value = getValueAt(i)) value->setController(nullptr, value->getTag(), false);
}

void PSyncSetupDialog::buildSources()
{
    auto* list = static_cast<UStringListValue*>(findValueByTag(kTimecodeSourceTag));
    if (!list) return;
    list->removeAll();
    // Entry 0 is the empty identity and pairs with "None", appended just below.
    sourceIds.assign(1, std::string());
    list->appendString(kNoTimecodeSource.getText());
    std::string stored;
    if (FDefaults* group = FDefaultPool::instance()->getDefaults("Transport", 0, false))
        if (const char8* id = group->getString8("TimecodeSource")) stored = id;
    // Stays 0, "None", when nothing is stored or the stored device is no longer in the studio.
    int32 current = 0;
    if (PStudio* studio = PStudio::instance())
        for (int32 i = 0; i < studio->countDevices(); ++i)
        {
            PDevice* device = studio->deviceAt(i);
            if (!isTimecodeSource(device)) continue;
            // Taken before the append, the count is the index this device is about to get: with
            // "None" and one device listed, the next one is entry 2.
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
    // A missing list gives -1 and ends here as well, with the settings untouched.
    if (entry < 0 || entry >= static_cast<int32>(sourceIds.size())) return false;
    FDefaults* group = FDefaultPool::instance()->getDefaults("Transport", 0, true);
    if (!group) return false;
    // Written before the reload below, so that the transport finds the new identity when it takes
    // its sources anew.
    group->setString8("TimecodeSource", sourceIds[static_cast<size_t>(entry)].c_str());
    // A source that changes while sync is on is switched off and the new one on.
    if (TransportDevice* transport = TransportDevice::getInstance()) transport->reloadSyncSources();
    return true;
}

void PSyncSetupDialog::revert()
{
    TMtcReader* reader = TMtcReader::getInstance();
    // Choosing reconnects the reader: only when the view changed the input.
    if (reader && reader->getPortChoice(true) != readerInput)
        reader->choosePort(true, readerInput.first.c_str(), readerInput.second.c_str());
}

UView* PSyncSetupDialog::createView(const char8* name, FViewNode* node)
{
    if (!name || std::strcmp(name, kReaderInputView) != 0) return UValueContainer::createView(name, node);
    TMtcReader* reader = TMtcReader::getInstance();
    CmObject* made = reader ? reader->createView(PMidiDevice::kInputSelectorView, 0) : nullptr;
    if (!made) return nullptr;
    // The reader hands back a plain object; one that is no view is released here, as nobody else
    // would do it.
    if (!made->isA("UView"))
    {
        made->releaseRef();
        return nullptr;
    }
    auto* view = static_cast<UView*>(made);
    if (node)
    {
        const URect at = node->getRect();
        // Only the corner comes from the template: an element at 20, 50 and a view of 180 by 24
        // give the frame 20, 50, 200, 74.
        view->setFrameRect(URect(at.left, at.top, at.left + view->getWidth(), at.top + view->getHeight()),
                           false);
    }
    return view;
}

bool PSyncSetupDialog::notify(FMessage& message)
{
    if (message.isMessage("runModal"))
    {
        if (UStandardDialog::runModal(kTemplate, static_cast<IController*>(this)))
            apply();
        else
            revert();
        // Handled in either case; a false result from apply() is not passed on.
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
