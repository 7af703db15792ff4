// A header row: indented 11 pixels per enclosing folder with its separator
// lines in the skin's "trackListLine" (none without that colour; the
// application's, also for a row built while a dialog's scheme is current), its
// context menu (selecting an unselected track alone, "Select All Events",
// "Toggle Track List" only with a second list, which moves the track between
// the lists and back), and the zoom-preset button's menu beside the column.

#include "tessel/tests/editors/tracklist/tracklisttesting.h"

#include "editors/midi/miditrackeditunit.h"
#include "editors/tracklist/ptrackcontrolmemory.h"
#include "editors/tracklist/ptracklistcommands.h"
#include "editors/tracklist/ptrackview.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/instrument/minstrumenttrackservices.h"
#include "model/contexts/mcontext.h"
#include "platform/imageio/image.h"
#include "testsupport/skintemplate.h"

using namespace TrackListTesting;

namespace
{

constexpr uint32 kTrackRowLineRGB = 0x2040E0;
constexpr uint32 kTrackRowListId = fourCharId("TLID");

std::vector<int32> trackRowTags(UMenu& menu)
{
    std::vector<int32> tags;
    for (int32 i = 0; i < menu.getItemCount(); ++i)
        tags.push_back(menu.getItem(i)->isSeparator() ? -1 : menu.getItem(i)->getTag());
    return tags;
}

// The row bitmaps of the skin as solid pictures, for the scope's life. The
// skin's own row bitmaps (the program's) step aside meanwhile, so that one
// not given is one the skin lacks, and come back to their places at the end:
// deleted, later tests would draw rows without them, and the lookups of
// other names in the section would land elsewhere among equal names.
class TrackRowBitmaps
{
public:
    explicit TrackRowBitmaps(std::vector<std::pair<const char*, uint32>> given) : bitmaps(std::move(given))
    {
        for (const char* name :
             {"bmTrackBack", "bmTrackBackIndent", "bmTrackBackSelect", "bmTrackBackRecord"})
            while (FBitmapNode* node = findNode(name))
            {
                FTagNode* parent = node->getParent();
                int32 index = 0;
                while (parent && index < parent->countChildren() && parent->getChild(index) != node)
                    ++index;
                if (!parent || !parent->removeChild(node)) break;
                aside.push_back({parent, node, index});
            }
        std::string text = "<skin><resources>";
        for (const auto& [name, colour] : bitmaps)
            text += std::string("<bitmap name='") + name + "' path='" + name + ".png'/>";
        UIWizard::instance()->parseText((text + "</resources></skin>").c_str());
        for (const auto& [name, colour] : bitmaps)
        {
            FBitmapNode* node = findNode(name);
            if (!node) continue;
            Platform::Image picture;
            picture.allocate(8, 8);
            for (int32 y = 0; y < 8; ++y)
                for (int32 x = 0; x < 8; ++x)
                    picture.setPixel(x, y, 0xFF000000 | colour);
            auto* bitmap = new UDIBitmap;
            bitmap->setFromImage(picture);
            node->setBitmap(bitmap);
            bitmap->release();
        }
        UGuiDescription::notifySkinChanged();
    }
    TrackRowBitmaps(const TrackRowBitmaps&) = delete;
    TrackRowBitmaps& operator=(const TrackRowBitmaps&) = delete;
    ~TrackRowBitmaps()
    {
        for (const auto& [name, colour] : bitmaps)
            while (FBitmapNode* node = findNode(name))
            {
                if (!node->getParent() || !node->getParent()->removeChild(node)) break;
                delete node;
            }
        // In the reverse order of their removal, each goes back where it was.
        for (auto back = aside.rbegin(); back != aside.rend(); ++back)
            back->parent->insertChild(back->node, back->index);
        UGuiDescription::notifySkinChanged();
    }

private:
    struct Aside
    {
        FTagNode* parent;
        FBitmapNode* node;
        int32 index;
    };
    static FBitmapNode* findNode(const char* name)
    {
        UIDescription* description = UIWizard::instance()->peekDescription();
        return description ? description->findBitmapNode(name) : nullptr;
    }

