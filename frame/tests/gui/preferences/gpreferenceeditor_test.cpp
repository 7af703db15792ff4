// The preference editor on the headless display: its layout, the remembered
// focus, folder pages of ordered sections and cached pages, OK / Apply /
// Defaults / Cancel and the closing command played inside the modal run, the
// "Store" column and its marks, and a page that makes the dialog grow.

#include "gui/preferences/gpreferenceeditor.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ulabel.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/preferences/gpreference.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextdisplay.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/ucolumnlist.h"
#include "gui/windows/uframe.h"
#include "platform/display/display.h"

#include "testsupport/settingstesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Drives a preference editor over one fixed tree of counting preferences, through value changes,
// focus moves or a modal runner, and then checks the counters, the stored settings and the view
// geometry. The fixture holds one reference each to the manager and the current editor, and
// opening another editor closes the one before. The display, the runner, the modifiers, the
// tracking flag and the defaults are shared by the whole process, so TearDown puts them back or a
// later test would inherit them. Texts are narrowed to std::string so that the checks can compare
// and print them.
std::string prefEditorNarrow(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Expected sizes are computed from the metrics of the dialogs' own scheme if one is set and of the
// default scheme otherwise, so the checks need no fixed margin or button height.
UScheme* prefEditorTestScheme()
{
    return UModalDialog::getScheme() ? UModalDialog::getScheme() : UScheme::getDefault();
}

// A preference that makes a plain view of a chosen size and counts what the
// editor asks of it.
class PrefEditorTestPref : public GPreference
{
    CM_DECLARE_CLASS_NO_RECORD(PrefEditorTestPref, GPreference)

    PrefEditorTestPref(const char16* name, bool section, int32 width = 100, int32 height = 20)
        : GPreference(name), section(section), width(width), height(height)
    {
    }
    bool isSection() const override { return section; }
    // The call is counted before the width is looked at, so a preference of width 0 reports one
    // view although it returned null; the test of the hint page relies on this. Only the left and
    // top of the given frame are used, the size being the preference's own.
    UView* createView(const URect& frame) override
    {
        ++views;
        // Keeping the proposed top lets a test check the order and spacing of rows from the
        // preference alone.
        top = frame.top;
        if (width <= 0) return nullptr;
        return new UView(Veltraxon::Rect(frame.left, frame.top, frame.left + width, frame.top + height));
    }
    void revert() override { ++reverts; }
    void apply() override { ++applies; }
    // The base class is not called here. As the Cancel test still expects isInEditor() to be false
    // after closing, that state must be cleared outside closeView().
    void closeView() override { ++closes; }
    void save() override { ++saves; }

    bool section;
    int32 width;
    int32 height;
    int32 views = 0;
    // Stays -1 until a view is asked for, which tells "never asked" from a row at the very top.
    int32 top = -1;
    int32 reverts = 0;
    int32 applies = 0;
    int32 closes = 0;
    int32 saves = 0;
};

// The tree of every test (shown rows, depth first, are counted in order):
//   Audio (folder): sections "Zeta" (key "1"), "Alpha" (key "2"), "Beta" (key "1");
//                   page "Devices"
//   MIDI (folder): folder "Filter" with section "Thru"; page "Import" without a view
class PreferenceEditorTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        // The display has to be in place before an editor opens on it. TearDown removes it only
        // after the editor is closed, and before this member is destroyed.
        UPlatformDisplay::set(&display);
        // A focus index left in the settings would decide which row open(-1) shows.
        FDefaultPool::instance()->removeDefaults(GPreferenceEditor::kSettingsGroup);
        manager = new GPreferenceManager;
        // Registered as Zeta, Alpha, Beta with the keys 1, 2, 1. The expected page order Beta,
        // Zeta, Alpha is neither this order nor the alphabetical one, so a page that ignored the
        // keys would be noticed.
        zeta = add(new PrefEditorTestPref(u"Zeta", true), audio, "1");
        alpha = add(new PrefEditorTestPref(u"Alpha", true), audio, "2");
        beta = add(new PrefEditorTestPref(u"Beta", true), audio, "1");
        devices = add(new PrefEditorTestPref(u"Devices", false, 120, 40), audio, nullptr);
        thru = add(new PrefEditorTestPref(u"Thru", true), filter, nullptr);
        import = add(new PrefEditorTestPref(u"Import", false, 0, 0), midi, nullptr);
        // Takes out the current runner and keeps it. A test that runs the dialog modally sets its
        // own, and TearDown puts this one back.
        previousRunner = UModalDialog::setRunner(nullptr);
    }
    void TearDown() override
    {
        UModalDialog::setRunner(std::move(previousRunner));
        // The editor works on the manager, so it is closed and released before the manager is.
        closeEditor();
        // The pool keeps the folder list for the session (the finder's use);
        // the test ends that session.
        if (presetList)
        {
            FPresetPool::instance().removeFileList(presetList);
            presetList->releaseRef();
        }
        manager->releaseRef();
        // Closing an editor stores its focus index, so the settings are cleared again after
        // closeEditor(), not before it.
        FDefaultPool::instance()->removeDefaults(GPreferenceEditor::kSettingsGroup);
        UController::instance().setModifiers(0);
        GTreeViewerBase::trackingAborted = false;
        UPlatformDisplay::set(nullptr);
        SettingsFolderTest::TearDown();
    }

    // The fixture adds no reference of its own, so the returned pointer is used only while the
    // manager lives. An EXPECT is used because a gtest ASSERT cannot stand in a function that
    // returns a value.
    PrefEditorTestPref* add(PrefEditorTestPref* preference, const char16* const* path, const char8* key)
    {
        EXPECT_TRUE(manager->addPreference(preference, path, key));
        return preference;
    }
    // A focusIndex of -1 makes the editor take the index from the settings; 0 and above count the
    // shown rows directly.
    GPreferenceEditor* open(int32 focusIndex)
    {
        closeEditor();
        editor = new GPreferenceEditor(manager, focusIndex);
        return editor;
    }
    // May be called at any time and more than once. OK or Cancel may have disposed the dialog
    // already, while the fixture's reference still keeps the object; so close() is skipped then,
    // but the reference is given back in either case.
    void closeEditor()
    {
        if (!editor) return;
        if (!editor->isDisposed()) editor->close();
        editor->releaseRef();
        editor = nullptr;
    }
    // The control's value set as a press sets it: the editor hears it at once.
    void press(int32 tag, int32 value = 1)
    {
        UValue pressed;
        // Pressing 0 starts from 1, so that setting 0 is a real change. This happens before the
        // editor is attached, which therefore hears of the second change only.
        if (value == 0) pressed.setValue(1);
        pressed.setImmediateNotify(true);
        pressed.setFormatter(editor, tag, false);
        pressed.setValue(value);
        // The value lives on the stack, so it is detached before it goes out of scope.
        pressed.setFormatter(nullptr, 0, false);
    }
    // With false, a path that is not in the tree gives null.
    GTreeEntry* entryOf(const char16* const* path) { return manager->findEntry(path, false); }
    // Reads the title as the display holds it. It names the focused entry by its folders and its
    // own title joined with "-", as in "MIDI-Filter".
    std::string focusTitle() const
    {
        Veltraxon::String text;
        editor->getTitleDisplay()->getText(text);
        return prefEditorNarrow(text);
    }
    // The update is handed to the editor directly, so that the page has been switched when this
    // returns, whatever the viewer itself sends.
    void focus(GTreeEntry* entry)
    {
        editor->getViewer()->setFocusEntry(entry, false, true);
        editor->update(editor->getViewer(), 1);
    }
    // The order matters: the expected revert counts in the Defaults test are listed in the same
    // one.
    std::vector<PrefEditorTestPref*> all() const { return {zeta, alpha, beta, devices, thru, import}; }

    Platform::HeadlessDisplay display;
    GPreferenceManager* manager = nullptr;
    GPreferenceEditor* editor = nullptr;
    UModalDialog::Runner previousRunner;
    FPresetList* presetList = nullptr; // the list a test with presets made
    PrefEditorTestPref* zeta = nullptr;
    PrefEditorTestPref* alpha = nullptr;
    PrefEditorTestPref* beta = nullptr;
    PrefEditorTestPref* devices = nullptr;
    PrefEditorTestPref* thru = nullptr;
    PrefEditorTestPref* import = nullptr;
    // A path is a list of titles ended by null, hence one element more than there are titles.
    const char16* audio[2] = {u"Audio", nullptr};
    const char16* devicesPath[3] = {u"Audio", u"Devices", nullptr};
    const char16* midi[2] = {u"MIDI", nullptr};
    const char16* filter[3] = {u"MIDI", u"Filter", nullptr};
    const char16* importPath[3] = {u"MIDI", u"Import", nullptr};
};

