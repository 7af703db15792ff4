/*
 * Runs a list of sub-commands as one edit and can later prune that list. The macro owns its
 * sub-commands, but its loops walk a snapshot of bare pointers so that the list may shrink
 * meanwhile; such a pointer can outlive its command. doIt keeps what changed something, and undoIt
 * and redoIt work on what it kept. Nested macros are mostly reached by recursion, while compact
 * walks them with a stack of its own, matches opposing insertions and removals, and may take the
 * emptied macro's action out of the history.
 */
#include "model/commands/mmacrocommand.h"

#include "base/containers/cmlinkedlist.h"
#include "base/actions/gactionprocessor.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <cstring>
#include <memory>

namespace
{

// The collectors through which a compaction record learns the last node and
// the last event a command reports.
CmPtrContainer& nodeCollector()
{
    // The collectors are shared by all MCItem constructors, so a command's collectObjects must not
    // build an MCItem itself: that would empty them in mid-use.
    static CmPtrContainer collector;
    return collector;
}

CmPtrContainer& eventCollector()
{
    static CmPtrContainer collector;
    return collector;
}

bool isMacro(const MCommand* command)
{
    return command->isA("MMacroCommand");
}

bool isExactly(const MCommand* command, const char* name)
{
    return std::strcmp(command->className(), name) == 0;
}

// Null elements are skipped, and a container without an iterator gives an empty vector. No
// references are taken, so an element lives only as long as somebody else keeps it.
std::vector<CmObject*> elementsOf(const CmContainer& container)
{
    std::vector<CmObject*> elements;
    std::unique_ptr<CmIterator> walk(container.newIterator());
    while (walk && !walk->done())
        if (CmObject* element = walk->next()) elements.push_back(element);
    return elements;
}

// Adds the collected objects to `target`: a repeat of the element just before
// is skipped, and so is an object the target already holds.
void addDistinct(const CmLinkedList& collected, CmContainer& target)
{
    CmObject* previous = nullptr;
    for (CmObject* element : elementsOf(collected))
    {
        // From A A B A and an empty target, the second A stops here and the last one at the
        // containsIdentical test, which leaves A B.
        if (element == previous) continue;
        previous = element;
        if (!target.containsIdentical(element)) target.add(element);
    }
}

} // namespace

MCItem::MCItem(MMacroCommand* owner, MCommand* command, bool isInsert, bool skipCollect)
    : isInsert(isInsert), owner(owner), command(command)
{
    if (skipCollect || !command) return;
    CmPtrContainer& nodes = nodeCollector();
    CmPtrContainer& events = eventCollector();
    // Emptied before use so that a command reporting nothing does not pick up the previous
    // command's objects, and again afterwards so that the static containers keep no pointers.
    nodes.removeAll();
    events.removeAll();
    command->collectObjects(&nodes, &events);
    node = static_cast<MDataNode*>(nodes.getElement());
    event = static_cast<MEvent*>(events.getElement());
    nodes.removeAll();
    events.removeAll();
}

MMacroCommand::MMacroCommand()
{
    commands.ownership = 1;
}

MMacroCommand::MMacroCommand(GAction* action) : MMacroCommand()
{
    CmObject* held = action ? action->getObject(kCommandKey) : nullptr;
    if (!held || !held->isA("MCommand")) return;
    auto* command = static_cast<MCommand*>(held);
    if (command->getState() != kCommandDone) return;
    state = kCommandDone;
    // Only the undoable bit is copied: wrapping a command that cannot be undone gives a macro that
    // cannot be undone either.
    flags = static_cast<uint16>((flags & ~kCommandUndoable) | (command->getFlags() & kCommandUndoable));
    // The macro needs its own reference before removeObject makes the action let go of the
    // command.
    command->retain();
    commands.add(command);
    action->removeObject(kCommandKey);
    action->setObject(kCommandKey, this, true);
}

std::vector<MCommand*> MMacroCommand::snapshot() const
{
    std::vector<MCommand*> list;
    list.reserve(static_cast<size_t>(commands.count()));
    for (CmObject* element : elementsOf(commands))
        list.push_back(static_cast<MCommand*>(element));
    return list;
}

void MMacroCommand::add(MCommand* command)
{
    if (command) commands.add(command);
}

void MMacroCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    CmLinkedList localNodes;
    CmLinkedList localEvents;
    for (MCommand* command : snapshot())
        command->collectObjects(nodes ? &localNodes : nullptr, events ? &localEvents : nullptr);
    if (nodes) addDistinct(localNodes, *nodes);
    if (events) addDistinct(localEvents, *events);
}

bool MMacroCommand::containsKind(const char* name) const
{
    if (isA(name)) return true;
    for (MCommand* command : snapshot())
        if (command->containsKind(name)) return true;
    return false;
}

