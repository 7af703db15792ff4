// The theme editor on the headless display: the panel's layout and limits,
// one editor at a time, closing on a skin or theme change; adding, renaming
// and removing items through the prompts; live recolouring through the
// colour selector; the list's geometry and the theme's presets.

#include "gui/colorsets/ucolorthemeeditor.h"

#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorselector.h"
#include "gui/controls/ucombobox.h"
#include "gui/controls/ucontrol.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/ucolorvalue.h"
#include "gui/views/ucolumnlist.h"
#include "gui/windows/udesktop.h"

#include "frame/tests/gui/windows/windowtesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace ColorThemeEditorTests
{

// Keeps the id of each changed item in the order heard. A call with a null item is stored as "*",
// so a notice about the whole theme can't be mistaken for one about an item, and a test that
// compares the full vector fails on a missing, extra or whole-theme notice.
struct ThemeEditorListener : IColorThemeDependent
{
    void themeChanged(UColorTheme*, UColorThemeItem* item) override
    {
        heard.push_back(item ? utf8Of(Veltraxon::String(item->getId())) : std::string("*"));
    }
    std::vector<std::string> heard;
};

// The theme manager, the default pool and the application scheme outlive a single test, so this
// fixture clears the first two before and after each test and puts the scheme's colours back.
// Tests that reach a prompt install a runner first, which answers the dialog synchronously inside
// the call that opens it.
class ThemeEditorTest : public WindowTesting::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The schemes have to exist before the loop below reads the application scheme's colours.
        UScheme::createDefaultSchemes();
        manager().resetForTesting();
        // Without this the panel would open at the size a previous test left, and the checks for
        // 400 by 300 would depend on test order.
        forgetPanelSettings();
        // One entry per colour slot, so that TearDown can use the slot number as the index into
        // this vector.
        for (int32 i = 0; i < UScheme::kColorCount; ++i)
            savedColors.push_back(UScheme::getApplicationScheme()->getColor(i));
    }
    void TearDown() override
    {
        // The runners capture the fixture or a test's local variables by reference. They are taken
        // out first, so that no dialog shown later can call into objects that no longer exist.
        UModalDialog::setRunner(nullptr);
        UCommonDialog::setTextRunner(nullptr);
        UDesktop::closeAll();
        // Panels close through posted messages, so the queue is emptied here, before the manager
        // is reset, and no pending close reaches the next test's panel.
        FMessenger::instance()->deliverMessages();
        manager().resetForTesting();
        FDefaultPool::instance()->removeDefaults("UColorTheme\\UColorTheme");
        forgetPanelSettings();
        // The colours go back the way a theme sets them: a temporary theme gets one item per slot,
        // with the id "scheme." plus the slot's name, such as "scheme.frame", and is applied to
        // the scheme. The true passed to findItem creates the missing item.
        UColorTheme restore(u"restore");
        for (int32 i = 0; i < UScheme::kColorCount; ++i)
        {
            std::string id = std::string("scheme.") + UScheme::colorName(i);
            restore.findItem(id.c_str(), true)->setColor(savedColors[size_t(i)]);
        }
        UScheme::getApplicationScheme()->applyColorTheme(restore);
        UScheme::setCurrent(nullptr);
        WindowFixture::TearDown();
    }
    static UColorThemeManager& manager() { return UColorThemeManager::instance(); }
    // The size and place a closed panel stored, which the next one opens with.
    static void forgetPanelSettings() { FDefaultPool::instance()->removeDefaults("UColorThemePanel"); }
    // Opens the editor, or fronts the one already open, and looks the panel up afterwards. The
    // result is null when no panel is open, so callers that test opening itself assert on it.
    UColorThemePanel* open()
    {
        UColorThemePanel::openEditor();
        return UColorThemePanel::findOpen();
    }
    // Answers the add prompt with `text` (confirmed or not), noting its
    // title and the offered names.
    void answerAdd(const char16* text, bool confirm)
    {
        // The runner takes the place of the modal loop: it gets the finished dialog, fills in the
        // combo box and presses a button. It stays installed until another one replaces it. The
        // text is kept as a pointer, so it must outlive the prompt, which string literals do.
        UModalDialog::setRunner(
            [this, text, confirm](UModalDialog& shown)
            {
                promptTitle = utf8Of(shown.getTitle());
                CmArray combos;
                combos.ownership = 0;
                shown.findViewsOfClass("UComboBox", combos, true);
                // The lambda returns a value, and the ASSERT macros need a void function. The
                // check is therefore an EXPECT, followed by an if that guards the access to the
                // first element.
                EXPECT_EQ(combos.count(), 1);
                if (combos.count() == 1)
                {
                    auto* combo = static_cast<UComboBox*>(combos.at(0));
                    // Cleared on each prompt, so the list holds the names of the latest prompt and
                    // doesn't add up over several.
                    offered.clear();
                    auto* list = static_cast<UStringListValue*>(combo->getListValue());
                    for (int32 i = 0; list && i < list->count(); ++i)
                        offered.push_back(utf8Of(Veltraxon::String(list->getString(i))));
                    // The text is entered even when the prompt will be cancelled. A cancelled add
                    // then proves that the button, not an empty text, kept the item out.
                    combo->getValue()->fromString(text);
                }
                shown.findControlByTag(confirm ? UModalDialog::kOkTag : UModalDialog::kCancelTag)
                    ->getValue()
                    ->editValue(1);
                return 0;
            });
    }
    std::vector<UColor> savedColors;
    std::string promptTitle;
    std::vector<std::string> offered;
};

