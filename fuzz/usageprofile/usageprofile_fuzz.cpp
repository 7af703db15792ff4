// The settings file "Usage Profile", read as start-up reads it into the
// usage counters, then counted into and written back as the settings write
// at quitting does.
#include "gui/application/uapplication.h"
#include "gui/application/usageprofile.h"
#include "support/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static UApplication* application = new UApplication(UApplication::kNoPlatform, u"Quivra");
    (void)application;
    if (!Fuzzing::asSettingsFile(UsageProfiles::kFileName, data, size)) return 0;
    UsageProfiles profiles;
    profiles.setUsageProfiling(true);
    if (profiles.loadUsageProfile())
    {
        profiles.countUsage(u"Edit", u"Cut", 1);
        profiles.getTotal();
        profiles.getCount(u"Edit", u"Cut");
        profiles.saveUsageProfile();
    }
    return 0;
}
