/*
 * Stands in for a track list's event area by recording the edit commands it receives instead of
 * carrying them out. An "Interpret" message is reduced to a "category/name" text; the two known
 * commands are stored and answered, and the rest goes on to GViewer.
 */
#include "editors/standins/ptrackviewlist.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/strings/vstring.h"
#include "gui/commands/gcommandmanager.h"
#include "model/project/ptracklist.h"
#include "model/transfer/mtransfermatrix.h"

PTrackViewList::PTrackViewList(const Veltraxon::Rect& frame, PTrackList* list) : GViewer(frame), list(list) {}

int32 PTrackViewList::getTrackListNumber() const
{
    return list ? list->getNumber() : -1;
}

bool PTrackViewList::notify(FMessage& message)
{
    if (!message.isMessage("Interpret")) return GViewer::notify(message);
    auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
    if (!action) return GViewer::notify(message);
    Veltraxon::String category(action->getCategory());
    Veltraxon::String name(action->getName());
    // Null texts become empty ones, because building a std::string from a null pointer is
    // undefined.
    const std::string text =
        std::string(category.text8() ? category.text8() : "") + "/" + (name.text8() ? name.text8() : "");
    if (text != "Edit/Select None" && text != "Edit/Insert") return GViewer::notify(message);
    Command command;
    command.name = text;
    // Without a transfer matrix the count stays 0, as for "Edit/Select None".
    if (auto* matrix = dynamic_cast<MTransferMatrix*>(action->getObject("Transfer")))
        command.transferObjects = matrix->getTransferEvents().count();
    int64 selected = 0;
    // True only when the attribute exists and is not zero; a missing one counts as not selected.
    command.selectedTrack = action->getInt("SelectedTrack", selected) && selected != 0;
    commands.push_back(command);
    return GCommandManager::answer(message, 1);
}
