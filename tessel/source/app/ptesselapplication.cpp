#include "app/ptesselapplication.h"
#include "platform/midi/loopbackpipes.h"
#include "app/projectsdialog/popenprojectcontroller.h"

#include "app/project/pprojectmanagement.h"
#include "app/scheme/ptesseleventimagescheme.h"
#include "app/scheme/ptesselscheme.h"
#include "app/settings/pconfigcontroller.h"
#include "app/texts/appfiletypes.h"
#include "app/texts/apptexts.h"
#include "audio/deck/qebdeck.h"
#include "audio/engine/qeboperator.h"
#include "audio/events/paudioimage.h"
#include "editors/audio/paudioeventimage.h"
#include "editors/tracklist/mtracktemplatescontroller.h"
#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/strings/utf8text.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptracklistcommands.h"
#include "gui/application/gdocument.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/uvaluebox.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/editing/gactionstackdialog.h"
#include "gui/editing/ucrosshairpreference.h"
#include "gui/graphics/ubitmap.h"
#include "gui/preferences/gpreference.h"
#include "gui/schemes/udelegatingscheme.h"
#include "gui/skin/fskinmanager.h"
#include "gui/skin/uiwizard.h"
#include "gui/tools/gtool.h"
#include "editors/midi/pmidipartimage.h"
#include "model/devices/nodes/pinstrumentcategories.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meditunit.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackeventcolorcontroller.h"
#include "platform/files/settingsfolder.h"
#include "platform/files/standardfolders.h"
#include "platform/files/volumes.h"

#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/threads/fworkerthread.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/graphics/uicondict.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "midi/functions/mmidieditfunctions.h"
#include "midi/pmidiport.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tmetronome.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/root/mproject.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "transport/transport/tgtransport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
const UTranslatedString kOpenRecentTitle(u"Open Recent");
const UTranslatedString kInstrumentCategory(u"Instrument");
// The modifier code the drag tools copy with.
constexpr uint32 kStartCopyModifier = 4;
// Left clicks in value boxes and time displays.
constexpr int32 kStartValueBoxMode = 2;

// The settings folder is named before the framework's part asks for it.
int32 appNameSettingsFolder()
{
    Veltraxon::String name;
    makeApplicationName(name, PTesselApplication::kProgramVersion, nullptr);
    UApplication::setSettingsFolderName(name);
    Platform::setSettingsFolderName(utf8Of(name));
    return 1;
}
} // namespace

PTesselApplication::PTesselApplication() : GApplication(appNameSettingsFolder(), kName, 1)
{
    oldProjectPaths = new CmArray;
    oldProjectPaths->ownership = 1;
    if (isStartFailed()) return;
    setVersion(Veltraxon::String(kVersionText), Veltraxon::String(kBuildText));
    makeSingletons();
    setProgramSwitches();
    listening = MProject::instance()->addNotification(&projectListener) == Veltraxon::kResultOk;
}

PTesselApplication::~PTesselApplication()
{
    releaseSingletons();
    delete management;
    for (UMenu* menu : recentProjectMenus)
        menu->releaseRef();
    if (programFolder) programFolder->releaseRef();
    if (demoFolder) demoFolder->releaseRef();
    oldProjectPaths->releaseRef();
}

void PTesselApplication::makeSingletons()
{
    // First: the start-up records register their preferences with it. Presets
    // and key commands of the preferences stay off; the application releases
    // it at shut-down.
    auto* preferences = new GPreferenceManager;
    GPreferenceManager::setInstance(preferences);
    GCommandManager::instance().addHandler(preferences);
    // The start-up records add their devices to the studio as they run, so
    // it is there before the first of them.
    studio = new PStudio;
    transport = new TGTransport;
    MProject::instance();
    // The first worker made is the program's default worker.
    worker = new FWorkerThread;
    // The first dictionary made is the one the static lookup asks.
    iconDict = new UIconDict;
}

void PTesselApplication::setProgramSwitches()
{
    UAlert::setUseSystemAlerts(false);
    // The command manager keeps its options: in this tree its first bit
    // loads and stores the user's key commands, and its lock would refuse
    // every command the program registers later.
    PAudioDevice::setProgramOption(true);
    QebOperator::setProgramOption(true);
    MTrackEvent::setProgramOption(true);
    UIconDict::setProgramOption(true);
}

