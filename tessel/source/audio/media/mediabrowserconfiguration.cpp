#include "audio/media/mediabrowserconfiguration.h"

#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"

#include <string>

namespace WzMedia
{

namespace
{

constexpr const char8* kFolderKey = "Folder";
constexpr const char8* kColumnsKey = "Columns";
constexpr const char8* kFilterKey = "Filter";
constexpr const char8* kConfigKey = "config";
constexpr const char8* kGroupPrefix = "mediaBrowser";

Veltraxon::String configurationText(const std::string& text)
{
    Veltraxon::String wide;
    wide.fromUtf8(text.c_str());
    return wide;
}

void storeConfigurationText(FAttributes& attributes, const char8* key, const std::string& text)
{
    attributes.setWideString(key, configurationText(text).text16());
}

void restoreConfigurationText(FAttributes& attributes, const char8* key, std::string& text)
{
    Veltraxon::String stored;
    if (attributes.getString(key, stored)) text = utf8Of(stored);
}

} // namespace

MediaBrowserConfiguration::MediaBrowserConfiguration(const MediaBrowserConfiguration& other)
    : name(other.name), folder(other.folder), view(other.view), title(other.title), selected(other.selected),
      columns(other.columns), filter(other.filter), fileType(other.fileType)
{
    locationPresets = other.locationPresets;
    root = other.root;
    location = other.location;
    fixedMediaType = other.fixedMediaType;
    defaultLocation = other.defaultLocation;
    configurationName = other.configurationName;
    filterMethod = other.filterMethod;
    flags = other.flags;
    flags2 = other.flags2;
    setFilterDefaults(other.filterDefaultsHeld);
    userFilter = other.userFilter;
    query = other.query;
    windowTitle = other.windowTitle;
    editedAttributes = other.editedAttributes;
    extraController = other.extraController;
    setColumns(other.columnList);
    setLocations(other.locationList);
    setConditions(other.conditionList);
}

MediaBrowserConfiguration& MediaBrowserConfiguration::operator=(const MediaBrowserConfiguration& other)
{
    name = other.name;
    folder = other.folder;
    view = other.view;
    title = other.title;
    selected = other.selected;
    columns = other.columns;
    filter = other.filter;
    fileType = other.fileType;
    locationPresets = other.locationPresets;
    root = other.root;
    location = other.location;
    fixedMediaType = other.fixedMediaType;
    defaultLocation = other.defaultLocation;
    configurationName = other.configurationName;
    filterMethod = other.filterMethod;
    flags = other.flags;
    flags2 = other.flags2;
    setFilterDefaults(other.filterDefaultsHeld);
    userFilter = other.userFilter;
    query = other.query;
    windowTitle = other.windowTitle;
    editedAttributes = other.editedAttributes;
    extraController = other.extraController;
    setColumns(other.columnList);
    setLocations(other.locationList);
    setConditions(other.conditionList);
    return *this;
}

MediaBrowserConfiguration::~MediaBrowserConfiguration()
{
    setColumns(nullptr);
    setLocations(nullptr);
    setConditions(nullptr);
    setFilterDefaults(nullptr);
}

void MediaBrowserConfiguration::applyStored(FAttributes& stored)
{
    Veltraxon::String text;
    if (stored.getString(kFolderKey, text) && !text.isEmpty()) folder = utf8Of(text);
    if (stored.getListCount(kColumnsKey) > 0)
    {
        columns.clear();
        stored.rewindList(kColumnsKey);
        while (stored.nextString(kColumnsKey, text))
            columns.push_back(utf8Of(text));
    }
    if (stored.getListCount(kFilterKey) > 0)
    {
        // Key and text alternate.
        filter.clear();
        stored.rewindList(kFilterKey);
        Veltraxon::String value;
        while (stored.nextString(kFilterKey, text) && stored.nextString(kFilterKey, value))
            filter.emplace_back(utf8Of(text), utf8Of(value));
    }
}

void MediaBrowserConfiguration::store(FAttributes& target) const
{
    target.removeAttribute(kFolderKey);
    target.removeAttribute(kColumnsKey);
    target.removeAttribute(kFilterKey);
    target.setWideString(kFolderKey, configurationText(folder).text16());
    for (const std::string& column : columns)
        target.addString(kColumnsKey, configurationText(column).text16());
    for (const auto& [key, value] : filter)
    {
        target.addString(kFilterKey, configurationText(key).text16());
        target.addString(kFilterKey, configurationText(value).text16());
    }
}

bool MediaBrowserConfiguration::keeps(const Medium& medium) const
{
    for (const MediaFilter& each : userFilter)
        if (!each.keeps(medium)) return false;
    return true;
}

FDefaults* MediaBrowserConfiguration::getDefaults() const
{
    FDefaultPool* pool = FDefaultPool::instance();
    return pool ? pool->getDefaults((std::string(kGroupPrefix) + name).c_str(), kDefaultsVersion, true)
                : nullptr;
}

bool MediaBrowserConfiguration::storeAttributes(FAttributes& attributes) const
{
    storeConfigurationText(attributes, "defaultsId", name);
    storeConfigurationText(attributes, "location", location);
    storeConfigurationText(attributes, "defaultLocation", defaultLocation);
    attributes.setWideString("windowTitle", windowTitle.c_str());
    storeConfigurationText(attributes, "configurationName", configurationName);
    if (filterDefaultsHeld) attributes.setObject("filterDefaults", filterDefaultsHeld, 2);
    attributes.setInt("filterMethod", filterMethod);
    storeConfigurationText(attributes, "fixedMediaType", fixedMediaType);
    attributes.setInt("flags", static_cast<int32>(flags));
    attributes.setInt("flags2", static_cast<int32>(flags2));
    return true;
}

bool MediaBrowserConfiguration::restoreAttributes(FAttributes& attributes)
{
    restoreConfigurationText(attributes, "defaultsId", name);
    restoreConfigurationText(attributes, "location", location);
    restoreConfigurationText(attributes, "defaultLocation", defaultLocation);
    Veltraxon::String title;
    if (attributes.getString("windowTitle", title)) windowTitle = title.isEmpty() ? u"" : title.text16();
    restoreConfigurationText(attributes, "configurationName", configurationName);
    if (auto* defaults = dynamic_cast<FilterDefaults*>(
            attributes.getXmlObject("filterDefaults", "WzMedia::FilterDefaults")))
        setFilterDefaults(defaults);
    int32 value = 0;
    if (attributes.getInt("filterMethod", value)) filterMethod = value;
    restoreConfigurationText(attributes, "fixedMediaType", fixedMediaType);
    if (attributes.getInt("flags", value)) flags = static_cast<uint32>(value);
    if (attributes.getInt("flags2", value)) flags2 = static_cast<uint32>(value);
    return true;
}

void MediaBrowserConfiguration::saveToDefaults() const
{
    FDefaults* defaults = getDefaults();
    if (!defaults) return;
    auto* attributes = new FAttributes;
    storeAttributes(*attributes);
    defaults->setObject(kConfigKey, attributes);
}

bool MediaBrowserConfiguration::loadFromDefaults()
{
    FDefaults* defaults = getDefaults();
    auto* stored =
        defaults ? dynamic_cast<FAttributes*>(defaults->getObject(kConfigKey, "FAttributes")) : nullptr;
    if (!stored) return false;
    // The stored id is the group's own: the configuration keeps the one it
    // was asked for.
    const std::string asked = name;
    restoreAttributes(*stored);
    name = asked;
    return true;
}

bool MediaBrowserConfiguration::load(const char8* defaultsId)
{
    name = defaultsId ? defaultsId : "";
    return loadFromDefaults();
}

bool MediaBrowserConfiguration::hasStoredConfig() const
{
    FDefaults* defaults = getDefaults();
    return defaults && defaults->getObject(kConfigKey, "FAttributes") != nullptr;
}

} // namespace WzMedia
