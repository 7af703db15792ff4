/*
 * Runs a media browser as the hub of five parts: tree, filter panel, media list, inspector and
 * previewer report to update(), which answers with a query, a new selection or a command. A query
 * joins the tree's location, the flat mode and queryFilter; performQuery() gives them to a fresh
 * result list, and that list's first notice hands it to mediaList. setConfiguration() takes in a
 * whole setup, and after the first one it leaves the query to a posted message so that it runs
 * once. Family searches push a snapshot of the setup onto history, newest first, and going back
 * applies such a snapshot again. Sub-controller pointers are borrowed from the container, so the
 * destructor finishes with them before it releases that container.
 */
#include "media/browser/mediabrowsercontroller.h"

#include "media/browser/browserthreads.h"
#include "media/browser/inspectorcontroller.h"
#include "media/browser/mediabrowserlocations.h"
#include "media/browser/medialistcommands.h"
#include "media/browser/medialistcontroller.h"
#include "media/database/databasemedium.h"
#include "media/filters/filtercontroller.h"
#include "media/filters/valuelistfiltercontroller.h"
#include "media/lists/medialist.h"
#include "media/lists/mediareceiver.h"
#include "media/previews/ppreviewcontainer.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanfilesysargs.h"
#include "media/tree/filesystemnodes.h"
#include "media/tree/mediatreecontroller.h"
#include "media/tree/mediatreenode.h"

#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/media/pmediaregistry.h"
#include "audio/media/ppreviewcontrollerbase.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessenger.h"
#include "base/strings/utf8text.h"
#include "base/values/cmvariant.h"
#include "base/values/uvalue.h"
#include "gui/graphics/udibitmap.h"
#include "gui/tree/gtreebusycursor.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/views/ubaseview.h"
#include "gui/views/udragpack.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace WzMedia
{

namespace
{

// The host classes answer a new browser for its face, with one reference.
Veltraxon::FUnknown* createBrowserController()
{
    // The browser reaches FUnknown through more than one base, so the cast to IKarnbox settles
    // which of these faces is handed out.
    return static_cast<IKarnbox*>(new MediaBrowserController);
}

// Exists for its initialiser, which runs during static initialisation and leaves a registrar
// behind before a browser is asked for.
const bool gBrowserHostClassRegistered = []
{
    FHostClasses::addRegistrar([] { FHostClasses::registerClass(IKarnbox::iid, &createBrowserController); });
    return true;
}();

} // namespace

// The registry makes the browser through its edit controller part.
FClass MediaBrowserController::classRecord(
    "WzMedia::MediaBrowserController", &CmObject::classRecord,
    []() -> CmObject* { return static_cast<GEditController*>(new MediaBrowserController); },
    sizeof(MediaBrowserController), 0);

// Each part's creation reference goes to the container, which is why none is released here. Tree
// and filter are made by class name and can be null, so later code tests them; inspector, list and
// previewer are made directly and used without a test.
MediaBrowserController::MediaBrowserController(const MediaBrowserConfiguration& configuration)
    : configuration(configuration), controllers(new FSubControllerContainer)
{
    buildParameters();
    FController* madeTree = createByClassName("WzMedia::MediaTreeController");
    // A controller of another class would leave this member null, yet still be registered under
    // its name by the next step.
    tree = dynamic_cast<MediaTreeController*>(madeTree);
    addController(madeTree, "mediaTree");
    inspector = new InspectorController;
    inspector->setFixedMediaType(configuration.fixedMediaType);
    addController(inspector, "inspector");
    mediaList = new MediaListController;
    addController(mediaList, "mediaList");
    FController* madeFilter = createByClassName("WzMedia::FilterController");
    filter = dynamic_cast<FilterController*>(madeFilter);
    addController(madeFilter, "filter");
    mediaPreview = new PPreviewContainer;
    addController(mediaPreview, "mediaPreview");
    // The casts give the list one element type. The destructor walks the same five to undo this,
    // so a part added here belongs there as well.
    for (CmObject* observed : {static_cast<CmObject*>(tree), static_cast<CmObject*>(inspector),
                               static_cast<CmObject*>(mediaList), static_cast<CmObject*>(filter),
                               static_cast<CmObject*>(mediaPreview)})
        if (observed) observed->addDependent(this);
}

// Each switch is owned by the browser, so its changes come back to update() and from there to
// parameterChanged(). The initial values hold until applyConfiguration() overwrites those that a
// configuration carries.
void MediaBrowserController::buildParameters()
{
    parameters = new UValueContainer;
    static constexpr struct
    {
        int32 tag;
        const char8* name;
        int32 initial;
    } kPlain[] = {{kFlatModeTag, "flatMode", 0},         {kBrowseTag, "browse", 0},
                  {kAutoApplyTag, "autoApply", 0},       {kApplyTag, "apply", 0},
                  {kResetApplyTag, "resetApply", 0},     {kShowTreeTag, "showTree", 1},
                  {kShowInspectorTag, "showInspector", 0}, {kShowPreviewTag, "showPreview", 1},
                  {kResetFilterTag, "resetFilter", 0},   {kGoBackTag, "goBack", 0},
                  {kCanGoBackTag, "canGoBack", 0},       {kIsBusyTag, "isBusy", 0},
                  {kCloseWindowTag, "closeWindow", 0}};
    for (const auto& entry : kPlain)
        if (UValue* value = parameters->addBoolValue(this, entry.tag, entry.name)) value->setValue(entry.initial);
    // The title has no owner: its text changes nothing here.
    parameters->addStringValue(nullptr, kWindowTitleTag, "window.title");
}

void MediaBrowserController::setParameter(int32 tag, int32 value)
{
    if (UValue* found = parameters->findValueByTag(tag)) found->setValue(value);
}

// An unknown tag reads as 0, the same as a switch that is off.
int32 MediaBrowserController::parameter(int32 tag) const
{
    UValue* found = parameters->findValueByTag(tag);
    return found ? found->getValue() : 0;
}

UValue* MediaBrowserController::findValue(const char8* name)
{
    return parameters->findValue(name);
}

// Takes over the configuration and the message log. The delegated constructor makes the copy its
// own sub-controllers and parameters; history, observers and the running query stay with the other
// browser.
MediaBrowserController::MediaBrowserController(const MediaBrowserController& other)
    : MediaBrowserController(other.configuration)
{
    messages = other.messages;
}

// The order matters: first nobody can call in any more, then the query and its list go, then the
// state is saved while the parts still live, and last the references are dropped.
MediaBrowserController::~MediaBrowserController()
{
    // Those that hold the browser weakly (an import waiting for its files)
    // let go now.
    changed(2);
    // They may stay registered after that notice; under this address a later
    // object (another browser) would tell them, freed by then.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->removeDependent(this, nullptr);
    // Each face can have its own address, and a message is found under the one it was posted to.
    // postToSelf() uses the IController face; the CmObject face is cancelled as well.
    if (FMessenger* messenger = FMessenger::instance())
    {
        messenger->cancelMessages(static_cast<Veltraxon::FUnknown*>(static_cast<IController*>(this)), nullptr);
        messenger->cancelMessages(static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(this)), nullptr);
    }
    FDependencies::instance()->cancelDeferred(this);
    // This pointer is borrowed: update() clears it when the object announces its end with code 2,
    // so here it is either null or still valid.
    if (userContent) userContent->removeDependent(this);
    userContent = nullptr;
    releaseResultList();
    // Unsubscribed before the media list is emptied below, so that notices from that step do not
    // come back into a browser being torn down.
    for (CmObject* observed : {static_cast<CmObject*>(tree), static_cast<CmObject*>(inspector),
                               static_cast<CmObject*>(mediaList), static_cast<CmObject*>(filter),
                               static_cast<CmObject*>(mediaPreview)})
        if (observed) observed->removeDependent(this);
    releaseReceiver();
    // Before the first configuration the list was given nothing, so there is nothing to take back.
    if (initialised) mediaList->setMediaList(nullptr);
    // Leaving the cache and ending the observers' worker may wait on their
    // threads: never on the GUI thread.
    if (clientKey != 0 || notificationThread)
    {
        // The cleanup object takes over the worker and the cache key. The member is cleared before
        // the thread starts, so this side no longer reaches the worker. A key of 0 means that no
        // cache was there at the first configuration.
        auto* cleanup = new PMediaBrowserCleanupThread(notificationThread, clientKey);
        notificationThread = nullptr;
        cleanup->start();
    }
    // Has to run while the controllers are alive, because captureState() reads the tree, the
    // filter and the previewer. History is newest first, so its back is the oldest snapshot. A
    // browser that was never configured leaves the stored defaults as they are.
    if (initialised)
    {
        // The state before the first temporary change (a family search, a
        // drop) is what the user set up; without one, the state now.
        if (history.empty())
            captureState();
        else
            configuration.restoreAttributes(*history.back());
        configuration.saveToDefaults();
    }
    for (FAttributes* entry : history) entry->releaseRef();
    history.clear();
    if (queryFilter) queryFilter->releaseRef();
    for (IMediaLocationObserver* observer : observers) observer->release();
    observers.clear();
    // From here on tree, inspector, mediaList, filter and mediaPreview must not be used: their
    // references lay in this container.
    controllers->releaseRef();
    parameters->releaseRef();
}

