#include "midi/smf/pmidifileexportdialog.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "midi/preview/pmidifile.h"
#include "gui/files/ufileselector.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/dialogs/ualert.h"
#include "midi/setup/pmidifiltersetup.h"
#include "midi/setup/pmidisetup.h"
#include "midi/smf/mmidifilereader.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"

#include <string>

namespace
{
// The switches in the order the preferences list them.
constexpr uint32 kExportDialogOptions[] = {
    PMidiFileFilterSetup::kExportInspectorPatch, PMidiFileFilterSetup::kExportInspectorVolumePan,
    PMidiFileFilterSetup::kExportAutomation,     PMidiFileFilterSetup::kExportInserts,
    PMidiFileFilterSetup::kExportSends,          PMidiFileFilterSetup::kExportMarker,
    PMidiFileFilterSetup::kExportAsType0,        PMidiFileFilterSetup::kExportLocatorRange,
    PMidiFileFilterSetup::kExportIncludesDelay,
};

const GCommandEntry kExportDialogCommands[] = {
    {MMidiFileExportCommand::kCategory, MMidiFileExportCommand::kName, 0, 0, 0, 0},
};

MMidiFileExportCommand* gExportCommand = nullptr;

bool exportCommandStartUp()
{
    MMidiFileExportCommand::install();
    return true;
}

void exportCommandShutDown()
{
    if (!gExportCommand) return;
    GCommandManager::instance().removeInterpreter(gExportCommand);
    gExportCommand->releaseRef();
    gExportCommand = nullptr;
}

FInitializer gExportCommandRecord(exportCommandStartUp, "MMidiFileExportCommand");
FTerminator gExportCommandTerminator(exportCommandShutDown, "MMidiFileExportCommand");
} // namespace

// ---------------------------------------------------------------------------
// The dialog

PMidiFileExportDialog::PMidiFileExportDialog() : UDialogController(kTemplate)
{
    const PMidiFileFilterSetup& setup = PMidiSetup::instance()->getFileFilterSetup();
    for (uint32 bit : kExportDialogOptions)
    {
        auto* value = new UIntValue(0, 1);
        value->setValue((setup.exportFlags & bit) ? 1 : 0);
        addValue(value, PMidiFileFilterSetup::exportFlagName(bit));
    }
    auto* resolution = new UIntValue(1, PMidiFileFilterSetup::kMaximumResolution);
    resolution->setValue(setup.getExportResolution());
    addValue(resolution, kResolutionName);
}

uint32 PMidiFileExportDialog::getExportFlags() const
{
    uint32 flags = 0;
    for (uint32 bit : kExportDialogOptions)
    {
        const int32 index = indexOf(PMidiFileFilterSetup::exportFlagName(bit));
        UValue* value = index >= 0 ? getValueAt(index) : nullptr;
        if (value && value->getValue() != 0) flags |= bit;
    }
    return flags;
}

int32 PMidiFileExportDialog::getResolution() const
{
    const int32 index = indexOf(kResolutionName);
    UValue* value = index >= 0 ? getValueAt(index) : nullptr;
    return value ? value->getValue() : PMidiFileFilterSetup::kDefaultResolution;
}

void PMidiFileExportDialog::storeOptions() const
{
    PMidiFileFilterSetup& setup = PMidiSetup::instance()->getFileFilterSetup();
    uint32 known = 0;
    for (uint32 bit : kExportDialogOptions) known |= bit;
    // Bits the dialog does not show stay as they are.
    setup.exportFlags = (setup.exportFlags & ~known) | getExportFlags();
    setup.setExportResolution(getResolution());
}

bool PMidiFileExportDialog::hasDialogTemplate()
{
    PMidiFileExportDialog probe;
    return probe.hasTemplate();
}

bool PMidiFileExportDialog::run()
{
    auto* dialog = new PMidiFileExportDialog;
    static const UTranslatedString title(kTitle);
    const bool confirmed = dialog->hasTemplate() && dialog->runModal(0, title.getText()) == Veltraxon::kResultOk;
    if (confirmed) dialog->storeOptions();
    dialog->releaseRef();
    return confirmed;
}

bool MMidiFilter::runExportDialog()
{
    return PMidiFileExportDialog::run();
}

// ---------------------------------------------------------------------------
// The command

bool MMidiFileExportCommand::hasMidiTrack(MRoot* root)
{
    if (!root) return false;
    CmLinkedList tracks;
    tracks.ownership = 0;
    root->collectTracks(tracks, true, false);
    for (int32 i = 0; i < tracks.count(); ++i)
        if (dynamic_cast<MMidiTrackEvent*>(static_cast<CmObject*>(tracks.at(i)))) return true;
    return false;
}

int32 MMidiFileExportCommand::perform(MRoot* root, bool onlyAsk)
{
    const bool hasTrack = hasMidiTrack(root);
    if (onlyAsk) return hasTrack ? 1 : -1;
    if (!hasTrack)
    {
        static const UTranslatedString message(kNoMidiTrack);
        UAlert::showMessage(message.getText());
        return -1;
    }
    // A skin without the dialog exports with the options as they are set
    // (the preferences show them too).
    if (PMidiFileExportDialog::hasDialogTemplate() && !MMidiFilter::runExportDialog()) return -1;
    static const UTranslatedString prompt(PMidiFileExportDialog::kTitle);
    CmArray types;
    types.ownership = 1;
    types.add(new FFileType(getMidiFileType()));
    // The save dialog starts in the folder last used for MIDI files.
    FNPath start;
    const bool hasStart = start.getDefaultPath(kFolderKey);
    UFileSelector selector(UFileSelector::kSaveFile, prompt.getText(), &types, 0, hasStart ? &start : nullptr);
    if (selector.run() < 1) return -1;
    FNPath* path = selector.getResult(0);
    std::string native;
    if (!path || !path->toNative(native) || native.empty()) return -1;
    Veltraxon::String folder;
    if (path->getFolderPath(folder))
        FNPath::fromNative(std::string(folder.text8()), FPath::kFolder).setDefaultPath(kFolderKey);
    return MMidiFilter::exportToFile(root, native.c_str()) ? 1 : -1;
}

bool MMidiFileExportCommand::notify(FMessage& message)
{
    const bool asked = message.isMessage("CanInterpret");
    if (!asked && !message.isMessage("Interpret")) return CmObject::notify(message);
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return false;
    if (!static_cast<GAction*>(object)->isAction(kCategory, kName)) return false;
    MProject* project = MProject::instance();
    MRoot* root = project ? project->getActiveRoot() : nullptr;
    return GCommandManager::answer(message, perform(root, asked));
}

void MMidiFileExportCommand::install()
{
    if (gExportCommand) return;
    GCommandManager& commands = GCommandManager::instance();
    if (!commands.findCommand(MMidiFileExportCommand::kCategory, MMidiFileExportCommand::kName))
        commands.registerCommands(kExportDialogCommands, int32(std::size(kExportDialogCommands)));
    gExportCommand = new MMidiFileExportCommand;
    commands.addInterpreter(gExportCommand);
}
