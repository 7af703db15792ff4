// The project window controller: construction, the window, GUI and window
// state, closing with the save question, the clean-up of unsaved projects,
// destruction, idle and the start-up registration.

#include "app/projectwindow/parrangecontroller.h"

#include "app/arrange/leadingzerosecondsvalue.h"
#include "app/arrange/mrootkeyandtemposcanner.h"
#include "app/arrange/parrangeviews.h"
#include "app/playorder/pplayordercontroller.h"
#include "app/pool/ppoolwindow.h"
#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "app/project/pprojectfile.h"
#include "app/project/pprojectmanagement.h"
#include "app/ptesselapplication.h"
#include "app/texts/apptexts.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebchannelpages.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/pool/ppool.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalueproxy.h"
#include "editors/playorder/pplayrangevaluedevice.h"
#include "editors/range/prangeselecttool.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/application/gapplication.h"
#include "gui/application/uapplication.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/menus/umenubar.h"
#include "gui/schemes/uscheme.h"
#include "gui/tools/gtool.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uwindow.h"
#include "media/browser/mediabrowsercontroller.h"
#include "midi/pvirtualkeyboardcontroller.h"
#include "midi/utaptempovalue.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/events/prootkeyholder.h"
#include "model/events/prootkeyvalue.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackwalk.h"
#include "platform/files/standardfolders.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <string>

namespace
{

const UTranslatedString arrangeControllerSaveButton(u"Save");
const UTranslatedString arrangeControllerDontSaveButton(u"Don't Save");
const UTranslatedString arrangeControllerCancelButton(u"Cancel");

// The size a window opens with before the window state or maximizing
// gives it its own.
constexpr int32 kArrangeWindowWidth = 1024;
constexpr int32 kArrangeWindowHeight = 720;

// Asks for the settings group to be created when it is absent. The result is still null without a
// pool, so callers test it.
FDefaults* arrangeControllerDefaults()
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool ? pool->getDefaults(PArrangeController::kDefaultsGroup, PArrangeController::kDefaultsIndex, true)
                : nullptr;
}

// Null when the running application is of another class; the helpers below then fall back on the
// platform or a temporary project management.
PTesselApplication* arrangeControllerApplication()
{
    return dynamic_cast<PTesselApplication*>(UApplication::current());
}

PAudioDevice* arrangeControllerAudioDevice()
{
    PStudio* studio = PStudio::instance();
    PDevice* device = studio ? studio->findDeviceOfClass("PAudioDevice") : nullptr;
    return device ? static_cast<PAudioDevice*>(device) : nullptr;
}

// The program's Contents folder: demo projects lie in it.
bool arrangeControllerProgramFolder(FNPath& out)
{
    if (PTesselApplication* application = arrangeControllerApplication())
    {
        // When the application is present its answer is final: without a folder the result is
        // false, and the platform is not asked.
        const FNPath* folder = application->getProgramFolder();
        if (!folder) return false;
        out = *folder;
        return true;
    }
    std::string contents = UPlatformController::getApplicationPath();
    if (contents.empty() && !Platform::getStandardFolder(Platform::kContentsFolder, contents)) return false;
    if (contents.empty()) return false;
    out = FNPath::fromNative(contents, FPath::kFolder);
    return true;
}

// Whether `inner` lies below `outer` (never the folder itself).
bool arrangeControllerBelow(const FNPath& inner, const FNPath& outer)
{
    return PProjectFile::isInsideFolder(inner, &outer);
}

// Whether the folder lies below the user projects folder or one of the
// folders that were user projects folders before.
bool arrangeControllerInProjectLocation(const FNPath& folder)
{
    auto below = [&folder](PProjectManagement& management)
    {
        // The walk starts at index 0 and so passes over the demo projects, which have index -1. It
        // ends at the first index without a location.
        FNPath location(FPath::kFolder);
        for (int32 index = 0; management.getProjectLocation(index, location); ++index)
            if (arrangeControllerBelow(folder, location)) return true;
        return false;
    };
    if (PTesselApplication* application = arrangeControllerApplication())
        return below(application->getProjectManagement());
    // Without the application a temporary management with an empty list of old paths supplies the
    // locations.
    CmArray noOldPaths;
    PProjectManagement management(noOldPaths, [] { return static_cast<const FNPath*>(nullptr); });
    return below(management);
}

