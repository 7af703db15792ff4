#pragma once
// PNodesRemoveIdentifier recognises the undo steps that refer to nodes or
// events being removed for good. A macro step loses only the commands that
// touch them and stays while it holds others; any other step matches when its
// command touches one of them.

#include "base/containers/cmlinkedlist.h"
#include "base/actions/gaction.h"

class MDataNode;
class MEvent;

class PNodesRemoveIdentifier : public GActionIdentifier
{
public:
    PNodesRemoveIdentifier();
    ~PNodesRemoveIdentifier() override;

    bool matches(GAction* action) override;

    void addNode(MDataNode* node);
    void addEvent(MEvent* event);
    // The commands taken out of macro steps; the list holds a reference of each.
    const CmLinkedList& getExtractedCommands() const { return commands; }

private:
    CmLinkedList commands;
    CmLinkedList nodes;
    CmLinkedList events;
};