TEST_F(ThemeEditorTest, ThePanelIsLaidOutStretchesAndStaysSingle)
{
    UColorThemePanel* panel = open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getWidth(), 400);
    EXPECT_EQ(panel->getHeight(), 300);
    EXPECT_EQ(utf8Of(panel->getTitle()), "Color Theme");
    // Masking before comparing requires all of these style bits to be set and leaves other bits
    // free.
    EXPECT_EQ(panel->getStyle() & 12499u, 12499u);
    URect limits;
    panel->getSizeLimits(limits);
    // Left and top carry the smallest width and height, right and bottom the largest. The maximum
    // of int32 leaves growth unlimited.
    EXPECT_EQ(limits, URect(400, 300, 0x7FFFFFFF, 0x7FFFFFFF));
    UScheme* scheme = UScheme::getDialogScheme();
    // The expected rectangles are built from the dialog scheme's metrics, so they stay right when
    // a metric changes. The fixed numbers are the window's size, the 60 pixels below the list, the
    // row height and the swatch column.
    const int32 m = scheme->getMetric(UScheme::kMargin), bw = scheme->getMetric(2),
                bh = scheme->getMetric(UScheme::kButtonHeight);
    UColorThemeView* editor = panel->getEditorView();
    ASSERT_NE(editor, nullptr);
    // Below the editor there is room for the button and two margins, one between editor and button
    // and one under the button. The editor's bottom edge therefore lies one margin above the
    // button's top at 300 - bh - m.
    EXPECT_EQ(editor->getFrameRect(), URect(m, m, 400 - m, 300 - bh - 2 * m));
    ASSERT_NE(panel->getCloseButton(), nullptr);
    EXPECT_EQ(panel->getCloseButton()->getFrameRect(), URect(400 - m - bw, 300 - bh - m, 400 - m, 300 - m));
    UMatrixView* matrix = editor->getMatrix();
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->getStyle(), 0x18001A | UMatrixView::kRowSelection | UMatrixView::kSingleSelection);
    EXPECT_EQ(matrix->getRowHeight(), 16);
    // The list gives up the lowest 60 pixels of the editor. The preset view starts inside that
    // space, one margin below the list.
    EXPECT_EQ(matrix->getFrameRect(), URect(0, 0, editor->getWidth(), editor->getHeight() - 60));
    UColumnList* columns = matrix->getColumnList();
    ASSERT_EQ(columns->countColumns(), 2);
    EXPECT_EQ(columns->getFlags(), UColumnList::columnsMovable | UColumnList::columnsResizable);
    EXPECT_EQ(columns->columnAt(0)->getWidth(), 20);
    EXPECT_EQ(columns->columnAt(1)->getWidth(), editor->getWidth() - 20);
    // The new empty theme: one row, the add row.
    EXPECT_EQ(matrix->getRowCount(), 1);
    ASSERT_NE(editor->getPresetView(), nullptr);
    EXPECT_TRUE(editor->getPresetView()->isA("UPresetView"));
    EXPECT_EQ(editor->getPresetView()->getFrameRect().top, matrix->getFrameRect().bottom + m);

    // Stretching keeps the button at the bottom right and the list grows.
    panel->setFrameRect(URect(0, 0, 600, 500), true);
    EXPECT_EQ(panel->getCloseButton()->getFrameRect(), URect(600 - m - bw, 500 - bh - m, 600 - m, 500 - m));
    EXPECT_EQ(matrix->getFrameRect().getWidth(), 600 - 2 * m);
    // The editor is 500 - bh - 3 * m high: its bottom is at 500 - bh - 2 * m and its top at m.
    // Taking off the same 60 pixels as before shows that the list alone takes up the added height.
    EXPECT_EQ(matrix->getFrameRect().getHeight(), 500 - bh - 3 * m - 60);

    // Opening again brings the one open to the front.
    const int32 fronts = panel->getFrontCount();
    UColorThemePanel::openEditor();
    EXPECT_EQ(UColorThemePanel::findOpen(), panel);
    EXPECT_GT(panel->getFrontCount(), fronts);
    int32 panels = 0;
    // getWindow returns null past the last window, which ends the loop. Each isA result adds 0 or
    // 1 to the count.
    for (int32 i = 0; UWindow* w = UDesktop::getWindow(i); ++i)
        panels += w->isA("UColorThemePanel");
    EXPECT_EQ(panels, 1);
    // "Edit Theme..." of the manager's menu reaches the same editor.
    FMessage select("MenuSelect");
    select.setInt("Tag", UColorThemeManager::kEditThemeTag);
    EXPECT_TRUE(manager().notify(select));
    EXPECT_EQ(UColorThemePanel::findOpen(), panel);

    // The close button's press closes it (posted).
    static_cast<UControl*>(panel->getCloseButton())->getValue()->editValue(1);
    // The press merely posts the close, so the panel still exists until the messages are
    // delivered. After delivery the panel pointer must not be used any more.
    EXPECT_EQ(UColorThemePanel::findOpen(), panel);
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(UColorThemePanel::findOpen(), nullptr);
    EXPECT_EQ(manager().countDependents(), 0) << "the editor view unregistered";
}

