#include "attributetesting.h"

#include "media/attributes/columnhandlers.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/uhostlist.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/text/utextedit.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "testsupport/testsupport.h"

#include <filesystem>

namespace
{

using AttributeTesting::CountingAttributes;
using AttributeTesting::StandardRegistry;
using AttributeTesting::textOf;
using AttributeTesting::utf8;
using WzMedia::AttributeHandler;
using WzMedia::FileNameAttributeHandler;

using HandlerTextTest = StandardRegistry;

TEST_F(HandlerTextTest, ValuesAsTheColumnsShowThem)
{
    // The extension setting is shared by the whole process. Releasing it before creating it gives
    // this test a new one even if something earlier left one behind.
    FileNameAttributeHandler::releaseShowExtensions();
    FileNameAttributeHandler::createShowExtensions();
    WzMedia::IntAttributeHandler bitDepth("AudioSampleSize", u"Bit Depth", 2);
    WzMedia::IntAttributeHandler size("FileSize", u"Size", 4);
    // A kind the integer handler has no text for: the table expects false and an empty text for
    // it, not the bare number.
    WzMedia::IntAttributeHandler unknownKind("Odd", u"Odd", 9);
    WzMedia::FloatAttributeHandler real("Real", u"Real", 2);
    // One row for each rule of the text. Sizes switch units by 1024: 1000 stays "1000 Bytes" and
    // 2048 becomes "2.00 KB". Reals are rounded to two decimals, and -0.001 must lose its sign
    // along with its digits. ".wav" keeps its dot part even with extensions hidden, since cutting
    // it would leave an empty name. An answer of true with an empty text is a legal result, so the
    // two are checked separately.
    const struct
    {
        AttributeHandler* handler;
        Variant value;
        bool showExtensions;
        bool answer;
        const char* text;
    } cases[] = {
        {handler("TempoSync"), Variant(int64(5)), false, true, "Yes"},
        {handler("TempoSync"), Variant(int64(0)), false, true, "No"},
        // A text value leaves the text as it was: nothing is drawn.
        {handler("TempoSync"), Variant("maybe"), false, true, ""},
        {&bitDepth, Variant(int64(32)), false, true, "32 bit float"},
        {&bitDepth, Variant(int64(24)), false, true, "24 bit"},
        {&size, Variant(int64(1000)), false, true, "1000 Bytes"},
        {&size, Variant(int64(2048)), false, true, "2.00 KB"},
        {&unknownKind, Variant(int64(3)), false, false, ""},
        {&real, Variant(-0.001), false, true, "0.00"},
        {&real, Variant(2.345), false, true, "2.35"},
        {handler("FileName"), Variant("Loop 01.wav"), false, true, "Loop 01"},
        {handler("FileName"), Variant(u"Loop 01.wav"), true, true, "Loop 01.wav"},
        {handler("FileName"), Variant(".wav"), false, true, ".wav"},
        {handler("FileName"), Variant("no extension"), false, true, "no extension"},
        {handler("MediaFamily"), Variant("Grand|Piano"), false, true, "Grand"},
        {handler("MediaFamily"), Variant("Grand"), false, true, "Grand"},
        {handler("MediaComment"), Variant(int64(-7)), false, true, "-7"},
        {handler("MediaComment"), Variant(u"Snare"), false, true, "Snare"},
        {handler("MediaComment"), Variant(), false, false, ""},
        {handler("MusicalCharacter"), Variant("Dark|Soft"), false, true, "Dark+Soft"},
        {handler("MediaApplicationType"), Variant(""), false, false, ""},
        {handler("MediaApplicationType"), Variant("Music"), false, true, "Music"},
    };
    for (const auto& each : cases)
    {
        // Set again for each row, because the handler reads the shared setting when it makes the
        // text; otherwise a row would inherit the choice of the row before it.
        FileNameAttributeHandler::getShowExtensions()->setValue(each.showExtensions ? 1 : 0);
        Veltraxon::String text;
        EXPECT_EQ(each.handler->getValueText(each.value, text), each.answer)
            << each.handler->getId() << " " << each.text;
        EXPECT_EQ(utf8(text), each.text) << each.handler->getId();
    }
    FileNameAttributeHandler::releaseShowExtensions();
}

TEST_F(HandlerTextTest, GetTextNeedsAValueAndWidthsFallBackWithoutAPort)
{
    // The same set is first asked while empty and then with a comment in it. A null set and a set
    // without the value must both answer false, so callers need not tell them apart.
    WzMedia::PAttributes attributes;
    Veltraxon::String text;
    EXPECT_FALSE(handler("MediaComment")->getText(nullptr, text));
    EXPECT_FALSE(handler("MediaComment")->getText(&attributes, text));
    attributes.setAttribute("MediaComment", Variant("kick"), 0);
    EXPECT_TRUE(handler("MediaComment")->getText(&attributes, text));
    EXPECT_EQ(utf8(text), "kick");
    // Without a draw port nothing can be measured, so the answer is a fixed width where the
    // handler has one (200 and 180 here) and -1 where it has none. The instrument column gives its
    // width even without a set.
    EXPECT_EQ(handler("MediaComment")->getCellWidth(&attributes, nullptr), 200);
    EXPECT_EQ(handler("MusicalInstrument")->getCellWidth(nullptr, nullptr), 180);
    EXPECT_EQ(handler("TempoSync")->getCellWidth(&attributes, nullptr), -1);
    EXPECT_EQ(handler("FileName")->getCellWidth(&attributes, nullptr), -1);
    EXPECT_EQ(handler("MediaComment")->measureText(nullptr, nullptr), -1);
}

TEST_F(HandlerTextTest, YesNoInputBecomesOneOrZero)
{
    // Only the beginning of the text decides, in either letter case: "yellow" counts as yes. Text
    // that is neither yes nor no, the empty one included, stays as typed and is not turned into
    // "0".
    const struct
    {
        Variant typed;
        const char* after;
    } cases[] = {
        {Variant("yes"), "1"}, {Variant(u"Y"), "1"},     {Variant("yellow"), "1"}, {Variant(u"No"), "0"},
        {Variant("n"), "0"},   {Variant("1"), "1"},      {Variant(u"maybe"), "maybe"},
        {Variant(""), ""},
    };
    for (const auto& each : cases)
    {
        Variant value(each.typed);
        handler("TempoSync")->normalizeInput(value);
        EXPECT_EQ(AttributeTesting::variantText(value), each.after);
    }
    // A value that is already an integer passes through untouched: 5 stays 5 and does not become
    // 1.
    Variant number(int64(5));
    handler("TempoSync")->normalizeInput(number);
    EXPECT_EQ(number.getKind(), Variant::kInteger);
    const int64 kept = number.intValue; // packed: no reference to the member
    EXPECT_EQ(kept, 5);
    // Other handlers keep what was typed.
    Variant typed("yes");
    handler("MediaComment")->normalizeInput(typed);
    EXPECT_EQ(AttributeTesting::variantText(typed), "yes");
}

TEST_F(HandlerTextTest, EditValuesCarryTheValueAndReadBack)
{
    WzMedia::IntAttributeHandler* size = static_cast<WzMedia::IntAttributeHandler*>(handler("FileSize"));
    // The edit value comes with a reference for the caller, which is why each one made here is
    // released. Its lower limit is the smallest int32, so a negative number such as -12 or -3 is
    // not cut off at 0 on its way in or out.
    UValue* edited = size->createEditValue(Variant(int64(-12)));
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->getValue(), -12);
    EXPECT_EQ(edited->getMin(), std::numeric_limits<int32>::min());
    edited->setValue(-3);
    Variant back;
    EXPECT_TRUE(size->readEditValue(edited, back));
    EXPECT_EQ(back.getKind(), Variant::kInteger);
    const int64 read = back.intValue;
    EXPECT_EQ(read, -3);
    edited->releaseRef();

    auto* real = static_cast<WzMedia::FloatAttributeHandler*>(handler("AudioSampleRate"));
    // An integer variant given to the real handler does not carry over: the edit value starts at
    // 0, not at 3. The stored value has to be of the floating kind to show up in the field.
    edited = real->createEditValue(Variant(int64(3)));
    ASSERT_NE(edited, nullptr);
    EXPECT_FLOAT_EQ(edited->getFloatValue(), 0.0f);
    edited->releaseRef();

