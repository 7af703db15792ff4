// The tag editor on a real media database: check-box clicks over the
// selected rows, user attributes added, renamed and removed (one question,
// never with a standard attribute in the selection), the media type radios,
// the type and precision texts, the name cut as typed, the stored column
// layout, the messages it answers and the list as drawn.

#include "browsertesting.h"

#include "media/browser/attributelisteditor.h"
#include "media/browser/mediabrowserscheme.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/menus/umenu.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "testsupport/dialogtesting.h"
#include "testsupport/referenceimage.h"
#include "testsupport/skintemplate.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using WzMedia::AttrListMatrixDef;
using WzMedia::BlackWhiteListController;
using WzMedia::MediaDefaults;
using WzMedia::MediaSpecificDefaults;

// Runs the tag editor's controller and its list against the shared defaults, the attribute
// registry and a database. The fixture opens an editor on the Audio settings for each test, and
// tests may close it and open another. Input goes in below the mouse and keyboard, as cell clicks
// on the list definition, values set by tag and messages sent to the controller. Results are then
// read from the defaults, the handlers, the database columns and the list, so a change has to
// reach all the places a test looks at. Rows are addressed by attribute id, since their numbers
// shift as attributes come and go.
constexpr int32 kTagListWidth = 420, kTagListHeight = 200;

class TagEditorTest : public BrowserTesting::BrowserDialogTest
{
protected:
    void SetUp() override
    {
        BrowserDialogTest::SetUp();
        // The template must be there before a test adds an attribute, because adding one runs the
        // AddUserAttribute dialog.
        useProgramTemplates({"AddUserAttribute"});
        audio = MediaDefaults::instance().findSpecific("Audio", false);
        ASSERT_NE(audio, nullptr);
        open(audio);
    }
    void TearDown() override
    {
        // The editor goes before the base fixture, whose database the controller was given.
        close();
        BrowserDialogTest::TearDown();
    }
    // Builds an editor the way a window template would, but with a plain window and a node made by
    // hand. The database is set before the view is created. SetUp calls this, and tests call it
    // again after close() to see what a new editor starts with.
    void open(MediaSpecificDefaults* settings)
    {
        controller = new BlackWhiteListController(settings);
        controller->setDatabase(base.get());
        window = new UWindow(URect(0, 0, kTagListWidth, kTagListHeight), u"tags");
        FViewNode node(0, "Attributes", nullptr, URect(0, 0, kTagListWidth, kTagListHeight));
        UView* view = controller->createView("Attributes", &node);
        ASSERT_NE(view, nullptr);
        // The window takes over the view's first reference.
        window->addView(view);
        list = controller->getListView();
    }
    // The window with its views is released before the controller that made them. The pointers are
    // cleared, so TearDown can call this again after a test has closed the editor itself. The list
    // pointer is only borrowed and is dropped without a release.
    void close()
    {
        if (window) window->releaseRef();
        window = nullptr;
        list = nullptr;
        if (controller) controller->releaseRef();
        controller = nullptr;
    }
    AttrListMatrixDef& definition() { return *static_cast<AttrListMatrixDef*>(list->getDefinition()); }
    // Searches the records on each call, so the result is right after rows were added or removed.
    // An unknown id records a failure and gives -1, but the test goes on.
    int32 rowOf(const char* id)
    {
        for (int32 row = 0; row < controller->countRecords(); ++row)
            if (controller->getRecord(row)->getId() == id) return row;
        ADD_FAILURE() << id << " is not listed";
        return -1;
    }
    // Replaces the selection rather than adding to it; the order of the ids is the order in which
    // the rows are selected.
    void select(const std::vector<const char*>& ids)
    {
        list->deselectAll();
        for (const char* id : ids) list->selectRow(rowOf(id));
    }
    // Calls the definition's click handler directly with the cell's own rectangle. The selection
    // is not touched here, so a test sets it up beforehand and it stays in place for the next
    // click.
    void click(int32 column, const char* id)
    {
        const int32 row = rowOf(id);
        definition().cellClicked(list->getCellRect(column, row), column, row, false);
    }
    std::string text(int32 column, const char* id)
    {
        const std::u16string shown = definition().cellText(column, rowOf(id));
        return AttributeTesting::utf8(Veltraxon::String(shown.c_str()));
    }
    // A user attribute as the add dialog makes it; its id.
    std::string addUser(const char16* name, int32 kind, int32 digits = 0)
    {
        controller->setStringValueOf(BlackWhiteListController::kUserAttributeNameTag, name);
        controller->setIntValueOf(BlackWhiteListController::kUserAttributeTypeTag, kind);
        controller->setIntValueOf(BlackWhiteListController::kFractionalDigitsTag, digits);
        std::string dialog;
        // While the scope lives, dialogs end up in this callback: it notes the name and returns
        // true, which confirms.
        QuivraTesting::StandardDialogScope scope([&](const char8* name, IController*, int32, UView*) {
            dialog = name ? name : "";
            return true;
        });
        // A refusal returns an empty id before the dialog's name is checked, so callers learn that
        // nothing was added but not whether the dialog was shown.
        if (!controller->addUserAttribute()) return "";
        EXPECT_EQ(dialog, "AddUserAttribute");
        // The id is looked up by name, because the controller only reports success. A number named
        // Weight with 2 digits, for example, comes back as UserNum2_Weight.
        WzMedia::UserAttribute* made = MediaDefaults::instance().findUserAttributeByName(name);
        return made ? made->id : "";
    }