    std::vector<std::pair<const char*, uint32>> bitmaps;
    std::vector<Aside> aside;
};

// A track kind without a factory of its own in the program.
class TrackRowPlainTrack : public MTrackEvent
{
    CM_DECLARE_CLASS_NO_RECORD(TrackRowPlainTrack, MTrackEvent)
    using MTrackEvent::MTrackEvent;
};

} // namespace

class TrackRowTest : public TrackListTest
{
protected:
    void TearDown() override
    {
        UScheme::getDefault()->setNamedColor("trackListLine", nullptr);
        TrackListTest::TearDown();
    }
    // The row's picture in the window's back buffer, as 0xRRGGBB at a point
    // of the row's frame.
    uint32 drawnAt(UView* rowView, int32 x, int32 y)
    {
        Platform::Surface* surface = window->getBackBuffer();
        surface->fill(0xFF000000);
        window->invalidate();
        window->updateNow(true);
        surface->flush();
        Platform::Image picture;
        if (!surface->toImage(picture)) return 0xFFFFFFFF;

        Veltraxon::Point p(x, y);
        rowView->frameToWindow(p);
        const uint8* pixel = picture.getRow(p.y) + size_t(p.x) * 4;
        return (uint32(pixel[1]) << 16) | (uint32(pixel[2]) << 8) | pixel[3];
    }
    UMenu* contextMenuOf(UView* rowView)
    {
        auto* menu = new UMenu;
        FMessage message("ContextMenu");
        message.setObject("Menu", menu, 0);
        EXPECT_EQ(GCommandManager::ask(rowView, message), 2);
        return menu;
    }
};

TEST_F(TrackRowTest, AFolderDepthOfTwoIndents22PixelsWithTheSeparatorThere)
{
    const UColor line(kTrackRowLineRGB);
    UScheme::getDefault()->setNamedColor("trackListLine", &line);
    TestFolder* outer = addFolder(u"Outer");
    outer->setExpanded(true, false);
    TestFolder* inner = addFolder(u"Inner", outer->getChildNode());
    inner->setExpanded(true, false);
    addTrack(u"Deep", inner->getChildNode());
    addTrack(u"Top");
    open();
    ASSERT_EQ(list->count(), 4);
    auto* deep = static_cast<PTrackControls*>(row(2));
    ASSERT_EQ(deep->getFolderDepth(), 2);
    EXPECT_EQ(deep->getSizeRect().left, 1 + 22) << "the content starts 22 pixels further right";
    EXPECT_EQ(static_cast<PTrackControls*>(row(3))->getSizeRect().left, 1);
    // Without a background image the row is the brush's; the lines are the
    // skin's colour: the vertical one at x = 22, the bottom one from there.
    const int32 height = deep->getFrameRect().getHeight();
    EXPECT_EQ(drawnAt(deep, 22, height / 2), kTrackRowLineRGB);
    EXPECT_EQ(drawnAt(deep, 60, height - 1), kTrackRowLineRGB);
    EXPECT_NE(drawnAt(deep, 10, height - 1), kTrackRowLineRGB) << "no line inside the indentation";
    EXPECT_EQ(drawnAt(row(3), 60, row(3)->getFrameRect().getHeight() - 1), kTrackRowLineRGB);
}

TEST_F(TrackRowTest, WithoutTrackListLineNoSeparatorIsDrawn)
{
    // The program's skin, which the test program starts with, has one.
    UScheme::getDefault()->setNamedColor("trackListLine", nullptr);
    addTrack(u"A");
    open();
    auto* controls = static_cast<PTrackControls*>(row(0));
    EXPECT_FALSE(controls->hasLineColor());
    const int32 height = controls->getFrameRect().getHeight();
    EXPECT_EQ(drawnAt(controls, 60, height - 1), drawnAt(controls, 60, height / 2));
}

