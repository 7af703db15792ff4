/*
 * Makes the list of browser presets, each a path at or below kRoot with a title. The overload for
 * a ContentManager copies out the set names and archives and hands them to the other one, which
 * does the work on plain lists. The result runs from all content through factory content, the sets
 * and the archives to user content, so it is never empty.
 */
#include "app/projectwindow/pmediabrowserpresets.h"

#include "media/browser/mediabrowserlocations.h"
#include "media/content/contentmanager.h"

#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"

#include <algorithm>

namespace
{

const UTranslatedString mediaPresetsAllContent(u"All Content");
const UTranslatedString mediaPresetsFactoryContent(u"Factory Content");
const UTranslatedString mediaPresetsUserContent(u"User Content");

std::u16string mediaPresetsWide(const std::string& utf8)
{
    const Veltraxon::String text(utf8.c_str());
    return std::u16string(text.text16());
}

std::string mediaPresetsUtf8(const std::u16string& text)
{
    return utf8Of(Veltraxon::String(text.c_str()));
}

std::string mediaPresetsBelowRoot(const std::string& name)
{
    return std::string(PMediaBrowserPresets::kRoot) + "/" + name;
}

} // namespace

namespace PMediaBrowserPresets
{

std::vector<Preset> make(const std::vector<std::string>& factorySets, const std::vector<ContentSet>& furtherSets,
                         const std::vector<std::u16string>& archives)
{
    std::vector<Preset> presets;
    presets.push_back({kRoot, std::u16string(mediaPresetsAllContent.getText())});
    presets.push_back({mediaPresetsBelowRoot("Factory Content"), std::u16string(mediaPresetsFactoryContent.getText())});
    // The tree's rule decides which sets have a node of their own.
    std::vector<std::string> further;
    for (const ContentSet& set : furtherSets)
        further.push_back(set.name);
    // Names already given a node. Archives are checked against it, and each archive added joins
    // it, so "Pads" listed twice gives one preset.
    std::vector<std::string> named{"Factory Content"};
    for (const std::string& name : WzMedia::ContentLists::setNames(factorySets, further))
    {
        std::u16string title = mediaPresetsWide(name);
        // A factory set is titled with its own name, even when a further set shares it. Other
        // names take the display name of the first further set that matches, and keep the plain
        // name if none does.
        if (std::find(factorySets.begin(), factorySets.end(), name) == factorySets.end())
            for (const ContentSet& set : furtherSets)
                if (set.name == name)
                {
                    title = set.displayName;
                    break;
                }
        presets.push_back({mediaPresetsBelowRoot(name), title});
        named.push_back(name);
    }
    // An archive named like a node so far is inside that node.
    for (const std::u16string& archive : archives)
    {
        const std::string name = mediaPresetsUtf8(archive);
        // The comparison is made in UTF-8, the form the node names have; the title keeps the
        // archive's original text.
        if (name.empty() || std::find(named.begin(), named.end(), name) != named.end()) continue;
        presets.push_back({mediaPresetsBelowRoot(name), archive});
        named.push_back(name);
    }
    presets.push_back({mediaPresetsBelowRoot("User Content"), std::u16string(mediaPresetsUserContent.getText())});
    return presets;
}

std::vector<Preset> make(const WzMedia::ContentManager& content)
{
    std::vector<ContentSet> further;
    for (const auto& set : content.contentSets)
        further.push_back({set.name, set.displayName});
    std::vector<std::u16string> archives;
    for (const WzMedia::ContentLists::Archive& archive : WzMedia::ContentLists::contentArchives(content))
        archives.push_back(archive.name);
    return make(content.factorySets, further, archives);
}

} // namespace PMediaBrowserPresets