// Can be called with no receiver. The browser unsubscribes before finish(), so a last notice from
// the old query cannot change the busy switch of the next one.
void MediaBrowserController::releaseReceiver()
{
    if (!receiver) return;
    receiver->removeDependent(this);
    receiver->finish();
    receiver->releaseRef();
    receiver = nullptr;
}

// Lets the list go on the calling thread, whereas performQuery() hands a replaced list to a thread
// of its own.
void MediaBrowserController::releaseResultList()
{
    if (!resultList) return;
    resultList->removeDependent(this);
    resultList->releaseRef();
    resultList = nullptr;
}

// The caller gets the creation reference. An object that is no FController is released here, and
// the answer is null, as it is for an unknown name.
FController* MediaBrowserController::createByClassName(const char* name)
{
    CmObject* made = FClassRegistry::instance()->createInstance(name);
    auto* controller = dynamic_cast<FController*>(made);
    if (made && !controller) made->releaseRef();
    return controller;
}

// The container takes over one reference, so a caller that wants to keep its own retains first, as
// firstConfiguration() does for the extra controller. Null is passed over.
void MediaBrowserController::addController(FController* controller, const char8* name)
{
    if (controller) controllers->addSubController(static_cast<IController*>(controller), name);
}

// IKarnbox is not among the faces of the base controller, so it is answered here, with a reference
// that the caller releases.
tresult MediaBrowserController::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, IKarnbox::iid))
    {
        addRef();
        *obj = static_cast<IKarnbox*>(this);
        return Veltraxon::kResultOk;
    }
    return GEditController::queryInterface(queried, obj);
}

// The face comes back with the reference that queryInterface() added. collectLocationObservers()
// stores it as it is and releases it later, so no further addRef is needed.
IMediaLocationObserver* MediaBrowserController::toLocationObserver(Veltraxon::FUnknown* unknown)
{
    void* face = nullptr;
    if (!unknown || unknown->queryInterface(IMediaLocationObserver::iid, &face) != Veltraxon::kResultOk) return nullptr;
    return static_cast<IMediaLocationObserver*>(face);
}

// Takes a configuration given by its interface. One that is not a MediaBrowserConfiguration
// underneath is ignored.
void MediaBrowserController::setConfiguration(Veltraxon::FUnknown* given)
{
    void* face = nullptr;
    if (!given || given->queryInterface(IKarnboxConfiguration::iid, &face) != Veltraxon::kResultOk || !face)
        return;
    auto* unknown = static_cast<IKarnboxConfiguration*>(face);
    if (auto* found = dynamic_cast<MediaBrowserConfiguration*>(unknown)) setConfiguration(*found);
    // Gives back the reference from queryInterface(), after the contents have been copied.
    unknown->release();
}

// The first call also sets up the cache key and the tree's root, and lets the tree's location
// notice start the query. Later calls raise configurationPending, so the many notices sent while
// the parts are being set start no queries of their own; the posted "PerformQuery" lowers it
// again.
void MediaBrowserController::setConfiguration(const MediaBrowserConfiguration& given)
{
    // "Revert" passes the member itself, which then needs no copy and is simply applied again.
    if (&given != &configuration) configuration = given;
    GTreeBusyCursor wait(this);
    if (!initialised)
        firstConfiguration();
    else
        configurationPending = true;
    applyConfiguration();
    if (!initialised)
    {
        // Set after applyConfiguration(), which passes the flag to the filter and so can tell the
        // first setup from later ones.
        initialised = true;
        // A tree without a view never navigates, so its location notice
        // would never run the first query: the message loop runs it once
        // the window's views are built, unless the tree got one by then.
        if (!tree || !tree->getContainerView()) postToSelf(new FMessage("QueryWithoutTree"));
        return;
    }
    // The query runs once from the message loop, after the tree and the
    // filter have settled.
    postToSelf(new FMessage("PerformQuery"));
}

// Takes over the message's reference: the messenger gets it, or it is released when there is no
// messenger. The face used here has to be among those that the destructor cancels.
void MediaBrowserController::postToSelf(FMessage* message)
{
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<Veltraxon::FUnknown*>(static_cast<IController*>(this)), message, false);
    else
        message->releaseRef();
}

namespace
{
// Counted up before use, so the first browser gets 0x4B420001. A browser's key must not be 0,
// which stands for "not a client of the cache". Being atomic, the counter gives two threads
// different keys.
std::atomic<uint32> gBrowserClientKeys{0x4B420000};
} // namespace

// Runs once in a browser's life. The locations, the extra controller and the window title are
// therefore taken from the first configuration; later ones pass through applyConfiguration()
// alone.
void MediaBrowserController::firstConfiguration()
{
    if (FileSystemCache* cache = FileSystemCache::getInstance())
    {
        clientKey = ++gBrowserClientKeys;
        cache->addClient(clientKey);
    }
    if (tree)
    {
        auto* root = new RootNode;
        root->setName(u"Media", false);
        // Also fills userContent when the locations include the user's content, which is why its
        // pointer is tested before the browser subscribes.
        addBrowserLocations(*root, static_cast<int32>(configuration.flags), configuration.hasFlag(kShowFilesFlag),
                            &userContent);
        // A change of the user's content folders lists the location again.
        if (userContent) userContent->addDependent(this);
        tree->setRootNode(root);
        root->releaseRef();
    }
    if (configuration.extraController)
    {
        // The container will release one reference, and the configuration goes on holding its own.
        configuration.extraController->retain();
        addController(configuration.extraController, "extra");
    }
    if (UValue* title = parameters->findValueByTag(kWindowTitleTag))
        title->fromString(configuration.windowTitle.c_str());
}

// True when all three hold: select mode, a client, and applying each selection. selectionChanged()
// then gives the client every single medium the user picks, so only taking it back remains to be
// offered.
bool MediaBrowserController::applyOnlyReset() const
{
    return configuration.hasFlag(kSelectModeFlag) && configuration.getClient() &&
           configuration.hasFlag(kApplyEachFlag);
}

