#include "editors/tracklist/ptrackviewlist.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/strings/vstring.h"
#include "editors/tracklist/ptrackview.h"
#include "gui/commands/gcommandmanager.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/transfer/mtransfermatrix.h"

PTrackViewList::PTrackViewList(const Veltraxon::Rect& frame, PTrackList* list)
    : MTimeView(frame, nullptr), trackList(list)
{
}

PTrackViewList::~PTrackViewList()
{
    releaseSynchronizer();
}

int32 PTrackViewList::getTrackListNumber() const
{
    return trackList ? trackList->getNumber() : -1;
}

int32 PTrackViewList::getEntryCount() const
{
    return static_cast<int32>(entries.size());
}
PTrackView* PTrackViewList::getTrackViewAt(int32) const
{
    return nullptr;
}
UView* PTrackViewList::hitTrackView(const Veltraxon::Point&, PTrackView**, int32*) const
{
    return nullptr;
}
MTrackEvent* PTrackViewList::getTrackOf(PTrackView*) const
{
    return nullptr;
}
bool PTrackViewList::findTrackViewOfEvent(MEvent*, MTrackEvent**, int32*, MContext**) const
{
    return false;
}
PTrackView* PTrackViewList::getTrackViewOfEvent(MEvent*, MContext**, int32*) const
{
    return nullptr;
}
PTrackView* PTrackViewList::getTrackViewOfTrack(MTrackEvent*) const
{
    return nullptr;
}
int32 PTrackViewList::getRowOfTrackView(PTrackView*) const
{
    return -1;
}
MTrackEvent* PTrackViewList::getTrackAt(const Veltraxon::Point&) const
{
    return nullptr;
}
bool PTrackViewList::getTrackRect(MTrackEvent*, URect&) const
{
    return false;
}
bool PTrackViewList::snapToLane(int32&) const
{
    return false;
}
bool PTrackViewList::forEachEvent(EventVisitor, void*) const
{
    return true;
}
void PTrackViewList::createTrackView(PTrackListEntry*) {}
void PTrackViewList::insertEntry(PTrackListEntry*, int32) {}
void PTrackViewList::removeTrackView(PTrackListEntry*) {}
void PTrackViewList::removeEntry(PTrackListEntry*) {}
int32 PTrackViewList::getContentHeight() const
{
    return getHeight();
}
void PTrackViewList::fitHeight() {}
void PTrackViewList::selectTrackEntry(PTrackList*, int32, bool) {}
bool PTrackViewList::matchesClass(CmObject*, CmObject*)
{
    return false;
}

