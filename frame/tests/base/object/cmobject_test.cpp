/*
 * Checks the root object class: counting, interface queries, class names along the parent chain,
 * cloning, assignment, comparison and change hooks. Small classes declared here cover the usual
 * cases: Probe carries state and counts destructions, SubProbe has a name but no class record, and
 * Sample adds an interface beside CmObject. Heap objects end through their last release, while
 * those on the stack end with their scope.
 */
#include "base/object/cmobject.h"

#include <gtest/gtest.h>

using namespace Veltraxon;

namespace
{

int gDestroyed = 0;

class Probe : public CmObject
{
    CM_DECLARE_CLASS(Probe, CmObject)
public:
    Probe() = default;
    // The base is named explicitly; a copy constructor that leaves it out would default-construct
    // CmObject instead of copying it.
    Probe(const Probe& other) : CmObject(other), value(other.value) {}
    Probe& operator=(const Probe& other)
    {
        CmObject::operator=(other);
        value = other.value;
        return *this;
    }
    ~Probe() override { ++gDestroyed; }
    int value = 0;
};
CM_IMPLEMENT_CLASS(Probe, CmObject, 3);

class SubProbe : public Probe
{
    CM_DECLARE_CLASS_NO_RECORD(SubProbe, Probe)
};

// An interface implemented beside CmObject: the embedded part hands out its own
// pointer and forwards the root operations.
class ISample : public FUnknown
{
public:
    virtual int32 answer() = 0;
    static const FUID iid;

protected:
    // Protected and not virtual, so outside code cannot delete through an ISample pointer; the
    // object ends through release().
    ~ISample() = default;
};
QUIVRA_DEFINE_IID(ISample, "00112233445566778899AABBCCDDEEFF");

class Sample : public CmObject, public ISample
{
    CM_DECLARE_CLASS_NO_RECORD(Sample, CmObject)
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, ISample::iid))
        {
            addRef();
            *obj = static_cast<ISample*>(this);
            return kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    int32 answer() override { return 42; }
};

} // namespace

TEST(CmObject, ReferenceCountLifecycle)
{
    gDestroyed = 0;
    auto* object = new Probe;
    EXPECT_EQ(object->getRefCount(), 1);
    EXPECT_EQ(object->retain(), 2);
    EXPECT_EQ(object->releaseRef(), 1);
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(object->releaseRef(), 0);
    EXPECT_EQ(gDestroyed, 1);
}