TEST_F(PreferenceEditorTest, DialogLayoutFollowsTheFixedSizesAndOptions)
{
    open(0);
    EXPECT_EQ(prefEditorNarrow(editor->getTitle()), "Preferences");
    // Only the bits of the mask are required; the style may hold others.
    EXPECT_EQ(uint32(editor->getStyle()) & 0x430F3u, 0x430F3u);
    URect limits;
    editor->getSizeLimits(limits);
    EXPECT_EQ(limits, URect(500, 300, 50000, 50000));
    UView* treeView = editor->getTreeView();
    ASSERT_NE(treeView, nullptr);
    EXPECT_TRUE(treeView->isA("GTreeView"));
    EXPECT_GE(treeView->getFrameRect().getWidth(), GPreferenceEditor::kTreeWidth);
    EXPECT_EQ(treeView->getAttachment(), uint32(UView::kAttachTop | UView::kAttachBottom));
    GTreeViewer* viewer = editor->getViewer();
    EXPECT_TRUE(viewer->hasOption(GTreeViewerBase::kNoIcons));
    EXPECT_TRUE(viewer->hasOption(GTreeViewerBase::kHideRoot));
    EXPECT_TRUE(viewer->hasOption(GTreeViewerBase::kAllOpen));
    EXPECT_FALSE(viewer->showsLeaves()) << "only folders and pages are rows";
    ASSERT_NE(viewer->getInformer(), nullptr);
    EXPECT_TRUE(viewer->getInformer()->isA("GTreePrefInformer"));
    // The exact value counts, because showing the "Store" column clears 0x4 and hiding it must
    // lead back to 7.
    EXPECT_EQ(viewer->getInformer()->getFlags(), 7u);
    EXPECT_EQ(editor->getPresetValue(), nullptr) << "no preset row without presets";
    for (int32 tag : {1, -1, GPreferenceEditor::kApplyTag, GPreferenceEditor::kDefaultsTag})
        EXPECT_NE(editor->findControlByTag(tag), nullptr) << tag;
    // This check box belongs to the preset row, which is built only when the manager has presets
    // enabled.
    EXPECT_EQ(editor->findControlByTag(GPreferenceEditor::kMarkedOnlyTag), nullptr);
}