std::u16string arrangeControllerFormat(const char16* pattern, const char16* text)
{
    // Only the first "%s" is replaced, so "Save %s?" with "Song" gives "Save Song?". A "%s" inside
    // the inserted title stays as it is, and a pattern without one comes back unchanged.
    std::u16string out(pattern ? pattern : u"");
    const std::size_t at = out.find(u"%s");
    if (at != std::u16string::npos) out.replace(at, 2, text ? text : u"");
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

PArrangeController::PArrangeController(MEditContext* context) : MEditUnitController(context)
{
    // Every event area of the program separates its rows from now on.
    PTrackViewList::setSeparatorLinesOn(true);
    // This reference is the controller's own and is given up in setProject() or the destructor.
    // The creator can therefore release its own right after construction.
    editContext = context;
    if (editContext) editContext->retain();
    MRoot* root = context ? context->getRoot() : nullptr;
    document = root ? dynamic_cast<PArrangement*>(root->getDocument()) : nullptr;
    if (document)
    {
        // Keeps the document alive while the window shows it. Reference and dependency are taken
        // together and must be given up together, as setProject() and the destructor do.
        document->retain();
        document->addDependent(this);
    }

    // The collection belongs to the window, not to the project: setProject() moves this same
    // object on to the next root.
    trackLists = new PTrackListCollection;
    if (root)
    {
        root->setTrackListCollection(trackLists);
        trackLists->addTrackList(new PTrackList(root, kMainTrackList));
        trackLists->layout();
        followedRoot = root;
        root->addDependent(this);
    }
    playRangeDevice = new PPlayRangeValueDevice(root);

    addTool(new GSelectTool);
    // The event area's range selection (the range edits and range moves
    // work on it) comes from the range tool.
    addTool(new PRangeSelectTool);
    // The draw tool makes parts and events where the mouse presses and drags
    // (on a MIDI row an empty part to open in the key editor).
    addTool(new GDrawTool(nullptr));
    // The idle client must be removed again in the destructor, or idle calls would reach a
    // destroyed controller.
    UController::instance().addIdleClient(this);

    // The values are found by the names given here, which getOwnValue() uses. Those registered
    // with `this` and a tag report their changes to this controller.
    values = new UValueContainer;
    values->addIntValue(0, 5, this, kMultiZoneSelectTag, "multiZoneSelect");
    for (const char8* name : {"pageSelect0", "pageSelect1", "pageSelect2", "pageSelect3", "pageSelect4", "pageSelect5"})
        values->addValue(new UValue, name);
    values->addValue(new UValue, "navigateUp");
    values->addValue(new UValue, "navigateDown");
    values->addBoolValue(this, kPlayTag, "play");
    values->addIntValue(1, 2147483647, this, kBarCountTag, "barCount")->setUnitSteps(true);
    values->addIntValue(0, 32, this, kBeatCountTag, "beatCount");
    values->addIntValue(0, 2147483647, this, kMinuteCountTag, "minuteCount")->setUnitSteps(true);
    values->addValue(new LeadingZeroSecondsValue, this, kSecondCountTag, "secondCount");
    // The alias has no target yet; it gets the input channel's meter further down, if there is a
    // mixer with such a channel and value.
    auto* activity = static_cast<UAliasValue*>(values->addAliasValue(nullptr, 0, "audioInActivity"));
    values->addBoolValue(this, kNewFileTag, "newFile");
    values->addBoolValue(this, kOpenFileTag, "openFile");
    values->addBoolValue(this, kSaveFileTag, "saveFile");
    values->addBoolValue(this, kAddTrackTag, "addTrack");
    values->addBoolValue(this, kShowAutomationTag, "showAutomation");
    values->addBoolValue(this, kEditAutomationTag, "editAutomation");
    values->addBoolValue(this, kShowTransposeTrackTag, "showTransposeTrack");
    values->addBoolValue(this, kShowPlayorderTrackTag, "showPlayorderTrack");
    values->addBoolValue(this, kShowGlobalTracksTag, "showGlobalTracks");
    UValue* showEditZone = values->addBoolValue(this, kShowEditZoneTag, "showEditZone");
    UValue* showImages = values->addBoolValue(this, kShowImagesTag, "showImages");
    UValue* pilotMode = values->addIntValue(0, 3, this, kPilotDisplayModeTag, "pilotDisplayMode");
    values->addBoolValue(this, kPilotDisplayTunerTag, "pilotDisplayTuner");
    values->addBoolValue(this, kPilotDisplayKeyboardTag, "pilotDisplayKeyboard");
    values->addBoolValue(this, kPilotDisplayLogoTag, "pilotDisplayLogo");
    UValue* rootKey = values->addValue(new PRootKeyValue, this, kRootKeyTag, "rootkey");
    auto* tapTempo =
        new UTapTempoValue(TapTempoProvider::kMidi | TapTempoProvider::kKeys, TapTempoProvider::kSteadyMode, false);
    tapTempo->setPrecision(1);
    values->addValue(tapTempo, this, kTapTempoTag, "tapTempo");
    values->addBoolValue(this, kTapTempoActivateTag, "tapTempoActivate");

    pilotMode->setValue(kPilotLogo);
    // The edit zone is shown and the images are hidden unless the settings say otherwise. The same
    // defaults apply when there is no settings pool.
    int32 stored = 1;
    FDefaults* defaults = arrangeControllerDefaults();
    showEditZone->setValue(defaults && defaults->getInt("ShowEditView", stored) ? stored : 1);
    stored = 0;
    showImages->setValue(defaults && defaults->getInt("ShowImages", stored) ? stored : 0);

    if (TransportDevice* transport = TransportDevice::getInstance())
    {
        for (int32 tag : {kTransportMusicalPositionTag, kTransportTimePositionTag, kTransportRunTag})
            if (UValue* value = transport->findValueByTag(tag)) value->addDependent(this);
        // The two positions are passed to update() once by hand, so that the window takes over the
        // present position without waiting for the transport to move.
        for (int32 tag : {kTransportMusicalPositionTag, kTransportTimePositionTag})
            if (UValue* value = transport->findValueByTag(tag)) update(value, UValue::kChanged);
    }

    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
        if (auto* input = static_cast<QEBChannel*>(mixer->defaultInputChannel()))
            if (UValue* meter = input->findValueByPath("allMeter")) activity->setTarget(meter);

    PRootKeyHolder& holder = PRootKeyHolder::instance();
    // The holder's present key is taken over first; the dependency added next brings later
    // changes.
    rootKey->setValue(holder.getKey());
    holder.addDependent(this);

    MRootKeyAndTempoScanner scanner;
    scanRootKeyAndTempo(scanner);
    // Set to 1 only when the scan found no event in the tracks. setProject() decides this anew for
    // each project it switches to.
    adoptTempo = scanner.hasFoundEvent() ? 0 : 1;
}

// The order matters: whatever needs the project runs first, then the registrations end, and the
// references held here go last. The clean-up, the pool window and the closing notice all reach the
// project through `document`, so they come before it is cleared.
PArrangeController::~PArrangeController()
{
    // The engine's mixer notices no longer reach a window that goes.
    if (QebProjectWindowHook::getActive() == static_cast<IProjectWindowController*>(this))
        QebProjectWindowHook::install(nullptr);
    if (mixerPage) mixerPage->release();
    mixerPage = nullptr;
    // Harmless to repeat after canClose(): once the recordings folder is gone, the existence check
    // ends the clean-up early.
    cleanUpUnsavedProject();
    if (MRoot* root = getRoot()) PPoolWindow::closeFor(PPool::of(root));
    if (document)
        if (UApplication* application = UApplication::current())
        {
            // Sent while the document is still retained, so receivers can use it during the
            // notice.
            FMessage closing("OnCloseProjectWindow");
            closing.setObject("Project", document, 0);
            application->notify(closing);
        }
    if (TransportDevice* transport = TransportDevice::getInstance())
        for (int32 tag : {kTransportRunTag, kTransportMusicalPositionTag, kTransportTimePositionTag})
            if (UValue* value = transport->findValueByTag(tag)) value->removeDependent(this);
    UController::instance().removeIdleClient(this);

    if (trackLists)
    {
        MRoot* root = getRoot();
        // The root's collection is cleared only if it is still this window's; one that has been
        // set in its place stays.
        if (root && root->getTrackListCollection() == trackLists) root->setTrackListCollection(nullptr);
        trackLists->removeAllTrackLists();
        trackLists->releaseRef();
        trackLists = nullptr;
    }
    if (editContext)
    {
        removeEditContext(editContext);
        editContext->releaseRef();
        editContext = nullptr;
    }
    // The transport device lets go of the arranger track before the project does.
    if (playOrderController) playOrderController->setTrack(nullptr);
    if (followedRoot) followedRoot->removeDependent(this);
    followedRoot = nullptr;
    // The member is cleared before the release, so getRoot() already answers null for anything
    // that calls back while the document goes.
    PArrangement* going = document;
    document = nullptr;
    if (going)
    {
        going->removeDependent(this);
        going->releaseRef();
    }
    PRootKeyHolder::instance().removeDependent(this);
    if (dependsOnAudioDevice)
        if (PAudioDevice* audio = arrangeControllerAudioDevice()) audio->removeDependent(this);
    if (projectSettings) projectSettings->releaseRef();
    if (quantizeMenu) quantizeMenu->releaseRef();
    // onIdle() posts a message to this object, which could still be waiting. It must not be
    // delivered after the destruction.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    if (playOrderController) playOrderController->releaseRef();
    if (mediaBrowser) mediaBrowser->releaseRef();
    if (mediaBrowserConfiguration) mediaBrowserConfiguration->releaseRef();
    if (virtualKeyboard) virtualKeyboard->releaseRef();
    if (zoomCommands) zoomCommands->releaseRef();
    if (urlOpener) urlOpener->releaseRef();
    if (playRangeDevice) playRangeDevice->releaseRef();
    if (values) values->releaseRef();
    values = nullptr;

    // The last project window gone while the program runs: the program ends
    // when no project is left open.
    if (UPlatformController* platform = UPlatformController::get(); platform && !platform->isQuitRequested())
        if (PTesselApplication* application = arrangeControllerApplication()) application->quitIfIdle();
}

// ---------------------------------------------------------------------------
// The window

CmObject* PArrangeController::createProjectWindow(CmObject* object, CmObject*)
{
    // Anything but an arrangement with a root gives null, before anything has been created.
    auto* document = dynamic_cast<PArrangement*>(object);
    MRoot* root = document ? document->getRoot() : nullptr;
    if (!root) return nullptr;

    auto* context = new MEditContext(root);
    auto* editor = new PArrangeEditorController;
    editor->setMainEditor(true);
    auto* controller = new PArrangeController(context);
    // The controller has retained the context in its constructor, so the local reference can go.
    context->releaseRef();
    editor->setParentController(static_cast<IController*>(controller));
    // The editor holds the controller from here on.
    editor->addUnit(controller);
    // Hands the project's undo history and a snapper to the editor. This happens before setUp()
    // and the creation of the window, so both already find them in place.
    controller->setTimeEditController(editor);
    editor->setTimeDomain(root->getTempoTrackEvent(), root->getSignatureTrackEvent());
    editor->setUp();

    UWindow* window = editor->createWindow(URect(0, 0, kArrangeWindowWidth, kArrangeWindowHeight), 1);
    // The window holds the editor.
    editor->releaseRef();
    // The editor was released just above in either case, so a failed creation needs no further
    // clean-up here.
    if (!window) return nullptr;
    controller->window = window;
    if (const UScheme* scheme = UScheme::getDefault())
    {
        UColor background;
        if (scheme->findColor("projectEditorBack", background)) window->setBackgroundBrush(UBrush(background));
    }
    window->setModel(document);
    controller->refreshTitle();
    if (UMenuBar* bar = controller->createMenuBar())
    {
        window->setMenuBar(bar);
        bar->releaseRef();
    }
    // Starts as 1, so a window opens maximized until a stored setting says otherwise.
    int32 maximized = 1;
    if (FDefaults* defaults = arrangeControllerDefaults()) defaults->getInt("Maximized", maximized);
    if (maximized > 0) window->zoom(true);
    // Comes last because it edits the page value, and the resulting update should find the window,
    // its title and its menu bar in place.
    controller->restoreWindowState();
    return window;
}

// The way back from a window to its controller: the window's own controller is the editor, and
// this class is one of the editor's units. Null for windows of other kinds.
PArrangeController* PArrangeController::fromWindow(UWindow* window)
{
    auto* editor = window ? dynamic_cast<PArrangeEditorController*>(window->getController()) : nullptr;
    if (!editor) return nullptr;
    for (int32 i = 0; i < editor->countUnits(); ++i)
        if (auto* controller = dynamic_cast<PArrangeController*>(editor->getUnitAt(i))) return controller;
    return nullptr;
}

UWindow* PArrangeController::getWindow()
{
    // The member is null until createProjectWindow() has its window; up to then the base class
    // answers.
    if (window) return window;
    return MEditUnitController::getWindow();
}

bool PArrangeController::getTitle(Veltraxon::String& title)
{
    if (!document) return false;
    // A project with a path is titled by its file name. Without a path, or when that name is
    // empty, the root's name is used, so the call fails only without a document or root.
    if (FNPath* path = document->getPath())
    {
        path->getBaseName(title, true);
        if (!title.isEmpty()) return true;
    }
    MRoot* root = document->getRoot();
    if (!root) return false;
    title = root->getName();
    return true;
}

void PArrangeController::refreshTitle()
{
    Veltraxon::String title;
    if (window && getTitle(title))
    {
        title.toWideString();
        window->setTitle(title.text16());
    }
}

bool PArrangeController::getWindowStateKey(Veltraxon::String& name, int32& number)
{
    // The same group and index as in arrangeControllerDefaults(), so the window's state is kept
    // beside this controller's own settings.
    name = kDefaultsGroup;
    number = kDefaultsIndex;
    return true;
}

bool PArrangeController::getWindowTag(Veltraxon::String& tag)
{
    tag = kWindowTag;
    return true;
}

bool PArrangeController::getSizeLimits(int32& height, int32& width)
{
    // The parameters come height first, so the limits are 200 for the width and 100 for the
    // height.
    width = 200;
    height = 100;
    return true;
}

// ---------------------------------------------------------------------------
// GUI state and window state

bool PArrangeController::storeAttributes(FAttributes& attributes)
{
    // The play order settings are written only if that controller exists, whereas the two
    // visibilities are written in any case, as 0 when the value is missing.
    if (playOrderController)
    {
        auto* settings = new FAttributes;
        playOrderController->storeAttributes(*settings);
        attributes.setObject("PlayOrderSettings", settings, 1);
    }
    UValue* transpose = getOwnValue("showTransposeTrack");
    UValue* playorder = getOwnValue("showPlayorderTrack");
    attributes.setInt("Transpose Track Visible", transpose ? transpose->getValue() : 0);
    attributes.setInt("Playorder Track Visible", playorder ? playorder->getValue() : 0);
    return true;
}

bool PArrangeController::restoreAttributes(FAttributes& attributes)
{
    if (playOrderController)
        if (auto* settings = dynamic_cast<FAttributes*>(attributes.getXmlObject("PlayOrderSettings")))
            playOrderController->restoreAttributes(*settings);
    // A visibility that is absent from the attributes leaves its value as it was, so states
    // without these entries change nothing.
    int32 shown = 0;
    // Each present visibility is an edit, so the global tracks follow.
    if (attributes.getInt("Transpose Track Visible", shown))
        if (UValue* value = getOwnValue("showTransposeTrack")) value->editValue(shown);
    if (attributes.getInt("Playorder Track Visible", shown))
        if (UValue* value = getOwnValue("showPlayorderTrack")) value->editValue(shown);
    return true;
}

void PArrangeController::takeGuiStateFromRoot()
{
    MRoot* root = getRoot();
    if (!root) return;
    // The state is used once: it is taken off the root here, and a later call for the same root
    // finds nothing unless a new one has been set. The extra reference keeps it alive between its
    // removal and the end of the restore.
    auto* state = dynamic_cast<FAttributes*>(root->getObject(kGuiStateId));
    if (!state) return;
    // The list goes from the root first: what the restore changes never sees
    // it again.
    state->retain();
    root->removeAttribute(kGuiStateId);
    restoreAttributes(*state);
    state->releaseRef();
}

// The settings written here are read back in three places: "ShowEditView" and "ShowImages" in the
// constructor, "Maximized" in createProjectWindow() and "MultiZoneSelect" in restoreWindowState().
// A key changed here must be changed there too.
void PArrangeController::storeWindowState()
{
    FDefaults* defaults = arrangeControllerDefaults();
    if (!defaults) return;
    if (UValue* page = getOwnValue("multiZoneSelect")) defaults->setInt("MultiZoneSelect", page->getValue());
    if (window) defaults->setInt("Maximized", window->isZoomed() ? 1 : 0);
    if (UValue* zone = getOwnValue("showEditZone")) defaults->setInt("ShowEditView", zone->getValue());
    if (UValue* images = getOwnValue("showImages")) defaults->setInt("ShowImages", images->getValue());
}

void PArrangeController::restoreWindowState()
{
    int32 page = kConfigurationPage;
    if (FDefaults* defaults = arrangeControllerDefaults()) defaults->getInt("MultiZoneSelect", page);
    // An edit rather than a plain setting of the value, so that the change is handled as if the
    // user had chosen the page.
    if (UValue* value = getOwnValue("multiZoneSelect")) value->editValue(page);
}

void PArrangeController::initializationComplete()
{
    ++initializations;
    updateAutomationDisplay();
    // The stored visibilities must be restored before updateGlobalTracks() applies them. The demo
    // check comes last because it may open a message, and the window should be complete by then.
    takeGuiStateFromRoot();
    updateGlobalTracks();
    focusEventArea();
    checkDemoProject();
}

void PArrangeController::focusEventArea()
{
    // Keys go to the tracks' event area from the start: as the focused
    // viewer it is the one the edit commands (Select All, Delete, the
    // arrows) reach first, which otherwise only a click into it made it.
    PTrackViewList* area = getTrackViewList(kMainTrackList);
    // The area must already belong to this very window. If it has not been attached yet, or the
    // window is being disposed of, the focus stays where it is.
    if (area && window && !window->isDisposed() && area->getWindow() == window) window->setFocus(area);
}

// ---------------------------------------------------------------------------
// Closing

bool PArrangeController::isDemoProject() const
{
    // A project that was never saved has no path and is therefore never a demo project.
    FNPath* path = document ? document->getPath() : nullptr;
    FNPath program(FPath::kFolder);
    return path && arrangeControllerProgramFolder(program) && PProjectFile::isInsideFolder(*path, &program);
}

bool PArrangeController::isProjectModified() const
{
    return document && document->isModified();
}

void PArrangeController::checkDemoProject()
{
    if (isDemoProject()) UAlert::showMessage(ArrangeTexts::demoReadOnly.getText());
}

bool PArrangeController::canClose()
{
    MRoot* root = getRoot();
    // A refusal comes before anything is touched, so the transport keeps running when the project
    // may not be closed.
    if (root && !MProject::instance()->canCloseProject(root)) return false;
    if (TransportDevice* transport = TransportDevice::getInstance())
        if (transport->isRunning()) transport->stop();
    // Waits until the engine has worked off its commands, the stop included, before the clean-up
    // below may delete recorded files.
    if (TGTransport* engine = TGTransport::getGlobal()) engine->waitForCommands();

    if (!isProjectModified())
    {
        cleanUpUnsavedProject();
        askToDeleteNewFiles();
        return true;
    }
    // A demo project's changes are never saved.
    if (isDemoProject()) return true;

    if (window)
    {
        // A collapsed window is opened and brought to the front, so the user sees which project
        // the question is about.
        if (window->isCollapsed()) window->collapse(false);
        window->bringToFront();
    }
    std::u16string question;
    // The question names the project only if it has a path; otherwise the general wording is used.
    if (document && document->getPath())
    {
        Veltraxon::String title;
        getTitle(title);
        title.toWideString();
        question = arrangeControllerFormat(ArrangeTexts::saveNamedProject.getText(), title.text16());
    }
    else
        question = ArrangeTexts::saveThisProject.getText();
    // The answers count from 1 in the order of the buttons: 1 saves, 2 discards the changes, and
    // everything else leaves the project open.
    const int32 answer =
        UAlert::ask(question.c_str(), arrangeControllerSaveButton.getText(), arrangeControllerDontSaveButton.getText(),
                    arrangeControllerCancelButton.getText());
    if (answer == 1)
    {
        auto* application = dynamic_cast<GApplication*>(UApplication::current());
        // A save that fails or is given up also keeps the project open, so no changes are lost.
        if (!application || !application->saveDocument(document, nullptr)) return false;
    }
    else if (answer == 2)
        document->resetModified();
    else
        return false;
    // After "Don't Save" a project without a path loses its recordings here. A project with a path
    // keeps them, since the clean-up returns early for it.
    cleanUpUnsavedProject();
    askToDeleteNewFiles();
    return true;
}

void PArrangeController::askToDeleteNewFiles()
{
    // Here, while the user closes the project, and not when its pool goes:
    // that may happen during a quit or inside another alert.
    if (PPool* pool = PPool::of(getRoot())) pool->deleteNewFiles(true);
}

void PArrangeController::cleanUpUnsavedProject()
{
    MRoot* root = getRoot();
    if (!root) return;
    // Previews are stopped for saved projects too, which is why this stands before the test for a
    // path.
    if (PPool* pool = PPool::of(root)) pool->stopPreviews();
    // The document is not null here, because getRoot() gets the root from it.
    if (document->getPath()) return;

    PAudioDevice* deck = arrangeControllerAudioDevice();
    FNPath* recordings = deck ? deck->getRecordFolder() : nullptr;
    FNPath* working = root->getWorkingDirectory();
    FNFileSystem* files = FNFileSystem::instance();
    // If any of these is missing nothing is deleted: without a known working folder it cannot be
    // shown that the recordings belong to this project.
    if (!recordings || !working || !files || !files->exists(recordings)) return;
    // Only the project's own recordings go: the folder must lie below the
    // project's working folder, and that below one of the project locations.
    FNPath workingFolder(*working);
    // The kind is set on a copy, so the root's own path stays unchanged.
    workingFolder.setKind(FPath::kFolder);
    // With the location /Projects, the working folder /Projects/Song and the recordings in
    // /Projects/Song/Audio, Audio is removed. If the recordings folder is Song itself, or the
    // working folder is /Projects itself, one of the two tests fails and everything stays, because
    // a folder does not lie below itself.
    if (!arrangeControllerBelow(*recordings, workingFolder)) return;
    if (!arrangeControllerInProjectLocation(workingFolder)) return;

    FNPath going(*recordings);
    // Processing is suspended and the record files are closed before the folder goes, so nothing
    // writes to files that are being deleted. The resume below must be reached on every path, so
    // no return may be added in between.
    deck->suspendProcessing();
    deck->closeRecordFiles();
    files->removeFolder(&going, true);
    deck->resumeProcessing();
}

// ---------------------------------------------------------------------------
// Switching projects

void PArrangeController::setTimeEditController(PTimeEditController* controller)
{
    // Passing null only forgets the controller; the history and the snapper are set up for a real
    // one.
    timeEditController = controller;
    if (!controller) return;
    MRoot* root = getRoot();
    // The editor's processor takes over a reference.
    if (GActionProcessor* history = root ? root->getActionHistory() : nullptr)
    {
        history->retain();
        controller->setActionProcessor(history);
    }
    auto* snapper = new PSnapper(controller);
    controller->setSnapper(snapper);
    snapper->releaseRef();
}

void PArrangeController::setProject(PArrangement* newDocument)
{
    MRoot* newRoot = newDocument ? newDocument->getRoot() : nullptr;
    // A document without a root, or the one already shown, changes nothing.
    if (!newRoot || newDocument == document) return;
    {
        // Everything the window shows changes: drawn once, as a whole, at the end.
        UWindowUpdateLock hold(getWindow(), true);

        // Fetched before `document` is exchanged, since getRoot() answers for the current document
        // and would return the new root afterwards.
        MRoot* oldRoot = getRoot();
        // The old project's pool window goes with it.
        PPoolWindow::closeFor(oldRoot ? PPool::of(oldRoot) : nullptr);
        if (editContext)
        {
            removeEditContext(editContext);
            editContext->releaseRef();
            editContext = nullptr;
        }
        // Called again with the flags reversed once the new project is in place. The two calls
        // enclose the exchange of context, track lists and document.
        updateEditorView(true, false);
        if (inspectorView) inspectorView->removeAllViews();

        editContext = new MEditContext(newRoot);
        addEditContext(editContext);

        // The one collection moves over to the new root. The old root is cleared only if it still
        // refers to it, so a collection of another window is left alone.
        newRoot->setTrackListCollection(trackLists);
        trackLists->setRoot(newRoot);
        if (oldRoot && oldRoot->getTrackListCollection() == trackLists) oldRoot->setTrackListCollection(nullptr);
        if (playRangeDevice) playRangeDevice->setRoot(newRoot);

        if (followedRoot) followedRoot->removeDependent(this);
        followedRoot = newRoot;
        newRoot->addDependent(this);
        PArrangement* old = document;
        old->removeDependent(this);
        document = newDocument;
        // The new document is retained and stored before the old one is released, so `document`
        // never refers to a released object.
        document->retain();
        document->addDependent(this);
        old->releaseRef();

        if (GActionProcessor* history = newRoot->getActionHistory())
        {
            // The editor and the global current history are both switched to the new project.
            // Otherwise later edits would be recorded in the history of the project that has just
            // left the window.
            if (auto* timeEditor = dynamic_cast<MTimeEditController*>(timeEditController))
                timeEditor->setUndoHistory(history);
            GActionProcessorBase::setCurrentHistory(history);
            if (auto* timeEditor = dynamic_cast<MTimeEditController*>(timeEditController)) timeEditor->refresh();
        }
        if (playOrderController) playOrderController->setTrack(findPlayOrderTrack());
        if (window)
        {
            window->setModel(document);
            refreshTitle();
        }
        updateEditorView(false, true);
        // Made active only after the window, the histories and the play order refer to the new
        // project.
        document->makeActive();

        updateAutomationDisplay();
        // This only marks the layout as due; the next onIdle() carries it out.
        trackLists->scheduleLayout();
        takeGuiStateFromRoot();
        updateGlobalTracks();

        MRootKeyAndTempoScanner scanner;
        scanRootKeyAndTempo(scanner);
        adoptTempo = scanner.hasFoundEvent() ? 0 : 1;

        if (UValue* logo = getOwnValue("pilotDisplayLogo")) logo->setValue(0);
    }
    // The block above has ended, so the update lock is gone. The focus and a possible demo message
    // therefore meet a window that is drawn again.
    focusEventArea();
    checkDemoProject();
}

bool PArrangeController::scanRootKeyAndTempo(MRootKeyAndTempoScanner& scanner) const
{
    MRoot* root = document ? document->getRoot() : nullptr;
    MDataNode* tracks = root ? root->getChildNode() : nullptr;
    // Without tracks the scanner is not run and keeps its initial state.
    if (!tracks) return false;
    MTrackWalker::walk(scanner, tracks);
    return true;
}

// ---------------------------------------------------------------------------
// Idle

void PArrangeController::onIdle()
{
    // A switch of projects schedules the lists' layout; it runs here, once.
    if (trackLists) trackLists->layoutIfDue();
    MProject* projects = MProject::instance();
    MRoot* root = getRoot();
    if (root && projects->getActiveRoot() == root)
    {
        // The active project's markers are the transport's.
        if (playOrderController) playOrderController->claimMarkerTrack();
        PArrangeSetup* setup = document->getSetup();
        TGTransport* transport = TGTransport::getGlobal();
        const double rate = transport ? transport->getSampleRate() : 0.0;
        // With a stored rate of 44100, a pull factor of 1 and an engine at 48000, the product
        // 44100 differs, so 48000 / 1 is sanitized, stored and applied. A missing transport gives
        // a rate of 0, which skips this, and a factor of 0 is excluded before the division.
        if (setup && rate > 0.0 && setup->pullFactor > 0.0 &&
            static_cast<double>(setup->sampleRate) * setup->pullFactor != rate)
        {
            setup->sampleRate = PArrangeSetup::sanitizedSampleRate(rate / setup->pullFactor);
            document->applySetup();
        }
    }
    // With no active project this window offers its own by a message to itself, so the activation
    // does not happen within the idle call. While the program is quitting no project is made
    // active again.
    if (!projects->getActiveRoot())
    {
        UPlatformController* platform = UPlatformController::get();
        if (platform && platform->isQuitRequested()) return;
        if (FMessenger* messenger = FMessenger::instance())
        {
            messenger->postMessage(static_cast<CmObject*>(this), new FMessage("ActivateProject"), true);
            messenger->deferDelivery();
        }
    }
}

void PArrangeController::activateProject()
{
    if (document) document->makeActive();
}

// ---------------------------------------------------------------------------
// Access

MRoot* PArrangeController::getRoot()
{
    return document ? document->getRoot() : nullptr;
}

// Null for an unknown number, and also after the destructor has let go of the collection.
PTrackList* PArrangeController::getTrackList(int32 number) const
{
    return trackLists ? trackLists->getTrackList(number) : nullptr;
}

// Searches the edit views present at the moment, so the result can change when the views are
// rebuilt and should not be kept.
PTrackViewList* PArrangeController::getTrackViewList(int32 number)
{
    for (int32 i = 0; i < countEditViews(); ++i)
        if (auto* list = dynamic_cast<PTrackViewList*>(getEditViewAt(i)); list && list->getTrackListNumber() == number)
            return list;
    return nullptr;
}

MEvent* PArrangeController::findPlayOrderTrack() const
{
    MRoot* root = document ? document->getRoot() : nullptr;
    MDataNode* tracks = root ? root->getChildNode() : nullptr;
    if (!tracks) return nullptr;
    // Only the direct children of the track node are looked at, and the first track of this class
    // is taken.
    for (int32 i = 0; i < tracks->count(); ++i)
        if (MEvent* event = tracks->eventAt(i); event && event->isA("MPlayRangeTrackEvent")) return event;
    return nullptr;
}

UValue* PArrangeController::getOwnValue(const char8* name) const
{
    // Null for an unknown name and also once the destructor has released the values, so callers
    // test the result.
    return values ? values->findValue(name) : nullptr;
}

// ---------------------------------------------------------------------------
// Start-up

void PArrangeController::startUp()
{
    // Everything here is meant for the program as a whole, not for one window, and needs no
    // controller object.
    registerKeyCommands();
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        registry->registerFactory(kFactoryClass, kFactoryContext, &createProjectWindow);

    PTimeEditController::registerCommands();
    if (FDefaults* defaults = arrangeControllerDefaults())
    {
        double factor = 0.0;
        // Written only when the setting is absent, so a factor chosen by the user survives later
        // starts.
        if (!defaults->getFloat("Window Zoom Factor", factor)) defaults->setFloat("Window Zoom Factor", 0.02);
        // "Enlarge Selected Track" stays as the user set it (off until then):
        // switched on here at the first start, it drew the selected row 87
        // pixels tall in every project opened later, never at its stored
        // height.
    }

    UValueContainer& pages = QebChannelPages::sharedValues();
    // The presence of this one value stands for the whole set. If it exists nothing is added, so
    // the shared values are not created twice and keep their present state.
    if (!pages.findValue("channelPageSelect"))
    {
        pages.addIntValue(0, 20, nullptr, 0, "channelPageSelect")->setValue(3);
        for (const char8* name : {"channelPage0", "channelPage1", "channelPage2", "channelPage3", "channelPage4",
                                  "channelPage5", "channelPage6", "channelPage7"})
            pages.addBoolValue(nullptr, 0, name);
    }

}

// Gives callers outside the class the same window creation as the registered factory.
CmObject* createProjectWindow(CmObject* object, CmObject* argument)
{
    return PArrangeController::createProjectWindow(object, argument);
}

namespace
{

void arrangeControllerStartUp()
{
    PArrangeController::startUp();
}

// Constructing this object registers the function with the start-up, so nothing has to call it by
// name.
FInitializer gArrangeControllerStartUp(&arrangeControllerStartUp, "PArrangeController", nullptr);

} // namespace
