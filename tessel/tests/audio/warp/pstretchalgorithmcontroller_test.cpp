// The values behind the stretch settings panel: the menus it offers, what a
// value's edit does to the setup and its listener, the settings container and
// the formant condition.

#include "audio/warp/pstretchalgorithmcontroller.h"
#include "audio/warp/pstretchsetup.h"
#include "base/values/uvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/menus/umenu.h"
#include "gui/values/umenuvalue.h"
#include "gui/views/uview.h"

#include "testsupport/skintemplate.h"
#include <gtest/gtest.h>

#include <vector>

namespace
{

// Edits the values behind the stretch settings and checks what reaches the setup, the listener and
// the container view. An edit runs from a value to the controller, which writes the setup and then
// sends the listener a message. The way back is syncFromSetup, which copies the setup into the
// values and tells the listener when passed true. A container is handed over through verifyView
// and filled with the settings from a template.
struct StretchControllerListener : CmObject
{
    void update(CmObject* sender, int32 message) override
    {
        heard.push_back(message);
        from = sender;
    }
    using CmObject::update;
    std::vector<int32> heard;
    CmObject* from = nullptr;
};

// Holds a setup, a listener and a controller over both.
struct StretchPanel
{
    explicit StretchPanel(uint32 excludes = 0, int32 preset = 4)
    {
        // Both fields have to be set before the controller is made, because its constructor
        // decides from them which menu entries and values exist.
        setup->excludes = excludes;
        setup->preset = preset;
        controller = new PStretchAlgorithmController(setup, &listener);
    }
    ~StretchPanel()
    {
        // The controller goes before the setup it was given. The listener is a member, so it is
        // destroyed after this body and is still there during the release.
        controller->release();
        setup->releaseRef();
    }
    StretchPanel(const StretchPanel&) = delete;
    StretchPanel& operator=(const StretchPanel&) = delete;

    UMenuValue* algorithm() const { return static_cast<UMenuValue*>(controller->findValue("algorithm")); }
    UValue* preset() const { return controller->findValue("realtimePreset"); }

    PStretchSetup* setup = new PStretchSetup;
    StretchControllerListener listener;
    PStretchAlgorithmController* controller;
};

// A container view as the description would hand it over.
struct StretchContainer
{
    explicit StretchContainer(const char* name) : node(FViewNode::kView, name, "View", URect(0, 0, 200, 100))
    {
        // The one child lets a test tell a container that was filled from one that was left alone:
        // it is 10 wide, the settings that replace it are 120.
        view->addView(new UView(URect(0, 0, 10, 10)));
    }
    ~StretchContainer() { view->releaseRef(); }
    StretchContainer(const StretchContainer&) = delete;
    StretchContainer& operator=(const StretchContainer&) = delete;
    FViewNode node;
    UView* view = new UView(URect(0, 0, 200, 100));
};

} // namespace

TEST(StretchAlgorithmController, OffersRealtimeAndThePresetsUnlessExcluded)
{
    StretchPanel open;
    ASSERT_NE(open.algorithm(), nullptr);
    EXPECT_EQ(open.algorithm()->getTag(), PStretchAlgorithmController::kAlgorithmTag);
    ASSERT_EQ(open.algorithm()->countLeaves(), 1);
    // The leaf's tag is also the menu's value, so the realtime entry is algorithm 5.
    EXPECT_EQ(open.algorithm()->leafAt(0)->getTag(), 5);
    EXPECT_EQ(open.algorithm()->getValue(), 5);
    ASSERT_NE(open.preset(), nullptr);
    EXPECT_EQ(open.preset()->getTag(), PStretchAlgorithmController::kPresetTag);
    EXPECT_EQ(open.preset()->getValue(), 4) << "the setup's preset, copied in";
    EXPECT_EQ(open.controller->findValueByTag(1), nullptr) << "no algorithm mode value is made";
    EXPECT_EQ(open.controller->findValueByTag(2), nullptr);

    // Bit n of the excludes hides the algorithm with tag n. Bit 5 (32) takes the realtime entry
    // away, and the preset value with it, while the algorithm menu stays, but empty. Bit 4 (16),
    // used below, changes nothing here.
    StretchPanel excluded(1u << 5);
    ASSERT_NE(excluded.algorithm(), nullptr);
    EXPECT_EQ(excluded.algorithm()->countLeaves(), 0);
    EXPECT_EQ(excluded.preset(), nullptr);

    StretchPanel otherExcluded(1u << 4);
    EXPECT_EQ(otherExcluded.algorithm()->countLeaves(), 1);
    EXPECT_NE(otherExcluded.preset(), nullptr);

    // A preset of -1 stops the preset value from being made but leaves the algorithm entry in
    // place.
    StretchPanel noPreset(0, -1);
    EXPECT_EQ(noPreset.algorithm()->countLeaves(), 1);
    EXPECT_EQ(noPreset.preset(), nullptr);
    EXPECT_TRUE(open.listener.heard.empty()) << "building tells nobody";
}

