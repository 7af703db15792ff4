#include "base/values/fattributelistimp.h"

#include "base/containers/cmorderedarray.h"
#include "base/memory/buffer.h"
#include "base/notify/fhostclasses.h"
#include "base/object/cmuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

using namespace Veltraxon;

namespace
{

static_assert(std::is_abstract_v<IAttributeList> && sizeof(IAttributeList) == sizeof(void*),
              "interfaces hold no data");
static_assert(std::is_abstract_v<IAttributeList2> && sizeof(IAttributeList2) == sizeof(void*),
              "interfaces hold no data");

// Records the calls another list receives.
class RecordingList : public IAttributeList
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    bool setInt(const char8* key, int64 value) override
    {
        calls.push_back(std::string("setInt ") + key + " " + std::to_string(value));
        return true;
    }
    int64 getInt(const char8*) override { return 0; }
    bool getInt(const char8*, int64&) override { return false; }
    bool setFloat(const char8* key, double value) override
    {
        calls.push_back(std::string("setFloat ") + key + " " + std::to_string(value));
        return true;
    }
    double getFloat(const char8*) override { return 0; }
    bool getFloat(const char8*, double&) override { return false; }
    bool setString(const char8* key, const char16* text) override
    {
        std::string narrow;
        for (const char16* c = text; c && *c; ++c)
            narrow.push_back(static_cast<char>(*c));
        calls.push_back(std::string("setString ") + key + " " + narrow);
        return true;
    }
    const char16* getString(const char8*) override { return nullptr; }
    bool hasAttribute(const char8*) override { return false; }
    bool removeAttribute(const char8*) override { return false; }
    bool isEmpty() override { return true; }
    int32 copyTo(IAttributeList*) override { return 0; }

    std::vector<std::string> calls;
};

// A plug-in object with its own count.
class Foreign : public FUnknown
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++count); }
    uint32 release() override
    {
        if (--count == 0)
        {
            delete this;
            return 0;
        }
        return static_cast<uint32>(count);
    }
    int32 count = 1;

private:
    virtual ~Foreign() = default;
};

} // namespace

TEST(FAttributeListImp, AnswersBothIdentifiersWithItsInterfacePart)
{
    auto* list = new FAttributeListImp;
    for (const FUID* iid : {&IAttributeList::iid, &IAttributeList2::iid})
    {
        void* answer = nullptr;
        ASSERT_EQ(list->queryInterface(*iid, &answer), kResultOk);
        EXPECT_EQ(answer, static_cast<IAttributeList2*>(list));
        EXPECT_EQ(list->getRefCount(), 2);
        list->release();
    }
    void* answer = nullptr;
    EXPECT_EQ(list->queryInterface(CmObject::iid, &answer), kResultOk);
    EXPECT_EQ(answer, static_cast<CmObject*>(list));
    EXPECT_EQ(list->queryInterface(IStorable::iid, &answer), kNoInterface);
    EXPECT_EQ(CmObject::castFromUnknown(static_cast<IAttributeList2*>(list), "FAttributeListImp"), list);

    // Through the interface the count is the object's own.
    IAttributeList2* part = list;
    EXPECT_EQ(part->addRef(), 2u);
    EXPECT_EQ(part->release(), 1u);
    list->release();
}

TEST(FAttributeListImp, HostClassesMakeFreshEmptyLists)
{
    FHostClasses::runRegistrars();
    for (const FUID* iid : {&IAttributeList::iid, &IAttributeList2::iid})
    {
        FUnknown* made = FHostClasses::getInstance(*iid);
        ASSERT_NE(made, nullptr);
        auto* list = static_cast<FAttributeListImp*>(CmObject::castFromUnknown(made, "FAttributeListImp"));
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isEmpty());
        EXPECT_EQ(list->getRefCount(), 1);
        FUnknown* another = FHostClasses::getInstance(*iid);
        EXPECT_NE(another, made);
        another->release();
        made->release();
    }
}

TEST(FAttributeListImp, NumbersAndTextThroughTheInterface)
{
    auto* object = new FAttributeListImp;
    IAttributeList2* list = object;
    EXPECT_TRUE(list->isEmpty());
    EXPECT_TRUE(list->setInt("i", 12));
    EXPECT_EQ(list->getInt("i"), 12);
    EXPECT_EQ(list->getFloat("i"), 0.0);

    EXPECT_TRUE(list->setString("s", u"7"));
    EXPECT_EQ(list->getInt("s"), 7);
    EXPECT_EQ(list->getFloat("s"), 7.0);
    EXPECT_EQ(std::u16string(list->getString("s")), u"7");

    EXPECT_TRUE(list->setFloat("f", 0.25));
    double number = 9;
    EXPECT_TRUE(list->getFloat("f", number));
    EXPECT_EQ(number, 0.25);
    int64 integer = 9;
    EXPECT_TRUE(list->getInt("f", integer));
    EXPECT_EQ(integer, 0);

    // Absent keys: zero, null, and out values untouched.
    integer = 5;
    number = 5;
    EXPECT_FALSE(list->getInt("none", integer));
    EXPECT_FALSE(list->getFloat("none", number));
    EXPECT_EQ(integer, 5);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(list->getInt("none"), 0);
    EXPECT_EQ(list->getFloat("none"), 0.0);
    EXPECT_EQ(list->getString("none"), nullptr);

    EXPECT_FALSE(list->isEmpty());
    EXPECT_TRUE(list->hasAttribute("s"));
    EXPECT_FALSE(list->hasAttribute("S"));
    EXPECT_TRUE(list->removeAttribute("s"));
    EXPECT_FALSE(list->removeAttribute("s"));
    EXPECT_FALSE(list->hasAttribute("s"));
    list->removeAttribute("i");
    list->removeAttribute("f");
    EXPECT_TRUE(list->isEmpty());
    object->release();
}

