// A plug-in without a view of its own (the test plug-ins) in an insert slot:
// the slot's editor switch (the "e" of the Mixer page's insert rows) opens
// the generic editor built from the program's skin, the header (with the
// preset menu and its arrows) over its line and one row a parameter (title,
// value box, unit) in a scroll view at most 400 pixels high, in a window of
// the editor's size that goes with it.

#include "audio/channels/aslot.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/editor/qebgenericeditor.h"
#include "audio/plugins/editor/qebplugeditorwindow.h"
#include "base/object/finitializer.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/uupdownbox.h"
#include "gui/controls/uvaluebox.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/views/uscrollview.h"
#include "gui/windows/udesktop.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "platform/display/display.h"
#include "tessel/tests/app/addtrack/addtracktesting.h"
#include "tessel/tests/audio/plugins/plugintesting.h"
#include "testsupport/referenceimage.h"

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

// The arrows' maker, which the program's start-up records give the skin.
UView* genericEditorArrows(const UIClassArguments& arguments)
{
    return new UUpDownBox(arguments.rect, arguments.style, arguments.value, arguments.title.text16());
}

class GenericEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FPreInitializer::runAll();
        UPlatformDisplay::set(&display);
        arrowsBefore = UIConstructionTable::setClassMaker("UUpDownBox", &genericEditorArrows);
        openBefore = APluginSlot::openEditorAfterInstanciate();
        APluginSlot::openEditorAfterInstanciate() = false;
        UIWizard* wizard = UIWizard::instance();
        for (const char* name : {"QEBFxHeader", "plugGenericEditor"})
        {
            QuivraTesting::SkinTemplate::remove(name);
            const std::string block = AddTrackTesting::programSkinTemplate(name);
            ASSERT_FALSE(block.empty()) << "the program's skin has no template " << name;
            wizard->parseText(("<skin><templates>" + block + "</templates></skin>").c_str());
        }
        // The header's bitmap and the window's colour, as the program's skin has them.
        wizard->parseText("<skin><resources><bitmap name='QEBHeaderBackground' path='QEBHeaderBackground.png'/>"
                          "</resources><scheme><color name='deviceWindowBack' value='#D6D6D6'/></scheme></skin>");
        UIDescription* description = wizard->peekDescription();
        ASSERT_NE(description, nullptr);
        FBitmapNode* node = description->findBitmapNode("QEBHeaderBackground");
        ASSERT_NE(node, nullptr);
        Platform::Image picture;
        ASSERT_TRUE(QuivraTesting::readPng(std::string(QUIVRA_APP_TEST_DATA) +
                                               "/../../../program/QEBHeaderBackground.png",
                                           picture));
        auto* bitmap = new UDIBitmap;
        ASSERT_TRUE(bitmap->setFromImage(picture));
        node->setBitmap(bitmap);
        bitmap->release();
    }
    void TearDown() override
    {
        if (slot) slot->releaseRef();
        UDesktop::closeAll();
        for (const char* name : {"QEBFxHeader", "plugGenericEditor", "QEBHeaderBackground"})
            QuivraTesting::SkinTemplate::remove(name);
        APluginSlot::openEditorAfterInstanciate() = openBefore;
        UIConstructionTable::setClassMaker("UUpDownBox", arrowsBefore);
        UPlatformDisplay::set(nullptr);
    }

    Platform::HeadlessDisplay display;
    APluginSlot* slot = nullptr;
    bool openBefore = false;
    UIConstructionTable::ClassMaker arrowsBefore = nullptr;
};

TEST_F(GenericEditorTest, AnInsertsEditorSwitchShowsThePlugInsParametersInTheGenericEditor)
{
    struct Case
    {
        const char* module;
        bool scrolls;
        const char* picture; // the reviewed picture of the editor, or none
    };
    // 200 parameters are 4000 pixels of rows: the window shows 400 of them.
    const Case cases[] = {{"QvGain", false, "generic-editor"}, {"QvManyParameters", true, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        plugintesting::InstalledPlugin plugin(c.module);
        slot = new APluginSlot;
        ASSERT_NE(slot->loadPlugin(plugin.component(), true, false, false), nullptr);
        auto* effect = dynamic_cast<QebCtrlInternalEffect*>(slot->getDevice());
        ASSERT_NE(effect, nullptr);
        const int32 count = effect->parameterCount();
        ASSERT_GT(count, 0);

        slot->getEditValue().setValue(1); // the row's "e"
        QebEditorWindow* record = effect->getEditorWindow();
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
        QebParamValue* first = effect->getRootUnit()->parameterAtGlobalIndex(0);
        auto* title = genericEditorFind<ULabel>(rows);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(std::u16string(title->getTitle().text16()), std::u16string(first->getTitle().text16()));
        auto* box = genericEditorFind<UValueBox>(rows);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getValue(), static_cast<UValue*>(first));
        // The header offers the class's presets: their menu, and the arrows
        // to the previous and next of them.
        UValue* presets = effect->findValueByPath("mediaPresetMenu");
        ASSERT_NE(presets, nullptr);
        auto* menu = genericEditorFind<UOptionMenu>(shown->getEditorView());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getValue(), presets);
        auto* arrows = genericEditorFind<UUpDownBox>(shown->getEditorView());
        ASSERT_NE(arrows, nullptr);
        EXPECT_EQ(arrows->getValue(), presets);

        if (c.picture)
        {
            UDIBitmap* shot = shown->getEditorView()->createSnapshot(true, 1, 1);
            ASSERT_NE(shot, nullptr);
            std::unique_ptr<Platform::Image> image = shot->createStraightImage();
            shot->releaseRef();
            ASSERT_TRUE(image);
            EXPECT_EQ(QuivraTesting::compareWithReference(*image, QUIVRA_APP_TEST_DATA, c.picture, 40, 48), "");
        }

        // The switch off closes the window; closing the window turns it off.
        shown->retain();
        slot->getEditValue().setValue(0);
        EXPECT_TRUE(shown->isDisposed());
        EXPECT_EQ(effect->getEditorWindow(), nullptr);
        shown->release();
        slot->getEditValue().setValue(1);
        shown = QebPlugEditorWindow::find(effect->getEditorWindow());
        ASSERT_NE(shown, nullptr);
        shown->close();
        EXPECT_EQ(effect->getEditorWindow(), nullptr);
        EXPECT_EQ(slot->getEditValue().getValue(), 0);

        slot->releaseRef();
        slot = nullptr;
    }
}

} // namespace
