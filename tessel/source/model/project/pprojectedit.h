#pragma once
// PProjectEdit: one edit transaction of a plug-in (IProjectEdit2). Every change
// becomes a command of one macro; `endEdit` hands the macro to the project's
// history as one undoable action.
//
// The mode decides what happens to a command as it is added: 0 collects it
// for `endEdit`, 1 performs it at once and collects it (`endEdit` records the
// performed macro), 2 performs it and drops it (no undo). Once the macro
// exists only mode 2 and the mode it was started in may be chosen, so a macro
// never mixes performed and unperformed commands.
//
// Events reach the transaction the other way too: their project-object edits
// ask for the transaction behind the edit argument and add their commands.
//
// ZolCommand wraps a plug-in's own command (IExternalCommand) so that it takes
// part in the macro like any other command. MNegativeIdentityFilter passes
// every event except the very objects of a container.

#include "base/object/cmobject.h"
#include "model/commands/mcommand.h"
#include "model/events/meventfilter.h"
#include "model/interfaces/finterfaceholder.h"
#include "model/interfaces/iprojectedit.h"

class CmContainer;
class MCommandPreparer;
class MContext;
class MDataNode;
class MEditContext;
class MMacroCommand;
class MRoot;

class PProjectEdit : public Veltraxon::IProjectEdit2, public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PProjectEdit, CmObject)

    enum Mode : int32
    {
        kCollect = 0,
        kPerformAndCollect = 1,
        kPerformOnly = 2,
    };

    PProjectEdit() = default;
    // The same mode and macro; the copy holds a reference of its own on it.
    PProjectEdit(const PProjectEdit& other);
    PProjectEdit& operator=(const PProjectEdit&) = delete;
    // Releases the macro unexecuted.
    ~PProjectEdit() override;

    // Both edit interfaces are answered with the IProjectEdit2 part; the
    // reference count is the object's one.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IProjectEdit, in slot order -----
    tresult setMode(int32 newMode) override;
    void endEdit(Veltraxon::IProjectObject* project, const char16* title) override;
    tresult insertObject(Veltraxon::IProjectContext* context, Veltraxon::IProjectObject* object) override;
    tresult removeObject(Veltraxon::IProjectContext* context, Veltraxon::IProjectObject* object) override;
    tresult moveObject(Veltraxon::IProjectContext* from, Veltraxon::IProjectContext* to,
                       Veltraxon::IProjectObject* object) override;
    tresult moveTrack(Veltraxon::IProjectContext* context, Veltraxon::IProjectObject* track,
                      int32 index) override;
    tresult copyRange(Veltraxon::IProjectObject* project, double start, double end,
                      Veltraxon::IProjectObject** result) override;
    tresult pasteRange(Veltraxon::IProjectObject* project, Veltraxon::IProjectObject* copied, double time,
                       int32 options) override;
    tresult insertTime(Veltraxon::IProjectObject* project, double start, double length) override;
    // ----- IProjectEdit2 -----
    tresult removeRange(Veltraxon::IProjectObject* project, double start, double end,
                        bool removeTime) override;
    tresult addExternalCommand(Veltraxon::FUnknown* command) override;

    // ----- What events, tracks and the root use -----
    int32 getMode() const { return mode; }
    int32 getStartMode() const { return startMode; }
    // The macro; made when asked, recording the current mode as the start mode.
    MMacroCommand* getMacro(bool create);
    // Collects, performs or drops the command as the mode says; the
    // transaction takes over the caller's reference.
    void addCommand(MCommand* command);

    // The transaction behind an interface pointer, or null.
    static PProjectEdit* fromUnknown(Veltraxon::FUnknown* unknown);
    // The paste options of the interface as the transfer operation takes them;
    // bits it does not know are dropped.
    static int32 mapPasteOptions(int32 options);
    // What the host classes answer for both edit interfaces: a new
    // transaction with one reference, as IProjectEdit2.
    static Veltraxon::FUnknown* createInstance();

private:
    // Adds the preparer's macro as one command and ends the preparer.
    void addPreparedMacro(MCommandPreparer* preparer);

    int32 mode = kCollect;
    int32 startMode = kCollect;
    MMacroCommand* macro = nullptr;
};

// A plug-in's command inside a macro.
class ZolCommand : public MCommand
{
    CM_DECLARE_CLASS_NO_RECORD(ZolCommand, MCommand)

    // Keeps the command's IExternalCommand part with a reference; an object
    // without one leaves the command empty, and running it fails.
    explicit ZolCommand(Veltraxon::FUnknown* command = nullptr);
    // Shares the plug-in's command, with a reference of its own.
    ZolCommand(const ZolCommand& other) = default;
    ZolCommand& operator=(const ZolCommand&) = delete;

    // A non-zero result of the plug-in's execute fails the command, so the
    // history does not keep it and a containing macro rolls back.
    void doIt() override;
    void undoIt() override;
    void redoIt() override;
    // The events among the objects the plug-in names; nodes stay untouched.
    void collectObjects(CmContainer* nodes, CmContainer* events) override;

    bool hasCommand() const { return static_cast<bool>(command); }

private:
    FInterfaceHolder<Veltraxon::IExternalCommand> command;
};

// Passes every event that is not itself in the container (identity, never
// equality). The container stays the caller's.
class MNegativeIdentityFilter : public MEventFilter
{
public:
    explicit MNegativeIdentityFilter(const CmContainer& excluded) : excluded(excluded) {}

    bool accepts(MEvent* event) override;

private:
    const CmContainer& excluded;
};

// The event's length in the context's domain: the edit methods of the
// context's owner decide when there are any, else the context converts over
// the event's own start.
double getEventLengthIn(MContext* context, MEvent* event, bool flag);
