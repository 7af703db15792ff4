// Track pictures in the program's own skin: each header row shows the track's
// tinted picture and takes dropped pictures into the track's own picture
// controller, and the picture editor's template builds the controller's views.

#include "audio/tracks/maudiotrackevent.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/pplayrangetrackcontroller.h"
#include "gui/controls/ucontrol.h"
#include "model/project/editunitfactory.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "editors/audio/paudiotrackview.h"
#include "editors/tracklist/ptrackcontroller.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/application/gdocument.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/ucolorvalue.h"
#include "gui/values/uvaluecontainer.h"
#include "model/access/maccessor.h"
#include "model/nodes/mlistnode.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackiconcontroller.h"
#include "model/tracks/ptrackicondata.h"
#include "model/tracks/ptrackiconviews.h"
#include "platform/graphics/surface.h"
#include "tessel/tests/app/projectwindow/pictureeditorstate.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
namespace fs = std::filesystem;

// Builds track header rows, the picture editor and inspectors from the program's skin and compares
// their bound values by pointer with those of the track's controllers, so an equal copy does not
// pass. The fixture loads the skin, installs the factories and points the picture controller at
// temporary folders. A test then inserts a track into the root, gets its controller, builds views
// from it and releases views, controller and track in that order. Where the look counts, a view is
// drawn into a bitmap and read back. Skin and picture folders are shared by the process, so they
// are swapped in before a test and put back after it.
uint32 pictureRowPixel(UDIBitmap* image, int32 x, int32 y)
{
    // Alpha first, then red, green and blue.
    const uint8* p = image->getPixel(x, y);
    // The alpha in p[0] is dropped so that results compare directly with 0xRRGGBB numbers: the
    // bytes FF 12 34 56 give 0x123456.
    return (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
}

// Writes a picture of one flat colour, so a test may sample it at any point. The function returns
// void because ASSERT_TRUE leaves it with a plain return.
void writePicture(const std::string& path, int32 width, int32 height, uint32 colour)
{
    // The folder of the picture need not exist yet; missing levels are made and existing ones are
    // accepted.
    fs::create_directories(fs::path(path).parent_path());
    Platform::Image image;
    image.allocate(width, height);
    // The colour comes without alpha. Setting the top byte makes each pixel opaque: 0xFF0000 is
    // stored as 0xFFFF0000.
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
            image.setPixel(x, y, 0xFF000000 | colour);
    auto* bitmap = new UDIBitmap;
    bitmap->setFromImage(image);
    // The converted text needs a name of its own, so that the pointer from c_str() is still valid
    // when the path is built from it.
    const std::u16string text = utf16Of(Veltraxon::ConstString(path.c_str()));
    FNPath native(text.c_str(), FPath::kFile);
    ASSERT_TRUE(UDIBitmap::saveToFile(bitmap, &native, false, 0));
    bitmap->releaseRef();
}

// Searches deep and returns a view only for exactly one match. None or several record a failure
// under the class name and give null, and since the test goes on after that, callers check the
// result before using it.
UView* onlyViewOfClass(UView* container, const char* className)
{
    CmArray found(2, 2);
    // The view found is returned after this array is gone, so the array must only borrow it.
    found.ownership = 0;
    container->findViewsOfClass(className, found, true);
    EXPECT_EQ(found.count(), 1) << className;
    return found.count() == 1 ? static_cast<UView*>(found.at(0)) : nullptr;
}

// Each test has its own root, document and temporary folder. What TearDown puts back is what
// outlives a test: the wizard's description, the thumbnail folder and the content folder source.
class ProgramSkinPictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        // The macro names a picture file; the skin is loaded from the folder that file lies in.
        const fs::path resources = fs::path(QUIVRA_SPLASH_PICTURE).parent_path();
        wizard = UIWizard::instance();
        before = wizard->peekDescription();
        // Loading a skin replaces the wizard's description. This reference keeps the earlier one
        // alive until TearDown hands it back; there may be none, hence the check.
        if (before) before->retain();
        auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
        ASSERT_TRUE(wizard->loadSkin(folder));
        folder->release();
        PTrackControlsFactory::install();
        FInitializer::runAll();
        // Made only when no file system exists yet. If one does, files stays null and TearDown
        // leaves the existing one alone.
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        // Read before the setting is replaced two lines below, since TearDown restores this value.
        savedThumbnails = MTrackIconController::getThumbnailFolder();
        MTrackIconController::releaseStatics();
        MTrackIconController::setThumbnailFolder(temp.at("cache"));
        folders() = {{temp.at("content")}, temp.at("content")};
        // The lambda captures nothing and reads the static folders(), filled just above, so the
        // source holds no pointer to a fixture object that ends with its test.
        MTrackIconController::setContentFolderSource([] { return folders(); });
        root = new MRoot(&document);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the root may never have
        // been made.
        if (root)
        {
            // Waiting updates are dropped while the root and its tracks still exist, not after
            // their release.
            root->clearUpdateQueue();
            root->releaseRef();
        }
        MTrackIconController::releaseStatics();
        MTrackIconController::setContentFolderSource(nullptr);
        MTrackIconController::setThumbnailFolder(savedThumbnails);
        if (files) files->releaseRef();
        // The description goes back to the wizard before our reference is given up. The other way
        // round, that reference could be the last one and the wizard would be handed a dead
        // object.
        wizard->setDescription(before);
        if (before) before->release();
    }
    // A function-local static, returned by reference: SetUp overwrites it for each test, and the
    // content folder source can reach it without an object.
    static MTrackIconController::ContentFolders& folders()
    {
        static MTrackIconController::ContentFolders content;
        return content;
    }
    // The track list takes the creation's reference; the test keeps one of its own.
    void insert(MTrackEvent* track)
    {
        MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
        accessor->insert(track);
        accessor->release();
        // Balanced by the track's releaseRef at the end of each test. Without it the pointer would
        // be good only as long as the track list keeps the track.
        track->retain();
    }
    // A track's controller is released with the cache rule: take it back
    // through a reference of our own.
    static void dropController(MTrackEvent* track)
    {
        // Peeking makes no controller and gives no reference, so a track that never had one is
        // left as it is.
        if (CmObject* controller = track->peekController())
        {
            controller->retain();
            controller->releaseRef();
        }
    }

    QuivraTesting::TempFolder temp{"skinpictures"};
    // Must stay below temp: members are built in the order of their declaration, and this one
    // takes temp.path. They are destroyed in reverse, so the folder outlasts it.
    QuivraTesting::ScopedXdgFolders xdg{temp.path};
    UIWizard* wizard = nullptr;
    UIDescription* before = nullptr;
    FNFileSystem* files = nullptr;
    std::string savedThumbnails;
    // The root is given this object's address. TearDown releases the root before the fixture's
    // members are destroyed, so the document outlives it.
    GDocument document;
    MRoot* root = nullptr;
};

