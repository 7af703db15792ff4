// Extra values of events read from damaged data: a value that names the
// event holding it must not make the event hold itself.
#include "model/automation/mparamevent.h"
#include "model/events/mpartevent.h"
#include "model/nodes/mlistnode.h"
#include "model/tempo/mtempotrackevent.h"
#include "support/selfnamingarchive.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

constexpr uint32 kSelfId = fourCharId("Self");
constexpr uint32 kKeptId = fourCharId("Kept");

struct Holder
{
    const char* name;
    std::function<MEvent*()> make;
};

MEvent* makePartWithContent()
{
    auto* part = new MPartEvent;
    part->setLength(2.0);
    auto* node = new MListNode(u"Content");
    part->setChildNode(node);
    node->releaseRef();
    return part;
}

} // namespace

// The value is passed over (the reference back is refused), the values beside
// it are kept, and the event read is held by its reader alone.
TEST(MEventExtraValues, AValueNamingItsOwnEventIsPassedOverOnRead)
{
    const Holder holders[] = {
        {"part with content", makePartWithContent},
        {"part without content", [] { return static_cast<MEvent*>(new MPartEvent); }},
        {"parameter point", [] { return static_cast<MEvent*>(new MParamEvent(1.0, 0.5f)); }},
        {"tempo track", [] { return static_cast<MEvent*>(new MTempoTrackEvent(120.0f)); }},
        {"signature track", [] { return static_cast<MEvent*>(new MSignatureTrackEvent(3, 4)); }},
    };
    for (const Holder& holder : holders)
    {
        SCOPED_TRACE(holder.name);
        SelfNaming::expectSelfValuePassedOver(holder.make(), kSelfId, kKeptId);
    }
}
