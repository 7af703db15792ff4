#include "base/components/fcomponentdescription.h"
#include "base/files/fnpath.h"

#include "componenttesting.h"

#include <gtest/gtest.h>

using namespace componenttesting;

namespace
{

Veltraxon::FUnknown* gSeenContext = reinterpret_cast<Veltraxon::FUnknown*>(1);
FComponentDescription* gSeenDescription = nullptr;
int gCalls = 0;

CmObject* recordingCreate(Veltraxon::FUnknown* context, FComponentDescription* description)
{
    ++gCalls;
    gSeenContext = context;
    gSeenDescription = description;
    return new Base;
}

CmObject* failingCreate(Veltraxon::FUnknown*, FComponentDescription*)
{
    ++gCalls;
    return nullptr;
}

} // namespace

TEST(FComponentDescriptionTest, OrdersByCategoryThenNameExactly)
{
    struct Case
    {
        const char* categoryA;
        const char* nameA;
        const char* categoryB;
        const char* nameB;
        int32 expected;
    };
    const Case cases[] = {
        {"C", "N", "C", "N", 0},         {"A", "b", "B", "a", -1},       {"B", "a", "A", "b", 1},
        {"C", "Zeta", "C", "alpha", -1}, {"C", "alpha", "C", "Zeta", 1}, {"c", "N", "C", "N", 1},
        {"C", "N", "C", "NN", -1},
    };
    for (const Case& c : cases)
    {
        FComponentDescription a(c.categoryA, c.nameA, nullptr, 1);
        FComponentDescription b(c.categoryB, c.nameB, nullptr, 1);
        EXPECT_EQ(a.compare(&b), c.expected)
            << c.categoryA << "/" << c.nameA << " vs " << c.categoryB << "/" << c.nameB;
    }
}

TEST(FComponentDescriptionTest, ConstructionAndClassIdentity)
{
    const char id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    FComponentDescription with("Category", "Name", nullptr, 0x7FFFFFFF, id);
    FComponentDescription without("Category", "Name", nullptr, 1);
    EXPECT_TRUE(with.getClassId() == Veltraxon::FUID(id));
    EXPECT_FALSE(without.getClassId().isValid());
    EXPECT_EQ(with.getCardinality(), 0x7FFFFFFF);
    EXPECT_STREQ(with.getCategory(), "Category");
    EXPECT_EQ(std::u16string(with.getName()), u"Name");
    EXPECT_TRUE(with.isAvailable());
    EXPECT_EQ(with.peekUniqueNumber(), -1);
    EXPECT_EQ(with.getClassFlags(), 0u);
    EXPECT_TRUE(with.getVersion().isEmpty());
    EXPECT_TRUE(with.getLocation().isEmpty());

    EXPECT_STREQ(with.className(), "FComponentDescription");
    EXPECT_TRUE(with.isA("FComponentDescription"));
    EXPECT_TRUE(with.isA("CmObject"));
    EXPECT_FALSE(with.isA("FPluginComponent"));

    with.setName("Renamed");
    EXPECT_EQ(std::u16string(with.getName()), u"Renamed");

    with.setAvailable(false);
    with.getUniqueNumber();
    auto* copy = static_cast<FComponentDescription*>(with.clone());
    EXPECT_EQ(copy->compare(&with), 0);
    EXPECT_FALSE(copy->isAvailable());
    EXPECT_EQ(copy->peekUniqueNumber(), with.peekUniqueNumber());
    EXPECT_TRUE(copy->getClassId() == with.getClassId());
    copy->release();
}

TEST(FComponentDescriptionTest, BuiltInCreationIgnoresTheWrapFlagAndPassesNoContext)
{
    FComponentDescription description("Category", "Name", recordingCreate, 1);
    for (bool wrap : {true, false})
    {
        gSeenContext = reinterpret_cast<Veltraxon::FUnknown*>(1);
        description.setAvailable(false);
        Veltraxon::FUnknown* object = description.instantiate(wrap);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(gSeenContext, nullptr);
        EXPECT_EQ(gSeenDescription, &description);
        EXPECT_TRUE(description.isAvailable());
        object->release();
    }

    Base context;
    CmObject* object = description.createInstance(&context);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(gSeenContext, &context);
    object->release();
}

TEST(FComponentDescriptionTest, NoOrFailingCreateFunctionGivesNullAndKeepsAvailability)
{
    FComponentDescription none("Category", "Name", nullptr, 1);
    none.setAvailable(false);
    EXPECT_EQ(none.createInstance(nullptr), nullptr);
    EXPECT_EQ(none.instantiate(false), nullptr);
    EXPECT_FALSE(none.isAvailable());

    FComponentDescription failing("Category", "Name", failingCreate, 1);
    failing.setAvailable(false);
    int calls = gCalls;
    EXPECT_EQ(failing.createInstance(nullptr), nullptr);
    EXPECT_EQ(gCalls, calls + 1);
    EXPECT_FALSE(failing.isAvailable());
}

TEST(FComponentDescriptionTest, UniqueNumbersFollowTheOrderOfFirstRequests)
{
    // Earlier tests in this process may have handed out numbers: the counter
    // is read first, and the numbers follow it exactly.
    const int32 before = FComponentDescription::getLastUniqueNumber();
    EXPECT_GE(before, 0);
    FComponentDescription first("Category", "First", nullptr, 1);
    FComponentDescription second("Category", "Second", nullptr, 1);
    EXPECT_EQ(first.getUniqueNumber(), before + 1);
    EXPECT_EQ(second.getUniqueNumber(), before + 2);
    EXPECT_EQ(first.getUniqueNumber(), before + 1);
    EXPECT_EQ(second.getUniqueNumber(), before + 2);
    EXPECT_EQ(FComponentDescription::getLastUniqueNumber(), before + 2);

    // A copy carries its number and takes none; a description never asked
    // stays out of the count.
    FComponentDescription never("Category", "Never", nullptr, 1);
    auto* copy = static_cast<FComponentDescription*>(first.clone());
    EXPECT_EQ(copy->getUniqueNumber(), before + 1);
    copy->release();
    EXPECT_EQ(never.peekUniqueNumber(), -1);
    EXPECT_EQ(FComponentDescription::getLastUniqueNumber(), before + 2);
    FComponentDescription third("Category", "Third", nullptr, 1);
    EXPECT_EQ(third.getUniqueNumber(), before + 3);
}

TEST(FComponentDescriptionTest, BuiltInPathIsTheSharedExecutablePath)
{
    FComponentDescription a("Category", "A", nullptr, 1);
    FComponentDescription b("Other", "B", nullptr, 1);
    const FNPath& first = a.getPath();
    Veltraxon::String firstText, secondText;
    first.getFullPath(firstText);
    const FNPath& second = b.getPath();
    EXPECT_EQ(&first, &second);
    second.getFullPath(secondText);
    EXPECT_EQ(firstText.firstDifference(secondText), -1);
    EXPECT_FALSE(second.isFolder());

    // The path names the running program.
    std::string native;
    ASSERT_TRUE(second.toNative(native));
    EXPECT_EQ(native, std::filesystem::read_symlink("/proc/self/exe").string());
    Veltraxon::String leaf(second.getName());
    EXPECT_EQ(leaf.firstDifference(Veltraxon::String(a.getFileName())), -1);
    EXPECT_EQ(std::u16string(a.getVendor()), u"Quivra");
}
