#include "storage/files/udatapackage.h"

#include "base/convert/uconverter.h"
#include "base/convert/uobjectfilter.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/object/fclass.h"
#include "base/strings/fstring.h"

#include <gtest/gtest.h>

namespace
{

// The global converter cannot take a filter back, so the test filters stay
// registered and answer only while a test of this file runs.
bool packageFiltersActive = false;

// Paths named "convertible..." become a string of their name; a path named
// "chain" becomes a new path named "convertible", which this filter would
// convert again if it were asked.
class PackageTestFilter : public UObjectFilter
{
public:
    PackageTestFilter(const char8* target) : UObjectFilter("FPath", target) {}

    bool canConvert(CmObject* object) override
    {
        if (!packageFiltersActive) return false;
        const FString& name = static_cast<FPath*>(object)->getName();
        if (std::string(getTargetClass()) == "FPath") return name == u"chain";
        return name.length() >= 11 && name.compareAt(0, u"convertible", 11, true) == 0;
    }

    CmObject* convert(CmObject* object) override
    {
        if (!canConvert(object)) return nullptr;
        if (std::string(getTargetClass()) == "FPath")
            return new FPath(u"/packages/convertible", FPath::kFile);
        return new CmString(static_cast<FPath*>(object)->getName());
    }
};

class UDataPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered)
        {
            UConverter::instance()->addObjectFilter(new PackageTestFilter("CmString"));
            UConverter::instance()->addObjectFilter(new PackageTestFilter("FPath"));
            registered = true;
        }
        packageFiltersActive = true;
        package = new UDataPackage;
    }

    void TearDown() override
    {
        packageFiltersActive = false;
        package->releaseRef();
        for (CmObject* object : made)
            object->releaseRef();
    }

    // A new item that the fixture releases; the package takes its own reference.
    template <class T>
    T* item(T* object)
    {
        made.push_back(object);
        EXPECT_TRUE(package->add(object));
        return object;
    }
    FPath* path(const char16* leaf) { return item(new FPath(leaf, u"/packages/", FPath::kFile)); }

    UDataPackage* package = nullptr;
    std::vector<CmObject*> made;
};

TEST_F(UDataPackageTest, EmptyPackageAnswersNothing)
{
    EXPECT_EQ(package->count(), 0);
    EXPECT_EQ(package->at(0), nullptr);
    EXPECT_EQ(package->at(0, "CmObject"), nullptr);
    EXPECT_FALSE(package->canProvide(0, "CmObject"));
    EXPECT_EQ(package->getAs(0, "CmObject"), nullptr);
    EXPECT_FALSE(package->add(nullptr));
    EXPECT_EQ(package->count(), 0);
    package->resolvePaths();
    EXPECT_EQ(package->count(), 0);
}

TEST_F(UDataPackageTest, ItemsAreHeldWithAReference)
{
    auto* text = item(new CmString("text"));
    EXPECT_EQ(text->getRefCount(), 2);
    EXPECT_EQ(package->count(), 1);
    // The same object may be carried twice.
    ASSERT_TRUE(package->add(text));
    EXPECT_EQ(text->getRefCount(), 3);
    package->removeAll();
    EXPECT_EQ(package->count(), 0);
    EXPECT_EQ(text->getRefCount(), 1);

    item(new CmString("kept"));
    CmObject* copy = package->clone();
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isA("UDataPackage"));
    auto* copied = static_cast<UDataPackage*>(copy);
    EXPECT_EQ(copied->count(), 1);
    EXPECT_EQ(copied->at(0), package->at(0));
    EXPECT_EQ(package->at(0)->getRefCount(), 3);
    copy->releaseRef();
    EXPECT_EQ(package->at(0)->getRefCount(), 2);

    // Removing one item releases it and moves the later ones up.
    auto* later = item(new CmString("later"));
    CmObject* kept = package->at(0);
    EXPECT_FALSE(package->removeAt(2));
    EXPECT_FALSE(package->removeAt(-1));
    ASSERT_TRUE(package->removeAt(0));
    EXPECT_EQ(kept->getRefCount(), 1);
    ASSERT_EQ(package->count(), 1);
    EXPECT_EQ(package->at(0), later);
}

