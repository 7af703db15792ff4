/*
 * Turns the content manager's lists into the browser's fixed location nodes and runs media queries
 * over the same nodes without a window. The ContentLists functions reduce the manager's lists to
 * plain folder and name lists, and the two builders make container nodes from those. queryMedia
 * builds or reuses a root, finds the node a path names, collects its folders and hands them as
 * scan arguments to the cache or the database, with an observed list receiving the results.
 * MediaLocationQuery wraps this as a synchronous call behind an interface. References to nodes,
 * paths and arguments are counted by hand, so an added exit has to balance them.
 */
#include "media/browser/mediabrowserlocations.h"

#include "media/browser/observedmedialist.h"
#include "media/content/content.h"
#include "media/content/contentmanager.h"
#include "media/database/mediabase.h"
#include "media/lists/mediareceiver.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanfilesysargs.h"
#include "media/tree/filesystemnodes.h"
#include "media/tree/mediatreecontroller.h"
#include "media/tree/mediatreenode.h"

#include "audio/media/mediafilter.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/variant.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace WzMedia
{

namespace
{

// The fixed names; the nodes show their translations.
constexpr const char16* kLocationsQebSound = u"Qeb Sound";
// setNames reserves "Factory Content" and "User Content" as UTF-8 text. The spellings here and
// there must stay alike, or a set could get a second node of a fixed name.
constexpr const char16* kLocationsFactoryContent = u"Factory Content";
constexpr const char16* kLocationsUserContent = u"User Content";
constexpr const char16* kLocationsPresets = u"Presets";
constexpr const char16* kLocationsTrackPresets = u"Track Presets";
constexpr const char16* kLocationsQebPresets = u"Qeb Presets";

// The browser's own queries take 1000 media a batch; a window-less one
// shows nothing while it runs, so smaller batches keep memory low.
constexpr int32 kWindowlessBatchSize = 100;

// The comparison is exact, so case matters, and "/a/Set" and "/a/Set/" count as two entries.
bool locationsListed(const std::vector<std::string>& list, const std::string& entry)
{
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// The folder's own name, exactly as on disk.
std::string locationsLeaf(const std::string& folder)
{
    std::string text = folder;
    // Trailing slashes would otherwise leave an empty name: "/Library/Strings//" gives "Strings".
    // The root "/" keeps its slash here and ends as an empty name, which matches no set because
    // setNames drops empty names.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::u16string locationsWide(const std::string& utf8)
{
    // An empty text returns before text16() is asked for its characters.
    Veltraxon::String text;
    text.fromUtf8(utf8.c_str());
    return text.isEmpty() ? std::u16string() : std::u16string(text.text16());
}

FNPath* locationsFolder(const std::string& native)
{
    // The new path carries one reference. addFolder and addContentFolder are handed it without a
    // release afterwards; a path that is not added has to be released by whoever made it.
    return new FNPath(FNPath::fromNative(native, FPath::kFolder));
}

bool locationsFolderExists(FNPath* folder)
{
    // The program's file system goes first because it also knows folders that are not on disk. The
    // fallback uses the error_code form, which reports a missing or unreadable folder as false
    // instead of throwing.
    if (FNFileSystem* files = FNFileSystem::instance()) return files->folderExists(folder);
    std::string native;
    std::error_code error;
    return folder->toNative(native) && std::filesystem::is_directory(native, error);
}

// The found content folders (in the library folders), not the program's own.
std::vector<std::string> locationsFoundFolders(const ContentManager& manager)
{
    // Order and repetitions of the manager's list are kept; the callers below rely on this one
    // filter to leave the program's own folders out.
    std::vector<std::string> found;
    for (const std::string& folder : manager.contentFolders)
        if (!locationsListed(manager.getOwnFolders(), folder)) found.push_back(folder);
    return found;
}

// The location nodes never offer deleting their folders' children, and only
// the user content follows the disk itself.
void locationsPrepare(VirtualFolderNode& node, bool showFiles, bool watch)
{
    // With `watch` true the node's own setting is left untouched rather than switched on, so the
    // node class decides.
    node.setShowFiles(showFiles);
    node.setChildrenDeletable(false);
    if (!watch) node.setWatchFolders(false);
}

// One key for every window-less query; its address cannot be a browser's.
const char windowlessClientTag = 0;

Veltraxon::FUnknown* processLocationQuery()
{
    // Hands out the process-wide object without adding a reference, which fits its fixed count of
    // 1.
    return &MediaLocationQuery::processQuery();
}

// The initialiser does the work: it runs with the program's static objects and adds a registrar,
// and the class is registered when that registrar is called.
const bool gLocationQueryRegistered = []
{
    FHostClasses::addRegistrar(
        [] { FHostClasses::registerClass(IMediaLocationQuery::iid, &processLocationQuery); });
    return true;
}();

} // namespace

namespace ContentLists
{

std::vector<std::string> factoryContentFolders(const ContentManager& manager)
{
    return manager.getOwnFolders();
}

std::vector<std::string> userContentFolders(const ContentManager& manager)
{
    std::vector<std::string> folders = manager.userContent;
    // The single user content folder goes last, and is left out when it is unset or already in the
    // list.
    if (!manager.userContentFolder.empty() && !locationsListed(folders, manager.userContentFolder))
        folders.push_back(manager.userContentFolder);
    return folders;
}

std::vector<std::string> setNames(const std::vector<std::string>& factorySets,
                                  const std::vector<std::string>& furtherSets)
{
    std::vector<std::string> names;
    // Starting with the two fixed names keeps them out of the result without a separate test.
    // Factory sets {"A", "User Content"} and further sets {"B", "A", ""} give {"A", "B"}.
    std::vector<std::string> taken{"Factory Content", "User Content"};
    for (const std::vector<std::string>* list : {&factorySets, &furtherSets})
        for (const std::string& name : *list)
            if (!name.empty() && !locationsListed(taken, name))
            {
                names.push_back(name);
                taken.push_back(name);
            }
    return names;
}

std::vector<std::string> contentSets(const ContentManager& manager)
{
    std::vector<std::string> further;
    for (const ContentManager::ContentSet& set : manager.contentSets)
        further.push_back(set.name);
    return setNames(manager.factorySets, further);
}

std::vector<std::string> contentFolders(const ContentManager& manager, const std::string& setName)
{
    if (setName.empty()) return locationsFoundFolders(manager);
    std::vector<std::string> folders;
    // Several library folders may hold a folder of the same name, and all of them belong to the
    // set: "/a/Strings" and "/b/Strings" both come back for "Strings".
    for (const std::string& folder : locationsFoundFolders(manager))
        if (locationsLeaf(folder) == setName) folders.push_back(folder);
    return folders;
}

std::vector<std::string> additionalContentFolders(const ContentManager& manager)
{
    // The names are worked out once before the loop, as they do not depend on the folder looked
    // at.
    const std::vector<std::string> sets = contentSets(manager);
    std::vector<std::string> folders;
    for (const std::string& folder : locationsFoundFolders(manager))
        if (!locationsListed(sets, locationsLeaf(folder))) folders.push_back(folder);
    return folders;
}

std::vector<Archive> contentArchives(const ContentManager& manager)
{
    std::vector<Archive> archives;
    // A library needs both protocol and identifier because its root is the address made of the
    // two; null entries are passed over.
    for (const Content* library : manager.getLibraries())
        if (library && !library->protocol.empty() && !library->identifierText.empty())
            archives.push_back({library->name, library->url()});
    return archives;
}

} // namespace ContentLists

ContainerNode* buildContentLocations(bool showFiles, UserContentNode** userContent)
{
    return buildContentLocations(ContentManager::instance(), showFiles, userContent);
}

ContainerNode* buildContentLocations(const ContentManager& manager, bool showFiles,
                                     UserContentNode** userContent)
{
    // The children below are made with this container as parent and then added to it. Nothing here
    // releases them afterwards, so the tree alone holds them; the container's own reference goes
    // to the caller.
    auto* top = new ContainerNode;
    top->setName(kLocationsQebSound, true);

    auto* factory = new VirtualFolderNode(top);
    factory->setName(kLocationsFactoryContent, true);
    locationsPrepare(*factory, showFiles, false);
    for (const std::string& folder : ContentLists::factoryContentFolders(manager))
        factory->addFolder(locationsFolder(folder));
    top->addChild(factory);

    // A set without a found folder still gets its node, and an archive of that name can join it
    // further down.
    for (const std::string& set : ContentLists::contentSets(manager))
    {
        auto* node = new VirtualFolderNode(top);
        const std::u16string name = locationsWide(set);
        // The fixed names pass true and are shown translated. A set's name is data, so it passes
        // false.
        node->setName(name.c_str(), false);
        locationsPrepare(*node, showFiles, false);
        for (const std::string& folder : ContentLists::contentFolders(manager, set))
            node->addContentFolder(locationsFolder(folder));
        top->addChild(node);
    }

    // This runs after the set nodes exist and before the user content node does, so an archive can
    // join a set but not the user's node.
    for (const ContentLists::Archive& archive : ContentLists::contentArchives(manager))
    {
        // An archive of a set's name joins that set's node (names exact).
        VirtualFolderNode* named = nullptr;
        // The search covers nodes made earlier in this loop too: of two archives with the same
        // name the first makes the node and the second joins it.
        const CmLinkedList& children = top->getChildList();
        for (int32 i = 0; i < children.count() && !named; ++i)
        {
            CmObject* child = children.at(i);
            // The type is asked first because the casts are unchecked, and an empty name is passed
            // over before its characters are read.
            if (child && child->isA("WzMedia::VirtualFolderNode") &&
                !static_cast<VirtualFolderNode*>(child)->getName().isEmpty() &&
                std::u16string(static_cast<VirtualFolderNode*>(child)->getName().text16()) == archive.name)
                named = static_cast<VirtualFolderNode*>(child);
        }
        if (named)
        {
            named->addContentFolder(locationsFolder(archive.root));
            continue;
        }
        auto* node = new VirtualFolderNode(top);
        node->setName(archive.name.c_str(), false);
        locationsPrepare(*node, showFiles, false);
        node->addContentFolder(locationsFolder(archive.root));
        top->addChild(node);
    }

    // The node fills and follows the user content folders itself.
    auto* user = new UserContentNode(top);
    user->setName(kLocationsUserContent, true);
    locationsPrepare(*user, showFiles, true);
    // The caller gets a plain pointer, good only as long as the tree keeps the node.
    if (userContent) *userContent = user;
    top->addChild(user);
    return top;
}

ContainerNode* buildPresetLocations(bool showFiles, bool trackPresets, bool pluginPresets)
{
    return buildPresetLocations(ContentManager::instance(), showFiles, trackPresets, pluginPresets);
}

ContainerNode* buildPresetLocations(const ContentManager& manager, bool showFiles, bool trackPresets,
                                    bool pluginPresets)
{
    auto* top = new ContainerNode;
    top->setName(kLocationsPresets, true);

    // Two kinds of folder feed the preset nodes. Those in `own` count when they themselves bear a
    // preset folder's name; those in `below` are content folders that may hold such a folder
    // inside.
    std::vector<std::string> own = ContentLists::factoryContentFolders(manager);
    for (const std::string& folder : ContentLists::userContentFolders(manager))
        own.push_back(folder);
    // The empty name asks for the found folders of all sets and of none.
    std::vector<std::string> below = ContentLists::contentFolders(manager, {});
    for (const std::string& folder : ContentLists::additionalContentFolders(manager))
        if (!locationsListed(below, folder)) below.push_back(folder);
    for (const ContentLists::Archive& archive : ContentLists::contentArchives(manager))
        below.push_back(archive.root);

    // Fills one node from three sources in a fixed order: the own folders of a wanted name, the
    // sub-folder inside each content folder, then the `whole` list. For "Qeb Presets", "/u/Qeb3
    // Presets" goes in as it is, while the content folder "/c/Strings" contributes
    // "/c/Strings/Qeb3 Presets" if that exists.
    auto makeNode = [&](const char16* name, std::initializer_list<const char*> ownNames, const char* subFolder,
                        const std::vector<std::string>& whole)
    {
        auto* node = new VirtualFolderNode(top);
        node->setName(name, true);
        node->setShowFiles(showFiles);
        // Remembers the folders added by name, so that one which also stands in `whole`, or stands
        // there twice, does not enter the node again.
        std::vector<std::string> added;
        for (const std::string& folder : own)
        {
            const std::string leaf = locationsLeaf(folder);
            for (const char* wanted : ownNames)
                if (leaf == wanted)
                {
                    node->addContentFolder(locationsFolder(folder));
                    added.push_back(folder);
                    break;
                }
        }
        const std::u16string sub = locationsWide(subFolder);
        for (const std::string& folder : below)
        {
            // The file system answers for mounted archives as well.
            FNPath* inside = locationsFolder(folder);
            // The path is changed in place, so from here on it names the sub-folder and not the
            // content folder.
            inside->descend(sub.c_str(), FPath::kFolder);
            // Most content has no such sub-folder, hence the test. The node takes over a path that
            // is added; the other branch has to give its reference back.
            if (locationsFolderExists(inside))
                node->addContentFolder(inside);
            else
                inside->releaseRef();
        }
        // Own and whole folders go in as the manager lists them; the test for existence applies to
        // the sub-folders alone.
        for (const std::string& folder : whole)
            if (!folder.empty() && !locationsListed(added, folder))
            {
                node->addContentFolder(locationsFolder(folder));
                added.push_back(folder);
            }
        top->addChild(node);
    };
    if (trackPresets) makeNode(kLocationsTrackPresets, {"Track Presets"}, "Track Presets", {});
    // The plug-in preset folders (the user's "QEB3 Presets", where saving
    // puts a class's presets, and the program's) are neither content nor of
    // these names: merged whole, the plug-in menus find every preset here.
    if (pluginPresets)
        makeNode(kLocationsQebPresets, {"Qeb3 Presets", "Presets"}, "Qeb3 Presets", manager.presetFolders);
    return top;
}

FileSystemNode* makeDrivesLocation(bool showFiles)
{
    auto* node = new FileSystemNode;
    node->setShowFiles(showFiles);
    return node;
}

void addBrowserLocations(RootNode& root, int32 flags, bool showFiles, UserContentNode** userContent)
{
    // The flags are tested independently, and the order of the tests is the order in the tree:
    // 0x6000 gives the presets, then the content.
    if (flags & 0x40000) root.addChild(makeDrivesLocation(showFiles));
    if (flags & 0x2000) root.addChild(buildPresetLocations(showFiles, true, true));
    if (flags & 0x4000) root.addChild(buildContentLocations(showFiles, userContent));
}

uint32 windowlessQueryClient()
{
    // On a 64-bit platform the cast keeps the low 32 bits of the address. The key is the same
    // throughout a process but may differ from one run to the next.
    return static_cast<uint32>(reinterpret_cast<uintptr_t>(&windowlessClientTag));
}

// The list is made first and returned at the single exit, so a failed step shows as an empty list.
// The query is set up only when the path names a node, the node has folders and there is a
// database.
IMediaList* queryMedia(bool presets, bool content, const Veltraxon::String& locationPath, Filter* filter,
                       bool async, bool receiverFlag, bool sortByName, RootNode** rootPlace,
                       const MediaQueryServices& services)
{
    // The database holds its observers without a reference; this list
    // unregisters itself before it goes, however long the caller keeps it.
    auto* list = new ObservedMediaList;
    if (sortByName) list->setSortKey("FileName", false);

    // A place that holds something other than a root node is neither used nor overwritten: the
    // call then works on a root of its own.
    RootNode* root = rootPlace && *rootPlace && (*rootPlace)->isA("WzMedia::RootNode") ? *rootPlace : nullptr;
    // A reused root is retained so that the release at the end is right for both branches.
    if (root)
        root->retain();
    else
    {
        root = new RootNode;
        // Files are left out of these nodes because the query needs the folders alone.
        if (presets) root->addChild(buildPresetLocations(false, true, true));
        if (content) root->addChild(buildContentLocations(false, nullptr));
        if (rootPlace && !*rootPlace)
        {
            // The second reference is the caller's: the new root stands at two here, and the
            // release at the end leaves one.
            root->retain();
            *rootPlace = root;
        }
    }

    const std::u16string path =
        locationPath.isEmpty() ? std::u16string() : std::u16string(locationPath.text16());
    std::vector<Node*> held;
    // An empty path names no node, not the root. The found node and the nodes collected in `held`
    // come with references, which are given back after the last use of the node.
    Node* node = path.empty() ? nullptr : MediaTreeController::findByNames(root, path, held);
    CmLinkedList folders;
    folders.ownership = 1;
    if (node) node->collectPaths(folders, true);
    // The caller's services win over the process's. With no database in either place the list
    // stays empty and observes nothing.
    MediaBase* base = services.base ? services.base : MediaBase::existingInstance();
    if (node && folders.count() > 0 && base)
    {
        auto* receiver =
            new MediaReceiverImp(list, windowlessQueryClient(), kWindowlessBatchSize, receiverFlag);
        auto* arguments = new ScanFileSysArgs;
        arguments->setReceiver(receiver);
        // The filter remains the caller's, so the arguments get a reference of their own.
        if (filter) filter->retain();
        arguments->setFilter(filter);
        // The local folder list ends with this call, while a queued look-up may still need the
        // places, so the arguments receive clones.
        for (int32 i = 0; i < folders.count(); ++i)
            if (CmObject* folder = folders.at(i)) arguments->addLocation(folder->clone());
        arguments->recursive = true;
        // The list gets the same filter and place as the scan before it starts observing, and it
        // observes before the query runs, so changes reported meanwhile meet the same conditions.
        list->setFilter(filter);
        list->setLocation(node->getPath());
        list->setIncludeSubfolders(true);
        list->startObserving(base);

        FileSystemCache* cache = services.cache ? services.cache : FileSystemCache::getInstance();
        if (async)
        {
            // An asynchronous query depends on the cache; without one nothing is started and the
            // list is returned empty.
            if (cache)
            {
                // The key is made known first, since the look-up below runs under it.
                cache->addClient(windowlessQueryClient());
                // Window-less queries share one look-up thread and must not
                // cancel each other.
                arguments->cancelLookups = false;
                cache->lookup(*arguments);
            }
        }
        else
        {
            // The cache's look-up answers from the database and walks the
            // removable disks; with no client of this key it queues no scan,
            // so the calling thread never waits for a folder scan.
            if (cache)
                cache->lookupMedia(*arguments);
            else
                base->search(*arguments);
            // Results arrive in batches of up to 100, so one update may not take them all; the
            // call resets `more` and the loop ends when nothing is left.
            bool more = true;
            while (more)
                list->update(more);
        }
        // Gives back the references from the two `new` expressions above.
        arguments->releaseRef();
        receiver->release();
    }
    if (node) node->releaseRef();
    for (Node* passed : held)
        passed->releaseRef();
    // Matches the `new` or the retain above. A root made for this call alone goes here with its
    // tree; one in the caller's place lives on.
    root->releaseRef();
    return list;
}

tresult MediaLocationQuery::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (!obj) return Veltraxon::kInvalidArgument;
    // Success adds no reference because this class does not count. The pointer is good as long as
    // the object itself, whoever owns it.
    if (Veltraxon::iidEqual(iid, IMediaLocationQuery::iid) ||
        Veltraxon::iidEqual(iid, Veltraxon::FUnknown::iid))
    {
        *obj = static_cast<IMediaLocationQuery*>(this);
        return Veltraxon::kResultOk;
    }
    *obj = nullptr;
    return Veltraxon::kNoInterface;
}

bool MediaLocationQuery::queryLocation(const std::u16string& locationPath, Filter* filter,
                                       std::vector<IMediaSearch::Found>& found)
{
    // This is the one case that returns false. A path without a node or without matches returns
    // true, with nothing added to `found`, which is not cleared either.
    if (!services.base && !MediaBase::existingInstance()) return false;
    const Veltraxon::String path(locationPath.c_str());
    IMediaList* face = queryMedia(true, true, path, filter, false, false, true, nullptr, services);
    // The unchecked casts hold because queryMedia makes its result as an ObservedMediaList;
    // another list class there would break them.
    auto* list = static_cast<MediaListImp*>(static_cast<MediaList*>(face));
    for (int32 i = 0; i < list->count(); ++i)
    {
        IMedium* medium = list->itemAt(i) ? list->itemAt(i)->getMedium() : nullptr;
        IAttributes* attributes = medium ? medium->getInfo() : nullptr;
        if (!attributes) continue;
        IMediaSearch::Found entry;
        // The path key identifies the medium to the caller, so an entry without one is dropped.
        entry.path = MediaItem::pathKeyOf(attributes);
        if (entry.path.empty()) continue;
        Variant name;
        // Zero means the attribute was found. A medium without a file name is still reported, with
        // its name left empty.
        if (attributes->getAttribute("FileName", name) == 0)
        {
            Veltraxon::String text;
            text.fromVariant(name);
            if (!text.isEmpty()) entry.name = text.text16();
        }
        found.push_back(std::move(entry));
    }
    // Released after the loop, because the media and attributes read there are borrowed from the
    // list's items.
    face->release();
    return true;
}

MediaLocationQuery& MediaLocationQuery::processQuery()
{
    // Made at the first call, with null services. The database and cache are therefore looked up
    // anew for each query, and this object may exist before they do.
    static MediaLocationQuery query;
    return query;
}

} // namespace WzMedia