TEST_F(TrackRowTest, ARowBuiltWhileADialogsSchemeIsCurrentTakesTheApplicationsLine)
{
    // The deferred pass that builds a new track's row may run inside the
    // modal loop of the next dialog, whose scheme lacks the track list's
    // colours: the row still belongs to the project window.
    const UColor line(kTrackRowLineRGB);
    UScheme::getDefault()->setNamedColor("trackListLine", &line);
    UScheme* application = UScheme::getApplicationScheme();
    ASSERT_NE(application, nullptr);
    addTrack(u"A");
    open();
    auto* dialogScheme = new UScheme;
    UScheme::setCurrent(dialogScheme);
    addTrack(u"B");
    list->rebuild();
    settle();
    UScheme* currentAfter = UScheme::getDefault();
    UScheme::setCurrent(nullptr);
    dialogScheme->release();
    EXPECT_EQ(currentAfter, dialogScheme) << "the dialog's scheme comes back after the row";
    ASSERT_EQ(column->countRows(), 2);
    auto* built = static_cast<PTrackControls*>(row(1));
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->hasLineColor());
    EXPECT_EQ(drawnAt(built, 60, built->getFrameRect().getHeight() - 1), kTrackRowLineRGB);
}

TEST_F(TrackRowTest, TheContextMenuSelectsTheTrackAloneAndOffersTheListToggleWithTwoLists)
{
    TestTrack* a = addTrack(u"A");
    addTrack(u"B");
    open();
    selectOnly(0);
    UMenu* menu = contextMenuOf(row(1));
    EXPECT_EQ(selectedRows(), (std::vector<int32>{1})) << "a right-click selects an unselected track alone";
    std::vector<int32> tags = trackRowTags(*menu);
    EXPECT_EQ(tags.front(), PTrackControls::kSelectAllEventsTag);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), PTrackControls::kToggleTrackListTag), 0) << "one list";
    menu->releaseRef();

    // A second list (number 1): the toggle moves the track there and back.
    auto* second = new PTrackList(root, 1);
    collection->addTrackList(second);
    auto* main = new PTrackList(root, 0);
    collection->addTrackList(main);
    settle();
    ASSERT_EQ(main->count(), 2);
    selectOnly(0);
    menu = contextMenuOf(row(0));
    tags = trackRowTags(*menu);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), PTrackControls::kToggleTrackListTag), 1);
    menu->releaseRef();
    FMessage toggle("MenuSelect");
    toggle.setInt("Tag", PTrackControls::kToggleTrackListTag);
    EXPECT_EQ(GCommandManager::ask(row(0), toggle), 1);
    settle();
    EXPECT_EQ(static_cast<MEvent::IDList&>(*a).getIntOrZero(kTrackRowListId), 1);
    main->rebuild();
    second->rebuild();
    EXPECT_EQ(main->findEntry(a), nullptr);
    EXPECT_NE(second->findEntry(a), nullptr);
    EXPECT_EQ(GCommandManager::ask(row(0), toggle), 1);
    main->rebuild();
    second->rebuild();
    EXPECT_NE(main->findEntry(a), nullptr) << "and back";
    EXPECT_EQ(second->findEntry(a), nullptr);
}

