#include "model/editing/mcommandpreparer.h"

#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mreplacecommand.h"

MCommandPreparer::MCommandPreparer(MRoot* root, MMacroCommand* macro, bool shuffle)
    : root(root), macro(macro), shuffle(shuffle)
{
    if (macro) macro->retain();
}

MCommandPreparer::~MCommandPreparer()
{
    flushPostMacro();
    releaseMacro();
    if (targets) targets->releaseRef();
}

void MCommandPreparer::prepareInsertTrack(MEvent*, MDataNode*, int32, bool) {}
void MCommandPreparer::prepareRemoveTrack(MEvent*) {}
void MCommandPreparer::prepareInsert(MEvent*, MContext*, bool) {}
bool MCommandPreparer::prepareRemove(MEvent*, MContext*, bool, bool) { return false; }
void MCommandPreparer::insertDirect(MEvent*, MDataNode*) {}
void MCommandPreparer::removeDirect(MEvent*, MDataNode*) {}
void MCommandPreparer::prepareMove(MEvent*, MContext*, MContext*, double, int32) {}
void MCommandPreparer::prepareMoveInside(MEvent*, MContext*, double, bool, int32) {}
void MCommandPreparer::prepareSizeStart(MEvent*, MContext*, double) {}
void MCommandPreparer::prepareSizeEnd(MEvent*, MContext*, double, const double*) {}
void MCommandPreparer::prepareMoveStart(MEvent*, MContext*, double) {}
void MCommandPreparer::prepareMoveEnd(MEvent*, MContext*, double) {}
MSplitCommand* MCommandPreparer::prepareSplit(MEvent*, MContext*, double) { return nullptr; }

bool MCommandPreparer::addSplitTime(MSplitCommand* command, double time)
{
    if (command) command->addSplitTime(time);
    return true;
}

double MCommandPreparer::shuffleSnap(double target, MContext*, CmLinkedList&, bool, bool) { return target; }
bool MCommandPreparer::prepareShuffleMoveGroup(CmLinkedList&, MContext*, double, bool, int32) { return false; }
bool MCommandPreparer::prepareShuffleMoveGroupAcross(CmLinkedList&, MContext*, MContext*, double, bool)
{
    return false;
}

MMacroCommand* MCommandPreparer::getMacro()
{
    if (!macro) macro = new MMacroCommand;
    return macro;
}

void MCommandPreparer::addCommand(MCommand* command)
{
    if (command) getMacro()->add(command);
}

MMacroCommand* MCommandPreparer::getPostMacro(bool create)
{
    if (!postMacro && create) postMacro = new MMacroCommand;
    return postMacro;
}

void MCommandPreparer::addPostCommand(MCommand* command)
{
    if (command) getPostMacro(true)->add(command);
}

void MCommandPreparer::addShuffleGapPost(MDataNode*, double, double) {}

bool MCommandPreparer::isEmpty() const { return !macro || macro->isEmpty(); }

void MCommandPreparer::addTarget(CmObject* target)
{
    if (!targets) targets = new CmArray(0, 10);
    targets->add(target);
}

CmObject* MCommandPreparer::targetAt(int32 index) const { return targets ? targets->at(index) : nullptr; }
int32 MCommandPreparer::targetCount() const { return targets ? targets->count() : 0; }

void MCommandPreparer::collectGroupMembers(MEvent*, CmLinkedList&) {}
bool MCommandPreparer::isContainerAffected(CmObject*) { return false; }

bool MCommandPreparer::commit(const char16*) { return false; }
bool MCommandPreparer::commitWithAction(GAction*, const char16*) { return false; }
bool MCommandPreparer::attachTo(GAction*, const char16*) { return false; }
bool MCommandPreparer::attachAsSubAction(GAction*, const char16*) { return false; }
bool MCommandPreparer::performNow() { return true; }

void MCommandPreparer::flushPostMacro()
{
    if (!postMacro) return;
    if (macro && !postMacro->isEmpty())
        macro->add(postMacro);
    else
        postMacro->releaseRef();
    postMacro = nullptr;
}

void MCommandPreparer::releaseMacro()
{
    if (macro) macro->releaseRef();
    macro = nullptr;
}

bool MCommandPreparer::isExcluded(MEvent*) const { return false; }
double MCommandPreparer::occupiedLength(MContext*, MEvent*, CmLinkedList&) { return 0.0; }
