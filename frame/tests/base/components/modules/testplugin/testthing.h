#pragma once
// What the test plug-in's objects offer the tests besides the root interface.

#include "base/object/funknown.h"

class ITestThing : public Veltraxon::FUnknown
{
public:
    // Objects of the module alive now.
    virtual int32 liveObjects() = 0;
    // Whether the module's factory was handed a host context.
    virtual bool hasHostContext() = 0;
    // The class index the object was made for.
    virtual int32 classIndex() = 0;

    // The identifier, also compiled into the module (which links nothing of
    // the framework).
    static constexpr char kIid[17] = "QuivraTestThing1";

protected:
    ~ITestThing() = default;
};
