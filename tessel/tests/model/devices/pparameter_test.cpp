// Device parameters: equality by name and tag, integer access with its change
// notice, copies, and letting go of the value.

#include "model/devices/parameters/pparameter.h"

#include "devicetesting.h"

#include <gtest/gtest.h>

using DeviceTesting::ChangeRecorder;

namespace
{

// A value bound to a tag without an owner.
UIntValue* taggedValue(int32 tag)
{
    auto* value = new UIntValue(0, 127);
    value->setFormatter(nullptr, tag, false);
    return value;
}

} // namespace

TEST(PParameter, EqualityNeedsAValueAndComparesNameExactlyAndTag)
{
    UIntValue* first = taggedValue(7);
    UIntValue* second = taggedValue(7);
    UIntValue* other = taggedValue(8);

    auto* unattached = new PParameter(u"Cutoff", nullptr);
    EXPECT_FALSE(unattached->isEqual(unattached));
    EXPECT_FALSE(unattached->isEqual(nullptr));

    auto* a = new PParameter(u"Cutoff", first);
    auto* b = new PParameter(u"Cutoff", second);
    auto* lower = new PParameter(u"cutoff", second);
    auto* otherTag = new PParameter(u"Cutoff", other);
    EXPECT_TRUE(a->isEqual(a));
    EXPECT_FALSE(a->isEqual(nullptr));
    // Same name and tag, different value objects.
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_FALSE(a->isEqual(lower));
    EXPECT_FALSE(lower->isEqual(a));
    EXPECT_FALSE(a->isEqual(otherTag));
    EXPECT_FALSE(a->isEqual(first));
    // The other parameter may lack a value; this one must have one.
    EXPECT_FALSE(a->isEqual(unattached));

    for (CmObject* object :
         {static_cast<CmObject*>(unattached), static_cast<CmObject*>(a), static_cast<CmObject*>(b),
          static_cast<CmObject*>(lower), static_cast<CmObject*>(otherTag)})
        object->releaseRef();
    first->releaseRef();
    second->releaseRef();
    other->releaseRef();
}

TEST(PParameter, WithoutValueEverythingIsDefined)
{
    auto* parameter = new PParameter(u"Empty", nullptr);
    EXPECT_EQ(parameter->getTag(), -1);
    EXPECT_EQ(parameter->getIntValue(), -1);
    ChangeRecorder recorder;
    parameter->addDependent(&recorder);
    parameter->setIntValue(5);
    EXPECT_TRUE(recorder.codes.empty());
    parameter->removeDependent(&recorder);
    EXPECT_STREQ(parameter->className(), "PParameter");
    EXPECT_TRUE(parameter->isA("CmObject"));
    parameter->releaseRef();

    // Made by class name, it is the empty parameter.
    CmObject* made = FClassRegistry::instance()->createInstance("PParameter");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<PParameter*>(made)->getTag(), -1);
    made->releaseRef();
}

TEST(PParameter, SetIntValueAnnouncesEvenWhenTheValueStays)
{
    UIntValue* value = taggedValue(3);
    auto* parameter = new PParameter(u"Level", value);
    EXPECT_EQ(value->getOwner(), parameter);
    EXPECT_EQ(value->getTag(), 3);
    ChangeRecorder recorder;
    parameter->addDependent(&recorder);
    parameter->setIntValue(40);
    parameter->setIntValue(40);
    EXPECT_EQ(recorder.codes, (std::vector<int32>{1, 1}));
    EXPECT_EQ(parameter->getIntValue(), 40);
    EXPECT_EQ(value->getValue(), 40);
    parameter->removeDependent(&recorder);
    parameter->releaseRef();
    value->releaseRef();
}

TEST(PParameter, ACopyReportsTheSameTagAndValueWhileTheFirstStaysOwner)
{
    UIntValue* value = taggedValue(9);
    auto* original = new PParameter(u"Resonance", value);
    auto* copy = static_cast<PParameter*>(original->clone());
    EXPECT_EQ(copy->getTag(), 9);
    EXPECT_EQ(copy->getValueObject(), value);
    EXPECT_EQ(value->getOwner(), original);
    EXPECT_TRUE(copy->isEqual(original));
    // The copy goes first: the value keeps its owner.
    copy->releaseRef();
    EXPECT_EQ(value->getOwner(), original);
    original->releaseRef();
    value->releaseRef();
}

TEST(PParameter, AValueOutlivingItsParameterNoLongerNamesIt)
{
    // Attaching null, attaching another value and destroying the parameter
    // each free the previous value of an owner that could go away.
    UIntValue* first = taggedValue(1);
    UIntValue* second = taggedValue(2);
    auto* parameter = new PParameter(u"Drive", first);
    parameter->attachValue(second);
    EXPECT_EQ(first->getOwner(), nullptr);
    EXPECT_EQ(first->getTag(), 1);
    EXPECT_EQ(second->getOwner(), parameter);
    parameter->attachValue(nullptr);
    EXPECT_EQ(second->getOwner(), nullptr);
    EXPECT_EQ(parameter->getTag(), -1);

    parameter->attachValue(first);
    ChangeRecorder recorder;
    parameter->addDependent(&recorder);
    parameter->releaseRef();
    EXPECT_EQ(recorder.codes, (std::vector<int32>{2}));
    EXPECT_EQ(first->getOwner(), nullptr);
    // A change after the parameter went reaches nobody.
    first->setValue(90);
    EXPECT_EQ(first->getValue(), 90);

    // A value that another object took over is left alone.
    auto* keeper = new CmObject;
    auto* lender = new PParameter(u"Lender", second);
    second->setFormatter(keeper, 2, false);
    lender->releaseRef();
    EXPECT_EQ(second->getOwner(), keeper);
    keeper->releaseRef();
    first->releaseRef();
    second->releaseRef();
}
