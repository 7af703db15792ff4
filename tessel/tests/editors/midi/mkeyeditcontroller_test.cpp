// The key editor: its default layout (key column beside the note grid, one
// vertical scroll for both), the title naming every edited part, and the
// display-transpose switch all open key editors follow.

#include "tessel/tests/editors/midi/midiviewertesting.h"

#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/midi/mkeyeditcontroller.h"
#include "editors/midi/pmidiscaleview.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/functions/mmidiactioninterpreter.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>
#include <string>

namespace
{

using MidiViewerTesting::midiViewerInsert;

// A track with three MIDI parts ("Verse", "Chorus", "Bridge") and key
// editors opened on them in windows of their own.
class KeyEditControllerTest : public TimeEditTesting::EditorTest
{
protected:
    struct Editor
    {
        MTimeEditController* controller = nullptr;
        MKeyEditController* unit = nullptr;
        UWindow* window = nullptr;
    };

    void SetUp() override
    {
        EditorTest::SetUp();
        FInitializer::runAll();
        root->setChildNode(top);
        top->setRoot(root);
        track = new MidiPartTesting::PartTestTrack(trackContent);
        midiViewerInsert(top, track);
        trackContent->setRoot(root);
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        const char16* names[] = {u"Verse", u"Chorus", u"Bridge"};
        for (int32 i = 0; i < 3; ++i)
        {
            parts[i] = new MMidiPartEvent(names[i], TTimeDomain());
            parts[i]->setStart(10.0 + 20.0 * i);
            parts[i]->setLength(10.0);
            midiViewerInsert(trackContent, parts[i]);
            parts[i]->getChildNode()->setRoot(root);
            partContexts[i] = new MEditContext(*trackContext, parts[i]);
        }
        MKeyEditController::getDisplayTransposeValue()->setValue(0);
        FDependencies::instance()->flushDeferred();
    }
    void TearDown() override
    {
        for (Editor& editor : editors)
        {
            editor.window->hide();
            editor.window->releaseRef();
            editor.controller->releaseRef();
        }
        MKeyEditController::getDisplayTransposeValue()->setValue(0);
        FDependencies::instance()->flushDeferred();
        for (MEditContext* context : partContexts)
            context->releaseRef();
        trackContext->releaseRef();
        rootContext->releaseRef();
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
        EditorTest::TearDown();
    }

    Editor& open(const std::vector<int32>& partIndices)
    {
        CmLinkedList contexts;
        for (int32 i : partIndices)
            contexts.add(partContexts[i]);
        Editor editor;
        editor.unit = new MKeyEditController(contexts);
        editor.controller = new MTimeEditController;
        editor.controller->addUnit(editor.unit);
        editor.window = new UWindow(URect(0, 0, 600, 400), u"key editor");
        editor.window->addView(editor.controller->createMainView(URect(0, 0, 600, 400)));
        editor.window->show();
        FMessage message("Before Open");
        editor.controller->notify(message);
        editors.push_back(editor);
        return editors.back();
    }

