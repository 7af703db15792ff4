// The class records of the edit commands, kept in one file so that they
// register in this order: the commands of the document model, then the
// macro-based post commands.
#include "model/commands/minsertcommand.h"
#include "model/commands/minserttrackcommand.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/msizecommand.h"
#include "model/commands/mnodecommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/mvgroupcommands.h"
#include "model/commands/mpostcommands.h"

// Defines the runtime class record of each edit command and names its parent class, which is what
// lookups by class name such as isA work with. Static objects in one source file are initialised
// from top to bottom, so the order of these lines matters. Every parent that is itself a command
// stands above the classes derived from it, and a new entry should keep to that.
CM_IMPLEMENT_ABSTRACT_CLASS(MCommand, CmObject, 0);
CM_IMPLEMENT_CLASS(MMacroCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MInsertCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MRemoveCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MInsertTrackCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MRemoveTrackCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MMoveTrackCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MMoveInsideCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MMoveCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MSimpleMoveCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MShiftCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MSizeCommand, MCommand, 0);
// The parent named here must agree with the class declaration. Through these links an
// MMoveStartCommand also answers to MSizeStartCommand, MSizeCommand and MCommand.
CM_IMPLEMENT_CLASS(MLengthCommand, MSizeCommand, 0);
CM_IMPLEMENT_CLASS(MOffsetCommand, MSizeCommand, 0);
CM_IMPLEMENT_CLASS(MSizeStartCommand, MSizeCommand, 0);
CM_IMPLEMENT_CLASS(MMoveStartCommand, MSizeStartCommand, 0);
CM_IMPLEMENT_CLASS(MSizeEndCommand, MSizeCommand, 0);
CM_IMPLEMENT_CLASS(MMoveEndCommand, MSizeEndCommand, 0);
// The attribute commands are siblings under MCommand. Uniting compares exact class names, so an
// MPriorityCommand followed by an MVerticalCommand is never united, even for the same event.
CM_IMPLEMENT_CLASS(MPriorityCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MVerticalCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MMuteCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MEditLockCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MRenameCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MColorCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MSetNodeCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MEventDomainCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MNodeDomainCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MHideAutoTrackCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MReplaceCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MSplitCommand, MReplaceCommand, 0);
CM_IMPLEMENT_CLASS(MVGroupCreateCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MVGroupRemoveCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(MShuffleMoveCommand, MMacroCommand, 0);
CM_IMPLEMENT_CLASS(MShuffleMoveVCommand, MMacroCommand, 0);
CM_IMPLEMENT_CLASS(MRemoveRangePostCommand, MMacroCommand, 0);
CM_IMPLEMENT_CLASS(MRemoveOverlapsPostCommand, MMacroCommand, 0);