TEST_F(ThemeEditorTest, AnotherSkinOrThemeClosesTheEditor)
{
    UColorThemePanel* panel = open();
    ASSERT_NE(panel, nullptr);
    // What a skin load tells its dependents.
    UIWizard::instance()->notifySkinDependents();
    EXPECT_EQ(UColorThemePanel::findOpen(), panel) << "closed by a posted message";
    // The pending close has to run before the editor is opened again. Otherwise the menu command
    // would front the old panel, and the late message would then close it.
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(UColorThemePanel::findOpen(), nullptr);
    // Opened from the menu, closed by selecting another theme.
    FMessage select("MenuSelect");
    select.setInt("Tag", UColorThemeManager::kEditThemeTag);
    manager().notify(select);
    ASSERT_NE(UColorThemePanel::findOpen(), nullptr);
    manager().selectTheme(u"Other");
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(UColorThemePanel::findOpen(), nullptr);
}

TEST_F(ThemeEditorTest, TheAddRowOffersTheSchemeNamesAndAddsAnItem)
{
    UColorThemePanel* panel = open();
    UMatrixView* matrix = panel->getEditorView()->getMatrix();
    UThemeMatrixDef* definition = panel->getEditorView()->getDefinition();
    UColorTheme* theme = manager().getCurrentTheme();
    // The add row's text is drawn in standard colour 7: every pixel of the
    // cell is the background, the text colour, or a blend of the two.
    panel->updateNow(true);
    {
        // Cells are addressed by column, then row. The theme is empty, so row 0 is the add row and
        // column 1 holds its text.
        const URect cell = matrix->getCellRect(1, 0);
        // Cell rectangles are relative to the content view, while the back buffer is addressed in
        // window coordinates. The view's origin, converted once, is added to each pixel position
        // below.
        Veltraxon::Point origin(0, 0);
        matrix->getContentView()->toWindowCoords(origin);
        // The background is sampled near the cell's upper right corner, away from the text that
        // starts at the left. The mask drops the top byte, so that just the three colour channels
        // are compared.
        const uint32 background =
            panel->getBackBuffer()->getPixel(origin.x + cell.right - 2, origin.y + cell.top + 1) & 0xFFFFFFu;
        const uint32 text = UColor(7).getRGB();
        int32 inked = 0, off = 0;
        for (int32 y = cell.top; y < cell.bottom; ++y)
            for (int32 x = cell.left; x < cell.left + 80; ++x)
            {
                const uint32 p = panel->getBackBuffer()->getPixel(origin.x + x, origin.y + y) & 0xFFFFFFu;
                if (p == background) continue;
                ++inked;
                // The share of the text colour, read from the channel that differs most.
                double share = -1;
                int32 widest = -1;
                // The share is how far a pixel has moved from background to text. With a
                // background of 255 and a text of 128, a pixel of 191 gives (191 - 255) / (128 -
                // 255), about 0.5. The channel with the largest difference loses least to
                // rounding, and a difference of 0 gives a share of 0 instead of a division by
                // zero.
                for (int32 shift : {16, 8, 0})
                {
                    const int32 b = int32(background >> shift & 0xFF), t = int32(text >> shift & 0xFF);
                    if (std::abs(t - b) > widest)
                    {
                        widest = std::abs(t - b);
                        share = widest ? double(int32(p >> shift & 0xFF) - b) / (t - b) : 0;
                    }
                }
                // No darker than the text colour itself (a black text would be).
                if (share > 1.05) ++off;
                // A real blend has the same share in all three channels. Each one is recomputed
                // from the share and may differ by 3 for rounding; a pixel of some other hue fails
                // in at least one channel.
                for (int32 shift : {16, 8, 0})
                {
                    const int32 b = int32(background >> shift & 0xFF), t = int32(text >> shift & 0xFF);
                    if (std::abs(int32(p >> shift & 0xFF) - (b + share * (t - b))) > 3) ++off;
                }
            }
        // An empty cell would pass the colour check, as it has no pixel to fault, so a minimum of
        // inked pixels is required too.
        EXPECT_GT(inked, 20) << "the add row shows its text";
        EXPECT_EQ(off, 0) << "in standard colour 7";
    }
    // A confirmed empty text adds nothing; nor does cancelling.
    answerAdd(u"", true);
    definition->cellAction(1, 0);
    EXPECT_EQ(theme->countItems(), 0);
    answerAdd(u"scheme.frame", false);
    definition->cellAction(1, 0);
    EXPECT_EQ(theme->countItems(), 0);
    // Title and names were noted by the cancelled prompt just before, which shows that the prompt
    // is complete even when nothing is added.
    EXPECT_EQ(promptTitle, "Add Item");
    ASSERT_EQ(offered.size(), 39u);
    for (int32 i = 0; i < 39; ++i)
        EXPECT_EQ(offered[size_t(i)], std::string("scheme.") + UScheme::colorName(i));

    answerAdd(u"scheme.frame", true);
    // The new item takes row 0 and pushes the add row down to row 1, which is why the next add is
    // sent to row 1 and the one after it to row 2.
    definition->cellAction(1, 0);
    ASSERT_EQ(theme->countItems(), 1);
    EXPECT_EQ(utf8Of(Veltraxon::String(theme->itemAt(0)->getId())), "scheme.frame");
    EXPECT_EQ(theme->itemAt(0)->getColor().getRGB(), 0x000000u);
    EXPECT_EQ(matrix->getRowCount(), 2);
    // Ids outside the offered names are taken too (themed bitmaps).
    answerAdd(u"knob", true);
    definition->cellAction(1, 1);
    EXPECT_EQ(theme->countItems(), 2);
    EXPECT_EQ(matrix->getRowCount(), 3);
    // Column 0 of the add row does nothing.
    definition->cellAction(0, 2);
    EXPECT_EQ(theme->countItems(), 2);

    // The swatch is filled with the item's colour.
    theme->itemAt(0)->setColor(UColor(uint32(0x336699)));
    panel->updateNow(true);
    // Column 0 is 20 pixels wide and a row 16 high, so (5, 8) lies inside the swatch of row 0,
    // halfway down.
    Veltraxon::Point inSwatch(5, 8);
    matrix->getContentView()->toWindowCoords(inSwatch);
    EXPECT_EQ(panel->getBackBuffer()->getPixel(inSwatch.x, inSwatch.y) & 0xFFFFFFu, 0x336699u);
}