TEST_F(PreferenceEditorTest, ThePageTitleIsDrawnLightOnTheSchemesHeaderBand)
{
    // The title's light text needs its band: on the field's white it was
    // not to be seen.
    open(0);
    focus(entryOf(audio));
    ASSERT_EQ(focusTitle(), "Audio");
    UTextDisplay* title = editor->getTitleDisplay();
    const UColor band = title->getFillBrush().getColor();
    const UColor text = title->getTextFont().getColor();
    EXPECT_EQ(band.getRGB(), UScheme::getDefault()->getColor(UScheme::kPreferenceHeader).getRGB());
    // The low 8 bits of a component are dropped before the mean is taken, so 0xFFFF counts as 255.
    // White text on a band of 0x5000 in all three components gives 255 and 80, a distance of 175,
    // well above the 80 asked for.
    auto lightness = [](const UColor& c)
    { return (int(c.getRed() >> 8) + int(c.getGreen() >> 8) + int(c.getBlue() >> 8)) / 3; };
    // The distance is absolute, so a dark text on a light band would pass this line as well.
    EXPECT_GE(std::abs(lightness(text) - lightness(band)), 80) << "the title stands out from its band";

    // Drawn: the band at the display's corner, not white.
    UDIBitmap* shot = title->createSnapshot(true, 1, 1);
    ASSERT_NE(shot, nullptr);
    const uint8* corner = shot->getPixel(1, 1);
    // Bytes 1 to 3 of the pixel are joined into one number and byte 0 is left out: 0x20, 0x40,
    // 0x60 give 0x204060, while white gives 0xFFFFFF.
    EXPECT_NE(uint32(corner[1]) << 16 | uint32(corner[2]) << 8 | corner[3], 0xFFFFFFu);
    // The snapshot comes with a reference that the test has to give back.
    shot->releaseRef();
}

