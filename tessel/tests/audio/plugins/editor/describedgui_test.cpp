// The test plug-in modules whose GUI the host builds, loaded as plug-ins
// are: the described editor with its knob, switches and text field bound to
// the module's parameters, its bitmap read through its files, its condition
// and sub-controller, and a parameter changed on the module's own thread;
// and the module that only provides an old editor view.
#include "audio/plugins/editor/qebplugeditorwindow.h"
#include "audio/plugins/editor/uplugviewobsolete.h"
#include "base/notify/fdependencies.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/pluginhost/uplugincontroller.h"
#include "gui/pluginhost/upluginvalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/testsupport.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

void describedControls(UView* view, std::vector<UControl*>& out)
{
    for (int32 i = 0; i < view->countSubViews(); ++i)
    {
        UView* child = view->getSubView(i);
        if (auto* control = dynamic_cast<UControl*>(child)) out.push_back(control);
        describedControls(child, out);
    }
}

class DescribedNotices : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        if (code == UValue::kChanged) ++notices;
    }
    using CmObject::update;
    int notices = 0;
};

class DescribedGuiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        if (!UScheme::current()) UScheme::createDefaultSchemes();
        QebPlugEditorWindow::install();
        const std::string path = QuivraTesting::besideProgram(QUIVRA_HOSTDRAWN_MODULES) +
                                 "/QvDescribedGui.bundle/Contents/x86_64-linux/QvDescribedGui.so";
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
    }
    void TearDown() override
    {
        UDesktop::closeAll();
        if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
        UPlatformDisplay::set(nullptr);
        // Left loaded: its objects are static and the program may still
        // hold a deferred notice for them.
    }
    template <typename T>
    T symbol(const char* name)
    {
        return reinterpret_cast<T>(dlsym(module, name));
    }

    Platform::HeadlessDisplay display;
    void* module = nullptr;
};

} // namespace

TEST_F(DescribedGuiTest, TheModulesDescriptionBuildsAnEditorBoundToItsParameters)
{
    auto make = symbol<FUnknown* (*)()>("QvDescribedPlugIn");
    auto changeGain = symbol<void (*)(int32)>("QvDescribedChangeGain");
    auto fileReads = symbol<int (*)()>("QvDescribedFileReads");
    ASSERT_NE(make, nullptr);
    ASSERT_NE(changeGain, nullptr);
    ASSERT_NE(fileReads, nullptr);

    UView* view = UPluginController::createPlugView(make(), "editor", nullptr);
    ASSERT_NE(view, nullptr);
    auto* window = new UWindow(Rect(100, 100, 340, 220), u"Described");
    window->addView(view);
    window->show();
    window->updateNow(true);

    std::vector<UControl*> controls;
    describedControls(view, controls);
    // Knob, switch, text field, bitmap switch, the condition's switch and
    // the sub-controller's knob.
    ASSERT_EQ(controls.size(), 6u);
    auto* gain = dynamic_cast<UPluginValue*>(controls[0]->getValue());
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->getName(), "Gain");
    EXPECT_EQ(gain->getValue(), 20);
    EXPECT_EQ(gain->getMax(), 100);
    EXPECT_EQ(controls[1]->getValue(), controls[3]->getValue()) << "both switches share the Bypass value";
    EXPECT_EQ(controls[4]->getValue(), controls[1]->getValue()) << "the condition held";
    EXPECT_FALSE(controls[2]->getValue() && controls[2]->getValue()->isA("UPluginValue")) << "no Name parameter";
    auto* cutoff = dynamic_cast<UPluginValue*>(controls[5]->getValue());
    ASSERT_NE(cutoff, nullptr);
    EXPECT_EQ(cutoff->getValue(), 64) << "the sub-controller's parameter";
    EXPECT_GT(fileReads(), 0) << "the bitmap came through the module's files";
    String text;
    gain->toString(text);
    EXPECT_EQ(std::u16string(text.text16()), u"20");

    // A control's edit reaches the module's parameter.
    controls[1]->getValue()->setValue(1);
    EXPECT_EQ(controls[1]->getValue()->getValue(), 1);

    // The module changes Gain on its own thread: the value reads the new
    // number, its dependents hear of it in the idle pass only.
    DescribedNotices notices;
    gain->addDependent(&notices);
    changeGain(80);
    EXPECT_EQ(notices.notices, 0);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(notices.notices, 1);
    EXPECT_EQ(gain->getValue(), 80);
    gain->removeDependent(&notices);
    window->close();
    changeGain(20);
}

TEST_F(DescribedGuiTest, TheProvidingModulesEditorViewIsFramedInAContainer)
{
    auto make = symbol<FUnknown* (*)()>("QvProvidedPlugIn");
    ASSERT_NE(make, nullptr);
    UView* view = UPluginController::createPlugView(make(), "inspector", nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isA("UBaseView"));
    EXPECT_EQ(view->getFrameRect(), URect(0, 0, 150, 90));
    ASSERT_EQ(view->countSubViews(), 1);
    auto* frame = dynamic_cast<UPlugViewObsolete*>(view->getSubView(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getFrameRect(), URect(0, 0, 150, 90));
    EXPECT_NE(frame->getPlugView2(), nullptr);
    view->release();
    EXPECT_EQ(UPluginController::createPlugView(make(), nullptr, nullptr), nullptr) << "no view name";
}