    auto* text = static_cast<WzMedia::StringAttributeHandler*>(handler("MediaComment"));
    // Reading back from no edit value still answers true and leaves the variant as it was, so a
    // true answer alone does not prove that something was read.
    Variant kept("kept");
    EXPECT_TRUE(text->readEditValue(nullptr, kept));
    EXPECT_EQ(AttributeTesting::variantText(kept), "kept");
    // Family names offer no edit value. The edit test further down relies on the same rule when it
    // expects `editCell` to refuse this column.
    EXPECT_EQ(static_cast<WzMedia::StdAttributeHandler*>(handler("MediaFamily"))->createEditValue(Variant("a")),
              nullptr);
}

// ---------------------------------------------------------------------------
// Editing in a list

class EditContext : public UMatrixDef
{
public:
    // Takes any message as handled and counts the ones that report a finished edit. The tests
    // compare this count with the number of writes, because a list must be told of a change once
    // and not be told when nothing changed.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("editDone")) ++editDone;
        return true;
    }
    int editDone = 0;
};

// The stage for edits in a list: a window on a headless display holding a matrix view of five
// rows, with `context` as the view's definition and message receiver. Pop-up menus do not open;
// the runner installed here records the call and returns `answer` at once, so a test picks the
// menu choice by setting `answer` before it calls `editCell`.
class HandlerEditTest : public StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        // The display must be in place before the window is made and shown, since the window opens
        // on whatever display is set at that moment.
        UPlatformDisplay::set(&display);
        window = new UWindow(Veltraxon::Rect(100, 100, 400, 400), u"media");
        window->show();
        context = new EditContext;
        // A reference for the fixture itself, given back in `TearDown`, so that the counter can be
        // read for as long as a test runs, whatever the view does with its own.
        context->retain();
        view = new UMatrixView(URect(0, 0, 200, 160), 0, context, nullptr, -1, 0);
        view->setRowHeight(16);
        window->addView(view);
        view->setRowCount(5);
        // The runner captures this fixture, so it must not outlive it. The previous one is kept
        // here and put back as the first step of `TearDown`.
        previousRunner = UMenu::setPopupRunner([this](UMenu& menu, const UPoint& where) {
            ++popups;
            shownAt = where;
            shownCount = menu.getItemCount();
            return answer;
        });
    }
    void TearDown() override
    {
        UMenu::setPopupRunner(previousRunner);
        // The current edit is static and points to an attribute set that is often a local of the
        // test body, gone by now. Cleared here, it can't be reached by the closing window or by
        // the next test.
        WzMedia::StdAttributeHandler::clearCurrentEdit();
        window->hide();
        window->releaseRef();
        context->releaseRef();
        // The display is a member of the fixture and dies with it, so the global pointer to it is
        // taken back once the window no longer needs it.
        UPlatformDisplay::set(nullptr);
        StandardRegistry::TearDown();
    }
    // Left, top, right, bottom: with rows 16 high, 32 to 48 is the row of index 2. The tests pass
    // other row numbers with the same rectangle, so the row argument and not the rectangle decides
    // which row is redrawn.
    URect cell{10, 32, 90, 48};
    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UMatrixView* view = nullptr;
    EditContext* context = nullptr;
    UMenu::PopupRunner previousRunner;
    int popups = 0;
    // What the next menu returns: the tag of the chosen item, or -1 for a menu that was dismissed.
    int32 answer = -1;
    int32 shownCount = 0;
    UPoint shownAt;
};

TEST_F(HandlerEditTest, AReadOnlyValueOpensNothing)
{
    CountingAttributes attributes;
    attributes.setAttribute("TempoSync", Variant(int64(1)), WzMedia::kWriteProtected);
    attributes.setAttribute("MediaComment", Variant("locked"), WzMedia::kWriteProtected);
    // Filling the set counts as writing, so the counter starts again here and afterwards shows
    // only what the handlers wrote.
    attributes.writes = 0;
    // A valid choice on purpose. If a menu did open for the locked value, it would pick something,
    // and both `popups` and `writes` would show it.
    answer = 0;
    EXPECT_FALSE(handler("TempoSync")->editCell(&attributes, cell, context, 2));
    EXPECT_FALSE(handler("MediaComment")->editCell(&attributes, cell, context, 2));
    EXPECT_EQ(popups, 0);
    EXPECT_EQ(view->getMatrixClient()->getEditControl(), nullptr);
    EXPECT_EQ(WzMedia::StdAttributeHandler::getCurrentEdit(), nullptr);
    EXPECT_EQ(attributes.writes, 0);
    EXPECT_EQ(context->editDone, 0);
}

TEST_F(HandlerEditTest, TheYesNoPopupWritesTheChoice)
{
    // The set starts without the value, so a missing value can be edited like a stored one. The
    // menu has two items and a choice of 1 is stored as "1".
    CountingAttributes attributes;
    answer = 1;
    EXPECT_TRUE(handler("TempoSync")->editCell(&attributes, cell, context, 2));
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(shownCount, 2);
    EXPECT_EQ(textOf(attributes, "TempoSync"), "1");
    EXPECT_EQ(context->editDone, 1);
    // Dismissed: nothing written, false.
    answer = -1;
    EXPECT_FALSE(handler("TempoSync")->editCell(&attributes, cell, context, 2));
    // The one write is that of the first choice; dismissing the menu added none.
    EXPECT_EQ(attributes.writes, 1);
    EXPECT_EQ(context->editDone, 1);
}

TEST_F(HandlerEditTest, ChoosingTheStoredApplicationTypeWritesNothingUnlessAsked)
{
    // Choice 1 is the stored "Music" and choice 2 is "General". Picking the stored type again is
    // skipped, unless the attribute carries the flag 0x10: then it is written and reported
    // although the text stays the same.
    const struct
    {
        uint32 flags;
        int32 choice;
        int writes;
        int editDone;
        const char* after;
    } cases[] = {
        {0, 1, 0, 0, "Music"},
        {0x10, 1, 1, 1, "Music"},
        {0, 2, 1, 1, "General"},
        {0, -1, 0, 0, "Music"},
    };
    for (const auto& each : cases)
    {
        CountingAttributes attributes;
        attributes.setAttribute("MediaApplicationType", Variant("Music"), each.flags);
        attributes.writes = 0;
        context->editDone = 0;
        answer = each.choice;
        // Empties the list of dirty rows, so that the check below sees only the rows this case
        // marked.
        view->takeDirtyRows();
        // True even for a dismissed menu, unlike the yes/no column, which answers false then. What
        // happened is to be read from `writes` and `editDone`, not from this answer.
        EXPECT_TRUE(handler("MediaApplicationType")->editCell(&attributes, cell, context, 3));
        EXPECT_EQ(shownCount, 3);
        EXPECT_EQ(attributes.writes, each.writes) << each.flags << " " << each.choice;
        EXPECT_EQ(context->editDone, each.editDone) << each.flags << " " << each.choice;
        EXPECT_EQ(textOf(attributes, "MediaApplicationType"), each.after);
        // Row 3 is the row given to `editCell`. Only the changed row is redrawn, not the whole
        // list.
        if (each.writes) EXPECT_EQ(view->takeDirtyRows(), std::vector<int32>{3});
    }
    // The pop-up opens below the cell, on the screen.
    EXPECT_EQ(shownAt.y, 100 + cell.bottom);
    // Without a list to show it in, nothing is offered.
    CountingAttributes loose;
    popups = 0;
    EXPECT_FALSE(handler("MediaApplicationType")->editCell(&loose, cell, nullptr, 0));
    EXPECT_EQ(popups, 0);
}