    MediaSpecificDefaults* audio = nullptr;
    BlackWhiteListController* controller = nullptr;
    UWindow* window = nullptr;
    UMatrixView* list = nullptr;
};

TEST_F(TagEditorTest, ACheckBoxClickSetsTheOppositeOfTheClickedRowOnEverySelectedRow)
{
    MediaDefaults& defaults = MediaDefaults::instance();
    const std::vector<const char*> chosen{"MusicalCategory", "MediaComment", "MusicalTempo"};
    // The starting state is asserted because the expected result depends on it: one of the three
    // is a filter attribute and two are not, so a plain toggle of each row would give a mixed
    // result.
    ASSERT_TRUE(defaults.hasFilterAttribute("MusicalCategory"));
    ASSERT_FALSE(defaults.hasFilterAttribute("MediaComment"));
    ASSERT_FALSE(defaults.hasFilterAttribute("MusicalTempo"));
    // The one filter attribute clicked: none of the three stays one.
    select(chosen);
    // The clicked row decides for the whole selection. MusicalCategory is ticked, so the new state
    // is off, and it is set on all three, including the two that were off already.
    click(AttrListMatrixDef::kFilterColumn, "MusicalCategory");
    for (const char* id : chosen) EXPECT_FALSE(defaults.hasFilterAttribute(id)) << id;
    // A row that is none clicked: all three become filter attributes, and
    // the rows not selected stay as they were.
    click(AttrListMatrixDef::kFilterColumn, "MediaComment");
    for (const char* id : chosen) EXPECT_TRUE(defaults.hasFilterAttribute(id)) << id;
    EXPECT_TRUE(defaults.hasFilterAttribute("MusicalStyle"));
    EXPECT_FALSE(defaults.hasFilterAttribute("MediaRating"));

    // The viewer and editor columns work on the type's own lists.
    ASSERT_FALSE(audio->mediaListContains("MediaComment", 0));
    // The selection from the start of the test is still in force. MediaComment is not in the
    // viewer list, so all three are added; the click on MusicalTempo, by then ticked, takes all
    // three out again.
    click(AttrListMatrixDef::kViewerColumn, "MediaComment");
    for (const char* id : chosen) EXPECT_TRUE(audio->mediaListContains(id, 0)) << id;
    EXPECT_TRUE(definition().isTicked(AttrListMatrixDef::kViewerColumn, rowOf("MusicalTempo")));
    click(AttrListMatrixDef::kViewerColumn, "MusicalTempo");
    for (const char* id : chosen) EXPECT_FALSE(audio->mediaListContains(id, 0)) << id;
    EXPECT_TRUE(audio->whiteListContains("FileName"));
    select({"FileName", "MusicalTempo"});
    // FileName is on the white list, so the click means removal for both selected rows, whatever
    // the state of MusicalTempo was.
    click(AttrListMatrixDef::kTagEditorColumn, "FileName");
    EXPECT_FALSE(audio->whiteListContains("FileName"));
    EXPECT_FALSE(audio->whiteListContains("MusicalTempo"));
    // Another type's lists are left alone.
    MediaSpecificDefaults* midi = MediaDefaults::instance().findSpecific("Midi", false);
    ASSERT_NE(midi, nullptr);
    EXPECT_TRUE(midi->whiteListContains("FileName"));
}

