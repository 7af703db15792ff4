// The clean-up operations of MMidiPartEvent: values that repeat what their
// channel holds, thinning of dense controller and pitch-bend data, reset
// events at the end of a recorded part, and normalising before a part is
// written as a MIDI loop.

#include "base/containers/cmlinkedlist.h"
#include "base/values/uvalue.h"
#include "midi/commands/mmidicommands.h"
#include "midi/effects/base/pmidichasestate.h"
#include "midi/filters/mmidieventfilters.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"
#include "midi/setup/pmidisetup.h"
#include "model/access/maccessor.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/devices/events/peventqueue.h"
#include "model/nodes/mdatanode.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// The engine event a channel state is given for a part event.
PMidiEvent engineEventOf(MMidiEvent& event)
{
    // System messages, 0xF0 and up, have no channel, so their status goes through whole. Below
    // that the low four bits come from the event's channel: status 0xB0 on channel 2 becomes 0xB2.
    const int32 kind = event.getStatus();
    const int32 status = kind < 0xF0 ? (kind & 0xF0) | (event.getChannel() & 15) : kind;
    return PMidiEvent(static_cast<uint8>(status), static_cast<uint8>(event.getData1()),
                      static_cast<uint8>(event.getData2()));
}

MMidiEvent* asMidiEvent(MEvent* event)
{
    return event && event->isMidiEvent() && event->isA("MMidiEvent") ? static_cast<MMidiEvent*>(event)
                                                                     : nullptr;
}

constexpr int32 kController = 0xB0;
constexpr int32 kPitchBend = 0xE0;
constexpr int32 kChannelPressure = 0xD0;
constexpr int32 kPolyPressure = 0xA0;
constexpr int32 kSustain = 64;

} // namespace

// Records the content in order into a fresh chase state and lets that state write the resets it
// finds necessary into a queue. No event is tested against offset or length. The result is the
// state's answer, not the number of events appended.
bool MMidiPartEvent::collectResetEvents(CmLinkedList& list)
{
    PMidiChaseState state;
    if (MAccessor* accessor = createChildAccessor(MAccessor::kRead))
    {
        while (MEvent* event = accessor->next())
            if (MMidiEvent* midi = asMidiEvent(event)) state.record(engineEventOf(*midi), false);
        accessor->release();
    }
    PEventQueue queue;
    const bool made = state.resetControllers(queue, 0.0);
    for (auto* link = static_cast<CmIDLink*>(queue.at(0)); link; link = link->getNext())
    {
        MMidiEvent* reset = MMidiEvent::createFromEngineEvent(*static_cast<PMidiEvent*>(link));
        if (!reset) continue;
        reset->setStart(0.0);
        list.add(reset);
        // With ownership 2 the reference from creation is given up once the list has the event;
        // otherwise it stays with the entry.
        if (list.ownership == 2) reset->releaseRef();
    }
    return made;
}

// Walks the content once while a chase state follows along. An event that the state matches goes;
// any other is recorded and becomes the value to compare with. Volume values 100, 100, 90, 100 on
// one channel leave 100, 90, 100. The result is true even without content.
bool MMidiPartEvent::removeRedundantEvents(MMacroCommand* macro, bool perform)
{
    MDataNode* node = getChildNode();
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
    if (!accessor) return true;
    PMidiChaseState state;
    while (MEvent* event = accessor->next())
    {
        MMidiEvent* midi = asMidiEvent(event);
        if (!midi) continue;
        const PMidiEvent engine = engineEventOf(*midi);
        if (!state.matches(engine))
        {
            state.record(engine, false);
            continue;
        }
        // The walk already stands on the next event, so taking this one out
        // leaves it in place.
        if (macro)
        {
            auto* command = new MRemoveCommand(event, node);
            if (perform) MCommand::perform(command);
            macro->add(command);
        }
        else
        {
            accessor->remove(event);
        }
    }
    accessor->release();
    return true;
}

