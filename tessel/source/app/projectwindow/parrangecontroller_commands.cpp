// The project window's messages, commands, key table and menus.
//
// Commands answer 1 (handled, or available when asked), -1 (not available)
// or 0 (not handled: the base and the handlers after the window see it).

#include "app/projectsdialog/popenprojectcontroller.h"
#include "app/projectwindow/parrangecontroller.h"
#include "base/strings/utf8text.h"

#include "app/arrange/parrangeviews.h"
#include "app/export/ptesselaudioexport.h"
#include "app/pool/ppoolwindow.h"
#include "app/project/parrangement.h"
#include "app/project/pprojectmanagement.h"
#include "app/projectwindow/parrangemenus.h"
#include "app/projectwindow/parrangeweblinks.h"
#include "app/ptesselapplication.h"
#include "app/setupdialog/parrangesetupdialog.h"
#include "app/texts/apptexts.h"
#include "app/texts/arrangecommands.h"
#include "audio/pool/ppool.h"
#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "editors/playorder/pplayrangetrackcontroller.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/application/gapplication.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/dialogs/ualert.h"
#include "gui/files/ufileselector.h"
#include "gui/help/uonlinehelp.h"
#include "gui/values/fcontroller.h"
#include "gui/values/uvaluecontainer.h"
#include "media/browser/mediabrowsercontroller.h"
#include "midi/channel/pmidichannel.h"
#include "midi/logical/inputtransformer.h"
#include "midi/logical/logicalprojectrun.h"
#include "midi/preview/pmidifile.h"
#include "midi/smf/mmidifilereader.h"
#include "midi/smf/pmidifileexportdialog.h"
#include "midi/tracks/mmidireset.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "transport/time/ttime.h"
#include "transportdevices/transportdevice.h"

#include <iterator>
#include <string>
#include <vector>

namespace
{

// The page each of the six page commands selects, in page order.
constexpr const char8* kArrangePageCommands[] = {"Show Mixer",  "Show Inspector", "Show Media",
                                                 "Show Editor", "Show Playorder", "Show Configuration"};

// The bars the view shows of a new project.
constexpr int64 kArrangeNewProjectBars = 16;

// The framework's button texts.
const UTranslatedString kArrangeCommandsNo(u"No");
const UTranslatedString kArrangeCommandsCancel(u"Cancel");
const UTranslatedString kArrangeCommandsRevertQuestion(u"Revert to the previously saved version?");

PTesselApplication* arrangeCommandsApplication()
{
    return dynamic_cast<PTesselApplication*>(UApplication::current());
}

bool arrangeCommandsToggle(UValueContainer* values, const char8* name)
{
    UValue* value = values ? values->findValue(name) : nullptr;
    if (!value) return false;
    // As a click on the switch: the window acts on the change.
    value->editValue(value->getValue() ? 0 : 1);
    return true;
}

void arrangeCommandsSet(UValueContainer* values, const char8* name, int32 number)
{
    if (UValue* value = values ? values->findValue(name) : nullptr) value->setValue(number);
}

int32 arrangeCommandsGet(UValueContainer* values, const char8* name)
{
    UValue* value = values ? values->findValue(name) : nullptr;
    return value ? value->getValue() : 0;
}

std::string arrangeCommandsText(const FString& text)
{
    Veltraxon::String copy(text);
    const char8* utf8 = copy.text8();
    return utf8 ? utf8 : "";
}

// A file of the MIDI file type chosen in the open dialog, starting in (and
// remembering) the folder of "MIDI Files"; empty when none was chosen.
// The project's mixdown, to a file or for the music library.
bool arrangeCommandsExportMixdown(bool musicLibrary)
{
    auto* exporter = new PTesselAudioExport(musicLibrary);
    const bool done = exporter->exportMixdown();
    exporter->releaseRef();
    return done;
}

std::string arrangeCommandsChooseMidiFile()
{
    CmArray types;
    types.ownership = 1;
    types.add(new FFileType(getMidiFileType()));
    // Read back as the folder it was stored as: as a file it would name the
    // folder above.
    FNPath start(FPath::kFolder);
    const bool hasStart = start.getDefaultPath(MMidiFileExportCommand::kFolderKey);
    UFileSelector selector(UFileSelector::kOpenFile, ArrangeTexts::importMidi.getText(), &types, 0,
                           hasStart ? &start : nullptr);
    if (selector.run() < 1) return {};
    FNPath* path = selector.getResult(0);
    std::string native;
    if (!path || !path->toNative(native) || native.empty()) return {};
    Veltraxon::String folder;
    if (path->getFolderPath(folder))
        FNPath::fromNative(std::string(folder.text8()), FPath::kFolder)
            .setDefaultPath(MMidiFileExportCommand::kFolderKey);
    return native;
}

// Reads the standard MIDI file into the root; false when it cannot be read.
bool arrangeCommandsImportMidi(MRoot& root, const std::string& native)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    FNPath path = FNPath::fromNative(native, FPath::kFile);
    int error = 0;
    FStream* stream = files->openFile(&path, FFileSystem::kReadMode, &error);
    if (!stream) return false;
    auto* filter = new MMidiFilter;
    filter->setStream(stream);
    const bool read = filter->importInto(&root);
    filter->setStream(nullptr);
    filter->releaseRef();
    files->closeFile(stream);
    return read;
}

