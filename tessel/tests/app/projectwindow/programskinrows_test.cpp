// The header column's rows as the program's own skin draws them: a row that
// showed the window's white would leave added tracks invisible, so the
// skin's background must cover the row and follow the track's selection,
// with the separator line below it, and the track's name must read on it.

#include "audio/tracks/maudiotrackevent.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "editors/audio/paudiotrackcontroller.h"
#include "editors/audio/paudiotrackview.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptrackheaderviews.h"
#include "gui/application/gdocument.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "model/access/maccessor.h"
#include "model/nodes/mlistnode.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace
{

// Draws header rows of the program's skin into bitmaps and compares single pixels between track
// states: plain, selected, armed and disabled. Each test loads the skin, builds a row through a
// controls factory, and puts the earlier skin back at its end. The two drawing tests give the row
// a track entry and collect pixel values first, judging them only after the cleanup, so a failed
// expectation leaves nothing behind in the shared wizard and scheme. The text colours come
// straight from the skin's XML and are measured against the pixels drawn.
uint32 programSkinRowPixel(UDIBitmap* image, int32 x, int32 y)
{
    // Alpha first, then red, green and blue.
    const uint8* p = image->getPixel(x, y);
    return (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
}

// A colour of the skin's scheme as 0xRRGGBB, read from its text (a test
// loads the skin without applying its scheme); 0x1000000 when missing.
uint32 programSkinColor(const std::filesystem::path& skin, const std::string& name)
{
    std::ifstream in(skin);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A plain text search, so the skin must write the attributes in exactly this order and
    // spacing.
    const std::string key = "<color name=\"" + name + "\" value=\"#";
    const std::size_t at = text.find(key);
    // The marker is one above 0xFFFFFF, the largest colour six digits can give, so it equals no
    // real colour.
    if (at == std::string::npos) return 0x1000000u;
    // Reads the six digits after the hash sign: "1A2B3C" gives 0x1A2B3C, and further digits are
    // ignored.
    return uint32(std::stoul(text.substr(at + key.size(), 6), nullptr, 16));
}

// The contrast ratio of two 0xRRGGBB colours, from 1 (the same) to 21
// (black on white), by their relative luminance.
double programSkinContrast(uint32 a, uint32 b)
{
    // Weights the linear channels, green most and blue least. The weights add up to 1, so white
    // gives 1 and black 0.
    const auto luminance = [](uint32 rgb)
    {
        const auto channel = [](uint32 value)
        {
            // The mask lets callers pass the colour merely shifted: for 0x123456, a shift by 8
            // leaves 0x1234, and the mask keeps 0x34.
            const double c = double(value & 0xFF) / 255.0;
            // Undoes the sRGB curve, which is a straight line near black and a power above it:
            // 0x80 is about 0.502 and becomes about 0.216.
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger value on top makes the order of the arguments irrelevant. The 0.05 keeps
    // the divisor above zero: white on black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(ProgramSkinRows, AnAddedTracksRowIsVisibleAndShowsItsSelection)
{
    const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
    UIWizard* wizard = UIWizard::instance();
    UIDescription* before = wizard->peekDescription();
    if (before) before->retain();
    auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
    ASSERT_TRUE(wizard->loadSkin(folder));
    folder->release();

    auto* content = new MListNode(u"Row");
    auto* data = new MTrack;
    auto* track = new MTrackEvent(content, data);
    content->releaseRef();
    data->releaseRef();
    // Declared outside the block because they are checked after the row, the track and the skin
    // have been let go.
    uint32 plain = 0, selected = 0, line = 0;
    {
        PTrackControlsFactory factory(track);
        UView* made = factory.createControls();
        ASSERT_NE(made, nullptr);
        auto* row = static_cast<PTrackControls*>(made);
        auto* entry = new PTrackListEntry(track, nullptr, 0);
        row->setEntry(entry);
        const int32 height = row->getFrameRect().getHeight();
        UDIBitmap* image = row->createSnapshot(true, 1, 1);
        ASSERT_NE(image, nullptr);
        // Column 60 is sampled in the middle for the background and in the last line for the
        // separator: a height of 40 gives y = 20 and y = 39.
        plain = programSkinRowPixel(image, 60, height / 2);
        line = programSkinRowPixel(image, 60, height - 1);
        image->releaseRef();
        // Only the track is told. The next snapshot shows whether the row takes its selection from
        // there.
        track->setSelected(true);
        image = row->createSnapshot(true, 1, 1);
        ASSERT_NE(image, nullptr);
        selected = programSkinRowPixel(image, 60, height / 2);
        image->releaseRef();
        row->setEntry(nullptr);
        entry->releaseRef();
        row->releaseRef();
    }
    track->releaseRef();
    // The name reads on its row's ground, selected or not.
    const uint32 nameNormal = programSkinColor(resources / "skin.xml", "trackNameNormal");
    const uint32 nameSelected = programSkinColor(resources / "skin.xml", "trackNameSelect");
    // The default scheme outlives the test, so these names are set to null and no colour stays
    // under them for later tests.
    for (const char* name : {"trackListLine", "trackNameNormal", "trackNameSelect"})
        UScheme::getDefault()->setNamedColor(name, nullptr);
    wizard->setDescription(before);
    if (before) before->release();

    EXPECT_NE(plain, 0xFFFFFFu) << "the row is not the window's white";
    EXPECT_NE(selected, plain) << "a selected track's row looks different";
    EXPECT_NE(line, plain) << "the separator below the row";
    EXPECT_GE(programSkinContrast(nameNormal, plain), 4.5) << std::hex << nameNormal << " on " << plain;
    // Each name colour is measured against the ground of its own state, selected on selected, as
    // the two appear together.
    EXPECT_GE(programSkinContrast(nameSelected, selected), 4.5)
        << std::hex << nameSelected << " on " << selected;
}

TEST(ProgramSkinRows, AnAudioTracksHeaderComesFromItsOwnTemplate)
{
    const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
    UIWizard* wizard = UIWizard::instance();
    UIDescription* before = wizard->peekDescription();
    if (before) before->retain();
    auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
    ASSERT_TRUE(wizard->loadSkin(folder));
    folder->release();
    PTrackControlsFactory::install();

    auto* root = new MRoot;
    // This track is not inserted anywhere, so the creation reference stays with the test and is
    // released below.
    auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Audio");
    {
        AudioTrackEditUnitFactory factory(track);
        UView* made = factory.createControls();
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->isTypeOf("PAudioTrackControls")) << "the audio track's own row";
        made->releaseRef();
    }
    // Building the row may have given the track a controller. It is taken back through a reference
    // of our own before the track goes.
    if (CmObject* controller = track->peekController())
    {
        controller->retain();
        controller->releaseRef();
    }
    track->releaseRef();
    root->releaseRef();
    wizard->setDescription(before);
    if (before) before->release();
}

// The audio track's row in the program: its name shows, a disabled track
// looks different from an enabled one, and the enabled look still shows the
// selection and the separator.
TEST(ProgramSkinRows, AnAudioTracksRowShowsItsNameItsStateAndItsSelection)
{
    const std::filesystem::path resources = std::filesystem::path(QUIVRA_SPLASH_PICTURE).parent_path();
    UIWizard* wizard = UIWizard::instance();
    UIDescription* before = wizard->peekDescription();
    if (before) before->retain();
    auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
    ASSERT_TRUE(wizard->loadSkin(folder));
    folder->release();
    PTrackControlsFactory::install();
    // The start-up's registrations: the audio track's controller among them.
    FInitializer::runAll();

    GDocument document;
    auto* root = new MRoot(&document);
    auto* track = new MAudioTrackEvent(root, PConnectionInfo(), u"Drums");
    MAccessor* accessor = root->getChildNode()->createAccessor(MAccessor::kWrite);
    // The track list takes the creation's reference and the test adds none, so there is no release
    // of the track below. The pointer is good until the root is released.
    accessor->insert(track);
    accessor->release();
    uint32 enabled = 0, selected = 0, disabled = 0, disabledSelected = 0, armed = 0, armedSelected = 0, line = 0;
    std::u16string shownName;
    {
        AudioTrackEditUnitFactory factory(track);
        UView* made = factory.createControls();
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->isA("PAudioTrackControls"));
        auto* row = static_cast<PAudioTrackControls*>(made);
        auto* entry = new PTrackListEntry(track, nullptr, 0);
        row->setEntry(entry);
        CmArray names(2, 2);
        names.ownership = 0;
        row->findViewsOfClass("MEventContrastNameView", names, true);
        // A missing name view leaves shownName empty, which the comparison at the end reports; a
        // fatal check here would skip the cleanup.
        if (names.count() > 0)
        {
            Veltraxon::String text;
            auto* name = static_cast<MEventContrastNameView*>(names.at(0));
            if (UValue* value = name->getValue()) value->toString(text);
            // Copied out, because the view and its value are gone when the name is checked.
            shownName = text.text16();
        }
        const int32 height = row->getFrameRect().getHeight();
        // Draws the row anew on each call, so the result follows the state set just before. A
        // failed snapshot yields 0, which reads as black.
        auto pixel = [&](int32 y)
        {
            UDIBitmap* image = row->createSnapshot(true, 1, 1);
            const uint32 found = image ? programSkinRowPixel(image, 60, y) : 0;
            if (image) image->releaseRef();
            return found;
        };
        enabled = pixel(height / 2);
        line = pixel(height - 1);
        // The states are stepped through one flag at a time: selected, selected and recording,
        // recording alone. Recording is switched off again before the track is disabled, so that
        // the armed look cannot hide the disabled one.
        track->setSelected(true);
        selected = pixel(height / 2);
        // Armed for recording (here: recording), selected or not.
        track->setRecording(true);
        armedSelected = pixel(height / 2);
        track->setSelected(false);
        armed = pixel(height / 2);
        track->setRecording(false);
        track->setTrackEnabled(false);
        // The row is told directly as well as the track, so the drawing does not depend on the row
        // having noticed the track's change.
        row->setEnabledLook(false, true);
        disabled = pixel(height / 2);
        track->setSelected(true);
        disabledSelected = pixel(height / 2);
        track->setSelected(false);
        track->setTrackEnabled(true);
        row->setEntry(nullptr);
        entry->releaseRef();
        row->releaseRef();
    }
    if (CmObject* controller = track->peekController())
    {
        controller->retain();
        controller->releaseRef();
    }
    // Updates queued by the state changes above are dropped before the root, and the track with
    // it, is released.
    root->clearUpdateQueue();
    root->releaseRef();
    for (const char* name : {"trackListLine", "trackNameNormal", "trackNameSelect"})
        UScheme::getDefault()->setNamedColor(name, nullptr);
    wizard->setDescription(before);
    if (before) before->release();

    EXPECT_EQ(shownName, u"Drums") << "the header names the track";
    EXPECT_NE(enabled, 0xFFFFFFu) << "the row is not the window's white";
    EXPECT_NE(selected, enabled) << "a selected track's row looks different";
    EXPECT_NE(disabled, enabled) << "a disabled track's row looks different";
    EXPECT_NE(armed, enabled) << "an armed track's row shows the record picture";
    EXPECT_NE(armed, selected);
    // Together with the check before it this settles the precedence: the combined state must equal
    // the armed look, which itself differs from the selected one.
    EXPECT_EQ(armedSelected, armed) << "armed wins over selected";
    EXPECT_NE(disabledSelected, selected) << "a disabled track's selected row does not look enabled";
    // With the check before it, this requires a fourth look for disabled and selected, distinct
    // from either state alone.
    EXPECT_NE(disabledSelected, disabled) << "nor unselected";
    EXPECT_NE(line, enabled) << "the separator below the row";
}
