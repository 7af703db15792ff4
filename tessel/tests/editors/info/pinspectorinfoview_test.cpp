// The inspector panel: the object's "Inspector View" built on each new
// object, its open sections remembered per object class (and in the
// object's 'Insp' attribute) and restored for the next object of the class,
// the first section opened without a usable list, lists of the older layout
// read and replaced, the "Inspector" commands, and the key command handler
// that opens a named section of an object of the active project.

#include "../timeview/eventviewtesting.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "editors/info/pinspectorcommandshandler.h"
#include "editors/info/pinspectorinfoview.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/layout/uexpandview.h"
#include "model/access/maccessor.h"
#include "model/events/mevent.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mproject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Keeps the times in plain members, so that the two classes below differ in nothing but their
// class identity, which selects the panel and the saved list.
class InspectedBase : public MEvent
{
public:
    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    double start = 0.0;
    double length = 1.0;
};

// Two classes of inspected objects, each with its own panel of sections.
class InspectedTrack : public InspectedBase
{
    // The identity names MEvent as the parent, because InspectedBase declares no identity of its
    // own.
    CM_DECLARE_CLASS_NO_RECORD(InspectedTrack, MEvent)
    InspectedTrack() = default;
    InspectedTrack(const InspectedTrack& other) = default;
};

class InspectedDevice : public InspectedBase
{
    CM_DECLARE_CLASS_NO_RECORD(InspectedDevice, MEvent)
    InspectedDevice() = default;
    InspectedDevice(const InspectedDevice& other) = default;
};

int32 gInspectorPanelsMade = 0;

// A column of sections, each with a content of its own; the state name of
// a section is its title in lower case.
CmObject* makeInspectorPanel(Veltraxon::FUnknown* context, FComponentDescription*)
{
    // Whatever is no event gets no panel.
    CmObject* object = CmObject::castFromUnknown(context, "MEvent");
    if (!object) return nullptr;
    const bool track = object->isA("InspectedTrack");
    // An event that is not an InspectedTrack gets the device sections, so one function can serve
    // both registrations.
    const std::vector<const char16*> titles =
        track ? std::vector<const char16*>{u"General", u"Inserts", u"Sends", u"Notepad"}
              : std::vector<const char16*>{u"Routing", u"Presets"};
    // Runs parallel to the titles: entry i names the state of section i. Both lists must keep the
    // same length, as the loop below is bounded by the titles alone.
    const std::vector<const char16*> states =
        track ? std::vector<const char16*>{u"general", u"inserts", u"sends", u"notepad"}
              : std::vector<const char16*>{u"routing", u"presets"};
    auto* panel = new UView(URect(0, 0, 200, 400));
    int32 y = 0;
    for (size_t i = 0; i < titles.size(); ++i)
    {
        // Headers are 20 high and stacked without gaps, so the four track sections start at 0, 20,
        // 40 and 60. The order of adding is the order that the tests expect for "first", "next"
        // and "last".
        auto* section = new UExpandView(URect(0, y, 200, y + 20), 0, titles[i], nullptr);
        section->setExpandedView(new UView(URect(0, 0, 200, 60)));
        section->setStateName(states[i]);
        panel->addView(section);
        y += 20;
    }
    ++gInspectorPanelsMade;
    return panel;
}

