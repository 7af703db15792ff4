// A bundle for the module layer's tests: counts its entries and exits.

namespace
{
int gEntries = 0;
int gExits = 0;
} // namespace

extern "C"
{

    __attribute__((visibility("default"))) bool bundleEntry(void*)
    {
        ++gEntries;
        return true;
    }

    __attribute__((visibility("default"))) bool bundleExit()
    {
        ++gExits;
        return true;
    }

    __attribute__((visibility("default"))) int testBundleEntries()
    {
        return gEntries;
    }

    __attribute__((visibility("default"))) int testBundleExits()
    {
        return gExits;
    }
}