TEST(FAttributeListImp, CopyToPassesNumbersAndTextAndCountsEverything)
{
    FAttributeListImp list;
    list.setInt("count", 3);
    list.setString("name", u"Bass");
    auto* object = new CmUID(1, 2, 3, 4);
    list.setObject("object", object);

    RecordingList other;
    EXPECT_EQ(list.copyTo(&other), 3);
    const std::vector<std::string> expected = {"setInt count 3", "setString name Bass"};
    EXPECT_EQ(other.calls, expected);

    RecordingList floats;
    FAttributeListImp second;
    second.setFloat("gain", 0.5);
    EXPECT_EQ(second.copyTo(&floats), 1);
    ASSERT_EQ(floats.calls.size(), 1u);
    EXPECT_EQ(floats.calls[0].rfind("setFloat gain 0.5", 0), 0u);

    // Copying from an empty list makes its array and copies nothing.
    FAttributeListImp empty;
    RecordingList none;
    EXPECT_EQ(empty.copyTo(&none), 0);
    EXPECT_TRUE(none.calls.empty());
    EXPECT_NE(empty.getHolder().getArray(), nullptr);
    object->release();
}

TEST(FAttributeListImp, BinaryBlocksAreCopiedIntoBuffers)
{
    FAttributeListImp list;
    const uint8 bytes[] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(list.setBinary("b", bytes, 0));
    EXPECT_FALSE(list.setBinary("b", nullptr, 5));
    EXPECT_FALSE(list.setBinary(nullptr, bytes, 5));
    EXPECT_FALSE(list.hasAttribute("b"));

    EXPECT_TRUE(list.setBinary("b", bytes, sizeof bytes));
    const void* data = nullptr;
    uint32 size = 0;
    ASSERT_TRUE(list.getBinary("b", &data, &size));
    ASSERT_EQ(size, 5u);
    EXPECT_NE(data, bytes);
    EXPECT_EQ(std::memcmp(data, bytes, 5), 0);
    EXPECT_EQ(list.getHolder().find("b")->getFlags(), FAttributeValue::kObject | FAttributeValue::kOwned);

    EXPECT_EQ(list.getBinaryData("b", 5), data);
    EXPECT_EQ(list.getBinaryData("b", 6), nullptr);
    EXPECT_FALSE(list.getBinary("b", nullptr, &size));
    EXPECT_FALSE(list.getBinary("none", &data, &size));

    // A key holding something else has no binary block.
    list.setInt("n", 1);
    EXPECT_FALSE(list.getBinary("n", &data, &size));
    EXPECT_EQ(list.getBinaryData("n", 0), nullptr);

    // Replacing a block frees the old one.
    const uint8 other[] = {9};
    EXPECT_TRUE(list.setBinary("b", other, 1));
    ASSERT_TRUE(list.getBinary("b", &data, &size));
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(*static_cast<const uint8*>(data), 9);
}

TEST(FAttributeListImp, FrameworkObjectsAreReferredToAndNeverReleased)
{
    auto* object = new CmUID(3, 3, 3, 3);
    {
        FAttributeListImp list;
        EXPECT_TRUE(list.setObject("o", object));
        EXPECT_EQ(object->getRefCount(), 1);
        EXPECT_EQ(list.getHolder().find("o")->getFlags(), FAttributeValue::kObject);
        EXPECT_EQ(list.getObject("o"), static_cast<FUnknown*>(object));
        EXPECT_TRUE(list.setObject("o", nullptr));
        EXPECT_FALSE(list.hasAttribute("o"));
        list.setObject("p", object);
    }
    EXPECT_EQ(object->getRefCount(), 1);
    object->release();
}

TEST(FAttributeListImp, ForeignObjectsHandTheirReferenceToTheList)
{
    auto* foreign = new Foreign;
    {
        FAttributeListImp list;
        foreign->addRef(); // the reference handed to the list
        EXPECT_TRUE(list.setObject("f", foreign));
        EXPECT_EQ(foreign->count, 2);
        FStringIDAttribute* entry = list.getHolder().find("f");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getFlags(), FAttributeValue::kObject | FAttributeValue::kOwned);
        ASSERT_TRUE(entry->getObject()->isA("CmDelegatingUnknown"));
        EXPECT_EQ(static_cast<CmDelegatingUnknown*>(entry->getObject())->getDelegate(), foreign);
        EXPECT_EQ(list.getObject("f"), static_cast<FUnknown*>(entry->getObject()));
    }
    EXPECT_EQ(foreign->count, 1);
    foreign->release();
}

TEST(FAttributeListImp, NullObjectForAnAbsentKeyAnswersTrue)
{
    FAttributeListImp list;
    EXPECT_TRUE(list.setObject("none", nullptr));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.getObject("none"), nullptr);
}

TEST(FAttributeListImp, ABorrowedHolderStaysTheCallers)
{
    FAttributeListImp::Holder holder;
    auto* list = new FAttributeListImp(&holder);
    list->setInt("kept", 4);
    list->release();
    ASSERT_NE(holder.find("kept"), nullptr);
    EXPECT_EQ(holder.find("kept")->getInt(), 4);
}
