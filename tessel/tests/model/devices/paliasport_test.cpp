// Alias ports, their automatic replacement and the missing ports dialog.

#include "model/devices/ports/paliasport.h"

#include "base/containers/cmarray.h"
#include "devicetesting.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtreeview.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/windows/upopupselector.h"
#include "model/devices/ports/pportdescriptor.h"
#include "model/devices/ports/pportvalue.h"

#include "testsupport/dialogtesting.h"
#include "testsupport/skintemplate.h"
#include <gtest/gtest.h>

#include <memory>

using namespace DeviceTesting;
using Veltraxon::String;

namespace
{

class PAliasPortTest : public RegistryTest
{
protected:
    PAliasPort* alias(const char8* id, const char8* type, const char8* userName = "", const char8* role = "")
    {
        auto* descriptor = new PPortDescriptor;
        descriptor->id.assign(id);
        descriptor->type.assign(type);
        descriptor->userName.assign(userName);
        descriptor->role.assign(role);
        PAliasPort* made = registry->createAliasPort(descriptor);
        descriptor->releaseRef();
        return made;
    }
};

// The view a recording port draws for; it has no device.
struct AliasPortTestView
{
    UView portView;
};

// Records what a cell drew, with the pen and brush colours set for it.
class RecordingPort : private AliasPortTestView, public UDrawPort
{
public:
    RecordingPort() : UDrawPort(&portView) {}
    void setPenColor(int32 index) override { penColor = UColor(index); }
    void setPen(const UPen& pen) override { penColor = pen.getColor(); }
    void setBrush(const UBrush& brush) override { fillColor = brush.getColor(); }
    void drawString(const char16* text, const Veltraxon::Rect&, int32 flags, int32) override
    {
        strings.push_back(text16(String(text)));
        alignments.push_back(flags);
        colors.push_back(penColor);
    }
    void fillRect(const Veltraxon::Rect& rect) override { fills.push_back({rect, fillColor}); }
    void drawRect(const Veltraxon::Rect&) override { ++frames; }
    void lineTo(const Veltraxon::Point&) override { ++lines; }

    std::vector<std::u16string> strings;
    std::vector<int32> alignments;
    std::vector<UColor> colors;
    std::vector<std::pair<URect, UColor>> fills;
    int32 frames = 0;
    int32 lines = 0;
    UColor penColor;
    UColor fillColor;
};

// Installs a dialog runner for the life of the object.
using DialogScope = QuivraTesting::StandardDialogScope;

struct PopupScope
{
    explicit PopupScope(UMatrixPopupSelector::Runner runner)
        : previous(UMatrixPopupSelector::setRunner(std::move(runner)))
    {
    }
    ~PopupScope() { UMatrixPopupSelector::setRunner(previous); }
    UMatrixPopupSelector::Runner previous;
};

// A row's entry for the informer's cell operations, for one expression.
struct AliasRowEntry
{
    explicit AliasRowEntry(CmObject* object) : entry(new GTreeEntry(nullptr, nullptr, nullptr, object)) {}
    AliasRowEntry(const AliasRowEntry&) = delete;
    AliasRowEntry& operator=(const AliasRowEntry&) = delete;
    ~AliasRowEntry() { entry->releaseRef(); }
    operator GTreeEntry*() const { return entry; }
    GTreeEntry* entry;
};

// A viewer that joins the informer's viewers and records the rows it is
// asked to repaint, by their objects.
class AliasRedrawRecorder : public GTreeViewer
{
public:
    explicit AliasRedrawRecorder(GTreeInformer* joined) : GTreeViewer(URect(0, 0, 10, 10), nullptr, 0), joined(joined)
    {
        joined->addViewer(this);
    }
    ~AliasRedrawRecorder() override { joined->removeViewer(this); }
    void redrawEntryRow(GTreeEntry* entry, int32 rowHint, bool erase, bool noWindowUpdate) override
    {
        if (entry) redrawn.push_back(entry->getDataObject());
        GTreeViewer::redrawEntryRow(entry, rowHint, erase, noWindowUpdate);
    }
    std::vector<CmObject*> takeRedrawn()
    {
        std::vector<CmObject*> taken;
        taken.swap(redrawn);
        return taken;
    }

private:
    GTreeInformer* joined;
    std::vector<CmObject*> redrawn;
};

AliasRowEntry entryOf(CmObject* object)
{
    return AliasRowEntry(object);
}

UBitmap* informerIcon(GTreeInformer& informer, CmObject* object)
{
    UBitmap* icon = nullptr;
    return informer.getObjectIcon(object, false, icon) > 0 ? icon : nullptr;
}

} // namespace