TEST_F(TagEditorTest, RemovingUserAttributesAsksOnceAndNeverWithAStandardOneSelected)
{
    const std::string mood = addUser(u"Mood", BlackWhiteListController::kTextKind);
    const std::string weight = addUser(u"Weight", BlackWhiteListController::kNumberKind, 2);
    ASSERT_FALSE(mood.empty());
    ASSERT_FALSE(weight.empty());
    ASSERT_TRUE(hasColumn(mood.c_str()));
    ASSERT_TRUE(hasColumn(weight.c_str()));
    // Counted after both additions, so a cancelled removal must leave exactly this number and a
    // confirmed one two fewer.
    const int32 rows = controller->countRecords();

    // A standard attribute beside a user attribute: nothing asked, nothing
    // removed, the selection kept.
    select({"MediaComment", mood.c_str()});
    // One standard attribute in the selection stops the whole removal; the user attribute beside
    // it is not removed on its own.
    EXPECT_FALSE(controller->removeUserAttributes());
    EXPECT_TRUE(questions.empty());
    EXPECT_NE(MediaDefaults::instance().findUserAttribute(mood.c_str()), nullptr);
    EXPECT_TRUE(list->isRowSelected(rowOf(mood.c_str())));

    // Nothing selected: nothing asked.
    list->deselectAll();
    EXPECT_FALSE(controller->removeUserAttributes());
    EXPECT_TRUE(questions.empty());

    // Cancelled: one question, nothing removed.
    alertAnswer = 2;
    select({weight.c_str(), mood.c_str()});
    EXPECT_FALSE(controller->removeUserAttributes());
    ASSERT_EQ(questions.size(), 1u);
    // Weight was selected first here and Mood first in the next round, yet the text is the same
    // both times, so the names do not follow the order of selection.
    EXPECT_EQ(questions[0], "Removing User Tag:\nMood\nWeight");
    EXPECT_EQ(controller->countRecords(), rows);

    // Confirmed through the button: both go from the settings, the registry,
    // the database and the list, with one question.
    questions.clear();
    alertAnswer = 1;
    select({mood.c_str(), weight.c_str()});
    // Goes through the button's tag this time instead of calling removeUserAttributes(), so the
    // link between the two is tested as well.
    controller->editValueOf(BlackWhiteListController::kRemoveUserAttributeTag, 1);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Removing User Tag:\nMood\nWeight");
    for (const std::string& id : {mood, weight})
    {
        // The settings keep the entry and mark it as removed, so the lookup by id still finds it
        // and can be dereferenced here. The registry, the database and the white list drop the
        // attribute completely.
        EXPECT_TRUE(MediaDefaults::instance().findUserAttribute(id.c_str())->removed) << id;
        EXPECT_EQ(WzMedia::AttributeRegistry::instance().findHandler(id.c_str(), false), nullptr) << id;
        EXPECT_FALSE(hasColumn(id.c_str())) << id;
        EXPECT_FALSE(audio->whiteListContains(id.c_str())) << id;
    }
    EXPECT_EQ(controller->countRecords(), rows - 2);
    EXPECT_EQ(list->getRowCount(), rows - 2);
}

