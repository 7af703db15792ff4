#pragma once
// The class identity of a remote class whose copies would share what it owns
// (tables, banks, bindings): it has a record and is made by name, but its
// clone answers none.

#include "base/object/cmobject.h"

#define REMOTE_DECLARE_CLASS_NO_CLONE(Class, Parent)                                                          \
    CM_DECLARE_CLASS_IDENTITY(Class, Parent)                                                                 \
    FClass* classInfo() const override                                                                       \
    {                                                                                                        \
        return &Class::classRecord;                                                                          \
    }                                                                                                        \
    static FClass classRecord;                                                                               \
    CmObject* clone() const override                                                                         \
    {                                                                                                        \
        return nullptr;                                                                                      \
    }
