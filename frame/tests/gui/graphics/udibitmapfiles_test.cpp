/*
 * Runs picture loading and saving against temporary files, memory streams and scripted dialogs.
 * Two handlers for made-up types enter the process-wide registry when optionsType() and psdType()
 * are first called, so a test calls these before it relies on the types. Alert presenter, dialog
 * runners, user questions and the handler's static switches outlive a test as well: the fixture
 * resets the first two, while the tests put the others back themselves. A runner takes the user's
 * place, noting what it was asked and returning a fixed answer.
 */
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "base/streams/fmemorystream.h"
#include "bitmaptesting.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/files/ufileselector.h"
#include "gui/graphics/ubitmapfilehandler.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/ugraphicfilehandler.h"
#include "gui/views/uview.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace PictureFileTesting
{

using BitmapTesting::pixelOf;

// Each char becomes one char16 with no UTF-8 decoding, so the text has to be ASCII to keep its
// meaning.
std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A handler of a test type with options; it writes one byte.
class OptionsHandler : public UGraphicFileHandler
{
public:
    bool load(UBitmap*, FStream*) override { return false; }
    bool canSave() const override { return true; }
    bool save(UBitmap*, FStream* stream) override
    {
        ++saves;
        // The write comes first in the condition: with succeed false the byte still reaches the
        // stream, and just the result reports the failure.
        return stream->writeRaw("x", 1) == 1 && succeed;
    }
    UView* createSettingsView() override { return new UView(URect(0, 0, 40, 20), nullptr); }
    const char16* getErrorText() override { return u"Options handler failed"; }
    // Static because the registry receives the instance and the tests keep no pointer to it; a
    // change here therefore lasts into the tests that follow.
    static inline int saves = 0;
    static inline bool succeed = true;
};

// A handler that reads nothing and cannot save.
class ReadOnlyHandler : public UGraphicFileHandler
{
public:
    // canSave() stays the base class's, which has to answer false for the writable list to leave
    // this type out.
    bool load(UBitmap*, FStream*) override { return false; }
};

const FFileType& optionsType()
{
    static const FFileType type(u"Options Picture", nullptr, u"qopt", u"qopt", u"image/x-quivra-options");
    // Being a static initializer, the registration runs once on the first call, however many tests
    // ask for the type.
    static const bool registered = UGraphicFileHandler::registerHandler(type, new OptionsHandler);
    (void)registered;
    return type;
}

const FFileType& psdType()
{
    static FFileType type(u"Layered Picture", nullptr, u"psd", u"psd", u"image/x-quivra-layered");
    static const bool registered = []
    {
        // The file type is registered besides its handler, since the filter test reaches it from
        // nothing but a path's extension. The options type does without, as tests set it on their
        // streams directly.
        FFileType::registerFileType(&type);
        return UGraphicFileHandler::registerHandler(type, new ReadOnlyHandler);
    }();
    (void)registered;
    return type;
}

int alerts = 0;
int32 countAlert(const UAlert::Request&)
{
    ++alerts;
    return 1;
}

TEST(GraphicFileTypesTest, OpenListsLackTheCatchAllAndSaveListsHoldOnlyWritableTypes)
{
    optionsType();
    psdType();
    std::vector<const FFileType*> readable, writable;
    UGraphicFileHandler::collectFileTypes(readable, false);
    UGraphicFileHandler::collectFileTypes(writable, true);
    const FFileType& catchAll = UGraphicFileHandler::getDefaultFileType();
    bool bmpReadable = false, bmpWritable = false, psdWritable = false, psdReadable = false;
    for (const FFileType* type : readable)
    {
        EXPECT_FALSE(type->matches(catchAll));
        bmpReadable |= type->matches(UBitmapFileHandler::getBitmapFileType());
        psdReadable |= type->matches(psdType());
    }
    for (const FFileType* type : writable)
    {
        EXPECT_TRUE(UGraphicFileHandler::findHandler(*type)->canSave());
        bmpWritable |= type->matches(UBitmapFileHandler::getBitmapFileType());
        psdWritable |= type->matches(psdType());
    }
    EXPECT_TRUE(bmpReadable);
    EXPECT_TRUE(bmpWritable);
    EXPECT_TRUE(psdReadable);
    EXPECT_FALSE(psdWritable);
    EXPECT_LT(writable.size(), readable.size());
}

TEST(GraphicFileTypesTest, ThePathFilterAcceptsWhatAHandlerServes)
{
    psdType();
    PPathToUDIBitmapFilter filter;
    struct Case
    {
        const char16* path;
        bool accepted;
    };
    const Case cases[] = {
        {u"/pictures/photo.JPG", true}, // taken as the registered "jpeg" type
        {u"/pictures/photo.jpg", true},
        {u"/pictures/art.psd", false},  // refused although a handler serves it
        {u"/pictures/art.PSD", true},   // the refusal is for the lower-case word only
        {u"/pictures/image.bmp", true}, // the BMP handler is there from the start
        {u"/pictures/notes.txt", false},
        {u"/pictures/noextension", false},
    };
    for (const Case& c : cases)
    {
        FNPath path(c.path, FPath::kFile);
        EXPECT_EQ(filter.canConvert(&path), c.accepted)
            << std::string(c.path, c.path + std::char_traits<char16>::length(c.path));
    }
    FNPath jpg(u"/pictures/photo.JPG", FPath::kFile);
    // What counts here is not the result but the type the path carries afterwards: image/jpeg for
    // the ending .JPG.
    filter.canConvert(&jpg);
    EXPECT_EQ(std::u16string(jpg.getFileType().getMimeType().text16()), u"image/jpeg");
    EXPECT_FALSE(filter.canConvert(nullptr));
    // The filter is handed objects of other classes too and has to recognise a path before using
    // one: null and a stream are refused, and convert() gives null for the stream.
    FMemoryStream notAPath;
    EXPECT_FALSE(filter.canConvert(&notAPath));
    EXPECT_EQ(filter.convert(&notAPath), nullptr);
}

class PictureFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path.empty());
        previousAlert = UAlert::setPresenter(countAlert);
        alerts = 0;
    }
    void TearDown() override
    {
        UAlert::setPresenter(previousAlert);
        UFileSelector::setRunner(nullptr);
        // Runners set by some tests capture a local counter by reference, so one left installed
        // would write to a dead variable when a later dialog opens.
        UModalDialog::setRunner(nullptr);
    }
    std::u16string at(const std::string& name) { return wide(folder.at(name)); }

    // Gives each of the six pixels its own colour, so that swapped rows or columns show up. Red
    // grows by 80 per column and green by 100 per row: pixel (2, 1) has red 160 and green 100,
    // that is 0xFFA06407. The caller releases the bitmap.
    static UDIBitmap* picture()
    {
        auto* bitmap = new UDIBitmap(UPoint(3, 2), 32);
        for (int32 y = 0; y < 2; ++y)
            for (int32 x = 0; x < 3; ++x)
                BitmapTesting::setPixel(*bitmap, x, y,
                                        0xFF000000u | uint32(x * 80) << 16 | uint32(y * 100) << 8 | 7);
        return bitmap;
    }

    QuivraTesting::TempFolder folder{"picturefiles"};
    UAlert::Presenter previousAlert = nullptr;
};