// Pairs the making of a track with the building of its header row, so one test body serves both
// templates. A made track carries its creation reference, which insert() passes on to the track
// list; a made row belongs to the caller, who releases it.
struct HeaderKind
{
    const char* name;
    std::function<MTrackEvent*(MRoot*)> makeTrack;
    std::function<UView*(MTrackEvent*)> makeRow;
};

} // namespace

// Both header templates: the row's picture view shows the track's tinted
// picture value and hands drops to the same controller, so a picture dropped
// through it shows tinted in that row (not in its own colours, and not
// another track's).
TEST_F(ProgramSkinPictures, AHeaderRowShowsTheTracksTintedPictureAndTakesDrops)
{
    const HeaderKind kinds[] = {
        {"plain track",
         [](MRoot*)
         {
             auto* content = new MListNode(u"Row");
             auto* data = new MTrack;
             auto* track = new MTrackEvent(content, data);
             // The event holds content and data from here on, so the creation references are given
             // up.
             content->releaseRef();
             data->releaseRef();
             return track;
         },
         [](MTrackEvent* track) { return PTrackControlsFactory(track).createControls(); }},
        {"audio track", [](MRoot* root) { return new MAudioTrackEvent(root, PConnectionInfo(), u"Drums"); },
         [](MTrackEvent* track) { return AudioTrackEditUnitFactory(track).createControls(); }},
    };
    // The file holds nothing but this colour, so an untinted picture would read exactly 0xFF0000
    // at its centre. That is the value the tint check below rules out.
    const uint32 red = 0xFF0000;
    writePicture(temp.at("desktop/Red.png"), 24, 24, red);
    for (const HeaderKind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        MTrackEvent* track = kind.makeTrack(root);
        insert(track);
        MTrackIconController* icon = track->ensureIconController();
        ASSERT_NE(icon, nullptr);
        UView* made = kind.makeRow(track);
        ASSERT_NE(made, nullptr);
        auto* row = static_cast<PTrackControls*>(made);
        auto* entry = new PTrackListEntry(track, nullptr, 0);
        row->setEntry(entry);

        auto* picture = static_cast<PTrackIconView*>(onlyViewOfClass(row, "PTrackIconView"));
        ASSERT_NE(picture, nullptr);
        // Identity matters here: the view must hold the controller's own value object, or a
        // picture the controller sets later would not reach the row.
        EXPECT_EQ(static_cast<UValue*>(picture->getPictureValue()),
                  icon->findValueByTag(MTrackIconController::kPictureTag));
        EXPECT_EQ(static_cast<UValue*>(picture->getDropPathValue()),
                  icon->findValueByTag(MTrackIconController::kDropPathTag));
        const URect frame = picture->getFrameRect();
        // The middle of the picture view, well inside its edges: a frame from 10 to 34 has a width
        // of 24 and gives 10 + 12 = 22.
        const int32 x = frame.left + frame.getWidth() / 2, y = frame.top + frame.getHeight() / 2;
        UDIBitmap* image = row->createSnapshot(true, 1, 1);
        ASSERT_NE(image, nullptr);
        // The same pixel before the drop. The later reading is compared with it, which shows that
        // the change came with the picture.
        const uint32 empty = pictureRowPixel(image, x, y);
        image->releaseRef();

        // Setting the path stands in for a drop. The import has to be finished when setString
        // returns, because the picture value is read straight afterwards.
        picture->getDropPathValue()->setString(
            utf16Of(Veltraxon::ConstString(temp.at("desktop/Red.png").c_str())).c_str());
        ASSERT_NE(picture->getPictureValue()->getBitmap(), nullptr) << "the dropped picture is the track's";
        // The value returns a general bitmap; the pixel reader needs a UDIBitmap, so the cast is
        // checked before use.
        auto* tinted = dynamic_cast<UDIBitmap*>(picture->getPictureValue()->getBitmap());
        ASSERT_NE(tinted, nullptr);
        image = row->createSnapshot(true, 1, 1);
        ASSERT_NE(image, nullptr);
        const uint32 shown = pictureRowPixel(image, x, y);
        image->releaseRef();
        EXPECT_NE(shown, empty) << "the row shows the picture";
        EXPECT_NE(shown, red) << "tinted with the track colour";
        // The source is one flat colour, so the two centres can be compared even if the view draws
        // the bitmap at another size.
        EXPECT_EQ(shown, pictureRowPixel(tinted, tinted->getWidth() / 2, tinted->getHeight() / 2));

        // The row lets go of the entry before the entry is released, so it is never left pointing
        // at a dead one.
        row->setEntry(nullptr);
        entry->releaseRef();
        row->releaseRef();
        dropController(track);
        track->releaseRef();
    }
}