TEST_F(PreferenceEditorTest, FocusIndexPicksTheCountedEntryAndBeyondTheLastTheFirst)
{
    // Rows: Audio 0, Devices 1, MIDI 2, Filter 3, Import 4.
    const struct
    {
        int32 stored; // -2: nothing stored
        int32 index;
        const char* title;
    } cases[] = {
        {-2, -1, "Audio"},        {3, -1, "MIDI-Filter"}, {99, -1, "Audio"},
        {-2, 1, "Audio-Devices"}, {-2, 4, "MIDI-Import"}, {-2, 5, "Audio"},
    };
    // Rows are counted from 0, so a stored 3 leads to Filter. Both 99 and 5 lie beyond the last
    // row, 4, and fall back to Audio. An index passed to the editor is tried with nothing stored,
    // and a stored one with -1 passed.
    for (const auto& c : cases)
    {
        // Closing the editor of the previous case stored its focus, so without this the cases with
        // nothing stored would find that index.
        FDefaultPool::instance()->removeDefaults(GPreferenceEditor::kSettingsGroup);
        if (c.stored != -2)
            FDefaultPool::instance()->setInt(GPreferenceEditor::kSettingsGroup, GPreferenceEditor::kFocusKey,
                                             c.stored);
        open(c.index);
        EXPECT_EQ(focusTitle(), c.title) << c.stored << " " << c.index;
        closeEditor();
    }
}

TEST_F(PreferenceEditorTest, ReopeningReturnsToTheEntryFocusedAtClosing)
{
    open(0);
    focus(entryOf(filter));
    closeEditor();
    // Starting from -1 makes the check fail if closing wrote nothing.
    int32 stored = -1;
    FDefaultPool::instance()->getInt(GPreferenceEditor::kSettingsGroup, GPreferenceEditor::kFocusKey, stored);
    EXPECT_EQ(stored, 3);
    // Passing -1 makes the new editor depend on the stored index alone.
    open(-1);
    EXPECT_EQ(editor->getViewer()->getFocusEntry(), entryOf(filter));
    EXPECT_EQ(focusTitle(), "MIDI-Filter");
}

TEST_F(PreferenceEditorTest, FolderPageHoldsItsSectionsBySortKeyInRows)
{
    open(0);
    UView* page = editor->getCurrentPage();
    ASSERT_NE(page, nullptr);
    // An ASSERT, because the three tops are read by index further down.
    ASSERT_EQ(page->countSubViews(), 3) << "the three sections, not the Devices page";
    // Keys "1", "1", "2": Beta before Zeta (tree order among equal keys), Alpha last.
    std::vector<int32> tops;
    for (UView* row : page->subViews())
        tops.push_back(row->getFrameRect().top);
    EXPECT_LT(tops[0], tops[1]);
    EXPECT_LT(tops[1], tops[2]);
    EXPECT_LT(beta->top, zeta->top);
    EXPECT_LT(zeta->top, alpha->top);
    // The 20 is the default height of the test preference. With a margin of 10, for example, Zeta
    // would start 30 below Beta.
    EXPECT_EQ(zeta->top - beta->top, 20 + prefEditorTestScheme()->getMetric(UScheme::kMargin))
        << "the next row starts below the previous view plus the margin";
    for (PrefEditorTestPref* section : {zeta, alpha, beta})
    {
        EXPECT_EQ(section->views, 1);
        EXPECT_TRUE(section->isInEditor());
    }
    EXPECT_FALSE(devices->isInEditor()) << "the page is only built when focused";
    EXPECT_FALSE(thru->isInEditor());
}