TEST(StretchAlgorithmController, APresetEditAppliesItAndTellsTheListener)
{
    StretchPanel panel;
    panel.preset()->editValue(2);
    EXPECT_EQ(panel.setup->preset, 2);
    // Grain size and overlap come from preset 2, so the edit applies the whole preset and does not
    // just store its number.
    EXPECT_EQ(panel.setup->grainSize, 7400);
    EXPECT_EQ(panel.setup->overlap, 0.05);
    EXPECT_EQ(panel.listener.heard, std::vector<int32>{1});
    EXPECT_EQ(panel.listener.from, panel.controller);

    // A refused "Advanced" takes the menu back and leaves the setup.
    PStretchSetup::ParameterDialog before =
        PStretchSetup::setParameterDialog([](PStretchSetup&) { return false; });
    panel.preset()->editValue(5);
    // The dialog is static and shared by all setups, so the earlier one is put back before the
    // checks.
    PStretchSetup::setParameterDialog(before);
    EXPECT_EQ(panel.preset()->getValue(), 2);
    EXPECT_EQ(panel.setup->preset, 2);
    EXPECT_EQ(panel.setup->grainSize, 7400);
    EXPECT_EQ(panel.listener.heard.size(), 2u) << "told even when refused";

    // An edit within a gesture is not told.
    panel.preset()->setEditingFlag(true);
    panel.preset()->editValue(0);
    panel.preset()->setEditingFlag(false);
    // The edit still reached the setup while the gesture was on. Ending the gesture does not make
    // up for the message that was held back, as the listener's count below stays at 2.
    EXPECT_EQ(panel.setup->grainSize, 300);
    EXPECT_EQ(panel.listener.heard.size(), 2u);
}

TEST(StretchAlgorithmController, ModeValuesOfTagsOneAndTwoReachTheSetup)
{
    StretchPanel panel;
    // The controller makes no values with tags 1 and 2 itself, so the test adds them and names the
    // controller as their receiver. The range starts at -1 because the setup uses that for a mode
    // that is not set.
    UValue* mode = panel.controller->addIntValue(-1, 10, panel.controller, 1, "mode");
    UValue* formant = panel.controller->addIntValue(-1, 10, panel.controller, 2, "formant");
    mode->editValue(3);
    formant->editValue(0);
    EXPECT_EQ(panel.setup->algorithmMode, 3);
    EXPECT_EQ(panel.setup->formantMode, 0);
    // Formant mode 0 counts as set; the property is false for -1.
    EXPECT_TRUE(panel.controller->hasProperty("useFormantMode"));

    panel.setup->algorithmMode = 7;
    panel.setup->formantMode = -1;
    // The fields were written directly, so the values are out of date until this call. Passing
    // false copies them without telling the listener.
    panel.controller->syncFromSetup(false);
    EXPECT_EQ(mode->getValue(), 7);
    EXPECT_EQ(formant->getValue(), -1);
    EXPECT_FALSE(panel.controller->hasProperty("useFormantMode"));
    EXPECT_EQ(panel.listener.heard.size(), 2u) << "the two edits, not the quiet copy";
}

TEST(StretchAlgorithmController, UseFormantModeNeedsASetupWithAFormantMode)
{
    StretchPanel fresh;
    EXPECT_FALSE(fresh.controller->hasProperty("useFormantMode")) << "a new setup's formant mode is not set";
    fresh.setup->formantMode = 0;
    EXPECT_TRUE(fresh.controller->hasProperty("useFormantMode"));
    EXPECT_FALSE(fresh.controller->hasProperty("useFormant"));
    EXPECT_FALSE(fresh.controller->hasProperty(nullptr));

    StretchControllerListener listener;
    // Even with a null setup the controller makes its algorithm value, and the edit below uses
    // that value without a check.
    auto* bare = new PStretchAlgorithmController(nullptr, &listener);
    EXPECT_FALSE(bare->hasProperty("useFormantMode"));
    // Without a setup an edit changes nothing but still tells.
    bare->findValue("algorithm")->editValue(5);
    EXPECT_EQ(listener.heard.size(), 1u);
    bare->release();
}