// The picture editor's template, built for a track's controller, holds the
// picture controller's views and binds its switches to that controller.
TEST_F(ProgramSkinPictures, ThePictureEditorTemplateBuildsTheTracksPictureViews)
{
    auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Bass");
    insert(track);
    MTrackIconController* icon = track->ensureIconController();
    ASSERT_NE(icon, nullptr);
    // Made here and not fetched from the track, so the test owns its creation reference and
    // releases it directly. dropController() below deals with the one the track itself may hold.
    auto* controller = new PTrackController(track);
    // A second picture controller would have values of its own, and the pointer checks below would
    // fail against icon.
    EXPECT_EQ(controller->getSubController("iconcontroller"), static_cast<CmObject*>(icon))
        << "the track's own picture controller, every time";
    UView* editor = wizard->createView("TrackPictureEditor", controller, nullptr);
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(onlyViewOfClass(editor, "PIconTitleView"), nullptr);
    EXPECT_NE(onlyViewOfClass(editor, "PIconSectionSelectorView"), nullptr);
    EXPECT_NE(onlyViewOfClass(editor, "PTrackIconBrowserView"), nullptr);
    // The drop area shows no picture; the track's picture shows beneath the
    // section editor.
    CmArray pictures(2, 2);
    pictures.ownership = 0;
    editor->findViewsOfClass("PTrackIconView", pictures, true);
    ASSERT_EQ(pictures.count(), 2);
    // Counts the views without a picture value. With two views in all, a final count of 1 means
    // one drop area and one view that shows the picture.
    int dropAreas = 0;
    for (int32 i = 0; i < pictures.count(); ++i)
    {
        auto* view = static_cast<PTrackIconView*>(pictures.at(i));
        EXPECT_EQ(static_cast<UValue*>(view->getDropPathValue()),
                  icon->findValueByTag(MTrackIconController::kDropPathTag));
        // Having no picture value is what marks a view as the drop area; both kinds must still
        // take drops, as checked just before.
        if (!view->getPictureValue())
            ++dropAreas;
        else
        {
            EXPECT_EQ(static_cast<UValue*>(view->getPictureValue()),
                      icon->findValueByTag(MTrackIconController::kPictureTag));
            auto* sizer =
                static_cast<PIconSectionSelectorView*>(onlyViewOfClass(editor, "PIconSectionSelectorView"));
            ASSERT_NE(sizer, nullptr);
            // The frames compare directly because both views have the same parent, which the next
            // check relies on too.
            EXPECT_EQ(view->getFrameRect(), sizer->getFrameRect());
            // A higher index means further in front: a picture at index 3 with the section editor
            // at 4 passes.
            EXPECT_GT(view->getParent()->indexOfSubView(sizer), view->getParent()->indexOfSubView(view))
                << "the section editor lies above the picture and takes the clicks";
        }
    }
    EXPECT_EQ(dropAreas, 1);
    editor->releaseRef();
    controller->releaseRef();
    dropController(track);
    track->releaseRef();
}