// "Open Project": the project chosen in the open form, the question asked,
// the project opened.
int32 arrangeCommandsOpenProject(PArrangeController& controller, PTesselApplication* application)
{
    UValueContainer* values = controller.getValues();
    arrangeCommandsSet(values, "pilotDisplayLogo", 1);
    int32 answer = -1;
    if (application)
    {
        FNPath* chosen = POpenProjectController::runOpenForm(*application);
        // The question comes before the file is read: a refusal opens
        // nothing. The application then hands the project to the active
        // project window ("Set Project").
        if (chosen && controller.canClose() && application->openDocument(*chosen, true)) answer = 1;
        if (chosen) chosen->releaseRef();
    }
    arrangeCommandsSet(values, "pilotDisplayLogo", 0);
    return answer;
}

// After "New Project": automation off, the transport at 0, the view on the
// first 16 bars.
void arrangeCommandsResetForNewProject(PArrangeController& controller)
{
    PTimeEditController* timeEditController = controller.getTimeEditController();
    if (!timeEditController) return;
    UValueContainer* values = controller.getValues();
    arrangeCommandsSet(values, "editAutomation", 0);
    arrangeCommandsSet(values, "showAutomation", 0);
    if (TransportDevice* transport = TransportDevice::getInstance()) transport->locate(0.0);
    MRoot* root = controller.getRoot();
    MTempoTrackEvent* tempo = root ? root->getTempoTrackEvent() : nullptr;
    MSignatureTrackEvent* signature = root ? root->getSignatureTrackEvent() : nullptr;
    if (!timeEditController->getTimeScale() || !tempo || !signature) return;
    const double end = tempo->ppqToSeconds(signature->barToPpq(kArrangeNewProjectBars, 0, 0.0));
    timeEditController->setVisibleRange(TTime(TTimeDomain::secondsDomain, 0.0),
                                        TTime(TTimeDomain::secondsDomain, end), true, false, 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Revert

bool PArrangeController::revertProject(PTesselApplication* application)
{
    if (!application || !document || !document->getPath()) return false;
    if (UAlert::ask(kArrangeCommandsRevertQuestion.getText(), ArrangeTexts::revert.getText(),
                    kArrangeCommandsCancel.getText()) != 1)
        return false;
    const FNPath path(*document->getPath());
    // Closed without saving: the save question is not asked again, and what
    // a close does besides (the transport stopped, the new files' question)
    // is done. A close refused, or a file that cannot be read, leaves the
    // project open with its changes still marked.
    const bool modified = document->isModified();
    document->resetModified();
    PArrangement* saved = canClose() ? application->readProject(path) : nullptr;
    if (!saved)
    {
        if (modified) document->setModified(true);
        return false;
    }
    setProject(saved);
    saved->releaseRef();
    return true;
}

// ---------------------------------------------------------------------------
// Messages

bool PArrangeController::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        onIdle();
        return GCommandManager::answer(message, 1);
    }
    const bool asking = message.isMessage("CanInterpret");
    if (asking || message.isMessage("Interpret"))
    {
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (!action) return GCommandManager::answer(message, -1);
        bool handled = false;
        const int32 answer = interpretCommand(*action, message, asking, handled);
        if (handled) return GCommandManager::answer(message, answer);
        return MEditUnitController::notify(message);
    }
    if (message.isMessage("Selection Changed"))
    {
        PTrackViewList* mainArea = getTrackViewList(kMainTrackList);
        CmObject* model = message.getObject("Model");
        if (model && model == getRoot() && editorView && mainArea &&
            message.getObject("Initiator") == static_cast<CmObject*>(mainArea))
            updateEditorView(false, true);
        return MEditUnitController::notify(message);
    }
    if (message.isMessage("Before Close"))
    {
        // The window stores its own settings next; the page, zone and
        // pictures go into the defaults group beside them.
        storeWindowState();
        // The Media page's browser keeps where the keyboard focus was.
        if (mediaBrowser) mediaBrowser->notify(message);
        return MEditUnitController::notify(message);
    }
    if (message.isMessage("TracklistSelectionSync"))
    {
        if (inspectorView) inspectorView->rebuild();
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("TrackDoubleClick"))
    {
        arrangeCommandsSet(values, "multiZoneSelect", kInspectorPage);
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("ModelCompare"))
    {
        CmObject* model = message.getObject("Model");
        return GCommandManager::answer(message, model && model == document ? 1 : 0);
    }
    if (message.isMessage("ActivateProject"))
    {
        activateProject();
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("Before Open"))
    {
        arrangeCommandsSet(values, "pilotDisplayLogo", 0);
        checkDemoProject();
        return GCommandManager::answer(message, 2);
    }
    if (message.isMessage("Initialization Complete"))
    {
        initializationComplete();
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("Record Snap"))
    {
        auto* time = dynamic_cast<TTime*>(message.getObject("Time"));
        if (!time) return GCommandManager::answer(message, -1);
        if (PTimeSnapper* snapper = timeEditController ? timeEditController->getSnapper() : nullptr)
            snapper->snapTime(*time, static_cast<int32>(message.getInt("Mode")), 0);
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("Set Project"))
    {
        auto* project = dynamic_cast<PArrangement*>(message.getObject("Project"));
        if (!project) return GCommandManager::answer(message, -1);
        // Refused, the window stays as it is and the sender keeps the
        // project: answering "taken" would leave it with nobody holding it.
        if (project != document && !canClose()) return GCommandManager::answer(message, -1);
        if (project != document) setProject(project);
        return GCommandManager::answer(message, 1);
    }
    // "RightMouseClick" goes on to the base class: answered here, it kept the
    // whole project window from showing the clicked view's context menu (the
    // track headers', the event area's).
    if (message.isMessage("Reset State"))
    {
        if (mediaBrowser) mediaBrowser->notify(message);
        return MEditUnitController::notify(message);
    }
    if (message.isMessage("View Added"))
    {
        const char8* name = message.getString8("Template");
        if (name && std::string(name) == "MasterAutomationView") applyImageWidths();
        return MEditUnitController::notify(message);
    }
    return MEditUnitController::notify(message);
}