bool MMacroCommand::getDescription(FString& out)
{
    CmLinkedList nodes;
    CmLinkedList events;
    bool described = false;
    bool cut = false;
    for (MCommand* command : snapshot())
    {
        if (isMacro(command))
        {
            if (command->getDescription(out)) described = true;
            continue;
        }
        CmLinkedList someNodes;
        CmLinkedList someEvents;
        command->collectObjects(&someNodes, &someEvents);
        for (CmObject* node : elementsOf(someNodes))
            if (!nodes.containsIdentical(node)) nodes.add(node);
        for (CmObject* event : elementsOf(someEvents))
            if (!events.containsIdentical(event)) events.add(event);
        // Both tests trip at eleven. They run after a whole command, so a first command that
        // reports fifteen nodes still passes all fifteen to describeObjects before the dots are
        // added.
        if (nodes.count() > 10 || events.count() >= 11)
        {
            cut = true;
            break;
        }
    }
    if (nodes.isEmpty() && events.isEmpty()) return described;
    describeObjects(out, nodes, events);
    if (cut) out.append(u"...");
    return true;
}

bool MMacroCommand::collectKind(const char* name, CmContainer* out)
{
    if (!out) return false;
    if (isA(name)) out->add(this);
    for (MCommand* command : snapshot())
        command->collectKind(name, out);
    return !out->isEmpty();
}

void MMacroCommand::doIt()
{
    if (commands.isEmpty())
    {
        clearFlags(kCommandUndoable);
        return;
    }
    std::vector<MCommand*> list = snapshot();
    for (size_t i = 0; i < list.size(); ++i)
    {
        MCommand* command = list[i];
        command->doIt();
        command->setState(kCommandDone);
        if (command->hasFailed())
        {
            // Roll back what ran before, nearest first; the failed one did nothing.
            for (size_t j = i; j-- > 0;)
            {
                // A sub-command dropped earlier may already be destroyed, so its pointer is
                // compared here before it is followed. With A kept, B dropped and C failing at i =
                // 2, j is first 1 for B, which is skipped, then 0 for A, which is undone.
                if (!commands.containsIdentical(list[j])) continue;
                list[j]->undoIt();
                list[j]->setState(kCommandUndone);
            }
            flags = static_cast<uint16>((flags | kCommandFailed) & ~kCommandUndoable);
            commands.removeAll();
            return;
        }
        if (!command->isUndoable()) commands.remove(command);
    }
    // When every sub-command was dropped nothing is left to undo, and the cleared flag lets an
    // enclosing macro drop this one too.
    if (commands.isEmpty()) clearFlags(kCommandUndoable);
}

// Goes from last to first, since a later sub-command may build on an earlier one: a change to an
// inserted event is taken back before the insertion is.
void MMacroCommand::undoIt()
{
    std::vector<MCommand*> list = snapshot();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
    {
        (*it)->undoIt();
        (*it)->setState(kCommandUndone);
    }
}

void MMacroCommand::redoIt()
{
    for (MCommand* command : snapshot())
    {
        command->redoIt();
        command->setState(kCommandDone);
    }
}

bool MMacroCommand::uniteWith(MCommand* newer)
{
    if (!newer || !isMacro(newer)) return false;
    auto* other = static_cast<MMacroCommand*>(newer);
    std::vector<MCommand*> mine = snapshot();
    std::vector<MCommand*> theirs = other->snapshot();
    if (mine.size() != theirs.size()) return false;
    for (size_t i = 0; i < mine.size(); ++i)
        if (std::strcmp(mine[i]->className(), theirs[i]->className()) != 0 || !mine[i]->uniteWith(theirs[i]))
            return false;
    return true;
}

void MMacroCommand::setState(uint16 value)
{
    MCommand::setState(value);
    for (MCommand* command : snapshot())
        command->setState(value);
}

void MMacroCommand::addPerformed(MCommand* command)
{
    if (!command || state != kCommandDone) return;
    command->doIt();
    command->setState(kCommandDone);
    if (command->isUndoable())
        commands.add(command);
    else
        command->releaseRef();
}

bool MMacroCommand::removeCommand(MCommand* command)
{
    if (!command) return false;
    if (commands.remove(command)) return true;
    for (MCommand* sub : snapshot())
        if (sub->isA(className()) && static_cast<MMacroCommand*>(sub)->removeCommand(command)) return true;
    return false;
}

bool MMacroCommand::containsCommand(MCommand* command) const
{
    if (!command) return false;
    if (commands.containsIdentical(command)) return true;
    for (MCommand* sub : snapshot())
        if (sub->isA(className()) && static_cast<MMacroCommand*>(sub)->containsCommand(command)) return true;
    return false;
}

