/*
 * Passes each message through an ordered list of reference-counted entries and combines their
 * answers into one. Each entry owns a reference to its controller, and the list owns a reference
 * to each entry, so a walk can keep entries alive by retaining them. dispatchTo hides the
 * difference between controllers that give the full answer and those that only know handled or
 * not. Name lookup goes down through nested lists one name at a time.
 */
#include "gui/values/fcontrollerlist.h"

#include "base/messages/fmessage.h"

FControllerEntry::FControllerEntry(const char8* name, IController* controller)
    : name(name ? name : ""), controller(controller)
{
    if (controller) controller->addRef();
}

FControllerEntry::FControllerEntry(const FControllerEntry& other)
    : CmObject(other), name(other.name), controller(other.controller)
{
    if (controller) controller->addRef();
}

FControllerEntry::~FControllerEntry()
{
    if (controller) controller->release();
}

FControllerList::FControllerList(const FControllerList& other)
    : FController(other), dottedNames(other.dottedNames), dispatching(other.dispatching)
{
    for (const FControllerEntry* entry : other.entries)
        entries.push_back(new FControllerEntry(*entry));
}

FControllerList::~FControllerList()
{
    for (FControllerEntry* entry : entries)
        entry->releaseRef();
}

IController* FControllerList::addController(const char8* name, IController* controller)
{
    // Nothing is checked here: the same controller or name may be added twice, and lookup and
    // removal then take the first match.
    entries.push_back(new FControllerEntry(name, controller));
    return controller;
}

void FControllerList::removeController(IController* controller)
{
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
    {
        if ((*entry)->getController() != controller) continue;
        FControllerEntry* gone = *entry;
        // The entry leaves the vector before its reference is dropped, because that release may
        // destroy the controller and run code that uses this list.
        entries.erase(entry);
        gone->releaseRef();
        return;
    }
}

IController* FControllerList::getControllerAt(int32 index) const
{
    if (index < 0 || index >= countControllers()) return nullptr;
    return entries[static_cast<size_t>(index)]->getController();
}

int32 FControllerList::dispatchTo(IController* controller, FMessage& message)
{
    if (!controller) return 0;
    // Only an FController can give the answer 2, so the cast is tried first; through handleMessage
    // the answer is 0 or 1.
    if (auto* object = static_cast<FController*>(
            CmObject::castFromUnknown(static_cast<Veltraxon::FUnknown*>(controller), "FController")))
        return object->dispatchMessage(message);
    return controller->handleMessage(&message) == Veltraxon::kResultOk ? 1 : 0;
}

int32 FControllerList::dispatchMessage(FMessage& message)
{
    // A sub-controller may send the message back to this list; without this flag the two would
    // call each other without end.
    if (dispatching) return 0;
    dispatching = true;
    int32 result = 0;
    // Entries may be removed by a sub-controller: walk a held copy.
    std::vector<FControllerEntry*> walked = entries;
    // All entries are retained before the first one is called, so an entry removed during the walk
    // stays valid and still gets the message.
    for (FControllerEntry* entry : walked)
        entry->retain();
    for (FControllerEntry* entry : walked)
    {
        const int32 answer = dispatchTo(entry->getController(), message);
        if (answer == 1)
        {
            result = 1;
            // Leaves the loop instead of returning, so that the references are dropped and the
            // flag is cleared below. Answers 0, 2, 0 give 2; answers 2, 1 give 1 and later entries
            // are not asked.
            break;
        }
        if (answer == 2) result = 2;
    }
    for (FControllerEntry* entry : walked)
        entry->releaseRef();
    dispatching = false;
    return result;
}

IController* FControllerList::findSubController(const char8* name)
{
    if (!name || !*name) return nullptr;
    const std::string whole(name);
    if (dottedNames && whole.find('.') != std::string::npos)
    {
        // For "outer.inner" the first round looks up "outer" in this list and the second looks up
        // "inner" in the list found. Each part has no dot, so the nested call goes straight to the
        // exact comparison.
        IController* current = this;
        size_t start = 0;
        while (current)
        {
            const size_t dot = whole.find('.', start);
            const std::string part =
                whole.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            auto* list = static_cast<FControllerList*>(
                CmObject::castFromUnknown(static_cast<Veltraxon::FUnknown*>(current), "FControllerList"));
            // An empty part, as in "a..b", or a controller that is not a list ends the path with
            // null.
            current = list && !part.empty() ? list->findSubController(part.c_str()) : nullptr;
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        if (current) return current;
    }
    // A path that leads nowhere is still tried as one whole name, so an entry may itself be called
    // "a.b".
    for (const FControllerEntry* entry : entries)
        if (!entry->getName().empty() && entry->getName() == whole) return entry->getController();
    return nullptr;
}