TEST_F(HandlerEditTest, ATextEditWritesWhenItsFieldEnds)
{
    CountingAttributes attributes;
    attributes.setAttribute("MediaComment", Variant("old"), 0);
    attributes.writes = 0;
    AttributeHandler* comment = handler("MediaComment");
    // For a text column `editCell` only opens the field and returns. The write comes later, when
    // the handler's `update` hears from the field's value, so the handler has to remember the set
    // in between as the current edit.
    ASSERT_TRUE(comment->editCell(&attributes, cell, context, 1));
    EXPECT_EQ(WzMedia::StdAttributeHandler::getCurrentEdit(), &attributes);
    UView* field = view->getMatrixClient()->getEditControl();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isA("UTextEdit"));
    UValue* edited = static_cast<UTextEdit*>(field)->getValue();
    ASSERT_NE(edited, nullptr);
    // The tag marks the value as belonging to a cell edit. `update` can be called for other values
    // too, as the next lines do, and must tell them apart.
    EXPECT_EQ(edited->getTag(), WzMedia::StdAttributeHandler::kEditTag);
    // Another value's report does not end the edit.
    UValue other;
    comment->update(&other, 1);
    EXPECT_EQ(attributes.writes, 0);
    static_cast<UStringValue*>(edited)->setString(u"new");
    // Stands for the field's own report that editing ended. The order matters for the checks: the
    // text is written, the list is told, and the current edit is forgotten, which is what makes a
    // second report harmless.
    comment->update(edited, 1);
    EXPECT_EQ(textOf(attributes, "MediaComment"), "new");
    EXPECT_EQ(context->editDone, 1);
    EXPECT_EQ(WzMedia::StdAttributeHandler::getCurrentEdit(), nullptr);
    // The edit is over: a late report writes nothing.
    comment->update(edited, 1);
    EXPECT_EQ(attributes.writes, 1);
    // Family names are not edited as text.
    EXPECT_FALSE(handler("MediaFamily")->editCell(&attributes, cell, context, 1));
    EXPECT_FALSE(handler("FilePath")->editCell(&attributes, cell, context, 1));
}

// Adds a real folder with two files and a set that describes one of them by path and name, so a
// test can check the disk and the attribute together. "Taken.wav" is there as the name that a
// rename must not overwrite.
class FileRenameTest : public HandlerEditTest
{
protected:
    void SetUp() override
    {
        HandlerEditTest::SetUp();
        // The file system is one shared object. It is made only if none exists, and `TearDown`
        // releases only the one made here, never one that belongs to somebody else.
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        FileNameAttributeHandler::releaseShowExtensions();
        FileNameAttributeHandler::createShowExtensions();
        ASSERT_TRUE(QuivraTesting::writeFile(folder.at("Loop 01.wav"), "riff"));
        ASSERT_TRUE(QuivraTesting::writeFile(folder.at("Taken.wav"), "other"));
        // The new path's first reference goes with the variant to `setAttribute`, which takes it
        // over, so the fixture does not release it.
        auto* path = new FNPath(FNPath::fromNative(folder.at("Loop 01.wav"), FPath::kFile));
        attributes.setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(path)), 0);
        attributes.setAttribute("FileName", Variant("Loop 01.wav"), 0);
        attributes.writes = 0;
    }
    void TearDown() override
    {
        FileNameAttributeHandler::releaseShowExtensions();
        if (ownFiles) ownFiles->releaseRef();
        HandlerEditTest::TearDown();
    }
    // Types the name into the open field and ends the edit.
    void type(const char16* name)
    {
        // The field belongs to the edit that `editCell` opened just before, so this helper has to
        // follow such a call. With no field open the check ends the helper, not the test that
        // called it.
        UView* field = view->getMatrixClient()->getEditControl();
        ASSERT_NE(field, nullptr);
        UValue* edited = static_cast<UTextEdit*>(field)->getValue();
        static_cast<UStringValue*>(edited)->setString(name);
        handler("FileName")->update(edited, 1);
    }
    QuivraTesting::TempFolder folder{"mediarename"};
    FNFileSystem* ownFiles = nullptr;
    CountingAttributes attributes;
};

TEST_F(FileRenameTest, TheShownNameRenamesTheFileAndKeepsItsType)
{
    // With extensions hidden the field offers "Loop 01". The typed "Loop 02" gets the old ".wav"
    // back before the file is renamed, and the attribute then holds the full "Loop 02.wav".
    // Without that step the file would lose its type.
    ASSERT_TRUE(handler("FileName")->editCell(&attributes, cell, context, 0));
    UValue* edited = static_cast<UTextEdit*>(view->getMatrixClient()->getEditControl())->getValue();
    Veltraxon::String shown;
    edited->toString(shown);
    EXPECT_EQ(utf8(shown), "Loop 01");
    type(u"Loop 02");
    EXPECT_TRUE(std::filesystem::exists(folder.at("Loop 02.wav")));
    EXPECT_FALSE(std::filesystem::exists(folder.at("Loop 01.wav")));
    EXPECT_EQ(textOf(attributes, "FileName"), "Loop 02.wav");
    EXPECT_EQ(context->editDone, 1);
}

std::vector<std::string> renameAlerts;
int32 recordRenameAlert(const FAlertRequest& request)
{
    // A null text is recorded as an empty string, since building a string from a null pointer is
    // not wanted here. The answer 1 stands in for a pressed button, so no dialog waits.
    renameAlerts.push_back(utf8Of(Veltraxon::String(request.text ? request.text : u"")));
    return 1;
}

TEST_F(FileRenameTest, RefusedNamesLeaveTheFileAndTheAttribute)
{
    // Only the disk's refusal is told, by the file operation: the handler
    // turns the other names away before it asks the disk.
    renameAlerts.clear();
    const UAlert::Presenter kept = UAlert::setPresenter(&recordRenameAlert);
    struct Case
    {
        const char16* name;
        bool alerted;
    };
    // An empty name, names with a folder part and the dot names are refused before the disk is
    // asked, so a rename can't move the file elsewhere. "Loop 01" is the present name and
    // therefore no change. Only "Taken" gets as far as the disk, which refuses it because
    // "Taken.wav" exists.
    const Case refused[] = {{u"", false},  {u"../Loop 03", false}, {u"sub/Loop 03", false}, {u"..", false},
                            {u".", false}, {u"Taken", true},       {u"Loop 01", false}};
    for (const Case& each : refused)
    {
        renameAlerts.clear();
        // The edit opens normally for each name; the refusal comes only when it ends. The file and
        // the attribute are unchanged after each round, so the next one can start from the same
        // state.
        ASSERT_TRUE(handler("FileName")->editCell(&attributes, cell, context, 0));
        type(each.name);
        EXPECT_TRUE(std::filesystem::exists(folder.at("Loop 01.wav")));
        EXPECT_EQ(textOf(attributes, "FileName"), "Loop 01.wav");
        EXPECT_EQ(QuivraTesting::readFile(folder.at("Taken.wav")), "other");
        EXPECT_EQ(renameAlerts, each.alerted ? std::vector<std::string>{folder.at("Loop 01.wav") +
                                                                        "\ncould not be renamed."}
                                             : std::vector<std::string>{});
    }
    UAlert::setPresenter(kept);
    EXPECT_EQ(attributes.writes, 0);
    EXPECT_EQ(context->editDone, 0);
    // Still just the two files of `SetUp`: no refused name left a new file or folder behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.get()), {}), 2);
}

} // namespace