TEST_F(PAliasPortTest, AnAliasStandsForTheDescribedPort)
{
    PAliasPort* out = alias("I|Old Interface|Port 1", "midi", "", "");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->isOutput());
    EXPECT_EQ(text8(out->getName()), "Port 1");
    EXPECT_EQ(displayOf(out), "Missing: Port 1");
    String device;
    ASSERT_TRUE(out->getDeviceName(device));
    EXPECT_EQ(text8(device), "Old Interface");
    EXPECT_STREQ(out->getSubType(), "alias");
    EXPECT_TRUE(out->isType("MIDI"));
    EXPECT_TRUE(out->getFlags() & PPort::kMulti);
    EXPECT_TRUE(out->getFlags() & PPort::kRegistered);
    EXPECT_EQ(idOf(out), "I|Old Interface|Port 1");

    PAliasPort* in = alias("O|Card|Main", "audio", "Speakers", "left");
    EXPECT_FALSE(in->isOutput());
    EXPECT_EQ(displayOf(in), "Missing: Speakers");
    Veltraxon::IAudioPort* audio = nullptr;
    ASSERT_TRUE(queryAudioPort(static_cast<Veltraxon::IPort*>(in), audio));
    EXPECT_STREQ(audio->getRole(), "left");
    EXPECT_EQ(audio->reservedAudioQuery1(), 0);
    audio->release();
    TestOutput plain(nullptr, "Plain", "audio");
    EXPECT_FALSE(queryAudioPort(static_cast<Veltraxon::IPort*>(&plain), audio));
    EXPECT_EQ(audio, nullptr);

    // A copy holds the descriptor with a reference of its own.
    PPortDescriptor* descriptor = in->getDescriptor();
    const int32 before = descriptor->getRefCount();
    auto* copy = static_cast<PAliasPort*>(in->clone());
    EXPECT_EQ(descriptor->getRefCount(), before + 1);
    copy->releaseRef();
    EXPECT_EQ(descriptor->getRefCount(), before);
}

TEST_F(PAliasPortTest, AnAliasWithoutConnectionsGoesOnceItsCheckIsDeliveredUnlessReconnected)
{
    DeviceHolder tracks("Tracks");
    auto* track = tracks.addInput(new TestInput(tracks.get(), "Track", "midi"));
    PAliasPort* kept = alias("I|Gone|Kept", "midi");
    PAliasPort* dropped = alias("I|Gone|Dropped", "midi");
    kept->connect(track);
    kept->disconnect(track);
    dropped->connect(track); // track is single: this also takes it from nobody
    dropped->disconnect(track);
    kept->connect(track); // connected again before the check
    EXPECT_EQ(registry->countAliasPorts(), 2);
    runIdle();
    EXPECT_EQ(registry->countAliasPorts(), 1);
    EXPECT_EQ(registry->getAliasPort(0), kept);

    // A check for something that is not an alias is handled and removes nothing.
    auto* message = new FMessage("CheckAliasPort");
    message->setObject("Port", track, 0);
    EXPECT_TRUE(registry->notify(*message));
    message->releaseRef();
    EXPECT_EQ(registry->countAliasPorts(), 1);
    track->disconnectAll();
}

