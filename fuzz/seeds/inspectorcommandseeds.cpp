// Seeds of the inspector command harness: the names the inspector's key
// commands carry.
#include "seeds/seeds.h"

#include <string>

QUIVRA_SEEDS(inspectorcommands)
{
    const std::pair<const char*, const char*> names[] = {
        {"toggle", "Toggle Inserts Section"}, {"toggle_words", "Toggle Audio Inserts Section"},
        {"open", "Open Sends ID sends"},      {"open_id_in_name", "Open Track ID Sends ID 12"},
        {"open_next", "Open Next Section"},   {"open_previous", "Open Previous Section"},
    };
    std::vector<Seeds::Seed> seeds;
    for (const auto& [file, name] : names)
        seeds.push_back({file, Seeds::Bytes(name, name + std::char_traits<char>::length(name))});
    return seeds;
}
