// The media browser configuration's held lists: each setter takes the new
// list's reference and gives back the old one, copies hold references of
// their own, and the configuration gives its references back when it goes.

#include "audio/plugins/presets/mediadialogs.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

using MediaListSetter = void (WzMedia::MediaBrowserConfiguration::*)(CmObject*);
using MediaListGetter = CmObject* (WzMedia::MediaBrowserConfiguration::*)() const;

// Pointers to members let one test body run over every list, with the name telling in a failure
// which list it was.
struct MediaListCase
{
    const char* what;
    MediaListSetter set;
    MediaListGetter get;
};

const MediaListCase mediaListCases[] = {
    {"columns", &WzMedia::MediaBrowserConfiguration::setColumns,
     &WzMedia::MediaBrowserConfiguration::getColumns},
    {"locations", &WzMedia::MediaBrowserConfiguration::setLocations,
     &WzMedia::MediaBrowserConfiguration::getLocations},
    {"conditions", &WzMedia::MediaBrowserConfiguration::setConditions,
     &WzMedia::MediaBrowserConfiguration::getConditions},
};

} // namespace

TEST(MediaBrowserConfigurationLists, EachSetterReplacesOneHeldReference)
{
    for (const MediaListCase& test : mediaListCases)
    {
        SCOPED_TRACE(test.what);
        // Each object starts with one reference, the test's own. It keeps the object alive, so its
        // count can still be read after the configuration lets go.
        auto* first = new CmObject;
        auto* second = new CmObject;
        {
            WzMedia::MediaBrowserConfiguration configuration("Presets");
            EXPECT_EQ((configuration.*test.get)(), nullptr);
            (configuration.*test.set)(first);
            EXPECT_EQ((configuration.*test.get)(), first);
            // One reference is the test's, the other the configuration's: the setter adds its own
            // and does not use up the caller's.
            EXPECT_EQ(first->getRefCount(), 2);
            // The same list again keeps one reference.
            (configuration.*test.set)(first);
            // A setter that forgot to release the old list would show 3 here.
            EXPECT_EQ(first->getRefCount(), 2);
            (configuration.*test.set)(second);
            EXPECT_EQ(first->getRefCount(), 1);
            EXPECT_EQ(second->getRefCount(), 2);
            // The other two lists are untouched.
            for (const MediaListCase& other : mediaListCases)
            {
                // The setter pointer identifies the case under test. The others must still be
                // null, which catches a setter that writes to the wrong list.
                if (other.set == test.set) continue;
                EXPECT_EQ((configuration.*other.get)(), nullptr) << other.what;
            }
            (configuration.*test.set)(nullptr);
            EXPECT_EQ((configuration.*test.get)(), nullptr);
            // Null empties the slot and releases what it held. The list is then set once more so
            // that the destructor has a reference to give back.
            EXPECT_EQ(second->getRefCount(), 1);
            (configuration.*test.set)(second);
        }
        EXPECT_EQ(second->getRefCount(), 1) << "given back with the configuration";
        second->releaseRef();
        first->releaseRef();
    }
}

TEST(MediaBrowserConfigurationLists, ACopyHoldsTheSameListsWithReferencesOfItsOwn)
{
    auto* columns = new CmObject;
    auto* locations = new CmObject;
    auto* other = new CmObject;
    // The optional lets the test destroy the original at a chosen point, after its copies are
    // gone.
    std::optional<WzMedia::MediaBrowserConfiguration> original(std::in_place, "Presets");
    original->folder = "/presets";
    original->setColumns(columns);
    original->setLocations(locations);
    {
        WzMedia::MediaBrowserConfiguration copy(*original);
        EXPECT_EQ(copy.getColumns(), columns);
        EXPECT_EQ(copy.getLocations(), locations);
        EXPECT_EQ(copy.getConditions(), nullptr);
        EXPECT_EQ(copy.folder, "/presets");
        // Three holders: the test, the original and the copy.
        EXPECT_EQ(columns->getRefCount(), 3);

        WzMedia::MediaBrowserConfiguration assigned("Other");
        // This list has no counterpart in the copy, so the assignment must replace it with null
        // and release it, taking its count from 2 to 1.
        assigned.setConditions(other);
        assigned = copy;
        EXPECT_EQ(assigned.getConditions(), nullptr);
        EXPECT_EQ(other->getRefCount(), 1);
        EXPECT_EQ(assigned.name, "Presets");
        // The test, the original, the copy and the assigned configuration hold one reference each.
        EXPECT_EQ(locations->getRefCount(), 4);
        // Assigned to itself it keeps its lists.
        WzMedia::MediaBrowserConfiguration& same = assigned;
        assigned = same;
        EXPECT_EQ(assigned.getLocations(), locations);
        // Self-assignment must leave the count balanced: a lost reference would show 3, an extra
        // one 5.
        EXPECT_EQ(locations->getRefCount(), 4);
    }
    // The original outlives its copies and still holds its own.
    EXPECT_EQ(columns->getRefCount(), 2);
    original.reset();
    // Only the test's own references are left, and they are released last because the counts are
    // read through these objects.
    EXPECT_EQ(columns->getRefCount(), 1);
    EXPECT_EQ(locations->getRefCount(), 1);
    other->releaseRef();
    locations->releaseRef();
    columns->releaseRef();
}