// Groups dense values of one kind and channel into short time cells. The first event of a group
// stays, the others get remove commands. The content is not changed here; the caller has to
// perform the macro.
void MMidiPartEvent::thinOutContinuousData(MMacroCommand* macro, MContext* context)
{
    if (!context || !macro) return;
    MAccessor* accessor = createChildAccessor(MAccessor::kRead);
    if (!accessor) return;
    MEventTypeFilter filter("MMidiEvent");
    accessor->setFilter(&filter);
    std::vector<MMidiEvent*> events;
    while (MEvent* event = accessor->next())
        if (MMidiEvent* midi = asMidiEvent(event)) events.push_back(midi);

    MDataNode* node = context->getContentNode();
    std::vector<bool> processed(events.size(), false);
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        if (processed[i]) continue;
        MMidiEvent* e = events[i];
        const int32 kind = e->getStatus() & 0xF0;
        bool controllerMode = false;
        double window = 0.0;
        if (kind == kController)
        {
            // Controllers from 64 up, the sustain pedal among them, are left alone: a mean of
            // pedal down and pedal up would be neither.
            if (e->getData1() > 63) continue;
            controllerMode = true;
            window = 0.035;
        }
        else if (kind == kPitchBend)
        {
            window = 0.03;
        }
        else if (kind == kChannelPressure || kind == kPolyPressure)
        {
            window = 0.04;
        }
        else
        {
            continue;
        }

        const double t = context->getEventStart(e);
        const double ticks = context->secondsToPpq(t);
        // At very slow tempos the window holds less than a tick; one tick
        // keeps the cells meaningful.
        const auto width = std::max<int64>(1, static_cast<int64>(context->secondsToPpq(t + window) - ticks));
        const auto s = static_cast<int64>(ticks);
        // Cells lie on a grid counted from tick 0, not from the event. With a width of 33, an
        // event at 1000 gives 1000 % 33 = 10, so its cell starts at 990; one at 1022 still belongs
        // to it and one at 1023 ends the search, which relies on time order.
        const int64 cell = s - s % width;

        int32 sum1 = 0;
        int32 sum2 = 0;
        int32 taken = 0;
        for (std::size_t j = i + 1; j < events.size(); ++j)
        {
            MMidiEvent* f = events[j];
            if (context->secondsToPpq(context->getEventStart(f)) - static_cast<double>(cell) >=
                static_cast<double>(width))
                break;
            if (processed[j]) continue;
            if ((f->getStatus() & 0xF0) != kind || f->getChannel() != e->getChannel()) continue;
            if (controllerMode)
            {
                if (f->getData1() != e->getData1() || e->getData2() == 0) continue;
                sum2 += f->getData2();
            }
            else
            {
                if (kind != kPitchBend || (f->getData1() == 64 && f->getData2() == 0)) continue;
                sum1 += f->getData1();
                sum2 += f->getData2();
            }
            macro->add(new MRemoveCommand(f, node));
            processed[j] = true;
            ++taken;
        }
        // An event that took in no others keeps its value, and the divisions below never meet a
        // zero count.
        if (taken == 0) continue;
        if (kind == kPitchBend) macro->add(new MMidiData1Command(e, node, sum1 / taken));
        macro->add(new MMidiData2Command(e, node, sum2 / taken));
    }
    accessor->release();
}

// Redundant values go first and at once, so the thinning sees only what is left. Its commands are
// collected whole before they run, so no event is removed while the grouping still points at it.
bool MMidiPartEvent::thinOut(MMacroCommand* macro, MContext* context)
{
    removeRedundantEvents(macro, true);
    auto* thinning = new MMacroCommand;
    thinOutContinuousData(thinning, context);
    MCommand::perform(thinning);
    if (macro)
        macro->add(thinning);
    else
        thinning->releaseRef();
    return true;
}

