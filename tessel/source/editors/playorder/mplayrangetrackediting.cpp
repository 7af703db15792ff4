// The arranger track's chain editing: every user change of the chains and of
// the play ranges becomes one undo step. The commands of a step are performed
// one after the other as the step is built, so that merging neighbours sees
// the chain as the earlier commands left it; the performed macro is then
// recorded in the project's history.

#include "base/actions/gaction.h"
#include "base/containers/cmbitset.h"
#include "base/strings/utranslator.h"
#include "editors/playorder/mplayordercommands.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/mtemplatelistcommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/msizecommand.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

using ChainListInsert = MTemplateListInsertCommand<CmLinkedList>;
using ChainListAppend = MTemplateListAppendCommand<CmLinkedList>;
using ChainListRemove = MTemplateListRemoveCommand<CmLinkedList>;
using ChainListMove = MTemplateListMoveBeforeCommand<CmLinkedList>;

UTranslatedString gCreateChainText(u"Create Chain");
UTranslatedString gDuplicateChainText(u"Duplicate Chain");
UTranslatedString gRemoveChainText(u"Remove Chain");
UTranslatedString gRenameChainText(u"Rename Chain");
UTranslatedString gAddChainStepText(u"Add Chain Step");
UTranslatedString gInsertChainStepsText(u"Insert Chain Steps");
UTranslatedString gRepeatChangeText(u"Chain Step Repeat Change");
UTranslatedString gRepeatModeChangeText(u"Chain Step Repeat Mode Change");
UTranslatedString gRemoveSelectedText(u"Arranger Remove Selected");
UTranslatedString gRemoveEntryText(u"Arranger Remove Entry");
UTranslatedString gMoveEventsText(u"Move Arranger Events");
UTranslatedString gCopyEventsText(u"Copy Arranger Events");
UTranslatedString gCopyText(u"Copy");

// The message on which the chain editor selects the next row.
constexpr int32 kChainStepAdded = 1001;
// Minimum range lengths: a quarter second, or an eighth note in ticks.
constexpr double kMinimumSeconds = 0.25;
constexpr double kMinimumTicks = 240.0;

// "%s %ld" from a prefix and a number.
Veltraxon::String numberedName(const char16* prefix, long number)
{
    Veltraxon::String name(prefix);
    // Room for the space, a sign, the 19 digits of a 64-bit long and the terminator, 22 characters
    // in all.
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " %ld", number);
    name.append(suffix);
    return name;
}

std::pair<int32, int32> selectionBounds(const std::vector<int32>& items)
{
    // An empty selection gives a high bound below the low one. Otherwise both bounds are included,
    // and the items may come in any order.
    if (items.empty()) return {0, -1};
    const auto [lo, hi] = std::minmax_element(items.begin(), items.end());
    return {*lo, *hi};
}

} // namespace

// ---------------------------------------------------------------------------
// Helpers

MRoot* MPlayRangeTrackEvent::getOwnerRoot() const
{
    // The root that owns the parent node comes first. A track without a parent node, or below an
    // owner of another class, falls back to the root of its child node.
    MDataNode* node = getParentNode();
    MEvent* owner = node ? node->getFirstOwner() : nullptr;
    return owner && owner->isA("MRoot") ? static_cast<MRoot*>(owner) : getChildRoot();
}

void MPlayRangeTrackEvent::addNow(MMacroCommand* macro, MCommand* command)
{
    // A macro that is already done takes the command through addPerformed; if that leaves it in
    // another state, the reference held here is given back. Any other macro gets the command
    // performed first and then added. Either way the callers go on to build their next command
    // from the chain as it now stands, so commands must be passed in the order they are to take
    // effect.
    if (macro->getState() == MCommand::kCommandDone)
    {
        macro->addPerformed(command);
        if (macro->getState() != MCommand::kCommandDone) command->releaseRef();
        return;
    }
    MCommand::perform(command);
    macro->add(command);
}

void MPlayRangeTrackEvent::pushMacro(MMacroCommand* macro, const char16* title)
{
    // An empty macro leaves no entry in the history. The caller's reference is given up in both
    // cases, so the macro must not be used after this call.
    if (!macro->isEmpty()) MCommand::pushPerformed(macro, title, getOwnerRoot(), true);
    macro->releaseRef();
}