TEST_F(PAliasPortTest, AutomaticMappingGivesAPresentPortTheLaterAliasOnly)
{
    PAliasPort* first = alias("I|Card A|Out L", "audio");
    PAliasPort* second = alias("I|Card B|Out L", "audio");
    DeviceHolder tracks("Tracks");
    auto* t1 = tracks.addInput(new TestInput(tracks.get(), "T1", "audio"));
    auto* t2 = tracks.addInput(new TestInput(tracks.get(), "T2", "audio"));
    auto* t3 = tracks.addInput(new TestInput(tracks.get(), "T3", "audio"));
    first->connect(t1);
    second->connect(t2);
    second->connect(t3);
    DeviceHolder card("Card C");
    auto* present = card.addOutput(new TestMultiOutput(card.get(), "Out L", "audio", "system"));

    registry->checkMissingPorts(false, "midi"); // another type: nothing
    EXPECT_FALSE(present->isConnected());
    registry->checkMissingPorts(false, "audio");
    EXPECT_EQ(peersOf(present), (std::vector<PPort*>{t2, t3}));
    EXPECT_FALSE(second->isConnected());
    EXPECT_TRUE(first->isConnectedTo(t1)); // nothing left for the other
    t1->disconnectAll();
    present->disconnectAll();
}

TEST_F(PAliasPortTest, AliasesOfAGoneDeviceAreRemoved)
{
    PAliasPort* a = alias("I|Gone|A", "midi");
    alias("O|Gone|B", "midi");
    alias("I|Gone 2|C", "midi");
    DeviceHolder tracks("Tracks");
    a->connect(tracks.addInput(new TestInput(tracks.get(), "T", "midi")));
    auto* gone = new PDeviceNode("Gone");
    registry->removeAliasPortsOfDevice(gone);
    gone->releaseRef();
    ASSERT_EQ(registry->countAliasPorts(), 1);
    EXPECT_EQ(idOf(registry->getAliasPort(0)), "I|Gone 2|C");
    runIdle();
}

TEST_F(PAliasPortTest, AnAliasForAGoingPortTakesItsConnections)
{
    DeviceHolder leaving("Leaving");
    auto* out = leaving.addOutput(new TestMultiOutput(leaving.get(), "Out", "midi", "extern"));
    out->setUserName(u"Named");
    DeviceHolder tracks("Tracks");
    auto* t = tracks.addInput(new TestInput(tracks.get(), "T", "midi"));
    out->connect(t);
    PAliasPort* stand = registry->aliasForPort(out, true);
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand, registry->aliasForPort(out, false)); // the same alias again
    EXPECT_TRUE(stand->isConnectedTo(t));
    EXPECT_FALSE(out->isConnected());
    EXPECT_EQ(text8(stand->getDescriptor()->subType), "extern");
    EXPECT_EQ(text8(stand->getDescriptor()->userName), "Named");
    auto* orphan = new TestOutput(nullptr, "Orphan", "midi");
    EXPECT_EQ(registry->aliasForPort(orphan, true), nullptr);
    orphan->releaseRef();
    t->disconnectAll();
}

// ---------------------------------------------------------------------------
// The missing ports dialog