TEST_F(TrackRowTest, TheZoomPresetMenuListsThePresetsAndZooms)
{
    PTrackListCommands::install();
    addTrack(u"A");
    addTrack(u"B");
    open();
    auto* button = new PTrackControlMemory(URect(0, 0, 16, 16), list);
    window->addView(button);
    UMenu* menu = button->createMenu();
    EXPECT_EQ(trackRowTags(*menu),
              (std::vector<int32>{1234, 1235, 1236, 1237, 1238, 1243, 1239, 1240, 1241, 1242, -1, 1244}));
    EXPECT_TRUE(menu->findItem(PTrackControlMemory::kSnapTag)->isChecked()) << "a new list is snapped";
    menu->releaseRef();
    EXPECT_TRUE(button->select(1236));
    settle();
    EXPECT_EQ(entry(0)->getRows(false), 3);
    EXPECT_EQ(entry(1)->getRows(false), 3);
    // The snap option goes to every list of the collection.
    auto* other = new PTrackList(root, 5);
    collection->addTrackList(other);
    EXPECT_TRUE(button->select(PTrackControlMemory::kSnapTag));
    EXPECT_FALSE(list->isSnapped());
    EXPECT_FALSE(other->isSnapped());
    menu = button->createMenu();
    EXPECT_FALSE(menu->findItem(PTrackControlMemory::kSnapTag)->isChecked());
    menu->releaseRef();
}

TEST_F(TrackRowTest, TheFallbackFactoryBuildsTheSkinsTrackControlsForTheTrack)
{
    // A plain track event: no factory of its kind, so the fallback's.
    auto* content = new MListNode(u"Plain");
    auto* data = new MTrack;
    auto* track = new MTrackEvent(content, data);
    content->releaseRef();
    data->releaseRef();
    {
        PTrackControlsFactory withoutTemplate(track);
        QuivraTesting::SkinTemplate::remove(PTrackControlsFactory::kTemplateName);
        EXPECT_EQ(withoutTemplate.createControls(), nullptr) << "no template, no row";
    }
    QuivraTesting::SkinTemplate skin(PTrackControlsFactory::kTemplateName, "size='0,0,200,36'",
                                     "<text title='T' size='6,3,100,16'/>");
    {
        PTrackControlsFactory factory(track);
        UView* made = factory.createControls();
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->isA("PTrackControls"));
        EXPECT_EQ(made->countSubViews(), 1) << "the template's view inside the row";
        EXPECT_EQ(made->getFrameRect().getHeight(), 36 + 1);
        made->releaseRef();
    }
    track->releaseRef();
}

