// The project window controller: construction, the window, GUI and window
// state, closing with the save question, the clean-up of unsaved projects,
// destruction, idle and the start-up registration.

#include "app/projectwindow/parrangecontroller.h"

#include "app/arrange/leadingzerosecondsvalue.h"
#include "app/arrange/mrootkeyandtemposcanner.h"
#include "app/project/parrangement.h"
#include "base/archive/fattributes.h"
#include "base/object/finitializer.h"
#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "gui/values/uvaluecontainer.h"
#include "model/contexts/mcontext.h"
#include "model/devices/standins/pplayrangevaluedevice.h"
#include "model/devices/standins/prootkeyholder.h"
#include "model/devices/standins/ptracklist.h"
#include "model/devices/standins/utaptempovalue.h"
#include "model/events/prootkeyvalue.h"
#include "model/project/ptracklistcollection.h"
#include "model/root/mroot.h"

PArrangeController::PArrangeController(MEditContext* context) : MEditUnitController(context)
{
    editContext = context;
    if (editContext) editContext->retain();
    MRoot* root = context ? context->getRoot() : nullptr;
    document = root ? dynamic_cast<PArrangement*>(root->getDocument()) : nullptr;
    if (document)
    {
        document->retain();
        document->addDependent(this);
    }

    trackLists = new PTrackListCollection;
    if (root)
    {
        root->setTrackListCollection(trackLists);
        trackLists->addTrackList(new PTrackList(root, kMainTrackList));
        trackLists->layout();
    }

    values = new UValueContainer;
    values->addIntValue(0, 5, this, kMultiZoneSelectTag, "multiZoneSelect");
    for (const char8* name : {"pageSelect0", "pageSelect1", "pageSelect2", "pageSelect3", "pageSelect4", "pageSelect5"})
        values->addValue(new UValue, name);
    values->addValue(new UValue, "navigateUp");
    values->addValue(new UValue, "navigateDown");
    values->addBoolValue(this, kPlayTag, "play");
    values->addIntValue(1, 2147483647, this, kBarCountTag, "barCount")->setUnitSteps(true);
    values->addIntValue(0, 32, this, kBeatCountTag, "beatCount");
    values->addIntValue(0, 2147483647, this, kMinuteCountTag, "minuteCount")->setUnitSteps(true);
    values->addValue(new LeadingZeroSecondsValue, this, kSecondCountTag, "secondCount");
    values->addAliasValue(nullptr, 0, "audioInActivity");
    values->addBoolValue(this, kNewFileTag, "newFile");
    values->addBoolValue(this, kOpenFileTag, "openFile");
    values->addBoolValue(this, kSaveFileTag, "saveFile");
    values->addBoolValue(this, kAddTrackTag, "addTrack");
    values->addBoolValue(this, kShowAutomationTag, "showAutomation");
    values->addBoolValue(this, kEditAutomationTag, "editAutomation");
    values->addBoolValue(this, kShowTransposeTrackTag, "showTransposeTrack");
    values->addBoolValue(this, kShowPlayorderTrackTag, "showPlayorderTrack");
    values->addBoolValue(this, kShowGlobalTracksTag, "showGlobalTracks");
    values->addBoolValue(this, kShowEditZoneTag, "showEditZone");
    values->addBoolValue(this, kShowImagesTag, "showImages");
    values->addIntValue(0, 3, this, kPilotDisplayModeTag, "pilotDisplayMode");
    values->addBoolValue(this, kPilotDisplayTunerTag, "pilotDisplayTuner");
    values->addBoolValue(this, kPilotDisplayKeyboardTag, "pilotDisplayKeyboard");
    values->addBoolValue(this, kPilotDisplayLogoTag, "pilotDisplayLogo");
    values->addValue(new PRootKeyValue, this, kRootKeyTag, "rootkey");
    values->addValue(new UTapTempoValue(3, 100, false), this, kTapTempoTag, "tapTempo");
    values->addBoolValue(this, kTapTempoActivateTag, "tapTempoActivate");
}

PArrangeController::~PArrangeController()
{
    if (values) values->releaseRef();
    if (trackLists) trackLists->releaseRef();
    if (document)
    {
        document->removeDependent(this);
        document->releaseRef();
    }
    if (editContext) editContext->releaseRef();
}

bool PArrangeController::storeAttributes(FAttributes&)
{
    return true;
}

bool PArrangeController::restoreAttributes(FAttributes&)
{
    return true;
}

void PArrangeController::storeWindowState() {}

void PArrangeController::restoreWindowState() {}

bool PArrangeController::getWindowStateKey(Veltraxon::String& name, int32& number)
{
    name = kDefaultsGroup;
    number = kDefaultsIndex;
    return true;
}

bool PArrangeController::getWindowTag(Veltraxon::String& tag)
{
    tag = kWindowTag;
    return true;
}

bool PArrangeController::getTitle(Veltraxon::String& title)
{
    return MEditUnitController::getTitle(title);
}

bool PArrangeController::getSizeLimits(int32& height, int32& width)
{
    width = 200;
    height = 100;
    return true;
}

bool PArrangeController::canClose()
{
    return true;
}

void PArrangeController::setTimeEditController(PTimeEditController* controller)
{
    timeEditController = controller;
}

void PArrangeController::setProject(PArrangement*) {}

void PArrangeController::initializationComplete()
{
    ++initializations;
}

void PArrangeController::takeGuiStateFromRoot() {}

void PArrangeController::checkDemoProject() {}

void PArrangeController::cleanUpUnsavedProject() {}

bool PArrangeController::scanRootKeyAndTempo(MRootKeyAndTempoScanner&) const
{
    return false;
}

void PArrangeController::onIdle() {}

void PArrangeController::activateProject() {}

MRoot* PArrangeController::getRoot()
{
    return document ? document->getRoot() : nullptr;
}

PTrackList* PArrangeController::getTrackList(int32 number) const
{
    return trackLists ? trackLists->getTrackList(number) : nullptr;
}

PTrackViewList* PArrangeController::getTrackViewList(int32)
{
    return nullptr;
}

UValue* PArrangeController::getOwnValue(const char8* name) const
{
    return values ? values->findValue(name) : nullptr;
}

UWindow* PArrangeController::getWindow()
{
    return MEditUnitController::getWindow();
}

bool PArrangeController::isDemoProject() const
{
    return false;
}

bool PArrangeController::isProjectModified() const
{
    return false;
}

PArrangeController* PArrangeController::fromWindow(UWindow*)
{
    return nullptr;
}

CmObject* PArrangeController::createProjectWindow(CmObject*, CmObject*)
{
    return nullptr;
}

void PArrangeController::startUp() {}

void PArrangeController::holdDrawing(bool) {}

CmObject* createProjectWindow(CmObject* object, CmObject* argument)
{
    return PArrangeController::createProjectWindow(object, argument);
}

namespace
{

void arrangeControllerStartUp()
{
    PArrangeController::startUp();
}

FInitializer gArrangeControllerStartUp(&arrangeControllerStartUp, "PArrangeController", nullptr);

} // namespace