void PTesselApplication::setDisplayDefaults()
{
    // The drag tools' modifiers: copy with code 4; shared copies and the
    // constraint have none of their own.
    GTool::registerDragModifiers(kStartCopyModifier, 0, 0);
    UValueBox::setMouseMode(kStartValueBoxMode);
    PAudioEventImage::setHandleLayerHidden(true);
    // The select tool's hot zones come with the event images' own start-up
    // record (MEventImage::installStartupOptions).
    MTrackEventColorController::setAutoColorMode(MTrackEventColorController::kUseCategoryColor);
    MEditMethods::setOptionFlag(true);
    // The MIDI editors show and take pitches as they sound, with the
    // transposition at their time.
    MEditUnit::setGlobalDisplayTransposed(true);
    PAudioImage::setProgramOption(true);
    MTrackTemplatesController::setPresetOptions(MTrackTemplatesController::getPresetOptions() | 1u);
    PMidiPartImage::setOptions(PMidiPartImage::getOptions() | 1u);
}

void PTesselApplication::releaseSingletons()
{
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->suspend();
    for (auto it = serviceComponents.rbegin(); it != serviceComponents.rend(); ++it)
        (*it)->releaseRef();
    serviceComponents.clear();
    // The projects go with their windows while the studio is still there,
    // and the last one is remembered with the settings below.
    closeProjectWindows();
    // The settings page stores its choices as it goes.
    PConfigController::releaseInstance();
    // A start that failed stores nothing: the settings stay as they were.
    if (!isStartFailed()) storeApplicationSettings();
    // Nothing the devices do on their way out reaches the settings from here.
    if (studio || transport)
        if (FDefaultPool* pool = FDefaultPool::instance()) pool->clear();
    if (studio)
    {
        // The driver's thread, the engine's workers and the loaders end
        // with the devices that run them, while the transport is still there.
        studio->stopDevices();
        studio->removeAllDevices();
        studio->releaseRef();
        studio = nullptr;
    }
    // The project list lives as long as the program (MProject::instance);
    // the application leaves it.
    if (listening) MProject::instance()->removeNotification(&projectListener);
    listening = false;
    if (worker)
    {
        worker->terminate();
        worker = nullptr;
    }
    // The metronome listens to the transport: it goes first.
    TMetronome::shutDown();
    // No device plays any more: the MIDI outputs' sender thread ends.
    PMidiOutput::stopSender();
    if (transport)
    {
        transport->releaseRef();
        transport = nullptr;
    }
    if (iconDict)
    {
        iconDict->releaseRef();
        iconDict = nullptr;
    }
    PTesselEventImageScheme::remove();
}

bool PTesselApplication::createSchemes()
{
    auto* scheme = new PTesselScheme;
    UScheme::setApplicationScheme(scheme);
    UScheme::setCurrent(scheme);
    scheme->release();
    auto* dialogScheme = new USystemScheme;
    UScheme::setDialogScheme(dialogScheme);
    UScheme::setSystemScheme(dialogScheme);
    dialogScheme->release();
    return true;
}

bool PTesselApplication::initialize()
{
    migrateSettings();
    // Project files are known by their type from here on.
    const FFileType& projectType = AppFileTypes::getProjectFileType();
    if (FFileType::findRegistered(u"veltraxon-project") != &projectType)
        FFileType::registerFileType(const_cast<FFileType*>(&projectType));
    // The device setup lives there; a missing or unreadable file leaves the
    // defaults, which open the null device.
    if (FDefaultPool* pool = FDefaultPool::instance()) pool->load();
    if (!GApplication::initialize()) return false;
    // The Edit menu's "History" opens the history's dialog.
    GActionStackDialog::install();
    // The track lists hand their commands to the editors layer, and tracks
    // of kinds without a factory of their own get the skin's header rows.
    PTrackListCommands::install();
    PTrackControlsFactory::install();
    // The cross-hair cursor's page and its key command.
    const char16* crossHairPage[] = {u"Editing", u"Cross Hair Cursor", nullptr};
    UCrossHairPreference::registerPreference(crossHairPage);
    setDisplayDefaults();
    loadSkin();
    if (isStartFailed()) return false;
    // Events in the time views draw through the program's scheme, made once
    // the skin is there: it takes the range colours and its bitmaps from it.
    PTesselEventImageScheme::install();
    // The trees' folder icons, when the skin has them.
    if (UIDescription* description = UIWizard::instance()->peekDescription(); description && iconDict)
    {
        auto skinBitmap = [description](const char* name)
        { return description->findBitmapNode(name) ? UBitmap::getBitmap(name) : nullptr; };
        if (UBitmap* closed = skinBitmap("bmTreeFolderClosed")) iconDict->setFolderIcon(closed);
        if (UBitmap* opened = skinBitmap("bmTreeFolderOpened")) iconDict->setOpenFolderIcon(opened);
    }
    // The program's own instruments.
    for (const char16* name : {u"Axentrum", u"TemrixOne"})
        PInstrumentCategories::registerInstrument(name, kInstrumentCategory.getText());
    return true;
}