TEST_F(PAliasPortTest, TheDialogListsTheMissingPortsAndAppliesTheChoices)
{
    PAliasPort* missingMidi = alias("I|Old Interface|Port 1", "midi");
    PAliasPort* missingAudio = alias("O|Old Card|Main", "audio");
    PAliasPort* hiddenAlias = alias("I|Old Interface|Port 2", "midi");
    DeviceHolder tracks("Tracks");
    auto* trackIn = tracks.addInput(new TestInput(tracks.get(), "Track In", "midi"));
    auto* trackOut = tracks.addOutput(new TestOutput(tracks.get(), "Track Out", "audio"));
    auto* other = tracks.addInput(new TestInput(tracks.get(), "Other In", "midi"));
    missingMidi->connect(trackIn);
    missingAudio->connect(trackOut);
    hiddenAlias->connect(other);
    hiddenAlias->setVisible(false);
    DeviceHolder present("New Interface");
    auto* replacement = present.addOutput(new TestMultiOutput(present.get(), "Port A", "midi"));

    auto skin = std::make_unique<QuivraTesting::SkinTemplate>("MissingPortsDialog",
                                                              "size='0,0,515,300' buttons='ok|cancel'",
                                                              "<view name='Mappings' size='0,0,515,300'/>");
    std::string templateName;
    int32 dialogFlags = 0;
    GTreeView* tree = nullptr;
    AliasRedrawRecorder* recorder = nullptr;
    PAliasPortController* controller = nullptr;
    bool popupAsked = false;
    PopupScope popup(
        [&](UMatrixPopupSelector& selector)
        {
            popupAsked = true;
            // Choose the replacement's row.
            auto* definition = static_cast<PPortSelectionDef*>(selector.getView()->getDefinition());
            UMenu* menu = definition->getValue()->getMenu();
            int32 row = menu->indexOfItem(menu->findItem(replacement->getRuntimeID()));
            selector.select(row);
            return row >= 0;
        });
    DialogScope dialog(
        [&](const char8* name, IController* asked, int32 flags, UView* views)
        {
            templateName = name;
            dialogFlags = flags;
            controller = static_cast<PAliasPortController*>(asked);
            if (!views || views->countSubViews() != 1 || !views->getSubView(0)->isA("GTreeView"))
                return false;
            tree = static_cast<GTreeView*>(views->getSubView(0));
            GTreeInformer* informer = tree->getTreeViewer()->getInformer();
            recorder = new AliasRedrawRecorder(informer);

            // The rows: outputs before inputs; the hidden alias is left out.
            EXPECT_EQ(controller->countMappings(), 2);
            PPortMapping* midiRow = controller->getMapping(0);
            PPortMapping* audioRow = controller->getMapping(1);
            EXPECT_EQ(midiRow->getAlias(), missingMidi);
            EXPECT_EQ(audioRow->getAlias(), missingAudio);
            EXPECT_EQ(text16(String(informer->getTitle(controller))), u"Missing Ports");
            EXPECT_EQ(text16(String(informer->getTitle(midiRow))), u"Missing: Port 1");
            EXPECT_EQ(text16(String(informer->getTitle(audioRow))), u"Old Card - Missing: Main");
            EXPECT_EQ(text16(String(informer->getTitle(trackIn))), u"Tracks");
            EXPECT_EQ(informerIcon(*informer, midiRow), UBitmap::getBitmap("bmMidiTrack"));
            EXPECT_EQ(informerIcon(*informer, audioRow), UBitmap::getBitmap("bmAudioTrack"));
            EXPECT_EQ(informerIcon(*informer, trackIn), nullptr);
            EXPECT_TRUE(informer->isFolder(midiRow, nullptr));
            EXPECT_FALSE(informer->isFolder(trackIn, nullptr));
            EXPECT_TRUE(0 < informer->hasSubObjects(controller, true));
            EXPECT_TRUE(0 < informer->hasSubObjects(midiRow, false));
            EXPECT_FALSE(0 < informer->hasSubObjects(midiRow, true));
            CmArray children(0, 10);
            children.ownership = 1;
            int32 options = 0;
            informer->getSubObjects(midiRow, children, options);
            EXPECT_EQ(children.count(), 1);
            EXPECT_EQ(children.at(0), trackIn);

            // Columns.
            UColumnList* columns = tree->getTreeViewer()->getColumnList();
            EXPECT_EQ(columns->countColumns(), 4);
            const std::pair<const char16*, int32> expected[] = {
                {u"Missing Ports", 250}, {u"I/O", 35}, {u"Mapped Ports", 150}, {u"Map Always", 80}};
            for (int32 i = 0; i < 4 && i < columns->countColumns(); ++i)
            {
                EXPECT_EQ(text16(columns->findColumn(i)->getTitle()), expected[i].first);
                EXPECT_EQ(columns->findColumn(i)->getWidth(), expected[i].second);
            }
            EXPECT_EQ(columns->findColumn(PAliasPortInformer::kDirectionColumn)->getMinWidth(), 30);

            // A row without target draws "Unmapped" in colour 12 and ignores
            // clicks on "Map Always".
            RecordingPort port;
            const URect cell{400, 20, 480, 36};
            EXPECT_TRUE(
                informer->drawCell(entryOf(midiRow), port, cell, PAliasPortInformer::kTargetColumn, 0));
            EXPECT_EQ(port.strings, (std::vector<std::u16string>{u"Unmapped"}));
            EXPECT_EQ(port.colors.back(), UColor(12));
            EXPECT_EQ(port.alignments.back(), UDrawPort::kAlignLeft);
            EXPECT_TRUE(
                informer->drawCell(entryOf(midiRow), port, cell, PAliasPortInformer::kDirectionColumn, 0));
            EXPECT_TRUE(
                informer->drawCell(entryOf(audioRow), port, cell, PAliasPortInformer::kDirectionColumn, 0));
            EXPECT_EQ(port.strings[1], u"In");
            EXPECT_EQ(port.strings[2], u"Out");
            EXPECT_TRUE(port.fills.empty()); // no port colours defined
            EXPECT_FALSE(
                informer->drawCell(entryOf(midiRow), port, cell, PAliasPortInformer::kNameColumn, 0));
            EXPECT_FALSE(informer->onCellClick(entryOf(midiRow), cell, PAliasPortInformer::kMapAlwaysColumn,
                                               nullptr, 0));
            EXPECT_FALSE(midiRow->mapAlways);

            // Clicking the target column chooses in the port menu.
            EXPECT_FALSE(
                informer->onCellClick(entryOf(midiRow), cell, PAliasPortInformer::kTargetColumn, nullptr, 4));
            EXPECT_FALSE(popupAsked);
            EXPECT_TRUE(
                informer->onCellClick(entryOf(midiRow), cell, PAliasPortInformer::kTargetColumn, nullptr, 0));
            EXPECT_TRUE(popupAsked);
            EXPECT_EQ(midiRow->target, replacement);
            EXPECT_TRUE(informer->onCellClick(entryOf(midiRow), cell, PAliasPortInformer::kMapAlwaysColumn,
                                              nullptr, 0));
            EXPECT_TRUE(midiRow->mapAlways);
            EXPECT_EQ(recorder->takeRedrawn(), (std::vector<CmObject*>{midiRow, midiRow}));
            recorder->releaseRef();
            RecordingPort after;
            informer->drawCell(entryOf(midiRow), after, cell, PAliasPortInformer::kTargetColumn, 0);
            informer->drawCell(entryOf(midiRow), after, cell, PAliasPortInformer::kMapAlwaysColumn, 0);
            EXPECT_EQ(after.strings, (std::vector<std::u16string>{u"Port A"}));
            EXPECT_EQ(after.frames, 1);
            EXPECT_GT(after.lines, 0);
            return true;
        });

    registry->checkMissingPorts(true, nullptr);
    EXPECT_EQ(templateName, "MissingPortsDialog");
    EXPECT_EQ(dialogFlags, 8193);
    ASSERT_NE(tree, nullptr);

    // Confirmed: the replacement took the connections and the mapping is kept.
    EXPECT_TRUE(replacement->isConnectedTo(trackIn));
    EXPECT_FALSE(missingMidi->isConnected());
    EXPECT_TRUE(missingAudio->isConnectedTo(trackOut)); // no target: left alone
    EXPECT_EQ(registry->countMappings(), 1);
    runIdle();
    EXPECT_EQ(registry->findPortByID(PPortID("I|Old Interface|Port 1"), true), replacement);
    skin.reset();
    trackOut->disconnectAll();
    other->disconnectAll();
    replacement->disconnectAll();
}

