// The routing editor over a patcher junction built in code: the pins the
// patcher view shows for its source's and its own speakers, the clicks and
// keys that edit the routing, the lock, and the editor dialog's buttons with
// and without "Link".

#include "app/mixer/qebpatchereditor.h"
#include "base/notify/fdependencies.h"
#include "base/files/fnpath.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controller/uinputrouting.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "platform/display/display.h"
#include "tessel/tests/audio/patchers/epatchjunction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace PatcherEditorTest
{

const ASpeakerArrangement kPatcherStereo(ASpeakerArrangement::kStereo);

ASpeakerArrangement patcherLeftOnly()
{
    ASpeakerArrangement left;
    left.addSpeaker(1);
    return left;
}

// The pin strip: ten frames of 16 by 20.
UBitmap* patcherPins()
{
    return new UBitmap(UPoint(16, 200));
}

class PatcherEditorJunction : public EpatchJunction
{
protected:
    void SetUp() override
    {
        EpatchJunction::SetUp();
        display = std::make_unique<Platform::HeadlessDisplay>(
            std::vector<Platform::ScreenInfo>{{24, 32, {0, 0, 1280, 800}}});
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        pins = patcherPins();
        connector = new UBitmap(UPoint(320, 72));
    }
    void TearDown() override
    {
        UController::instance().setModifiers(0);
        for (QEBPatcherView* view : views)
            view->releaseRef();
        views.clear();
        pins->release();
        connector->release();
        UPlatformDisplay::set(nullptr);
        EpatchJunction::TearDown();
    }

    QEBPatcherView* makeView(UValue* lock = nullptr, bool labels = false)
    {
        auto* view =
            new QEBPatcherView(URect(0, 0, 320, 72), connector, pins, &second, lock, 1, u"Compressor", labels);
        views.push_back(view);
        return view;
    }
    // The left speaker through a left-only section, the right around it.
    void buildLeftSection()
    {
        const ASpeakerArrangement left = patcherLeftOnly();
        build(kPatcherStereo, &left);
    }
    // Posted notices arrive, as between two clicks.
    static void settle()
    {
        for (int round = 0; round < 4; ++round)
            FDependencies::instance()->flushDeferred();
    }
    static std::vector<int32> rowOf(const QEBPatcherView& view, bool upper)
    {
        std::vector<int32> frames;
        for (int32 i = 0; i < view.getColumnCount(); ++i)
            frames.push_back(upper ? view.upperFrame(i) : view.lowerFrame(i));
        return frames;
    }
    // A click in the middle of the pin of that column and row.
    static Veltraxon::Point pinSpot(QEBPatcherView& view, int32 column, bool upper)
    {
        int32 pin = 0;
        for (int32 i = 0; i < view.countSubViews(); ++i)
            if (UView* child = view.getSubView(i); child->isA("UPinDisplay"))
            {
                if (pin == 2 * column + (upper ? 0 : 1))
                {
                    const URect frame = child->getFrameRect();
                    return Veltraxon::Point((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
                }
                ++pin;
            }
        return Veltraxon::Point(-100, -100);
    }

    std::unique_ptr<Platform::HeadlessDisplay> display;
    UBitmap* pins = nullptr;
    UBitmap* connector = nullptr;
    std::vector<QEBPatcherView*> views;
};

TEST_F(PatcherEditorJunction, PinsShowWhereEachSpeakerGoesAndWhichSpeakersAreMissing)
{
    buildLeftSection();
    QEBPatcherView* view = makeView();
    ASSERT_EQ(view->getColumnCount(), 2);
    // Left: into the section (elsewhere); right: straight from the source to
    // the patcher (here).
    EXPECT_EQ(rowOf(*view, true), (std::vector<int32>{QEBPatcherView::kElsewhereOnly, QEBPatcherView::kHereOnly}));
    EXPECT_EQ(rowOf(*view, false), (std::vector<int32>{QEBPatcherView::kLowerRow + QEBPatcherView::kElsewhereOnly,
                                                       QEBPatcherView::kLowerRow + QEBPatcherView::kHereOnly}));
    // The pins stand under the picture's width, lower below upper.
    ASSERT_EQ(view->countSubViews(), 4);
    EXPECT_EQ(view->getSubView(1)->getFrameRect().top, 20);
    EXPECT_EQ(view->getSubView(0)->getFrameRect().getWidth(), 16);

    // A stereo source into a 5.1 input: six columns, the source's missing
    // speakers (columns 3 to 6) show frame 4.
    first.applyArrangement(kPatcherStereo, false);
    second.applyArrangement(ASpeakerArrangement(ASpeakerArrangement::k51), false);
    view->rebuildPins();
    ASSERT_EQ(view->getColumnCount(), 6);
    for (int32 column = 2; column < 6; ++column)
        EXPECT_EQ(view->upperFrame(column), QEBPatcherView::kNoSpeaker) << column;
    for (int32 column = 0; column < 6; ++column)
        EXPECT_NE(view->lowerFrame(column), QEBPatcherView::kLowerRow + QEBPatcherView::kNoSpeaker) << column;

    // More than twelve speakers: twelve columns.
    ASpeakerArrangement wide;
    for (int32 code = 1; code <= 16; ++code)
        wide.addSpeaker(code);
    second.applyArrangement(wide, false);
    view->rebuildPins();
    EXPECT_EQ(view->getColumnCount(), QEBPatcherView::kMaxColumns);
    EXPECT_EQ(view->countSubViews(), 2 * QEBPatcherView::kMaxColumns);

    // Labels add one per column and move the pins down.
    QEBPatcherView* labelled = makeView(nullptr, true);
    EXPECT_EQ(labelled->countSubViews(), 3 * QEBPatcherView::kMaxColumns);
}

TEST_F(PatcherEditorJunction, AFirstPatcherOrOneWithoutPicturesBuildsNoPins)
{
    buildLeftSection();
    // Two empty arrangements: no column to share the width out among.
    first.applyArrangement(ASpeakerArrangement(), false);
    second.applyArrangement(ASpeakerArrangement(), false);
    QEBPatcherView* empty = makeView(nullptr, true);
    EXPECT_EQ(empty->getColumnCount(), 0);
    EXPECT_EQ(empty->countSubViews(), 0);
    first.applyArrangement(kPatcherStereo, false);
    second.applyArrangement(kPatcherStereo, false);
    empty->rebuildPins();
    EXPECT_EQ(empty->getColumnCount(), 2) << "the arrangements back";
    // No source and no channel unit around it: nothing to show.
    auto* head = new QEBPatcherView(URect(0, 0, 320, 72), connector, pins, &first, nullptr, 0, u"", false);
    EXPECT_EQ(head->getColumnCount(), 0);
    EXPECT_EQ(head->countSubViews(), 0);
    head->releaseRef();
    auto* bare = new QEBPatcherView(URect(0, 0, 320, 72), connector, nullptr, &second, nullptr, 0, u"", false);
    EXPECT_EQ(bare->countSubViews(), 0);
    bare->releaseRef();
}

TEST_F(PatcherEditorJunction, ClicksWithKeysResetOrRotateAndAPinClickTogglesItsSpeaker)
{
    buildLeftSection();
    QEBPatcherView* view = makeView();
    const EpatchNames defaultLeft = outputsOfFirst(1), defaultRight = outputsOfFirst(2);

    // Shift + Option rotates both rows by +1, Shift + Command back by -1.
    UController::instance().setModifiers(UController::kShift | UController::kOption);
    view->onMouseDown(Veltraxon::Point(2, 2));
    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"Q:1"}));
    EXPECT_EQ(outputsOfFirst(2), (EpatchNames{"X:1"}));
    settle();
    EXPECT_EQ(rowOf(*view, true), (std::vector<int32>{QEBPatcherView::kHereOnly, QEBPatcherView::kElsewhereOnly}))
        << "the patcher's notice rebuilt the view";
    UController::instance().setModifiers(UController::kShift | UController::kCommand);
    view->onMouseDown(Veltraxon::Point(2, 2));
    EXPECT_EQ(outputsOfFirst(1), defaultLeft);
    EXPECT_EQ(outputsOfFirst(2), defaultRight);

    // Option + Command resets even though this view does not edit pins.
    UController::instance().setModifiers(UController::kShift | UController::kOption);
    view->onMouseDown(Veltraxon::Point(2, 2));
    ASSERT_NE(outputsOfFirst(1), defaultLeft);
    UController::instance().setModifiers(UController::kOption | UController::kCommand);
    view->onMouseDown(Veltraxon::Point(2, 2));
    EXPECT_EQ(outputsOfFirst(1), defaultLeft);
    EXPECT_EQ(outputsOfFirst(2), defaultRight);

    // Plain clicks on a pin of a view that does not edit pins change nothing;
    // one that edits them toggles the speaker of the column.
    UController::instance().setModifiers(0);
    view->onMouseDown(pinSpot(*view, 1, false));
    EXPECT_EQ(inputsOfSecond(2), (EpatchNames{"P:2"}));
    view->setEditsPins(true);
    view->onMouseDown(pinSpot(*view, 1, false));
    EXPECT_TRUE(inputsOfSecond(2).empty()) << "the right speaker's bypass went";
    settle();
    EXPECT_EQ(view->lowerFrame(1), QEBPatcherView::kLowerRow + QEBPatcherView::kUnconnected);
    view->onMouseDown(Veltraxon::Point(300, 70));
    EXPECT_TRUE(inputsOfSecond(2).empty()) << "a click beside every pin";
}