// Carries the configuration into the switches and parts; captureState() is the way back. The tree
// comes last, because choosing its location can start a query that reads everything set before it.
void MediaBrowserController::applyConfiguration()
{
    setParameter(kFlatModeTag, configuration.hasFlag(kFlatFlag));
    setParameter(kShowTreeTag, configuration.hasFlag(kShowTreeFlag));
    // Closed by each configuration; the tree and the previewer follow their flags instead.
    setParameter(kShowInspectorTag, 0);
    setParameter(kShowPreviewTag, configuration.hasFlag(kShowPreviewFlag));
    setParameter(kAutoApplyTag, configuration.hasFlag(kAutoApplyFlag));

    if (filter)
    {
        filter->setDefaults(configuration.getFilterDefaults());
        filter->setFilterMethod(configuration.filterMethod);
        if (auto* types = dynamic_cast<UValueContainer*>(filter->findSubController("typeFilter")))
        {
            // The order is the bit order of flags2: bit 0 is "Audio", bit 6 is "MidiLoop". With
            // flags2 = 5, binary 101, "Audio" and "TrackPreset" are switched on and the other five
            // off. A new name must keep the positions of the old ones, and the loop's limit has to
            // grow with it.
            static constexpr const char8* kTypes[] = {"Audio", "Midi", "TrackPreset", "QebPreset",
                                                      "Video", "Prj",  "MidiLoop"};
            for (int32 bit = 0; bit < 7; ++bit)
                if (UValue* type = types->findValue(kTypes[bit]))
                    type->setValue((configuration.flags2 >> bit) & 1);
        }
        // A stored user filter replaces the panel's. Without one the panel's current filter is set
        // again, after making sure that an editor exists.
        if (Filter* user = configuration.getUserFilter())
            filter->setFilter(user, initialised);
        else
        {
            filter->ensureEditor(nullptr);
            // currentFilter() hands over a reference, released below, while the result of
            // getFilter() is borrowed and has to be retained by whoever keeps it.
            Filter* current = filter->currentFilter();
            filter->setFilter(current, initialised);
            if (current) current->releaseRef();
        }
    }
    // Called here whether or not the filter has sent a notice, since the query started by the tree
    // below needs queryFilter.
    rebuildFilter();

    mediaList->setFixedMediaType(configuration.fixedMediaType.c_str());
    if (configuration.hasFlag(kSaveModeFlag))
        mediaList->setFlags(MediaListController::kSaveMode);
    else
        mediaList->clearFlags(MediaListController::kSaveMode);
    if (configuration.hasFlag(kSelectModeFlag))
        mediaList->setFlags(MediaListController::kSelectMode);
    else
        mediaList->clearFlags(MediaListController::kSelectMode);
    // Without this the old choice would come back: update() turns whatever is still selected into
    // pending media when the next result arrives.
    mediaList->dropSelection();
    // Switched off again by every configuration that is not a family search. While
    // configurationPending is set, update() drops the list's notices, so setting the switch from
    // here does not start another search.
    if (UValue* family = mediaList->findValue("showFamily"))
        family->setValue(configuration.configurationName == kFamilySearchName ? 1 : 0);
    // These files are not selected yet, only waited for: the list selects them once a result holds
    // them. Entries that are no paths are skipped.
    if (CmLinkedList* selected = configuration.getSelectedMedia())
        for (int32 i = 0; i < selected->count(); ++i)
            if (auto* path = dynamic_cast<FPath*>(selected->at(i)))
            {
                // A clone, so that the pending medium and the configuration do not share one path
                // object.
                auto* copy = static_cast<FPath*>(path->clone());
                mediaList->addPending(new DatabaseMedium(copy));
                copy->releaseRef();
            }

    inspector->setSaveMode(configuration.hasFlag(kSaveModeFlag));
    inspector->setFixedMediaType(configuration.fixedMediaType);

    // The switches are only turned on here; without the flag they stay as they are.
    if (configuration.hasFlag(kPreviewAutoPlayFlag))
        for (const char8* name : {"previewActive", "activate", "contextMode", "autoplay"})
            if (UValue* value = mediaPreview->findValue(name)) value->setValue(1);
    // Comes after the switches above, so a stored previewer state has the last word over them.
    if (FAttributes* state = configuration.getPreviewerConfig()) mediaPreview->restoreState(state);

    if (tree)
    {
        tree->setFocusMode(configuration.hasFlag(kFocusModeFlag));
        tree->setAutoRescan(configuration.hasFlag(kAutoRescanFlag));
        tree->setHideExcluded(configuration.hasFlag(kHideExcludedFlag));
        tree->setFlags((applyOnlyReset() ? MediaTreeController::kApplyOnly : 0) |
                       (configuration.hasFlag(kSaveModeFlag) ? MediaTreeController::kSaveBrowser : 0));
        // On the first configuration the tree's notice about this runs the query at once; by now
        // the filter, the flat mode and the pending media are in place. Later the notice is
        // dropped and the posted message does the work.
        tree->selectPath(Veltraxon::String(configuration.location.c_str()), false);
    }
}

// Joins the configuration's fixed query, the panel's filter and the folder rule. It must run again
// whenever one of these or the flat mode changes: with kListFoldersFlag set, folders are let
// through while flat mode is 0 and are shut out when it is 1.
void MediaBrowserController::rebuildFilter()
{
    if (queryFilter) queryFilter->releaseRef();
    // A new object rather than a changed one, because the list and the scan of the last query were
    // given the old one and may still use it.
    queryFilter = new CompoundFilter;
    if (Filter* fixed = configuration.getQuery())
    {
        // addFilter() takes over a reference, and the configuration's own must remain; the same
        // goes for the panel's filter below.
        fixed->retain();
        queryFilter->addFilter(fixed);
    }
    if (Filter* panel = filter ? filter->getFilter() : nullptr)
    {
        panel->retain();
        queryFilter->addFilter(panel);
    }
    // Folders are listed only on the location's own level, and only when
    // the configuration asks for them.
    if (!(configuration.hasFlag(kListFoldersFlag) && parameter(kFlatModeTag) == 0))
        queryFilter->addCondition("MediaType", Variant("Folder"), Condition::kEquals, true);
}

// While the tree has a view, the node selected there counts. Without a view nothing can be
// selected, so the node is looked up by the tree's path. Null without a tree or a matching node.
Node* MediaBrowserController::locationNode() const
{
    if (!tree) return nullptr;
    if (tree->getContainerView()) return tree->getSelectedNode();
    return tree->findNodeByPath(tree->getPath(), false, false);
}

// Replaces the running query: the old receiver ends, the old list goes, and a new list gets the
// filter, the folders and the extra media before the cache is asked. The results come in through
// the receiver. With rescan the cache is told to force the scan.
void MediaBrowserController::performQuery(bool rescan)
{
    // Nobody would see the result; the previous list and receiver stay untouched.
    if (!mediaList->hasViews()) return;
    // Has to come before the list is replaced, as the old receiver was made to fill that list.
    releaseReceiver();
    // The new list is sorted as the old one was. A first list, or one whose first level names no
    // attribute, gives "FileName" ascending.
    std::string sortAttribute = "FileName";
    bool descending = false;
    if (resultList)
    {
        const MediaListImp::SortLevel& level = resultList->getSortLevel(0);
        if (!level.attributeID.empty())
        {
            sortAttribute = level.attributeID;
            descending = level.descending;
        }
        resultList->removeDependent(this);
        // Its last holders may be other threads: it goes where waiting costs
        // nobody.
        (new PForgetterThread(resultList))->start();
        resultList = nullptr;
    }
    resultList = new MediaList;
    resultList->setSortKey(sortAttribute.c_str(), descending);
    resultList->addDependent(this);

    Node* node = locationNode();
    // Without a location the new list stays without filter, folders and receiver, and nothing is
    // looked up.
    if (!node) return;
    GTreeBusyCursor wait(this);
    const bool flat = parameter(kFlatModeTag) != 0;
    queryFilter->retain();
    resultList->setFilter(queryFilter);
    queryFilter->releaseRef();
    resultList->setLocation(node->getPath());
    // A location of several folders (the content's, a preset node's) has no
    // single path: the list hears the database's notices inside each of them.
    CmLinkedList paths;
    // The list does not own the collected paths. Each carries a reference that goes to the scan
    // arguments below, or is released by hand when there is no cache.
    paths.ownership = 0;
    node->collectPaths(paths, flat);
    resultList->setFolders(paths);
    resultList->setIncludeSubfolders(flat);
    // Needs the filter rebuilt beforehand, because the extra media are matched against it.
    queueExtraMedia();

    receiver = new MediaReceiverImp(resultList, clientKey, 1000, false);
    receiver->addDependent(this);
    node->collectMedia(receiver, queryFilter, flat);

    FileSystemCache* cache = FileSystemCache::getInstance();
    // Nobody takes the paths over in this case, so their references are dropped here. What the
    // node itself put into the receiver stays valid.
    if (!cache)
    {
        for (int32 i = 0; i < paths.count(); ++i) paths.at(i)->releaseRef();
        return;
    }
    ScanFileSysArgs args;
    args.setReceiver(receiver);
    // The arguments take over this reference, so no release follows, unlike at the result list
    // above.
    queryFilter->retain();
    args.setFilter(queryFilter);
    for (int32 i = 0; i < paths.count(); ++i) args.addLocation(paths.at(i));
    // True when the chosen node is the root of its tree.
    args.everywhere = node->getRoot() == node;
    args.recursive = flat;
    // Forced by an explicit rescan or by the tree's automatic one; otherwise the lookup may do
    // without.
    args.forced = rescan || (tree && tree->isAutoRescan());
    ++queries;
    cache->lookup(args);
}