void MPlayRangeTrackEvent::mergeNeighbourItems(MMacroCommand* macro, MPlayOrderList* chain)
{
    if (!chain) return;
    // Merged items are collected here and removed only after the walk, because count and the
    // indexes were taken from the unshortened chain. With A twice, A three times, B once and A
    // once, the first item gets 5 repeats, the second is marked, and B and the last A stay: only
    // direct neighbours merge.
    std::vector<MPlayRangeListItem*> marked;
    const int32 count = chain->count();
    for (int32 i = 0; i < count;)
    {
        MPlayRangeListItem* first = chain->itemAt(i);
        int32 sum = first->getRepeats();
        int32 next = i + 1;
        for (; next < count && chain->itemAt(next)->getEvent() == first->getEvent(); ++next)
        {
            sum += chain->itemAt(next)->getRepeats();
            marked.push_back(chain->itemAt(next));
        }
        // The sum equals the first item's repeats when it has no equal neighbour, or when those
        // neighbours have 0 repeats. No repeat command is needed then, but marked neighbours are
        // still removed. The first item keeps its own flags; those of the merged items go with
        // them.
        if (sum != first->getRepeats()) addNow(macro, new MPlayOrderRepeatChangeCommand(chain, first, sum));
        i = next;
    }
    for (MPlayRangeListItem* item : marked)
        addNow(macro, new ChainListRemove(chain, item));
}

// ---------------------------------------------------------------------------
// Chains

void MPlayRangeTrackEvent::addChain()
{
    const Veltraxon::String name = numberedName(chainPrefix(), chains.count() + 1);
    auto* chain = new MPlayOrderList(name.text16());
    auto* append = new ChainListAppend(&chains, chain);
    const bool done = MCommand::execute(append, gCreateChainText.getText(), getOwnerRoot());
    append->releaseRef();
    // The new chain becomes active only if the command succeeded and the list really holds it. The
    // active chain has to be a member of the list, since update() replaces one that is not.
    if (done && chains.containsIdentical(chain)) setActiveChain(chain);
}

void MPlayRangeTrackEvent::duplicateChain()
{
    if (!activeChain) return;
    Veltraxon::String name(activeChain->getName());
    // The translated word is both searched for and appended, so the test fits the user's language.
    // "Verse" becomes "Verse Copy"; duplicating that one does not append the word again but counts
    // up the trailing number.
    const char16* copy = gCopyText.getText();
    if (name.findNext(0, Veltraxon::ConstString(copy)) < 0)
    {
        name.append(u" ");
        name.append(copy);
    }
    else
        name.incrementTrailingNumber(0, ' ', 2);
    auto* chain = new MPlayOrderList(name.text16());
    // The copy is filled before it enters the list, so these appends need no commands. Undoing the
    // single append below takes the chain away together with its items.
    for (int32 i = 0; i < activeChain->count(); ++i)
        chain->append(new MPlayRangeListItem(*activeChain->itemAt(i)));
    auto* append = new ChainListAppend(&chains, chain);
    const bool done = MCommand::execute(append, gDuplicateChainText.getText(), getOwnerRoot());
    append->releaseRef();
    if (done && chains.containsIdentical(chain)) setActiveChain(chain);
}

void MPlayRangeTrackEvent::removeActiveChain()
{
    if (!activeChain) return;
    auto* remove = new ChainListRemove(&chains, activeChain);
    MCommand::execute(remove, gRemoveChainText.getText(), getOwnerRoot());
    remove->releaseRef();
    // The first remaining chain takes over, or none when the list is empty. If update() has
    // already made the switch, setActiveChain finds the same chain and returns at once.
    CmObject* first = chains.at(0);
    setActiveChain(first ? static_cast<MPlayOrderList*>(first) : nullptr);
}

void MPlayRangeTrackEvent::renameActiveChain(const char16* name)
{
    if (!activeChain || !name || !*name) return;
    auto* rename = new MPlayOrderNameChangeCommand(activeChain, name);
    MCommand::execute(rename, gRenameChainText.getText(), getOwnerRoot());
    rename->releaseRef();
}

void MPlayRangeTrackEvent::changeRepeats(MPlayOrderList* chain, MPlayRangeListItem* item, int32 repeats)
{
    if (!chain || !item) return;
    auto* change = new MPlayOrderRepeatChangeCommand(chain, item, repeats);
    MCommand::execute(change, gRepeatChangeText.getText(), getOwnerRoot());
    change->releaseRef();
}

void MPlayRangeTrackEvent::changeRepeatMode(MPlayOrderList* chain, MPlayRangeListItem* item, int32 flags)
{
    // Choosing the mode the item already has must not leave an undo step without effect. The flags
    // replace the old ones as a whole, so the caller passes the complete combination of ItemFlags.
    if (!chain || !item || item->getItemFlags() == flags) return;
    auto* change = new MPlayOrderRepeatModeCommand(chain, item, flags);
    MCommand::execute(change, gRepeatModeChangeText.getText(), getOwnerRoot());
    change->releaseRef();
}

// ---------------------------------------------------------------------------
// Items

