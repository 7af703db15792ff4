/*
 * Provides components whose creation, initialization, termination and destruction a test can
 * follow by numbers. registerService puts one of the create functions into the FComponentRegistry
 * instance under a fresh id, and the objects made that way report to the shared counters. The
 * create functions differ in what comes back: a service with chosen answers, a plain object, or
 * null.
 */
#pragma once
// Test services: components that answer the plug-in base interface and count
// what is done to them.

#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/services/ipluginbase.h"

#include <string>
#include <unistd.h>

namespace servicetesting
{

struct Counters
{
    int created = 0;
    int initialized = 0;
    int terminated = 0;
    int destroyed = 0;
    // Kept for comparison, without a reference of its own, so the context may be gone when a test
    // looks.
    Veltraxon::FUnknown* lastContext = nullptr;
};

// One set for the whole program; nothing here resets it, so a test has to assign Counters{} or
// compare with earlier numbers.
inline Counters counters;

class TestService : public CmObject, public Veltraxon::IPluginBase
{
public:
    TestService(Veltraxon::tresult initResult, Veltraxon::tresult terminateResult)
        : initResult(initResult), terminateResult(terminateResult)
    {
        ++counters.created;
    }
    ~TestService() override { ++counters.destroyed; }

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::IPluginBase::iid))
        {
            addRef();
            *obj = static_cast<Veltraxon::IPluginBase*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Reached through either base, the call moves the one count that CmObject keeps.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    Veltraxon::tresult initialize(Veltraxon::FUnknown* context) override
    {
        // Counted before answering, so a refused initialize counts too.
        ++counters.initialized;
        counters.lastContext = context;
        return initResult;
    }
    Veltraxon::tresult terminate() override
    {
        ++counters.terminated;
        return terminateResult;
    }

    Veltraxon::tresult initResult;
    Veltraxon::tresult terminateResult;
};

inline CmObject* createService(Veltraxon::FUnknown*, FComponentDescription*)
{
    return new TestService(Veltraxon::kResultOk, Veltraxon::kResultOk);
}
inline CmObject* createFailingService(Veltraxon::FUnknown*, FComponentDescription*)
{
    return new TestService(Veltraxon::kResultFalse, Veltraxon::kResultOk);
}
// Refuses to terminate.
inline CmObject* createStubbornService(Veltraxon::FUnknown*, FComponentDescription*)
{
    return new TestService(Veltraxon::kResultOk, Veltraxon::kResultFalse);
}
// Made, but no service.
inline CmObject* createPlainObject(Veltraxon::FUnknown*, FComponentDescription*)
{
    // Counts the call; the result is a bare CmObject, so destroyed does not go up when it dies.
    ++counters.created;
    return new CmObject;
}
inline CmObject* createNothing(Veltraxon::FUnknown*, FComponentDescription*)
{
    ++counters.created;
    return nullptr;
}

// Categories and names that no other test uses: the registry lives for the
// whole test program.
inline std::string uniqueName(const char* stem)
{
    // The process id keeps test programs running side by side apart: "Cat" in process 4711 gives
    // "Cat 4711-1", and the next call with any stem ends in 2.
    static int counter = 0;
    return std::string(stem) + " " + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// A fresh class id for each registration.
inline Veltraxon::FUID uniqueId()
{
    static uint32 counter = 0;
    return Veltraxon::FUID(0x5E4F1CE5, static_cast<uint32>(getpid()), 0x7E57, ++counter);
}

// Registers a component and answers its description.
inline FComponentDescription* registerService(const std::string& category, const char* name,
                                              ComponentCreateFunction create)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    Veltraxon::FUID id = uniqueId();
    // Null means that the registry refused; the id is used up even so.
    if (!registry->registerComponent(category.c_str(), name, 1, create, id.toTUID())) return nullptr;
    return registry->findById(id);
}

} // namespace servicetesting