FController* MediaBrowserController::findSubController(const char8* name)
{
    if (name && std::string(name) == "mediaList") return getMediaList();
    return dynamic_cast<FController*>(controllers->findSubController(name));
}

int32 MediaBrowserController::countSubControllers() const
{
    return controllers->countSubControllers();
}

MediaListController* MediaBrowserController::getMediaList()
{
    return mediaList;
}

PreviewPane* MediaBrowserController::getMediaPreview() const
{
    return mediaPreview;
}

// Media given by the configuration appear at every location, but they have to pass the same filter
// as files that were found. They need the result list, so performQuery() calls this after making
// it.
void MediaBrowserController::queueExtraMedia()
{
    CmLinkedList* extra = configuration.getExtraMedia();
    if (!extra || extra->count() == 0) return;
    auto* batch = new CmLinkedList;
    // The batch releases its entries when it goes, hence the extra reference for each object added
    // below.
    batch->ownership = 1;
    for (int32 i = 0; i < extra->count(); ++i)
    {
        CmObject* object = extra->at(i);
        void* face = nullptr;
        if (!object || object->queryInterface(IMedium::iid, &face) != Veltraxon::kResultOk || !face) continue;
        auto* medium = static_cast<IMedium*>(face);
        // Borrowed from the medium, so it is used before the medium's face is released at the end
        // of the round.
        IAttributes* info = medium->getInfo();
        if (info && queryFilter->matches(info))
        {
            object->retain();
            batch->append(object);
        }
        medium->release();
    }
    // Queued as a batch, not added: the list's intake announces it (so an
    // answer without any file still reaches the media list) and tells the
    // list controller, whose pending selection may be one of them.
    if (batch->count() > 0) resultList->enqueueBatch(batch, false);
    // Drops the creation reference, whether the batch was queued or stayed empty.
    batch->releaseRef();
}


} // namespace WzMedia