TEST_F(TagEditorTest, AddingAUserAttributeMakesItsHandlerColumnAndWhiteListEntry)
{
    const int32 rows = controller->countRecords();
    const std::string weight = addUser(u"Weight", BlackWhiteListController::kNumberKind, 2);
    // The exact id is checked, because it is also the name of the database column and the key in
    // the white list.
    ASSERT_EQ(weight, "UserNum2_Weight");
    EXPECT_EQ(controller->countRecords(), rows + 1);
    EXPECT_EQ(list->getRowCount(), rows + 1);
    EXPECT_TRUE(audio->whiteListContains(weight.c_str()));
    EXPECT_TRUE(hasColumn(weight.c_str()));
    EXPECT_EQ(attribs(weight), R"([{"name":"Weight"}])");

    // What the type and precision columns show, by handler.
    const std::string flag = addUser(u"Loud", BlackWhiteListController::kYesNoKind);
    const std::string note = addUser(u"Note", BlackWhiteListController::kTextKind);
    // Covers standard and user attributes of each kind. Only numbers have a precision: 0 is shown
    // as a digit for FileSize, while text and yes/no attributes show an empty cell. FilePath has
    // neither a type nor a precision to show.
    const struct
    {
        std::string id;
        const char* type;
        const char* precision;
    } cases[] = {
        {weight, "Number", "2"}, {"FileSize", "Number", "0"}, {flag, "Yes/No", ""},
        {note, "Text", ""},      {"MusicalTempo", "Number", "2"}, {"FilePath", "", ""},
    };
    for (const auto& each : cases)
    {
        EXPECT_EQ(text(AttrListMatrixDef::kTypeColumn, each.id.c_str()), each.type) << each.id;
        EXPECT_EQ(text(AttrListMatrixDef::kPrecisionColumn, each.id.c_str()), each.precision) << each.id;
    }

    // Refused: an empty name, a name taken, the dialog cancelled.
    EXPECT_EQ(addUser(u"", BlackWhiteListController::kTextKind), "");
    // Weight exists from the start of the test, so an empty id here also shows that the existing
    // attribute was not handed back as a new one.
    EXPECT_EQ(addUser(u"Weight", BlackWhiteListController::kTextKind), "");
    // The name is set by hand because addUser() always confirms its dialog, while this one has to
    // be cancelled. The name itself is free and not empty, which leaves the cancel as the reason
    // for the refusal.
    controller->setStringValueOf(BlackWhiteListController::kUserAttributeNameTag, u"Later");
    {
        QuivraTesting::StandardDialogScope scope([](const char8*, IController*, int32, UView*) { return false; });
        EXPECT_FALSE(controller->addUserAttribute());
    }
    EXPECT_EQ(MediaDefaults::instance().findUserAttributeByName(u"Later"), nullptr);
    // Weight, Loud and Note make the three new rows; the refused attempts added none.
    EXPECT_EQ(controller->countRecords(), rows + 3);
}

TEST_F(TagEditorTest, TheDigitsFieldFollowsTheNumberKindAndNamesAreCutAsTyped)
{
    EXPECT_EQ(controller->getIntValueOf(BlackWhiteListController::kShowFractionalTag), 0);
    // editValueOf() is the way a control reports a change, so the field that depends on the kind
    // must follow at once, without further calls.
    controller->editValueOf(BlackWhiteListController::kUserAttributeTypeTag, BlackWhiteListController::kNumberKind);
    EXPECT_EQ(controller->getIntValueOf(BlackWhiteListController::kShowFractionalTag), 1);
    controller->editValueOf(BlackWhiteListController::kUserAttributeTypeTag, BlackWhiteListController::kYesNoKind);
    EXPECT_EQ(controller->getIntValueOf(BlackWhiteListController::kShowFractionalTag), 0);

    // The limit is 63 characters: 62 and 63 pass unchanged, 64 loses one and 100 loses 37.
    const struct
    {
        size_t typed;
        size_t kept;
    } cases[] = {{62, 62}, {63, 63}, {64, 63}, {100, 63}};
    for (const auto& each : cases)
    {
        std::u16string name;
        // The letters run through the alphabet, so text cut at the wrong end would differ in
        // content even when its length is right.
        for (size_t i = 0; i < each.typed; ++i) name.push_back(char16(u'a' + i % 26));
        controller->fromStringOf(BlackWhiteListController::kUserAttributeNameTag, name.c_str());
        Veltraxon::String kept;
        controller->toStringOf(BlackWhiteListController::kUserAttributeNameTag, kept);
        EXPECT_EQ(size_t(kept.length()), each.kept) << each.typed;
        EXPECT_EQ(std::u16string(kept.text16()), name.substr(0, each.kept)) << each.typed;
    }
}

