// The zoom-preset button: its place in the scroll-bar row and its two looks,
// presets kept in seconds per pixel whatever the editor shows, applying one
// (recorded, centred on the transport), the menu as it pops up, and the
// "Zoom Preset n" commands of the editor of the active project.

#include "tessel/tests/editors/controllers/controllertesting.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "editors/timeedit/pzoomhistory.h"
#include "editors/timeedit/pzoommemory.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controls/uoptiontoggle.h"
#include "gui/controls/uswitch.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/uorganizepresetsdialog.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/skin/uiwizard.h"
#include "gui/windows/udesktop.h"
#include "model/root/mproject.h"
#include "platform/imageio/image.h"
#include "tessel/tests/transport/transporttesting.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ControllerTesting;

namespace
{

// Opens an editor with the preset button in the active window of the active project, because the
// preset commands answer only there. TearDown() puts back the active root and the text runner and
// removes the popup runner.
class ZoomMemoryTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        previousRoot = MProject::instance()->getActiveRoot();
        MProject::instance()->setActiveRoot(root);
        // The runner stands in for the name prompt. It reads `typed` when it is called, so a test
        // can change the answer at any time; an empty string counts as declining.
        previousText = UCommonDialog::setTextRunner(
            [this](const char16*, const char16*, const char16*, Veltraxon::String& out)
            {
                if (typed.empty()) return false;
                out.assign(typed.c_str());
                return true;
            });
        open();
        UDesktop::setActiveWindow(window);
        memory = findMemory();
        ASSERT_NE(memory, nullptr);
        // Preset numbers and menu positions count from the first entry, so a preset left in the
        // list would shift them all.
        memory->getPresetList()->clear();
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    }
    void TearDown() override
    {
        // The pointer is still null when SetUp() failed before finding the view. The list is
        // cleared before the base class takes the editor down, while the view can still be
        // reached.
        if (memory) memory->getPresetList()->clear();
        UMenu::setPopupRunner(nullptr);
        UCommonDialog::setTextRunner(previousText);
        MProject::instance()->setActiveRoot(previousRoot);
        ControllerTest::TearDown();
    }
    PTimeEditController* makeController() override
    {
        auto* made = new MTimeEditController;
        // The flag is added to those already set and is in place before the controller is handed
        // back. The root context ties the editor to the project; without one the view answers no
        // preset command, as AnEditorOfNoProjectHasNoPresetCommands shows.
        made->setStateFlags(made->getStateFlags() | PTimeEditController::kZoomPresetButton);
        made->addContext(rootContext);
        return made;
    }
    PZoomMemory* findMemory()
    {
        // Looks only at the direct children of the scroll-bar area and returns the first match, or
        // null when there is no area or no such view. The caller gets no reference of its own.
        UView* area = controller->getScrollBarArea();
        for (int32 i = 0; area && i < area->countSubViews(); ++i)
            if (area->getSubView(i)->isA("PZoomMemory"))
                return static_cast<PZoomMemory*>(area->getSubView(i));
        return nullptr;
    }
    // A preset of `secondsPerPixel` under a name, as "Add" would store it.
    void addPreset(double secondsPerPixel, const char16* name)
    {
        auto* attributes = new FAttributes;
        // This is the attribute that createPresetObject() writes and applyPresetObject() reads, so
        // the name has to match exactly.
        attributes->setFloat("Zoom Factor", secondsPerPixel);
        memory->getPresetList()->addPreset(attributes, name, true);
    }
    double secondsPerPixel()
    {
        return TTimeDomain::convert(scale()->getZoomDomain(), TTimeDomain::secondsDomain, scale()->getZoom());
    }
    // What the view answers to a command message, and the zoom after it.
    int32 ask(const char* message, const char8* category, const char8* name)
    {
        FMessage asking(message);
        // A null category sends the message without an action, which the view answers with -1.
        if (category) asking.setObject("Action", new GAction(category, name), 1);
        return GCommandManager::ask(memory, asking);
    }
    // The menu the press pops up, as titles and tags.
    struct Shown
    {
        // Both lists have one element for each menu item, separators included, so an index means
        // the same item in either.
        std::vector<std::u16string> titles;
        std::vector<int32> tags;
    };
    // Returns what the menu showed. `choose` is the index of the item to pick, counted from 0 with
    // separators included; the default of -1 picks none.
    Shown press(int32 choose = -1)
    {
        Shown shown;
        UMenu::setPopupRunner(
            [&shown, choose](UMenu& menu, const UPoint&)
            {
                for (int32 i = 0; i < menu.getItemCount(); ++i)
                {
                    UCommandMenuItem* item = menu.getItem(i);
                    shown.titles.emplace_back(item->isSeparator() ? u"-" : item->getTitle().text16());
                    shown.tags.push_back(item->getTag());
                }
                return choose;
            });
        // Editing the value stands for the click. The menu runs inside this call, so `shown` is
        // filled when it returns, and the runner, which refers to that local, is removed before
        // the function ends.
        memory->getButtonValue()->editValue(1);
        UMenu::setPopupRunner(nullptr);
        return shown;
    }

    PZoomMemory* memory = nullptr;
    MRoot* previousRoot = nullptr;
    std::u16string typed;
    UCommonDialog::TextRunner previousText;
    // These are members so that they still exist while TearDown() closes the editor whose scale
    // was given their addresses.
    TransportTesting::CountingTempoTrack tempo{120.0f};
    TransportTesting::PlainSignatureTrack signature;
};