TEST(StretchAlgorithmController, TheNamedContainerIsFilledWithTheRealtimeSettings)
{
    // The width of 120 is what later proves that the child in the container came from this
    // template.
    QuivraTesting::SkinTemplate settings(PStretchAlgorithmController::kSettingsTemplate, "size='0,0,120,40'");
    for (const char* name : {"algoSettings", "algoSettings2"})
    {
        SCOPED_TRACE(name);
        StretchPanel panel;
        // Declared after the panel and so destroyed first. The controller's own reference keeps
        // the view alive until the panel goes.
        StretchContainer container(name);
        // The node's name decides whether the controller takes the view as its container. The view
        // passed in is returned either way, as the last block shows for another name.
        EXPECT_EQ(panel.controller->verifyView(container.view, &container.node), container.view);
        EXPECT_EQ(panel.controller->getContainer(), container.view);
        ASSERT_EQ(container.view->countSubViews(), 1) << "the old child removed, the settings added";
        EXPECT_EQ(container.view->getSubView(0)->getWidth(), 120);
        // The panel's destructor releases the controller once, so that release has to be the last
        // one. If the settings held a counted reference back, the two would keep each other alive.
        EXPECT_EQ(panel.controller->getRefCount(), 1) << "the settings it keeps do not keep it alive";

        // Another algorithm empties it when it is filled anew.
        panel.setup->algorithm = -1;
        // Writing the setup's algorithm has no effect on the view by itself; the container follows
        // at this call. Passing true also tells the listener, once.
        panel.controller->syncFromSetup(true);
        EXPECT_EQ(container.view->countSubViews(), 0);
        EXPECT_EQ(panel.listener.heard.size(), 1u);
        // The algorithm menu brings the realtime algorithm back.
        panel.algorithm()->editValue(5);
        EXPECT_EQ(panel.setup->algorithm, 5);
        EXPECT_EQ(container.view->countSubViews(), 1);
    }

    StretchPanel panel;
    StretchContainer other("somethingElse");
    EXPECT_EQ(panel.controller->verifyView(other.view, &other.node), other.view);
    EXPECT_EQ(panel.controller->getContainer(), nullptr);
    EXPECT_EQ(other.view->countSubViews(), 1) << "left alone";
}

TEST(StretchAlgorithmController, NoTemplateOrNoPresetLeavesTheContainerEmpty)
{
    // Takes away any template registered under this name, so the first part runs without one. The
    // old child is still removed, which leaves 0 children and not 1.
    QuivraTesting::SkinTemplate::remove(PStretchAlgorithmController::kSettingsTemplate);
    {
        StretchPanel panel;
        StretchContainer container("algoSettings");
        panel.controller->verifyView(container.view, &container.node);
        EXPECT_EQ(container.view->countSubViews(), 0);
    }
    QuivraTesting::SkinTemplate settings(PStretchAlgorithmController::kSettingsTemplate, "size='0,0,120,40'");
    // The template exists by now, so the empty container is due to the preset of -1 alone.
    StretchPanel panel(0, -1);
    StretchContainer container("algoSettings");
    panel.controller->verifyView(container.view, &container.node);
    EXPECT_EQ(container.view->countSubViews(), 0);
}

TEST(StretchAlgorithmController, KeepsItsContainerUntilItGoes)
{
    // Made on the heap so that it can be deleted while the container is still there and the view's
    // count can be read afterwards.
    StretchPanel* panel = new StretchPanel;
    StretchContainer container("algoSettings");
    const int32 before = container.view->getRefCount();
    panel->controller->verifyView(container.view, &container.node);
    // The controller holds exactly one reference to its container, and deleting the panel gives it
    // back.
    EXPECT_EQ(container.view->getRefCount(), before + 1);
    delete panel;
    EXPECT_EQ(container.view->getRefCount(), before);
}