TEST_F(TagEditorTest, RenamingAUserAttributeKeepsItsIdAndReachesEveryoneShowingIt)
{
    const std::string mood = addUser(u"Mood", BlackWhiteListController::kTextKind);
    ASSERT_FALSE(mood.empty());
    // The handler is kept to show later that renaming changes this same object instead of
    // registering another one.
    WzMedia::AttributeHandler* handler = WzMedia::AttributeRegistry::instance().findHandler(mood.c_str(), false);
    ASSERT_NE(handler, nullptr);

    // A standard attribute's name opens no field.
    click(AttrListMatrixDef::kTagsColumn, "MediaComment");
    EXPECT_EQ(list->getEditControl(), nullptr);
    EXPECT_TRUE(definition().getEditedId().empty());

    click(AttrListMatrixDef::kTagsColumn, mood.c_str());
    auto* field = dynamic_cast<UTextEdit*>(list->getEditControl());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(definition().getEditedId(), mood);
    ASSERT_NE(field->getValue(), nullptr);
    // Setting the field's value is what commits the name. The edited id is empty right afterwards,
    // so the edit has ended by then.
    field->getValue()->fromString(u"Atmosphere");

    EXPECT_TRUE(definition().getEditedId().empty());
    // The id still leads to the same handler although the shown name changed, so data stored under
    // the id stays reachable.
    EXPECT_EQ(WzMedia::AttributeRegistry::instance().findHandler(mood.c_str(), false), handler);
    EXPECT_EQ(std::u16string(handler->getDisplayName()), u"Atmosphere");
    EXPECT_EQ(WzMedia::AttributeRegistry::instance().findHandlerByName(u"Atmosphere", false), handler);
    EXPECT_EQ(text(AttrListMatrixDef::kTagsColumn, mood.c_str()), "Atmosphere");
    EXPECT_EQ(attribs(mood), R"([{"name":"Atmosphere"}])");
    // The stored attribute is renamed too: the old name is free again.
    EXPECT_EQ(MediaDefaults::instance().findUserAttributeByName(u"Mood"), nullptr);
    EXPECT_EQ(MediaDefaults::instance().findUserAttribute(mood.c_str())->name, u"Atmosphere");

    // An empty name or one another attribute has changes nothing.
    for (const char16* refused : {u"", u"Comment"})
    {
        click(AttrListMatrixDef::kTagsColumn, mood.c_str());
        field = dynamic_cast<UTextEdit*>(list->getEditControl());
        ASSERT_NE(field, nullptr);
        field->getValue()->fromString(refused);
        EXPECT_EQ(std::u16string(handler->getDisplayName()), u"Atmosphere");
    }
    EXPECT_EQ(attribs(mood), R"([{"name":"Atmosphere"}])");
}

TEST_F(TagEditorTest, RestoreDefaultsBringsBackTheFactoryState)
{
    // The first run keeps the built-in state as the factory settings.
    MediaDefaults::load();
    // One change in each of three places: the filter list shared by all types, and the viewer list
    // and white list of the Audio settings.
    MediaDefaults::instance().removeFilterAttribute("MusicalStyle");
    audio->addToMediaList("MediaComment", 0);
    audio->removeFromWhiteList("FileName");
    controller->editValueOf(BlackWhiteListController::kRestoreDefaultsTag, 1);
    EXPECT_TRUE(MediaDefaults::instance().hasFilterAttribute("MusicalStyle"));
    // The audio pointer from before the restore is used again, so restoring has to refill the
    // existing settings object and not replace it.
    EXPECT_FALSE(audio->mediaListContains("MediaComment", 0));
    EXPECT_TRUE(audio->whiteListContains("FileName"));
    EXPECT_TRUE(definition().isTicked(AttrListMatrixDef::kFilterColumn, rowOf("MusicalStyle")));
}

