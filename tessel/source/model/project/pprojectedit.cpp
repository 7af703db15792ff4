/*
 * Turns the edit calls of a plug-in into model commands. A call first casts its interface pointers
 * back to model objects and refuses with kInvalidArgument when one does not fit; then it builds
 * one command, or one macro for a change over many tracks, and passes it to addCommand. There the
 * current mode decides whether the command runs now, waits in the transaction's macro or both, and
 * endEdit closes that macro under a title. A command changes hands with its reference: whoever
 * calls addCommand must not release it afterwards.
 */
#include "model/project/pprojectedit.h"

#include "base/containers/cmcontainer.h"
#include "base/notify/fhostclasses.h"
#include "base/notify/uhostlist.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/minserttrackcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtrackactions.h"
#include "model/events/mevent.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "model/transfer/mtransfermatrix.h"

using namespace Veltraxon;

namespace
{

// The bool exists for its initializer, which hands the registrar over while static data is set up.
// Both interface ids get the same factory, so either request yields the same kind of object.
const bool gProjectEditRegistered = []
{
    FHostClasses::addRegistrar(
        []
        {
            FHostClasses::registerClass(IProjectEdit::iid, &PProjectEdit::createInstance);
            FHostClasses::registerClass(IProjectEdit2::iid, &PProjectEdit::createInstance);
        });
    return true;
}();

MEditContext* projectEditContextOf(IProjectContext* context)
{
    return static_cast<MEditContext*>(CmObject::castFromUnknown(context, "MEditContext"));
}

MRoot* rootOf(IProjectObject* project)
{
    return static_cast<MRoot*>(CmObject::castFromUnknown(project, "MRoot"));
}

MEvent* eventOf(IProjectObject* object)
{
    return static_cast<MEvent*>(CmObject::castFromUnknown(object, "MEvent"));
}

// The context's node when it is a track list.
MTrackList* trackListOf(MEditContext* context)
{
    // A null context gives null here, and so does a node of another class; moveTrack relies on
    // this, since it does not test the context itself.
    MDataNode* node = context ? context->getContentNode() : nullptr;
    return node && node->isA("MTrackList") ? static_cast<MTrackList*>(node) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// PProjectEdit

PProjectEdit::PProjectEdit(const PProjectEdit& other)
    : IProjectEdit2(), CmObject(other), mode(other.mode), startMode(other.startMode), macro(other.macro)
{
    if (macro) macro->retain();
}

PProjectEdit::~PProjectEdit()
{
    if (macro) macro->releaseRef();
}

tresult PProjectEdit::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IProjectEdit2::iid) || iidEqual(iid, IProjectEdit::iid))
    {
        addRef();
        *obj = static_cast<IProjectEdit2*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

PProjectEdit* PProjectEdit::fromUnknown(FUnknown* unknown)
{
    return static_cast<PProjectEdit*>(CmObject::castFromUnknown(unknown, "PProjectEdit"));
}

FUnknown* PProjectEdit::createInstance()
{
    return static_cast<IProjectEdit2*>(new PProjectEdit);
}

int32 PProjectEdit::mapPasteOptions(int32 options)
{
    // Each pair is an interface bit and its bit in the transfer operation. Options 0x5 give
    // kPasteInsertTime with kPasteKeepOverlaps; 0x45 gives the same, as 0x40 has no pair.
    static constexpr int32 kMap[][2] = {
        {0x1, MEditMethods::kPasteInsertTime},      {0x2, MEditMethods::kPasteSelect},
        {0x4, MEditMethods::kPasteKeepOverlaps},    {0x8, MEditMethods::kPasteNoAutomation},
        {0x10, MEditMethods::kPasteAutomationOnly}, {0x20, MEditMethods::kPasteSelectedOnly}};
    int32 mapped = 0;
    for (const auto& pair : kMap)
        if (options & pair[0]) mapped |= pair[1];
    return mapped;
}

tresult PProjectEdit::setMode(int32 newMode)
{
    // Example: a macro begun in mode 0 accepts 0 and 2 but refuses 1, which would put performed
    // commands beside waiting ones. Without a macro any number is accepted, and addCommand drops
    // commands under a mode it does not know.
    if (macro && newMode != kPerformOnly && newMode != startMode) return kInvalidArgument;
    mode = newMode;
    return kResultOk;
}

MMacroCommand* PProjectEdit::getMacro(bool create)
{
    if (!macro && create)
    {
        // startMode is fixed here, when the macro is made, not when the transaction is. A setMode
        // before that moment still decides how endEdit treats the macro.
        macro = new MMacroCommand;
        startMode = mode;
    }
    return macro;
}

void PProjectEdit::addCommand(MCommand* command)
{
    if (!command) return;
    switch (mode)
    {
    case kCollect:
        getMacro(true)->add(command);
        return;
    case kPerformAndCollect:
        // Performing comes first because the flags tested below are the outcome of the run;
        // ZolCommand, for one, sets them in doIt.
        MCommand::perform(command);
        // What changed nothing or failed has nothing to undo.
        if (command->isUndoable() && !command->hasFailed())
            getMacro(true)->add(command);
        else
            command->releaseRef();
        return;
    case kPerformOnly:
        MCommand::perform(command);
        command->releaseRef();
        return;
    default:
        command->releaseRef();
        return;
    }
}

void PProjectEdit::endEdit(IProjectObject* project, const char16* title)
{
    if (!macro) return;
    MRoot* root = rootOf(project);
    // The macro's own mode decides: a transaction that switched to perform
    // only for a while still records what it collected before.
    if (startMode == kCollect)
        MMacroCommand::executeIfNotEmpty(macro, title, root);
    else if (startMode == kPerformAndCollect && !macro->isEmpty())
        MCommand::pushPerformed(macro, title, root, true);
    // After this the transaction can be used again: the mode stays as it is, and the next kept
    // command makes a new macro with a new startMode.
    macro->releaseRef();
    macro = nullptr;
}

tresult PProjectEdit::insertObject(IProjectContext* context, IProjectObject* object)
{
    MEditContext* editContext = projectEditContextOf(context);
    MEvent* event = eventOf(object);
    if (!editContext || !event) return kInvalidArgument;
    // Tracks go into a track list by a command of their own; other events are judged by the
    // context's edit methods first. Each refusal comes before the retain, so a refused call leaves
    // the reference count as it was. kResultOk says that a command was handed on, not that it ran
    // well, because addCommand reports no outcome.
    if (event->isA("MTrackEvent"))
    {
        MTrackList* list = trackListOf(editContext);
        if (!list) return kInvalidArgument;
        // The command takes over a reference of its own; the plug-in keeps its one.
        event->retain();
        addCommand(new MInsertTrackCommand(event, list, -1));
        return kResultOk;
    }
    MEditMethods* methods = editContext->getEditMethods();
    if (!methods || !methods->canAccept(event, editContext) || !methods->canInsert(editContext, event))
        return kInvalidArgument;
    event->retain();
    addCommand(new MInsertCommand(event, editContext->getContentNode()));
    return kResultOk;
}

tresult PProjectEdit::removeObject(IProjectContext* context, IProjectObject* object)
{
    MEditContext* editContext = projectEditContextOf(context);
    MEvent* event = eventOf(object);
    if (!editContext || !event) return kInvalidArgument;
    if (event->isA("MTrackEvent"))
    {
        MTrackList* list = trackListOf(editContext);
        if (!list) return kInvalidArgument;
        addCommand(new MRemoveTrackCommand(event, list));
        return kResultOk;
    }
    addCommand(new MRemoveCommand(event, editContext->getContentNode()));
    return kResultOk;
}

tresult PProjectEdit::moveObject(IProjectContext* from, IProjectContext* to, IProjectObject* object)
{
    MEditContext* source = projectEditContextOf(from);
    MEditContext* target = projectEditContextOf(to);
    MEvent* event = eventOf(object);
    if (!source || !target || !event) return kInvalidArgument;
    auto* preparer = new MCommandPreparer(source->getRoot(), nullptr, false);
    // The event keeps its local start value, counted in the new context.
    preparer->prepareMove(event, source, target, event->getStart(), 0);
    addPreparedMacro(preparer);
    return kResultOk;
}

tresult PProjectEdit::moveTrack(IProjectContext* context, IProjectObject* track, int32 index)
{
    MEditContext* editContext = projectEditContextOf(context);
    MEvent* event = eventOf(track);
    MTrackList* list = trackListOf(editContext);
    if (!list || !event || !event->isA("MTrackEvent")) return kInvalidArgument;
    addCommand(new MMoveTrackCommand(event, list, index));
    return kResultOk;
}

tresult PProjectEdit::copyRange(IProjectObject* project, double start, double end, IProjectObject** result)
{
    MRoot* root = rootOf(project);
    if (!root || !result) return kInvalidArgument;
    MTransferMatrix* matrix = root->createTransferMatrix(start, end, 0, 2);
    if (!matrix) return kNothingProduced;
    // The matrix is no project object: plug-ins hold it only to hand it back
    // to `pasteRange`, through its root operations.
    *result = reinterpret_cast<IProjectObject*>(static_cast<FUnknown*>(matrix));
    return kResultOk;
}

tresult PProjectEdit::pasteRange(IProjectObject* project, IProjectObject* copied, double time, int32 options)
{
    MRoot* root = rootOf(project);
    auto* matrix = static_cast<MTransferMatrix*>(CmObject::castFromUnknown(copied, "MTransferMatrix"));
    if (!root || !matrix) return kInvalidArgument;
    // A macro for this paste alone; the local name hides the member. It becomes one command of the
    // transaction, so the steps of a paste stay together.
    auto* macro = new MMacroCommand;
    root->pasteTransferMatrix(macro, matrix, time, mapPasteOptions(options), 2);
    addCommand(macro);
    return kResultOk;
}

tresult PProjectEdit::insertTime(IProjectObject* project, double start, double length)
{
    MRoot* root = rootOf(project);
    if (!root) return kInvalidArgument;
    auto* preparer = new MCommandPreparer(root, nullptr, false);
    MInsertTimeAction action(preparer, start, length, false, nullptr, true);
    root->forEachTrack(action, true, true);
    addPreparedMacro(preparer);
    return kResultOk;
}

tresult PProjectEdit::removeRange(IProjectObject* project, double start, double end, bool removeTime)
{
    MRoot* root = rootOf(project);
    if (!root) return kInvalidArgument;
    auto* preparer = new MCommandPreparer(root, nullptr, false);
    if (removeTime)
    {
        // The actions take a length, not an end: a range from 4 to 10 is passed as start 4 and
        // length 6.
        MDeleteTimeAction action(preparer, start, end - start, false, nullptr, true);
        root->forEachTrack(action, true, true);
    }
    else
    {
        MDeleteRangeAction action(preparer, start, end - start, false, nullptr, true);
        root->forEachTrack(action, true, true);
    }
    addPreparedMacro(preparer);
    return kResultOk;
}

void PProjectEdit::addPreparedMacro(MCommandPreparer* preparer)
{
    // Made even when nothing was prepared; the preparer's end moves its post
    // commands behind the others.
    MMacroCommand* prepared = preparer->getMacro();
    // The order matters. The extra reference lets the macro outlive the preparer, the preparer
    // must be gone before addCommand since that may perform the macro at once, and addCommand then
    // takes the extra reference over.
    prepared->retain();
    delete preparer;
    addCommand(prepared);
}

tresult PProjectEdit::addExternalCommand(FUnknown* command)
{
    auto* wrapped = new ZolCommand(command);
    if (!wrapped->hasCommand())
    {
        wrapped->releaseRef();
        return kInvalidArgument;
    }
    addCommand(wrapped);
    return kResultOk;
}

// ---------------------------------------------------------------------------
// ZolCommand

ZolCommand::ZolCommand(FUnknown* outside) : command(FInterfaceCast<IExternalCommand>(outside)) {}

void ZolCommand::doIt()
{
    // Only a successful run makes the command undoable, and addCommand reads exactly these flags
    // after performing. The clear below covers a command that ran well once and fails when run
    // again. An empty command takes the failing path too.
    if (command && command->execute() == kResultOk)
    {
        setFlags(kCommandUndoable);
        return;
    }
    clearFlags(kCommandUndoable);
    setFlags(kCommandFailed);
}

void ZolCommand::undoIt()
{
    if (command) command->undo();
}

void ZolCommand::redoIt()
{
    if (command) command->redo();
}

void ZolCommand::collectObjects(CmContainer*, CmContainer* events)
{
    if (!command || !events) return;
    // The plug-in fills a list made by the host, which the cast holder keeps until the end of the
    // method. Without a list nothing is collected, and objects that MEvent::fromObject does not
    // turn into an event are left out.
    FUnknown* made = FHostClasses::getInstance(IList::iid);
    const FInterfaceCast<IList> list(made);
    // The cast holds a reference of its own.
    if (made) made->release();
    if (!list) return;
    command->collectObjects(list.get());
    for (int32 i = 0; i < list->getCount(); ++i)
        if (MEvent* event = MEvent::fromObject(list->getAt(i))) events->add(event);
}

// ---------------------------------------------------------------------------
// Helpers

bool MNegativeIdentityFilter::accepts(MEvent* event)
{
    return !excluded.containsIdentical(event);
}

double getEventLengthIn(MContext* context, MEvent* event, bool)
{
    // Null arguments count as length 0, and the context's own conversion is reached only without
    // edit methods. The flag has no effect here.
    if (!context || !event) return 0.0;
    if (MEditMethods* methods = context->getEditMethods()) return methods->getLengthInContext(context, event);
    return context->getEventLocalLength(event);
}
