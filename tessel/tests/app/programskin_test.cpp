// The program's own skin holds every template the code asks it for by name,
// and every bitmap, bitmap font and colour the program's schemes and views
// look up. The template table is held against the code: a scan of the
// sources finds each name literal in a statement that looks a template up,
// so a new lookup fails here until its template is in the skin (or the name
// is listed below as none of the program skin's templates, with the reason).
// Each bitmap font's glyphs keep to their own cells.

#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebchannel.h"
#include "audio/warp/pstretchalgorithmcontroller.h"
#include "audio/warp/pstretchsetup.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/uvaluebox.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/fschemenodes.h"
#include "gui/description/ftagnode.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/ubitmapfont.h"
#include "gui/views/uview.h"
#include "midi/logical/inputtransformer.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/views/plogicaleditlistviews.h"
#include "platform/imageio/image.h"

#include "tessel/tests/app/programskinnames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace
{

const std::string kProgramSkinTop = std::string(QUIVRA_APP_TEST_DATA) + "/../../../..";

std::string programSkinRead(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The bitmaps, bitmap fonts and colours the program's scheme, its event
// pictures, rows, menus, trees and editors look up by name.
const char* const kProgramBitmaps[] = {
    "bmCheckBox", "bmRadioButton", "bmSortArrowInc", "bmSortArrowDec", "bmEventShader0", "bmEventShader1",
    "bmEventShader2", "bmEventShader4", "bmEventHiliteZone", "bmEventOverlapZone", "bmSizerL", "bmSizerR",
    "bmMuteW", "bmMuteB", "bmRepeat", "bmEventLock", "bmEventTransposeLock", "bmEventShared", "bmEventGrouped",
    "bmTrackControlOptions", "bmPopupGhostButton", "bmMenuHasURLIcon", "bmTreeFolderClosed", "bmTreeFolderOpened",
    "bmTrackBack", "bmTrackBackSelect", "bmTrackBackRecord", "bmTrackBackIndent", "bmColorThemeGradient",
    // The generic plug-in editor's header.
    "QEBHeaderBackground",
    // The routing editor's background and pins.
    "bmPatchConnectorBig", "bmPinConnectorBig",
    // The channel strip's meter.
    "bmChannelMeter", "bmChannelMeterBack",
    // The arranger editor's repeat modes.
    "bmPORepeatNormal", "bmPORepeatForever", "bmPORepeatStop",
    // The channel EQ display's ground, handles and band numbers.
    "bmEqDisplayBack", "bmEqWindowBack", "bmEqualizerDot1", "bmEqualizerDot2", "bmEqualizerDot3", "bmEqualizerNum1",
    "bmEqualizerNum2", "bmEqualizerNum3", "bmEqualizerNum4",
    // The stereo panners' track and handle.
    "bmPanBack", "bmPanHandle",
    // The file dialogs' preview strip.
    "bmPreviewPlay", "bmPreviewStop", "bmPreviewPause", "bmPreviewCycle",
    // The media browser's filter row buttons.
    "bmMBRemoveFilterButton", "bmMBAppendFilterButton",
    // The remote gadget viewer's control kinds.
    "bmRCRotaryEncoderBlack", "bmRCRotaryEncoderWhite", "bmRCUndefinedControl",
};
// The bitmap collections by name and the pieces each holds: the gadget
// viewer's lite scroll bars (a bar's twelve pieces and the track's four ends).
const struct
{
    const char* name;
    int32 pieces;
} kProgramCollections[] = {{"bcScrollbarsLite", 16}};
const char* const kProgramBitmapFonts[] = {"bfAZLCD67ltgray", "bfAZLCD67black50"};
const char* const kProgramColors[] = {
    "vuMeterBackColor", "vuMeterColor0", "vuMeterColor1", "vuMeterColor2", "vuMeterForeColor", "editVGridColor1",
    "editVGridColor2", "editVGridColor3", "projVGridColor1", "projVGridColor2", "projVGridColor3", "projHGridColor",
    "rulerback", "rulerfore", "projectEditorBack", "cycleShade", "rangeBack", "rangeObject", "themeColor",
    "objectSelectColor", "dialogback", "progressBar", "trackListLine", "trackNameNormal", "trackNameSelect",
    "datafielddefault", "datafieldledgadget", "ledLabelColor", "rolloverButton",
    // A plug-in editor window's background.
    "deviceWindowBack",
    // The arranger editor's lists.
    "matrixcellline", "matrixcellselected", "matrixtextsubdued", "matrixobjcnormal", "matrixobjcselected",
    "matrixobjcsubdued",
    // The EQ display's curve and the stereo panner's range.
    "eqLineNormal", "eqFillNormal", "eqLineBypass", "eqFillBypass", "panRangeNormal", "panRangeInvert",
    // The media browser's tables and the inspector's values.
    "mbCommonMvBackColor", "mbMedListMvForeColor", "mbMedListMvLine1Color", "mbMedListMvSelectColor",
    "mbMedListMvFocusColor", "mbAttrAmbiColor", "mbAttrAmbiWPColor", "mbAttrWPColor",
    // The media browser's audio preview waveform.
    "mbAudioPreviewWaveColor",
    // The remote gadget viewer's lists' selection.
    "remoteListSelectColor", "remoteListSelectColorDim",
};

// The literals of every statement in the sources that looks a template up:
// the builders and runners that take a template name, the constants that
// hold one, and the choices between names of views and dialogs.
bool programSkinIsNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool programSkinHasWord(const std::string& text, const char* word)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        if (at == 0 || !programSkinIsNameCharacter(text[at - 1])) return true;
    return false;
}

// The constants: "k...Template... =", "k...Form =", "k...ViewName =".
bool programSkinDefinesNameConstant(const std::string& statement)
{
    for (size_t at = statement.find(" k"); at != std::string::npos; at = statement.find(" k", at + 1))
    {
        size_t end = at + 2;
        while (end < statement.size() && programSkinIsNameCharacter(statement[end]))
            ++end;
        const std::string name = statement.substr(at + 1, end - at - 1);
        while (end < statement.size() && statement[end] == ' ')
            ++end;
        if (end < statement.size() && statement[end] == '=' &&
            (name.find("Template") != std::string::npos || name.find("Form") != std::string::npos ||
             name.find("ViewName") != std::string::npos))
            return true;
    }
    return false;
}

bool programSkinNamesAView(const std::string& name)
{
    for (const char* suffix : {"View", "Dialog", "Editor", "Controls", "Page", "Bar", "Strip"})
        if (name.size() > std::strlen(suffix) && name.compare(name.size() - std::strlen(suffix), std::string::npos,
                                                                suffix) == 0)
            return true;
    return false;
}

std::map<std::string, std::string> programSkinScanLookups()
{
    const char* const lookups[] = {"createView", "runModal", "runModalTemplate", "openTemplateWindow",
                                   "findTemplate", "hasTemplate", "setTemplateName", "UDialogController",
                                   "TransportPopup", "openStandardView", "Build", "build"};
    std::map<std::string, std::string> found;
    for (const char* folder : {"frame/source", "tessel/source", "orlin/source"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kProgramSkinTop + "/" + folder))
        {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h") continue;
            const std::string file = entry.path().lexically_relative(kProgramSkinTop).string();
            std::string text = programSkinRead(entry.path().string());
            // Comments out, literals kept.
            for (size_t at = text.find("//"); at != std::string::npos; at = text.find("//", at))
                text.erase(at, text.find('\n', at) == std::string::npos ? std::string::npos
                                                                         : text.find('\n', at) - at);
            size_t start = 0;
            while (start < text.size())
            {
                const size_t end = std::min(text.find_first_of(";{}", start), text.size());
                const std::string statement = text.substr(start, end - start);
                start = end + 1;
                bool looksUp = programSkinDefinesNameConstant(statement);
                for (const char* word : lookups)
                    looksUp = looksUp || programSkinHasWord(statement, word);
                // A name chosen among views and dialogs ("a ? "XView" : "YView"").
                const bool chooses = statement.find('?') != std::string::npos &&
                                     (statement.find("name =") != std::string::npos ||
                                      statement.find("Name =") != std::string::npos);
                if (!looksUp && !chooses) continue;
                for (size_t open = statement.find('"'); open != std::string::npos;)
                {
                    const size_t close = statement.find('"', open + 1);
                    if (close == std::string::npos) break;
                    const std::string literal = statement.substr(open + 1, close - open - 1);
                    open = statement.find('"', close + 1);
                    if (literal.empty() || !std::isalpha(static_cast<unsigned char>(literal[0]))) continue;
                    if (!std::all_of(literal.begin(), literal.end(), programSkinIsNameCharacter)) continue;
                    if (looksUp || programSkinNamesAView(literal)) found.emplace(literal, file);
                }
            }
        }
    return found;
}

class ProgramSkinTest : public testing::Test
{
protected:
    // The program's skin is the application's for the test, as views built
    // inside a template (a dialog's settings, a row's parts) ask that one.
    void SetUp() override
    {
        wizard.parseText(programSkinRead(kProgramSkinTop + "/tessel/program/skin.xml").c_str());
        description = wizard.peekDescription();
        ASSERT_NE(description, nullptr) << wizard.getLoadMessage().text8();
        before = UIWizard::instance()->peekDescription();
        if (before) before->retain();
        UIWizard::instance()->setDescription(description);
    }
    void TearDown() override
    {
        UIWizard::instance()->setDescription(before);
        if (before) before->releaseRef();
    }

    UIWizard wizard;
    UIDescription* description = nullptr;
    UIDescription* before = nullptr;
};

TEST_F(ProgramSkinTest, EveryTemplateTheProgramAsksForIsInItsSkin)
{
    for (const char* name : kProgramTemplates)
        EXPECT_NE(description->findTemplate(name), nullptr) << "the program's skin has no template " << name;
}

// Each bitmap, in a collection or not, has its picture beside the skin, and
// each bitmap font cuts the characters the program draws with it.
TEST_F(ProgramSkinTest, EveryBitmapFontAndColourTheProgramAsksForIsInItsSkin)
{
    for (const char* name : kProgramBitmaps)
    {
        FBitmapNode* node = description->findBitmapNode(name);
        ASSERT_NE(node, nullptr) << "the program's skin has no bitmap " << name;
        const std::string path = kProgramSkinTop + "/tessel/program/" + name + ".png";
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    for (const auto& collection : kProgramCollections)
    {
        FTagNode* node = description->getRoot()->peekSection(FResourcesNode::kKind)->findChild(
            collection.name, FCollectionNode::kKind, false);
        ASSERT_NE(node, nullptr) << "the program's skin has no bitmap collection " << collection.name;
        EXPECT_EQ(node->countChildren(), collection.pieces) << collection.name;
        for (int32 i = 0; i < node->countChildren(); ++i)
        {
            FTagNode* piece = node->getChild(i);
            ASSERT_TRUE(piece->isKind(FBitmapNode::kKind)) << collection.name << " " << i;
            const std::string path = kProgramSkinTop + "/tessel/program/" + piece->getName() + ".png";
            EXPECT_TRUE(std::filesystem::exists(path)) << path;
        }
    }
    for (const char* name : kProgramBitmapFonts)
    {
        auto* font = static_cast<FBitmapFontNode*>(
            description->getRoot()->peekSection(FResourcesNode::kKind)->findChild(name, FBitmapFontNode::kKind, false));
        ASSERT_NE(font, nullptr) << "the program's skin has no bitmap font " << name;
        EXPECT_EQ(font->getChars(), "standard") << name;
        EXPECT_NE(description->findBitmapNode(font->getBitmapName().c_str()), nullptr) << name;
    }
    for (const char* name : kProgramColors)
    {
        UColor color;
        EXPECT_TRUE(description->getColor(name, color)) << "the program's skin has no colour " << name;
    }
}

// No ink in the picture's rectangle: every pixel transparent.
bool programSkinFontClear(const Platform::Image& image, int32 left, int32 top, int32 right, int32 bottom)
{
    for (int32 y = top; y < bottom; ++y)
        for (int32 x = left; x < right; ++x)
            if (image.getPixel(x, y) >> 24) return false;
    return true;
}

// Every bitmap font of the program's skin, as the program loads it, cuts its
// glyphs from the font's cells (the bitmap's width by columns, its height by
// rows, nothing left over), and each glyph stays inside its own cell. A glyph
// that runs out of its cell lands on a neighbour's border: the top row of
// the cell below, the right column of the cell to its left; one that leaves
// at its own top or right crosses its own border first. So those two borders
// are clear in every cell, each character's drawn part holds its glyph, and
// the space and the cells past the set are empty.
TEST(ProgramSkinFonts, EveryGlyphOfEveryBitmapFontStaysInsideItsCell)
{
    auto* folder = new FNPath(FNPath::fromNative(kProgramSkinTop + "/tessel/program", FPath::kFolder));
    UIWizard wizard;
    ASSERT_TRUE(wizard.loadSkin(folder));
    folder->release();
    UIDescription* skin = wizard.peekDescription();
    ASSERT_NE(skin, nullptr);
    FTagNode* resources = skin->getRoot()->peekSection(FResourcesNode::kKind);
    ASSERT_NE(resources, nullptr);
    int32 fonts = 0;
    for (int32 n = 0; n < resources->countChildren(); ++n)
    {
        if (!resources->getChild(n)->isKind(FBitmapFontNode::kKind)) continue;
        auto* node = static_cast<FBitmapFontNode*>(resources->getChild(n));
        const std::string name(node->getName());
        SCOPED_TRACE(name);
        ++fonts;
        // The widths' last entry applies only with a separator after it.
        if (!node->getCharWidth().empty())
            EXPECT_NE(std::string(",;").find(node->getCharWidth().back()), std::string::npos)
                << "the last character's width is dropped";
        UBitmapFont* font = skin->getBitmapFont(name.c_str());
        ASSERT_NE(font, nullptr);
        auto* bitmap = dynamic_cast<UDIBitmap*>(font->getBitmap());
        ASSERT_NE(bitmap, nullptr);
        const std::unique_ptr<Platform::Image> image = bitmap->createStraightImage();
        ASSERT_TRUE(image);
        const std::u16string set = UBitmapFont::characterSet(node->getChars().c_str());
        const int32 columns = font->getColumns();
        const int32 rows = (int32(set.size()) + columns - 1) / columns;
        const int32 width = font->getCellWidth(), height = font->getCellHeight();
        ASSERT_GT(width, 1);
        ASSERT_GT(height, 1);
        EXPECT_EQ(image->getWidth(), columns * width) << "whole cells across";
        EXPECT_EQ(image->getHeight(), rows * height) << "whole cells down";
        for (int32 i = 0; i < columns * rows; ++i)
        {
            const int32 left = (i % columns) * width, top = (i / columns) * height;
            const bool inSet = i < int32(set.size());
            std::string cell = "cell " + std::to_string(i);
            if (inSet)
                cell += set[i] > u' ' && set[i] < 0x7F ? std::string(" \"") + char(set[i]) + "\""
                                                       : " (character " + std::to_string(int(set[i])) + ")";
            EXPECT_TRUE(programSkinFontClear(*image, left, top, left + width, top + 1)) << cell << ": top row";
            EXPECT_TRUE(programSkinFontClear(*image, left + width - 1, top, left + width, top + height))
                << cell << ": right column";
            if (!inSet || set[i] == u' ')
            {
                EXPECT_TRUE(programSkinFontClear(*image, left, top, left + width, top + height)) << cell;
                continue;
            }
            // A character the set holds twice is drawn from its last cell.
            if (font->getCell(set[i]) != i) continue;
            const int32 drawn = font->getCharWidth(set[i]);
            EXPECT_LE(drawn, width) << cell << ": drawn from its own cell only";
            EXPECT_FALSE(programSkinFontClear(*image, left, top, left + std::min(drawn, width), top + height))
                << cell << ": its glyph";
        }
    }
    EXPECT_GT(fonts, 0);
}

// A name defined twice reads as the first definition through the skin's
// description and as the last through the schemes it was applied to.
TEST_F(ProgramSkinTest, EachNameOfTheSchemeIsDefinedOnce)
{
    FTagNode* scheme = description->getRoot()->peekSection(FSchemeNode::kKind);
    ASSERT_NE(scheme, nullptr);
    std::map<std::pair<int32, std::string>, int> defined;
    for (int32 i = 0, n = scheme->countChildren(); i < n; ++i)
        ++defined[{scheme->getChild(i)->getKind(), scheme->getChild(i)->getName()}];
    EXPECT_GT(defined.size(), 50u);
    for (const auto& [key, count] : defined)
        EXPECT_EQ(count, 1) << key.second << " is defined " << count << " times";
}

TEST_F(ProgramSkinTest, TheCodeAsksForNoTemplateNameTheTableLacks)
{
    const std::set<std::string> known(std::begin(kProgramTemplates), std::end(kProgramTemplates));
    const std::map<std::string, std::string> asked = programSkinScanLookups();
    // The scan itself must see the lookups it exists for.
    for (const char* name : {"TransportBar", "BounceWarpDialog", "MetronomeSetupDialog", "CommonDialog",
                             "InputPositionDisplay", "DeviceInspectorView", "AudioEditor"})
        EXPECT_TRUE(asked.count(name)) << "the scan missed the lookup of " << name;
    for (const auto& [name, file] : asked)
        EXPECT_TRUE(known.count(name) || kProgramSkinOtherNames.count(name))
            << file << " asks for \"" << name
            << "\": add its template to tessel/program/skin.xml and to this table, or list why it is none";
}

} // namespace

namespace
{

// The freeze dialog of the program's skin: its algorithm menu is the
// controller's, and the realtime algorithm's preset menu fills the settings
// container from the skin's "RealtimeStretchSettings".
TEST_F(ProgramSkinTest, TheFreezeDialogShowsTheAlgorithmAndTheRealtimePreset)
{
    auto* setup = new PStretchSetup;
    setup->excludeAll(true);
    setup->setExcluded(PStretchSetup::kRealtimeAlgorithm, false);
    auto* controller = new PStretchAlgorithmController(setup, nullptr);
    UView* dialog = wizard.createView("BounceWarpDialog", controller);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(controller->getContainer(), nullptr) << "no view named algoSettings";
    EXPECT_GT(controller->getContainer()->countSubViews(), 0) << "the realtime settings are missing";
    CmArray menus;
    dialog->findViewsOfClass("UControl", menus, true);
    std::set<UValue*> bound;
    for (int32 i = 0; i < menus.count(); ++i)
        bound.insert(static_cast<UControl*>(menus.at(i))->getValue());
    EXPECT_TRUE(bound.count(controller->findValue("algorithm")));
    EXPECT_TRUE(bound.count(controller->findValue("realtimePreset")));
    dialog->releaseRef();
    controller->releaseRef();
    setup->releaseRef();
}

// The channel's strip and its EQ window as the program's skin lays them
// out: every control of theirs is bound to a value of an audio channel with
// an EQ (a name the channel does not know gives a control that shows and
// does nothing), and the EQ window's switches are the EQ's own.
TEST_F(ProgramSkinTest, EveryControlOfTheChannelStripAndTheEQWindowHasTheChannelsValue)
{
    const QEBChannel::UnitFactory previous = QEBChannel::getUnitFactory();
    QEBChannel::setUnitFactory(nullptr);
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr);
    for (const char* name : {"QEBChannelStrip", "QEBEQStrip"})
    {
        SCOPED_TRACE(name);
        UView* view = wizard.createView(name, channel);
        ASSERT_NE(view, nullptr);
        CmArray controls;
        view->findViewsOfClass("UControl", controls, true);
        EXPECT_GT(controls.count(), 0);
        std::set<UValue*> bound;
        for (int32 i = 0; i < controls.count(); ++i)
        {
            auto* control = static_cast<UControl*>(controls.at(i));
            EXPECT_NE(control->getValue(), nullptr) << "a " << control->className() << " without a value";
            bound.insert(control->getValue());
        }
        if (std::strcmp(name, "QEBEQStrip") == 0)
            for (const char* path : {"eqs:bypass", "eqs:band1:on", "eqs:band2:on", "eqs:band3:on", "eqs:band4:on"})
            {
                UValue* value = channel->getValue(path);
                ASSERT_NE(value, nullptr) << path;
                EXPECT_TRUE(bound.count(value)) << path;
            }
        view->releaseRef();
    }
    channel->releaseRef();
    QEBChannel::setUnitFactory(previous);
}

// The audio channel's settings window as the program's skin lays it out:
// its Pan field is the channel's pan, the panner's position. A field over a
// name the channel does not know keeps a value 0..100 of its own, which
// refuses a minus sign and moves nothing. Typed texts follow the pan text:
// a minus sign or "L" is left, "C" the centre; each typed pan marks the
// channel, so the project counts as changed.
TEST_F(ProgramSkinTest, TheChannelSettingsPanFieldTypesThePannersPosition)
{
    // The program's start-up records: the panner's built-in plug-in.
    FInitializer::runAll();
    const QEBChannel::UnitFactory previous = QEBChannel::getUnitFactory();
    QEBChannel::setUnitFactory(nullptr);
    auto* channel = new QEBAudioChannel(u"Audio 1", nullptr);
    UValue* pan = channel->getValue("panner:panX");
    ASSERT_NE(pan, nullptr);
    UView* page = wizard.createView("QEBAudioChannelSettings", channel);
    ASSERT_NE(page, nullptr);
    CmArray boxes;
    page->findViewsOfClass("UValueBox", boxes, true);
    UValueBox* field = nullptr;
    for (int32 i = 0; i < boxes.count(); ++i)
        if (auto* box = static_cast<UValueBox*>(boxes.at(i)); box->getValue() == pan) field = box;
    ASSERT_NE(field, nullptr) << "no field of the page shows the channel's pan";

    const struct
    {
        const char16* typed;
        float normalized;
        const char* shown;
    } cases[] = {
        {u"-50", 0.25f, "L50"}, {u"50", 0.75f, "R50"}, {u"L", 0.0f, "L"},
        {u"r100", 1.0f, "R"},   {u"-20", 0.4f, "L20"}, {u"C", 0.5f, "C"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Veltraxon::String(c.typed).text8());
        // From the other side of the centre, so that every text moves it.
        pan->setNormalized(c.normalized < 0.5f ? 1.0f : 0.0f);
        channel->clearModified();
        field->setText(Veltraxon::String(c.typed));
        // The panner hears the edit as the idle pass delivers it.
        FDependencies::instance()->flushDeferred();
        EXPECT_NEAR(pan->getNormalized(), c.normalized, 1e-4f);
        Veltraxon::String shown;
        field->getText(shown);
        EXPECT_STREQ(shown.text8(), c.shown);
        EXPECT_TRUE(channel->isModified()) << "a typed pan leaves the project unchanged";
    }
    page->releaseRef();
    channel->releaseRef();
    QEBChannel::setUnitFactory(previous);
}

// The input transformer's window as the program's skin lays it out: the
// selected preset's two lists, every switch bound to the module's value of
// its name, and a new selection shows that preset's lists in the same
// places.
TEST_F(ProgramSkinTest, TheInputTransformerWindowShowsTheSelectedPresetsLists)
{
    auto* module = new InputTransformer;
    UView* content = wizard.createView(InputTransformer::kTemplate, module);
    ASSERT_NE(content, nullptr);
    ASSERT_NE(module->getFilterView(), nullptr);
    ASSERT_NE(module->getActionView(), nullptr);
    EXPECT_TRUE(content->isAncestorOf(module->getFilterView()));
    EXPECT_TRUE(content->isAncestorOf(module->getActionView()));
    EXPECT_EQ(module->getFilterView()->getPreset(), module->getPreset(0));

    CmArray controls;
    content->findViewsOfClass("UControl", controls, true);
    std::set<UValue*> bound;
    for (int32 i = 0; i < controls.count(); ++i)
        bound.insert(static_cast<UControl*>(controls.at(i))->getValue());
    for (const char* name : {"InputTransformerSelected1", "InputTransformerSelected4", "InputTransformerActive1",
                             "InputTransformerActive4", "InputTransformerInit", "InputTransformerActionType",
                             "InputTransformerInfoDisplay"})
        EXPECT_TRUE(bound.count(module->findValueByPath(name))) << name;

    const URect filterFrame = module->getFilterView()->getFrameRect();
    module->findValueByPath("InputTransformerSelected3")->setValueAndUpdate(1);
    ASSERT_NE(module->getFilterView(), nullptr);
    EXPECT_EQ(module->getFilterView()->getPreset(), module->getPreset(2));
    EXPECT_EQ(module->getActionView()->getPreset(), module->getPreset(2));
    EXPECT_TRUE(content->isAncestorOf(module->getFilterView()));
    EXPECT_EQ(module->getFilterView()->getFrameRect(), filterFrame);
    content->releaseRef();
    module->releaseRef();
}

} // namespace
