// After the start-up records ran, audio tracks in the track list get their
// own factory, whose row draws through the audio event image, and the
// display preferences are filed with the program's preference manager.

#include "audio/tracks/maudiotrackevent.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/finitializer.h"
#include "editors/audio/paudiotrackview.h"
#include "editors/timeview/meventimage.h"
#include "gui/preferences/gpreference.h"
#include "model/contexts/mcontext.h"
#include "model/project/editunitfactory.h"
#include "model/project/ieditunit.h"
#include "model/root/mroot.h"

#include <gtest/gtest.h>

TEST(AudioTrackRowsStartUp, AudioTracksHaveTheirFactoryAndTheDisplayPreferencesAreFiled)
{
    const bool ranBefore = FInitializer::didRun();
    GPreferenceManager manager;
    GPreferenceManager* previous = GPreferenceManager::instance();
    GPreferenceManager::setInstance(&manager);
    FPreInitializer::runAll();
    FInitializer::runAll();

    auto* root = new MRoot;
    auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Audio");
    CmObject* factory = FComponentRegistry::instance()->createComponentByClass(
        static_cast<MTrackEvent*>(track), EditUnitFactory::kCategory);
    ASSERT_NE(factory, nullptr);
    ASSERT_TRUE(factory->isA("AudioTrackEditUnitFactory"));
    auto* context = new MContext(root);
    Veltraxon::IEditUnit* unit = static_cast<EditUnitFactory*>(factory)->createView(0, context);
    ASSERT_NE(unit, nullptr);
    UView* row = static_cast<EditUnitFactory*>(factory)->getView();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isA("PAudioTrackView"));
    ASSERT_NE(static_cast<PAudioTrackView*>(row)->getViewImage(), nullptr);
    EXPECT_TRUE(static_cast<PAudioTrackView*>(row)->getViewImage()->isA("PAudioEventImage"));
    row->releaseRef();
    unit->release();
    factory->releaseRef();
    context->releaseRef();
    if (CmObject* controller = track->peekController())
    {
        controller->retain();
        controller->releaseRef();
    }
    track->releaseRef();
    root->releaseRef();

    // Run first in its process (as the program runs it), the start-up files
    // the display preferences with the manager; a second run of every record
    // stops at an earlier one that refuses to run twice.
    if (!ranBefore)
    {
        const char16* display[] = {u"Event Display", u"Audio", nullptr};
        CmLinkedList shown;
        EXPECT_TRUE(manager.collectPreferences(display, shown));
        EXPECT_GE(shown.count(), 6);
    }
    GPreferenceManager::setInstance(previous);
}

TEST(AudioTrackRowsStartUp, AudioTracksHaveTheirOwnHeaderControllerAndInspector)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    auto* root = new MRoot;
    auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Audio");
    CmObject* controller = track->getController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->isA("PAudioTrackController"));
    EXPECT_GE(FComponentRegistry::instance()->countViews(track, "Inspector View"), 1);
    controller->releaseRef();
    track->releaseRef();
    root->releaseRef();
}
