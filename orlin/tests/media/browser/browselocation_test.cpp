// A media browser location: its texts, its copies and its identity.

#include "media/browser/browselocation.h"

#include <gtest/gtest.h>

namespace
{

TEST(BrowseLocation, CopiesKeepBothTextsAndTheQualifiedIdentity)
{
    auto* location = new WzMedia::BrowseLocation(FString(u"Samples"), FString(u"/srv/samples"));
    CmObject* copy = location->clone();
    // The original's reference is given up before the copy is read, so the copy has to stand
    // without it.
    location->releaseRef();
    auto* same = static_cast<WzMedia::BrowseLocation*>(copy);
    EXPECT_STREQ(same->getName().text8(), "Samples");
    EXPECT_STREQ(same->getPath().text8(), "/srv/samples");
    // The clone starts with a single reference, which belongs to the caller and is given back at
    // the end.
    EXPECT_EQ(same->getRefCount(), 1);
    EXPECT_STREQ(copy->className(), "WzMedia::BrowseLocation");
    EXPECT_TRUE(copy->isA("WzMedia::BrowseLocation"));
    EXPECT_TRUE(copy->isA("CmObject"));
    // Unlike isA, isTypeOf does not accept a base class.
    EXPECT_FALSE(copy->isTypeOf("CmObject"));
    EXPECT_FALSE(copy->isA("BrowseLocation"));
    copy->releaseRef();
}

} // namespace