std::string inspectorText(const Veltraxon::String& text)
{
    // The conversion changes the string in place, so it is done on a copy. A string without text
    // gives "" and not a null pointer, which std::string could not take.
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Each test gets a fresh fixture, and so an empty store and objects without saved lists; what a
// test finds restored was saved within that test.
class InspectorInfoViewTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Done once for the suite, since the registry outlives the single tests. Both classes
        // share one function, which looks at the object to choose the sections.
        FComponentRegistry* registry = FComponentRegistry::instance();
        registry->registerComponent(PInspectorInfoView::kViewCategory, "InspectedTrack", 1,
                                    makeInspectorPanel);
        registry->registerComponent(PInspectorInfoView::kViewCategory, "InspectedDevice", 1,
                                    makeInspectorPanel);
    }
    void SetUp() override
    {
        panel = new PInspectorInfoView(URect(0, 0, 200, 400));
        store = new FAttributes;
        // The store has to be in place before the first setObject(), because the lists are looked
        // up there by class name.
        panel->setStateStore(store);
    }
    void TearDown() override
    {
        // Some tests end with an object still shown, so the panel goes before the store and the
        // events it works with.
        panel->releaseRef();
        store->releaseRef();
        for (MEvent* event :
             {static_cast<MEvent*>(first), static_cast<MEvent*>(second), static_cast<MEvent*>(device)})
            event->releaseRef();
    }
    // The titles of the open sections, in order.
    std::vector<std::string> open() const
    {
        std::vector<std::string> titles;
        for (UExpandView* section : panel->collectSections())
            if (section->isExpanded()) titles.push_back(inspectorText(section->getTitle()));
        return titles;
    }
    void openOnly(std::vector<const char16*> titles)
    {
        // Closing everything first makes the result independent of what was open before.
        for (UExpandView* section : panel->collectSections())
            section->setExpanded(false);
        // The result of findSection() is used unchecked, so each title must exist in the panel
        // shown at the moment: "Presets" works for the device, not for a track.
        for (const char16* title : titles)
            panel->findSection(title)->setExpanded(true);
    }
    int64 command(const char8* name, bool check = false, CmObject* to = nullptr)
    {
        // Sends the name as an "Inspector" action, to the panel unless another receiver is given.
        // With check set it asks whether the command can be interpreted instead of running it.
        auto* action = new GAction(PInspectorInfoView::kCommandCategory, name);
        FMessage message(check ? "CanInterpret" : "Interpret");
        message.setObject("Action", action, 0);
        (to ? to : panel)->notify(message);
        // Released after notify(), as the message refers to the action until then.
        action->releaseRef();
        // Stays 0 if the receiver writes no answer, so 0 stands for "not handled" in the tests.
        int64 answer = 0;
        message.getInt("Answer", answer);
        return answer;
    }

    PInspectorInfoView* panel = nullptr;
    FAttributes* store = nullptr;
    InspectedTrack* first = new InspectedTrack;
    InspectedTrack* second = new InspectedTrack;
    InspectedDevice* device = new InspectedDevice;
};

using Titles = std::vector<std::string>;

TEST_F(InspectorInfoViewTest, ANewObjectGetsItsPanelWithTheFirstSectionOpen)
{
    panel->setObject(first);
    ASSERT_NE(panel->getPanel(), nullptr);
    EXPECT_EQ(panel->getPanel()->getParent(), panel);
    EXPECT_EQ(panel->collectSections().size(), 4u);
    EXPECT_EQ(open(), Titles{"General"}) << "no usable saved list";
    // Taking the object away also removes the panel built for it.
    panel->setObject(nullptr);
    EXPECT_EQ(panel->getPanel(), nullptr);
}

TEST_F(InspectorInfoViewTest, AnObjectOfAClassSeenBeforeOpensTheSameSections)
{
    panel->setObject(first);
    // Neither is the first section, so finding them open later cannot be mistaken for the default,
    // which opens "General".
    openOnly({u"Inserts", u"Notepad"});
    // There is no explicit call to save: changing the object is what stores the open sections of
    // the track.
    panel->setObject(device);
    EXPECT_EQ(open(), Titles{"Routing"}) << "another class keeps its own list";
    openOnly({u"Presets"});
    // A different object of the same class, which has never been shown. What opens here can
    // therefore only come from the class's list, not from an attribute of the object.
    panel->setObject(second);
    EXPECT_EQ(open(), (Titles{"Inserts", "Notepad"}));
    panel->setObject(device);
    EXPECT_EQ(open(), Titles{"Presets"});

    // The class's list in the store, and its copy with the object.
    FAttributes* list = store->getSubAttributes("InspectedTrack");
    ASSERT_NE(list, nullptr);
    int32 state = -1;
    // The keys are the section titles, and closed sections are written too, with 0: "Inserts"
    // gives 1 and "General" gives 0.
    EXPECT_TRUE(list->getInt("Inserts", state));
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(list->getInt("General", state));
    EXPECT_EQ(state, 0);
    auto* copy =
        static_cast<FAttributes*>(second->IDList::getObject(PInspectorInfoView::kStateId, "FAttributes"));
    ASSERT_NE(copy, nullptr);
    // The object holds a list of its own, not a second reference to the one in the store, so later
    // changes to the class's list do not alter it.
    EXPECT_NE(copy, list);
    EXPECT_TRUE(copy->getInt("Notepad", state));
    EXPECT_EQ(state, 1);
    FAttributes* devices = store->getSubAttributes("InspectedDevice");
    ASSERT_NE(devices, nullptr);
    EXPECT_FALSE(devices->hasAttribute("General")) << "a class's list holds only its own sections";
    EXPECT_TRUE(devices->hasAttribute("Presets"));
}