    ViewerTesting::ViewRoot* root = new ViewerTesting::ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MidiPartTesting::PartTestTrack* track = nullptr;
    MMidiPartEvent* parts[3] = {};
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* partContexts[3] = {};
    // References to its elements stay valid as editors are opened.
    std::deque<Editor> editors;
};

TEST_F(KeyEditControllerTest, KeyColumnSitsRightLeftOfTheGridAndScrollsWithIt)
{
    Editor& editor = open({0});
    PMidiScaleView* column = editor.unit->getKeyColumn();
    UScrollView* grid = editor.unit->getGridScrollView();
    ASSERT_NE(column, nullptr);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(editor.unit->getViewer(), nullptr);
    Veltraxon::Point columnCorner(0, 0);
    column->toWindowCoords(columnCorner);
    Veltraxon::Point gridCorner(0, 0);
    grid->toWindowCoords(gridCorner);
    EXPECT_EQ(gridCorner.x - columnCorner.x, MKeyEditController::kKeyColumnWidth);
    EXPECT_EQ(column->getFrameRect().getWidth(), MKeyEditController::kKeyColumnWidth);
    EXPECT_EQ(gridCorner.y, columnCorner.y);
    EXPECT_EQ(editor.unit->getViewer()->getFrameRect().getHeight(), PKeyEditViewer::kGridHeight);
    EXPECT_EQ(column->getFrameRect().getHeight(), grid->getFrameRect().getHeight());

    // One value scrolls both, whichever of them moves it.
    UValue* shared = grid->getScrollValue(true);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(column->getScrollValue(true), shared);
    grid->scrollTo(0, 120);
    EXPECT_GT(shared->getValue(), 0);
    column->scrollTo(0, 40);
    EXPECT_EQ(shared->getValue(), 40);
    EXPECT_EQ(grid->getScrollValue(true)->getValue(), 40);
}

TEST_F(KeyEditControllerTest, TitleNamesEveryEditedPart)
{
    const std::pair<std::vector<int32>, std::u16string> cases[] = {
        {{0}, u"Key Editor: Verse"},
        {{0, 1, 2}, u"Key Editor: Verse (Chorus, Bridge)"},
        {{2, 0}, u"Key Editor: Bridge (Verse)"}};
    for (const auto& [indices, expected] : cases)
    {
        Editor& editor = open(indices);
        Veltraxon::String title;
        ASSERT_TRUE(editor.unit->getTitle(title));
        EXPECT_EQ(std::u16string(title.text16()), expected);
    }
    Veltraxon::String tag;
    ASSERT_TRUE(editors.front().unit->getWindowTag(tag));
    EXPECT_EQ(std::u16string(tag.text16()), u"keyeditor");
    EXPECT_EQ(editors.front().unit->getPreferredExtent(), 280);
    EXPECT_EQ(editors.front().unit->getInsetLeft(), 50);
}

TEST_F(KeyEditControllerTest, DisplayTransposeSwitchesEveryOpenKeyEditorAndIsStored)
{
    Editor& first = open({0});
    Editor& second = open({1});
    PMidiViewer* viewers[] = {first.unit->getViewer(), second.unit->getViewer()};
    for (PMidiViewer* viewer : viewers)
        ASSERT_NE(viewer, nullptr);
    FDefaultPool* pool = FDefaultPool::instance();
    for (int32 state : {1, 0})
    {
        SCOPED_TRACE(state);
        // Switched through the first editor's tool bar value.
        UValue* value = first.unit->findValue("displayTranspose");
        ASSERT_EQ(value, second.unit->findValue("displayTranspose"));
        value->setValue(state);
        FDependencies::instance()->flushDeferred();
        for (PMidiViewer* viewer : viewers)
            EXPECT_EQ(viewer->hasViewerFlag(MTimeView::kTransposedValues), state == 1);
        int32 stored = -1;
        ASSERT_TRUE(pool->getInt(MKeyEditController::kTransposeGroup, MKeyEditController::kTransposeKey, stored));
        EXPECT_EQ(stored, state);
    }
    // An editor opened while the switch is on starts transposed.
    MKeyEditController::getDisplayTransposeValue()->setValue(1);
    FDependencies::instance()->flushDeferred();
    Editor& third = open({2});
    EXPECT_TRUE(third.unit->getViewer()->hasViewerFlag(MTimeView::kTransposedValues));
}

} // namespace

namespace
{

TEST_F(KeyEditControllerTest, MidiPartsOpenInTheKeyEditorThroughTheRegistryAndTheMidiFunctions)
{
    MEditorConstructor* constructor = MEditorConstructor::findConstructorFor(parts[0]);
    ASSERT_NE(constructor, nullptr);
    EXPECT_TRUE(constructor->isA("MKeyEditorConstructor"));
    EXPECT_STREQ(constructor->getCategory(), "midi");
    EXPECT_FALSE(constructor->canEdit(track)) << "a track is no MIDI part";

    CmObject* registered = MMidiEditorContructor::findRegistered(FString("Open Key Editor"));
    ASSERT_NE(registered, nullptr);
    ASSERT_TRUE(registered->isA("MMidiEventEditorOpener"));
    EXPECT_EQ(MMidiEditorContructor::getInstance()->getDefaultEditor(), registered);

    // The MIDI functions hand over plain contexts of the parts.
    MContext* parent = MContext::createContext(parts[1]->getParentNode());
    ASSERT_NE(parent, nullptr);
    auto* plain = new MContext(*parent, parts[1]);
    parent->releaseRef();
    const int32 before = UDesktop::countWindows();
    EXPECT_EQ(static_cast<MMidiEventEditorOpener*>(registered)->openEditors({plain, track}, 0), 1);
    plain->releaseRef();
    ASSERT_EQ(UDesktop::countWindows(), before + 1);
    UWindow* window = nullptr;
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        if (UDesktop::getWindow(i)->hasTitle(u"Key Editor: Chorus")) window = UDesktop::getWindow(i);
    ASSERT_NE(window, nullptr) << "the window names the part";
    EXPECT_TRUE(window->close());
    EXPECT_EQ(UDesktop::countWindows(), before);
}

} // namespace