TEST_F(TagEditorTest, TheMidiLoopRadioMakesItsSettingsWhenMissing)
{
    // Settings that know only audio.
    close();
    MediaDefaults::destroy();
    audio = new MediaSpecificDefaults("Audio", false);
    MediaDefaults::instance().addSpecific(audio);
    ASSERT_EQ(MediaDefaults::instance().findSpecific("MidiLoop", false), nullptr);
    open(audio);
    EXPECT_EQ(controller->getIntValueOf("Audio"), 1);
    EXPECT_EQ(controller->getIntValueOf("MidiLoop"), 0);
    // Asks the controller whether it shows the given settings: 1 is yes and -1 is no. The desktop
    // search in the last test looks for a window by its model too.
    auto claims = [this](MediaSpecificDefaults* model) {
        FMessage compare("ModelCompare");
        compare.setObject("Model", model, 0);
        return GCommandManager::ask(controller, compare);
    };
    EXPECT_EQ(claims(audio), 1);

    // The radio's tag is the media type itself. There are no MidiLoop settings yet, as asserted
    // above, so switching to the type has to create them and make them current.
    controller->editValueOf("MidiLoop", 1);
    MediaSpecificDefaults* loops = MediaDefaults::instance().findSpecific("MidiLoop", false);
    ASSERT_NE(loops, nullptr);
    EXPECT_EQ(loops->getMediaType(), "MidiLoop");
    EXPECT_EQ(controller->getSpecific(), loops);
    // The radios exclude each other: exactly the one for MidiLoop reads 1.
    for (const char* type : BlackWhiteListController::kMediaTypes)
        EXPECT_EQ(controller->getIntValueOf(type), std::string(type) == "MidiLoop" ? 1 : 0) << type;
    // The editor answers for the new settings and no longer for the old, and
    // its list shows the new settings' ticks.
    EXPECT_EQ(claims(audio), -1);
    EXPECT_EQ(claims(loops), 1);
    // Audio is changed first and the tick must stay off; only the same change to the loop settings
    // turns it on. This shows that the cells read the settings now chosen.
    audio->addToMediaList("MediaComment", 0);
    EXPECT_FALSE(definition().isTicked(AttrListMatrixDef::kViewerColumn, rowOf("MediaComment")));
    loops->addToMediaList("MediaComment", 0);
    EXPECT_TRUE(definition().isTicked(AttrListMatrixDef::kViewerColumn, rowOf("MediaComment")));
    // Back to a type that exists: no second entry is made.
    const int32 entries = MediaDefaults::instance().countSpecifics(true);
    controller->editValueOf("Audio", 1);
    EXPECT_EQ(controller->getSpecific(), audio);
    EXPECT_EQ(MediaDefaults::instance().countSpecifics(true), entries);
    EXPECT_EQ(controller->getIntValueOf("MidiLoop"), 0);
}

TEST_F(TagEditorTest, TheListFollowsTheRegistryAndAnswersSelectAllAndNone)
{
    const int32 rows = controller->countRecords();
    // Hidden attributes are never rows.
    for (int32 row = 0; row < rows; ++row) EXPECT_FALSE(controller->getRecord(row)->getHandler()->hidden);
    auto* hidden = new WzMedia::StringAttributeHandler("Secret", u"Secret");
    // Set before the handler is registered, because the list reacts to the registration itself.
    hidden->hidden = 1;
    WzMedia::AttributeRegistry::instance().addHandler(hidden);
    EXPECT_EQ(list->getRowCount(), rows);
    // No call to the controller or the list follows, so the new row can only come from the
    // registry's own notice of the change.
    WzMedia::AttributeRegistry::instance().addHandler(new WzMedia::StringAttributeHandler("Shown", u"Shown"));
    EXPECT_EQ(list->getRowCount(), rows + 1);
    // Rows count from zero, so index rows is the one just added, at the end of the list.
    EXPECT_EQ(controller->getRecord(rows)->getId(), "Shown");
    WzMedia::AttributeRegistry::instance().removeHandler("Shown");
    EXPECT_EQ(list->getRowCount(), rows);

    GAction all("Edit", "Select All");
    // CanInterpret only asks whether the action would be handled; Interpret carries it out. The
    // same action object serves both, and the selection is checked between them to show the
    // difference.
    FMessage ask("CanInterpret");
    ask.setObject("Action", &all, 0);
    EXPECT_EQ(GCommandManager::ask(controller, ask), 1);
    EXPECT_EQ(list->firstSelectedRow(), -1) << "asking selects nothing";
    FMessage interpret("Interpret");
    interpret.setObject("Action", &all, 0);
    EXPECT_EQ(GCommandManager::ask(controller, interpret), 1);
    for (int32 row = 0; row < rows; ++row) EXPECT_TRUE(list->isRowSelected(row)) << row;
    GAction none("Edit", "Select None");
    FMessage clear("Interpret");
    clear.setObject("Action", &none, 0);
    EXPECT_EQ(GCommandManager::ask(controller, clear), 1);
    EXPECT_EQ(list->firstSelectedRow(), -1);
    // The list's context menu offers both.
    auto* menu = new UMenu;
    FMessage context("ContextMenu");
    context.setObject("Menu", menu, 0);
    EXPECT_EQ(GCommandManager::ask(controller, context), 1);
    EXPECT_EQ(menu->getItemCount(), 2);
    menu->releaseRef();
    GAction other("Edit", "Delete");
    FMessage unknown("CanInterpret");
    unknown.setObject("Action", &other, 0);
    // Only the answer 1 means that the action is handled, so the check is that it is not 1 and
    // does not depend on which other value comes back.
    EXPECT_NE(GCommandManager::ask(controller, unknown), 1);
}

