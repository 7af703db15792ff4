// The preference editor on a real X server: arrow keys typed with xdotool move
// the focus through the folders and the page follows, a click on the check
// box shows the "Store" column, a click in that column marks a folder and its
// sub-folders, and a click on OK applies the pages shown.

#include "base/strings/utf8text.h"
#include "gui/controller/ucontroller.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferenceeditor.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/upresetlistvalue.h"
#include "gui/text/utextdisplay.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/ucolumnlist.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/settingstesting.h"
#include "testsupport/xvfb.h"

#include "x11session.h"

#include <gtest/gtest.h>

#include <string>

namespace preferenceeditor_x11
{

// A section that makes a small view and counts its applies.
class X11EditorSection : public GPreference
{
    CM_DECLARE_CLASS_NO_RECORD(X11EditorSection, GPreference)

    explicit X11EditorSection(const char16* name) : GPreference(name) {}
    bool isSection() const override { return true; }
    // The view takes only the frame's top left corner and has a fixed size of 120 by 20, whatever
    // room is offered.
    UView* createView(const URect& frame) override
    {
        return new UView(Veltraxon::Rect(frame.left, frame.top, frame.left + 120, frame.top + 20));
    }
    void apply() override { ++applies; }
    // Lets a test tell a page applied once from one that was missed or applied twice.
    int32 applies = 0;
};

// Builds a manager with one section in each of three folders, Filter lying inside MIDI. The test
// makes the editor itself and stores it here, so that TearDown can close it even when an assertion
// stops the test halfway.
class X11PreferenceEditorTest : public QuivraTesting::SettingsFolderTest
{
protected:
    void SetUp() override
    {
        SettingsFolderTest::SetUp();
        const std::string problem = session.open();
        ASSERT_TRUE(problem.empty()) << problem;
        display = session.display.get();
        manager = new GPreferenceManager;
        manager->setPresetsEnabled(true);
        // A folder's path runs from the outermost name inwards and ends with a null pointer, which
        // marks its length.
        const char16* audio[] = {u"Audio", nullptr};
        const char16* midi[] = {u"MIDI", nullptr};
        const char16* filter[] = {u"MIDI", u"Filter", nullptr};
        gain = new X11EditorSection(u"Gain");
        clock = new X11EditorSection(u"Clock");
        thru = new X11EditorSection(u"Thru");
        ASSERT_TRUE(manager->addPreference(gain, audio));
        ASSERT_TRUE(manager->addPreference(clock, midi));
        ASSERT_TRUE(manager->addPreference(thru, filter));
        // Looked up after the sections were added, since adding them is what puts the folders into
        // the tree.
        audioEntry = manager->findEntry(audio, false);
        midiEntry = manager->findEntry(midi, false);
        filterEntry = manager->findEntry(filter, false);
    }
    void TearDown() override
    {
        if (editor)
        {
            // A click on OK has already closed the editor in a test that got that far; the
            // reference held here is still to be released.
            if (!editor->isDisposed()) editor->close();
            editor->releaseRef();
        }
        if (presetList)
        {
            // The pool is shared by the whole process, so the list would otherwise still be found
            // by a later test.
            FPresetPool::instance().removeFileList(presetList);
            presetList->releaseRef();
        }
        UController::instance().setFocusView(nullptr);
        UDesktop::closeAll();
        if (manager) manager->releaseRef();
        // The display goes after the editor and the remaining windows, which were opened on it.
        session.close();
        SettingsFolderTest::TearDown();
    }
    int run(const std::string& command) { return QuivraTesting::runWithDisplay(session.server, command); }
    std::string focusTitle() const
    {
        Veltraxon::String text;
        editor->getTitleDisplay()->getText(text);
        return utf8Of(text);
    }
    // Takes a point on the screen. True says only that xdotool sent the click; its effect shows
    // once the session's events are pumped, so callers wait for it with runUntil.
    bool click(Veltraxon::Point p)
    {
        return run("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1") == 0;
    }
    // The middle of the entry's cell in the "Store" column, on the screen.
    Veltraxon::Point storeCellOf(GTreeEntry* entry)
    {
        GTreeViewer* viewer = editor->getViewer();
        GTreeRowInfo info(entry);
        URect row;
        EXPECT_TRUE(viewer->getEntryRowRect(info, row));
        int32 left = 0, right = 0;
        EXPECT_TRUE(viewer->getColumnList() && viewer->getColumnList()->columnRangeByNumber(1, left, right));
        Veltraxon::Point p((left + right) / 2, (row.top + row.bottom) / 2);
        viewer->localToGlobal(p);
        return p;
    }
    static bool marked(GTreeEntry* entry) { return entry->hasFlags(GPreferenceManager::kMarked); }