namespace
{

// ---------------------------------------------------------------------------
// Rating, key and list columns

WzMedia::PAttributes* channelOf(int64 type, const char* name, int64 track)
{
    auto* channel = new WzMedia::PAttributes;
    // A negative type or track number and a null name mean that the attribute is not set at all,
    // which the column shows differently from a stored value. The caller gets the first reference
    // to the channel.
    if (type >= 0) channel->setAttribute("ChannelType", Variant(type), 0);
    if (name) channel->setAttribute("ChannelTrackName", Variant(name), 0);
    if (track >= 0) channel->setAttribute("ChannelTrackNumber", Variant(track), 0);
    return channel;
}

Veltraxon::FUnknown* listOf(const std::vector<WzMedia::PAttributes*>& items, int32 plainCount = 0)
{
    auto* list = new UHostList;
    for (WzMedia::PAttributes* item : items)
    {
        // The list keeps its own reference to the item, so the one handed in by `channelOf` is
        // given back here. After the call the list alone keeps the items alive.
        list->add(static_cast<WzMedia::IAttributes*>(item));
        item->releaseRef();
    }
    for (int32 i = 0; i < plainCount; ++i)
    {
        auto* plain = new WzMedia::PAttributes;
        list->add(static_cast<WzMedia::IAttributes*>(plain));
        plain->releaseRef();
    }
    // The reference of the new list passes to the caller, who must release it when the text has
    // been read.
    return static_cast<Veltraxon::IList*>(list);
}

using ColumnTextTest = StandardRegistry;

TEST_F(ColumnTextTest, RatingsKeysAndLists)
{
    // Channel 1 is the left speaker's type of the speaker table.
    WzMedia::PAttributes left;
    // Ratings are held to 0 to 5 stars, so 7 shows five and -2 none. Root keys count from 0 to 11;
    // outside that range the text is empty but the answer still true. The real 2.0 is not read as
    // key 2 and shows "C", the name of key 0. A region list shows only its number of items, a
    // channel list the parts each channel has, and an empty "[  ]" for one with none.
    const struct
    {
        const char* id;
        Variant value;
        bool answer;
        const char* text;
    } cases[] = {
        {"MediaRating", Variant(int64(3)), true, "* * *"},
        {"MediaRating", Variant(int64(7)), true, "* * * * *"},
        {"MediaRating", Variant(int64(-2)), true, ""},
        {"MediaRating", Variant("4"), true, ""},
        {"MusicalRootKey", Variant(int64(1)), true, "C#/Db"},
        {"MusicalRootKey", Variant(int64(11)), true, "B"},
        {"MusicalRootKey", Variant(int64(-1)), true, ""},
        {"MusicalRootKey", Variant(int64(12)), true, ""},
        {"MusicalRootKey", Variant(2.0), true, "C"},
        {"AudioRegionList", Variant(listOf({}, 12)), true, "12 Items"},
        {"AudioRegionList", Variant("not a list"), false, ""},
        {"AudioChannelList", Variant(listOf({channelOf(-1, nullptr, 3)})), true, "[ Track:3 ]"},
        {"AudioChannelList", Variant(listOf({channelOf(-1, "Kick", -1), channelOf(-1, nullptr, -1)})), true,
         "[ Name:Kick ]  [  ]"},
        {"AudioChannelList", Variant(int64(2)), false, ""},
    };
    for (const auto& each : cases)
    {
        Veltraxon::String text;
        EXPECT_EQ(handler(each.id)->getValueText(each.value, text), each.answer) << each.id << " " << each.text;
        EXPECT_EQ(utf8(text), each.text) << each.id;
        // The rows with lists own them through the variant's bare pointer, so each list is
        // released after its only use. The other kinds hold nothing to release.
        if (each.value.getKind() == Variant::kObject) each.value.object->release();
    }
    // With a speaker type the short name leads.
    Veltraxon::FUnknown* typed = listOf({channelOf(1, "Kick", 1), channelOf(2, nullptr, 2)});
    Veltraxon::String text;
    ASSERT_TRUE(handler("AudioChannelList")->getValueText(Variant(typed), text));
    const std::string shown = utf8(text);
    // The speaker's short name itself is not compared; the checks only need something to stand
    // before the first " | ". This keeps the test independent of the speaker table's wording.
    EXPECT_EQ(shown.rfind("[ ", 0), 0u) << shown;
    EXPECT_NE(shown.find(" | Name:Kick | Track:1 ]  [ "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" | Track:2 ]"), std::string::npos) << shown;
    typed->release();
    (void)left;
}

TEST(RatingDrag, ThePointerShareOfTheStarsRoundsToARating)
{
    // The rating is five times the pointer's share of the width, rounded and held to 0 to 5: 11 of
    // 100 gives 0.55 and so 1, while 9 of 100 gives 0.45 and so 0. A width of 0 or less has no
    // share, so the current rating is returned and no division takes place.
    const struct
    {
        int32 offset;
        int32 width;
        int32 current;
        int32 rating;
    } cases[] = {
        {60, 100, 0, 3}, {0, 100, 4, 0}, {-30, 100, 2, 0}, {400, 100, 1, 5},
        {9, 100, 2, 0},  {11, 100, 2, 1}, {50, 0, 2, 2},   {50, -4, 4, 4},
    };
    for (const auto& each : cases)
        EXPECT_EQ(WzMedia::RatingAttributeHandler::ratingAt(each.offset, each.width, each.current), each.rating)
            << each.offset << "/" << each.width;
}

// Plays the pointer: each idle pass takes the next position, the last one
// releases the button.
class PointerScript : public CmObject
{
public:
    PointerScript(Platform::HeadlessDisplay& display, std::vector<int32> xs, int32 y)
        : display(display), xs(std::move(xs)), y(y)
    {
        // From here on each idle pass of the controller moves the pointer one step. The destructor
        // must take the object off the list again, or the controller would call an object that is
        // gone.
        UController::instance().addIdleClient(this);
    }
    ~PointerScript() override { UController::instance().removeIdleClient(this); }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        // The button is held for all positions but the last. With three positions, passes 0 and 1
        // report it down and pass 2 up; later passes leave the pointer where it is.
        if (step < xs.size())
            display.setPointer(xs[step], y, step + 1 < xs.size() ? 1u : 0u);
        ++step;
        return true;
    }
    Platform::HeadlessDisplay& display;
    std::vector<int32> xs;
    int32 y;
    size_t step = 0;
};

TEST_F(HandlerEditTest, DraggingAcrossTheStarsWritesTheRating)
{
    // The drag is measured against the width of the text of all stars, not against the cell, so
    // the test takes the same text from the same context to find its positions.
    const int32 width = context->getTextWidth(WzMedia::RatingAttributeHandler::kAllStars, false);
    ASSERT_GT(width, 0);
    Veltraxon::Point origin(cell.left, cell.bottom);
    // The pointer is given in screen coordinates and the cell in those of the view, so the
    // starting point is converted before any position is derived from it.
    view->getMatrixClient()->localToGlobal(origin);
    const int32 threeFifths = origin.x + width * 3 / 5;
    // Each path repeats its last position, because the final step is the one that lets the button
    // go. The third path moves away and returns: it ends on the stored rating, so neither a write
    // nor a report is due even though the rating changed on the way.
    const struct
    {
        const char* what;
        int64 start;
        std::vector<int32> path;
        int64 after;
        int editDone;
    } cases[] = {
        {"from the left edge to three fifths", 0, {origin.x, threeFifths, threeFifths}, 3, 1},
        {"back to the left edge", 3, {threeFifths, origin.x, origin.x}, 0, 1},
        {"out and back to the start", 0, {origin.x, threeFifths, origin.x, origin.x}, 0, 0},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        CountingAttributes attributes;
        attributes.setAttribute("MediaRating", Variant(each.start), 0);
        context->editDone = 0;
        // The button is already down when `editCell` starts, as it is after a real click. Without
        // this the drag would have nothing to follow.
        display.setPointer(each.path.front(), origin.y, 1);
        auto* script = new PointerScript(display, each.path, origin.y);
        // The call follows the pointer until the button goes up and relies on the idle passes to
        // move it, so the script must exist before the call and be released only afterwards.
        EXPECT_TRUE(handler("MediaRating")->editCell(&attributes, cell, context, 2));
        script->releaseRef();
        EXPECT_EQ(textOf(attributes, "MediaRating"), std::to_string(each.after));
        EXPECT_EQ(context->editDone, each.editDone);
    }
    // A locked rating is not dragged.
    CountingAttributes locked;
    // No script runs here: a locked rating must be refused at once, before any pointer is
    // followed.
    locked.setAttribute("MediaRating", Variant(int64(2)), WzMedia::kWriteProtected);
    EXPECT_FALSE(handler("MediaRating")->editCell(&locked, cell, context, 2));
    EXPECT_FALSE(handler("MediaRating")->editCell(&locked, cell, nullptr, 2));
}

TEST_F(HandlerEditTest, TheKeyMenuWritesTheKeyOrNone)
{
    // The menu has 13 items: one for no key and twelve keys. The stored key is the tag less one,
    // so tag 2 stores 1, tag 12 stores 11 and tag 0 stores -1. The dismissed menu's -1 is a tag
    // and not a key: it leaves the stored 4 alone.
    const struct
    {
        int32 tag;
        bool answer;
        const char* after;
        int editDone;
    } cases[] = {{0, true, "-1", 1}, {2, true, "1", 1}, {12, true, "11", 1}, {-1, false, "4", 0}};
    for (const auto& each : cases)
    {
        CountingAttributes attributes;
        attributes.setAttribute("MusicalRootKey", Variant(int64(4)), 0);
        context->editDone = 0;
        answer = each.tag;
        EXPECT_EQ(handler("MusicalRootKey")->editCell(&attributes, cell, context, 1), each.answer) << each.tag;
        EXPECT_EQ(shownCount, 13);
        EXPECT_EQ(textOf(attributes, "MusicalRootKey"), each.after);
        EXPECT_EQ(context->editDone, each.editDone);
    }
    // The -1 that the menu stores for no key has an empty text, so such a cell looks like one
    // without a value.
    Veltraxon::String none;
    handler("MusicalRootKey")->getValueText(Variant(int64(-1)), none);
    EXPECT_TRUE(none.isEmpty());
}

} // namespace