namespace
{

// The editor over the inspector page's background, as the window shows it.
class PictureEditorBackdrop : public UView
{
public:
    explicit PictureEditorBackdrop(const URect& frame) : UView(frame) {}
    // Fills just the area asked for. The editor is added as a sub-view and drawn on top, so the
    // page colour shows wherever the editor paints nothing.
    bool drawBackground(const Veltraxon::Rect& area) override
    {
        UDrawPort port(this);
        port.setBrush(UBrush(UColor(PictureEditorState::kPageBackground)));
        port.fillRect(area);
        return true;
    }
};

} // namespace

// The audio track's inspector, as the project window's inspector page asks
// the registry for it, holds the picture editor of that track's own picture
// controller; drawn over the page's background it is the reference the
// program's window is compared with.
TEST_F(ProgramSkinPictures, TheAudioInspectorHoldsThePictureEditorOfItsTrack)
{
    // Written below the content folder that SetUp set, and before the controller is made, because
    // the stored data refers to the picture by its name alone.
    ASSERT_TRUE(PictureEditorState::writePicture(temp.at("content/Track Pictures/") +
                                                 PictureEditorState::kPictureName));
    auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Bass");
    auto* stored = new PTrackIconData;
    PictureEditorState::apply(*stored);
    // Attached before the controller is first asked for, so that the controller starts from this
    // data. The test keeps no reference to it.
    track->IDList::setObject(PTrackIconData::kAttributeId, stored, 1);
    insert(track);
    MTrackIconController* icon = track->ensureIconController();
    ASSERT_NE(icon, nullptr);
    // Confirms that the controller took up the stored data; otherwise the checks on source and
    // centre below would fail with a less clear cause.
    ASSERT_EQ(utf8Of(icon->getData()->imageName), PictureEditorState::kPictureName);

    FComponentRegistry* registry = FComponentRegistry::instance();
    ASSERT_NE(registry, nullptr);
    CmObject* made = registry->createView(track, nullptr, "Inspector View");
    ASSERT_NE(made, nullptr);
    // The registry returns a plain CmObject, so its class is checked before the unchecked cast.
    ASSERT_TRUE(made->isA("UView"));
    auto* inspector = static_cast<UView*>(made);
    auto* sizer =
        static_cast<PIconSectionSelectorView*>(onlyViewOfClass(inspector, "PIconSectionSelectorView"));
    ASSERT_NE(sizer, nullptr);
    // Fatal, since the next line reads the width through this pointer.
    ASSERT_NE(sizer->getSource(), nullptr) << "the editor shows this track's picture";
    EXPECT_EQ(sizer->getSource()->getWidth(), PictureEditorState::kPictureSize);
    EXPECT_EQ(sizer->getCentre(), UPoint(PictureEditorState::kCentreX, PictureEditorState::kCentreY));
    EXPECT_NE(onlyViewOfClass(inspector, "PTrackIconBrowserView"), nullptr);
    inspector->releaseRef();

    // For the drawing, the template is built once more on its own with the track's controller.
    // Unlike peekController(), getController() returns a reference, which is given back once the
    // view is made.
    CmObject* controller = track->getController();
    ASSERT_NE(controller, nullptr);
    UView* editor = wizard->createView("TrackPictureEditor", dynamic_cast<IController*>(controller), nullptr);
    controller->releaseRef();
    ASSERT_NE(editor, nullptr);
    // Takes the editor's frame before the next statement moves the editor to 0, 0. With a frame of
    // 5, 10, 205, 310 the editor becomes 0, 0, 200, 300 and exactly covers the backdrop.
    auto* backdrop = new PictureEditorBackdrop(editor->getFrameRect());
    editor->setFrameRect(URect(0, 0, editor->getFrameRect().getWidth(), editor->getFrameRect().getHeight()),
                         false);
    // The backdrop takes over the editor, so the one release of the backdrop at the end covers
    // both.
    backdrop->addView(editor);
    UDIBitmap* shot = backdrop->createSnapshot(true, 1, 1);
    ASSERT_NE(shot, nullptr);
    // The image is a copy of its own, which is why the snapshot can be released before the copy is
    // used.
    std::unique_ptr<Platform::Image> image = shot->createStraightImage();
    shot->releaseRef();
    ASSERT_TRUE(image);
    // Changes the image in place and must come before the comparison, which would otherwise
    // include the sliders as drawn.
    PictureEditorState::maskSliders(*image);
    EXPECT_EQ(QuivraTesting::compareWithReference(*image, QUIVRA_APP_TEST_DATA, "picture-editor"), "");
    backdrop->releaseRef();
    dropController(track);
    track->releaseRef();
}

