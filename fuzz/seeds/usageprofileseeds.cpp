// Seeds of the usage profile harness: the settings file "Usage Profile" as
// the counters write it, empty, with long and short separators, and with a
// full counter.
#include "seeds/seeds.h"

#include "gui/application/uapplication.h"
#include "gui/application/usageprofile.h"
#include "support/settings.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

Seeds::Bytes usageSeedFile(UsageProfiles& profiles)
{
    if (!profiles.saveUsageProfile()) return {};
    const std::string file = Fuzzing::settingsFolders().settings + "/Usage Profile";
    std::ifstream in(file, std::ios::binary);
    Seeds::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    return bytes;
}

} // namespace

QUIVRA_SEEDS(usageprofile)
{
    std::vector<Seeds::Seed> seeds;
    UApplication application(UApplication::kNoPlatform, u"Quivra");
    application.setVersion(u"1.0", u"100");
    UsageProfiles profiles;
    profiles.setUsageProfiling(true);
    seeds.push_back({"empty", usageSeedFile(profiles)});
    profiles.countUsage(u"Edit", u"Cut", 12);
    profiles.countUsage(u"Edit", u"Paste", 3);
    profiles.countUsage(u"Presets", u"Piano///Grand", 1);
    profiles.countUsage(u"File", u"Save", 2147483647);
    Seeds::Bytes four = usageSeedFile(profiles);
    seeds.push_back({"four_records", four});
    // The older files' short separator in both places.
    std::string text(four.begin(), four.end());
    for (const std::string mark : {"-//A//-", "-//B//-"})
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, mark.size(), "///");
    seeds.push_back({"old_separators", Seeds::bytesOf(text)});
    return seeds;
}