#include "base/utilities/cmrational.h"

namespace
{

// ---------------------------------------------------------------------------
// Signature and beats

// A new fraction for setAttribute, which takes over its reference.
Variant signatureOf(int64 numerator, int64 denominator)
{
    return Variant(static_cast<Veltraxon::FUnknown*>(new CmRational(numerator, denominator)));
}

TEST_F(ColumnTextTest, BeatsAsBarsAndBeatsOfTheSignature)
{
    // The text is whole bars, a dot and the beats left over, both counted from 0: 18 beats in 4/4
    // are 4 bars of 4 and 2 more, "4.2", and 7 in 3/4 are "2.1". Without a usable signature only
    // the beats follow the dot. A numerator of 0 is treated this way too, as it can't be divided
    // by.
    const struct
    {
        const char* what;
        int64 beats; // -1: none stored
        int32 signature; // 0 none, 1 4/4, 2 3/4, 3 a text, 4 0/4
        bool answer;
        const char* text;
    } cases[] = {
        {"18 in 4/4", 18, 1, true, "4.2"},
        {"18 without signature", 18, 0, true, ".18"},
        {"7 in 3/4", 7, 2, true, "2.1"},
        {"a signature of another kind", 7, 3, false, ""},
        {"a numerator of 0 counts as none", 7, 4, true, ".7"},
        {"no beats", -1, 1, false, ""},
    };
    for (const auto& each : cases)
    {
        WzMedia::PAttributes medium;
        if (each.beats >= 0) medium.setAttribute("MusicalBeats", Variant(each.beats), 0);
        if (each.signature == 1) medium.setAttribute("MusicalSignature", signatureOf(4, 4), 0);
        if (each.signature == 2) medium.setAttribute("MusicalSignature", signatureOf(3, 4), 0);
        if (each.signature == 3) medium.setAttribute("MusicalSignature", Variant("3/4"), 0);
        if (each.signature == 4) medium.setAttribute("MusicalSignature", signatureOf(0, 4), 0);
        Veltraxon::String text;
        EXPECT_EQ(handler("MusicalBeats")->getText(&medium, text), each.answer) << each.what;
        EXPECT_EQ(utf8(text), each.text) << each.what;
    }
    // The way back: bars times the numerator plus beats, so "2.1" in 3/4 is 2 * 3 + 1 = 7. Without
    // a signature a bar counts as 4 beats, so "3" gives 12. Text without a number gives 0 and no
    // error.
    const struct
    {
        const char* typed;
        int32 numerator; // 0: no signature
        int64 total;
    } parses[] = {{"2.1", 3, 7}, {".18", 0, 18}, {"4.2", 4, 18}, {"4.2", 0, 18}, {"3", 0, 12}, {"", 4, 0}, {"x", 4, 0}};
    for (const auto& each : parses)
    {
        WzMedia::PAttributes medium;
        if (each.numerator) medium.setAttribute("MusicalSignature", signatureOf(each.numerator, 4), 0);
        EXPECT_EQ(WzMedia::MusicalBeatsAttributeHandler::parseBeats(Veltraxon::String(each.typed), &medium), each.total)
            << each.typed;
    }
}

TEST_F(ColumnTextTest, SignaturesAsFractions)
{
    auto* signature = static_cast<WzMedia::MusicalSignatureAttributeHandler*>(handler("MusicalSignature"));
    Veltraxon::String text;
    // The fraction is kept as written: 6/8 must not be shortened to 3/4, which is a different
    // signature.
    CmRational sixEighths(6, 8);
    EXPECT_TRUE(signature->getValueText(Variant(static_cast<Veltraxon::FUnknown*>(&sixEighths)), text));
    EXPECT_EQ(utf8(text), "6/8");
    EXPECT_FALSE(signature->getValueText(Variant("6/8"), text));
    // Numerator and denominator may be separated by a space or a slash. An empty text is not an
    // error of form but the sign that no signature was given, and is answered with false.
    const struct
    {
        const char16* typed;
        bool parsed;
        int64 numerator;
        int64 denominator;
    } cases[] = {{u"6 8", true, 6, 8}, {u"3/4", true, 3, 4}, {u"", false, 0, 0}};
    for (const auto& each : cases)
    {
        Variant value;
        EXPECT_EQ(signature->parseValue(each.typed, value), each.parsed);
        if (!each.parsed) continue;
        auto* read = static_cast<CmRational*>(CmObject::castFromUnknown(value.object, "CmRational"));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getNumerator(), each.numerator);
        EXPECT_EQ(read->getDenominator(), each.denominator);
    }
}

TEST_F(HandlerEditTest, TypedBeatsAreStoredUnlessUnchanged)
{
    const struct
    {
        const char16* typed;
        const char* after;
        int writes;
        int editDone;
    } cases[] = {{u"2.1", "7", 1, 1}, {u"2.0", "<none>", 0, 0}, {u"0.0", "<none>", 1, 1}};
    for (const auto& each : cases)
    {
        CountingAttributes medium;
        medium.setAttribute("MusicalSignature", signatureOf(3, 4), 0);
        medium.setAttribute("MusicalBeats", Variant(int64(6)), 0);
        medium.writes = 0;
        context->editDone = 0;
        ASSERT_TRUE(handler("MusicalBeats")->editCell(&medium, cell, context, 0));
        UValue* edited = static_cast<UTextEdit*>(view->getMatrixClient()->getEditControl())->getValue();
        Veltraxon::String shown;
        edited->toString(shown);
        EXPECT_EQ(utf8(shown), "2.0") << "6 beats in 3/4";
        static_cast<UStringValue*>(edited)->setString(each.typed);
        handler("MusicalBeats")->update(edited, 1);
        if (std::string(each.after) == "<none>" && each.writes == 0)
            EXPECT_EQ(textOf(medium, "MusicalBeats"), "6") << "unchanged";
        else
            EXPECT_EQ(textOf(medium, "MusicalBeats"), each.after);
        EXPECT_EQ(medium.writes, each.writes);
        EXPECT_EQ(context->editDone, each.editDone);
    }
}

} // namespace

#include "audio/media/imedialist.h"
#include "audio/media/pmedium.h"
#include "base/values/ufloatvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/udrawport.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/ttimecontrol.h"

namespace
{

// ---------------------------------------------------------------------------
// Edits through a selection of several media

// The set a selection is edited through: values of its own, and the list of
// the selected media, each a medium over a set of its own.
class SelectionAttributes : public CountingAttributes, public WzMedia::IMediaList
{
public:
    explicit SelectionAttributes(const std::vector<WzMedia::PAttributes*>& selected)
    {
        // The mediums refer to the sets handed in, which in these tests are locals. They are
        // declared before the selection and so outlive it.
        for (WzMedia::PAttributes* each : selected)
            media.push_back(new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(each)));
    }
    // The list holds one reference for each medium and the destructor gives it back; a plain copy
    // would make two destructors release the same ones.
    SelectionAttributes(const SelectionAttributes&) = delete;
    SelectionAttributes& operator=(const SelectionAttributes&) = delete;
    ~SelectionAttributes() override
    {
        for (WzMedia::PMedium* each : media) each->releaseRef();
    }
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // This is how a handler learns that it edits a selection: it asks the set for its media
        // list. A plain `CountingAttributes` does not get this answer, and its edits then concern
        // the one set only. The reference added here is the caller's to release.
        if (obj && Veltraxon::iidEqual(iid, WzMedia::IMediaList::iid))
        {
            addRef();
            *obj = static_cast<WzMedia::IMediaList*>(this);
            return Veltraxon::kResultOk;
        }
        return CountingAttributes::queryInterface(iid, obj);
    }
    // Both bases declare the counting calls, so they are joined into the one counter of the
    // attribute set. A reference taken through the list interface keeps the same object alive.
    uint32 addRef() override { return CountingAttributes::addRef(); }
    uint32 release() override { return CountingAttributes::release(); }
    WzMedia::IMedium* getMedium(int32 index) override
    {
        // The medium is borrowed: no reference is added. An index outside the list gives null.
        return index >= 0 && index < count() ? media[static_cast<size_t>(index)] : nullptr;
    }
    int32 indexOf(WzMedia::IMedium* medium) override
    {
        for (size_t i = 0; i < media.size(); ++i)
            if (static_cast<WzMedia::IMedium*>(media[i]) == medium) return static_cast<int32>(i);
        return -1;
    }
    int32 count() override { return static_cast<int32>(media.size()); }