TEST_F(PreferenceEditorTest, EntryWithoutAPageShowsTheHintOnceAndIsNotRetried)
{
    open(0);
    // Import has width 0, so its createView() returns null and the editor has to show something
    // else.
    focus(entryOf(importPath));
    UView* hint = editor->getCurrentPage();
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(hint->isA("ULabel"));
    EXPECT_EQ(prefEditorNarrow(static_cast<ULabel*>(hint)->getText()), "Select an entry...");
    EXPECT_EQ(import->views, 1);
    focus(entryOf(audio));
    focus(entryOf(importPath));
    // The missing page has to be remembered like a real one. If the editor asked again on each
    // visit, this count would be 2.
    EXPECT_EQ(import->views, 1) << "cached";
    EXPECT_EQ(editor->getCurrentPage(), hint);
    // Without a view the preference does not count as being in the editor.
    EXPECT_FALSE(import->isInEditor());
    EXPECT_EQ(zeta->views, 1) << "the folder page came from the cache";
}

TEST_F(PreferenceEditorTest, OkAppliesShownPreferencesSavesAllAndCloses)
{
    // The runner takes the place of the modal loop: it is called from runModal(), presses OK while
    // the dialog counts as running, and hands back the answer this left.
    UModalDialog::setRunner(
        [this](UModalDialog& shown)
        {
            EXPECT_EQ(&shown, editor);
            press(UModalDialog::kOkTag);
            return shown.getModalAnswer();
        });
    open(0);
    EXPECT_EQ(editor->runModal(), UModalDialog::kOkTag);
    EXPECT_TRUE(editor->isDisposed());
    for (PrefEditorTestPref* section : {zeta, alpha, beta})
        EXPECT_EQ(section->applies, 1);
    // Applying is limited to preferences whose view was made, whereas saving below covers the
    // whole tree, with Devices, Thru and Import.
    EXPECT_EQ(devices->applies, 0) << "never shown, so not in the editor";
    EXPECT_EQ(thru->applies, 0);
    for (PrefEditorTestPref* preference : all())
        EXPECT_EQ(preference->saves, 1) << "saveAll";
}

TEST_F(PreferenceEditorTest, ApplyOnlyAppliesAndCancelDropsEveryEditState)
{
    open(0);
    // Without a modal run the buttons work in the same way. Apply leaves the dialog open and
    // writes nothing to the settings, hence no save.
    press(GPreferenceEditor::kApplyTag);
    EXPECT_FALSE(editor->isDisposed());
    EXPECT_EQ(zeta->applies, 1);
    EXPECT_EQ(zeta->saves, 0);
    press(UModalDialog::kCancelTag);
    EXPECT_TRUE(editor->isDisposed());
    EXPECT_EQ(zeta->applies, 1) << "Cancel applies nothing";
    // The dialog is disposed already, so this only gives back the reference. The counts of 1 below
    // thus also show that a preference is not closed twice.
    closeEditor();
    for (PrefEditorTestPref* preference : all())
    {
        // This holds even for the preferences that were never shown.
        EXPECT_EQ(preference->closes, 1);
        EXPECT_FALSE(preference->isInEditor());
    }
}

TEST_F(PreferenceEditorTest, PreferencesCommandWhileRunningClosesWithoutApplying)
{
    UModalDialog::setRunner(
        [this](UModalDialog& shown)
        {
            // The action carries the category and name of the command that opens the preferences.
            // Given again while the editor runs, it is taken as a request to close.
            auto* action = new GAction("File", "Preferences");
            FMessage note("Interpret");
            note.setObject("Action", action, 1);
            EXPECT_TRUE(editor->notify(note));
            return shown.getModalAnswer();
        });
    open(0);
    // Closing by the command answers like Cancel, which is why nothing has been applied below.
    EXPECT_EQ(editor->runModal(), UModalDialog::kCancelTag);
    EXPECT_TRUE(editor->isDisposed());
    EXPECT_EQ(zeta->applies, 0);
    // Another name in the same category must be refused, so that the message can go on to whoever
    // handles it, and the editor must stay open.
    auto* other = new GAction("File", "Open");
    FMessage note("Interpret");
    note.setObject("Action", other, 1);
    GPreferenceEditor second(manager, 0);
    EXPECT_FALSE(second.notify(note));
    EXPECT_FALSE(second.isDisposed());
    // The fixture closes only its own editor, so this one on the stack is closed by hand.
    second.close();
}

