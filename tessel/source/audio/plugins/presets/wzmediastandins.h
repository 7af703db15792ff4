#pragma once
// What the plug-in presets use of the media browser, standing in until the
// media database and its browser exist. The media tree of presets is the
// class's preset folder on disk: the preset menu value lists the preset
// files of one class found there (by the class identifier in each file's
// header, as the database's "QEB3UniqueID" filter would), and the select
// dialog hands the user's choices to a replaceable runner, so that tests
// play the user. The program's runner is the open-file dialog over the
// configuration's folder and file type; with none every browse is cancelled.

#include "base/object/cmref.h"
#include "base/object/fuid.h"
#include "base/values/ustringlistvalue.h"

#include <string>
#include <utility>
#include <vector>

class FAttributes;
class FMessage;
class FFileType;

namespace WzMedia
{

// Told of every medium the user selects while the select dialog runs.
class ISelectMediaClient
{
public:
    virtual void select(const std::string& path) = 0;

protected:
    ~ISelectMediaClient() = default;
};

// The configuration of one browser run: what it shows and where it starts.
class MediaBrowserConfiguration
{
public:
    explicit MediaBrowserConfiguration(const char8* name) : name(name ? name : "") {}
    // A copy holds the same lists, each with a reference of its own.
    MediaBrowserConfiguration(const MediaBrowserConfiguration& other);
    MediaBrowserConfiguration& operator=(const MediaBrowserConfiguration& other);
    ~MediaBrowserConfiguration();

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

    // The defaults pool keeps no browser configurations yet: nothing to read.
    bool loadFromDefaults() { return false; }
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

    std::string name;
    std::string folder;
    std::string view;
    std::string title;
    std::string selected;
    std::vector<std::string> columns;
    // Attribute key and the text it must equal.
    std::vector<std::pair<std::string, std::string>> filter;
    const FFileType* fileType = nullptr;

private:
    CmObject* columnList = nullptr;
    CmObject* locationList = nullptr;
    CmObject* conditionList = nullptr;
};

// The modal select dialog.
class SelectMediaDialog
{
public:
    // A screen position; none for the browser's own.
    struct Position
    {
        int32 x = 0;
        int32 y = 0;
    };
    // Plays the user: calls `client.select` for each preset browsed, then
    // answers true with the chosen path, or false for a cancelled browse.
    using Runner = bool (*)(MediaBrowserConfiguration& configuration, ISelectMediaClient& client,
                            const Position* position, std::string& chosen);

    static bool run(MediaBrowserConfiguration& configuration, ISelectMediaClient& client,
                    const Position* position, std::string& chosen);
    // Answers the runner installed before.
    static Runner setRunner(Runner runner);
};

// The preset menu over the preset files of one class in a folder, sorted by
// name; the index chooses one.
class PresetMenuValue : public UStringListValue
{
    CM_DECLARE_CLASS_IDENTITY(PresetMenuValue, UStringListValue)
    CmObject* clone() const override { return new PresetMenuValue(*this); }

public:
    PresetMenuValue() = default;
    PresetMenuValue(const PresetMenuValue&) = default;

    // Lists the files with the preset extension whose header names `classId`;
    // the entry chosen before stays chosen, else the first (no notice).
    void fill(const std::string& folder, const Veltraxon::FUID& classId);
    int32 countPaths() const { return static_cast<int32>(paths.size()); }
    // Empty outside the list.
    std::string pathAt(int32 index) const;
    std::string chosenPath() const { return pathAt(getValue()); }
    // Chooses the entry of `path` without a notice; false when it is not listed.
    bool selectPath(const std::string& path);
    // The next (1) or previous (-1) entry, told to the dependents; false at
    // either end or for an empty list.
    bool step(int32 direction);
    const std::string& getFolder() const { return folder; }

private:
    std::string folder;
    std::vector<std::string> paths;
};

// The content sets the program knows: the factory sets it ships and any
// further sets installed beside them (their name and their display name).
// The media database fills them; until it exists they are empty unless a
// caller sets them.
class ContentManager
{
public:
    struct ContentSet
    {
        std::string name;
        std::u16string displayName;
    };
    static ContentManager& instance();
    std::vector<std::string> factorySets;
    std::vector<ContentSet> contentSets;
    // The user content folder (a native path; empty: none chosen yet).
    std::string userContentFolder;
};

// The controller of the media browser page: it keeps the configuration it is
// made for (a copy) and records the messages it is handed ("Reset State").
class MediaBrowserController : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(MediaBrowserController, CmObject)

public:
    explicit MediaBrowserController(const MediaBrowserConfiguration& configuration)
        : configuration(configuration)
    {
    }
    MediaBrowserController(const MediaBrowserController&) = delete;
    MediaBrowserController& operator=(const MediaBrowserController&) = delete;
    CmObject* clone() const override { return nullptr; }

    bool notify(FMessage& message) override;
    using CmObject::notify;
    const MediaBrowserConfiguration& getConfiguration() const { return configuration; }
    const std::vector<std::string>& getMessages() const { return messages; }

private:
    MediaBrowserConfiguration configuration;
    std::vector<std::string> messages;
};

// The class identifier a preset file names; false when the file is missing or
// its header and chunk directory do not read.
bool readPresetClassId(const std::string& path, Veltraxon::FUID& classId);

} // namespace WzMedia
