/*
 * Runs the plug-in scanner over copies of small test modules and checks which classes are
 * instantiated and which records end up in the list. The fixture sets up a temporary plug-in
 * folder and list file before each body; the ScanPlugin objects then put bundles in that folder, a
 * scan call finds them, and the manager is asked for the result. Shutting the manager down between
 * two steps stands for a restart, so what is read afterwards has to come from the list file. How
 * often a class ran is read from the environment, which a shutdown does not reset.
 */
#include "audio/plugins/scanner/qeb3scanner.h"

#include "audio/plugins/scanner/qebpluginfomanager.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/strings/vstring.h"
#include "scantesting.h"

#include <gtest/gtest.h>

using scantesting::ScanPlugin;
using Veltraxon::FUID;

namespace
{

std::string ioOf(const QebPlugInfo* record)
{
    Veltraxon::String text;
    if (!QebPlugInfoManager::ioText(record, text)) return "<none>";
    text.toMultiByte();
    return text.text8();
}

class Qeb3ScannerTest : public scantesting::ScannerTest
{
};

} // namespace

TEST_F(Qeb3ScannerTest, ModulesInThePlugInFolderAreScannedOnceIntoTheList)
{
    struct Case
    {
        const char* module;
        int32 inputs, outputs, sideChains, latency;
        bool instrument;
        const char* io;
    };
    // Instruments show only their output side, and three output buses become "Multi (3)".
    // QvScanNoSpeakers does have an input bus, yet its input side reads "-".
    const Case cases[] = {
        {"QvScanAux", 2, 1, 1, 64, false, "Stereo / Stereo"},
        {"QvScanMulti", 0, 3, 0, 0, true, "Multi (3)"},
        {"QvScanSynth", 0, 1, 0, 0, true, "Stereo"},
        {"QvScanNoSpeakers", 1, 1, 0, 0, false, "- / Stereo"},
    };
    // Index i here belongs to cases[i], so both must keep the same order. ScanPlugin has no
    // destructor that deletes its bundle, so the vector may move the objects while it grows.
    std::vector<ScanPlugin> plugins;
    for (const Case& c : cases)
        // Subfolders are searched too.
        plugins.emplace_back(c.module, plugInFolder + "/Vendor");
    // A module of another type in the folder is not ours.
    ScanPlugin other("QvScanAux", plugInFolder, "bundle");

    // One for each of the four "qeb3" bundles; the "bundle" copy is not counted.
    EXPECT_EQ(Qeb3Scanner::scanPlugInFolders(), 4);
    EXPECT_EQ(other.initializations(), 0);
    for (size_t i = 0; i < plugins.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.module);
        const ScanPlugin& plugin = plugins[i];
        EXPECT_EQ(plugin.initializations(), 1);
        // The mark was on disk while the class's code ran.
        EXPECT_TRUE(plugin.sawMark());
        FComponentDescription* description = FComponentRegistry::instance()->findById(plugin.classId());
        ASSERT_NE(description, nullptr);
        QebPlugInfo* record = manager().getInfo(description);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->inputBuses, c.inputs);
        EXPECT_EQ(record->outputBuses, c.outputs);
        EXPECT_EQ(record->sideChainInputs, c.sideChains);
        EXPECT_EQ(record->latency, c.latency);
        EXPECT_EQ(record->isInstrument(), c.instrument);
        EXPECT_EQ(ioOf(record), c.io);
        // The record from getInfo is released by the caller, unlike the one from findInfo further
        // down, which is only looked at.
        record->release();
    }

    // The list file is an XML archive without marks, and a new run reads
    // the same records back.
    const std::string text = QuivraTesting::readFile(listFile);
    EXPECT_NE(text.find("<?xml"), std::string::npos);
    EXPECT_NE(text.find("QebPlugInfo"), std::string::npos);
    EXPECT_EQ(text.find("Scanning"), std::string::npos);
    QebPlugInfoManager::shutDown();
    for (size_t i = 0; i < plugins.size(); ++i)
    {
        QebPlugInfo* record = manager().findInfo(plugins[i].classId());
        ASSERT_NE(record, nullptr) << cases[i].module;
        EXPECT_EQ(record->outputBuses, cases[i].outputs);
        EXPECT_EQ(record->latency, cases[i].latency);
        EXPECT_FALSE(record->scanning);
    }

    // Scanning the folder again adds nothing and instantiates nothing.
    EXPECT_EQ(Qeb3Scanner::scanPlugInFolders(), 0);
    EXPECT_EQ(plugins[0].initializations(), 1);
}