// The test's own description in place of the program's skin, which holds a
// "bmZoomMemory" of its own.
struct ZoomMemoryOwnDescription
{
    ZoomMemoryOwnDescription() : kept(UIWizard::instance()->peekDescription())
    {
        // The description in use is retained before it is replaced, so that it survives until the
        // destructor puts it back.
        if (kept) kept->retain();
        auto* own = new UIDescription;
        UIWizard::instance()->setDescription(own);
        own->releaseRef();
    }
    ~ZoomMemoryOwnDescription()
    {
        // Installed again first and released afterwards, so the description does not lose its last
        // reference in between. There may have been none, in which case null is set again.
        UIWizard::instance()->setDescription(kept);
        if (kept) kept->releaseRef();
    }
    // A copy would release the same description a second time.
    ZoomMemoryOwnDescription(const ZoomMemoryOwnDescription&) = delete;
    ZoomMemoryOwnDescription& operator=(const ZoomMemoryOwnDescription&) = delete;
    UIDescription* kept;
};

} // namespace

TEST_F(ZoomMemoryTest, SitsBetweenTheScrollBarAndTheZoomSliderAsASquareToggleWithoutItsBitmap)
{
    // The guard has to stand before the views built below, since a button picks its look from the
    // description at construction. The fixture's own view was built earlier, so only its place and
    // controller are checked.
    const ZoomMemoryOwnDescription own;
    const URect area = controller->getScrollBarArea()->getFrameRect();
    const URect place = memory->getFrameRect();
    EXPECT_EQ(place.right, area.getWidth() - 80) << "the slider's 80 pixels stay right of it";
    EXPECT_EQ(place.getWidth(), 16);
    EXPECT_EQ(memory->getController(), controller);

    // Without "bmZoomMemory": a toggle as wide as the view, square, at the bottom.
    auto* tall = new PZoomMemory(URect(0, 0, 16, 40), controller);
    UView* button = tall->getButton();
    EXPECT_TRUE(button->isA("UOptionToggle"));
    // The toggle is 16 by 16 in a view 40 high, so its top is 40 - 16 = 24.
    EXPECT_EQ(button->getFrameRect(), URect(0, 24, 16, 40));
    // Button and view share one value object, which is how a press on the button reaches the view.
    EXPECT_EQ(static_cast<UControl*>(button)->getValue(), tall->getButtonValue());
    tall->releaseRef();
    // A view lower than it is wide keeps the toggle at the top.
    auto* flat = new PZoomMemory(URect(0, 0, 16, 10), controller);
    // Here 10 - 16 would put the top at -6; it is held at 0 instead.
    EXPECT_EQ(flat->getButton()->getFrameRect().top, 0);
    flat->releaseRef();
}