TEST_F(PAliasPortTest, PortColoursOfTheSkinFillTheCells)
{
    PAliasPort* out = alias("I|Gone|Out", "midi");
    CmArray aliases(0, 10);
    aliases.add(out);
    auto* controller = new PAliasPortController(aliases);
    UColor inputColor = UColor::fromRgb(0x123456);
    UScheme::current()->setNamedColor("inputPortColor", &inputColor);
    PAliasPortInformer informer;
    RecordingPort port;
    const URect cell{0, 0, 10, 10};
    informer.drawCell(entryOf(controller->getMapping(0)), port, cell, PAliasPortInformer::kDirectionColumn,
                      0);
    UScheme::current()->setNamedColor("inputPortColor", nullptr);
    ASSERT_EQ(port.fills.size(), 1u);
    EXPECT_EQ(port.fills[0].first, cell);
    EXPECT_EQ(port.fills[0].second, inputColor);

    // A cancelled dialog applies nothing; other names build no view.
    auto* node = new FViewNode(FViewNode::kView, "Other", "", URect{});
    EXPECT_EQ(controller->createSubView(node), nullptr);
    node->releaseRef();
    EXPECT_FALSE(UStandardDialog::runModal("MissingPortsDialog", controller, 8193));
    controller->releaseRef();
}
