#include "base/object/cmobject.h"

#include <gtest/gtest.h>

TEST(CmObject, Placeholder)
{
    auto* o = new CmObject;
    EXPECT_EQ(o->getRefCount(), 1);
    o->releaseRef();
}
