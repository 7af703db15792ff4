#include "gui/menus/umenu.h"
#include "base/notify/fhostclasses.h"
#include "gui/values/umenuvalue.h"
#include "gui/windows/udesktop.h"

#include <gtest/gtest.h>

namespace
{

using Veltraxon::FUID;
using Veltraxon::FUnknown;

const FUID kNativePath = FUID::fromHex("ABB7F02DFB4C40CC818F7450366BE173");
const FUID kDesktop = FUID::fromHex("207C074C532441C38979A6F76DA5024D");
const FUID kMenuValue = FUID::fromHex("712A8053D7334FEEB1A35CBDC17D0532");
const FUID kAddressLookup = FUID::fromHex("BF9D436FF792463589ED1234829B3E9F");

// The references an interface pointer's object holds, read without changing them.
uint32 references(FUnknown* object)
{
    const uint32 count = object->addRef() - 1;
    object->release();
    return count;
}

class HostClassesTest : public testing::Test
{
protected:
    // Start-up runs the registrations once; later calls find nothing to run.
    void SetUp() override { FHostClasses::runRegistrars(); }
};

TEST_F(HostClassesTest, EveryRequestMakesANewObjectWithOneReference)
{
    for (const FUID* identifier : {&kNativePath, &kMenuValue, &kAddressLookup})
    {
        FUnknown* first = FHostClasses::getInstance(*identifier);
        FUnknown* second = FHostClasses::getInstance(*identifier);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        EXPECT_EQ(references(first), 1u);
        EXPECT_EQ(references(second), 1u);
        first->release();
        second->release();
    }
}

TEST_F(HostClassesTest, TheDesktopIsAnsweredOnlyWhileItExistsAndKeepsItsCount)
{
    EXPECT_EQ(UDesktop::getDesktop(), nullptr);
    EXPECT_EQ(FHostClasses::getInstance(kDesktop), nullptr);

    auto* desktop = new UDesktop;
    EXPECT_EQ(UDesktop::getDesktop(), desktop);
    FUnknown* first = FHostClasses::getInstance(kDesktop);
    FUnknown* second = FHostClasses::getInstance(kDesktop);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(desktop->getRefCount(), 1);
    EXPECT_EQ(first, static_cast<Veltraxon::IDesktop2*>(desktop));

    // Its own interface through queryInterface adds a reference, as usual.
    void* asked = nullptr;
    ASSERT_EQ(desktop->queryInterface(Veltraxon::IDesktop2::iid, &asked), Veltraxon::kResultOk);
    EXPECT_EQ(asked, first);
    EXPECT_EQ(desktop->getRefCount(), 2);
    desktop->release();
    // The first version's identifier is answered with the same face.
    asked = nullptr;
    ASSERT_EQ(desktop->queryInterface(Veltraxon::IDesktop::iid, &asked), Veltraxon::kResultOk);
    EXPECT_EQ(asked, first);
    EXPECT_EQ(desktop->getRefCount(), 2);
    desktop->release();

    desktop->releaseRef();
    EXPECT_EQ(UDesktop::getDesktop(), nullptr);
    EXPECT_EQ(FHostClasses::getInstance(kDesktop), nullptr);
}

TEST_F(HostClassesTest, AMenuValueComesWithAnEmptyMenuOfItsOwn)
{
    FUnknown* answer = FHostClasses::getInstance(kMenuValue);
    ASSERT_NE(answer, nullptr);
    // The answer is the value's plug-in face; the object behind it is asked for.
    void* object = nullptr;
    ASSERT_EQ(answer->queryInterface(CmObject::iid, &object), Veltraxon::kResultOk);
    auto* value = dynamic_cast<UMenuValue*>(static_cast<CmObject*>(object));
    ASSERT_NE(value, nullptr);
    ASSERT_NE(value->getMenu(), nullptr);
    EXPECT_EQ(value->getMenu()->getItemCount(), 0);
    // The value does not answer the identifier it was registered under.
    void* asked = nullptr;
    EXPECT_NE(value->queryInterface(kMenuValue, &asked), Veltraxon::kResultOk);
    answer->release();
}

} // namespace