TEST_F(ZoomMemoryTest, WithItsBitmapTheButtonIsOneFrameOfItAtTheBottom)
{
    const ZoomMemoryOwnDescription own;
    UIWizard::instance()->parseText(
        "<skin><resources><bitmap name='bmZoomMemory' path='bmZoomMemory.png'/></resources></skin>");
    UIDescription* description = UIWizard::instance()->peekDescription();
    FBitmapNode* node = description ? description->findBitmapNode("bmZoomMemory") : nullptr;
    ASSERT_NE(node, nullptr);
    Platform::Image picture;
    picture.allocate(16, 28);
    auto* bitmap = new UDIBitmap;
    bitmap->setFromImage(picture);
    node->setBitmap(bitmap);
    bitmap->release();

    // Built only after the node has its picture, because the constructor decides between switch
    // and toggle.
    auto* made = new PZoomMemory(URect(0, 0, 16, 40), controller);
    ASSERT_TRUE(made->getButton()->isA("USwitch"));
    auto* button = static_cast<USwitch*>(made->getButton());
    EXPECT_EQ(button->getMode(), int32(USwitchBase::kButton));
    EXPECT_EQ(button->getValue(), made->getButtonValue());
    const URect r = button->getFrameRect();
    EXPECT_EQ(r.bottom, 40);
    EXPECT_EQ(r.getHeight(), button->getFrameHeight());
    EXPECT_LT(r.getHeight(), 28) << "one frame of the strip, not the whole bitmap";
    made->releaseRef();

    // The node leaves its parent before it is deleted, so the description's tree keeps no pointer
    // to it. The view whose button came from it is already gone.
    node->getParent()->removeChild(node);
    delete node;
}

TEST_F(ZoomMemoryTest, APresetKeepsSecondsPerPixelAcrossEditorsOfAnyDisplay)
{
    // Stored in a bars editor at 96 ticks a pixel: 0.1 s at 120 BPM.
    scale()->setMusicalZoom(&tempo, &signature);
    // At 120 BPM a quarter note lasts 0.5 s. With 480 ticks to the quarter, 96 ticks are a fifth
    // of it, which gives 0.1 s.
    scale()->setZoom(96.0);
    // The caller owns the returned object and releases it after the last use below.
    CmObject* stored = memory->createPresetObject(controller);
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->isA("FAttributes"));
    double factor = 0.0;
    ASSERT_TRUE(static_cast<FAttributes*>(stored)->getFloat("Zoom Factor", factor));
    EXPECT_NEAR(factor, 0.1, 1e-12);

    // Applied in a seconds editor: 0.1 s a pixel there too.
    scale()->setLinearZoom();
    // A zoom different from the preset's, so that a preset which was not applied would show.
    scale()->setZoom(0.5);
    EXPECT_TRUE(memory->applyPresetObject(controller, stored));
    EXPECT_EQ(scale()->getZoomDomain(), TTimeDomain::secondsDomain);
    EXPECT_NEAR(scale()->getZoom(), 0.1, 1e-12);

    // And back in the bars editor.
    scale()->setMusicalZoom(&tempo, &signature);
    scale()->setZoom(10.0);
    EXPECT_TRUE(memory->applyPresetObject(controller, stored));
    // The conversion runs the other way: 0.1 s a pixel becomes 96 ticks a pixel again at the same
    // tempo.
    EXPECT_NEAR(scale()->getZoom(), 96.0, 1e-9);
    stored->releaseRef();

    // Not a preset of this kind, and one without the factor.
    auto* other = new CmObject;
    // The two refusals differ: an object of another class answers false, while attributes without
    // a factor answer true and leave the zoom at 10.
    EXPECT_FALSE(memory->applyPresetObject(controller, other));
    other->releaseRef();
    auto* empty = new FAttributes;
    scale()->setZoom(10.0);
    EXPECT_TRUE(memory->applyPresetObject(controller, empty));
    EXPECT_EQ(scale()->getZoom(), 10.0);
    empty->releaseRef();
    // A controller without a time scale stores nothing.
    EXPECT_EQ(memory->createPresetObject(nullptr), nullptr);
}

