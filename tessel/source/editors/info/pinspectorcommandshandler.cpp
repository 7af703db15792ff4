/*
 * Opens one inspector section in answer to a key command that carries the section's title and
 * identifier. The handler enters itself in the command manager when made and leaves it when
 * destroyed. For each message, notify checks the action's category, splits its name with
 * parseOpenCommand and asks inspectsActiveProject whether the command applies. Only a real
 * Interpret then goes through the panel's sections; CanInterpret stops at the answer.
 */
#include "editors/info/pinspectorcommandshandler.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "editors/info/pinspectorinfoview.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/layout/uexpandview.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"

#include <cstring>
#include <string>
#include <string_view>

PInspectorCommandsHandler::PInspectorCommandsHandler(PInspectorInfoView* panel) : panel(panel)
{
    GCommandManager::instance().addHandler(this);
}

PInspectorCommandsHandler::~PInspectorCommandsHandler()
{
    GCommandManager::instance().removeHandler(this);
}

bool PInspectorCommandsHandler::parseOpenCommand(const char8* name, Veltraxon::String& section,
                                                 Veltraxon::String& identifier)
{
    static constexpr std::string_view prefix = "Open ";
    static constexpr std::string_view marker = " ID";
    if (!name) return false;
    const std::string_view text(name);
    if (text.substr(0, prefix.size()) != prefix) return false;
    const size_t at = text.rfind(marker);
    // The second test catches a marker that begins inside the prefix: in "Open ID 7" it is found
    // at 4, and the unsigned length 4 - 5 below would wrap round.
    if (at == std::string_view::npos || at < prefix.size()) return false;
    const std::string_view rest = text.substr(at + marker.size());
    if (rest.empty() || rest.front() != ' ') return false;
    const std::string title(text.substr(prefix.size(), at - prefix.size()));
    const std::string id(rest.substr(1));
    if (title.empty() || id.empty()) return false;
    // The outputs are written only once the whole name has passed. "Open Track ID 5 ID 7" gives
    // "Track ID 5" and "7", since the search runs from the end.
    section = Veltraxon::String(title.c_str());
    identifier = Veltraxon::String(id.c_str());
    return true;
}

bool PInspectorCommandsHandler::inspectsActiveProject() const
{
    CmObject* object = panel ? panel->getObject() : nullptr;
    MProject* project = MProject::instance();
    if (!object || !project || !project->getActiveRoot()) return false;
    MRoot* root = nullptr;
    if (object->isA("MRoot"))
        root = static_cast<MRoot*>(object);
    else if (object->isA("MEvent"))
        if (MDataNode* node = static_cast<MEvent*>(object)->getParentNode()) root = node->getRoot();
    return root && root == project->getActiveRoot();
}

bool PInspectorCommandsHandler::notify(FMessage& message)
{
    const bool check = message.isMessage("CanInterpret");
    if (!check && !message.isMessage("Interpret")) return false;
    CmObject* found = message.getObject("Action");
    if (!found || !found->isA("GAction")) return false;
    auto* action = static_cast<GAction*>(found);
    if (std::strcmp(action->getCategory().text8(), PInspectorInfoView::kCommandCategory) != 0) return false;
    Veltraxon::String title, identifier;
    if (!parseOpenCommand(action->getName().text8(), title, identifier)) return false;
    // This test also covers a null panel, so the loop below may use the pointer unchecked.
    if (!inspectsActiveProject()) return GCommandManager::answer(message, 0);
    if (!check)
    {
        title.toWideString();
        identifier.toWideString();
        for (UExpandView* section : panel->collectSections())
        {
            Veltraxon::String sectionTitle(section->getTitle());
            sectionTitle.toWideString();
            Veltraxon::String state(section->getStateName());
            state.toWideString();
            // Title and state name must both match, which tells sections with equal titles apart;
            // the first match ends the search.
            if (std::u16string(sectionTitle.text16() ? sectionTitle.text16() : u"") ==
                    std::u16string(title.text16()) &&
                std::u16string(state.text16() ? state.text16() : u"") == std::u16string(identifier.text16()))
            {
                section->setExpanded(true);
                break;
            }
        }
    }
    // The answer is 1 even if no section matched, as CanInterpret doesn't look for the section
    // either.
    return GCommandManager::answer(message, 1);
}