// ---------------------------------------------------------------------------
// Commands

int32 PArrangeController::openInputTransformer(bool asking)
{
    // The first selected MIDI track's: its channel's own transformer, or the
    // MIDI setup's global one while the channel's mode says so.
    PTrackListCollection* lists = getTrackListCollection();
    const int32 count = lists ? lists->countTrackLists() : 0;
    for (int32 l = 0; l < count; ++l)
    {
        PTrackList* list = lists->getTrackListAt(l);
        for (int32 i = 0; list && i < list->count(); ++i)
        {
            MEvent* track = list->entryAt(i)->getTrack();
            if (!track || !track->isSelected() || !track->isA("MMidiTrackEvent")) continue;
            MMidiTrack* midi = static_cast<MMidiTrackEvent*>(track)->getMidiTrack();
            PMidiChannel* channel = midi ? midi->getMidiChannelObject() : nullptr;
            if (!channel) continue;
            if (asking) return 1;
            auto* transformer = dynamic_cast<InputTransformer*>(channel->getInputTransformer());
            if (!transformer) return -1;
            // The global one serves every track: no track's name on it.
            const bool global = channel->getInputTransformerMode() == PMidiChannel::kTransformerGlobal;
            return transformer->openWindow(global ? nullptr : track->getName()) ? 1 : -1;
        }
    }
    return -1;
}