TEST_F(ZoomMemoryTest, ApplyingRecordsTheZoomFirstAndCentresOnTheTransport)
{
    TGTransport* global = TGTransport::getGlobal();
    ASSERT_EQ(global, transport);
    ASSERT_TRUE(controller->setVisibleRange(seconds(100.0), seconds(220.0), true, false, 0));
    // The range shown is centred on 160 s, so the position at 200 s tells centring on the
    // transport from keeping the old centre.
    locateTo(200.0);
    ASSERT_DOUBLE_EQ(global->getPositionSeconds(), 200.0);
    // The count is compared with its value just before the command, so entries made earlier do not
    // matter.
    const int32 before = controller->getZoomHistory()->count();
    addPreset(0.05, u"Close");
    EXPECT_EQ(ask("Interpret", "Zoom", "Zoom Preset 1"), 1);
    EXPECT_NEAR(scale()->getZoom(), 0.05, 1e-12);
    ASSERT_EQ(controller->getZoomHistory()->count(), before + 1) << "the zoom before is recorded";
    TTime left, right;
    ASSERT_TRUE(controller->getVisibleRange(left, right));
    // The tolerance is two pixels at the new zoom of 0.05 s a pixel. The later check allows 0.2 s
    // at 0.1 s a pixel for the same reason.
    EXPECT_NEAR((left.seconds() + right.seconds()) / 2.0, 200.0, 0.1);

    // Following a point, the controller's own position is the centre.
    ASSERT_TRUE(controller->setVisibleRange(seconds(100.0), seconds(220.0), true, false, 0));
    controller->setPointFollow(true);
    // The transport still stands at 200 s, so a centre near 130 s can only come from the
    // controller's own position.
    controller->showCursorTime(seconds(130.0));
    addPreset(0.1, u"Closer");
    EXPECT_EQ(ask("Interpret", "Zoom", "Zoom Preset 2"), 1);
    ASSERT_TRUE(controller->getVisibleRange(left, right));
    EXPECT_NEAR((left.seconds() + right.seconds()) / 2.0, 130.0, 0.2);
    controller->setPointFollow(false);
}

TEST_F(ZoomMemoryTest, PresetCommandsAreForTheActiveProjectInTheActiveWindow)
{
    addPreset(0.2, u"A");
    addPreset(0.4, u"B");
    scale()->setZoom(1.0);
    struct Case
    {
        const char* what;
        const char* message;
        const char8* category;
        const char8* name;
        int32 answer;
        double zoomAfter;
    };
    // The answer is -1 without an action, 0 for a command that is not the view's and 1 for one it
    // claims. Preset names are claimed even when their number is missing or out of range, and then
    // the zoom stays. Numbers start at 1. The rows share one scale, so the order matters: the zoom
    // holds at 1.0 until the last two.
    const Case cases[] = {
        {"no action", "Interpret", nullptr, nullptr, -1, 1.0},
        {"another category", "Interpret", "Edit", "Zoom Preset 1", 0, 1.0},
        {"another zoom command", "CanInterpret", "Zoom", "Zoom Full", 0, 1.0},
        {"asking changes nothing", "CanInterpret", "Zoom", "Zoom Preset 1", 1, 1.0},
        {"asking for a missing preset", "CanInterpret", "Zoom", "Zoom Preset 9", 1, 1.0},
        {"number 0", "Interpret", "Zoom", "Zoom Preset 0", 1, 1.0},
        {"number -1", "Interpret", "Zoom", "Zoom Preset -1", 1, 1.0},
        {"no number", "Interpret", "Zoom", "Zoom Preset", 1, 1.0},
        {"beyond the presets", "Interpret", "Zoom", "Zoom Preset 3", 1, 1.0},
        {"the second", "Interpret", "Zoom", "Zoom Preset 2", 1, 0.4},
        {"the first", "Interpret", "Zoom", "Zoom Preset 1", 1, 0.2},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ask(c.message, c.category, c.name), c.answer) << c.what;
        EXPECT_NEAR(scale()->getZoom(), c.zoomAfter, 1e-12) << c.what;
    }

    // Fired as a command, through the command manager.
    auto* command = new GCommand("Zoom", "Zoom Preset 2");
    // The command is not sent to the view here; it has to find its own way there through the
    // active window.
    EXPECT_EQ(command->execute(), 1);
    command->releaseRef();
    EXPECT_NEAR(scale()->getZoom(), 0.4, 1e-12);

    // Another project active, or another window: not for this view.
    MProject::instance()->setActiveRoot(nullptr);
    EXPECT_EQ(ask("CanInterpret", "Zoom", "Zoom Preset 1"), 0);
    MProject::instance()->setActiveRoot(root);
    auto* otherWindow = new UWindow(URect(0, 0, 50, 50), u"other");
    UDesktop::setActiveWindow(otherWindow);
    EXPECT_EQ(ask("Interpret", "Zoom", "Zoom Preset 1"), 0);
    EXPECT_NEAR(scale()->getZoom(), 0.4, 1e-12);
    // The editor's window becomes active again before the other one is released, so the active
    // window is not one that has gone.
    UDesktop::setActiveWindow(window);
    otherWindow->releaseRef();
    EXPECT_EQ(ask("CanInterpret", "Zoom", "Zoom Preset 1"), 1);
}

