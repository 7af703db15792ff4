// The shared fixture of the edit unit tests.

#include "editing/editunittesting.h"

#include "base/actions/gaction.h"
#include "base/strings/fstring.h"
#include "model/commands/mcommand.h"
#include "model/editing/meditmethods.h"

#include <gtest/gtest.h>

namespace EditUnitTesting
{

namespace
{

// Swaps the probe range between its two states on do and undo.
class ProbeRangeMove : public MCommand
{
    CM_DECLARE_CLASS_NO_RECORD(ProbeRangeMove, MCommand)

    ProbeRangeMove(ProbeRange* range, double start, double end) : range(range), start(start), end(end) {}
    ProbeRangeMove(const ProbeRangeMove& other) = default;

    void doIt() override { swap(); }
    void undoIt() override { swap(); }

    // Exchanging the range's values with the stored ones lets one body serve both directions:
    // before doIt the command holds the new start and end, afterwards the old ones. This relies on
    // do and undo strictly alternating, since a second doIt in a row would put the old range back.
    void swap()
    {
        std::swap(range->start, start);
        std::swap(range->end, end);
    }

    // A plain pointer on which the command takes no reference, so the range has to outlive any
    // command that points to it.
    ProbeRange* range;
    double start;
    double end;
};

class EditPartMethods : public MEditMethods
{
public:
    bool canAccept(CmObject* object, MContext*) override { return dynamic_cast<MEvent*>(object) != nullptr; }
};

} // namespace

MEditMethods* EditPart::getEditMethods() const
{
    // One stateless instance serves all parts. The caller gets a pointer to a static and must not
    // delete it.
    static EditPartMethods methods;
    return &methods;
}

MCommand* ProbeUnit::createRangeMoveCommand(GSelection* range, MRoot*, double start, double end)
{
    // A selection of another type gives nullptr, so callers have to expect that no command comes
    // back.
    auto* probe = dynamic_cast<ProbeRange*>(range);
    return probe ? new ProbeRangeMove(probe, start, end) : nullptr;
}

EditProject::EditProject()
{
    tree.root->tempo = tempo.tempoTrack();
    tree.root->signature = tempo.signatureTrack();
    rootContext = new MEditContext(tree.root);
    for (int32 i = 0; i < 2; ++i)
    {
        auto* node = new MListNode(u"Parts");
        tracks[i] = new TestTrack(node);
        // The track holds the node from here on, so the reference from its creation is dropped.
        // addPart later reaches the node through getChildNode.
        node->releaseRef();
        tracks[i]->setVertical(i);
        EXPECT_TRUE(Tree::insert(tree.top, tracks[i]));
        trackContexts[i] = new MEditContext(*rootContext, tracks[i]);
    }
}

EditProject::~EditProject()
{
    // Commands in the history can hold contexts, so they go before the contexts are released,
    // which then happens from the parts up to the root.
    tree.root->history->clear();
    for (MContext* part : parts)
        part->releaseRef();
    for (MContext* track : trackContexts)
        track->releaseRef();
    rootContext->releaseRef();
}

MContext* EditProject::addPart(int32 track, double start, double length)
{
    auto* node = new MListNode(u"Events");
    auto* part = new EditPart(start, length, node);
    node->releaseRef();
    EXPECT_TRUE(Tree::insert(tracks[track]->getChildNode(), part));
    auto* context = new MEditContext(*trackContexts[track], part);
    parts.push_back(context);
    // The fixture releases this context in its destructor; a test that keeps it longer has to
    // retain it.
    return context;
}

TimedEvent* EditProject::addEvent(MContext* part, double start, double length, int32 vertical)
{
    auto* event = new TimedEvent(start, length, vertical);
    EXPECT_TRUE(Tree::insert(part->getContentNode(), event));
    return event;
}

std::string EditProject::lastTitle() const
{
    GAction* action = tree.root->history->getUndoAction();
    if (!action) return "";
    Veltraxon::String text(action->getTitle());
    text.toMultiByte();
    return text.text8() ? text.text8() : "";
}

std::vector<double> EditProject::startsIn(MContext* part) const
{
    return ModelTesting::startsOf(part->getContentNode());
}

} // namespace EditUnitTesting