void PTesselApplication::loadSkin()
{
    auto* manager = new FSkinManager;
    FSkinManager::setGlobal(manager);
    manager->release();
    manager->scan(kSkinName);
    showStartStatus(AppTexts::loadingGuiResources.getText());
    // Parsed on a worker while the splash stays up; installed here.
    startSkinLoadThread();
    waitForSkinLoad();
    // A failed load asks to quit when joined, which would end the alert
    // below at once: it is joined after the alert.
    if (getSkinLoadState() == kSkinLoadDone && finishSkinLoad()) return;
    setStartFailed(true);
    // The file the start needed: the skin it tried, else the program's own.
    std::string missing;
    if (FSkinPack* first = manager->getPack(0))
    {
        Veltraxon::String text;
        const FPath* tried =
            manager->contains(&manager->getPreferredPath()) ? &manager->getPreferredPath() : first->getPath();
        tried->getFullPath(text);
        text.toMultiByte(65001);
        missing = text.text8() ? text.text8() : "";
    }
    else
        FSkinManager::getOwnSkinPath(missing);
    Veltraxon::String message(AppTexts::couldNotLoadGuiResources.getText());
    Veltraxon::String file;
    file.fromUtf8(missing.c_str());
    file.toWideString();
    message.append(file);
    UAlert::showMessage(message.text16());
    finishSkinLoad();
    if (UPlatformController* platform = UPlatformController::get()) platform->quit();
}

void PTesselApplication::startDevices()
{
    if (!studio) return;
    showStartStatus(u"Devices");
    studio->restoreDeviceList();
    studio->startDevices();
    // A driver that cannot run at the rate keeps its own.
    if (PDevice* device = studio->findDeviceOfClass("PAudioDevice"))
        static_cast<PAudioDevice*>(device)->setSampleRate(kStartSampleRate, 1.0);
    showStartStatus(u"Ubra Inputs");
    rebuildInputBuses();
    showStartStatus(u"");
    QEBMixerDevice::setStartupOption(true);
}

void PTesselApplication::startServiceComponents()
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry) return;
    for (const Veltraxon::FUID& id : {kFirstServiceId, kSecondServiceId})
    {
        if (!registry->findById(id)) continue;
        if (CmObject* service = registry->createComponentById(nullptr, id))
            serviceComponents.push_back(service);
    }
}

void PTesselApplication::startUp()
{
    startServiceComponents();
    showStartStatus(u"Global Settings");
    if (FDefaultPool* pool = FDefaultPool::instance()) pool->restoreAutoSavers();
    if (PMidiSetup* midi = PMidiSetup::instance()) midi->setStartupOption(true);
    startDevices();
    pruneProjectsFolder();
    startFolders();
    showStartStatus(u"Loading Project");
    starting = true;
    // The projects named on the command line are the ones the user asked for:
    // the default and the last project only stand in when none of them opens.
    if (UPlatformController* platform = UPlatformController::get()) platform->openPendingDocuments();
    openStartProject();
    if (!hasOpenDocument()) newDocument(0);
    GApplication::startUp();
    showStartProjects();
    closeSplash();
    quitIfIdle();
}

void PTesselApplication::quitIfIdle()
{
    if (hasOpenDocument()) return;
    if (UPlatformController* platform = UPlatformController::get()) platform->quit();
}

UMenuBar* PTesselApplication::createMenuBar()
{
    UMenuBar* bar = GApplication::createMenuBar();
    // In this start mode the recent menu is placed by the caller: below Open.
    UMenu* recent = addRecentMenu(kOpenRecentTitle.getText());
    if (UMenu* file = getFileMenu())
    {
        const int32 open = file->indexOf(file->findItem(kOpenTag));
        recent->retain();
        if (UMenuItem* item = file->insertItem(recent, open >= 0 ? open + 1 : -1))
            item->setFlag(UMenuItem::kKeepSeparators, true);
    }
    addMidiMenu(bar);
    return bar;
}

void PTesselApplication::addMidiMenu(UMenuBar* bar)
{
    if (!bar) return;
    // The functions of the MIDI menu, under their command names.
    auto* midi = new UMenu(u"MIDI");
    int32 count = 0;
    const MMidiEditFunctions::MenuEntry* entries = MMidiEditFunctions::getMenuEntries(count);
    for (int32 i = 0; i < count; ++i)
        addMenuCommand(midi, entries[i].category, entries[i].name,
                       Veltraxon::String(entries[i].name).text16(), -1);
    bar->addMenu(midi);
}