namespace WzMedia
{

// ---------------------------------------------------------------------------
// Notices

void MediaBrowserController::update(CmObject* sender, int32 code)
{
    // Has to come first: tree and filter can be null, and a null sender would then compare equal
    // to them.
    if (!sender) return;
    // Brought to the CmObject face, the one the sender arrives in, so that the comparisons below
    // are between pointers of one type.
    CmObject* treeObject = tree;
    CmObject* filterObject = filter;
    CmObject* listObject = mediaList;
    CmObject* previewObject = mediaPreview;
    // Between a new configuration and its query, notices are dropped, even the first one of the
    // old result list. The filter is the exception: its editors and conditions must be up to date
    // when the query runs, but it starts none itself.
    if (configurationPending)
    {
        // Everything but the filter waits for "PerformQuery".
        if (sender != filterObject) return;
        GTreeBusyCursor wait(this);
        if (code == FilterController::kViewsChanged)
        {
            collectLocationObservers();
            notifyLocationObservers(false);
        }
        else
            rebuildFilter();
        return;
    }
    if (resultList && sender == static_cast<CmObject*>(resultList))
    {
        // Its first notice hands it to the list, which keeps what was
        // selected to select it again once the new result holds it.
        resultList->removeDependent(this);
        // The order counts. The selection is first noted as pending, then dropped, and only then
        // does the list change; the other way round there would be nothing left to note.
        mediaList->addSelectionToPending();
        mediaList->dropSelection();
        mediaList->setMediaList(resultList);
        return;
    }
    if (userContent && sender == static_cast<CmObject*>(userContent))
    {
        // Code 1 means changed folders: the location is listed again and all observers are filled
        // anew. Code 2 means the object is going, so the pointer is cleared before the destructor
        // could use it.
        if (code == 1)
        {
            GTreeBusyCursor wait(this);
            performQuery(false);
            notifyLocationObservers(true);
        }
        else if (code == 2)
            userContent = nullptr;
        return;
    }
    if (sender == treeObject && treeObject)
    {
        GTreeBusyCursor wait(this);
        // The three notices differ in what they force. A new location forces nothing here, a
        // rescan forces both the scan and the observers, and a refresh forces the observers alone.
        if (code == MediaTreeController::kLocationChanged)
        {
            performQuery(false);
            notifyLocationObservers(false);
        }
        else if (code == MediaTreeController::kRescanAsked)
        {
            performQuery(true);
            notifyLocationObservers(true);
        }
        else if (code == MediaTreeController::kRefreshAsked)
        {
            performQuery(false);
            notifyLocationObservers(true);
        }
        return;
    }
    if (sender == filterObject && filterObject)
    {
        GTreeBusyCursor wait(this);
        // New filter views bring new editors, so the observers are gathered again before they are
        // told the location. No query is needed, since the conditions are the same.
        if (code == FilterController::kViewsChanged)
        {
            collectLocationObservers();
            notifyLocationObservers(false);
        }
        else if (code == FilterController::kFilterChanged)
        {
            // performQuery() reads queryFilter, so it is rebuilt first.
            rebuildFilter();
            performQuery(false);
        }
        return;
    }
    if (sender == listObject)
    {
        // Codes without a case leave the switch and go on to the shared tests below, where the
        // selection notices are answered.
        switch (code)
        {
        case MediaListController::kShowFamily:
            if (IMedium* first = firstSelected())
            {
                // The first selected medium alone decides. Its family can be stored as 16-bit or
                // as UTF-8 text; a value of another kind changes nothing.
                Variant family;
                IAttributes* info = first->getInfo();
                if (filter && info && info->getAttribute("MediaFamily", family) == Veltraxon::kResultOk &&
                    (family.getKind() == Variant::kString16 || family.getKind() == Variant::kString8))
                {
                    Veltraxon::String text;
                    if (family.getKind() == Variant::kString16)
                        text = Veltraxon::String(family.string16);
                    else
                        text.fromUtf8(family.string8);
                    filter->searchFor("MediaFamily", text);
                    rebuildFilter();
                }
            }
            return;
        case MediaListController::kShowFamilyOn:
            familySearch(mediaList->getSelection());
            return;
        // The counterpart of the case above: familySearch() put the former setup at the front of
        // history, and index 0 brings it back.
        case MediaListController::kShowFamilyOff:
            restoreHistory(0);
            return;
        case MediaListController::kEdited:
            mediaPreview->stopPreview();
            return;
        case MediaListController::kReveal:
            revealSelected();
            return;
        case MediaListController::kPerformCommand:
            performCommand();
            return;
        case MediaListController::kStartDrag:
            dragSelection();
            return;
        default:
            break;
        }
    }
    if (sender == static_cast<CmObject*>(inspector) && code == InspectorController::kAttributesEdited)
    {
        mediaPreview->stopPreview();
        return;
    }
    // The previewer sends the same codes as the list, so both share this branch.
    if ((sender == listObject || sender == previewObject) &&
        (code == MediaListController::kSelectionChanged || code == MediaListController::kPendingFound))
    {
        selectionChanged(code);
        return;
    }
    if (sender == static_cast<CmObject*>(inspector) && code == 200)
    {
        mediaList->dropSelection();
        return;
    }
    // A replaced receiver has been unsubscribed, so the busy switch follows the current query.
    if (receiver && sender == static_cast<CmObject*>(receiver))
    {
        if (code == 1) setParameter(kIsBusyTag, receiver->isBusy() ? 1 : 0);
        return;
    }
    // The class is checked before the cast. A value that is not one of the browser's own
    // parameters is ignored.
    if (sender->isA("UValue") && parameters->indexOfValue(static_cast<UValue*>(sender)) >= 0)
        parameterChanged(*static_cast<UValue*>(sender));
}

void MediaBrowserController::parameterChanged(UValue& value)
{
    // Buttons report being let go as well. With a minimum of 0, the change to 1 counts as pressed
    // and the change back to 0 does nothing.
    const bool pressed = value.getValue() != value.getMin();
    switch (value.getTag())
    {
    case kFlatModeTag:
    {
        // queryFilter depends on the flat mode through its folder rule, so it is rebuilt before
        // the query.
        GTreeBusyCursor wait(this);
        notifyLocationObservers(false);
        rebuildFilter();
        performQuery(false);
        break;
    }
    case kAutoApplyTag:
    // Switching automatic applying on also applies what is selected at that moment.
    case kApplyTag:
        if (pressed) applySelected();
        break;
    case kResetApplyTag:
        if (pressed && configuration.getClient()) configuration.getClient()->reset();
        break;
    case kResetFilterTag:
        if (!pressed) break;
        {
            GTreeBusyCursor wait(this);
            // The last index is the oldest snapshot: with three entries, index 2 is the setup from
            // before the first search. The two newer ones are dropped below, so nothing remains to
            // go back to.
            if (!history.empty()) restoreHistory(static_cast<int32>(history.size()) - 1);
            if (filter) filter->resetPanel(false, false);
            rebuildFilter();
            notifyLocationObservers(false);
            performQuery(false);
            for (FAttributes* entry : history) entry->releaseRef();
            history.clear();
            setParameter(kCanGoBackTag, 0);
        }
        break;
    case kGoBackTag:
        if (pressed) restoreHistory(0);
        break;
    // Reached through a value's notice, so the closing is posted and not carried out inside that
    // notice.
    case kCloseWindowTag:
        if (value.getValue() == value.getMax())
            if (UWindow* window = findBrowserWindow()) postToWindow(window, new FMessage("closeWindow"));
        break;
    default:
        break;
    }
}

// Null when nothing is selected, so callers need no separate test for an empty selection.
IMedium* MediaBrowserController::firstSelected()
{
    ListMedium* selection = mediaList->getSelection();
    return selection && selection->count() > 0 ? selection->getMedium(0) : nullptr;
}

namespace
{

// The path object a medium holds under "FilePath"; null without one.
FPath* browserFilePathOf(IMedium* medium)
{
    // A null medium is allowed and gives null. The path is borrowed: callers clone what they keep
    // and release nothing.
    IAttributes* info = medium ? medium->getInfo() : nullptr;
    Variant value;
    if (!info || info->getAttribute("FilePath", value) != Veltraxon::kResultOk) return nullptr;
    if (value.getKind() != Variant::kObject || !value.object) return nullptr;
    return static_cast<FPath*>(CmObject::castFromUnknown(value.object, "FPath"));
}

// The client hears a copy of its own, let go after the call.
void browserApplyPath(ISelectMediaClient& client, FPath& path)
{
    auto* copy = static_cast<FPath*>(path.clone());
    client.apply(copy);
    copy->releaseRef();
}

} // namespace

// Needs exactly one selected medium; none, or two and more, leaves the client as it was.
void MediaBrowserController::applySelected()
{
    ListMedium* selection = mediaList->getSelection();
    if (!configuration.getClient() || !selection || selection->count() != 1) return;
    if (FPath* path = browserFilePathOf(selection->getMedium(0))) browserApplyPath(*configuration.getClient(), *path);
}

// Sorts by count. None clears previewer and inspector, several show in the inspector together, and
// a single one may also be previewed and applied to the client.
void MediaBrowserController::selectionChanged(int32 code)
{
    // A medium found again after a query was not clicked just now, so its preview does not start
    // by itself.
    const bool autoStart = code == MediaListController::kSelectionChanged;
    ListMedium* selection = mediaList->getSelection();
    const int32 count = selection ? selection->count() : 0;
    if (count == 0)
    {
        mediaPreview->select(nullptr, autoStart);
        inspector->setMedia(nullptr);
        return;
    }
    if (count > 1)
    {
        // Several media are inspected as one; their differing values read
        // "Mixed".
        mediaPreview->select(nullptr, autoStart);
        inspector->setMedia(selection);
        return;
    }
    IMedium* chosen = selection->getMedium(0);
    if (code == MediaListController::kPendingFound && filter) filter->focusValueOf(chosen->getInfo());
    ISelectMediaClient* client = configuration.getClient();
    // With a client, or in a save browser, this step passes no medium to the previewer.
    if (!client && !configuration.hasFlag(kSaveModeFlag))
        mediaPreview->select(dynamic_cast<CmObject*>(chosen), autoStart);
    // Media found again leave here too: the client is given a path when the user picks one, not
    // when an earlier choice reappears.
    if (code == MediaListController::kPendingFound || !client)
    {
        inspector->setMedia(selection);
        return;
    }
    // Without attributes there is no file path to apply.
    if (!chosen->getInfo())
    {
        inspector->setMedia(selection);
        return;
    }
    inspector->setMedia(chosen);
    // Either the user's switch or the configuration is enough.
    if (parameter(kAutoApplyTag) == 1 || configuration.hasFlag(kApplyEachFlag))
        if (FPath* path = browserFilePathOf(chosen)) browserApplyPath(*client, *path);
}

// ---------------------------------------------------------------------------
// Reveal, commands and drags of the list's selection

namespace
{

// The preview-playing byte for the time of a command or a drag: set when the
// preview's audio previewer plays, cleared again on every way out.
class PreviewPlayingScope
{
public:
    explicit PreviewPlayingScope(PPreviewContainer& preview)
    {
        // A previewer without an audio part counts as not playing.
        IPreviewController* audio = preview.findController("Audio");
        setPreviewPlaying(audio && audio->isPlaying());
    }
    ~PreviewPlayingScope() { setPreviewPlaying(false); }
    // A copy would clear the byte in its own destructor, while the command or drag was still
    // running.
    PreviewPlayingScope(const PreviewPlayingScope&) = delete;
    PreviewPlayingScope& operator=(const PreviewPlayingScope&) = delete;
};

int64 browserContextMode(PPreviewContainer& preview)
{
    UValue* value = preview.findValue("contextMode");
    return value ? value->getValue() : 0;
}

} // namespace

// Searches from the tree's current node for the first selected file and selects the node found.
// Without a selection, a path or a match the tree stays where it is.
void MediaBrowserController::revealSelected()
{
    IMedium* first = firstSelected();
    Node* current = tree ? tree->getSelectedNode() : nullptr;
    FPath* path = browserFilePathOf(first);
    if (!current || !path) return;
    if (Node* found = current->findNode(path, true, false)) tree->selectNodeEntry(found);
}

// Runs the list's current command on the whole selection, with the first medium's file as the
// leading one.
void MediaBrowserController::performCommand()
{
    ListMedium* selection = mediaList->getSelection();
    // When this is not null, the selection exists and holds at least one medium, so the loop below
    // uses it without a test.
    IMedium* first = firstSelected();
    if (!first) return;
    IMediaRegistry* registry = getMediaRegistry();
    // Resolved first: a database row then shares its file medium's set, which
    // the command reads.
    IMedium* file = listCommandsFileMedium(first);
    IAttributes* info = first->getInfo();
    // The insert commands read it: the media go in as the preview plays them.
    if (!info || info->setAttribute("TempPlayInContext", Variant(browserContextMode(*mediaPreview)), 0) != 0)
        return;
    // Each item pairs the file medium with the attributes of the row it came from.
    auto* target = new PMediaSelection;
    for (int32 i = 0; i < selection->count(); ++i)
    {
        IMedium* medium = selection->getMedium(i);
        IMedium* itemFile = listCommandsFileMedium(medium);
        target->addItem(dynamic_cast<CmObject*>(itemFile), dynamic_cast<PAttributes*>(medium->getInfo()));
    }
    {
        // The braces end the playing state right after the command.
        PreviewPlayingScope playing(*mediaPreview);
        registry->executeCommand(file, target, mediaList->getCurrentCategory().c_str(),
                                 mediaList->getCurrentCommand().c_str(), false);
    }
    target->releaseRef();
}

// Puts each selected medium into one drag pack, both as an object for this program and as a file
// path for others.
void MediaBrowserController::dragSelection()
{
    ListMedium* selection = mediaList->getSelection();
    UMatrixView* view = mediaList->getView();
    if (!selection || selection->count() == 0 || !view) return;
    const bool inContext = browserContextMode(*mediaPreview) > 0;
    auto* pack = new UDragPack(nullptr, view, 0);
    for (int32 i = 0; i < selection->count(); ++i)
    {
        IMedium* medium = selection->getMedium(i);
        auto* object = dynamic_cast<CmObject*>(listCommandsFileMedium(medium));
        // A row without a file medium is left out; the others are still dragged.
        if (!object) continue;
        if (object->isA("AudioFile"))
        {
            // An audio file goes as a clip, musical when it previews in
            // context.
            auto* clip = new PAudioClip(static_cast<AudioFile*>(object));
            if (inContext) clip->setCheckMusicalMode(true);
            pack->add(clip);
            clip->releaseRef();
        }
        else
            pack->add(object);
        // Other programs get the files themselves.
        pack->offerPathOfLast(browserFilePathOf(medium));
    }
    // When all rows were left out, no drag is started.
    if (pack->count() > 0)
    {
        UDIBitmap* picture = view->createDragImage();
        if (picture) pack->setDragImage(picture, nullptr);
        // doDrag() runs the whole drag, so the playing state and the picture have to last until it
        // returns.
        PreviewPlayingScope playing(*mediaPreview);
        if (pack->doDrag() != 0) mediaPreview->stopPreview();
        if (picture) picture->releaseRef();
    }
    pack->releaseRef();
}

// ---------------------------------------------------------------------------
// Conditions and messages

bool MediaBrowserController::checkCondition(const char8* name)
{
    if (!name) return false;
    const std::string asked = name;
    const bool selectMode = configuration.hasFlag(kSelectModeFlag);
    const bool client = configuration.getClient() != nullptr;
    if (asked == "HasTagEditor") return false;
    // True in one case of four: no preview wanted and no client. With the preview flag, or with a
    // client, it is false.
    if (asked == "noPreview") return configuration.hasFlag(kShowPreviewFlag) ? false : !client;
    if (asked == "saveBrowser") return configuration.hasFlag(kSaveModeFlag);
    // In select mode the client decides between this name and "applyBrowser", so the two are never
    // true together.
    if (asked == "selectBrowser") return selectMode && !client;
    if (asked == "applyBrowser") return selectMode && client;
    if (asked == "applyBrowserOnlyReset") return applyOnlyReset();
    // Names not known here are passed to the configuration's extra controller, when there is one.
    if (auto* extra = dynamic_cast<FController*>(controllers->findSubController("extra")))
        return extra->hasProperty(name);
    return false;
}

// Logs each message's name, then reports it as handled for the answer 1 alone; -1, 0 and 2 all
// become false.
bool MediaBrowserController::notify(FMessage& message)
{
    messages.push_back(message.getName() ? message.getName() : "");
    return answerMessage(message) == 1;
}

// Answers 1 for handled, 0 for not handled, 2 when a sub-controller answered 2 and none handled
// it, and -1 for a navigation command that is unknown or finds no window. "CanInterpret" goes
// through the same tests as "Interpret" but returns before anything is done.
int32 MediaBrowserController::answerMessage(FMessage& message)
{
    const bool asking = message.isMessage("CanInterpret");
    if (asking || message.isMessage("Interpret"))
    {
        const char8* category = message.getString8("Category");
        const char8* name = message.getString8("Name");
        // An action object takes the place of the message's own strings. A name missing there
        // becomes empty text below and matches no command.
        if (CmObject* action = message.getObject("Action"))
        {
            auto* attributes = dynamic_cast<FAttributes*>(action);
            if (attributes)
            {
                category = attributes->getStringPtr("Category");
                name = attributes->getStringPtr("Name");
            }
        }
        const std::string cat = category ? category : "";
        const std::string command = name ? name : "";
        if (cat == "Navigate")
        {
            if (command != "Left" && command != "Right" && command != "Up" && command != "Down" &&
                command != "Toggle Selection")
                return -1;
            // Looked up before the asking test, so that a command without a window is not offered
            // as possible.
            UWindow* window = findBrowserWindow();
            if (!window) return -1;
            if (asking) return 1;
            return forwardNavigation(window, command, message);
        }
        if (cat == "Media" && (command == "Revert" || command == "Reset Search"))
        {
            if (asking) return 1;
            if (command == "Revert")
                setConfiguration(configuration);
            else if (filter)
            {
                filter->resetPanel(true, false);
                // The value lists take the keys when they are shown, otherwise the search field
                // does.
                UView* view = filter->valueMatrixView();
                if (!view) view = filter->searchStringView();
                focusView(view);
            }
            return 1;
        }
    }
    else if (message.isMessage("PerformQuery"))
    {
        GTreeBusyCursor wait(this);
        // Lowered before the query: while it is set, update() would drop the notice that brings
        // the new result list to the media list.
        configurationPending = false;
        performQuery(false);
        notifyLocationObservers(false);
        return 1;
    }
    else if (message.isMessage("QueryWithoutTree"))
    {
        // A tree that has its view by now navigates, and its own notice starts the query.
        if (tree && tree->getContainerView()) return 1;
        GTreeBusyCursor wait(this);
        performQuery(false);
        notifyLocationObservers(false);
        return 1;
    }
    else if (message.isMessage("RestoreFocus_Delayed"))
    {
        // One more turn through the message loop before the focus is set.
        postToSelf(new FMessage("RestoreFocus"));
        return 1;
    }
    else if (message.isMessage("RestoreFocus"))
    {
        restoreFocus();
        return 1;
    }
    else if (message.isMessage("Before Close"))
    {
        // The focus path is taken while the window and its views still stand.
        rememberFocus();
        return 1;
    }
    else if (message.isMessage("SetConfiguration"))
    {
        CmObject* given = message.getObject("configuration");
        if (auto* next = dynamic_cast<MediaBrowserConfiguration*>(given))
        {
            setConfiguration(*next);
            // The message handed its reference over.
            next->releaseRef();
        }
        return 1;
    }
    else if (message.isMessage("Restore ResultList"))
    {
        ListMedium* selection = mediaList->getSelection();
        CmLinkedList* selected = configuration.getSelectedMedia();
        // The configured files are used only when nothing is selected; an existing selection is
        // carried over by update() itself.
        if ((!selection || selection->count() == 0) && selected && selected->count() > 0)
        {
            // Cleared first, so that files from an earlier wait are not selected along with these.
            mediaList->forgetPending();
            for (int32 i = 0; i < selected->count(); ++i)
                if (auto* path = dynamic_cast<FPath*>(selected->at(i)))
                {
                    auto* copy = static_cast<FPath*>(path->clone());
                    mediaList->addPending(new DatabaseMedium(copy));
                    copy->releaseRef();
                }
        }
        performQuery(false);
        return 1;
    }
    else if (message.isMessage("MsgCloseEscape"))
    {
        if (configuration.getClient()) configuration.getClient()->reset();
        // Left unhandled, and not offered to the sub-controllers, so the closing goes its usual
        // way.
        return 0;
    }
    // Offered to the sub-controllers, the one holding the focus first: the
    // first that handles it wins.
    bool inPart = false;
    FController* focused = focusedSubController();
    if (focused)
    {
        const int32 answer = focused->dispatchMessage(message);
        if (answer == 1) return 1;
        if (answer == 2) inPart = true;
    }
    for (const char8* name : {"mediaTree", "inspector", "mediaList", "filter", "mediaPreview", "extra"})
    {
        auto* sub = dynamic_cast<FController*>(controllers->findSubController(name));
        // The focused controller has been asked already and must not act twice.
        if (!sub || sub == focused) continue;
        const int32 answer = sub->dispatchMessage(message);
        if (answer == 1) return 1;
        if (answer == 2) inPart = true;
    }
    return inPart ? 2 : 0;
}

// Climbs from the focused view to the nearest base view and tells the part by its template name.
// The filter has no name of its own here: it shares a template with the list, and the list is
// asked. Null when the focus lies elsewhere.
FController* MediaBrowserController::focusedSubController()
{
    UView* focus = dynamic_cast<UView*>(UController::instance().getFocusView());
    UView* enclosing = focus;
    while (enclosing && !enclosing->isA("UBaseView")) enclosing = enclosing->getParent();
    if (!enclosing) return nullptr;
    const std::string name = utf8Of(static_cast<UBaseView*>(enclosing)->getTemplateName());
    if (name == "MediaListAndFilter" || name == "CreateMediaBaseView" || name == "SelectMediaListTemplate")
        return mediaList;
    if (name == "MediaTreeTemplate") return tree;
    if (name == "MediaInspectorTemplate") return inspector;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Focus memory

UView* MediaBrowserController::onViewCreated(UView* view, FViewNode* node)
{
    // The base class may put another view in place of this one or drop it; its answer is then
    // returned and nothing further is done.
    UView* kept = GEditController::onViewCreated(view, node);
    if (kept != view || !view || !node) return kept;
    // While attached, a click in the view makes its controller the window's.
    if (view->isA("UBaseView")) static_cast<UBaseView*>(view)->setFocusOnClick();
    const std::string& name = node->getName();
    // Decides which template brings the focus back: when choosing by category it is
    // "SelectCategoryTemplate", otherwise "SelectMediaListAndPreview". "MediaListAndFilter" does
    // it in both cases.
    const bool categorySelect = configuration.hasFlag(kCategorySelectFlag);
    if (name == "MediaListAndFilter")
    {
        if (filter) filter->setLayoutView(view);
        postToSelf(new FMessage("RestoreFocus_Delayed"));
    }
    else if ((name == "SelectMediaListAndPreview" && !categorySelect) ||
             (name == "SelectCategoryTemplate" && categorySelect))
        postToSelf(new FMessage("RestoreFocus_Delayed"));
    return view;
}

// Climbs through the parents until a base view or a window belongs to this browser. A null view
// gives false.
bool MediaBrowserController::isBrowserView(UView* view)
{
    // Base views hold their controller as an IController and windows as a CmObject, so each is
    // compared in its own type.
    IController* self = this;
    for (UView* level = view; level; level = level->getParent())
    {
        if (level->isA("UBaseView") && static_cast<UBaseView*>(level)->getController() == self) return true;
        if (level->isA("UWindow") && static_cast<UWindow*>(level)->getController() == static_cast<CmObject*>(this))
            return true;
    }
    return false;
}

// Stores the way from the window down to the focused view as sub-view indices. They can be
// followed again in newly built views, where the old pointers would mean nothing.
void MediaBrowserController::rememberFocus()
{
    UWindow* window = findBrowserWindow();
    UView* focus = window ? dynamic_cast<UView*>(UController::instance().getFocusView()) : nullptr;
    // A page of another window keeps only a focus among its own views: the
    // window's other views may stand in another order when it opens again.
    if (focus && !isBrowserView(focus)) focus = nullptr;
    std::vector<int64> indices;
    UView* level = focus;
    // Collected from the inside out. For a focus that is sub-view 2 of the window's sub-view 0,
    // this gathers 2, then 0; the reversed walk below stores 0, 2, the order in which
    // restoreFocus() goes down.
    while (level && level != static_cast<UView*>(window))
    {
        UView* parent = level->getParent();
        if (!parent) break;
        indices.push_back(parent->indexOfSubView(level));
        level = parent;
    }
    // Without a focus, or when the parents end before the window is reached, an older path is
    // cleared and not kept.
    if (!focus || level != static_cast<UView*>(window))
    {
        configuration.setFocusPath(nullptr);
        return;
    }
    auto* path = new CmLinkedList;
    path->ownership = 1;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) path->append(new CmVariant(*it));
    configuration.setFocusPath(path);
    path->releaseRef();
}

// The search and category flags come before a remembered focus. Otherwise the stored indices are
// followed from the window inwards.
void MediaBrowserController::restoreFocus()
{
    if (configuration.hasFlag(kSearchFocusFlag))
    {
        focusView(filter ? filter->searchStringView() : nullptr);
        return;
    }
    if (configuration.hasFlag(kCategorySelectFlag))
    {
        focusView(filter ? filter->valueMatrixView() : nullptr);
        return;
    }
    CmLinkedList* path = configuration.getFocusPath();
    UWindow* window = findBrowserWindow();
    if (!path || path->count() == 0 || !window) return;
    UView* view = window;
    for (int32 i = 0; i < path->count(); ++i)
    {
        // An entry that is no number reads as -1 and ends the walk.
        auto* entry = dynamic_cast<CmVariant*>(path->at(i));
        const int64 index = entry ? entry->getInt() : -1;
        // A path the views no longer match leaves the focus where it is.
        if (index < 0 || index >= view->countSubViews()) return;
        view = view->getSubView(static_cast<int32>(index));
        if (!view) return;
    }
    // The indices may lead to a view outside this browser when it is a page of another window; the
    // focus is then left alone.
    if (isBrowserView(view)) focusView(view);
}

// Tries three ways: the window made for this controller, the window the list shows in, and last a
// window whose controller names this browser as its "mediaBrowser". Null when none fits.
UWindow* MediaBrowserController::findBrowserWindow()
{
    CmObject* self = static_cast<CmObject*>(this);
    if (UWindow* own = UDesktop::findWindowForController(self)) return own;
    // A page of another window: the one its list shows in, which asks no
    // window to make a browser of its own.
    if (UMatrixView* view = mediaList->getView())
        if (UWindow* window = view->getWindow()) return window;
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
    {
        UWindow* window = UDesktop::getWindow(i);
        auto* holder = window ? dynamic_cast<IController*>(window->getController()) : nullptr;
        if (holder && holder->queryValue("mediaBrowser") == self) return window;
    }
    return nullptr;
}

// Left and right move the focus between the window's views. Everything else goes to the list and
// counts as handled, whatever the list answers.
int32 MediaBrowserController::forwardNavigation(UWindow* window, const std::string& command, FMessage& message)
{
    if (command == "Left" || command == "Right")
    {
        window->moveFocus(command == "Right");
        return 1;
    }
    // The list moves and toggles its own selection.
    mediaList->dispatchMessage(message);
    return 1;
}

void MediaBrowserController::focusView(UView* view)
{
    if (!view) return;
    if (UWindow* window = view->getWindow()) window->setFocus(view);
}

// Takes over the message like postToSelf(), but addresses the window by its CmObject face.
void MediaBrowserController::postToWindow(UWindow* window, FMessage* message)
{
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(window)), message, false);
    else
        message->releaseRef();
}