// The editor opener the double click calls, recorded.
struct PatcherOpened
{
    static inline int32 count = 0;
    static inline int32 slot = -1;
    static inline std::string name;
    static void record(QebOpPatcher*, UValue*, int32 slotIndex, const char16* slotName)
    {
        ++count;
        slot = slotIndex;
        name = utf8Of(Veltraxon::String(slotName));
    }
};

TEST_F(PatcherEditorJunction, WithTheLockSetNeitherClicksNorDoubleClicksChangeAnything)
{
    buildLeftSection();
    auto* lock = new UIntValue(0, 1);
    QEBPatcherView* view = makeView(lock);
    view->setEditsPins(true);
    QEBPatcherView::setEditorOpener(&PatcherOpened::record);
    UInputRouting::Routes routes;
    routes.isDoubleClick = [] { return true; };
    const UInputRouting::Routes before = UInputRouting::install(routes);
    PatcherOpened::count = 0;

    lock->setValue(1);
    for (const int32 keys : {0, UController::kShift | UController::kOption,
                             UController::kOption | UController::kCommand})
    {
        UController::instance().setModifiers(keys);
        view->onMouseDown(pinSpot(*view, 1, false));
    }
    EXPECT_EQ(PatcherOpened::count, 0);
    EXPECT_EQ(inputsOfSecond(2), (EpatchNames{"P:2"}));
    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"X:1"}));

    // Unlocked, the double click opens the editor on the slot and its name.
    lock->setValue(0);
    UController::instance().setModifiers(0);
    view->onMouseDown(Veltraxon::Point(2, 2));
    EXPECT_EQ(PatcherOpened::count, 1);
    EXPECT_EQ(PatcherOpened::slot, 1);
    EXPECT_EQ(PatcherOpened::name, "Compressor");

    // The lock going is forgotten: clicks act again.
    lock->releaseRef();
    UInputRouting::install(before);
    view->onMouseDown(pinSpot(*view, 1, false));
    EXPECT_TRUE(inputsOfSecond(2).empty());
    QEBPatcherView::setEditorOpener(nullptr);
}