private:
    std::vector<WzMedia::PMedium*> media;
};

// A two-second file at 44100 Hz.
void makeTwoSecondFile(WzMedia::PAttributes& medium)
{
    // 88200 frames at 44100 per second are 2 seconds, so 120 beats a minute make 4 beats. The
    // expected numbers of the tempo and beat tests follow from this. Both attributes are needed to
    // know a length.
    medium.setAttribute("AudioSampleRate", Variant(44100.0), 0);
    medium.setAttribute("MediaFrameCount", Variant(int64(88200)), 0);
}

std::string signatureText(WzMedia::AttributeHandler* signature, WzMedia::IAttributes& medium)
{
    Veltraxon::String text;
    if (!signature->getText(&medium, text)) return "<none>";
    return utf8(text);
}

class SelectionEditTest : public HandlerEditTest
{
protected:
    // Opens the field of the handler's cell on the set, lets `type` fill its
    // value and ends the edit.
    template <typename Type>
    void edit(const char* id, WzMedia::IAttributes& set, Type type)
    {
        // Opens, fills and ends the edit in one go, in the order the handler needs. A failed check
        // leaves only this helper, so the test that called it goes on to its own comparisons.
        ASSERT_TRUE(handler(id)->editCell(&set, cell, context, 0)) << id;
        UView* field = view->getMatrixClient()->getEditControl();
        ASSERT_NE(field, nullptr);
        // Read through `UControl`, since the field may be a text edit or a time control depending
        // on the column.
        UValue* edited = static_cast<UControl*>(field)->getValue();
        ASSERT_NE(edited, nullptr);
        type(edited);
        handler(id)->update(edited, 1);
    }
    void typeText(const char* id, WzMedia::IAttributes& set, const char16* text)
    {
        // The cast is unchecked, so this helper fits only columns whose field holds a string
        // value; `typeFloat` has the same limit for float values.
        edit(id, set, [text](UValue* edited) { static_cast<UStringValue*>(edited)->setString(text); });
    }
    void typeFloat(const char* id, WzMedia::IAttributes& set, float number)
    {
        edit(id, set, [number](UValue* edited) { static_cast<UFloatValue*>(edited)->setFloat(number); });
    }
};