TEST_F(PictureFilesTest, SavesToFilesAndReadsThemBackByPathAndByStream)
{
    UDIBitmap* original = picture();
    for (const char* name : {"saved.bmp", "saved.png", "unknown.qzz"})
    {
        SCOPED_TRACE(name);
        std::u16string text = at(name);
        FNPath path(text.c_str(), FPath::kFile);
        ASSERT_TRUE(UDIBitmap::saveToFile(original, &path, false, 0));
        // The name with the extra ending must be gone once the save has succeeded, leaving just
        // the finished file.
        EXPECT_FALSE(std::filesystem::exists(folder.at(std::string(name) + ".saving")));
        std::string bytes = QuivraTesting::readFile(folder.at(name));
        // A type without a handler that can save is written as BMP.
        EXPECT_EQ(bytes.substr(0, 2) == "BM", std::string(name) != "saved.png");

        auto* byPath = new UDIBitmap(&path, 32);
        // For the unknown ending the load by path is left unjudged; its bytes are checked through
        // the stream below, where no file name takes part.
        if (std::string(name) != "unknown.qzz")
        {
            ASSERT_NE(byPath->getPixels(), nullptr);
            EXPECT_EQ(byPath->getSource(), &path);
            for (int32 y = 0; y < 2; ++y)
                for (int32 x = 0; x < 3; ++x)
                    EXPECT_EQ(pixelOf(*byPath, x, y), pixelOf(*original, x, y));
        }
        byPath->release();

        // From a stream at an offset: the type comes from the content.
        std::string padded = std::string(100, 'z') + bytes;
        // The picture starts at byte 100, so a reader that counted offsets from the start of the
        // stream instead of the current position would land in the padding. The .qzz bytes load
        // here as well, being BMP data.
        FMemoryStream stream(padded.data(), int32(padded.size()));
        stream.seek(100, 0);
        auto* byStream = new UDIBitmap(&stream, 32);
        ASSERT_NE(byStream->getPixels(), nullptr);
        EXPECT_EQ(pixelOf(*byStream, 2, 1), pixelOf(*original, 2, 1));
        byStream->release();
    }

    // A resource the bundle does not have leaves the bitmap empty.
    auto* noResource = new UDIBitmap(987654, 0, 32);
    EXPECT_EQ(noResource->getPixels(), nullptr);
    // An empty bitmap still reports a width of 1, so emptiness shows in getPixels() being null and
    // not in the size.
    EXPECT_EQ(noResource->getWidth(), 1);
    noResource->release();

    FNPath missing(at("missing.bmp").c_str(), FPath::kFile);
    auto* empty = new UDIBitmap(&missing, 32);
    EXPECT_EQ(empty->getPixels(), nullptr);
    EXPECT_EQ(empty->getWidth(), 1);
    empty->release();
    original->release();
}

