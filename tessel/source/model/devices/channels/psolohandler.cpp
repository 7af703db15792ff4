/*
 * Keeps the links between solo handlers: routing, mute following and coupling. Routing and
 * following are stored at both ends, so each change edits two lists, while coupled handlers share
 * one heap-allocated list that lives as long as it has at least two members. Handlers are not
 * owned by these links; the destructor takes a handler out of them. A single listener slot carries
 * the studio's notices.
 */
#include "model/devices/channels/psolohandler.h"

#include "base/object/fseam.h"
#include "model/devices/channels/psolomanager.h"

#include <algorithm>

namespace
{

PSoloHandler::Listener*& installedListener()
{
    static PSoloHandler::Listener* listener = nullptr;
    return listener;
}

bool psolohandlerContains(const PSoloHandler::List& list, const PSoloHandler* handler)
{
    return std::find(list.begin(), list.end(), handler) != list.end();
}

// Removes the first occurrence; false when there is none.
bool psolohandlerErase(PSoloHandler::List& list, const PSoloHandler* handler)
{
    auto found = std::find(list.begin(), list.end(), handler);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

} // namespace

PSoloHandler::~PSoloHandler()
{
    // Each loop walks this handler's own list and erases only from the other end's; the add
    // functions refuse self-links, so the list being walked doesn't change.
    for (PSoloHandler* input : inputs)
        psolohandlerErase(input->outputs, this);
    for (PSoloHandler* output : outputs)
        psolohandlerErase(output->inputs, this);
    for (PSoloHandler* follower : followers)
        psolohandlerErase(follower->followedBy, this);
    for (PSoloHandler* leader : followedBy)
        psolohandlerErase(leader->followers, this);
    if (group)
    {
        List* members = group;
        group = nullptr;
        psolohandlerErase(*members, this);
        // One member left is no coupling: with A and B coupled, destroying A clears B's pointer
        // before the shared list is deleted.
        if (members->size() <= 1)
        {
            for (PSoloHandler* member : *members)
                member->group = nullptr;
            delete members;
        }
    }
    PSoloManager::handlerDestroyed(this);
}

// ---------------------------------------------------------------------------
// Routing

void PSoloHandler::addInput(PSoloHandler* other)
{
    if (!other || other == this) return;
    // Each end is tested separately, so a repeated call adds no duplicate.
    if (!psolohandlerContains(inputs, other)) inputs.push_back(other);
    if (!psolohandlerContains(other->outputs, this)) other->outputs.push_back(this);
}

void PSoloHandler::removeInput(PSoloHandler* other)
{
    if (!other) return;
    psolohandlerErase(inputs, other);
    psolohandlerErase(other->outputs, this);
}

bool PSoloHandler::hasInput(const PSoloHandler* other) const
{
    return other && psolohandlerContains(inputs, other);
}

void PSoloHandler::addMuteFollower(PSoloHandler* other)
{
    // Testing one end is enough, because both lists are changed together.
    if (!other || other == this || psolohandlerContains(followers, other)) return;
    followers.push_back(other);
    other->followedBy.push_back(this);
}

void PSoloHandler::removeMuteFollower(PSoloHandler* other)
{
    if (!other || !psolohandlerErase(followers, other)) return;
    psolohandlerErase(other->followedBy, this);
}

bool PSoloHandler::hasMuteFollower(const PSoloHandler* other) const
{
    return other && psolohandlerContains(followers, other);
}

// ---------------------------------------------------------------------------
// Coupling

void PSoloHandler::couple(PSoloHandler* other)
{
    if (!other || other == this) return;
    // Two uncoupled handlers both hold null, which must not pass for a shared group.
    if (other->group && other->group == group) return;
    // One group at a time: the other leaves its own first.
    if (other->group)
        for (PSoloHandler* member : *other->group)
            if (member != other)
            {
                // Any remaining member can do this; the loop must stop here, as decouple may
                // delete the list being walked.
                member->decouple(other);
                break;
            }
    if (!group) group = new List;
    group->push_back(other);
    other->group = group;
    if (!psolohandlerContains(*group, this)) group->push_back(this);
}

void PSoloHandler::decouple(PSoloHandler* other)
{
    if (!other || !group || !psolohandlerErase(*group, other)) return;
    other->group = nullptr;
    if (group->size() > 1) return;
    // Kept in a local because the loop may clear this handler's own pointer before the delete.
    List* members = group;
    for (PSoloHandler* member : *members)
        member->group = nullptr;
    group = nullptr;
    delete members;
}

bool PSoloHandler::isCoupledWith(const PSoloHandler* other) const
{
    return other && group && psolohandlerContains(*group, other);
}

// ---------------------------------------------------------------------------
// The studio's notices

QUIVRA_SEAM(pSoloHandlerSetListenerSeam, "PSoloHandler::setListener", "tessel_model");

// Replaces the former listener; null removes it, and both announce functions then do nothing.
void PSoloHandler::setListener(Listener* listener)
{
    pSoloHandlerSetListenerSeam.setInstalled(listener != nullptr);
    installedListener() = listener;
}

void PSoloHandler::announceDevicesRestored()
{
    if (Listener* listener = installedListener()) listener->devicesRestored();
}

void PSoloHandler::announceRefresh()
{
    if (Listener* listener = installedListener()) listener->refresh();
}
