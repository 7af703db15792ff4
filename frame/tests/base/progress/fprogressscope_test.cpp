// The progress scope below the GUI: without a registered display it shows
// nothing and its end releases nothing.

#include "base/progress/fprogressscope.h"

#include "base/notify/fhostclasses.h"
#include "base/progress/iprogress.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FProgressScope, WithoutAHostDisplayItShowsNothing)
{
    const unsigned char bytes[16] = {0x19, 0x7F, 0x1B, 0x0A, 0x14, 0x44, 0x47, 0x7F,
                                     0x93, 0x65, 0xD3, 0xC6, 0xF0, 0xB5, 0xAC, 0xA2};
    EXPECT_EQ(std::memcmp(Veltraxon::IProgress::iid.toTUID(), bytes, 16), 0);
    ASSERT_EQ(FHostClasses::getInstance(Veltraxon::IProgress::iid), nullptr) << "no GUI in this program";
    FProgressScope scope(u"Working", 1);
    EXPECT_EQ(scope.getProgress(), nullptr);
}