// ---------------------------------------------------------------------------
// History

void MediaBrowserController::captureState()
{
    // Start of the way back from the running browser into its configuration, the reverse of
    // applyConfiguration(). The inspector's visibility is not read, since each configuration
    // closes it.
    configuration.setFlags(kFlatFlag, parameter(kFlatModeTag) != 0);
    configuration.setFlags(kShowTreeFlag, parameter(kShowTreeTag) != 0);
    configuration.setFlags(kCapturedFlag, false);
    configuration.setFlags(kShowPreviewFlag, parameter(kShowPreviewTag) != 0);
    configuration.setFlags(kAutoApplyFlag, parameter(kAutoApplyTag) != 0);
    if (tree)
    {
        // Without a selected node the configuration keeps its former location.
        if (Node* node = tree->getSelectedNode())
        {
            Veltraxon::String names;
            tree->getNodePath(node, names, nullptr);
            configuration.location = names.isEmpty() ? std::string() : utf8Of(names);
        }
        configuration.setFlags(kFocusModeFlag, tree->isFocusMode());
        configuration.setFlags(kAutoRescanFlag, tree->isAutoRescan());
        configuration.setFlags(kHideExcludedFlag, tree->isHideExcluded());
    }
    if (filter)
    {
        configuration.filterMethod = filter->getFilterMethod();
        configuration.setUserFilter(filter->getFilter());
        configuration.setFilterDefaults(filter->getDefaults());
    }
    auto* previewState = new FAttributes;
    mediaPreview->storeState(previewState);
    configuration.setPreviewerConfig(previewState);
    previewState->releaseRef();
    // Outside the save mode the first selected file is kept. With nothing selected an empty list
    // replaces the older choice.
    if (!configuration.hasFlag(kSaveModeFlag))
    {
        auto* selected = new CmLinkedList;
        selected->ownership = 1;
        if (IMedium* first = firstSelected())
            if (FPath* path = browserFilePathOf(first)) selected->append(path->clone());
        configuration.setSelectedMedia(selected);
        selected->releaseRef();
    }
}

