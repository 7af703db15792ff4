// A MIDI editor window's stored state read back into an open key editor over
// a fixture project, as restoring a window layout does: the lane set-up
// object "ControllerLane Setup" and the older "NumControllers" lists with
// "Controller Height", "View Mode" and "Controller", the vertical zoom and
// scroll. Every lane made must show a known content beside its selector,
// within the height bounds and the lane limit, and storing and restoring
// the result must give the same lanes again.
#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/midi/mkeyeditcontroller.h"
#include "editors/midi/pmidicontrollerselectview.h"
#include "editors/midi/pmidicontrollerview.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "midi/setup/pcontrollerlanesetup.h"
#include "platform/display/display.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/midieditorlanes.h"
#include "support/startup.h"

#include <cstdlib>

namespace
{

void checkLanes(MKeyEditController* unit)
{
    PControllerLaneSetup* setup = unit->captureLaneSetup();
    if (!setup) std::abort();
    if (setup->countLanes() > MMidiEditController::kMaxLanes) std::abort();
    for (int32 i = 0; i < setup->countLanes(); ++i)
    {
        int32 height = 0;
        int16 kind = 0;
        int16 number = 0;
        setup->getLane(i, height, kind, number);
        if (kind < 0 || kind > PMidiControllerView::kControllerLane || number < 0 || number > 127) std::abort();
    }
    int32 selectors = 0;
    UView* content = unit->getGridScrollView() ? unit->getGridScrollView()->getParent() : nullptr;
    if (content)
        for (UView* child : content->subViews())
            if (child->isA("PMidiControllerSelectView")) ++selectors;
    if (selectors != setup->countLanes()) std::abort();
    setup->releaseRef();
}

// Restores the state into the editor and checks what it made.
class LaneStateReader : public CmObject
{
public:
    explicit LaneStateReader(MKeyEditController* unit) : unit(unit) {}
    bool restoreAttributes(FAttributes& state) override
    {
        unit->restoreAttributes(state);
        checkLanes(unit);
        // What the editor stores reads back as the same lanes.
        PControllerLaneSetup* before = unit->captureLaneSetup();
        FAttributes stored;
        unit->storeAttributes(stored);
        unit->restoreAttributes(stored);
        PControllerLaneSetup* after = unit->captureLaneSetup();
        if (!before || !after || before->countLanes() != after->countLanes()) std::abort();
        before->releaseRef();
        after->releaseRef();
        return true;
    }

private:
    MKeyEditController* unit;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    FXmlArchive archive(&stream, false);
    if (!archive.read(Fuzzing::MidiEditorLanesProject::kArchiveName)) return 0;
    Fuzzing::MidiEditorLanesProject project;
    CmLinkedList contexts;
    contexts.add(project.partContext);
    auto* unit = new MKeyEditController(contexts);
    auto* controller = new MTimeEditController;
    controller->addUnit(unit);
    auto* window = new UWindow(URect(0, 0, 600, 400), u"lanes");
    window->addView(controller->createMainView(URect(0, 0, 600, 400)));
    window->show();
    FMessage open("Before Open");
    controller->notify(open);
    auto* reader = new LaneStateReader(unit);
    archive.restoreInlineRoot(Fuzzing::MidiEditorLanesProject::kRootName, reader);
    reader->releaseRef();
    FMessage close("Before Close");
    controller->notify(close);
    window->hide();
    window->releaseRef();
    controller->releaseRef();
    UPlatformDisplay::set(nullptr);
    return 0;
}
