#pragma once
// The fixed locations of the media browser's tree that are not plain
// folders: the content ("Qeb Sound" with the factory content, one node per
// content set, the content archives and the user content), the presets
// ("Presets" with the track and plug-in preset folders of all content) and
// the drives ("File system"). The builders keep no state: every call makes
// new nodes from the content manager's lists as they are now.
//
// `queryMedia` is the same tree without a window: the media below a
// location path that pass a filter, in a result list.

#include "audio/media/imediasearch.h"
#include "base/object/ftypes.h"
#include "base/strings/vstring.h"

#include <string>
#include <vector>

namespace WzMedia
{

class ContainerNode;
class ContentManager;
class FileSystemCache;
class FileSystemNode;
class Filter;
class IMediaList;
class MediaBase;
class RootNode;
class UserContentNode;

// The content manager's lists as the locations read them.
//
// The factory content is the folders the program adds itself; a content set
// is a content folder found in the library folders whose own name is the
// set's (the sets are the factory sets, then the further sets not named
// yet); the additional content folders are the found ones of no set.
namespace ContentLists
{
std::vector<std::string> factoryContentFolders(const ContentManager& manager);
std::vector<std::string> userContentFolders(const ContentManager& manager);
std::vector<std::string> additionalContentFolders(const ContentManager& manager);
// Every content's folders (all sets and the additional ones) with an empty
// name; else those of that set.
std::vector<std::string> contentFolders(const ContentManager& manager, const std::string& setName);
// The set names in the browser's order: the factory sets, then the further
// sets, each once and none named like the fixed "Factory Content" and
// "User Content".
std::vector<std::string> setNames(const std::vector<std::string>& factorySets,
                                  const std::vector<std::string>& furtherSets);
std::vector<std::string> contentSets(const ContentManager& manager);
struct Archive
{
    std::u16string name;
    // "<kind>://<identifier>", a folder the tree and the database address.
    std::string root;
};
std::vector<Archive> contentArchives(const ContentManager& manager);
} // namespace ContentLists

// "Qeb Sound" with its nodes (one reference for the caller). The place, when
// given, receives the "User Content" node (no reference of its own).
ContainerNode* buildContentLocations(bool showFiles, UserContentNode** userContent = nullptr);
// "Presets" with "Track Presets" and "Qeb Presets" as asked for; "Qeb
// Presets" also holds the manager's plug-in preset folders, last.
ContainerNode* buildPresetLocations(bool showFiles, bool trackPresets, bool pluginPresets);
// The same from another manager's lists; the user content node follows the
// program's manager whatever the lists.
ContainerNode* buildContentLocations(const ContentManager& manager, bool showFiles,
                                     UserContentNode** userContent);
ContainerNode* buildPresetLocations(const ContentManager& manager, bool showFiles, bool trackPresets,
                                    bool pluginPresets);
// "File system" with its drive groups.
FileSystemNode* makeDrivesLocation(bool showFiles);

// The browser's root locations by its configuration flags, in tree order:
// the drives (0x40000), the presets (0x2000, both kinds) and the content
// (0x4000, its "User Content" node into the place when given).
void addBrowserLocations(RootNode& root, int32 flags, bool showFiles,
                         UserContentNode** userContent = nullptr);

// Where a window-less query runs; null members: the process's.
struct MediaQueryServices
{
    MediaBase* base = nullptr;
    FileSystemCache* cache = nullptr;
};

// The media below the location path (node names from the root down, joined
// by "/") that pass the filter (not taken over; may be null), in a new result
// list through its media-list face, one reference for the caller; never
// null. A path that names no node, or a node without folders, gives an empty
// list and no query.
//
// A root place holding a root node reuses it; an empty place receives the
// new root (one reference for the caller); without a place the root is made
// for the call. A new root holds the preset locations with `presets` and the
// content locations with `content`.
//
// `async` only starts the query on the file-system cache's look-up thread;
// otherwise the cache's look-up runs on the calling thread (the database,
// and removable disks walked directly) and the list is complete on return.
IMediaList* queryMedia(bool presets, bool content, const Veltraxon::String& locationPath, Filter* filter,
                       bool async, bool receiverFlag, bool sortByName, RootNode** rootPlace = nullptr,
                       const MediaQueryServices& services = {});

// The client key the window-less queries share with the file-system cache.
uint32 windowlessQueryClient();

// The window-less query as the layers below ask it: `queryMedia` with the
// preset and content locations, synchronous, sorted by name. The process's
// (`processQuery`) is registered with the host classes at start-up.
class MediaLocationQuery : public IMediaLocationQuery
{
public:
    explicit MediaLocationQuery(const MediaQueryServices& services = {}) : services(services) {}
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    // Not counted: the process's lives as long as the process.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // False while there is no media database.
    bool queryLocation(const std::u16string& locationPath, Filter* filter,
                       std::vector<IMediaSearch::Found>& found) override;

    static MediaLocationQuery& processQuery();

private:
    MediaQueryServices services;
};

} // namespace WzMedia