void PTrackViewList::update(CmObject* sender, int32 code)
{
    followSelectionNotice(sender, code);
    MTimeView::update(sender, code);
}
bool PTrackViewList::onMouseDown(const Veltraxon::Point& where)
{
    return MTimeView::onMouseDown(where);
}
bool PTrackViewList::onMouseUp(const Veltraxon::Point& where)
{
    return MTimeView::onMouseUp(where);
}
bool PTrackViewList::onMouseMove(const Veltraxon::Point& where)
{
    return MTimeView::onMouseMove(where);
}
bool PTrackViewList::onMouseEnter(const Veltraxon::Point& where)
{
    return MTimeView::onMouseEnter(where);
}
bool PTrackViewList::onMouseLeave(const Veltraxon::Point& where)
{
    return MTimeView::onMouseLeave(where);
}
void PTrackViewList::onIdle(int64 now)
{
    MTimeView::onIdle(now);
}
bool PTrackViewList::onDragLeave(const Veltraxon::Point& where, UDragPack* pack)
{
    return MTimeView::onDragLeave(where, pack);
}
bool PTrackViewList::onDragOver(const Veltraxon::Point& where, UDragPack* pack)
{
    return MTimeView::onDragOver(where, pack);
}
bool PTrackViewList::onSize(const Veltraxon::Rect& oldContent)
{
    return MTimeView::onSize(oldContent);
}
void PTrackViewList::selectionWillChange(GSelection* selection)
{
    MTimeView::selectionWillChange(selection);
}
void PTrackViewList::selectionChanged(GSelection* selection)
{
    MTimeView::selectionChanged(selection);
}
bool PTrackViewList::manipulationFinished(GManipulator* manipulator)
{
    return MTimeView::manipulationFinished(manipulator);
}
bool PTrackViewList::getObjectsInRect(const Veltraxon::Rect&, CmContainer&)
{
    return false;
}
bool PTrackViewList::getObjectRect(CmObject*, URect&)
{
    return false;
}
bool PTrackViewList::getSelectionRect(GSelection*, URect& rect)
{
    rect = URect(0, 0, 0, 0);
    return false;
}
bool PTrackViewList::setTimeScale(PTimeScale* scale)
{
    return MTimeView::setTimeScale(scale);
}
MContext* PTrackViewList::contextOfEvent(MEvent*) const
{
    return nullptr;
}
void PTrackViewList::drawBackground(UDrawPort& port, const Veltraxon::Rect& rect)
{
    MTimeView::drawBackground(port, rect);
}
void PTrackViewList::drawBackgroundHook(UDrawPort&, const Veltraxon::Rect&) {}
bool PTrackViewList::drawGrid(UDrawPort& port, const Veltraxon::Rect& rect)
{
    return MTimeView::drawGrid(port, rect);
}
void PTrackViewList::drawEvents(UDrawPort&, const Veltraxon::Rect&) {}
double PTrackViewList::getContentZoom()
{
    return 1.0;
}
bool PTrackViewList::getEventRect(MEvent*, MContext*, URect&)
{
    return false;
}
bool PTrackViewList::findEventAt(const Veltraxon::Point&, MEvent*&, MContext*&)
{
    return false;
}
bool PTrackViewList::getSelectionRange(GSelection*, double&, double&)
{
    return false;
}
bool PTrackViewList::getEventsTimeRange(TTime&, TTime&)
{
    return false;
}
bool PTrackViewList::findNearestSnapTime(double& result, double, bool)
{
    result = 0;
    return false;
}

void PTrackViewList::trackListChanged() {}
void PTrackViewList::layoutRows() {}
void PTrackViewList::updateLocatorSpan() {}
void PTrackViewList::clearHover() {}
int32 PTrackViewList::rowOfEntry(PTrackListEntry*) const
{
    return -1;
}
int32 PTrackViewList::entryIndexOfRow(int32) const
{
    return -1;
}
bool PTrackViewList::rowAt(int32, int32&) const
{
    return false;
}
int32 PTrackViewList::rowTop(int32) const
{
    return 0;
}

bool PTrackViewList::notify(FMessage& message)
{
    if (message.isMessage("CanInterpret") || message.isMessage("Interpret"))
        if (auto* action = dynamic_cast<GAction*>(message.getObject("Action")))
        {
            const int32 answer = interpretEventCommand(action, message.isMessage("CanInterpret"));
            if (answer != kEventCommandNotHandled) return GCommandManager::answer(message, answer);
        }
    if (!message.isMessage("Interpret")) return MTimeView::notify(message);
    auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
    if (!action) return MTimeView::notify(message);
    Veltraxon::String category(action->getCategory());
    Veltraxon::String name(action->getName());
    const std::string text =
        std::string(category.text8() ? category.text8() : "") + "/" + (name.text8() ? name.text8() : "");
    if (text != "Edit/Select None" && text != "Edit/Insert") return MTimeView::notify(message);
    Command command;
    command.name = text;
    if (auto* matrix = dynamic_cast<MTransferMatrix*>(action->getObject("Transfer")))
        command.transferObjects = matrix->getTransferEvents().count();
    int64 selected = 0;
    command.selectedTrack = action->getInt("SelectedTrack", selected) && selected != 0;
    commands.push_back(command);
    return GCommandManager::answer(message, 1);
}