TEST_F(SelectionEditTest, ANewSignatureKeepsTheLengthOfEachSelectedMediumWithoutTempo)
{
    // Beats are rescaled by new over old denominator: 16 beats of 4/4 become 16 * 8 / 4 = 32 in
    // 6/8. The numerator has no part in it, so 3/4 keeps 16. The multiplication comes first
    // because 6 / 4 in whole numbers would already lose the half: 6 * 8 / 4 is 12. A stored
    // denominator of 0 is not divided by; the beats stay and the new signature is still written.
    const struct
    {
        const char* what;
        int64 beats;
        int64 denominator; // of the stored signature, numerator 4
        const char16* typed;
        bool tempo; // the first medium has 120 bpm over a two-second file
        const char* first;
        const char* second;
        const char* signature;
    } cases[] = {
        {"4/4 to 6/8 doubles the beats", 16, 4, u"6/8", false, "32", "32", "6/8"},
        {"4/4 to 3/4 keeps them", 16, 4, u"3/4", false, "16", "16", "3/4"},
        {"multiplied first: 6 beats of 4/4 are 12 of 6/8", 6, 4, u"6/8", false, "12", "12", "6/8"},
        {"a tempo counts them from the length", 16, 4, u"6/8", true, "4", "32", "6/8"},
        {"a stored 4/0 is no signature to count from", 16, 0, u"6/8", false, "16", "16", "6/8"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        WzMedia::PAttributes first, second, alone;
        // The third set is filled like the others but not selected, which shows that only the
        // listed media are recounted.
        for (WzMedia::PAttributes* medium : {&first, &second, &alone})
            medium->setAttribute("MusicalBeats", Variant(each.beats), 0);
        if (each.tempo)
        {
            makeTwoSecondFile(first);
            // Only the first medium gets a tempo and a length, so one edit covers both ways: 2
            // seconds at 120 give it 4 beats, while the second is rescaled from its stored beats.
            first.setAttribute("MusicalTempo", Variant(120.0), 0);
        }
        SelectionAttributes selection({&first, &second});
        selection.setAttribute("MusicalSignature", signatureOf(4, each.denominator), 0);
        context->editDone = 0;
        typeText("MusicalSignature", selection, each.typed);
        EXPECT_EQ(textOf(first, "MusicalBeats"), each.first);
        EXPECT_EQ(textOf(second, "MusicalBeats"), each.second);
        EXPECT_EQ(textOf(alone, "MusicalBeats"), std::to_string(each.beats)) << "not selected";
        EXPECT_EQ(signatureText(handler("MusicalSignature"), selection), each.signature);
        EXPECT_EQ(context->editDone, 1);
    }
}

TEST_F(SelectionEditTest, TheSignatureAloneIsWrittenWithoutASelectionOrAChange)
{
    // A single medium's set recounts nothing.
    CountingAttributes single;
    single.setAttribute("MusicalSignature", signatureOf(4, 4), 0);
    single.setAttribute("MusicalBeats", Variant(int64(16)), 0);
    // The set has no media list, so the beats stay at 16, although the same change doubles them
    // for a selection.
    typeText("MusicalSignature", single, u"6 8");
    EXPECT_EQ(signatureText(handler("MusicalSignature"), single), "6/8");
    EXPECT_EQ(textOf(single, "MusicalBeats"), "16");
    EXPECT_EQ(context->editDone, 1);
    // The stored signature typed again: nothing written, nobody told.
    single.writes = 0;
    typeText("MusicalSignature", single, u"6/8");
    EXPECT_EQ(single.writes, 0);
    EXPECT_EQ(context->editDone, 1);
    // An empty text removes it.
    typeText("MusicalSignature", single, u"");
    EXPECT_EQ(textOf(single, "MusicalSignature"), "<none>");
    EXPECT_EQ(context->editDone, 2);
    // Without an old signature there is no length to keep.
    WzMedia::PAttributes listed;
    listed.setAttribute("MusicalBeats", Variant(int64(16)), 0);
    SelectionAttributes selection({&listed});
    // The selection has beats but no stored signature, so there is no old denominator to rescale
    // from and the 16 beats stay.
    typeText("MusicalSignature", selection, u"6/8");
    EXPECT_EQ(textOf(listed, "MusicalBeats"), "16");
}

TEST_F(SelectionEditTest, ATempoCountsTheBeatsOfEachSelectedFile)
{
    // Four cases under one edit: a file with a length, one that also has a signature, one without
    // a length, and one outside the selection. The medium without a length keeps its 9 beats and
    // gets no default signature, so it is skipped as a whole.
    WzMedia::PAttributes file, signed34, noLength, alone;
    makeTwoSecondFile(file);
    makeTwoSecondFile(signed34);
    signed34.setAttribute("MusicalSignature", signatureOf(3, 4), 0);
    noLength.setAttribute("MusicalBeats", Variant(int64(9)), 0);
    makeTwoSecondFile(alone);
    SelectionAttributes selection({&file, &signed34, &noLength});
    typeFloat("MusicalTempo", selection, 120.0f);
    EXPECT_EQ(textOf(file, "MusicalBeats"), "4");
    EXPECT_EQ(signatureText(handler("MusicalSignature"), file), "4/4") << "a default signature";
    // Also 4, as for the file without a signature: the beats follow from length and tempo alone,
    // and 3/4 only changes how they are shown.
    EXPECT_EQ(textOf(signed34, "MusicalBeats"), "4");
    EXPECT_EQ(signatureText(handler("MusicalSignature"), signed34), "3/4") << "its own kept";
    EXPECT_EQ(textOf(noLength, "MusicalBeats"), "9") << "no rate or frames: left";
    EXPECT_EQ(signatureText(handler("MusicalSignature"), noLength), "<none>");
    EXPECT_EQ(textOf(alone, "MusicalBeats"), "<none>") << "not selected";
    EXPECT_EQ(textOf(selection, "MusicalTempo"), "120.0");
    EXPECT_EQ(context->editDone, 1);

    // The same tempo again: nothing.
    selection.writes = 0;
    typeFloat("MusicalTempo", selection, 120.0f);
    EXPECT_EQ(selection.writes, 0);
    EXPECT_EQ(context->editDone, 1);
    // Below 0.1 bpm the tempo goes, and the beats stay.
    typeFloat("MusicalTempo", selection, 0.05f);
    EXPECT_EQ(textOf(selection, "MusicalTempo"), "<none>");
    EXPECT_EQ(textOf(file, "MusicalBeats"), "4");
    EXPECT_EQ(context->editDone, 2);
}

TEST_F(SelectionEditTest, BeatsGiveEachSelectedFileItsTempo)
{
    WzMedia::PAttributes file, noRate, alone;
    makeTwoSecondFile(file);
    // Frames without a rate give no length, so this medium can't get a tempo and must be passed
    // over, not divided by a missing rate.
    noRate.setAttribute("MediaFrameCount", Variant(int64(88200)), 0);
    makeTwoSecondFile(alone);
    SelectionAttributes selection({&file, &noRate});
    // The selection has no signature, so a bar counts as 4 beats and "2.0" is 8. Eight beats in 2
    // seconds are 4 a second, which makes 240 a minute for the file.
    typeText("MusicalBeats", selection, u"2.0");
    EXPECT_EQ(textOf(selection, "MusicalBeats"), "8");
    EXPECT_EQ(textOf(file, "MusicalTempo"), "240.0");
    EXPECT_EQ(signatureText(handler("MusicalSignature"), file), "4/4");
    EXPECT_EQ(textOf(noRate, "MusicalTempo"), "<none>");
    EXPECT_EQ(textOf(alone, "MusicalTempo"), "<none>");
    // No beats: removed, and no tempo made of them.
    typeText("MusicalBeats", selection, u"0.0");
    EXPECT_EQ(textOf(selection, "MusicalBeats"), "<none>");
    // The file keeps the tempo of the edit before: 0 beats would otherwise give a tempo of 0.
    EXPECT_EQ(textOf(file, "MusicalTempo"), "240.0");
    EXPECT_EQ(context->editDone, 2);
}

TEST(MusicalCounts, BeatsAtATempoRoundAndStayInThirtyTwoBits)
{
    // Beats are frames / rate * tempo / 60, rounded: 2 seconds at 127 give 4.23 and so 4, at 135
    // they give 4.5 and so 5. A result too large for 32 bits, or one that is not a number, is
    // refused with false, because converting it to an integer would have no defined value.
    const struct
    {
        double frames;
        double rate;
        double tempo;
        bool counted;
        int64 beats;
    } cases[] = {
        {88200, 44100, 120, true, 4},  {88200, 44100, 127, true, 4},  {88200, 44100, 135, true, 5},
        {48000, 48000, 0.1, true, 0},  {1e12, 1, 60, false, 0},       {88200, 44100, std::numeric_limits<double>::quiet_NaN(), false, 0},
        {-88200, 44100, 120, true, -3},
    };
    for (const auto& each : cases)
    {
        int64 beats = 0;
        EXPECT_EQ(WzMedia::MusicalTempoAttributeHandler::beatsAtTempo(each.frames, each.rate, each.tempo, beats),
                  each.counted)
            << each.frames << " " << each.tempo;
        // A refused count makes no promise about `beats`, so it is compared only when the answer
        // was true.
        if (each.counted) EXPECT_EQ(beats, each.beats) << each.frames << " " << each.tempo;
    }
}

TEST_F(SelectionEditTest, TimesAreEditedInATimeControl)
{
    // An origin time of a set with a sample rate is taken within one day of 86400 seconds, so
    // 90000 comes back as 3600. Without a rate it is stored as typed. A time equal to the stored
    // one is not written.
    const struct
    {
        const char* what;
        const char* id;
        double rate; // 0: none
        double stored;
        double typed;
        const char* after;
        int editDone;
    } cases[] = {
        {"a duration", "MediaDuration", 0, 1.0, 12.5, "12.5", 1},
        {"an origin with a file rate comes back within a day", "AudioOriginTime", 44100, 0.0, 90000.0, "3600.0", 1},
        {"an origin without a file rate as typed", "AudioOriginTime", 0, 0.0, 90000.0, "90000.0", 1},
        {"the stored time again", "MediaDuration", 0, 12.5, 12.5, "12.5", 0},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.what);
        CountingAttributes medium;
        medium.setAttribute(each.id, Variant(each.stored), 0);
        if (each.rate > 0) medium.setAttribute("AudioSampleRate", Variant(each.rate), 0);
        medium.writes = 0;
        context->editDone = 0;
        edit(each.id, medium, [&](UValue* edited) {
            // Times use a control and value type of their own, not a text field. The type is
            // checked before the casts below depend on it.
            EXPECT_TRUE(view->getMatrixClient()->getEditControl()->isA("TTimeControl"));
            ASSERT_TRUE(edited->isA("TTimeValue"));
            EXPECT_DOUBLE_EQ(static_cast<TTimeValue*>(edited)->getSeconds(), each.stored);
            static_cast<TTimeValue*>(edited)->setSeconds(each.typed, false);
        });
        EXPECT_EQ(textOf(medium, each.id), each.after);
        // The same number is expected for writes and reports: a changed time is written once and
        // reported once, an unchanged one neither.
        EXPECT_EQ(medium.writes, each.editDone);
        EXPECT_EQ(context->editDone, each.editDone);
    }
    // A locked time opens nothing.
    CountingAttributes locked;
    locked.setAttribute("MediaDuration", Variant(3.0), WzMedia::kWriteProtected);
    // The field of the last edit may still be in the view, so the check compares with what was
    // there before and does not expect null.
    UView* before = view->getMatrixClient()->getEditControl();
    EXPECT_FALSE(handler("MediaDuration")->editCell(&locked, cell, context, 0));
    EXPECT_EQ(view->getMatrixClient()->getEditControl(), before);
    EXPECT_EQ(WzMedia::StdAttributeHandler::getCurrentEdit(), nullptr);
}

TEST_F(FileRenameTest, ASelectionRenamesOnlyWhenItHoldsOneMedium)
{
    // The order matters: the renaming case comes last because it moves the file that all three
    // rows start from.
    const struct
    {
        int media;
        bool renamed;
    } cases[] = {{2, false}, {0, false}, {1, true}};
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.media);
        // The same set is listed as often as needed, since only the number of media counts here.
        // The path and the name being edited are those of the selection itself.
        std::vector<WzMedia::PAttributes*> listed(static_cast<size_t>(each.media), &attributes);
        SelectionAttributes selection(listed);
        auto* path = new FNPath(FNPath::fromNative(folder.at("Loop 01.wav"), FPath::kFile));
        selection.setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(path)), 0);
        selection.setAttribute("FileName", Variant("Loop 01.wav"), 0);
        // The field opens for any number of media. Whether a rename is allowed is decided when the
        // edit ends, so with none or two listed the typed name is dropped without touching the
        // disk.
        ASSERT_TRUE(handler("FileName")->editCell(&selection, cell, context, 0));
        type(u"Loop 02");
        EXPECT_EQ(std::filesystem::exists(folder.at("Loop 02.wav")), each.renamed);
        EXPECT_EQ(std::filesystem::exists(folder.at("Loop 01.wav")), !each.renamed);
        EXPECT_EQ(textOf(selection, "FileName"), each.renamed ? "Loop 02.wav" : "Loop 01.wav");
    }
}

} // namespace

#include "audio/media/fcategorytree.h"

