// MIDI events and parts read from damaged data: an extra value that names the
// event holding it must not make the event hold itself.
#include "midiparttesting.h"

#include "midi/model/mmidievent.h"
#include "midi/model/mmidipart.h"
#include "midi/model/mmidipartevent.h"

#include "../../model/support/selfnamingarchive.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

constexpr uint32 kSelfId = fourCharId("Self");
constexpr uint32 kKeptId = fourCharId("Kept");

MEvent* makePartWithNote()
{
    auto* event = new MMidiPartEvent;
    event->setLength(4.0);
    auto* part = new MMidiPart;
    auto* note = new MMidiNote(60, 100);
    note->setLength(1.0);
    EXPECT_TRUE(MidiPartTesting::insert(part, note));
    event->setChildNode(part);
    part->releaseRef();
    return event;
}

} // namespace

TEST(MMidiEventExtraValues, AValueNamingItsOwnEventIsPassedOverOnRead)
{
    const struct
    {
        const char* name;
        std::function<MEvent*()> make;
    } holders[] = {
        {"part with a note", makePartWithNote},
        {"empty part", [] { return static_cast<MEvent*>(new MMidiPartEvent); }},
        {"note", [] { return static_cast<MEvent*>(new MMidiNote(64, 90)); }},
    };
    for (const auto& holder : holders)
    {
        SCOPED_TRACE(holder.name);
        SelfNaming::expectSelfValuePassedOver(holder.make(), kSelfId, kKeptId);
    }
}