TEST_F(InspectorInfoViewTest, AListOfTheOlderLayoutIsReadInOrderAndReplaced)
{
    // This layout addresses sections by position, counted from 0. "Substatus 2" is 1, so the third
    // track section, "Sends", opens. There is no entry for position 3, and "Notepad" is expected
    // to stay closed.
    auto* old = new FAttributes;
    old->setInt("Bitsize", 4);
    old->setInt("Substatus 0", 0);
    old->setInt("Substatus 1", 0);
    old->setInt("Substatus 2", 1);
    store->setObject("InspectedTrack", old, 1);
    panel->setObject(first);
    EXPECT_EQ(open(), Titles{"Sends"});
    // Taking the object away writes the list in the present layout. The list is fetched again
    // afterwards, because the old one is replaced.
    panel->setObject(nullptr);
    FAttributes* list = store->getSubAttributes("InspectedTrack");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->hasAttribute("Bitsize"));
    EXPECT_FALSE(list->hasAttribute("Substatus 2"));
    int32 state = -1;
    EXPECT_TRUE(list->getInt("Sends", state));
    EXPECT_EQ(state, 1);
}

TEST_F(InspectorInfoViewTest, TheSectionCommandsStepAndToggle)
{
    panel->setObject(first);
    struct Step
    {
        std::vector<const char16*> before;
        const char8* command;
        Titles after;
    };
    // Stepping opens a neighbour and leaves the starting section open: from "Inserts", previous
    // adds "General" and next adds "Sends". Both directions wrap at the ends. With nothing open,
    // next begins at the first section and previous at the last. An unknown section or a name
    // without the closing "Section" changes nothing.
    const Step steps[] = {
        {{u"General"}, "Open Previous Section", {"General", "Notepad"}}, // the first open: the last
        {{u"Inserts"}, "Open Previous Section", {"General", "Inserts"}},
        {{u"Inserts"}, "Open Next Section", {"Inserts", "Sends"}},
        {{u"Notepad"}, "Open Next Section", {"General", "Notepad"}}, // the last open: the first
        {{}, "Open Next Section", {"General"}},
        {{}, "Open Previous Section", {"Notepad"}},
        {{u"General"}, "Toggle Sends Section", {"General", "Sends"}},
        {{u"General", u"Sends"}, "Toggle Sends Section", {"General"}},
        {{u"General"}, "Toggle Nothing Like It Section", {"General"}},
        {{u"General"}, "Toggle Sends", {"General"}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.command);
        // Each row sets its own starting state, so the rows do not depend on their order.
        openOnly(step.before);
        // The answer is 1 even for the rows that change nothing: the panel counts the command as
        // handled whether or not a section was found.
        EXPECT_EQ(command(step.command), 1);
        EXPECT_EQ(open(), step.after);
    }
    EXPECT_EQ(command("Anything", true), 1) << "every inspector command can be interpreted";

    // The message carries no "Action" object. Since answer starts at 0, the -1 must have been
    // written by the panel.
    FMessage bare("Interpret");
    panel->notify(bare);
    int64 answer = 0;
    bare.getInt("Answer", answer);
    EXPECT_EQ(answer, -1) << "no action";
}

TEST_F(InspectorInfoViewTest, ToggleNamesAreCutAtTheirKnownEndsWhateverTheyHold)
{
    struct Case
    {
        const char8* name;
        bool ok;
        const char8* section;
    };
    // "Toggle " takes 7 characters and " Section" takes 8, so a name needs at least 16 to leave a
    // section. "Toggle  Section" has 15 and leaves nothing; with one more space it has 16 and
    // leaves " ". "Toggle Section" has 14: its single space cannot serve both ends.
    for (const Case& c :
         {Case{"Toggle Sends Section", true, "Sends"},
          Case{"Toggle Audio Inserts Section", true, "Audio Inserts"}, Case{"Toggle  Section", false, ""},
          Case{"Toggle   Section", true, " "}, Case{"Toggle Section", false, ""},
          Case{"Toggle Sends", false, ""}, Case{"Open Sends Section", false, ""}, Case{"", false, ""}})
    {
        Veltraxon::String section;
        EXPECT_EQ(PInspectorInfoView::sectionOfToggle(c.name, section), c.ok) << c.name;
        // What the output string holds after a refusal is not part of the check.
        if (!c.ok) continue;
        EXPECT_EQ(inspectorText(section), c.section) << c.name;
    }
    Veltraxon::String section;
    EXPECT_FALSE(PInspectorInfoView::sectionOfToggle(nullptr, section));
}

