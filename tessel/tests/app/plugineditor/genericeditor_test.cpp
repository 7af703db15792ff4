// A plug-in without a view of its own (the test plug-ins) opens the generic
// editor built from the program's skin: the header over its line, and one
// row a parameter (title, value box, unit) in a scroll view at most 400
// pixels high, in a window of the editor's size that goes with the editor.

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/editor/qebgenericeditor.h"
#include "audio/plugins/editor/qebplugeditorwindow.h"
#include "base/object/finitializer.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uvaluebox.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uscrollview.h"
#include "gui/windows/udesktop.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "platform/display/display.h"
#include "tessel/tests/app/addtrack/addtracktesting.h"
#include "tessel/tests/audio/plugins/plugintesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// The first view of that class below `view`, depth first.
template <typename T>
T* genericEditorFind(UView* view)
{
    for (int32 i = 0; view && i < view->countSubViews(); ++i)
    {
        UView* child = view->getSubView(i);
        if (auto* found = dynamic_cast<T*>(child)) return found;
        if (T* below = genericEditorFind<T>(child)) return below;
    }
    return nullptr;
}

class GenericEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FPreInitializer::runAll();
        UPlatformDisplay::set(&display);
        for (const char* name : {"QEBFxHeader", "plugGenericEditor"})
        {
            QuivraTesting::SkinTemplate::remove(name);
            const std::string block = AddTrackTesting::programSkinTemplate(name);
            ASSERT_FALSE(block.empty()) << "the program's skin has no template " << name;
            UIWizard::instance()->parseText(("<skin><templates>" + block + "</templates></skin>").c_str());
        }
    }
    void TearDown() override
    {
        if (device)
        {
            device->closeEditor();
            device->unloadPlugin();
            device->release();
        }
        UDesktop::closeAll();
        for (const char* name : {"QEBFxHeader", "plugGenericEditor"})
            QuivraTesting::SkinTemplate::remove(name);
        UPlatformDisplay::set(nullptr);
    }
    QebCtrlInternalEffect& load(const char* module)
    {
        plugin = std::make_unique<plugintesting::InstalledPlugin>(module);
        device = new QebCtrlInternalEffect;
        EXPECT_TRUE(device->setPlugin(plugin->component(), nullptr));
        return *device;
    }

    Platform::HeadlessDisplay display;
    std::unique_ptr<plugintesting::InstalledPlugin> plugin;
    QebCtrlInternalEffect* device = nullptr;
};

TEST_F(GenericEditorTest, APlugInWithoutAViewOfItsOwnShowsItsParametersInTheGenericEditor)
{
    struct Case
    {
        const char* module;
        bool scrolls;
    };
    // 200 parameters are 4000 pixels of rows: the window shows 400 of them.
    const Case cases[] = {{"QvGain", false}, {"QvManyParameters", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        QebCtrlInternalEffect& effect = load(c.module);
        const int32 count = effect.parameterCount();
        ASSERT_GT(count, 0);
        QebEditorWindow* record = effect.openEditor(u"", 1, 4, true);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getFrame(), nullptr);
        EXPECT_TRUE(record->getFrame()->generic);
        QebPlugEditorWindow* shown = QebPlugEditorWindow::find(record);
        ASSERT_NE(shown, nullptr) << "the generic editor has a window";
        EXPECT_TRUE(shown->isVisible());

        auto* rows = genericEditorFind<QebGenericParameterList>(shown->getEditorView());
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->countRows(), count);
        const int32 content = 4 + count * QebGenericParameterList::kRowHeight;
        const int32 visible = std::min(content, QebEditorFrame::kGenericMaxHeight);
        EXPECT_EQ(record->getFrame()->contentHeight, content);
        EXPECT_EQ(record->getFrame()->scrollBar, c.scrolls);
        auto* scroll = genericEditorFind<UScrollView>(shown->getEditorView());
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->getFrameRect().getHeight(), visible);
        // The skin's header (24) and the line (8) above the content, 270 wide.
        EXPECT_EQ(shown->getFrameRect().getWidth(), QebEditorFrame::kGenericMinWidth);
        EXPECT_EQ(shown->getFrameRect().getHeight(), 24 + QebEditorFrame::kSeparatorHeight + visible);

        // The first row is the first parameter's: its title, and a box that
        // edits the parameter itself.
        QebParamValue* first = effect.getRootUnit()->parameterAtGlobalIndex(0);
        auto* title = genericEditorFind<ULabel>(rows);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(std::u16string(title->getTitle().text16()), std::u16string(first->getTitle().text16()));
        auto* box = genericEditorFind<UValueBox>(rows);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getValue(), static_cast<UValue*>(first));

        // Closing the editor closes its window, and the window the editor.
        shown->retain();
        effect.closeEditor();
        EXPECT_TRUE(shown->isDisposed());
        shown->release();
        record = effect.openEditor(u"", 1, 4, true);
        ASSERT_NE(record, nullptr);
        shown = QebPlugEditorWindow::find(record);
        ASSERT_NE(shown, nullptr);
        shown->close();
        EXPECT_EQ(effect.getEditorWindow(), nullptr);
        EXPECT_EQ(effect.getEditValue().getValue(), 0);

        device->unloadPlugin();
        device->release();
        device = nullptr;
    }
}

} // namespace
