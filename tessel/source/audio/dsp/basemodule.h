#pragma once
// BaseModule: the common head of the objects of the inner-loop routine
// families (sample conversion and its kin). The generic classes are built in;
// an optional processor-specific module may supply an object of the same
// interface. Since such a module implements the interfaces in a library of
// its own, the position of every operation in the method table is part of
// the interface: these three come first, the family's routines after them.
// Module objects are not reference counted: whoever holds one releases it.

#include "base/object/ftypes.h"

class BaseModule
{
public:
    // 0: destroys the object.
    virtual void release() = 0;
    // 1: what kind of code the object runs, 0 for the generic classes.
    virtual int32 getOptimisation() = 0;
    // 2: 0 in every implementation.
    virtual int32 getReserved() = 0;

protected:
    ~BaseModule() = default;
};