bool PTesselApplication::notify(FMessage& message)
{
    if (message.isMessage("OnCloseProjectWindow"))
    {
        rememberLastProject(message.getObject("Project"));
        return true;
    }
    if (message.isMessage("NewUbraDriver") || message.isMessage("deviceWasReset"))
    {
        rebuildInputBuses();
        return true;
    }
    if (message.isMessage(QebDeck::kRateChangedNotice))
    {
        rebuildPlaylists();
        return true;
    }
    // A device that wants automation of its own asks the application; the
    // active project files its device track.
    if (message.isMessage("GetFreezeParams") || message.isMessage("CreateAutomation"))
    {
        if (GDocument* document = getActiveDocument()) return document->notify(message);
        return GCommandManager::answer(message, -1);
    }
    if (message.isMessage("AddTrack")) return addTrackFromMessage(message);
    const bool asking = message.isMessage("CanInterpret");
    if (asking || message.isMessage("Interpret"))
    {
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (!action) return GCommandManager::answer(message, -1);
        bool handled = false;
        const int32 answer = interpretProjectCommand(*action, asking, handled);
        if (handled) return GCommandManager::answer(message, answer);
        if (action->getCategory() == "File" && action->getName() == "Manage Projects")
        {
            if (!asking) POpenProjectController::runManageForm(*this);
            return GCommandManager::answer(message, 1);
        }
    }
    return GApplication::notify(message);
}

// A slot that loads an instrument asks for a track that plays it: the active
// project's window adds it as one of its "AddTrack" commands, whichever
// window is in front.
bool PTesselApplication::addTrackFromMessage(FMessage& message)
{
    GDocument* document = getActiveDocument();
    UWindow* window = document ? UDesktop::findWindowForModel("UWindow", document) : nullptr;
    const char8* type = message.getString8("Type");
    if (!window || !type || !*type) return GCommandManager::answer(message, -1);
    auto* action = new GAction("AddTrack", type);
    if (CmObject* output = message.getObject("Output")) action->setObject("Output", output, false);
    if (const char16* name = message.getString16("Name"); name && *name) action->setString("Name", name);
    FMessage interpret("Interpret");
    interpret.setObject("Action", action, 0);
    const int32 answer = GCommandManager::ask(window, interpret);
    action->releaseRef();
    return GCommandManager::answer(message, answer);
}

tresult PTesselApplication::ProjectListener::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IProjectNotification::iid) ||
        Veltraxon::iidEqual(iid, Veltraxon::FUnknown::iid))
    {
        *obj = static_cast<Veltraxon::IProjectNotification*>(this);
        return Veltraxon::kResultOk;
    }
    *obj = nullptr;
    return Veltraxon::kNoInterface;
}

int quivraMain(int argc, char** argv, Platform::Display* display)
{
    UPlatformController::takeTerminationSignals();
    std::unique_ptr<Platform::Display> x11;
    if (!display)
    {
        x11 = Platform::Display::openX11();
        if (!x11)
        {
            std::fprintf(stderr, "quivra: cannot open the display (is DISPLAY set?)\n");
            return 1;
        }
        display = x11.get();
    }
    UPlatformDisplay::set(display);
    // Tests of the whole program talk MIDI through two named pipes in this
    // folder instead of the system's ports.
    std::unique_ptr<Platform::Midi::LoopbackPipes> midiPipes;
    if (const char* folder = std::getenv("QUIVRA_MIDI_LOOPBACK"); folder && *folder)
    {
        midiPipes = Platform::Midi::LoopbackPipes::open(folder);
        if (!midiPipes)
        {
            std::fprintf(stderr, "quivra: cannot open the MIDI loopback pipes in %s\n", folder);
            UPlatformDisplay::set(nullptr);
            return 1;
        }
    }
    // Tests of the whole program read the mount table (<folder>/mountinfo)
    // and the block devices (<folder>/sys) of a world of their own, so that
    // the drives the program lists are the same on every machine.
    if (const char* folder = std::getenv("QUIVRA_VOLUME_SOURCES"); folder && *folder)
    {
        const std::string table = std::string(folder) + "/mountinfo";
        if (::access(table.c_str(), R_OK) != 0)
        {
            std::fprintf(stderr, "quivra: cannot read the mount table %s\n", table.c_str());
            UPlatformDisplay::set(nullptr);
            return 1;
        }
        Platform::setVolumeSources(table, std::string(folder) + "/sys");
    }
    int status = 1;
    {
        Platform::EventLoop loop(display);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        auto* application = new PTesselApplication;
        if (UPlatformController* platform = UPlatformController::get())
            for (int i = 1; i < argc; ++i)
            {
                if (!argv[i] || !argv[i][0] || argv[i][0] == '-') continue;
                std::string path = argv[i];
                if (path[0] != '/')
                    if (char* folder = getcwd(nullptr, 0))
                    {
                        path = std::string(folder) + "/" + path;
                        std::free(folder);
                    }
                platform->addPendingDocument(path);
            }
        application->run();
        status = application->isStartFailed() ? 1 : 0;
        application->releaseRef();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
    }
    UPlatformDisplay::set(nullptr);
    return status;
}