TEST_F(UDataPackageTest, AtChecksIndexAndClass)
{
    auto* text = item(new CmString("text"));
    auto* plain = path(u"plain");
    auto* native = item(new FNPath(u"/packages/native", FPath::kFile));

    struct Case
    {
        int32 index;
        const char* className;
        CmObject* expected;
    };
    const Case cases[] = {
        {0, nullptr, text},     {0, "CmObject", text}, {1, "CmObject", plain},   {2, "CmObject", native},
        {0, "CmString", text},  {0, "FPath", nullptr}, {1, "FPath", plain},      {1, "FNPath", nullptr},
        {2, "FPath", native}, // derived classes count
        {-1, nullptr, nullptr}, {3, nullptr, nullptr}, {3, "CmObject", nullptr}, {1, "NoSuchClass", nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.index) + " " + (test.className ? test.className : "(null)"));
        EXPECT_EQ(package->at(test.index, test.className), test.expected);
    }
}

TEST_F(UDataPackageTest, CanProvideAndGetAsUseTheItemOrTheConverter)
{
    auto* convertible = path(u"convertible.txt");
    auto* other = path(u"other.txt");
    auto* text = item(new CmString("text"));

    // An item of the class itself: the same object, one reference more.
    EXPECT_TRUE(package->canProvide(0, "FPath"));
    CmObject* same = package->getAs(0, "FPath");
    EXPECT_EQ(same, convertible);
    EXPECT_EQ(convertible->getRefCount(), 3);
    same->releaseRef();
    CmObject* asRoot = package->getAs(2, "CmObject");
    EXPECT_EQ(asRoot, text);
    asRoot->releaseRef();

    // Made by the converter: a new object for the caller.
    EXPECT_TRUE(package->canProvide(0, "CmString"));
    CmObject* made = package->getAs(0, "CmString");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, convertible);
    ASSERT_TRUE(made->isA("CmString"));
    EXPECT_TRUE(*static_cast<CmString*>(made) == u"convertible.txt");
    EXPECT_EQ(made->getRefCount(), 1);
    made->releaseRef();

    // Nothing can make a string of this path, nor a path of the string.
    EXPECT_FALSE(package->canProvide(1, "CmString"));
    EXPECT_EQ(package->getAs(1, "CmString"), nullptr);
    EXPECT_FALSE(package->canProvide(2, "FPath"));
    EXPECT_EQ(package->getAs(2, "FPath"), nullptr);
    EXPECT_EQ(other->getRefCount(), 2);

    // The index equal to the count, a negative one, and no class.
    EXPECT_FALSE(package->canProvide(3, "CmObject"));
    EXPECT_FALSE(package->canProvide(-1, "CmObject"));
    EXPECT_EQ(package->getAs(3, "CmObject"), nullptr);
    EXPECT_FALSE(package->canProvide(0, nullptr));
    EXPECT_EQ(package->getAs(0, nullptr), nullptr);
}

TEST_F(UDataPackageTest, ResolvePathsReplacesOnlyWhatTheConverterMakes)
{
    auto* first = path(u"convertible.wav");
    auto* second = path(u"other.wav");
    auto* text = item(new CmString("convertible"));
    auto* chain = path(u"chain");

    package->resolvePaths();
    ASSERT_EQ(package->count(), 4);

    CmObject* converted = package->at(0);
    ASSERT_NE(converted, nullptr);
    ASSERT_TRUE(converted->isA("CmString"));
    EXPECT_TRUE(*static_cast<CmString*>(converted) == u"convertible.wav");
    // The package keeps the only reference to the new object and gave its
    // reference to the path back.
    EXPECT_EQ(converted->getRefCount(), 1);
    EXPECT_EQ(first->getRefCount(), 1);

    // The path the converter makes nothing of stays, as does a non-path.
    EXPECT_EQ(package->at(1), second);
    EXPECT_EQ(second->getRefCount(), 2);
    EXPECT_EQ(package->at(2), text);

    // A path that replaced a path is not converted again in the same pass.
    CmObject* replaced = package->at(3);
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, chain);
    ASSERT_TRUE(replaced->isTypeOf("FPath"));
    EXPECT_TRUE(static_cast<FPath*>(replaced)->getName() == u"convertible");
}

TEST_F(UDataPackageTest, ClassIsRegistered)
{
    EXPECT_TRUE(package->isA("UDataPackage"));
    EXPECT_TRUE(package->isA("CmObject"));
    EXPECT_FALSE(package->isA("CmArray"));
    EXPECT_STREQ(package->className(), "UDataPackage");
    const FClass* record = FClassRegistry::instance()->find("UDataPackage");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isA("CmObject"));
}

} // namespace