int32 PArrangeController::interpretCommand(GAction& action, FMessage& message, bool asking, bool& handled)
{
    handled = true;
    const std::string category = arrangeCommandsText(action.getCategory());
    const std::string name = arrangeCommandsText(action.getName());
    MRoot* root = getRoot();
    PTesselApplication* application = arrangeCommandsApplication();

    if (category == "AddTrack") return addTracks(action, asking);

    // The arranger's key commands belong to the project's arranger track.
    if (category == PPlayRangeTrackController::kCommandCategory)
    {
        MEvent* track = findPlayOrderTrack();
        if (!track) return -1;
        if (asking) return 1;
        CmObject* arranger = track->getController();
        if (!arranger) return -1;
        arranger->notify(message);
        arranger->releaseRef();
        return 1;
    }

    if (category == "Edit" && name == "Open")
    {
        if (!asking) arrangeCommandsSet(values, "multiZoneSelect", kEditorPage);
        return 1;
    }

    // The project logical editor's preset over the whole project, as one
    // step of its history.
    if (category == "Edit" && name == "Process Project Logical Editor")
    {
        if (asking) return LogicalProjectRun::canRun(root) ? 1 : -1;
        return LogicalProjectRun::run(root, &action) ? 1 : -1;
    }

    if (category == "MIDI" && name == "Input Transformer") return openInputTransformer(asking);

    if (category == "Project")
    {
        for (int32 page = 0; page < static_cast<int32>(std::size(kArrangePageCommands)); ++page)
            if (name == kArrangePageCommands[page])
            {
                if (!asking) arrangeCommandsSet(values, "multiZoneSelect", page);
                return 1;
            }
        if (name == "Open Pool")
        {
            PPool* pool = root ? PPool::of(root) : nullptr;
            if (!pool) return -1;
            if (!asking) PPoolWindow::open(pool);
            return 1;
        }
        if (name == "Add Track") return addTracks(action, asking);
        if (name == "Remove Track") return removeSelectedTracks(asking);
        if (name == "Reset Midi") return resetMidi(root, asking);
        if (name == "Show Edit Zone")
        {
            if (!asking) arrangeCommandsToggle(values, "showEditZone");
            return 1;
        }
        if (name == "Show/Hide Remote Setup")
        {
            if (!asking)
                if (auto* remote = dynamic_cast<FController*>(findSubController("remote")))
                    if (UValue* enable = remote->findValue("enableRemote"))
                        enable->setValue(enable->getValue() ? 0 : 1);
            return 1;
        }
        if (name == "Toggle Automation Mode")
        {
            if (!asking)
            {
                // Off, shown, shown and editable, off again.
                if (!arrangeCommandsGet(values, "showAutomation"))
                    arrangeCommandsSet(values, "showAutomation", 1);
                else if (!arrangeCommandsGet(values, "editAutomation"))
                    arrangeCommandsSet(values, "editAutomation", 1);
                else
                {
                    arrangeCommandsSet(values, "showAutomation", 0);
                    arrangeCommandsSet(values, "editAutomation", 0);
                }
            }
            // The editors see the command too. The window answers for it
            // when they do not: performed here, it is handled, and the
            // responders after the window and the key's later steps leave it.
            message.removeAttribute("Answer");
            const bool taken = MEditUnitController::notify(message);
            int64 base = taken ? 1 : 0;
            if (message.hasAttribute("Answer")) base = message.getInt("Answer");
            message.removeAttribute("Answer");
            return base != 0 ? static_cast<int32>(base) : 1;
        }
        const char8* toggled = name == "Show/Hide Tuner"              ? "pilotDisplayTuner"
                               : name == "Show/Hide Virtual Keyboard" ? "pilotDisplayKeyboard"
                               : name == "Show/Hide Track Icons"      ? "showImages"
                                                                      : nullptr;
        if (toggled)
        {
            if (!asking) arrangeCommandsToggle(values, toggled);
            return 1;
        }
        if (name == "Setup")
        {
            TransportDevice* transport = TransportDevice::getInstance();
            if (transport && transport->isRecording()) return -1;
            if (asking || !document) return 1;
            document->captureSetup();
            auto* dialog = new PArrangeSetupDialog(document);
            dialog->runModal();
            dialog->releaseRef();
            return 1;
        }
        handled = false;
        return 0;
    }

    if (category == ArrangeWebLinks::kUrlsCategory)
    {
        if (!asking) ArrangeWebLinks::openLink(utf16Of(action.getName()).c_str());
        return 1;
    }

    if (category == ArrangeMenus::kCreditsCategory)
    {
        if (!asking && !name.empty()) ArrangeWebLinks::openAddress(utf16Of(action.getName()).c_str());
        return 1;
    }

    if (category == "File")
    {
        if (name == "New Project")
        {
            if (asking) return 1;
            if (!application || !canClose()) return 1;
            PArrangement* created = application->getProjectManagement().newDocument();
            if (created)
            {
                setProject(created);
                arrangeCommandsResetForNewProject(*this);
                created->releaseRef();
            }
            return 1;
        }
        if (name == "Save Project")
        {
            if (asking) return 1;
            if (application && document) application->saveDocument(document, false);
            return 1;
        }
        if (name == "Open Project")
        {
            if (asking) return 1;
            return arrangeCommandsOpenProject(*this, application);
        }
        if (name == "Save As")
        {
            if (!document || !document->getPath()) return -1;
            if (asking) return 1;
            if (application) application->saveDocument(document, true);
            return 1;
        }
        if (name == "Revert")
        {
            // Back to the saved file: a project never saved has none.
            if (!document || !document->getPath()) return -1;
            if (asking) return 1;
            return revertProject(application) ? 1 : -1;
        }
        if (name == "Import MIDI File")
        {
            if (asking) return 1;
            const int32 answer =
                UAlert::ask(ArrangeTexts::createNewProject.getText(), ArrangeTexts::create.getText(),
                            kArrangeCommandsNo.getText(), kArrangeCommandsCancel.getText());
            if (answer == 1) return 0; // "Create": the handlers after the window make the project
            if (answer != 2 || !root) return -1;
            const std::string file = arrangeCommandsChooseMidiFile();
            if (file.empty() || !arrangeCommandsImportMidi(*root, file)) return -1;
            if (document) document->setModified(true);
            return 1;
        }
        if (name == "Export MIDI File") return MMidiFileExportCommand::perform(root, asking);
        if (name == "Import Audiofile")
        {
            if (asking) return 1;
            PPool* pool = root ? PPool::of(root) : nullptr;
            if (!pool) return -1;
            // The chosen files enter the pool (copied into the project's
            // Audio folder), then land on the selected track.
            CmLinkedList imported;
            if (pool->importAudioWithDialog(imported) && imported.count() > 0) insertMedia(imported, true);
            return 1;
        }
        if (name == "Mixdown")
        {
            if (asking) return 1;
            return arrangeCommandsExportMixdown(false) ? 1 : -1;
        }
        if (name == "Export to Music Library")
        {
            // No such application here.
            if (asking) return 0;
            return arrangeCommandsExportMixdown(true) ? 1 : -1;
        }
        if (name == "Help")
        {
            if (!asking) UOnlineHelp::openManual("Operation_Manual");
            return 1;
        }
        if (name == "About")
        {
            if (!asking)
                if (UApplication* app = UApplication::current()) app->showSplash(false);
            return 1;
        }
        handled = false;
        return 0;
    }

    if (category == "Media")
    {
        if (asking && name == "Import from Audio CD") return 1;
        PPool* pool = root ? PPool::of(root) : nullptr;
        if (!pool)
        {
            handled = false;
            return 0;
        }
        message.setObject("Window", getWindow(), 0);
        const int32 answer = pool->interpretMediaCommand(message, asking);
        if (answer == 0) handled = false;
        return answer;
    }

    if (category == "Zoom")
    {
        PTrackList* main = getTrackList(kMainTrackList);
        const int32 answer = main ? main->interpret(message) : 0;
        if (answer == 0) handled = false;
        return answer;
    }

    if (category == "Transport" && name == "Goto End")
    {
        if (asking) return 1;
        if (TransportDevice* transport = TransportDevice::getInstance(); transport && root)
            transport->locate(root->computeEventsEnd());
        return 1;
    }

    handled = false;
    return 0;
}

// ---------------------------------------------------------------------------
// Key table and menus

UMenuBar* PArrangeController::createMenuBar()
{
    return ArrangeMenus::createMenuBar(dynamic_cast<GApplication*>(UApplication::current()));
}

const GCommandEntry* PArrangeController::getKeyCommands(int32& count)
{
    count = ArrangeCommands::countCommands();
    return ArrangeCommands::getTable();
}

void PArrangeController::registerKeyCommands()
{
    ArrangeMenus::registerKeyCommands(GCommandManager::instance());
}