class PatcherEditorDialog : public PatcherEditorJunction
{
protected:
    void SetUp() override
    {
        PatcherEditorJunction::SetUp();
        UIWizard* wizard = UIWizard::instance();
        before = wizard->peekDescription();
        if (before) before->retain();
    }
    void TearDown() override
    {
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
        PatcherEditorJunction::TearDown();
    }
    bool loadProgramSkin()
    {
        const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
        auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
        const bool loaded = UIWizard::instance()->loadSkin(folder);
        folder->release();
        return loaded;
    }
    static void press(QEBPatcherEditor& editor, int32 tag)
    {
        UControl* control = editor.findControlByTag(tag);
        ASSERT_NE(control, nullptr) << tag;
        control->getValue()->setValueAndUpdate(1);
        control->getValue()->setValueAndUpdate(0);
    }
    UIDescription* before = nullptr;
};

TEST_F(PatcherEditorDialog, WithoutItsPictureTheDialogStaysEmpty)
{
    buildLeftSection();
    UIWizard::instance()->setDescription(nullptr);
    auto* editor = new QEBPatcherEditor(&second, nullptr, 1, u"Compressor");
    EXPECT_EQ(editor->countSubViews(), 0);
    EXPECT_EQ(editor->getView(), nullptr);
    editor->releaseRef();
}