void MPlayRangeTrackEvent::addEventToChain(MPlayRangeEvent* range)
{
    MPlayOrderList* chain = activeChain;
    if (!chain || !range) return;
    const int32 cursor = chain->getCursor();
    // The new item goes in front of the cursor's item, or to the end when the cursor is -1.
    const int32 at = cursor >= 0 ? cursor : chain->count();
    // A range that would land beside an item of its own only raises that item's repeats. With A
    // twice and B once and the cursor on B, adding A looks at items 0 and 1 and gives A 3 repeats.
    // At either end of the chain one neighbour is missing, hence the null test. This way has its
    // own undo step and sends no kChainStepAdded.
    for (MPlayRangeListItem* neighbour : {chain->itemAt(at - 1), chain->itemAt(at)})
    {
        if (neighbour && neighbour->getEvent() == range)
        {
            changeRepeats(chain, neighbour, neighbour->getRepeats() + 1);
            return;
        }
    }
    auto* macro = new MMacroCommand;
    addNow(macro, new ChainListInsert(chain, new MPlayRangeListItem(range, 1), at));
    mergeNeighbourItems(macro, chain);
    pushMacro(macro, gAddChainStepText.getText());
    chain->changed(kChainStepAdded);
}

void MPlayRangeTrackEvent::insertEventsAt(const std::vector<MPlayRangeEvent*>& ranges, int32 index)
{
    MPlayOrderList* chain = activeChain;
    if (!chain || ranges.empty()) return;
    const int32 at = std::clamp(index, 0, chain->count());
    auto* macro = new MMacroCommand;
    // Inserting backwards at a fixed index keeps the given order: for A and B at 2, B goes in at
    // 2, then A goes in at 2 and pushes B to 3. Null entries are skipped.
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
        if (*range) addNow(macro, new ChainListInsert(chain, new MPlayRangeListItem(*range, 1), at));
    mergeNeighbourItems(macro, chain);
    pushMacro(macro, gInsertChainStepsText.getText());
}

bool MPlayRangeTrackEvent::isUsefulMove(const std::vector<int32>& items, int32 index) const
{
    if (items.empty()) return false;
    const auto [lo, hi] = selectionBounds(items);
    // Dropping a selection onto itself or directly behind its last item counts as no move. For
    // items 2 and 3 the targets 2, 3 and 4 are refused, while 1 and 5 are accepted.
    return !(lo <= index && index <= hi + 1);
}

bool MPlayRangeTrackEvent::isUsefulCopy(const std::vector<int32>& items, int32 index) const
{
    if (items.empty()) return false;
    const auto [lo, hi] = selectionBounds(items);
    // Unlike a move, a copy directly behind the selection does change the chain. For items 2 and 3
    // the target 4 is accepted, and only 2 and 3 are refused.
    return index < lo || index > hi;
}

void MPlayRangeTrackEvent::copyItemsTo(const std::vector<int32>& items, int32 index)
{
    MPlayOrderList* chain = activeChain;
    if (!chain || !isUsefulCopy(items, index)) return;
    const int32 at = std::clamp(index, 0, chain->count());
    // The sources are held as pointers before the first insertion, because each insertion shifts
    // the indexes behind it. The backward loop below then leaves the copies in the order of items.
    std::vector<MPlayRangeListItem*> sources;
    for (int32 item : items)
        if (MPlayRangeListItem* source = chain->itemAt(item)) sources.push_back(source);
    auto* macro = new MMacroCommand;
    for (auto source = sources.rbegin(); source != sources.rend(); ++source)
        addNow(macro, new ChainListInsert(chain, new MPlayRangeListItem(**source), at));
    mergeNeighbourItems(macro, chain);
    pushMacro(macro, gCopyEventsText.getText());
}

void MPlayRangeTrackEvent::moveItemsTo(const std::vector<int32>& items, int32 index)
{
    MPlayOrderList* chain = activeChain;
    if (!chain || !isUsefulMove(items, index)) return;
    // The target is fixed as an item, not as an index, since each move changes positions. An index
    // equal to the count names no item and leaves it null. Moving d and e of a, b, c, d, e to
    // index 1 puts each before b: first a, d, b, c, e, then a, d, e, b, c.
    MPlayRangeListItem* before = chain->itemAt(std::clamp(index, 0, chain->count()));
    std::vector<MPlayRangeListItem*> moving;
    for (int32 item : items)
        if (MPlayRangeListItem* selected = chain->itemAt(item)) moving.push_back(selected);
    auto* macro = new MMacroCommand;
    for (MPlayRangeListItem* item : moving)
        addNow(macro, new ChainListMove(chain, item, before));
    mergeNeighbourItems(macro, chain);
    pushMacro(macro, gMoveEventsText.getText());
}