TEST_F(ThemeEditorTest, RenamingToAnEmptyTextRemovesTheRowCancellingChangesNothing)
{
    UColorThemePanel* panel = open();
    UMatrixView* matrix = panel->getEditorView()->getMatrix();
    UThemeMatrixDef* definition = panel->getEditorView()->getDefinition();
    UColorTheme* theme = manager().getCurrentTheme();
    theme->findItem("scheme.frame", true);
    theme->findItem("scheme.select", true);
    // The items were created directly in the theme, not through the add row, so the list is told
    // its size by hand: two items and the add row.
    matrix->setRowCount(3);
    std::string askedTitle, askedInitial;
    // The runner below captures this function by reference. Assigning a new answer changes what
    // the next prompt replies without installing another runner; a false result stands for a
    // cancelled prompt.
    std::function<bool(Veltraxon::String&)> answer;
    UCommonDialog::setTextRunner(
        [&](const char16* title, const char16*, const char16* initial, Veltraxon::String& out)
        {
            askedTitle = utf8Of(Veltraxon::String(title));
            askedInitial = utf8Of(Veltraxon::String(initial));
            return answer(out);
        });
    answer = [](Veltraxon::String&) { return false; };
    definition->cellAction(1, 1);
    EXPECT_EQ(askedTitle, "Rename Item");
    EXPECT_EQ(askedInitial, "scheme.select");
    EXPECT_EQ(theme->countItems(), 2);
    answer = [](Veltraxon::String& out)
    {
        out.assign(u"renamed");
        return true;
    };
    // Empties the record of dirty rows, so that the comparison after the rename sees just what the
    // rename marked.
    matrix->takeDirtyRows();
    definition->cellAction(1, 1);
    EXPECT_EQ(utf8Of(Veltraxon::String(theme->itemAt(1)->getId())), "renamed");
    EXPECT_EQ(matrix->takeDirtyRows(), (std::vector<int32>{1}));
    answer = [](Veltraxon::String& out)
    {
        out.assign(u"");
        return true;
    };
    // Removing row 0 moves the renamed item from index 1 to index 0 and shrinks the list from
    // three rows to two, the add row included.
    definition->cellAction(1, 0);
    ASSERT_EQ(theme->countItems(), 1);
    EXPECT_EQ(utf8Of(Veltraxon::String(theme->itemAt(0)->getId())), "renamed");
    EXPECT_EQ(matrix->getRowCount(), 2);
}

