#include "audio/events/pmediadescriptor.h"

#include "../../model/support/selfnamingarchive.h"

#include <gtest/gtest.h>

// Damaged data whose named value names the descriptor itself: the value is
// passed over, and the descriptor read is not kept alive by itself.
TEST(PMediaDescriptor, AValueNamingTheDescriptorItselfIsPassedOverOnRead)
{
    SelfNaming::expectSelfValuePassedOver(new PMediaDescriptor(u"Take"), "Self", "Kept");
}
