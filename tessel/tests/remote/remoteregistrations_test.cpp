// The class records of the remote units: what archives and factories can
// make by name, and the "is a" chains their parents give.

#include "base/object/fclass.h"
#include "base/object/cmobject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(RemoteRegistrations, EveryRemoteClassHasItsRecordParentAndCreateFunction)
{
    const struct
    {
        const char* name;
        const char* parent;
        // False means the record can be found and has a parent, yet createInstance gives null for
        // the name; PMidiRemote is the one such row.
        bool creatable;
    } classes[] = {
        {"PCommandDesc", "CmObject", true},
        {"PRemote", "PDevice", true},
        {"PMidiRemote", "PRemote", false},
        {"PRemoteControl", "CmObject", true},
        {"PRemoteFader", "PRemoteControl", true},
        {"PRemoteButton", "PRemoteControl", true},
        {"PRemoteCommandButton", "PRemoteControl", true},
        {"PUniStandardMIDIControlMap", "PUniRemoteControlMap", true},
        {"PUniStandardMIDIRemoteBank", "PUniRemoteBank", true},
        {"PUniBankValue", "UIntValue", true},
        {"PUniQuickControlMap", "PUniRemoteControlMap", true},
        {"PUniQuickControlRemoteBank", "PUniRemoteBank", true},
        {"PQuickControlRemote", "PUniRemote", true},
        {"PUniRemote", "PMidiRemote", true},
        {"PRemoteRadioGroup", "UIntValue", true},
        {"PUniRemoteControl", "PRemoteControl", true},
        {"PUniDescription", "CmObject", true},
        {"PUniRemoteControlEntry", "CmObject", true},
        {"PUniRemoteBankValueEntry", "PUniDescription", true},
        {"PUniRemoteBankCommandEntry", "PUniDescription", true},
        {"PUniRemoteBankGroupEntry", "PUniDescription", true},
        {"PUniRemoteBank", "CmObject", true},
        {"PUniRemoteControlMap", "CmObject", true},
        // The tree keeps a bank row as its own list object rather than a CmArray.
        {"PUniCmArray", "CmObject", true},
        {"PUniBankDescription", "CmObject", true},
        {"PContextRemote", "PUniRemote", true},
        {"PContextController", "CmObject", true},
        {"PRemoteControlDescription", "CmObject", true},
        {"PContextRemoteBank", "PUniRemoteBank", true},
    };
    FClassRegistry* registry = FClassRegistry::instance();
    for (const auto& c : classes)
    {
        FClass* record = registry->find(c.name);
        // The two ASSERT checks end the whole test at the first bad row, because the lines below
        // dereference the record and its parent. The EXPECT checks let the loop go on, and the
        // streamed name tells which row failed.
        ASSERT_NE(record, nullptr) << c.name;
        ASSERT_NE(record->getParent(), nullptr) << c.name;
        EXPECT_STREQ(record->getParent()->getName(), c.parent) << c.name;
        CmObject* made = registry->createInstance(c.name);
        // Compared both ways, so a class that becomes creatable by mistake fails just as one that
        // stops being creatable.
        EXPECT_EQ(made != nullptr, c.creatable) << c.name;
        if (made)
        {
            // Asks the made object itself, so a create function registered under the wrong name is
            // caught even where the record is right.
            EXPECT_TRUE(made->isTypeOf(c.name)) << c.name;
            EXPECT_TRUE(made->isA(c.parent)) << c.name;
            // The test owns the reference createInstance returned and gives it back here.
            made->releaseRef();
        }
    }
    // The rows above check one link each; this follows several links, from PUniRemote through
    // PMidiRemote and PRemote to PDevice. The loop has already asserted that this record exists.
    FClass* generic = registry->find("PUniRemote");
    for (const char* base : {"PUniRemote", "PMidiRemote", "PRemote", "PDevice"})
        EXPECT_TRUE(generic->isA(base)) << base;
    // The relation runs only upwards: PContextRemote has PUniRemote as its parent, so the reverse
    // must be false.
    EXPECT_FALSE(generic->isA("PContextRemote"));
}