TEST_F(PictureFilesTest, CancelledOptionsWriteNothingAndShowNoAlert)
{
    UDIBitmap* bitmap = picture();
    FMemoryStream stream;
    stream.setFileType(optionsType());
    int runs = 0;
    UModalDialog::setRunner(
        [&runs](UModalDialog& dialog)
        {
            ++runs;
            EXPECT_TRUE(dialog.hasButtons());
            // -1 counts as cancelled, while the 1 returned by the second runner counts as agreed.
            return -1;
        });
    OptionsHandler::saves = 0;
    EXPECT_FALSE(UDIBitmap::save(bitmap, &stream, true, 0));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_EQ(OptionsHandler::saves, 0);
    EXPECT_EQ(alerts, 0);

    // Agreed, it writes; a failure with options shows the handler's text once.
    UModalDialog::setRunner([](UModalDialog&) { return 1; });
    EXPECT_TRUE(UDIBitmap::save(bitmap, &stream, true, 0));
    EXPECT_EQ(stream.getSize(), 1);
    OptionsHandler::succeed = false;
    EXPECT_FALSE(UDIBitmap::save(bitmap, &stream, true, 0));
    EXPECT_EQ(alerts, 1);
    EXPECT_FALSE(UDIBitmap::save(bitmap, &stream, false, 0));
    EXPECT_EQ(alerts, 1) << "without options failures are silent";
    // Put back because the flag is static: left false, it would make the first save of the next
    // test fail.
    OptionsHandler::succeed = true;
    bitmap->release();
}

TEST_F(PictureFilesTest, TheDialogsInstallTheQuestionsAndWithoutThemTheSaveAsksNothing)
{
    for (const char* name : {"UDIBitmap::setUserQuestions", "UDIBitmap::setPreviewMaker"})
    {
        const FSeam* seam = FSeam::find(name);
        ASSERT_NE(seam, nullptr) << name;
        EXPECT_TRUE(seam->isInstalled()) << name << " is installed when the library loads";
    }
    UDIBitmap* bitmap = picture();
    FMemoryStream stream;
    stream.setFileType(optionsType());
    int runs = 0;
    UModalDialog::setRunner(
        [&runs](UModalDialog&)
        {
            ++runs;
            return -1;
        });
    // Empties the questions and keeps the old ones. The runner above stays installed, so a run
    // count of 0 proves that no dialog was opened.
    const UDIBitmap::UserQuestions before = UDIBitmap::setUserQuestions({});
    OptionsHandler::saves = 0;
    EXPECT_TRUE(UDIBitmap::save(bitmap, &stream, true, 0)) << "the options are taken as they are";
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(OptionsHandler::saves, 1);
    OptionsHandler::succeed = false;
    EXPECT_FALSE(UDIBitmap::save(bitmap, &stream, true, 0));
    EXPECT_EQ(alerts, 0) << "no alert to show the failure in";
    OptionsHandler::succeed = true;

    // TearDown() does not restore the questions, so this has to happen before the test ends.
    UDIBitmap::setUserQuestions(before);
    // The handler succeeds again by now, so false can come only from the cancelled dialog.
    EXPECT_FALSE(UDIBitmap::save(bitmap, &stream, true, 0)) << "the dialog is asked again, and cancelled";
    EXPECT_EQ(runs, 1);
    bitmap->release();
}