namespace
{

// ---------------------------------------------------------------------------
// Vocabulary columns

// Two categories of our own in the program's vocabularies ("Brass" with
// "Horn" and "Tuba", "Pads" without entries), found by their place in the
// menus whatever else the vocabularies hold.
class VocabularyEditTest : public HandlerEditTest
{
protected:
    void SetUp() override
    {
        HandlerEditTest::SetUp();
        // The trees are new ones from `trees()`, and the same nodes go into all three, so one
        // table of cases can serve every vocabulary column. "Pads" without entries is needed
        // because such a category is itself a choice in the two-level menu.
        for (FXmlTree* tree : trees())
        {
            UNode* root = tree->getRoot();
            auto* brass = new CategoryNode(Veltraxon::String(u"Brass"), root);
            root->addChild(brass);
            for (const char16* name : {u"Horn", u"Tuba"}) brass->addChild(new TypeNode(Veltraxon::String(name), brass));
            root->addChild(new CategoryNode(Veltraxon::String(u"Pads"), root));
        }
    }
    void TearDown() override
    {
        // The trees are shared by the whole process. Destroying them makes sure that the
        // categories added here don't turn up in the menus of later tests.
        FCategoryTree::destroy();
        FStyleTree::destroy();
        FPostCategoryTree::destroy();
        HandlerEditTest::TearDown();
    }
    static std::vector<FXmlTree*> trees()
    {
        // Destroying first makes `instance()` build the trees anew. Pointers to the former trees
        // are invalid after this, so it is called in `SetUp`, before the tests take their own
        // pointers.
        FCategoryTree::destroy();
        FStyleTree::destroy();
        FPostCategoryTree::destroy();
        return {&FCategoryTree::instance(), &FStyleTree::instance(), &FPostCategoryTree::instance()};
    }
    // The answer of the flat menu that chooses the category.
    static int32 categoryAnswer(FXmlTree& tree, const char16* name)
    {
        // The flat menu numbers the categories from 1 in tree order, so the first child's answer
        // is 1. A name that is not found gives -1, the same as a dismissed menu; the tests
        // therefore require a positive answer before they use it.
        UNode* root = tree.getRoot();
        for (int32 i = 0; i < root->countChildren(); ++i)
            if (root->childAt(i)->getName() == name) return i + 1;
        return -1;
    }
    // The answer of the two-level menu that chooses the entry (or the
    // category without entries).
    static int32 entryAnswer(FXmlTree& tree, const char16* category, const char16* entry)
    {
        // Walks the leaves in menu order until there are no more. A category without entries
        // counts as one leaf with a null entry, and is found by passing a null `entry`. If the
        // tree held only the nodes added here, Horn would be 1, Tuba 2 and Pads 3.
        UNode* foundEntry = nullptr;
        UNode* foundCategory = nullptr;
        for (int32 leaf = 0; tree.entryAtLeaf(leaf, foundEntry, foundCategory); ++leaf)
            if (foundCategory->getName() == category && (entry ? foundEntry && foundEntry->getName() == entry : !foundEntry))
                return leaf + 1;
        return -1;
    }
};

TEST_F(VocabularyEditTest, ANewCategoryDropsTheEntryOfTheOldOne)
{
    // An instrument belongs to its category, so a new category removes "Brass|Horn". Choosing the
    // stored "Brass" again changes nothing, unless the flag 0x10 is set: then it counts as a new
    // choice and the entry goes too. The post category has no entries of its own column and leaves
    // the instrument alone.
    const struct
    {
        const char* id;
        FXmlTree* tree;
        const char16* chosen; // null: dismissed
        uint32 flags;
        const char* entryId;
        const char* after;
        bool entryKept;
        int editDone;
    } cases[] = {
        {"MusicalCategory", &FCategoryTree::instance(), u"Pads", 0, "MusicalInstrument", "Pads", false, 1},
        {"MusicalCategory", &FCategoryTree::instance(), u"Brass", 0, "MusicalInstrument", "Brass", true, 0},
        {"MusicalCategory", &FCategoryTree::instance(), u"Brass", 0x10, "MusicalInstrument", "Brass", false, 1},
        {"MusicalCategory", &FCategoryTree::instance(), nullptr, 0, "MusicalInstrument", "Brass", true, 0},
        {"MusicalStyle", &FStyleTree::instance(), u"Pads", 0, "MusicalSubStyle", "Pads", false, 1},
        {"MediaCategoryPost", &FPostCategoryTree::instance(), u"Pads", 0, "MusicalInstrument", "Pads", true, 1},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(std::string(each.id) + " " + (each.chosen ? utf8(Veltraxon::String(each.chosen)) : "dismissed"));
        CountingAttributes medium;
        medium.setAttribute(each.id, Variant(u"Brass"), each.flags);
        medium.setAttribute(each.entryId, Variant(u"Brass|Horn"), 0);
        medium.writes = 0;
        context->editDone = 0;
        answer = each.chosen ? categoryAnswer(*each.tree, each.chosen) : -1;
        ASSERT_TRUE(!each.chosen || answer > 0);
        // True also for the dismissed menu; only a missing list makes this column answer false, as
        // the end of the test shows.
        EXPECT_TRUE(handler(each.id)->editCell(&medium, cell, context, 1));
        // One item for each category, whatever else the vocabulary holds, which is why the number
        // is taken from the tree.
        EXPECT_EQ(shownCount, each.tree->getRoot()->countChildren());
        EXPECT_EQ(textOf(medium, each.id), each.after);
        EXPECT_EQ(textOf(medium, each.entryId), each.entryKept ? "Brass|Horn" : "<none>");
        EXPECT_EQ(context->editDone, each.editDone);
    }
    // Without a list to show the menu in, nothing is offered.
    CountingAttributes loose;
    popups = 0;
    EXPECT_FALSE(handler("MusicalCategory")->editCell(&loose, cell, nullptr, 0));
    EXPECT_EQ(popups, 0);
}

TEST_F(VocabularyEditTest, AnEntrySetsItsCategoryAndACategoryWithoutEntriesClearsBoth)
{
    // The entry is stored as a path, "Brass|Tuba", and its category is written with it, so the two
    // columns can't disagree. "Pads" has no entry to store, so the choice removes both values.
    // Both attributes change, yet the list is told once.
    const struct
    {
        const char* id;
        const char* categoryId;
        FXmlTree* tree;
        const char16* category; // null: dismissed
        const char16* entry;
        bool answer;
        const char* path;
        const char* categoryAfter;
        int editDone;
    } cases[] = {
        {"MusicalInstrument", "MusicalCategory", &FCategoryTree::instance(), u"Brass", u"Tuba", true, "Brass|Tuba",
         "Brass", 1},
        {"MusicalInstrument", "MusicalCategory", &FCategoryTree::instance(), u"Pads", nullptr, true, "<none>",
         "<none>", 1},
        {"MusicalInstrument", "MusicalCategory", &FCategoryTree::instance(), nullptr, nullptr, false, "Keys|Organ",
         "Keys", 0},
        {"MusicalSubStyle", "MusicalStyle", &FStyleTree::instance(), u"Brass", u"Horn", true, "Brass|Horn", "Brass",
         1},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.path);
        CountingAttributes medium;
        // A category and entry that the added nodes don't include, so a stored value left
        // untouched can't be mistaken for a choice from the menu.
        medium.setAttribute(each.categoryId, Variant("Keys"), 0);
        medium.setAttribute(each.id, Variant("Keys|Organ"), 0);
        context->editDone = 0;
        answer = each.category ? entryAnswer(*each.tree, each.category, each.entry) : -1;
        ASSERT_TRUE(!each.category || answer > 0);
        EXPECT_EQ(handler(each.id)->editCell(&medium, cell, context, 1), each.answer);
        EXPECT_EQ(textOf(medium, each.id), each.path);
        EXPECT_EQ(textOf(medium, each.categoryId), each.categoryAfter);
        EXPECT_EQ(context->editDone, each.editDone);
    }
}

TEST_F(VocabularyEditTest, EntriesAreMeasuredAsTheyAreShown)
{
    WzMedia::PAttributes medium;
    medium.setAttribute("MusicalInstrument", Variant("Brass|Horn"), 0);
    UDrawPort port(view);
    // The stored "Brass|Horn" is shown as "(Brass) Horn", and the width must be that of the shown
    // text, not of the stored path. With a port but no value there is nothing to measure and the
    // answer is -1, not the fixed width used without a port.
    EXPECT_EQ(handler("MusicalInstrument")->getCellWidth(&medium, &port), port.getStringWidth(u"(Brass) Horn"));
    WzMedia::PAttributes empty;
    EXPECT_EQ(handler("MusicalInstrument")->getCellWidth(&empty, &port), -1);
    // An entry without its category keeps the opening bracket alone.
    WzMedia::PAttributes bare;
    bare.setAttribute("MusicalInstrument", Variant("Horn"), 0);
    EXPECT_EQ(handler("MusicalInstrument")->getCellWidth(&bare, &port), port.getStringWidth(u"(Horn"));
}

} // namespace