    QuivraTesting::X11Session session;
    Platform::Display* display = nullptr;
    GPreferenceManager* manager = nullptr;
    GPreferenceEditor* editor = nullptr;
    FPresetList* presetList = nullptr;
    X11EditorSection* gain = nullptr;
    X11EditorSection* clock = nullptr;
    X11EditorSection* thru = nullptr;
    GTreeEntry* audioEntry = nullptr;
    GTreeEntry* midiEntry = nullptr;
    GTreeEntry* filterEntry = nullptr;
};

TEST_F(X11PreferenceEditorTest, KeysMoveTheFocusAndAClickInTheStoreColumnMarksFolders)
{
    ASSERT_EQ(run("xdotool version"), 0) << "xdotool (./dev deps installs it)";
    editor = new GPreferenceEditor(manager, 0);
    ASSERT_NE(editor->getPresetValue(), nullptr);
    presetList = editor->getPresetValue()->getList();
    editor->show();
    editor->activate();
    editor->setFocus(editor->getViewer());
    // The first drawing is finished before keys are typed, so the window is up and able to take
    // them.
    ASSERT_TRUE(session.runUntil([&] { return display->getUpdateRegion(editor->getPlatformWindow())->isEmpty(); }));
    // Typed keys go to the window that has the server's focus, which setFocus inside the editor
    // does not change.
    ASSERT_EQ(run("xdotool windowfocus --sync " + std::to_string(display->getNativeWindow(editor->getPlatformWindow()))),
              0);
    EXPECT_EQ(focusTitle(), "Audio");

    // Rows: Audio, MIDI, MIDI-Filter; the page follows the focus.
    const struct
    {
        const char* key;
        const char* title;
    } steps[] = {{"Down", "MIDI"}, {"Down", "MIDI-Filter"}, {"Up", "MIDI"}};
    // From Audio the keys lead to MIDI, MIDI-Filter and back to MIDI. Each key travels through the
    // server, so its title is waited for before the next is sent.
    for (const auto& step : steps)
    {
        ASSERT_EQ(run(std::string("xdotool key ") + step.key), 0);
        EXPECT_TRUE(session.runUntil([&] { return focusTitle() == step.title; })) << step.key << " → " << focusTitle();
    }
    EXPECT_NE(editor->getCurrentPage(), nullptr);

    UView* check = editor->findControlByTag(GPreferenceEditor::kMarkedOnlyTag);
    ASSERT_NE(check, nullptr);
    // Six pixels in from the left lands on the box rather than its title, at half the control's
    // height.
    Veltraxon::Point box(6, check->getFrameRect().getHeight() / 2);
    check->localToGlobal(box);
    // Taken before the click, as the editor widens by 35 to make room for the column.
    const int32 width = editor->getWidth();
    ASSERT_TRUE(click(box));
    ASSERT_TRUE(session.runUntil([&] { return editor->isMarkMode(); })) << "the check box shows the column";
    EXPECT_EQ(editor->getWidth(), width + 35);
    EXPECT_TRUE(manager->isStoreMarkedOnly());
    // The widened editor is drawn before the next click, whose place is worked out from the new
    // layout.
    ASSERT_TRUE(session.runUntil([&] { return display->getUpdateRegion(editor->getPlatformWindow())->isEmpty(); }));

    ASSERT_TRUE(click(storeCellOf(midiEntry)));
    EXPECT_TRUE(session.runUntil([&] { return marked(midiEntry) && marked(filterEntry); }))
        << "the folder and its sub-folder";
    EXPECT_FALSE(marked(audioEntry));
    // The mark spreads downwards only: clearing Filter leaves MIDI marked, although the click on
    // MIDI had marked both.
    ASSERT_TRUE(click(storeCellOf(filterEntry)));
    EXPECT_TRUE(session.runUntil([&] { return !marked(filterEntry); })) << "a second click on the sub-folder clears it";
    EXPECT_TRUE(marked(midiEntry));

    // A click on OK applies the shown pages and the dialog goes.
    UView* ok = editor->findControlByTag(UModalDialog::kOkTag);
    ASSERT_NE(ok, nullptr);
    // Measured from the button's own corner, so only its size counts here; localToGlobal adds its
    // place in the dialog and on the screen.
    Veltraxon::Point middle(ok->getFrameRect().getWidth() / 2, ok->getFrameRect().getHeight() / 2);
    ok->localToGlobal(middle);
    ASSERT_TRUE(click(middle));
    // The editor can still be asked after it closed because the fixture's reference keeps it until
    // TearDown.
    EXPECT_TRUE(session.runUntil([&] { return editor->isDisposed(); })) << "OK pressed";
    // Once for each section, although the focus came to MIDI twice: visiting a page again must not
    // apply it again.
    EXPECT_EQ(gain->applies, 1);
    EXPECT_EQ(clock->applies, 1);
    EXPECT_EQ(thru->applies, 1);
}

} // namespace preferenceeditor_x11