TEST_F(TrackRowTest, SelectedAndArmedRowsTakeTheSkinsBitmapsOnlyWhenItHasThem)
{
    constexpr uint32 kBack = 0x3050A0, kSelect = 0xC0A020, kRecord = 0xC02020, kIndent = 0x208040;
    TestFolder* folder = addFolder(u"F");
    folder->setExpanded(true, false);
    TestTrack* inner = addTrack(u"Inner", folder->getChildNode());
    TestTrack* plain = addTrack(u"Plain");
    open();
    list->deselectAll();
    QuivraTesting::SkinTemplate rowTemplate("TrackRowTestRow", "size='0,0,200,36'",
                                            "<image bitmap='bmTrackBack' style='hrepeat|vrepeat' "
                                            "size='0,0,200,36'/>");
    // The skin's own row bitmaps (the program's, where a test before loaded
    // its skin) step aside for the test's and come back for the tests after it.
    UIDescription* description = UIWizard::instance()->peekDescription();
    ASSERT_NE(description, nullptr);
    const FBitmapNode* ownBack = description->findBitmapNode("bmTrackBack");
    const FBitmapNode* ownSelect = description->findBitmapNode("bmTrackBackSelect");
    // The row's picture at a point, as 0xRRGGBB.
    auto drawn = [&](MTrackEvent* track, int32 x)
    {
        UView* content = UIWizard::instance()->createView("TrackRowTestRow", nullptr);
        auto* controls = new PTrackControls(content);
        controls->setEntry(list->findEntry(track));
        EXPECT_NE(controls->getBackgroundImage(), nullptr);
        UDIBitmap* image = controls->createSnapshot(true, 1, 1);
        uint32 colour = 0xFFFFFFFF;
        if (image)
        {
            const uint8* p = image->getPixel(x, controls->getFrameRect().getHeight() / 2);
            colour = (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
            image->releaseRef();
        }
        controls->setEntry(nullptr);
        controls->releaseRef();
        return colour;
    };
    struct Case
    {
        const char* what;
        bool selected;
        bool armed;
        bool skinHasBoth;
        uint32 expected;
    };
    const Case cases[] = {
        {"plain", false, false, true, kBack},
        {"selected", true, false, true, kSelect},
        {"armed", false, true, true, kRecord},
        {"armed and selected: the record bitmap wins", true, true, true, kRecord},
        {"selected, the skin without the select bitmap", true, false, false, kBack},
        {"armed, the skin without the record bitmap", false, true, false, kBack},
    };
    for (const Case& c : cases)
    {
        std::vector<std::pair<const char*, uint32>> given{{"bmTrackBack", kBack},
                                                          {"bmTrackBackIndent", kIndent}};
        if (c.skinHasBoth)
        {
            given.push_back({"bmTrackBackSelect", kSelect});
            given.push_back({"bmTrackBackRecord", kRecord});
        }
        TrackRowBitmaps skin(given);
        plain->setSelected(c.selected);
        plain->setRecording(c.armed);
        EXPECT_EQ(drawn(plain, 60), c.expected) << c.what;
        plain->setSelected(false);
        plain->setRecording(false);
    }
    // Inside a folder the indentation shows its own bitmap, the row its
    // background beside it.
    {
        TrackRowBitmaps skin({{"bmTrackBack", kBack}, {"bmTrackBackIndent", kIndent}});
        EXPECT_EQ(drawn(inner, 5), kIndent);
        EXPECT_EQ(drawn(inner, 60), kBack);
    }
    EXPECT_EQ(description->findBitmapNode("bmTrackBack"), ownBack) << "the skin's own row bitmap is back";
    EXPECT_EQ(description->findBitmapNode("bmTrackBackSelect"), ownSelect);
}

TEST_F(TrackRowTest, TheFallbackFactoryMakesOneTrackViewForTheNormalStateAndTheEntryHoldsIt)
{
    // A kind of its own gets the fallback factory, as every track event of
    // the program does once the start-up installed it.
    static const bool registered = FComponentRegistry::instance()->registerComponent(
        EditUnitFactory::kCategory, "TrackRowPlainTrack", 0x7FFFFFFF,
        [](Veltraxon::FUnknown* context, FComponentDescription*) -> CmObject*
        {
            CmObject* object = CmObject::castFromUnknown(context, "MTrackEvent");
            return new PTrackControlsFactory(static_cast<MTrackEvent*>(object));
        });
    ASSERT_TRUE(registered);
    auto* content = new MListNode(u"Plain");
    auto* data = new MTrack;
    auto* track = new TrackRowPlainTrack(content, data);
    content->releaseRef();
    data->releaseRef();
    insertTrack(top(), track);
    {
        PTrackControlsFactory factory(track);
        EXPECT_EQ(factory.getView(), nullptr) << "none before it is asked for";
        EXPECT_EQ(factory.createView(1, nullptr), nullptr) << "no editor inside the track";
        Veltraxon::IEditUnit* first = factory.createView(0, nullptr);
        Veltraxon::IEditUnit* again = factory.createView(0, nullptr);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, again);
        UView* shown = factory.getView();
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->isA("PTrackView"));
        EXPECT_EQ(static_cast<PTrackView*>(shown)->getTrack(), track);
        EXPECT_EQ(static_cast<Veltraxon::IEditUnit*>(static_cast<PTrackView*>(shown)), first);
        shown->releaseRef();
        first->release();
        again->release();
    }
    // The list's entry of a plain track gets the view as its edit unit, over
    // the track's context, and shows it.
    collection = new PTrackListCollection;
    list = new PTrackList(root, -1);
    collection->addTrackList(list);
    list->rebuild();
    PTrackListEntry* plain = list->findEntry(track);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->getEditUnit(), nullptr);
    UView* shown = plain->getEditUnitView();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(static_cast<Veltraxon::IEditUnit*>(static_cast<PTrackView*>(shown)), plain->getEditUnit());
    MContext* context = static_cast<PTrackView*>(shown)->getFirstContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getContentNode(), track->getChildNode());
    shown->releaseRef();
}