TEST_F(ZoomMemoryTest, AnEditorOfNoProjectHasNoPresetCommands)
{
    auto* plain = new PTimeEditController;
    // This view stands in no window and its controller has no project. It is released before the
    // controller it was given.
    auto* loose = new PZoomMemory(URect(0, 0, 16, 16), plain);
    FMessage asking("CanInterpret");
    asking.setObject("Action", new GAction("Zoom", "Zoom Preset 1"), 1);
    EXPECT_EQ(GCommandManager::ask(loose, asking), 0);
    loose->releaseRef();
    plain->releaseRef();
}

TEST_F(ZoomMemoryTest, TheMenuListsPresetsEnabledZoomCommandsAddAndOrganize)
{
    GCommandManager& manager = GCommandManager::instance();
    GCommand* locators = manager.addCommand("Zoom", "Zoom to Locators");
    GCommand* full = manager.addCommand("Zoom", "Zoom Full");
    ASSERT_NE(locators, nullptr);
    ASSERT_NE(full, nullptr);
    {
        const Shown shown = press();
        // Without presets the menu starts with the commands and has no separator in front of them.
        EXPECT_EQ(shown.titles, (std::vector<std::u16string>{u"Zoom to Locators", u"Zoom Full", u"-", u"Add",
                                                             u"Organize..."}));
        EXPECT_EQ(shown.tags.back(), PZoomMemory::kOrganizeTag);
        EXPECT_EQ(shown.tags[shown.tags.size() - 2], PZoomMemory::kAddTag);
    }
    addPreset(0.2, u"Close");
    // A disabled command is left out of the menu altogether, not shown greyed.
    locators->setEnabled(false);
    {
        const Shown shown = press();
        EXPECT_EQ(shown.titles,
                  (std::vector<std::u16string>{u"Close", u"-", u"Zoom Full", u"-", u"Add", u"Organize..."}));
    }
    // The command manager is shared by the whole program, so the command is enabled again for
    // whatever runs next.
    locators->setEnabled(true);
    EXPECT_EQ(memory->getButtonValue()->getValue(), 0) << "the button springs back";

    // Choosing a preset in the menu applies it.
    scale()->setZoom(1.0);
    // Index 0 is the preset "Close", because presets come before the commands.
    press(0);
    EXPECT_NEAR(scale()->getZoom(), 0.2, 1e-12);
}