TEST_F(PatcherEditorDialog, TheButtonsRotateOneRowUnlessLinkedAndEveryViewOfThePatcherFollows)
{
    ASSERT_TRUE(loadProgramSkin());
    buildLeftSection();
    QEBPatcherView* small = makeView();
    auto* editor = new QEBPatcherEditor(&second, nullptr, 1, u"Compressor");
    EXPECT_EQ(utf8Of(editor->getTitle()), "Routing Editor Slot 2 - Compressor");
    QEBPatcherView* large = editor->getView();
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->getColumnCount(), 2);
    EXPECT_EQ(large->countSubViews(), 6) << "labels and pins";
    for (int32 tag : {QEBPatcherEditor::kUpperLeftTag, QEBPatcherEditor::kUpperRightTag,
                      QEBPatcherEditor::kLowerLeftTag, QEBPatcherEditor::kLowerRightTag,
                      QEBPatcherEditor::kResetTag, QEBPatcherEditor::kLinkTag, UModalDialog::kOkTag})
        EXPECT_NE(editor->findControlByTag(tag), nullptr) << tag;
    // What runs through the section on each row: a rotation of one row
    // leaves the other row's section connections; the bypasses, one record
    // on each side, follow either.
    const auto throughSection = [](const EpatchNames& names)
    {
        EpatchNames kept;
        for (const std::string& name : names)
            if (name.rfind("X:", 0) == 0) kept.push_back(name);
        return kept;
    };
    const EpatchNames lowerLeft = inputsOfSecond(1), lowerRight = inputsOfSecond(2);
    const EpatchNames upperLeft = outputsOfFirst(1), upperRight = outputsOfFirst(2);
    const std::vector<int32> smallUpper = rowOf(*small, true), smallLower = rowOf(*small, false);

    // Unlinked, the upper buttons leave the lower row alone...
    press(*editor, QEBPatcherEditor::kUpperRightTag);
    EXPECT_NE(outputsOfFirst(1), upperLeft);
    EXPECT_EQ(throughSection(inputsOfSecond(1)), throughSection(lowerLeft));
    EXPECT_EQ(throughSection(inputsOfSecond(2)), throughSection(lowerRight));
    settle();
    EXPECT_NE(rowOf(*small, true), smallUpper) << "the small view rebuilt";
    EXPECT_EQ(rowOf(*small, true), rowOf(*large, true)) << "and the large one";
    press(*editor, QEBPatcherEditor::kResetTag);
    EXPECT_EQ(outputsOfFirst(1), upperLeft);
    EXPECT_EQ(inputsOfSecond(2), lowerRight);
    settle();
    EXPECT_EQ(rowOf(*small, true), smallUpper);
    // ...and the lower ones the upper row.
    press(*editor, QEBPatcherEditor::kLowerRightTag);
    EXPECT_EQ(throughSection(outputsOfFirst(1)), throughSection(upperLeft));
    EXPECT_EQ(throughSection(outputsOfFirst(2)), throughSection(upperRight));
    EXPECT_NE(inputsOfSecond(1), lowerLeft);
    settle();
    EXPECT_NE(rowOf(*small, false), smallLower);
    EXPECT_EQ(rowOf(*small, false), rowOf(*large, false));
    press(*editor, QEBPatcherEditor::kResetTag);

    // Linked, either pair turns both rows.
    editor->getLinkValue()->setValueAndUpdate(1);
    press(*editor, QEBPatcherEditor::kLowerRightTag);
    EXPECT_EQ(outputsOfFirst(1), (EpatchNames{"Q:1"}));
    EXPECT_EQ(outputsOfFirst(2), (EpatchNames{"X:1"}));
    EXPECT_EQ(inputsOfSecond(2), (EpatchNames{"X:1"}));
    press(*editor, QEBPatcherEditor::kUpperLeftTag);
    EXPECT_EQ(outputsOfFirst(1), upperLeft);
    EXPECT_EQ(inputsOfSecond(1), lowerLeft);

    // The large view edits pins: a click toggles the right speaker's bypass.
    large->onMouseDown(pinSpot(*large, 1, false));
    EXPECT_TRUE(inputsOfSecond(2).empty());
    settle();
    EXPECT_EQ(small->lowerFrame(1), QEBPatcherView::kLowerRow + QEBPatcherView::kUnconnected);
    editor->releaseRef();
}

} // namespace PatcherEditorTest