TEST_F(Qeb3ScannerTest, TheStartUpPassInstantiatesOnlyClassesWithoutARecord)
{
    ScanPlugin known("QvScanAux", plugInFolder);
    ScanPlugin forgotten("QvScanNoSpeakers", plugInFolder);
    ASSERT_EQ(Qeb3Scanner::scanPlugInFolders(), 2);
    ASSERT_EQ(known.initializations(), 1);
    ASSERT_EQ(forgotten.initializations(), 1);

    // The next start: the list file knows one class, not the other.
    ASSERT_TRUE(manager().removeInfo(forgotten.classId()));
    QebPlugInfoManager::shutDown();
    Qeb3Scanner::initialScan();
    EXPECT_EQ(known.initializations(), 1);
    // One initialise from the folder scan and a second from the start-up pass.
    EXPECT_EQ(forgotten.initializations(), 2);
    EXPECT_TRUE(manager().hasInfo(forgotten.classId()));

    // Every class of the category has its registration number.
    FComponentRegistry* registry = FComponentRegistry::instance();
    // Checked on the class that the start-up pass did not instantiate: the number does not depend
    // on being scanned in that pass.
    EXPECT_GT(registry->findById(known.classId())->peekUniqueNumber(), 0);
}

TEST_F(Qeb3ScannerTest, AThrowingOrFailingClassGetsNoRecordAndAnOldRecordStays)
{
    for (const char* module : {"QvScanThrows", "QvScanInitFails"})
    {
        SCOPED_TRACE(module);
        ScanPlugin fresh(module, plugInFolder + "/fresh");
        ScanPlugin recorded(module, plugInFolder + "/recorded");
        // 77 and 5 are numbers the test can recognise afterwards; a scan that stored a half-filled
        // record would replace them.
        auto* old = new QebPlugInfo(recorded.classId());
        old->latency = 77;
        old->outputBuses = 5;
        ASSERT_TRUE(manager().replaceInfo(old));

        Qeb3Scanner::scanPlugInFolders();
        EXPECT_EQ(fresh.initializations(), 1);
        // The class is tried although it has a record, because its module is new to the registry.
        // The start-up pass differs: it leaves classes with a record alone.
        EXPECT_EQ(recorded.initializations(), 1);
        EXPECT_FALSE(manager().hasInfo(fresh.classId()));
        QebPlugInfo* kept = manager().findInfo(recorded.classId());
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->latency, 77);
        EXPECT_EQ(kept->outputBuses, 5);
        EXPECT_FALSE(kept->scanning);
        // A class that throws or reports failure has returned control to the scanner, so its mark
        // is taken off again. Only a mark that outlives the run makes a class count as failed.
        EXPECT_FALSE(manager().isFailed(recorded.classId()));
    }
    // Nothing is left marked in the file either.
    EXPECT_EQ(QuivraTesting::readFile(listFile).find("Scanning"), std::string::npos);
}

TEST_F(Qeb3ScannerTest, AClassStillMarkedFromTheLastRunIsSkippedAndListedAsFailed)
{
    ScanPlugin crashed("QvScanAux", plugInFolder);
    // What a run that died inside the class's scan leaves behind.
    auto* mark = new QebPlugInfo(crashed.classId());
    mark->scanning = true;
    ASSERT_TRUE(manager().replaceInfo(mark));
    QebPlugInfoManager::shutDown();

    // The result counts the module that was found, not a class that was run: it is 1 while the
    // initialise count below stays 0.
    EXPECT_EQ(Qeb3Scanner::scanPlugInFolders(), 1);
    Qeb3Scanner::initialScan();
    EXPECT_EQ(crashed.initializations(), 0);
    EXPECT_TRUE(manager().isFailed(crashed.classId()));
    FComponentDescription* description = FComponentRegistry::instance()->findById(crashed.classId());
    ASSERT_NE(description, nullptr);
    // The marked record is still what makes isFailed answer true, but getInfo does not hand it out
    // as information about the class.
    EXPECT_EQ(manager().getInfo(description), nullptr);
}

TEST_F(Qeb3ScannerTest, ModulesOutsideThePlugInFolderAreScannedWhenTheRegistryLoadsThem)
{
    // Any module the registry registers reaches the scanner hook.
    QuivraTesting::TempFolder elsewhere("scanelsewhere");
    ScanPlugin plugin("QvScanMulti", elsewhere.path, "bundle");
    FNPath folder = FNPath::fromNative(elsewhere.path, FPath::kFolder);
    // The registry is called directly here, without the scanner's own folder search. That is why a
    // "bundle" extension, which the folder search passes over, still leads to a scan.
    ASSERT_EQ(FComponentRegistry::instance()->scanFolder(&folder), 1);
    EXPECT_EQ(plugin.initializations(), 1);
    EXPECT_TRUE(manager().hasInfo(plugin.classId()));
}