// Plays the file dialog: records what it was shown and answers the path set.
struct DialogPlay
{
    static inline std::u16string answer;
    static inline int32 typeIndex = 0;
    static inline int32 typeCount = 0;
    static inline bool sawCatchAll = false;
    static inline std::vector<std::string> accessoryHeard;
    static void run(const UFileSelector::Request& request, UFileSelector::Answer& result)
    {
        typeIndex = request.typeIndex;
        auto* types = static_cast<CmArray*>(request.types);
        typeCount = types ? types->count() : 0;
        sawCatchAll = false;
        for (int32 i = 0; i < typeCount; ++i)
            sawCatchAll |=
                static_cast<FFileType*>(types->at(i))->matches(UGraphicFileHandler::getDefaultFileType());
        if (answer.empty())
        {
            request.selector->onCancel();
            return;
        }
        auto* path = new FNPath(answer.c_str(), FPath::kFile);
        // The user clicks the file, and in the save dialog picks its type.
        request.selector->onSelectEntry(path);
        // The kind is tested in the loop condition, so an open dialog does not enter the loop. For
        // chosen.bmp the index reported is that of the first listed type that matches BMP.
        for (int32 i = 0; request.kind == UFileSelector::kSaveFile && i < typeCount; ++i)
            if (static_cast<FFileType*>(types->at(i))->matches(path->getFileType()))
            {
                request.selector->onPopupChoice(i);
                break;
            }
        // The reference from new goes into the result; nothing here releases it.
        result.paths.add(path);
    }
};

class Accessory : public UView
{
public:
    Accessory() : UView(URect(0, 0, 40, 30)) {}
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("FileSelector")) return false;
        const char8* type = message.getString8("Type");
        // Gives entries such as "OkClicked+path". A missing Type is written as "(none)", because a
        // std::string must not be built from null.
        DialogPlay::accessoryHeard.push_back(std::string(type ? type : "(none)") +
                                             (message.getObject("SelectedPath") ? "+path" : ""));
        return true;
    }
};

TEST_F(PictureFilesTest, TheSaveDialogRemembersTheTypeLastChosen)
{
    UFileSelector::setRunner(DialogPlay::run);
    // The index is remembered beyond a single dialog; setting it to 0 makes the first check
    // independent of earlier saves.
    UDIBitmap::setSaveTypeIndex(0);
    DialogPlay::answer = at("chosen.bmp");
    auto* accessory = new Accessory;
    DialogPlay::accessoryHeard.clear();
    FNPath* chosen = UDIBitmap::chooseSaveFile(u"Save Picture", nullptr, accessory);
    accessory->release();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(DialogPlay::typeIndex, 0) << "the first save preselects the first writable type";
    EXPECT_FALSE(DialogPlay::sawCatchAll);
    // The first two entries follow run()'s calls of onSelectEntry() and onPopupChoice(); OkClicked
    // comes once the runner has returned. The message about the type carries no path.
    EXPECT_EQ(DialogPlay::accessoryHeard,
              (std::vector<std::string>{"NewSelectedPath+path", "NewFileType", "OkClicked+path"}));
    chosen->release();

    std::vector<const FFileType*> writable;
    UGraphicFileHandler::collectFileTypes(writable, true);
    int32 bmpIndex = -1;
    for (size_t i = 0; i < writable.size() && bmpIndex < 0; ++i)
        if (writable[i]->matches(UBitmapFileHandler::getBitmapFileType())) bmpIndex = int32(i);
    ASSERT_GE(bmpIndex, 0);
    EXPECT_EQ(UDIBitmap::getSaveTypeIndex(), bmpIndex);
    DialogPlay::answer.clear();
    EXPECT_EQ(UDIBitmap::chooseSaveFile(u"Save Picture", nullptr, nullptr), nullptr);
    // run() records the index before it looks at the answer, so the cancelled dialog still shows
    // what was preselected.
    EXPECT_EQ(DialogPlay::typeIndex, bmpIndex) << "the next save preselects BMP";

    // The open dialog: every readable type, all of them preselected; its
    // preview hears what the user selects.
    DialogPlay::answer = at("open.png");
    FNPath* opened = UDIBitmap::chooseOpenFile(u"Open Picture", true);
    ASSERT_NE(opened, nullptr);
    // An index equal to the count lies one past the last type and stands for all of them together.
    EXPECT_EQ(DialogPlay::typeIndex, DialogPlay::typeCount);
    EXPECT_FALSE(DialogPlay::sawCatchAll);
    opened->release();

    // Without a runner every dialog is cancelled.
    UFileSelector::setRunner(nullptr);
    EXPECT_EQ(UDIBitmap::chooseOpenFile(u"Open Picture"), nullptr);
}

} // namespace PictureFileTesting