void MPlayRangeTrackEvent::removeItem(MPlayOrderList* chain, MPlayRangeListItem* item)
{
    if (!chain || !item) return;
    auto* macro = new MMacroCommand;
    addNow(macro, new ChainListRemove(chain, item));
    // Taking out an item can bring two items of one range together. With A once, B twice and A
    // three times, removing B leaves a single A with 4 repeats, in the same undo step as the
    // removal.
    mergeNeighbourItems(macro, chain);
    pushMacro(macro, gRemoveEntryText.getText());
}

void MPlayRangeTrackEvent::removeSelectedItems(MPlayOrderList* chain, const CmBitSet& selection)
{
    if (!chain) return;
    // The bits stand for positions in the unchanged chain, so all of them are turned into items
    // before the first removal shifts anything. Bits beyond the chain's end are not looked at.
    std::vector<MPlayRangeListItem*> selected;
    for (int32 i = 0; i < chain->count(); ++i)
        if (selection.getBit(i)) selected.push_back(chain->itemAt(i));
    if (selected.empty()) return;
    auto* macro = new MMacroCommand;
    for (MPlayRangeListItem* item : selected)
        addNow(macro, new ChainListRemove(chain, item));
    mergeNeighbourItems(macro, chain);
    pushMacro(macro, gRemoveSelectedText.getText());
}

// ---------------------------------------------------------------------------
// Constraints

double MPlayRangeTrackEvent::minimumRangeLength() const
{
    const TTimeDomain& domain = getDomain();
    // The result is in the units of the track's own domain, so that it compares directly with the
    // ranges' lengths. Outside musical time the seconds are divided by the period: 0.001 gives 250
    // units.
    return domain.isMusical() ? kMinimumTicks : kMinimumSeconds / domain.getPeriod();
}

int32 MPlayRangeTrackEvent::testConstraints(CmObject* actionObject)
{
    // Returns -1 when the action or its command cannot be used, otherwise 1, also when nothing had
    // to be added. notify() turns only the 1 into true.
    if (!actionObject || !actionObject->isA("GAction")) return -1;
    auto* action = static_cast<GAction*>(actionObject);
    CmObject* command = action->getObject(MCommand::kCommandKey);
    if (!command || !command->isA("MCommand")) return -1;

    // Whether anything is to be added at all: a command is wrapped only then.
    const double minimum = minimumRangeLength();
    // Goes by identity and never reads through the pointer it is given. A range counts as present
    // only while the track's child node holds that very object, so an equal copy elsewhere does
    // not count.
    auto isPresent = [this](const MPlayRangeEvent* range)
    {
        for (int32 r = 0; r < countRanges(); ++r)
            if (rangeAt(r) == range) return true;
        return false;
    };
    bool needed = false;
    for (int32 c = 0; !needed && c < chains.count(); ++c)
    {
        auto* chain = static_cast<MPlayOrderList*>(chains.at(c));
        for (int32 i = 0; !needed && i < chain->count(); ++i)
            needed = !isPresent(chain->itemAt(i)->getEvent());
    }
    for (int32 r = 0; !needed && r < countRanges(); ++r)
        needed = rangeAt(r) && rangeAt(r)->getLength() < minimum;
    if (!needed) return 1;

    MMacroCommand* macro = nullptr;
    if (command->isA("MMacroCommand"))
        macro = static_cast<MMacroCommand*>(command);
    else
    {
        // The macro takes the command's place in the action, which keeps it.
        auto* wrapper = new MMacroCommand(action);
        // The wrapper is usable only if the action now holds it. After that the action keeps it,
        // which is why this method never releases the macro, as pushMacro does with those built
        // for a chain edit.
        if (action->getObject(MCommand::kCommandKey) != wrapper)
        {
            wrapper->releaseRef();
            return -1;
        }
        macro = wrapper;
    }

    // Items of ranges that are no longer on the track go with them.
    for (int32 c = 0; c < chains.count(); ++c)
    {
        // Every chain is cleaned, not just the active one, since each may refer to a range that
        // has gone. Only chains that lost an item are merged; equal neighbours in the others stay
        // as they are.
        auto* chain = static_cast<MPlayOrderList*>(chains.at(c));
        std::vector<MPlayRangeListItem*> orphans;
        for (int32 i = 0; i < chain->count(); ++i)
            if (!isPresent(chain->itemAt(i)->getEvent())) orphans.push_back(chain->itemAt(i));
        for (MPlayRangeListItem* item : orphans)
            addNow(macro, new ChainListRemove(chain, item));
        if (!orphans.empty()) mergeNeighbourItems(macro, chain);
    }

    // Ranges shorter than the minimum grow to it.
    for (int32 r = 0; r < countRanges(); ++r)
    {
        MPlayRangeEvent* range = rangeAt(r);
        // A range of exactly the minimum length is left alone. The longer length joins the same
        // macro as the user's command, so one undo takes both back.
        if (range && range->getLength() < minimum)
            addNow(macro, new MLengthCommand(range, getChildNode(), minimum));
    }
    return 1;
}