// Called before a temporary change. The new snapshot goes to the front, so index 0 is the latest
// and the back is the setup the user started from.
void MediaBrowserController::pushHistory()
{
    captureState();
    auto* snapshot = new FAttributes;
    if (configuration.storeAttributes(*snapshot))
        history.insert(history.begin(), snapshot);
    else
        snapshot->releaseRef();
    setParameter(kCanGoBackTag, history.empty() ? 0 : 1);
}

// Applies one snapshot and removes it from history; others stay, even newer ones. An index outside
// the range, as with an empty history, only brings the "canGoBack" switch up to date.
void MediaBrowserController::restoreHistory(int32 index)
{
    if (index >= 0 && index < static_cast<int32>(history.size()))
    {
        FAttributes* entry = history[static_cast<size_t>(index)];
        // Taken out of history before it is applied, but its reference is held until the end of
        // the block.
        history.erase(history.begin() + index);
        // Starts from the present configuration, so what a snapshot does not carry keeps its
        // current value.
        MediaBrowserConfiguration restored(configuration);
        if (restored.restoreAttributes(*entry)) setConfiguration(restored);
        entry->releaseRef();
    }
    setParameter(kCanGoBackTag, history.empty() ? 0 : 1);
}

// Replaces the setup by a search for the families of the selected media. The old setup goes onto
// history first, where switching the search off finds it.
void MediaBrowserController::familySearch(IMedium* selection)
{
    if (!selection) return;
    auto* list = dynamic_cast<ListMedium*>(selection);
    // Tested before the snapshot is taken, so that a search without media adds no entry to
    // history.
    if (list && list->count() == 0) return;
    pushHistory();
    // Built on the stored defaults, not on the running setup, so the user's present filter does
    // not narrow the family. The location alone is carried over, freshly written by pushHistory().
    MediaBrowserConfiguration search(configuration.name.c_str());
    search.loadFromDefaults();
    search.configurationName = kFamilySearchName;
    search.setSelectedMedia(nullptr);
    search.location = configuration.location;
    auto* family = new CompoundFilter;
    std::vector<std::string> seen;
    const int32 count = list ? list->count() : 1;
    for (int32 i = 0; i < count; ++i)
    {
        IMedium* medium = list ? list->getMedium(i) : selection;
        IAttributes* info = medium ? medium->getInfo() : nullptr;
        Variant value;
        if (!info || info->getAttribute("MediaFamily", value) != Veltraxon::kResultOk) continue;
        std::string text;
        if (value.getKind() == Variant::kString8 && value.string8) text = value.string8;
        if (value.getKind() == Variant::kString16 && value.string16)
            text = utf8Of(Veltraxon::String(value.string16));
        // Each family gives one condition: for media of the families A, B and A there are two.
        if (text.empty() || std::find(seen.begin(), seen.end(), text) != seen.end()) continue;
        seen.push_back(text);
        family->addCondition("MediaFamily", Variant(seen.back().c_str()), Condition::kEquals, false);
    }
    // A medium belongs to the result when one of the families fits; asking for all of them would
    // shut out media as soon as there are two.
    family->type = CompoundFilter::kAnyOf;
    search.setUserFilter(family);
    family->releaseRef();
    setConfiguration(search);
}