TEST_F(TagEditorTest, TheColumnsAreMeasuredAndTheUsersLayoutIsStoredForTheNextOpening)
{
    UColumnList* columns = list->getColumnList();
    ASSERT_EQ(columns->countColumns(), AttrListMatrixDef::kColumnCount);
    const char* const titles[] = {"Tags", "Filter", "Viewer", "Tag Editor", "Type", "Precision"};
    // Wide enough for the title in the list's font 4 and in the header's
    // font with the header's inset and end margin, so that no title is cut.
    UFont font(MediaBrowserScheme::instance()->getFont(4));
    UFont header(UScheme::getDefault()->getFont(11));
    // Takes the larger of two widths: the text in the list font plus 4, and the text in the header
    // font plus the header's inset and 5. Either can win, depending on the fonts.
    auto measure = [&](const char16* title) {
        return std::max(font.getStringWidth(title) + 4,
                        header.getStringWidth(title) + UScheme::getDefault()->getMetric(0) + 5);
    };
    int32 others = 0;
    for (int32 column = 0; column < AttrListMatrixDef::kColumnCount; ++column)
    {
        const UColumn* shown = columns->findColumn(column);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(AttributeTesting::utf8(shown->getTitle()), titles[column]);
        // The first column is not measured like the others, as it takes the remaining width; it is
        // checked after the loop, when the sum of the others is known.
        if (column == 0) continue;
        // The type column is measured by the word Number, which its cells show, and not by its
        // shorter title Type. Measured by the title, the cells could be cut.
        const Veltraxon::String measured(column == AttrListMatrixDef::kTypeColumn ? u"Number" : shown->getTitle());
        EXPECT_EQ(shown->getWidth(), measure(measured.text16())) << titles[column];
        // The measured width is also the smallest the user can set, so these columns can only be
        // made wider.
        EXPECT_EQ(shown->getMinWidth(), shown->getWidth()) << titles[column];
        others += shown->getWidth();
    }
    // The names take the rest beside the scroll bar.
    EXPECT_EQ(columns->findColumn(0)->getWidth(), list->availableWidth() - others);
    EXPECT_LT(list->availableWidth(), kTagListWidth);
    EXPECT_EQ(columns->findColumn(0)->getMinWidth(), measure(u"Tags"));

    // The user widens the type column and moves it first; the editor closes.
    columns->findColumn(AttrListMatrixDef::kTypeColumn)->setWidth(90);
    // moveColumn() works with positions, findColumn() with the column's fixed number. The number
    // is translated first, as the two can differ once columns have been moved.
    ASSERT_TRUE(columns->moveColumn(columns->positionOf(columns->findColumn(AttrListMatrixDef::kTypeColumn)), 0));
    close();
    open(audio);
    columns = list->getColumnList();
    // The new editor must show both changes: the type column, still under its own number, stands
    // at position 0 and is 90 wide.
    EXPECT_EQ(columns->columnAt(0)->getNumber(), AttrListMatrixDef::kTypeColumn);
    EXPECT_EQ(columns->findColumn(AttrListMatrixDef::kTypeColumn)->getWidth(), 90);

    // A stored layout of another shape is not used.
    auto* odd = new UColumnList(0);
    odd->addColumn(50, u"One");
    FDefaultPool::instance()->getDefaults(AttrListMatrixDef::kSettingsGroup)->setObject(AttrListMatrixDef::kColumnsKey,
                                                                                        odd);
    UColumnList* fresh = AttrListMatrixDef::createColumns(kTagListWidth);
    EXPECT_EQ(fresh->countColumns(), AttrListMatrixDef::kColumnCount);
    // Number 0 at position 0 shows the built-in order, so the user's earlier move of the type
    // column is not found here either.
    EXPECT_EQ(fresh->columnAt(0)->getNumber(), 0);
    fresh->releaseRef();
}