TEST_F(PreferenceEditorTest, DefaultsRevertsByTheKindOfTheFocusedEntry)
{
    const struct
    {
        const char16* const* path;
        std::vector<int32> reverts; // zeta, alpha, beta, devices, thru, import
    } cases[] = {
        {audio, {1, 1, 1, 0, 0, 0}},       // a folder: its sections
        {devicesPath, {0, 0, 0, 1, 0, 0}}, // a page
        {midi, {0, 0, 0, 0, 0, 0}},        // a folder without direct sections
    };
    for (const auto& c : cases)
    {
        for (PrefEditorTestPref* preference : all())
            preference->reverts = 0;
        // A new editor for every case, so that no page cached by an earlier one is in play.
        open(0);
        focus(entryOf(c.path));
        press(GPreferenceEditor::kDefaultsTag);
        std::vector<int32> got;
        for (PrefEditorTestPref* preference : all())
            got.push_back(preference->reverts);
        // Picks the last title of a path of one or two titles for the failure text: {"Audio",
        // null} gives "Audio" and {"Audio", "Devices", null} gives "Devices".
        EXPECT_EQ(got, c.reverts) << prefEditorNarrow(Veltraxon::String(c.path[c.path[1] ? 1 : 0]));
        EXPECT_EQ(zeta->applies, 0) << "nothing live before OK or Apply";
        closeEditor();
    }
    // A section entry itself (not a row the tree shows, but focusable).
    open(0);
    // Sections are not rows, so the entry is looked up by its preference.
    GTreeEntry* sectionEntry = manager->getTree()->findEntryByObject(thru);
    ASSERT_NE(sectionEntry, nullptr);
    editor->getViewer()->setFocusEntry(sectionEntry, false, false);
    thru->reverts = 0;
    press(GPreferenceEditor::kDefaultsTag);
    // With the section itself focused, Defaults reverts nothing, although focusing a folder or a
    // page would revert what it shows.
    EXPECT_EQ(thru->reverts, 0);
}