TEST_F(ThemeEditorTest, TheSwatchsColourSelectorRecoloursTheSchemeLiveOnEveryApply)
{
    UColorThemePanel* panel = open();
    UMatrixView* matrix = panel->getEditorView()->getMatrix();
    UThemeMatrixDef* definition = panel->getEditorView()->getDefinition();
    UColorTheme* theme = manager().getCurrentTheme();
    // This item is created first so that "scheme.frame" lands in row 1. A definition that edited
    // or redrew row 0 regardless of the cell would then be caught.
    theme->findItem("scheme.select", true);
    UColorThemeItem* frame = theme->findItem("scheme.frame", true);
    frame->setColor(UColor(uint32(0x102030)));
    matrix->setRowCount(3);
    ThemeEditorListener listener;
    manager().addDependent(&listener, 5);
    const int32 frameSlot = UScheme::colorIndexFromName("frame");
    ASSERT_GE(frameSlot, 0);
    std::vector<uint32> liveColors;
    // The lambda runs inside the cellAction call further down, so capturing the test's locals by
    // reference is valid for as long as it is used there.
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            auto* dialog = dynamic_cast<UColorSelectorDialog*>(&shown);
            EXPECT_NE(dialog, nullptr);
            if (!dialog) return 0;
            EXPECT_EQ(definition->getEditedItem(), frame);
            // A press sets the button's value to 1 and back to 0, which makes the next press of
            // the same button a change from 0 to 1 again.
            const auto press = [&](int32 tag)
            {
                dialog->getButton(tag)->getValue()->setValue(1);
                dialog->getButton(tag)->getValue()->setValue(0);
            };
            // The colour it already has: nothing is applied.
            press(UColorSelectorDialog::kApplyTag);
            // Each Apply is followed by a reading of the application scheme while the dialog is
            // still open. That is what shows the recolouring to be live and not an effect of
            // closing the dialog.
            liveColors.push_back(UScheme::getApplicationScheme()->getColor(frameSlot).getRGB());
            dialog->getColorFieldValue()->fromString(u"#C04080");
            press(UColorSelectorDialog::kApplyTag);
            liveColors.push_back(UScheme::getApplicationScheme()->getColor(frameSlot).getRGB());
            dialog->getColorFieldValue()->fromString(u"#00FF00");
            press(UColorSelectorDialog::kApplyTag);
            liveColors.push_back(UScheme::getApplicationScheme()->getColor(frameSlot).getRGB());
            press(UColorSelectorDialog::kOkTag);
            return 0;
        });
    matrix->takeDirtyRows();
    definition->cellAction(0, 1);
    EXPECT_EQ(definition->getEditedItem(), nullptr);
    // Three entries mean that the runner got past the last Apply. Without this stop, the indexing
    // below could run past the end of the vector.
    ASSERT_EQ(liveColors.size(), 3u);
    EXPECT_EQ(liveColors[1], 0xC04080u);
    EXPECT_EQ(liveColors[2], 0x00FF00u);
    EXPECT_EQ(frame->getColor().getRGB(), 0x00FF00u);
    // Two applied changes (the first report was the item's own colour); the
    // OK repeats the last colour and applies nothing.
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"scheme.frame", "scheme.frame"}));
    // Only the edited row is redrawn by the definition.
    for (int32 row : matrix->takeDirtyRows())
        EXPECT_EQ(row, 1);
    // The manager holds a pointer to a local object, so the listener has to be removed before the
    // test returns.
    manager().removeDependent(&listener);
}

