#include "attributetesting.h"

#include "media/attributes/columnhandlers.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/uhostlist.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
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
    FileNameAttributeHandler::releaseShowExtensions();
    FileNameAttributeHandler::createShowExtensions();
    WzMedia::IntAttributeHandler bitDepth("AudioSampleSize", u"Bit Depth", 2);
    WzMedia::IntAttributeHandler size("FileSize", u"Size", 4);
    WzMedia::IntAttributeHandler unknownKind("Odd", u"Odd", 9);
    WzMedia::FloatAttributeHandler real("Real", u"Real", 2);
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
    WzMedia::PAttributes attributes;
    Veltraxon::String text;
    EXPECT_FALSE(handler("MediaComment")->getText(nullptr, text));
    EXPECT_FALSE(handler("MediaComment")->getText(&attributes, text));
    attributes.setAttribute("MediaComment", Variant("kick"), 0);
    EXPECT_TRUE(handler("MediaComment")->getText(&attributes, text));
    EXPECT_EQ(utf8(text), "kick");
    EXPECT_EQ(handler("MediaComment")->getCellWidth(&attributes, nullptr), 200);
    EXPECT_EQ(handler("MusicalInstrument")->getCellWidth(nullptr, nullptr), 180);
    EXPECT_EQ(handler("TempoSync")->getCellWidth(&attributes, nullptr), -1);
    EXPECT_EQ(handler("FileName")->getCellWidth(&attributes, nullptr), -1);
    EXPECT_EQ(handler("MediaComment")->measureText(nullptr, nullptr), -1);
}

TEST_F(HandlerTextTest, YesNoInputBecomesOneOrZero)
{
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
    edited = real->createEditValue(Variant(int64(3)));
    ASSERT_NE(edited, nullptr);
    EXPECT_FLOAT_EQ(edited->getFloatValue(), 0.0f);
    edited->releaseRef();

    auto* text = static_cast<WzMedia::StringAttributeHandler*>(handler("MediaComment"));
    Variant kept("kept");
    EXPECT_TRUE(text->readEditValue(nullptr, kept));
    EXPECT_EQ(AttributeTesting::variantText(kept), "kept");
    EXPECT_EQ(static_cast<WzMedia::StdAttributeHandler*>(handler("MediaFamily"))->createEditValue(Variant("a")),
              nullptr);
}

// ---------------------------------------------------------------------------
// Editing in a list

class EditContext : public UMatrixDef
{
public:
    bool notify(FMessage& message) override
    {
        if (message.isMessage("editDone")) ++editDone;
        return true;
    }
    int editDone = 0;
};

class HandlerEditTest : public StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        UPlatformDisplay::set(&display);
        window = new UWindow(Veltraxon::Rect(100, 100, 400, 400), u"media");
        window->show();
        context = new EditContext;
        context->retain();
        view = new UMatrixView(URect(0, 0, 200, 160), 0, context, nullptr, -1, 0);
        view->setRowHeight(16);
        window->addView(view);
        view->setRowCount(5);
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
        WzMedia::StdAttributeHandler::clearCurrentEdit();
        window->hide();
        window->releaseRef();
        context->releaseRef();
        UPlatformDisplay::set(nullptr);
        StandardRegistry::TearDown();
    }
    URect cell{10, 32, 90, 48};
    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UMatrixView* view = nullptr;
    EditContext* context = nullptr;
    UMenu::PopupRunner previousRunner;
    int popups = 0;
    int32 answer = -1;
    int32 shownCount = 0;
    UPoint shownAt;
};

TEST_F(HandlerEditTest, AReadOnlyValueOpensNothing)
{
    CountingAttributes attributes;
    attributes.setAttribute("TempoSync", Variant(int64(1)), WzMedia::kWriteProtected);
    attributes.setAttribute("MediaComment", Variant("locked"), WzMedia::kWriteProtected);
    attributes.writes = 0;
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
    EXPECT_EQ(attributes.writes, 1);
    EXPECT_EQ(context->editDone, 1);
}

TEST_F(HandlerEditTest, ChoosingTheStoredApplicationTypeWritesNothingUnlessAsked)
{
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
        view->takeDirtyRows();
        EXPECT_TRUE(handler("MediaApplicationType")->editCell(&attributes, cell, context, 3));
        EXPECT_EQ(shownCount, 3);
        EXPECT_EQ(attributes.writes, each.writes) << each.flags << " " << each.choice;
        EXPECT_EQ(context->editDone, each.editDone) << each.flags << " " << each.choice;
        EXPECT_EQ(textOf(attributes, "MediaApplicationType"), each.after);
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
    ASSERT_TRUE(comment->editCell(&attributes, cell, context, 1));
    EXPECT_EQ(WzMedia::StdAttributeHandler::getCurrentEdit(), &attributes);
    UView* field = view->getMatrixClient()->getEditControl();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isA("UTextEdit"));
    UValue* edited = static_cast<UTextEdit*>(field)->getValue();
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->getTag(), WzMedia::StdAttributeHandler::kEditTag);
    // Another value's report does not end the edit.
    UValue other;
    comment->update(&other, 1);
    EXPECT_EQ(attributes.writes, 0);
    static_cast<UStringValue*>(edited)->setString(u"new");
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