TEST_F(PreferenceEditorTest, StoreColumnShownAndHiddenReversesEveryChange)
{
    // Has to come before open(), since the editor decides on the preset row while it is built.
    manager->setPresetsEnabled(true);
    open(0);
    ASSERT_NE(editor->getPresetValue(), nullptr);
    // Kept in the fixture, so that TearDown can take the list out of the pool even if a check
    // below ends the test early.
    presetList = editor->getPresetValue()->getList();
    ASSERT_NE(presetList, nullptr);
    EXPECT_EQ(editor->getPresetValue()->getTarget(), manager) << "a preset holds the manager's attributes";
    UView* check = editor->findControlByTag(GPreferenceEditor::kMarkedOnlyTag);
    ASSERT_NE(check, nullptr);
    // The preset row sits between the content and the button row.
    Veltraxon::Point checkTop(0, 0), applyTop(0, 0), treeBottom(0, editor->getTreeView()->getFrameRect().getHeight());
    // The views have different parents, so their corners are turned into window coordinates before
    // they are compared.
    check->frameToWindow(checkTop);
    editor->findControlByTag(GPreferenceEditor::kApplyTag)->frameToWindow(applyTop);
    editor->getTreeView()->frameToWindow(treeBottom);
    EXPECT_LT(checkTop.y + check->getFrameRect().getHeight(), applyTop.y);
    EXPECT_GT(checkTop.y, treeBottom.y);
    // With a button height of 20 and a margin of 10, for example, this would be 350 + 20 + 30 =
    // 400.
    EXPECT_EQ(editor->getHeight(), 350 + prefEditorTestScheme()->getMetric(UScheme::kButtonHeight) +
                                       3 * prefEditorTestScheme()->getMetric(UScheme::kMargin))
        << "the dialog grew by the preset row";
    // Sizes and options are noted before the column is shown, as hiding it must lead back to
    // exactly these.
    GTreeViewer* viewer = editor->getViewer();
    auto* treeView = static_cast<GTreeView*>(editor->getTreeView());
    const int32 windowWidth = editor->getWidth();
    const int32 treeWidth = treeView->getWidth();
    const uint32 options = viewer->getOptions();

    press(GPreferenceEditor::kMarkedOnlyTag, 1);
    EXPECT_TRUE(editor->isMarkMode());
    // The window and the tree grow by the same 35, the width of the new column, so the page side
    // keeps its width and only moves to the right.
    EXPECT_EQ(editor->getWidth(), windowWidth + 35);
    EXPECT_EQ(treeView->getWidth(), treeWidth + 35);
    EXPECT_TRUE(viewer->hasOption(0xC0));
    EXPECT_EQ(viewer->getInformer()->getFlags() & 0x4u, 0u);
    EXPECT_TRUE(manager->isStoreMarkedOnly());
    UColumnList* list = viewer->getColumnList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->countColumns(), 2);
    ASSERT_NE(list->findColumn(1), nullptr);
    EXPECT_EQ(list->findColumn(1)->getWidth(), 35);
    EXPECT_EQ(list->findColumn(1)->getMinWidth(), 35);
    EXPECT_EQ(list->findColumn(0)->getMinWidth(), 50);
    EXPECT_NE(treeView->getHeaderView(), nullptr);
    EXPECT_GE(editor->getTitleDisplay()->getFrameRect().left, treeView->getFrameRect().right)
        << "the page side moved along";

    press(GPreferenceEditor::kMarkedOnlyTag, 0);
    EXPECT_FALSE(editor->isMarkMode());
    EXPECT_EQ(editor->getWidth(), windowWidth);
    EXPECT_EQ(treeView->getWidth(), treeWidth);
    // The whole option word is compared, so a single bit left behind by the column would be
    // noticed.
    EXPECT_EQ(viewer->getOptions(), options);
    EXPECT_EQ(viewer->getInformer()->getFlags(), 7u);
    EXPECT_FALSE(manager->isStoreMarkedOnly());
    EXPECT_EQ(treeView->getHeaderView(), nullptr);
}

TEST_F(PreferenceEditorTest, StorePresetKeepsTheManagersStateUnderTheTypedName)
{
    manager->setPresetsEnabled(true);
    open(0);
    presetList = editor->getPresetValue()->getList();
    ASSERT_NE(presetList, nullptr);
    // Only the difference is checked, as the list may already hold presets.
    const int32 before = presetList->count();
    std::vector<std::u16string> names = {u"Studio"};
    // The runner answers the name prompt from a queue of one. The first call hands out "Studio";
    // the second finds the queue empty and returns false, which counts as a cancelled prompt.
    auto previous = UCommonDialog::setTextRunner(
        [&names](const char16*, const char16*, const char16*, Veltraxon::String& out)
        {
            if (names.empty()) return false;
            out.assign(names.front().c_str());
            names.erase(names.begin());
            return true;
        });
    press(GPreferenceEditor::kStorePresetTag);
    EXPECT_EQ(presetList->count(), before + 1);
    bool found = false;
    for (int32 i = 0; i < presetList->count(); ++i)
        found = found || std::u16string(presetList->getName(i) ? presetList->getName(i) : u"") == u"Studio";
    EXPECT_TRUE(found);
    press(GPreferenceEditor::kStorePresetTag); // the prompt cancelled: nothing stored
    EXPECT_EQ(presetList->count(), before + 1);
    // The runner refers to the local names, so it has to be replaced before they go out of scope.
    UCommonDialog::setTextRunner(std::move(previous));
}