TEST_F(ThemeEditorTest, ThePresetSelectorStoresAndRecallsTheThemesPresets)
{
    UColorThemePanel* panel = open();
    auto* presets = static_cast<UPresetView*>(panel->getEditorView()->getPresetView());
    ASSERT_NE(presets, nullptr);
    auto* value = static_cast<UPresetListValue*>(presets->getOptionMenu()->getValue());
    ASSERT_NE(value, nullptr);
    UColorTheme* theme = manager().getCurrentTheme();
    // The selector must work on the very list object that the manager keeps for this theme, hence
    // the comparison of pointers.
    EXPECT_EQ(value->getList(), manager().getPresetList(theme));
    EXPECT_EQ(utf8Of(Veltraxon::String(value->getList()->getName())),
              utf8Of(theme->getName()) + "ColorTheme");
    theme->findItem("scheme.frame", true)->setColor(UColor(uint32(0x445566)));
    UCommonDialog::setTextRunner(
        [](const char16*, const char16*, const char16*, Veltraxon::String& out)
        {
            out.assign(u"Dusk");
            return true;
        });
    // storePreset asks for the preset's name through the text runner, so the runner has to be in
    // place before this call.
    ASSERT_TRUE(value->storePreset(u"Store"));
    EXPECT_EQ(value->countPresets(), 1);
    // The colour is overwritten after storing. Choosing preset 0 must therefore bring 0x445566
    // back from the preset, as the theme no longer holds it.
    theme->findItem("scheme.frame", false)->setColor(UColor(uint32(0xFFFFFF)));
    value->setValue(0);
    EXPECT_EQ(theme->findItem("scheme.frame", false)->getColor().getRGB(), 0x445566u);
    value->removePreset();
}

// The ids come from a static function, so the test needs neither the fixture nor a window. Should
// the scheme gain a colour, the comparison with kColorCount would still hold, but the one with 39
// would fail and point to this test.
TEST(ThemeEditorIds, TheAddRowOffersThe39SchemeNamesInTableOrder)
{
    const std::vector<Veltraxon::String> ids = UThemeMatrixDef::schemeItemIds();
    ASSERT_EQ(ids.size(), size_t(UScheme::kColorCount));
    EXPECT_EQ(ids.size(), 39u);
    EXPECT_EQ(utf8Of(ids[0]), std::string("scheme.") + UScheme::colorName(0));
    EXPECT_EQ(utf8Of(ids[38]), std::string("scheme.") + UScheme::colorName(38));
}

} // namespace ColorThemeEditorTests