bool MMacroCommand::extractCommandsTouching(MDataNode* node, MEvent* event, CmContainer* out)
{
    bool removed = false;
    for (MCommand* command : snapshot())
    {
        bool touches = false;
        if (command->isA(className()))
        {
            auto* macro = static_cast<MMacroCommand*>(command);
            // The recursion hands the nested commands to `out`. The nested macro follows them only
            // if this call took its last command; when nothing was taken it stays, even if it was
            // empty before.
            if (!macro->extractCommandsTouching(node, event, out)) continue;
            removed = true;
            touches = macro->isEmpty();
        }
        else
        {
            CmLinkedList nodes;
            CmLinkedList events;
            command->collectObjects(node ? &nodes : nullptr, event ? &events : nullptr);
            touches = (node && nodes.containsIdentical(node)) || (event && events.containsIdentical(event));
        }
        if (!touches) continue;
        if (out)
        {
            // Has to precede the removal below, where the list releases its reference; otherwise
            // `out` could receive a command that is already gone.
            command->retain();
            out->add(command);
        }
        commands.remove(command);
        removed = true;
    }
    return removed;
}

// Gathers records of the whole tree first and removes commands only after all matching is done, so
// the recorded pointers stay valid while they are compared. A caller that uses the macro
// afterwards needs its own reference, as removing the action may end with the last one released.
void MMacroCommand::compact()
{
    std::vector<MCItem> pairs;
    std::vector<MCItem> others;
    std::vector<MMacroCommand*> pending{this};
    while (!pending.empty())
    {
        MMacroCommand* macro = pending.back();
        pending.pop_back();
        for (MCommand* command : macro->snapshot())
        {
            if (isMacro(command))
            {
                pending.push_back(static_cast<MMacroCommand*>(command));
                continue;
            }
            // Exact class names are compared, so an MInsertTrackCommand goes to `others` although
            // it inserts too.
            const bool insert = isExactly(command, "MInsertCommand");
            if (!insert && !isExactly(command, "MRemoveCommand"))
            {
                others.emplace_back(macro, command, false, false);
                continue;
            }
            // With insert, remove, insert of one event on one node, the removal cancels against
            // the first insertion. The second insertion then meets only an insertion and a
            // cancelled removal, finds no partner and stays.
            MCItem item(macro, command, insert, false);
            // The first earlier unmatched counterpart on the same event and node.
            for (MCItem& earlier : pairs)
                if (!earlier.cancelled && earlier.isInsert != insert && earlier.event == item.event &&
                    earlier.node == item.node)
                {
                    earlier.cancelled = true;
                    item.cancelled = true;
                    break;
                }
            pairs.push_back(item);
        }
    }

    // Looked up before any command is removed. It stays null for a macro that is not done, and the
    // history is then left alone.
    MRoot* root = nullptr;
    if (!pairs.empty() && state == kCommandDone && pairs.front().node) root = pairs.front().node->getRoot();

    for (const MCItem& other : others)
    {
        if (!other.event) continue;
        for (const MCItem& pair : pairs)
            if (pair.cancelled && pair.event == other.event && pair.node == other.node)
            {
                other.owner->commands.remove(other.command);
                break;
            }
    }
    for (const MCItem& pair : pairs)
        if (pair.cancelled) pair.owner->commands.remove(pair.command);

    // Nested macros, each after its parent, emptied children removed before their parents.
    struct Nested
    {
        MMacroCommand* parent;
        MMacroCommand* macro;
    };
    std::vector<Nested> nested;
    std::vector<MMacroCommand*> visit{this};
    while (!visit.empty())
    {
        MMacroCommand* macro = visit.back();
        visit.pop_back();
        for (MCommand* command : macro->snapshot())
            if (isMacro(command))
            {
                nested.push_back({macro, static_cast<MMacroCommand*>(command)});
                visit.push_back(static_cast<MMacroCommand*>(command));
            }
    }
    // Walking backwards works from the inside out: if an outer macro holds only an emptied inner
    // one, the inner goes first and the outer is then found empty too. Walking forwards, the outer
    // would still hold the inner when tested and would stay.
    for (auto it = nested.rbegin(); it != nested.rend(); ++it)
        if (it->macro->isEmpty()) it->parent->commands.remove(it->macro);

    if (!isEmpty() || !root) return;
    GActionProcessor* history = historyOf(root);
    GAction* last = history->getLastAction();
    // Only the newest action is considered; once another has followed, the emptied macro keeps its
    // place in the history.
    if (last && last->getObject(kCommandKey) == this)
    {
        // The history may hold the last reference of this macro.
        retain();
        history->removeAction(last);
        releaseRef();
    }
}

bool MMacroCommand::executeIfNotEmpty(MMacroCommand* macro, const char16* title, MRoot* root)
{
    // A null or empty macro gives false without reaching `execute`, the same result as an
    // execution that fails.
    return macro && !macro->isEmpty() && execute(macro, title, root);
}

bool MMacroCommand::executeWithActionIfNotEmpty(MMacroCommand* macro, GAction* action, const char16* title,
                                                MRoot* root)
{
    return macro && !macro->isEmpty() && executeWithAction(macro, action, title, root);
}