TEST_F(PreferenceEditorTest, StoreColumnClickMarksTheEntryAndItsFoldersOrWithAModifierAll)
{
    open(0);
    // Clicks are given to the informer directly, so neither the mouse nor a visible "Store" column
    // is needed.
    GTreeInformer* informer = editor->getViewer()->getInformer();
    GTreeEntry* midiEntry = entryOf(midi);
    GTreeEntry* filterEntry = entryOf(filter);
    GTreeEntry* audioEntry = entryOf(audio);
    GTreeEntry* devicesEntry = entryOf(devicesPath);
    auto marked = [](GTreeEntry* entry) { return entry->hasFlags(GPreferenceManager::kMarked); };
    const URect cell(0, 0, 35, 16);

    EXPECT_FALSE(informer->onCellClick(midiEntry, cell, 0, editor->getViewer(), 0)) << "only the Store column";
    EXPECT_FALSE(marked(midiEntry));

    // A mark is passed down to Filter and Import below MIDI, but not across to Audio or its pages.
    EXPECT_TRUE(informer->onCellClick(midiEntry, cell, 1, editor->getViewer(), 0));
    EXPECT_TRUE(marked(midiEntry));
    EXPECT_TRUE(marked(filterEntry));
    EXPECT_TRUE(marked(entryOf(importPath)));
    EXPECT_FALSE(marked(audioEntry));
    EXPECT_FALSE(marked(devicesEntry));

    // Any set modifier widens the click to the whole tree. Audio is unmarked and MIDI marked at
    // this point, yet both end up marked: the clicked entry decides the new state, and the others
    // are not toggled one by one.
    UController::instance().setModifiers(1);
    EXPECT_TRUE(informer->onCellClick(audioEntry, cell, 1, editor->getViewer(), 0));
    for (GTreeEntry* entry : {audioEntry, devicesEntry, midiEntry, filterEntry})
        EXPECT_TRUE(marked(entry));
    EXPECT_TRUE(informer->onCellClick(audioEntry, cell, 1, editor->getViewer(), 0));
    for (GTreeEntry* entry : {audioEntry, devicesEntry, midiEntry, filterEntry})
        EXPECT_FALSE(marked(entry)) << "a second click clears every folder";
}

TEST_F(PreferenceEditorTest, PageLargerThanThePageFrameGrowsTheDialog)
{
    const struct
    {
        int32 width;
        int32 height;
        bool wider;
        bool taller;
    } cases[] = {{120, 40, false, false}, {900, 40, true, false}, {120, 900, false, true}};
    for (const auto& c : cases)
    {
        // The size is set before the page is built, as createView() reads it when Devices gets the
        // focus.
        devices->width = c.width;
        devices->height = c.height;
        // The flag stays set once a page has made the dialog taller, so it is cleared before each
        // case.
        GTreeViewerBase::trackingAborted = false;
        open(0);
        const int32 width = editor->getWidth();
        const int32 height = editor->getHeight();
        focus(entryOf(devicesPath));
        EXPECT_EQ(editor->getWidth() > width, c.wider) << c.width << "x" << c.height;
        EXPECT_EQ(editor->getHeight() > height, c.taller) << c.width << "x" << c.height;
        // Only growth in height stops the tracking in the tree: the page of 900 x 40 widens the
        // dialog and leaves the flag alone.
        EXPECT_EQ(GTreeViewerBase::trackingAborted, c.taller);
        if (c.taller)
        {
            EXPECT_GE(editor->getPageFrame()->getHeight(), c.height);
        }
        closeEditor();
    }
}

TEST_F(PreferenceEditorTest, OpenEditorRunsTheEditorOnTheNamedEntry)
{
    std::string seen;
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            // This editor is made by openEditor() and not by the fixture, so it can be reached
            // only through the dialog handed to the runner.
            auto* running = dynamic_cast<GPreferenceEditor*>(&shown);
            EXPECT_NE(running, nullptr);
            if (running)
            {
                Veltraxon::String text;
                running->getTitleDisplay()->getText(text);
                seen = prefEditorNarrow(text);
            }
            return 0;
        });
    manager->openEditor(u"MIDI-Filter");
    EXPECT_EQ(seen, "MIDI-Filter");
    int32 stored = -1;
    FDefaultPool::instance()->getInt(GPreferenceEditor::kSettingsGroup, GPreferenceEditor::kFocusKey, stored);
    // MIDI-Filter is row 3, after Audio, Devices and MIDI. The index is written although the
    // runner returned 0 without pressing a button.
    EXPECT_EQ(stored, 3) << "closing remembered the focus";
    for (PrefEditorTestPref* preference : all())
        EXPECT_FALSE(preference->isInEditor());
}

} // namespace
