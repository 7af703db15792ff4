/*
 * Checks the process-wide registry that answers interface identifiers with objects from getter
 * functions, wraps objects by class name and runs queued registrar functions. The getters answer
 * static objects or null, and the registrars append to a shared vector, so the tests can see which
 * function ran and in what order. Registrations made here are not taken back, so the tests keep
 * apart by using separate identifiers and class names. The framework's own registrars go through
 * the same queue and must run before a test discards it.
 */
#include "base/notify/fhostclasses.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Veltraxon;

namespace
{

// An interface object with a plain reference count.
class Thing : public FUnknown
{
public:
    explicit Thing(int tag) : tag(tag) {}
    tresult queryInterface(const TUID queried, void** obj) override
    {
        if (iidEqual(queried, FUnknown::iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++refs; }
    uint32 release() override { return --refs; }
    int tag;
    uint32 refs = 1;
};

Thing gFirst(1);
Thing gSecond(2);

FUnknown* firstGetter()
{
    return &gFirst;
}
FUnknown* secondGetter()
{
    return &gSecond;
}
FUnknown* nullGetter()
{
    return nullptr;
}

// kUnknownId must not be registered anywhere in this process, because two tests expect a lookup of
// it to fail.
constinit const FUID kUnknownId = FUID::fromHex("0102030405060708090A0B0C0D0E0F10");
constinit const FUID kTwiceId = FUID::fromHex("A1B2C3D4E5F60718293A4B5C6D7E8F90");
constinit const FUID kNullId = FUID::fromHex("11111111222222223333333344444444");
constinit const FUID kEmbeddedId = FUID::fromHex("55555555666666667777777788888888");

TEST(FHostClasses, UnknownIdentifierAnswersNull)
{
    EXPECT_EQ(FHostClasses::getInstance(kUnknownId), nullptr);
}

TEST(FHostClasses, FirstRegistrationOfAnIdentifierWins)
{
    EXPECT_TRUE(FHostClasses::registerClass(kTwiceId, firstGetter));
    EXPECT_TRUE(FHostClasses::registerClass(kTwiceId, secondGetter))
        << "the entry is added, behind the first";
    EXPECT_FALSE(FHostClasses::registerClass(nullptr, firstGetter)) << "no identifier, no entry";
    EXPECT_EQ(FHostClasses::getInstance(kTwiceId), &gFirst);
    EXPECT_EQ(FHostClasses::getInstance(kTwiceId), &gFirst);
}

TEST(FHostClasses, GetterMayAnswerNull)
{
    // The entry exists but its getter answers null, so the caller gets the same result as for an
    // identifier without an entry.
    FHostClasses::registerClass(kNullId, nullGetter);
    EXPECT_EQ(FHostClasses::getInstance(kNullId), nullptr);
}

// A plug-in host object that embeds the host-classes part.
class Host : public CmObject, public FHostClasses
{
public:
    // The cast picks the IHostClasses part before the pointer becomes void*, because the caller
    // casts it straight back to IHostClasses* and no adjustment can happen by then.
    tresult queryInterface(const TUID queried, void** obj) override
    {
        if (iidEqual(queried, IHostClasses::iid))
        {
            addRef();
            *obj = static_cast<IHostClasses*>(this);
            return kResultOk;
        }
        return CmObject::queryInterface(queried, obj);
    }
    // Both bases bring counting functions; these overrides send calls through either base to
    // CmObject's one count.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
};

TEST(FHostClasses, EmbeddedPartAnswersCreateInstance)
{
    FHostClasses::registerClass(kEmbeddedId, secondGetter);
    auto* host = new Host;
    void* answer = nullptr;
    ASSERT_EQ(host->queryInterface(IHostClasses::iid, &answer), kResultOk);
    auto* hostClasses = static_cast<IHostClasses*>(answer);

    // A non-null start value shows that createInstance writes the pointer in both outcomes, the
    // object on success and null on failure.
    void* made = &answer;
    EXPECT_EQ(hostClasses->createInstance(kEmbeddedId, &made), kResultOk);
    EXPECT_EQ(made, &gSecond);
    made = &answer;
    EXPECT_EQ(hostClasses->createInstance(kUnknownId, &made), kResultFalse);
    EXPECT_EQ(made, nullptr);

    // One release for the reference queryInterface added, then one for the reference from new.
    hostClasses->release();
    host->release();
}

TEST(FHostClasses, InterfaceIdentifierBytes)
{
    const unsigned char expected[16] = {0xEE, 0xC8, 0x96, 0x83, 0x80, 0xDB, 0x43, 0x36,
                                        0x91, 0x77, 0x27, 0x3E, 0x13, 0x8A, 0x76, 0x3B};
    EXPECT_TRUE(iidEqual(IHostClasses::iid, expected));
}

std::vector<int> gRan;
void registrarOne()
{
    gRan.push_back(1);
}
void registrarTwo()
{
    gRan.push_back(2);
}
void registrarThree()
{
    gRan.push_back(3);
}

TEST(FHostClasses, RegistrarsRunOnceInOrder)
{
    gRan.clear();
    FHostClasses::addRegistrar(registrarTwo);
    FHostClasses::addRegistrar(registrarOne);
    FHostClasses::addRegistrar(registrarTwo);
    // registrarTwo was queued twice and runs twice: entries are kept in order and not merged.
    FHostClasses::runRegistrars();
    EXPECT_EQ(gRan, (std::vector<int>{2, 1, 2}));
    // The first run used up the queue, so the second appends nothing.
    FHostClasses::runRegistrars();
    EXPECT_EQ(gRan, (std::vector<int>{2, 1, 2}));
}

TEST(FHostClasses, DiscardedRegistrarsNeverRun)
{
    // The framework's own registrars run first: discarding them would leave
    // their host classes missing for every later test of the process.
    FHostClasses::runRegistrars();
    gRan.clear();
    FHostClasses::addRegistrar(registrarThree);
    FHostClasses::discardRegistrars();
    FHostClasses::runRegistrars();
    EXPECT_TRUE(gRan.empty());
    // A list is made again after a discard.
    FHostClasses::addRegistrar(registrarOne);
    FHostClasses::runRegistrars();
    EXPECT_EQ(gRan, (std::vector<int>{1}));
}

TEST(FHostClassEntry, EqualByIdentifierBytesOnly)
{
    FHostClassEntry a(kTwiceId, firstGetter);
    FHostClassEntry b(kTwiceId, secondGetter);
    FHostClassEntry c(kNullId, firstGetter);
    CmObject plain;
    // a and b differ only in getter, a and c only in identifier, so the identifier alone decides.
    // An object of another class and null compare unequal.
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_TRUE(b.isEqual(&a));
    EXPECT_FALSE(a.isEqual(&c));
    EXPECT_FALSE(a.isEqual(&plain));
    EXPECT_FALSE(a.isEqual(nullptr));
    EXPECT_TRUE(a.isEqual(&a));
}

class HostWrapBase : public CmObject
{
    CM_DECLARE_CLASS(HostWrapBase, CmObject)
};
CM_IMPLEMENT_CLASS(HostWrapBase, CmObject, 1);

class HostWrapDerived : public HostWrapBase
{
    CM_DECLARE_CLASS(HostWrapDerived, HostWrapBase)
};
CM_IMPLEMENT_CLASS(HostWrapDerived, HostWrapBase, 1);

class HostWrapOther : public CmObject
{
    CM_DECLARE_CLASS(HostWrapOther, CmObject)
};
CM_IMPLEMENT_CLASS(HostWrapOther, CmObject, 1);

CmObject* gWrapped = nullptr;
FUnknown* wrapBase(CmObject* object)
{
    gWrapped = object;
    return &gFirst;
}

TEST(FHostClasses, WrapObjectUsesNearestClassWithAWrapper)
{
    HostWrapOther other;
    EXPECT_EQ(FHostClasses::wrapObject(&other), nullptr);

    FHostClasses::registerWrapper("HostWrapBase", wrapBase);
    HostWrapDerived derived;
    gWrapped = nullptr;
    // HostWrapDerived has no wrapper, so the lookup climbs to HostWrapBase, yet the wrapper
    // receives the derived object itself.
    EXPECT_EQ(FHostClasses::wrapObject(&derived), &gFirst);
    EXPECT_EQ(gWrapped, &derived);

    // A wrapper registered for a sibling class does not apply here: HostWrapOther shares only
    // CmObject with HostWrapBase.
    EXPECT_EQ(FHostClasses::wrapObject(&other), nullptr);
    EXPECT_EQ(FHostClasses::wrapObject(nullptr), nullptr);
}

} // namespace