TEST_F(ZoomMemoryTest, AddStoresTheZoomUnderATypedNameAndOrganizeOpensItsDialog)
{
    scale()->setZoom(0.25);
    typed = u"Quarter";
    FMessage add("MenuSelect");
    add.setInt("Tag", PZoomMemory::kAddTag);
    // The menu's choice is sent straight to the view as a message with its tag, so no popup is
    // involved.
    EXPECT_EQ(GCommandManager::ask(memory, add), 1);
    FPresetList* list = memory->getPresetList();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(std::u16string(list->getName(0)), u"Quarter");
    double factor = 0.0;
    ASSERT_TRUE(static_cast<FAttributes*>(list->getObject(0))->getFloat("Zoom Factor", factor));
    EXPECT_NEAR(factor, 0.25, 1e-12);
    // Declining the name stores nothing.
    typed.clear();
    // The message still counts as handled when the prompt is declined; only the list shows that
    // nothing was added.
    EXPECT_EQ(GCommandManager::ask(memory, add), 1);
    EXPECT_EQ(list->count(), 1);

    std::u16string title;
    int32 organized = -1;
    // The runner replaces the modal loop and refers to locals of this test, so the previous one is
    // put back before they go out of scope.
    UModalDialog::Runner kept = UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            title = shown.getTitle().text16();
            // For any other kind of dialog `organized` would stay at -1 and the check below would
            // fail.
            if (auto* organizer = dynamic_cast<UOrganizePresetsDialog*>(&shown))
                organized = organizer->getWorkingCopy()->count();
            return -1;
        });
    FMessage organize("MenuSelect");
    organize.setInt("Tag", PZoomMemory::kOrganizeTag);
    EXPECT_EQ(GCommandManager::ask(memory, organize), 1);
    UModalDialog::setRunner(kept);
    EXPECT_EQ(title, u"Organize Zoom Presets");
    EXPECT_EQ(organized, 1) << "the dialog works on the zoom presets";

    // Any other tag: handled, nothing happens.
    FMessage other("MenuSelect");
    other.setInt("Tag", 1002);
    EXPECT_EQ(GCommandManager::ask(memory, other), 1);
    EXPECT_EQ(list->count(), 1);
}

namespace
{

// Writes entries under the class record of "PZoomLocations" as older
// projects did; `count` may claim more than are written.
class OldZoomLocations : public PZoomLocations
{
public:
    // `count` is the number claimed in the stream and `written` the number of entries that really
    // follow, so the two can disagree.
    OldZoomLocations(int32 count, int32 written) : count(count), written(written) {}
    bool writeBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        // The layout is the count, then for each entry a name, two times and two integers. A
        // reader has to consume exactly these fields to end up behind the object.
        stream->writeInt32(count);
        for (int32 i = 0; i < written; ++i)
        {
            FString name(u"Verse");
            name.writeBinary(archive);
            TTime(TTimeDomain::secondsDomain, 2.0 * i).writeBinary(archive);
            // The second time is in samples, 96000 at 48000 a second or 2 s, so the reader meets
            // two time domains within one entry.
            TTime(TTimeDomain(TTimeDomain::kSamples, 48000.0), 96000.0).writeBinary(archive);
            stream->writeInt32(i);
            stream->writeInt32(7);
        }
        return true;
    }
    int32 count;
    int32 written;
};

} // namespace

TEST(PZoomLocations, OlderProjectsZoomLocationsAreReadAndDropped)
{
    struct Case
    {
        const char* what;
        int32 count;
        int32 written;
        bool read;
    };
    // A count of 0 or below is complete at once. With 2 claimed and 1 written, the reader takes
    // the trailing integer for the start of a second entry, runs out of data and returns null. The
    // huge count must end in the same way and not run through 2147483647 entries.
    const Case cases[] = {
        {"none", 0, 0, true},
        {"one", 1, 1, true},
        {"three", 3, 3, true},
        {"a negative count reads nothing", -4, 0, true},
        {"a count beyond the data ends at its end", 0x7FFFFFFF, 2, false},
        {"an entry cut short", 2, 1, false},
    };
    for (const Case& c : cases)
    {
        FMemoryStream stream;
        {
            // The writer's scope closes before the stream is rewound, so writing is finished when
            // reading starts.
            FNewArchive writer(&stream, true);
            auto* old = new OldZoomLocations(c.count, c.written);
            ASSERT_TRUE(writer.writeObject(old)) << c.what;
            old->releaseRef();
            // What the project holds after them is not taken for an entry.
            stream.writeInt32(0x51525354);
        }
        stream.rewind();
        FNewArchive reader(&stream, false);
        CmObject* read = reader.readObject("PZoomLocations");
        EXPECT_EQ(read != nullptr, c.read) << c.what;
        if (read)
        {
            EXPECT_TRUE(read->isA("PZoomLocations"));
            read->releaseRef();
            // After a successful read the stream must stand directly behind the object, so the
            // next integer is the marker. A failed read is not checked for its position.
            int32 after = 0;
            ASSERT_TRUE(stream.readInt32(after)) << c.what;
            EXPECT_EQ(after, 0x51525354) << c.what;
        }
    }
}