class FileRenameTest : public HandlerEditTest
{
protected:
    void SetUp() override
    {
        HandlerEditTest::SetUp();
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        FileNameAttributeHandler::releaseShowExtensions();
        FileNameAttributeHandler::createShowExtensions();
        ASSERT_TRUE(QuivraTesting::writeFile(folder.at("Loop 01.wav"), "riff"));
        ASSERT_TRUE(QuivraTesting::writeFile(folder.at("Taken.wav"), "other"));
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

TEST_F(FileRenameTest, RefusedNamesLeaveTheFileAndTheAttribute)
{
    const char16* refused[] = {u"", u"../Loop 03", u"sub/Loop 03", u"..", u".", u"Taken", u"Loop 01"};
    for (const char16* name : refused)
    {
        ASSERT_TRUE(handler("FileName")->editCell(&attributes, cell, context, 0));
        type(name);
        EXPECT_TRUE(std::filesystem::exists(folder.at("Loop 01.wav")));
        EXPECT_EQ(textOf(attributes, "FileName"), "Loop 01.wav");
        EXPECT_EQ(QuivraTesting::readFile(folder.at("Taken.wav")), "other");
    }
    EXPECT_EQ(attributes.writes, 0);
    EXPECT_EQ(context->editDone, 0);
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
        list->add(static_cast<WzMedia::IAttributes*>(item));
        item->releaseRef();
    }
    for (int32 i = 0; i < plainCount; ++i)
    {
        auto* plain = new WzMedia::PAttributes;
        list->add(static_cast<WzMedia::IAttributes*>(plain));
        plain->releaseRef();
    }
    return static_cast<Veltraxon::IList*>(list);
}

using ColumnTextTest = StandardRegistry;

TEST_F(ColumnTextTest, RatingsKeysAndLists)
{
    // Channel 1 is the left speaker's type of the speaker table.
    WzMedia::PAttributes left;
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
        if (each.value.getKind() == Variant::kObject) each.value.object->release();
    }
    // With a speaker type the short name leads.
    Veltraxon::FUnknown* typed = listOf({channelOf(1, "Kick", 1), channelOf(2, nullptr, 2)});
    Veltraxon::String text;
    ASSERT_TRUE(handler("AudioChannelList")->getValueText(Variant(typed), text));
    const std::string shown = utf8(text);
    EXPECT_EQ(shown.rfind("[ ", 0), 0u) << shown;
    EXPECT_NE(shown.find(" | Name:Kick | Track:1 ]  [ "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" | Track:2 ]"), std::string::npos) << shown;
    typed->release();
    (void)left;
}

TEST(RatingDrag, ThePointerShareOfTheStarsRoundsToARating)
{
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
        UController::instance().addIdleClient(this);
    }
    ~PointerScript() override { UController::instance().removeIdleClient(this); }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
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
    const int32 width = context->getTextWidth(WzMedia::RatingAttributeHandler::kAllStars, false);
    ASSERT_GT(width, 0);
    Veltraxon::Point origin(cell.left, cell.bottom);
    view->getMatrixClient()->localToGlobal(origin);
    const int32 threeFifths = origin.x + width * 3 / 5;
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
        display.setPointer(each.path.front(), origin.y, 1);
        auto* script = new PointerScript(display, each.path, origin.y);
        EXPECT_TRUE(handler("MediaRating")->editCell(&attributes, cell, context, 2));
        script->releaseRef();
        EXPECT_EQ(textOf(attributes, "MediaRating"), std::to_string(each.after));
        EXPECT_EQ(context->editDone, each.editDone);
    }
    // A locked rating is not dragged.
    CountingAttributes locked;
    locked.setAttribute("MediaRating", Variant(int64(2)), WzMedia::kWriteProtected);
    EXPECT_FALSE(handler("MediaRating")->editCell(&locked, cell, context, 2));
    EXPECT_FALSE(handler("MediaRating")->editCell(&locked, cell, nullptr, 2));
}

TEST_F(HandlerEditTest, TheKeyMenuWritesTheKeyOrNone)
{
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
    CmRational sixEighths(6, 8);
    EXPECT_TRUE(signature->getValueText(Variant(static_cast<Veltraxon::FUnknown*>(&sixEighths)), text));
    EXPECT_EQ(utf8(text), "6/8");
    EXPECT_FALSE(signature->getValueText(Variant("6/8"), text));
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