// False only when the setup is absent or asks for no resets; a part without content gives true
// with nothing done.
bool MMidiPartEvent::insertResetEvents(MMacroCommand* macro)
{
    PMidiSetup* setup = PMidiSetup::instance();
    UValue* wanted = setup ? setup->getResetEventsValue() : nullptr;
    if (!wanted || wanted->getValue() == 0) return false;
    MDataNode* node = getChildNode();
    if (!node) return true;

    const double epsilon = node->getDomain().isMusical() ? 0.5 : 0.001;
    const double windowEnd = getLength() + offset - epsilon;
    double lastEnd = 0.0;
    if (MAccessor* accessor = node->createAccessor(MAccessor::kRead))
    {
        while (MEvent* event = accessor->next())
        {
            const double end =
                event->isPointEvent() ? event->getStart() : event->getStart() + event->getLength();
            lastEnd = std::max(lastEnd, end);
        }
        accessor->release();
    }
    // Resets go just behind the last event end but before windowEnd. In a musical domain with
    // offset 0 and length 1920, windowEnd is 1919.5: a last end of 1900 gives 1900.5, while 1919.5
    // would give 1920 and is pulled back to 1919.
    double t = lastEnd + epsilon;
    if (t >= windowEnd) t = windowEnd - epsilon;

    CmLinkedList resets;
    resets.ownership = 1;
    collectResetEvents(resets);
    MAccessor* writer = macro ? nullptr : node->createAccessor(MAccessor::kWrite);
    for (int32 i = 0; i < resets.count(); ++i)
    {
        auto* reset = static_cast<MMidiEvent*>(resets.at(i));
        reset->setStart(t);
        reset->setData2(0);
        const int32 kind = reset->getStatus();
        if (kind == kController && reset->getData1() == kSustain)
        {
            reset->setStart(windowEnd);
        }
        else if (kind == kPitchBend)
        {
            reset->setStart(windowEnd);
            // The centre of pitch bend is 0 and 64, low byte first: 64 * 128 + 0 = 8192, the
            // middle of 0 to 16383.
            reset->setData1(0);
            reset->setData2(64);
        }
        else if (kind == kChannelPressure)
        {
            // Channel pressure has its value in the first data byte, which the zero put into the
            // second does not reach.
            reset->setData1(0);
        }
        // The node (or the command) takes a reference of its own; the list
        // keeps its one until it goes.
        reset->retain();
        if (macro)
        {
            auto* command = new MInsertCommand(reset, node);
            MCommand::perform(command);
            macro->add(command);
        }
        else if (!writer || !writer->insert(reset))
        {
            reset->releaseRef();
        }
    }
    if (writer) writer->release();
    // The writer is released before this pass opens an accessor of its own. Resets that repeat
    // what the channel already holds are taken out again.
    removeRedundantEvents(macro, true);
    return true;
}

// Changes the node directly, without commands, so other parts that show the same node see the
// result too.
void MMidiPartEvent::normalize()
{
    MDataNode* node = getChildNode();
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kWrite) : nullptr;
    if (!accessor) return;
    if (offset != 0.0)
    {
        // Every start moves by the same distance, so the order stays.
        accessor->first();
        while (MEvent* event = accessor->next())
        {
            // With offset 480 an event at 500 moves to 20 and one at 300 to -180, which the second
            // walk then drops.
            event->setStart(event->getStart() - offset);
            node->notifyEventChanged(event, true);
        }
        // Comes after the walk, which still needs the old offset; the snapshot refreshed here then
        // reads the moved events.
        setOffset(0.0);
    }
    const double length = getLength();
    accessor->first();
    while (MEvent* event = accessor->next())
    {
        const double start = event->getStart();
        if (start >= length || start < 0.0)
        {
            accessor->remove(event);
            continue;
        }
        // A note that starts inside but rings past the end is shortened: with length 1920, start
        // 1900 and length 100 it keeps 20.
        if (!event->isPointEvent() && start + event->getLength() > length)
        {
            event->setLength(length - start);
            node->notifyEventChanged(event, true);
        }
    }
    accessor->release();
}