TEST_F(TagEditorTest, TheListAsDrawn)
{
    const std::string weight = addUser(u"Weight", BlackWhiteListController::kNumberKind, 2);
    ASSERT_FALSE(weight.empty());
    // A few rows, the user attribute's among them (in its own colour), one
    // row selected, one filter attribute ticked.
    std::vector<std::string> others;
    for (WzMedia::AttributeHandler* each : WzMedia::AttributeRegistry::instance().handlers())
        others.push_back(each->getId());
    for (const std::string& id : others)
        if (id != "FileName" && id != "MediaComment" && id != "MusicalTempo" && id != "FileSize" &&
            id != "MusicalCategory" && id != "MediaRating" && id != weight)
            WzMedia::AttributeRegistry::instance().removeHandler(id.c_str());
    // Six standard attributes and Weight remain. The count is asserted so that a missing attribute
    // is reported here and not as a picture that differs.
    ASSERT_EQ(controller->countRecords(), 7);
    // Ticks the viewer column for the user attribute, so the picture has ticks in more than one
    // column.
    audio->addToMediaList(weight.c_str(), 0);
    list->deselectAll();
    list->selectRow(rowOf("MusicalTempo"));
    window->show();
    window->setUpdateLocked(false);
    // The whole list is marked for drawing and then drawn at once, so the picture does not depend
    // on an event loop.
    list->getMatrixClient()->invalidate();
    window->updateNow(false);
    Platform::Surface* surface = window->getBackBuffer();
    ASSERT_NE(surface, nullptr);
    surface->flush();
    Platform::Image image;
    ASSERT_TRUE(surface->toImage(image));
    EXPECT_EQ(QuivraTesting::compareWithReference(image, QUIVRA_ORLIN_TEST_DATA, "tag-editor-list"), "");
    window->hide();
}

TEST_F(TagEditorTest, OpeningFindsTheWindowOfTheSettingsAgainAndMakesOneOtherwise)
{
    useProgramTemplates({"BlackWhiteList"});
    // Later counts are compared with this one, so windows that are already there do not matter.
    const int32 before = UDesktop::countWindows();
    ASSERT_TRUE(WzMedia::openTagEditor(audio, false));
    ASSERT_EQ(UDesktop::countWindows(), before + 1);
    CmArray shown;
    // Exactly one window answers for the Audio settings. The fixture's own editor works on them
    // too, but its window is not shown in this test, and the title checked below tells the two
    // apart.
    ASSERT_EQ(UDesktop::collectWindowsForModel(nullptr, shown, audio), 1);
    auto* opened = static_cast<UWindow*>(shown.at(0));
    EXPECT_EQ(std::u16string(opened->getTitle().text16()), u"Tag Editor");
    auto* editor = dynamic_cast<BlackWhiteListController*>(opened->getController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getSpecific(), audio);
    ASSERT_NE(editor->getListView(), nullptr);
    EXPECT_EQ(editor->getListView()->getRowCount(), editor->countRecords());
    // The radio of its type is on, and the buttons reach the controller.
    EXPECT_EQ(editor->getIntValueOf("Audio"), 1);

    // The same settings again: the window shown, no second one.
    EXPECT_TRUE(WzMedia::openTagEditor(audio, false));
    EXPECT_EQ(UDesktop::countWindows(), before + 1);
    // Other settings get their own window.
    MediaSpecificDefaults* midi = MediaDefaults::instance().findSpecific("Midi", false);
    EXPECT_TRUE(WzMedia::openTagEditor(midi, false));
    EXPECT_EQ(UDesktop::countWindows(), before + 2);
    // The windows are closed before the dialog is tried, and the last count in the test expects to
    // be back at the starting number.
    UDesktop::closeAll();

    // As a dialog: the template with the settings' controller.
    std::string dialog;
    {
        // The callback stands in for the dialog and receives the controller it would have shown,
        // so the settings can be checked before the dialog is confirmed.
        QuivraTesting::StandardDialogScope scope([&](const char8* name, IController* shownController, int32, UView*) {
            dialog = name ? name : "";
            auto* running = dynamic_cast<BlackWhiteListController*>(shownController);
            EXPECT_TRUE(running && running->getSpecific() == midi);
            return true;
        });
        EXPECT_TRUE(WzMedia::openTagEditor(midi, true));
    }
    EXPECT_EQ(dialog, "BlackWhiteList");
    // Null settings are refused with false and open nothing.
    EXPECT_FALSE(WzMedia::openTagEditor(nullptr, false));

    // Without the template nothing opens.
    QuivraTesting::SkinTemplate::remove("BlackWhiteList");
    EXPECT_FALSE(WzMedia::openTagEditor(audio, false));
    EXPECT_EQ(UDesktop::countWindows(), before);
}

} // namespace
