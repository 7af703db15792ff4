// The class records the document model's source files register: each class
// under its name with its parent, creatable by name unless it is abstract,
// and the root also under the name it is archived with.

#include "base/object/cmobject.h"
#include "model/events/mevent.h"

#include <gtest/gtest.h>

#include <string>

TEST(ModelClassRecords, EachModelClassIsRegisteredUnderItsParent)
{
    const struct
    {
        // The parent named here is the direct one, so a class moved to another place in the
        // hierarchy fails its row even if it keeps the same distant base.
        const char* name;
        const char* parent;
        bool creatable;
    } cases[] = {
        {"MEvent", "CmIDLink", false},
        {"MEventList", "CmIDLinkedList", true},
        {"MEventArray", "CmOrderedArray", true},
        {"MDataNode", "CmObject", true},
        {"MArrayNode", "MDataNode", true},
        {"MListNode", "MDataNode", true},
        {"MPartNode", "MListNode", true},
        {"MPartEvent", "MEvent", true},
        {"MGroupEvent", "MPartEvent", true},
        {"MRoot", "MGroupEvent", true},
        {"MTrackEvent", "MEvent", true},
        {"MFolderDataEvent", "MEvent", true},
        {"MFolderDataTrack", "MTrackEvent", true},
        {"MFolderTrack", "MTrackEvent", true},
        {"MDeviceTrackEvent", "MTrackEvent", true},
        {"MMarkerEvent", "MEvent", true},
        {"MRangeMarkerEvent", "MMarkerEvent", true},
    };
    FClassRegistry* registry = FClassRegistry::instance();
    for (const auto& entry : cases)
    {
        FClass* record = registry->find(entry.name);
        // Stops the test here, since the record is dereferenced next.
        ASSERT_NE(record, nullptr) << entry.name;
        EXPECT_STREQ(record->getName(), entry.name);
        ASSERT_NE(record->getParent(), nullptr) << entry.name;
        EXPECT_STREQ(record->getParent()->getName(), entry.parent) << entry.name;
        // Creating an abstract class by name yields null instead of an error. MEvent is the one
        // such row.
        CmObject* made = registry->createInstance(entry.name);
        EXPECT_EQ(made != nullptr, entry.creatable) << entry.name;
        if (made)
        {
            EXPECT_TRUE(made->isTypeOf(entry.name)) << entry.name;
            // Compares addresses: the object must report the very record that the registry finds,
            // not a second one with the same name.
            EXPECT_EQ(made->classInfo(), record) << entry.name;
            // The new object arrives with one reference that belongs to the caller.
            made->releaseRef();
        }
    }
}

TEST(ModelClassRecords, TheRootIsFoundUnderItsArchiveNameToo)
{
    FClassRegistry* registry = FClassRegistry::instance();
    FClass* alias = registry->find("Root of Engine");
    ASSERT_NE(alias, nullptr);
    // Creating through the alias must give the same class as creating through "MRoot".
    CmObject* root = registry->createInstance("Root of Engine");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isTypeOf("MRoot"));
    // Roots are written under that name.
    EXPECT_STREQ(root->classInfo()->getPersistentName(), "Root of Engine");
    root->releaseRef();
}

TEST(ModelClassRecords, AnEventIsAnEventALinkAndAnObject)
{
    // MEvent cannot be created by name, so its ancestry is asked of the record and not of an
    // object.
    FClass* record = FClassRegistry::instance()->find("MEvent");
    ASSERT_NE(record, nullptr);
    for (const char* name : {"MEvent", "CmIDLink", "CmObject"})
        EXPECT_TRUE(record->isA(name)) << name;
    // MDataNode also descends from CmObject, but a shared base does not make one class a kind of
    // the other.
    EXPECT_FALSE(record->isA("MDataNode"));
}
