#include "attributetesting.h"

#include "media/attributes/columnhandlers.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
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
