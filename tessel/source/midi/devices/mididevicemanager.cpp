#include "midi/devices/mididevicemanager.h"

#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"

namespace Midi::Device
{

Manager::Manager() : rolandChecksum(new Midi::Message::RolandChecksum) {}

Manager::~Manager()
{
    if (global == this)
        global = nullptr;
    removeAllCreators();
    rolandChecksum->release();
}

Midi::Message::NamedCreator* Manager::getCreatorAt(int32 index) const
{
    if (index < 0 || index >= countCreators())
        return nullptr;
    return creators[static_cast<size_t>(index)];
}

void Manager::registerCreator(Midi::Message::NamedCreator* creator)
{
    if (!creator)
        return;
    // Behind every creator that does not sort after it.
    size_t at = creators.size();
    for (size_t i = 0; i < creators.size(); ++i)
        if (creators[i]->compare(creator) > 0)
        {
            at = i;
            break;
        }
    creator->addRef();
    creators.insert(creators.begin() + static_cast<std::ptrdiff_t>(at), creator);
}

void Manager::unregisterCreator(Midi::Message::NamedCreator* creator)
{
    for (size_t i = 0; i < creators.size(); ++i)
        if (creators[i] == creator)
        {
            creators.erase(creators.begin() + static_cast<std::ptrdiff_t>(i));
            creator->release();
            return;
        }
}

void Manager::removeAllCreators()
{
    std::vector<Midi::Message::NamedCreator*> gone;
    gone.swap(creators);
    for (Midi::Message::NamedCreator* creator : gone)
        creator->release();
}

Midi::Message::NamedCreator* Manager::findNamedCreator(Midi::Message::Creator* creator, bool create)
{
    using namespace Midi::Message;
    if (!creator)
        return nullptr;
    if (creator->isA("Midi::Message::NamedCreator"))
    {
        creator->addRef();
        return static_cast<NamedCreator*>(creator);
    }
    for (NamedCreator* named : creators)
        if (named->getFilter() && areCreatorsEquivalent(creator, named->getFilter()))
        {
            named->addRef();
            return named;
        }
    if (!create)
        return nullptr;
    FString name;
    if (IdentifiedInstance* message = creator->createInstance(false))
    {
        if (Value* data = creator->getDataValue(0))
            data->setValue(*message, data->getMin());
        formatMessageHex(*message, name);
        message->release();
    }
    auto* made = new NamedCreator(creator, name, -1);
    if (global != this)
        registerCreator(made);
    return made;
}

} // namespace Midi::Device