// ---------------------------------------------------------------------------
// Location observers

namespace
{

// One telling of the observers on the worker: those whose value lists
// another query is filling (answer 3) are asked again until they answer
// otherwise or the job is cancelled.
class NotificationWork : public FWorkClass
{
public:
    NotificationWork(std::vector<IMediaLocationObserver*> told, CmLinkedList* folders, std::u16string path,
                     bool flat)
        : observers(std::move(told)), folders(folders), path(std::move(path)), flat(flat)
    {
        // The browser can replace its observer list while the job still waits, so the job holds
        // the observers and the folders itself until it is destroyed.
        for (IMediaLocationObserver* observer : observers) observer->addRef();
        folders->retain();
    }
    void work(uint32 /*argument*/) override
    {
        running = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A working copy: finished observers are taken out of it, while the full list stays for
        // the destructor to release.
        std::vector<IMediaLocationObserver*> working = observers;
        while (!working.empty() && !cancelRequested)
        {
            for (auto it = working.begin(); it != working.end();)
            {
                if (cancelRequested) break;
                // The cancel flag goes along, so an observer can stop in the middle of its own
                // work. If A answers kFilledElsewhere and B anything else, the next round asks A
                // alone.
                const int32 answer = (*it)->onLocationChanged(path.c_str(), *folders, flat, true, &cancelRequested);
                if (answer == IMediaLocationObserver::kFilledElsewhere)
                    ++it;
                else
                    it = working.erase(it);
            }
        }
        running = false;
    }
    // Meant to be called while work() runs on another thread, hence the atomic flag. It does not
    // wait for the work to end.
    void cancel() override { cancelRequested = true; }
    // The destructor is private, so a job has to be made with new and ended through this call.
    void destroy() override { delete this; }

private:
    ~NotificationWork() override
    {
        for (IMediaLocationObserver* observer : observers) observer->release();
        folders->releaseRef();
    }
    std::vector<IMediaLocationObserver*> observers;
    CmLinkedList* folders;
    std::u16string path;
    bool flat;
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> running{false};
};

// Gathers the real folders behind a node. A virtual folder gives its content folders, a container
// asks its children in turn, and any other node gives its own path. A folder reached in two ways
// is listed once.
void browserCollectFolders(Node* node, CmLinkedList& folders)
{
    auto addPath = [&folders](FPath* path)
    {
        if (!path) return;
        for (int32 i = 0; i < folders.count(); ++i)
            if (static_cast<FPath*>(folders.at(i))->isEqual(path)) return;
        folders.append(path->clone());
    };
    if (auto* virtualFolder = dynamic_cast<VirtualFolderNode*>(node))
    {
        const CmArray& own = virtualFolder->getContentFolders();
        for (int32 i = 0; i < own.count(); ++i) addPath(static_cast<FPath*>(own.at(i)));
        return;
    }
    if (dynamic_cast<ContainerNode*>(node) || dynamic_cast<DrivesContainerNode*>(node))
    {
        CmLinkedList children;
        // The children are built for this walk and go with the list at its end, which is why
        // addPath() stores clones.
        children.ownership = 1;
        node->buildChildren(children);
        for (int32 i = 0; i < children.count(); ++i) browserCollectFolders(static_cast<Node*>(children.at(i)), folders);
        return;
    }
    addPath(node->getPath());
}

} // namespace

// Holds the observer until collectLocationObservers() next replaces the whole list or the browser
// goes.
void MediaBrowserController::addLocationObserver(IMediaLocationObserver* observer)
{
    if (!observer) return;
    observer->addRef();
    observers.push_back(observer);
}

// Replaces the observers by those the filter's editors offer now. Has to run after the filter's
// views change, as the old list names the former editors.
void MediaBrowserController::collectLocationObservers()
{
    if (!filter) return;
    std::vector<FilterEditController*> found;
    filter->collectSubEditorsWith(IMediaLocationObserver::iid, found);
    for (IMediaLocationObserver* observer : observers) observer->release();
    observers.clear();
    for (FilterEditController* editor : found)
        if (IMediaLocationObserver* observer =
                toLocationObserver(static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(editor))))
            observers.push_back(observer);
}

// Tells the observers the location in two steps. Each is asked at once on the calling thread;
// those with nothing cached, or all of them when forced, are asked again on the worker, where
// filling their lists does not hold up the interface.
void MediaBrowserController::notifyLocationObservers(bool force)
{
    // A node can only come from a tree, so the tree is used below without a test.
    Node* node = locationNode();
    if (observers.empty() || !node) return;
    Veltraxon::String names;
    tree->getNodePath(node, names, nullptr);
    const std::u16string path = names.isEmpty() ? std::u16string() : std::u16string(names.text16());
    const bool flat = parameter(kFlatModeTag) != 0;
    auto* folders = new CmLinkedList;
    folders->ownership = 1;
    browserCollectFolders(node, *folders);
    force = force || tree->isAutoRescan();
    std::vector<IMediaLocationObserver*> later;
    // The call stands on the left of the "or", so every observer hears the location even when
    // forced. With one of two observers having its values cached, one goes to the worker; forced,
    // both do.
    for (IMediaLocationObserver* observer : observers)
        if (observer->onLocationChanged(path.c_str(), *folders, flat, false, nullptr) ==
                IMediaLocationObserver::kNothingCached ||
            force)
            later.push_back(observer);
    if (!later.empty())
    {
        // The worker is made at first need and reused. The destructor passes it to the cleanup
        // thread.
        if (!notificationThread) notificationThread = new NotificationWorkerThread("location observers", 0);
        notificationThread->addJob(new NotificationWork(later, folders, path, flat), 0);
    }
    // The job holds its own reference to the folders, so this one can go while it is still
    // waiting.
    folders->releaseRef();
}

} // namespace WzMedia
