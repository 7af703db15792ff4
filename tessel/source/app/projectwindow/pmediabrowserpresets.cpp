#include "app/projectwindow/pmediabrowserpresets.h"

#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"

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

std::string mediaPresetsBelowRoot(const std::string& name)
{
    return std::string(PMediaBrowserPresets::kRoot) + "/" + name;
}

} // namespace

namespace PMediaBrowserPresets
{

std::vector<Preset> make(const std::vector<std::string>& factorySets, const std::vector<ContentSet>& furtherSets)
{
    std::vector<Preset> presets;
    presets.push_back({kRoot, std::u16string(mediaPresetsAllContent.getText())});
    presets.push_back({mediaPresetsBelowRoot("Factory Content"), std::u16string(mediaPresetsFactoryContent.getText())});
    // Names already offered: the fixed folders' and the factory sets'.
    std::vector<std::string> named{"Factory Content", "User Content"};
    for (const std::string& name : factorySets)
    {
        presets.push_back({mediaPresetsBelowRoot(name), mediaPresetsWide(name)});
        named.push_back(name);
    }
    for (const ContentSet& set : furtherSets)
    {
        bool known = false;
        for (const std::string& name : named)
            if (name == set.name) known = true;
        if (known) continue;
        presets.push_back({mediaPresetsBelowRoot(set.name), set.displayName});
        named.push_back(set.name);
    }
    presets.push_back({mediaPresetsBelowRoot("User Content"), std::u16string(mediaPresetsUserContent.getText())});
    return presets;
}

} // namespace PMediaBrowserPresets