TEST_F(TrackRowTest, InstrumentTracksGetHeaderRowsOfTheirOwnTemplateElseTheCommonOne)
{
    EditUnitFactory::setRowBuilder(PTrackControlsFactory::buildRow);
    auto* instrument = new MInstrumentTrackEvent;
    QuivraTesting::SkinTemplate common(PTrackControlsFactory::kTemplateName, "size='0,0,200,36'",
                                       "<text title='T' size='6,3,100,16'/>");
    {
        MInstrumentEditUnitFactory factory(instrument);
        QuivraTesting::SkinTemplate::remove(MInstrumentEditUnitFactory::kTemplateName);
        UView* made = factory.createControls();
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->isA("PTrackControls"));
        EXPECT_EQ(made->getFrameRect().getHeight(), 36 + 1) << "the common template";
        made->releaseRef();
    }
    {
        QuivraTesting::SkinTemplate own(MInstrumentEditUnitFactory::kTemplateName, "size='0,0,200,50'",
                                        "<text title='I' size='6,3,100,16'/>");
        MInstrumentEditUnitFactory factory(instrument);
        UView* made = factory.createControls();
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->isA("PTrackControls"));
        EXPECT_EQ(made->getFrameRect().getHeight(), 50 + 1) << "the instrument's own template";
        made->releaseRef();
    }
    // Without a builder installed (no editors) the factory makes no row.
    EditUnitFactory::setRowBuilder(nullptr);
    {
        MInstrumentEditUnitFactory factory(instrument);
        EXPECT_EQ(factory.createControls(), nullptr);
    }
    instrument->releaseRef();
}

TEST_F(TrackRowTest, AnInstrumentTracksEntryShowsItsPartsInTheViewOfAMidiTrack)
{
    // As the start-up installs them: the common factory, the MIDI track's
    // and the instrument's.
    PTrackControlsFactory::install();
    MidiTrackEditUnitFactory::registerComponents();
    MInstrumentEditUnitFactory::registerComponents();
    MInstrumentTrackEvent* instrument = MInstrumentTrackEvent::create(root);
    ASSERT_NE(instrument, nullptr);
    insertTrack(top(), instrument);
    {
        // The instrument factory is what the entry gets; it has the MIDI
        // track factory's states (the row and the key editor inside it) and
        // one view for the track.
        MInstrumentEditUnitFactory factory(instrument);
        EXPECT_TRUE(factory.hasView(0));
        EXPECT_TRUE(factory.hasView(1));
        EXPECT_EQ(factory.getView(), nullptr) << "none before it is asked for";
        Veltraxon::IEditUnit* first = factory.createView(0, nullptr);
        Veltraxon::IEditUnit* again = factory.createView(0, nullptr);
        ASSERT_NE(first, nullptr) << "an instrument track without a view draws none of its parts";
        EXPECT_EQ(first, again);
        UView* shown = factory.getView();
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->isA("MidiTrackEditUnit"));
        EXPECT_EQ(static_cast<PTrackView*>(shown)->getTrack(), instrument);
        shown->releaseRef();
        first->release();
        again->release();
    }
    // The list's entry: the track view over the track's events.
    collection = new PTrackListCollection;
    list = new PTrackList(root, -1);
    collection->addTrackList(list);
    list->rebuild();
    PTrackListEntry* entry = list->findEntry(instrument);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->getEditUnit(), nullptr);
    UView* shown = entry->getEditUnitView();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->isA("PTrackView"));
    EXPECT_EQ(static_cast<Veltraxon::IEditUnit*>(static_cast<PTrackView*>(shown)), entry->getEditUnit());
    MContext* context = static_cast<PTrackView*>(shown)->getFirstContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getContentNode(), instrument->getChildNode());
    shown->releaseRef();
}