TEST(CmObject, QueryInterfaceIdentifiers)
{
    auto* object = new CmObject;
    void* out = reinterpret_cast<void*>(1);

    // The CmObject identifier is sixteen zero bytes and adds no reference.
    const char zeros[16] = {};
    EXPECT_EQ(object->queryInterface(zeros, &out), kResultOk);
    EXPECT_EQ(out, object);
    EXPECT_EQ(object->getRefCount(), 1);

    // The cast is needed where char is signed: 0xC0 does not fit it, and a braced list rejects
    // narrowing.
    const char unknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, char(0xC0), 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_TRUE(FUnknown::iid == unknown);
    EXPECT_EQ(object->queryInterface(unknown, &out), kResultOk);
    EXPECT_EQ(out, static_cast<FUnknown*>(object));
    // Unlike the query for the zero identifier, this one added a reference, which the release
    // below returns.
    EXPECT_EQ(object->getRefCount(), 2);
    object->release();

    const char other[16] = {1};
    EXPECT_EQ(object->queryInterface(other, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->getRefCount(), 1);
    object->releaseRef();
}

TEST(CmObject, ClassIdentityIsByteExactAndFollowsParents)
{
    CmObject plain;
    SubProbe sub;
    EXPECT_TRUE(plain.isTypeOf("CmObject"));
    // isTypeOf compares the object's own class name only, while isA also accepts the names of its
    // ancestors.
    EXPECT_FALSE(sub.isTypeOf("CmObject"));
    EXPECT_TRUE(sub.isTypeOf("SubProbe"));
    EXPECT_TRUE(sub.isA("SubProbe"));
    EXPECT_TRUE(sub.isA("Probe"));
    EXPECT_TRUE(sub.isA("CmObject"));
    EXPECT_FALSE(sub.isA("cmobject"));
    EXPECT_FALSE(sub.isA(nullptr));
    EXPECT_STREQ(sub.className(), "SubProbe");
    // Without a record of its own the class answers its nearest ancestor's.
    EXPECT_EQ(sub.classInfo(), &Probe::classRecord);
    EXPECT_EQ(plain.classInfo(), &CmObject::classRecord);
}

TEST(CmObject, CloneCopiesStateWithItsOwnCount)
{
    auto* original = new Probe;
    original->value = 7;
    original->retain();
    CmObject* copy = original->clone();
    ASSERT_TRUE(copy->isTypeOf("Probe"));
    EXPECT_EQ(static_cast<Probe*>(copy)->value, 7);
    // The copy starts at 1 although the original stands at 2, hence one release for the copy and
    // two for the original.
    EXPECT_EQ(copy->getRefCount(), 1);
    copy->releaseRef();
    original->releaseRef();
    original->releaseRef();
}

TEST(CmObject, AssignmentKeepsEachCount)
{
    Probe a, b;
    a.retain();
    a.retain();
    b.value = 5;
    a = b;
    EXPECT_EQ(a.value, 5);
    EXPECT_EQ(a.getRefCount(), 3);
    EXPECT_EQ(b.getRefCount(), 1);
}

TEST(CmObject, CompareAndHashByAddress)
{
    // An array fixes the address order: objects[1] lies above objects[0], so compare gives 1 one
    // way and -1 the other.
    CmObject objects[2];
    EXPECT_EQ(objects[0].compare(&objects[0]), 0);
    EXPECT_EQ(objects[1].compare(&objects[0]), 1);
    EXPECT_EQ(objects[0].compare(&objects[1]), -1);
    EXPECT_TRUE(objects[0].isEqual(&objects[0]));
    EXPECT_FALSE(objects[0].isEqual(&objects[1]));
    EXPECT_EQ(objects[0].hash(17), objects[0].hash(17));
    EXPECT_LT(objects[0].hash(17), 17u);
    // The hash is the address shifted right by 4, modulo the table size: address 0x1050 gives
    // 0x105, which is 261, and 261 % 10 is 1.
    auto expected = static_cast<uint32>((reinterpret_cast<std::uintptr_t>(&objects[1]) >> 4) % 10);
    EXPECT_EQ(objects[1].hash(10), expected);
}

TEST(CmObject, CastFromUnknown)
{
    EXPECT_EQ(CmObject::castFromUnknown(nullptr, "CmObject"), nullptr);

    auto* sample = new Sample;
    // Casting starts from the interface part and must find the whole object; the count stays at 1,
    // so the result is borrowed.
    FUnknown* asInterface = static_cast<ISample*>(sample);
    EXPECT_EQ(CmObject::castFromUnknown(asInterface, "Sample"), sample);
    EXPECT_EQ(CmObject::castFromUnknown(asInterface, "CmObject"), sample);
    EXPECT_EQ(CmObject::castFromUnknown(asInterface, "Probe"), nullptr);
    EXPECT_EQ(sample->getRefCount(), 1);

    void* out = nullptr;
    ASSERT_EQ(sample->queryInterface(ISample::iid, &out), kResultOk);
    EXPECT_EQ(static_cast<ISample*>(out)->answer(), 42);
    EXPECT_EQ(static_cast<ISample*>(out)->release(), 1u);
    sample->releaseRef();
}

TEST(CmObject, ChangeHooksWithoutDependentsReachDidChange)
{
    struct Watcher : CmObject
    {
        int last = 0;
        int calls = 0;
        void didChange(int32 code) override
        {
            last = code;
            ++calls;
        }
    };
    Watcher w;
    w.changed(1);
    w.deferChanged(5);
    // With no dependents, both changed and deferChanged call didChange at once, so the deferred
    // code 5 is the last seen.
    EXPECT_EQ(w.calls, 2);
    EXPECT_EQ(w.last, 5);
}