namespace
{

// The values the controls of a view show, deep.
std::vector<UValue*> arrangerBoundValues(UView* view)
{
    CmArray controls(8, 8);
    controls.ownership = 0;
    view->findViewsOfClass("UControl", controls, true);
    // Controls without a value are left out, so the list holds no null. A name the controller does
    // not know, looked up as null, therefore fails the search and cannot match by accident.
    std::vector<UValue*> bound;
    for (int32 i = 0; i < controls.count(); ++i)
        if (UValue* value = static_cast<UControl*>(controls.at(i))->getValue()) bound.push_back(value);
    return bound;
}

} // namespace

// The arranger track's inspector and control row come from the program's
// skin and bind to the track controller's own values.
TEST_F(ProgramSkinPictures, TheArrangerTracksInspectorAndRowBindToItsController)
{
    auto* arranger = new MPlayRangeTrackEvent(root, MPlayRangeTrackEvent::trackName());
    insert(arranger);
    // This call hands over a reference, released near the end of the test, so dropController() is
    // not needed here.
    CmObject* made = arranger->getController();
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("PPlayRangeTrackController"));
    auto* controller = static_cast<PPlayRangeTrackController*>(made);

    CmObject* inspector = FComponentRegistry::instance()->createView(arranger, nullptr, "Inspector View");
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(inspector->isA("UView"));
    // The pointers are borrowed from the inspector's controls, so they are collected and compared
    // before it is released.
    const std::vector<UValue*> inInspector = arrangerBoundValues(static_cast<UView*>(inspector));
    for (const char8* name :
         {"playorderactivate", "playorderordersfuncsmenu", "playorderitemsmenu", "editSetting"})
        EXPECT_NE(std::find(inInspector.begin(), inInspector.end(), controller->getValue(name)),
                  inInspector.end())
            << name;
    inspector->releaseRef();

    // The row's factory is looked up by category and class name, where the header test above
    // creates its factories directly; this covers the registration too.
    CmObject* factory = FComponentRegistry::instance()->createComponent(
        static_cast<CmObject*>(arranger), EditUnitFactory::kCategory, "MPlayRangeTrackEvent");
    ASSERT_NE(factory, nullptr);
    UView* row = static_cast<EditUnitFactory*>(factory)->createControls();
    ASSERT_NE(row, nullptr);
    const std::vector<UValue*> inRow = arrangerBoundValues(row);
    // The row must show six of the controller's values. The steps to the previous and next item
    // are looked for only here, not in the inspector.
    for (const char8* name : {"playorderactivate", "playorderprevitem", "playordernextitem", "editSetting",
                              "playorderordersfuncsmenu", "playorderitemsmenu"})
        EXPECT_NE(std::find(inRow.begin(), inRow.end(), controller->getValue(name)), inRow.end()) << name;
    row->releaseRef();
    factory->releaseRef();
    controller->releaseRef();
    arranger->releaseRef();
}
