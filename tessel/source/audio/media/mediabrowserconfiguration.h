#pragma once
// WzMedia::MediaBrowserConfiguration: the description of one media browser
// (where it starts, what it shows and filters, its title), kept in the
// defaults pool under "mediaBrowser" and its defaults id. The preset browser
// of the audio layer uses it, so it lives here rather than with the media
// database.
//
// Plug-ins and the layers below make a configuration through the host
// classes by its interface, IKarnboxConfiguration (an empty defaults id).

#include "audio/media/filterdefaults.h"
#include "base/object/cmobject.h"
#include "base/object/cmref.h"
#include "base/object/ftypes.h"

#include <string>
#include <utility>
#include <vector>

class CmLinkedList;
class CmObject;
class FAttributes;
class FController;
class FDefaults;
class FFileType;
class FPath;

namespace WzMedia
{

class Filter;
class IAttributes;
class ISelectMediaClient;

// The configuration as plug-ins see it.
class IKarnboxConfiguration : public Veltraxon::FUnknown
{
public:
    virtual bool load(const char8* defaultsId) = 0;
    virtual bool storeAttributes(FAttributes& attributes) = 0;
    virtual bool restoreAttributes(FAttributes& attributes) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IKarnboxConfiguration() = default;
};

// The browser's location text of a native path: "File system", the group of
// its volume's kind, the volume's name and the path's place on it, joined by
// "/". False when the path, its volume or its name cannot be had.
bool getLocationText(const FPath* path, std::string& text);

// The configuration of one browser run: what it shows and where it starts.
class MediaBrowserConfiguration : public IKarnboxConfiguration, public CmObject
{
    CM_DECLARE_CLASS(WzMedia::MediaBrowserConfiguration, CmObject)

public:
    // The defaults group of a configuration is "mediaBrowser" followed by its
    // defaults id, of this version.
    static constexpr int32 kDefaultsVersion = 3;
    static constexpr uint32 kDefaultFlags = 0x11C;

    // `name` is the defaults id.
    explicit MediaBrowserConfiguration(const char8* name = nullptr) : name(name ? name : "") {}
    // A copy holds the same lists, each with a reference of its own.
    MediaBrowserConfiguration(const MediaBrowserConfiguration& other);
    MediaBrowserConfiguration& operator=(const MediaBrowserConfiguration& other);
    ~MediaBrowserConfiguration() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The lists the project window gives the browser, one reference each
    // (null for none): the attribute columns, the locations
    // (`WzMedia::BrowseLocation` records) and the filter conditions. Setting
    // one takes the new list's reference before giving back the old one.
    void setColumns(CmObject* list) { cmHoldInstead(columnList, list); }
    void setLocations(CmObject* list) { cmHoldInstead(locationList, list); }
    void setConditions(CmObject* list) { cmHoldInstead(conditionList, list); }
    CmObject* getColumns() const { return columnList; }
    CmObject* getLocations() const { return locationList; }
    CmObject* getConditions() const { return conditionList; }

    // The configuration's group in the defaults pool, made when missing; null
    // without a pool.
    FDefaults* getDefaults() const;
    // Stores the configuration's attributes under "config" in its group.
    void saveToDefaults() const;
    // Restores from the attributes under "config"; false when there are none.
    bool loadFromDefaults();
    // The same for another defaults id, which the configuration takes.
    bool load(const char8* defaultsId) override;
    bool hasStoredConfig() const;
    // The stored fields: the texts, "filterMethod", "flags", "flags2", and
    // the objects that are present ("selectedMedia", "filterDefaults",
    // "userFilter", "focusPath", "previewerConfig"). Absent keys leave a
    // field as it is.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    void storeFields(FAttributes& attributes) const;

    // The columns, folder and filter of a stored configuration over these.
    void applyStored(FAttributes& stored);
    void store(FAttributes& target) const;

    // The location presets of the browser's location menu, in order: a path
    // below the root and the title shown for it.
    struct LocationPreset
    {
        std::string path;
        std::u16string title;
    };
    std::vector<LocationPreset> locationPresets;
    // The folder the browser's tree starts at.
    std::string root;

    // What the media list shows and how it behaves. The flag bits are the
    // browser's own; kOpenClosesFlag makes opening one medium signal
    // MediaListController::kMediumOpened.
    static constexpr uint32 kOpenClosesFlag = 0x2;
    std::string location;
    std::string defaultLocation;
    std::string configurationName;
    std::string fixedMediaType;
    int32 filterMethod = 0;
    uint32 flags = kDefaultFlags;
    uint32 flags2 = 0;
    // What the filter editors start from (one reference; null for none).
    void setFilterDefaults(FilterDefaults* defaults) { cmHoldInstead(filterDefaultsHeld, defaults); }
    FilterDefaults* getFilterDefaults() const { return filterDefaultsHeld; }
    // The objects the browser keeps with the configuration, each with one
    // reference (null for none); setting one takes the new object's
    // reference before giving back the old one. The selected media and the
    // focus path are lists of paths, the previewer's settings an attribute
    // list.
    void setUserFilter(Filter* filter);
    Filter* getUserFilter() const { return userFilter; }
    // The filter the media must meet (null: every medium).
    void setQuery(Filter* filter);
    Filter* getQuery() const { return query; }
    void setSelectedMedia(CmLinkedList* list);
    CmLinkedList* getSelectedMedia() const { return selectedMedia; }
    void setFocusPath(CmLinkedList* list);
    CmLinkedList* getFocusPath() const { return focusPath; }
    void setPreviewerConfig(FAttributes* attributes);
    FAttributes* getPreviewerConfig() const { return previewerConfig; }
    // Media of no file (IMedium objects) that every result list of the
    // browser holds when they pass its query filter. Not stored.
    void setExtraMedia(CmLinkedList* list);
    CmLinkedList* getExtraMedia() const { return extraMedia; }
    // A path becomes the one selected medium (a copy of it, in a new list);
    // false for anything else.
    bool setSelectedPath(CmObject* path);
    // A native path becomes the location, as its location text; false for
    // anything else, or when the path has no location text.
    bool setLocationFromPath(CmObject* path);
    void setFlags(uint32 bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
    bool hasFlag(uint32 bit) const { return (flags & bit) != 0; }

    std::string name;
    std::string folder;
    std::string view;
    std::string title;
    std::string selected;
    std::vector<std::string> columns;
    // Attribute key and the text it must equal.
    std::vector<std::pair<std::string, std::string>> filter;
    const FFileType* fileType = nullptr;
    // The window title; the create dialog's attributes to edit and its extra
    // controller (neither held).
    std::u16string windowTitle;
    IAttributes* editedAttributes = nullptr;
    FController* extraController = nullptr;
    // Told of each file the user settles on in a select pop-up (not held;
    // null for none).
    void setClient(ISelectMediaClient* newClient) { client = newClient; }
    ISelectMediaClient* getClient() const { return client; }

private:
    CmObject* columnList = nullptr;
    CmObject* locationList = nullptr;
    CmObject* conditionList = nullptr;
    FilterDefaults* filterDefaultsHeld = nullptr;
    Filter* userFilter = nullptr;
    Filter* query = nullptr;
    CmLinkedList* selectedMedia = nullptr;
    CmLinkedList* focusPath = nullptr;
    FAttributes* previewerConfig = nullptr;
    CmLinkedList* extraMedia = nullptr;
    ISelectMediaClient* client = nullptr;
};

} // namespace WzMedia
