// The GUI values registry: "ctrl:" values per owner, shared "glob:" values,
// the descriptor syntax and the life of the entries.

#include "base/values/uvalue.h"
#include "gui/values/fcontroller.h"
#include "gui/values/uguivalues.h"

#include <gtest/gtest.h>

#include <string>

TEST(UGuiValuesTest, GlobalValuesAreSharedAndReferencedPerAnswer)
{
    int ownerA = 0, ownerB = 0;
    UValue* first = UGuiValues::getValue("glob:int:0:10:5", &ownerA);
    ASSERT_NE(first, nullptr);
    // Taken as a baseline, since the test does not rely on how many references exist after the
    // first answer; only the step of one per further answer is checked.
    const int32 references = first->getRefCount();
    UValue* second = UGuiValues::getValue("glob:int:0:10:5", &ownerB);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->getRefCount(), references + 1);
    EXPECT_EQ(first->getValue(), 5);
    EXPECT_EQ(first->getMin(), 0);
    EXPECT_EQ(first->getMax(), 10);
    // Each of the two answers brought a reference, so the same object is released twice.
    first->releaseRef();
    second->releaseRef();
}

TEST(UGuiValuesTest, ControllerValuesBelongToTheirOwner)
{
    // Only the addresses of these integers count: they serve as the owner keys.
    int ownerA = 0, ownerB = 0;
    UValue* a = UGuiValues::getValue("ctrl:bool:true", &ownerA);
    UValue* b = UGuiValues::getValue("ctrl:bool:true", &ownerB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getValue(), 1);
    EXPECT_EQ(b->getValue(), 1);
    EXPECT_EQ(a->getRefCount(), 1) << "no reference is added";
    EXPECT_EQ(UGuiValues::getValue("ctrl:bool:true", &ownerA), a);
    // A repeated question hands out the same pointer without a reference, so however often it was
    // asked for, the value is to be released once.
    EXPECT_EQ(a->getRefCount(), 1);

    UValue* off = UGuiValues::getValue("ctrl:bool", &ownerA);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->getValue(), 0);
    // Only "true" switches the value on here; a missing or different word leaves it at 0.
    EXPECT_EQ(UGuiValues::getValue("ctrl:bool:yes", &ownerA)->getValue(), 0);

    // The users own the "ctrl:" values; releasing one drops its entry.
    const int32 entries = UGuiValues::instance().countControllerEntries();
    a->releaseRef();
    EXPECT_EQ(UGuiValues::instance().countControllerEntries(), entries - 1);
    // With the entry gone the same descriptor builds a value anew, starting from its own default.
    UValue* fresh = UGuiValues::getValue("ctrl:bool:true", &ownerA);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getValue(), 1);
    // The "yes" value was not kept above, so it is fetched again by descriptor; that finds the
    // existing entry and adds no reference, and one release ends it.
    for (UValue* value : {fresh, b, off, UGuiValues::getValue("ctrl:bool:yes", &ownerA)})
        value->releaseRef();
}

TEST(UGuiValuesTest, DescriptorTable)
{
    // The numbers matter only where `made` is true. In "ctrl:int:x:3:9" the unreadable minimum
    // counts as 0 and the 9 is cut to the maximum 3; in "ctrl:int:-4:4:-9" the -9 is raised to -4.
    // The prefix is matched with its case and its colon.
    struct Case
    {
        const char* descriptor;
        bool made;
        int32 min;
        int32 max;
        int32 value;
    } const cases[] = {
        {"ctrl:int:0:127:64", true, 0, 127, 64},
        // setMin(10) first raises the maximum, then setMax(5) decides.
        {"ctrl:int:10:5", true, 10, 5, 5},
        {"ctrl:int", true, 0, 0, 0},
        {"ctrl:int:x:3:9", true, 0, 3, 3},
        {"ctrl:int:-4:4:-9", true, -4, 4, -4},
        {"Ctrl:int:0:1", false, 0, 0, 0},
        {"CTRL:bool", false, 0, 0, 0},
        {"glob", false, 0, 0, 0},
        {"globe:int", false, 0, 0, 0},
        {"ctrl:", false, 0, 0, 0},
        {"ctrl:float", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    int owner = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.descriptor);
        UValue* value = UGuiValues::getValue(c.descriptor, &owner);
        ASSERT_EQ(value != nullptr, c.made);
        if (!value) continue;
        EXPECT_EQ(value->getMin(), c.min);
        EXPECT_EQ(value->getMax(), c.max);
        EXPECT_EQ(value->getValue(), c.value);
        // This is the only reference, so the entry leaves the registry before the next row.
        value->releaseRef();
    }
    EXPECT_EQ(UGuiValues::getValue(nullptr, &owner), nullptr);
}

TEST(UGuiValuesTest, UnknownGlobalTypeKeepsAnEntryWithoutValue)
{
    UGuiValues& registry = UGuiValues::instance();
    // Global entries stay for the program: each run of the test asks a name
    // of its own.
    static int32 run = 0;
    const std::string descriptor = "glob:float:unknowntype" + std::to_string(run++);
    const int32 before = registry.countGlobalEntries();
    EXPECT_EQ(UGuiValues::getValue(descriptor.c_str(), nullptr), nullptr);
    // The failed request still leaves an entry, which the second request finds and answers with
    // null.
    EXPECT_EQ(registry.countGlobalEntries(), before + 1);
    EXPECT_EQ(UGuiValues::getValue(descriptor.c_str(), nullptr), nullptr);
    EXPECT_EQ(registry.countGlobalEntries(), before + 1) << "not built again";
}

TEST(UGuiValuesTest, ADestroyedControllerTakesItsEntriesAlong)
{
    // A new controller at a reused address must not inherit the old one's value.
    auto* controller = new FController;
    UValue* value = UGuiValues::getValue("ctrl:int:0:9:4", controller);
    ASSERT_NE(value, nullptr);
    value->setValue(7);
    // Makes two references, the one from creation and this one, which is why two releases follow
    // once the controller is gone.
    value->retain();
    const int32 entries = UGuiValues::instance().countControllerEntries();
    // The controller's last reference: its destruction removes the entry but takes no reference
    // from the value.
    controller->releaseRef();
    EXPECT_EQ(UGuiValues::instance().countControllerEntries(), entries - 1);
    EXPECT_EQ(value->getValue(), 7) << "its users keep the value";
    value->releaseRef();
    value->releaseRef();

    FController second;
    UValue* other = UGuiValues::getValue("ctrl:int:0:9:4", &second);
    ASSERT_NE(other, nullptr);
    // The descriptor's default 4, not the 7 set under the first controller, even if `second`
    // should get the same address.
    EXPECT_EQ(other->getValue(), 4);
    other->releaseRef();
}