TEST_F(InspectorInfoViewTest, OpenCommandNamesGiveTheSectionAndTheIdentifier)
{
    struct Case
    {
        const char8* name;
        bool ok;
        const char8* section;
        const char8* identifier;
    };
    // The last " ID " separates the parts, so "Open Audio ID Inserts ID 7" gives "Audio ID
    // Inserts" and "7". An empty section, a missing identifier, or "IDx" without the space after
    // "ID" is refused.
    for (const Case& c : {Case{"Open Inserts ID inserts", true, "Inserts", "inserts"},
                          Case{"Open Audio ID Inserts ID 7", true, "Audio ID Inserts", "7"},
                          Case{"Open Inserts", false, "", ""}, Case{"Open  ID x", false, "", ""},
                          Case{"Open Inserts ID", false, "", ""}, Case{"Open Inserts IDx", false, "", ""},
                          Case{"Close Inserts ID x", false, "", ""}})
    {
        Veltraxon::String section, identifier;
        EXPECT_EQ(PInspectorCommandsHandler::parseOpenCommand(c.name, section, identifier), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(inspectorText(section), c.section) << c.name;
        EXPECT_EQ(inspectorText(identifier), c.identifier) << c.name;
    }
}

TEST_F(InspectorInfoViewTest, TheHandlerIsAmongTheCommandHandlersWhileThePanelLives)
{
    PInspectorCommandsHandler* handler = panel->getCommandsHandler();
    ASSERT_NE(handler, nullptr);
    // The handler is registered as soon as the panel exists, before it shows an object.
    EXPECT_TRUE(GCommandManager::instance().isHandler(handler));
    panel->setObject(first);
    // The object lies in no active project: the command is not handled.
    EXPECT_EQ(command("Open Sends ID sends", false, handler), 0);
    EXPECT_EQ(open(), Titles{"General"});
    EXPECT_FALSE(handler->inspectsActiveProject());
    // Other handlers may be registered as well, so the test compares with this count instead of
    // expecting a fixed number.
    const int32 handlers = GCommandManager::instance().countHandlers();
    auto* other = new PInspectorInfoView(URect(0, 0, 10, 10));
    EXPECT_TRUE(GCommandManager::instance().isHandler(other->getCommandsHandler()));
    EXPECT_EQ(GCommandManager::instance().countHandlers(), handlers + 1);
    other->releaseRef();
    EXPECT_EQ(GCommandManager::instance().countHandlers(), handlers) << "it leaves with its panel";
}

TEST_F(InspectorInfoViewTest, AnOpenKeyCommandOpensTheNamedSectionOfAnObjectOfTheActiveProject)
{
    auto* root = new EventViewTesting::ViewRoot;
    auto* top = new MListNode(u"Tracks");
    root->setChildNode(top);
    top->setRoot(root);
    MAccessor* accessor = top->createAccessor(MAccessor::kWrite);
    first->retain(); // the node takes over a reference of its own
    ASSERT_TRUE(accessor->insert(first));
    accessor->release();
    // The project is a single shared instance, so its active root is remembered and put back
    // below; otherwise later tests would find a root that this test has released.
    MProject* project = MProject::instance();
    MRoot* previous = project->getActiveRoot();
    project->setActiveRoot(root);

    panel->setObject(first);
    PInspectorCommandsHandler* handler = panel->getCommandsHandler();
    // True now because the shown object lies below the active root; the previous test shows the
    // same object outside any root.
    EXPECT_TRUE(handler->inspectsActiveProject());
    // The handler must agree without acting, so the open sections are compared right after.
    EXPECT_EQ(command("Open Sends ID sends", true, handler), 1);
    EXPECT_EQ(open(), Titles{"General"}) << "asking opens nothing";
    EXPECT_EQ(command("Open Sends ID sends", false, handler), 1);
    EXPECT_EQ(open(), (Titles{"General", "Sends"}));
    // Closes "Sends" again, so that the next command would be noticed if it opened the section.
    openOnly({u"General"});
    // The title fits, but the state name of that section is "sends", not "routing". The command
    // still counts as handled with 1, although nothing opens.
    EXPECT_EQ(command("Open Sends ID routing", false, handler), 1);
    EXPECT_EQ(open(), Titles{"General"}) << "the identifier must match too";
    // The panel itself answers 1 to the same command; the handler leaves it alone, since it names
    // no section and identifier.
    EXPECT_EQ(command("Open Next Section", false, handler), 0) << "not a named section: the panel's own";

    project->setActiveRoot(previous);
    // The same command gave 1 above with the same object shown, so the active root alone makes the
    // difference.
    EXPECT_EQ(command("Open Sends ID sends", false, handler), 0) << "another project is active";
    // The object leaves the panel before the tree that contains it is released.
    panel->setObject(nullptr);
    top->releaseRef();
    root->releaseRef();
}

} // namespace
