// Flattening a chain: the project's material under each item's range is
// copied, the project cleared, and the copies pasted one after another from
// time 0, once per repeat, so that the project plays in chain order without
// play order. Every step is performed before the next one is built and the
// whole is one undo step.

#include "base/archive/fattributes.h"
#include "base/strings/utranslator.h"
#include "editors/playorder/mplayordercommands.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/mtemplatelistcommands.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/mtrackactions.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/transfer/mtransfermatrix.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <vector>

namespace
{

UTranslatedString gFlattenText(u"Flatten Arranger Track");

// Tags a range and what is copied from it; 1 at start-up, flatten's alone.
std::atomic<int64> gFlattenTagCounter{1};

bool flattenOption(const FAttributes* options, const char8* key)
{
    bool value = false;
    return options && options->getBool(key, value) && value;
}

void performInto(MMacroCommand* macro, MCommand* command)
{
    MCommand::perform(command);
    macro->add(command);
}

// Which chain is active, as part of the undo step: a swap, so that undo
// makes the chain active again that was before.
class MArrangerActiveChainCommand : public MCommand
{
public:
    MArrangerActiveChainCommand(MPlayRangeTrackEvent* track, MPlayOrderList* chain)
        : track(track), chain(chain)
    {
    }
    CmObject* clone() const override { return nullptr; }
    void doIt() override
    {
        MPlayOrderList* previous = track->getActiveChain();
        track->setActiveChain(chain);
        chain = previous;
    }
    void undoIt() override { doIt(); }

private:
    MPlayRangeTrackEvent* track;
    MPlayOrderList* chain;
};

} // namespace

void MPlayRangeTrackEvent::flatten(MPlayOrderList* chain, const FAttributes* options)
{
    MRoot* root = getOwnerRoot();
    MDataNode* node = getChildNode();
    if (!chain || chain->count() == 0 || !root || !node) return;
    chain->addRef();
    const bool keepTrack = flattenOption(options, "keepPlayOrderTrack");
    const bool realCopies = flattenOption(options, "makeRealPartCopies");
    const bool renameParts = flattenOption(options, "renamePlayOrderParts");
    const double chainDuration = chain->getTotalDuration(node);
    auto* macro = new MMacroCommand;

    if (keepTrack)
    {
        performInto(macro, new MArrangerActiveChainCommand(this, nullptr));
        std::vector<CmObject*> all;
        for (int32 i = 0; i < chains.count(); ++i)
            all.push_back(chains.at(i));
        for (CmObject* old : all)
            performInto(macro, new MTemplateListRemoveCommand<CmLinkedList>(&chains, old));
        Veltraxon::String name(chainPrefix());
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, " %ld", static_cast<long>(chains.count() + 1));
        name.append(suffix);
        auto* fresh = new MPlayOrderList(name.text16());
        performInto(macro, new MTemplateListAppendCommand<CmLinkedList>(&chains, fresh));
        performInto(macro, new MArrangerActiveChainCommand(this, fresh));
    }
    else
        performInto(macro, new MRemoveCommand(this, getParentNode()));

    // The material under every range the chain plays, tagged.
    std::map<MPlayRangeEvent*, MTransferMatrix*> copies;
    for (int32 i = 0; i < node->count(); ++i)
    {
        MEvent* event = node->eventAt(i);
        if (!event || !event->isA("MPlayRangeEvent")) continue;
        auto* range = static_cast<MPlayRangeEvent*>(event);
        if (!chain->containsEvent(range)) continue;
        range->setInt(kFlattenTagId, gFlattenTagCounter.fetch_add(1));
        double start = 0.0, end = 0.0;
        rangeSeconds(range, start, end);
        if (MTransferMatrix* copy = root->createTransferMatrix(start, end, 4, 1)) copies[range] = copy;
    }

    // The project cleared from 0 to its length as it was.
    auto* preparer = new MCommandPreparer(root, nullptr, false);
    MDeleteRangeAction clear(preparer, 0.0, root->getProjectLength(), false, nullptr, true);
    root->forEachTrack(clear, true, true);
    MMacroCommand* cleared = preparer->getMacro();
    cleared->retain();
    delete preparer;
    performInto(macro, cleared);

    performInto(macro, new MProjectLengthCommand(root, chainDuration + 10.0));

    double position = 0.0;
    for (int32 i = 0; i < chain->count(); ++i)
    {
        MPlayRangeListItem* item = chain->itemAt(i);
        auto found = copies.find(item->getEvent());
        for (int32 repeat = 0; repeat < item->getRepeats(); ++repeat)
        {
            if (found == copies.end()) continue; // nothing stored: nothing pasted, no advance
            auto* paste = new MMacroCommand;
            root->pasteTransferMatrix(paste, found->second, position, 128, realCopies ? 2 : 1);
            performInto(macro, paste);
            position += found->second->getLinearRange().getLength();
        }
    }
    for (auto& entry : copies)
        entry.second->releaseRef();

    if (renameParts)
    {
        auto* renames = new MMacroCommand;
        for (int32 i = 0; i < node->count(); ++i)
        {
            MEvent* first = node->eventAt(i);
            const int64 tag = first ? first->getIntOrZero(kFlattenTagId) : 0;
            if (tag <= 0) continue;
            const Veltraxon::String base(first->getName() ? first->getName() : u"");
            long number = 1;
            for (int32 k = i; k < node->count(); ++k)
            {
                MEvent* event = node->eventAt(k);
                if (event->getIntOrZero(kFlattenTagId) != tag) continue;
                Veltraxon::String name(base);
                char suffix[32];
                std::snprintf(suffix, sizeof suffix, "  %ld", number++);
                name.append(suffix);
                renames->add(new MRenameCommand(event, name.text16(), node));
                event->removeAttribute(kFlattenTagId);
            }
        }
        if (renames->isEmpty())
            renames->releaseRef();
        else
            performInto(macro, renames);
    }

    MCommand::pushPerformed(macro, gFlattenText.getText(), root, true);
    macro->releaseRef();
    chain->releaseRef();
}
