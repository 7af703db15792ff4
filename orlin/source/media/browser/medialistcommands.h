#pragma once
// The commands of a media list: revealing a medium's file in the file
// manager, media families, stepping the selection with the preset keys, the
// edit commands (select all, select none, copy, delete), the tempo check of
// audio loops and every media command a media handler offers. The list
// controller answers "CanInterpret" and "Interpret" through `notify`; the
// commands reach the controller only through IMediaListCommandHost, so that
// they stay apart from its views and layouts.
//
// Answers: 0 not handled, 1 handled (for a query: available), -1 when the
// command cannot be done ("OpenInExplorer" without exactly one medium with a
// file, or when the file manager cannot be started).
//
// Media families: the "MediaFamily" text shared by the media of one family
// is the name the user typed, with every "|" replaced by "_", then "|" and a
// new unique identifier (32 hexadecimal digits), so that two families of one
// name stay apart.
//
// The tempo check asks, for each selected loop whose stored tempo is 0.1 or
// more away from the tempo its length gives, whether to change it; "Yes"
// with Shift changes the rest without asking, "No" with Shift or "Cancel"
// stops. Changed media are written by the media database's commit
// scheduler.

#include "base/object/ftypes.h"

class FMessage;
class GAction;

namespace WzMedia
{

class IMedium;
class ListMedium;

// What the commands need of the list controller.
class IMediaListCommandHost
{
public:
    // The selected media in row order; an empty one when nothing is selected
    // (never null, no reference for the caller).
    virtual ListMedium* getSelection() = 0;
    // Releases the selection and deselects every row of every list.
    virtual void dropSelection() = 0;
    // Every list selects all its rows (quietly), the pending selection goes
    // and the selection is rebuilt at the next idle message.
    virtual void selectAllRows() = 0;
    // Moves the selection of every list by one row (-1 up, +1 down), as the
    // user would, kept inside the list.
    virtual void moveSelection(int32 step) = 0;
    // The row height of the first list; 0 when there is none.
    virtual int32 getRowHeight() = 0;
    // Tells the controller's dependents (106: show the family).
    virtual void announce(int32 code) = 0;
    // Holds the command while the dependents hear 110 (they perform it).
    virtual void announceCommand(const char8* category, const char8* name) = 0;
    // The list reloads at the next idle message.
    virtual void setListChanged() = 0;

protected:
    ~IMediaListCommandHost() = default;
};

class MediaListCommands
{
public:
    static constexpr int32 kShowFamily = 106;

    // "CanInterpret" and "Interpret" with an "Action"; 0 for anything else.
    static int32 notify(IMediaListCommandHost& host, FMessage& message);
    // One command: `asking` answers whether it is available.
    static int32 interpret(IMediaListCommandHost& host, const GAction& action, bool asking);
    static int32 interpret(IMediaListCommandHost& host, const char8* category, const char8* name,
                           bool asking);

    // The tempo of a loop of `beats` over `frames` at `sampleRate`, in single
    // precision; 0 when the rate or the length is not above 0.
    static float loopTempo(int64 beats, float sampleRate, int64 frames);

    // The progress windows of copying and of the tempo check. The program
    // shows a progress dialog; tests put in their own.
    class Progress
    {
    public:
        virtual ~Progress() = default;
        // Shows the position and its text; false once the user cancelled.
        virtual bool show(int32 index, const char16* text) = 0;
    };
    // A progress over 0 .. count - 1 with a cancel button; null: none.
    using ProgressOpener = Progress* (*)(const char16* title, int32 count);
    // Null puts the progress dialog back; answers the opener before.
    static ProgressOpener setProgressOpener(ProgressOpener opener);
};

// The medium of the file behind a database medium (kept by it, whose set it
// then shares); any other medium is its own. Borrowed.
IMedium* listCommandsFileMedium(IMedium* medium);

} // namespace WzMedia
