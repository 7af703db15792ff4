// MIDI events dragged from an editor onto the logical editor's condition
// list: an empty list takes a drag of events and builds its filter from
// them, a filled one only a drag of one item; a drag of anything but an
// event selection of MIDI events is refused and changes nothing.

#include "midi/logical/views/plogicaleditlistviews.h"

#include "base/containers/cmlinkedlist.h"
#include "base/strings/utf8text.h"
#include "gui/views/udragpack.h"
#include "gui/views/umatrixview.h"
#include "midi/logical/letokens.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "model/editing/meventselection.h"

#include "../functions/functiontesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace LogicalDropTests
{

using FunctionTesting::FunctionProject;

std::vector<int32> dropTokenCodes(const logicalPreset& preset)
{
    std::vector<int32> codes;
    CmLinkedList& tokens = preset.getConditions();
    for (int32 i = 0; i < tokens.count(); ++i)
    {
        CmObject* token = tokens.at(i);
        codes.push_back(token->isA("leConditionTarget") ? 100 : static_cast<leToken*>(token)->getCode());
    }
    return codes;
}

class LogicalDropTest : public testing::Test
{
protected:
    void SetUp() override
    {
        LogicalSettings::buildTables();
        part = project.addPart(true, 0.0, 1920.0);
        first = project.addNote(part, 0.0, 240.0, 60);
        second = project.addNote(part, 480.0, 240.0, 64);
        parent = MContext::createContext(part->getParentNode());
        content = new MContext(*parent, part);
        project.unit.contextList = {content};
        first->setSelected(true);
        second->setSelected(true);
        selection = new MEventSelection(&project.unit, &project.unit);
    }
    void TearDown() override
    {
        project.unit.contextList.clear();
        selection->releaseRef();
        content->releaseRef();
        parent->releaseRef();
    }

    FunctionProject project;
    MMidiPartEvent* part = nullptr;
    MMidiNote* first = nullptr;
    MMidiNote* second = nullptr;
    MContext* parent = nullptr;
    MContext* content = nullptr;
    MEventSelection* selection = nullptr;
};

TEST_F(LogicalDropTest, TwoEventsOnAnEmptyListBuildTheFilter)
{
    ASSERT_EQ(selection->count(), 2);
    auto* preset = new logicalPreset;
    // With the bracket switch: the script field follows the drop.
    preset->getExpertValue()->setValue(1);
    auto* view = new PLogicalEditFilterListView(preset);
    UDragPack pack;
    pack.add(selection);
    EXPECT_TRUE(view->onDragEnter(Veltraxon::Point(5, 5), &pack));
    EXPECT_EQ(view->onDrop(Veltraxon::Point(5, 5), &pack), 2);

    // "(", one bracketed group per event joined by OR, ")".
    const std::vector<int32> codes = dropTokenCodes(*preset);
    ASSERT_GE(codes.size(), 7u);
    EXPECT_EQ(codes.front(), 101);
    EXPECT_EQ(codes.back(), 102);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 104), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 101), 3);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 102), 3);
    EXPECT_EQ(view->getMatrix()->getRowCount(), preset->countConditionRows());
    Veltraxon::String printed;
    preset->printConditions(printed, true);
    ASSERT_NE(view->getScriptValue(), nullptr);
    EXPECT_EQ(utf8Of(view->getScriptValue()->getString()), utf8Of(printed));

    // Filled now: a drag of two items is no longer taken, one still is.
    UDragPack two;
    two.add(selection);
    two.add(preset);
    EXPECT_FALSE(view->onDragEnter(Veltraxon::Point(5, 5), &two));
    EXPECT_TRUE(view->onDragEnter(Veltraxon::Point(5, 5), &pack));
    view->releaseRef();
    preset->releaseRef();
}

TEST_F(LogicalDropTest, OtherDragsChangeNothing)
{
    auto* preset = new logicalPreset(u"( Channel = 2 ) ", nullptr, logicalPreset::kTransform, 0);
    auto* view = new PLogicalEditFilterListView(preset);
    const std::vector<int32> before = dropTokenCodes(*preset);
    // Something that is no selection, and a selection of nothing.
    UDragPack other;
    other.add(preset);
    EXPECT_EQ(view->onDrop(Veltraxon::Point(5, 5), &other), 0);
    first->setSelected(false);
    second->setSelected(false);
    selection->invalidate();
    UDragPack empty;
    empty.add(selection);
    EXPECT_EQ(view->onDrop(Veltraxon::Point(5, 5), &empty), 0);
    EXPECT_EQ(view->onDrop(Veltraxon::Point(5, 5), nullptr), 0);
    EXPECT_EQ(dropTokenCodes(*preset), before);
    view->releaseRef();
    preset->releaseRef();
}

} // namespace LogicalDropTests
