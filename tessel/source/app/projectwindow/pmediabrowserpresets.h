#pragma once
// The location presets of the project window's media page: everything, the
// factory content, each factory set, the other sets the content manager
// knows, its archives, and the user's own content, all below the browser's
// root "Qeb Sound". A set is offered once even when both lists name it, and
// an archive named like a set is inside that set's node.


#include <string>
#include <vector>

namespace WzMedia
{
class ContentManager;
}

namespace PMediaBrowserPresets
{

// The root of every preset path.
inline constexpr const char* kRoot = "Qeb Sound";

struct Preset
{
    std::string path;
    std::u16string title;
};

// A content set: its name (the path's last part) and the title it shows.
struct ContentSet
{
    std::string name;
    std::u16string displayName;
};

// The presets in their menu order, which is the order of the location
// tree's content nodes: "All Content", "Factory Content", the factory sets
// (titled by name), the further sets not yet named (titled by display name),
// the content archives not named like a set (by name), "User Content".
std::vector<Preset> make(const std::vector<std::string>& factorySets, const std::vector<ContentSet>& furtherSets,
                         const std::vector<std::u16string>& archives = {});
// The same from the content manager's sets and archives.
std::vector<Preset> make(const WzMedia::ContentManager& content);

} // namespace PMediaBrowserPresets
