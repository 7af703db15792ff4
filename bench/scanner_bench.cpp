// The plug-in scanner's start-up pass with a warm list file: 200 plug-in
// bundles in the plug-in folder, every class already in the list file and
// every module in the module cache, so that the pass reads the list, lists
// the bundles and instantiates nothing; against dlopen and dlsym of the
// same 200 code files, the least any pass that looks inside the modules
// would cost. Time per pass over all 200.

#include "audio/plugins/scanner/qeb3scanner.h"
#include "audio/plugins/scanner/qebpluginfomanager.h"
#include "base/components/fcomponentregistry.h"
#include "base/components/fmodule.h"
#include "base/files/fnfilesystem.h"
#include "platform/files/standardfolders.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int kBundles = 200;

// The bundles, the settings and the application's folders below one
// temporary folder, made once for the program.
struct Installation
{
    Installation()
    {
        root = fs::temp_directory_path() / ("quivra-scanner-bench-" + std::to_string(getpid()));
        const fs::path contents = root / "Contents";
        fs::create_directories(root / "settings");
        fs::create_directories(contents / "QEB3");
        Platform::setStandardFolder(Platform::kSettingsFolder, (root / "settings").c_str());
        Platform::setStandardFolder(Platform::kContentsFolder, contents.c_str());
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        for (int i = 0; i < kBundles; ++i)
        {
            const std::string name = "BenchScan" + std::to_string(i);
            const fs::path code = contents / "QEB3" / (name + ".qeb3") / "Contents" / "x86_64-linux";
            fs::create_directories(code);
            fs::copy_file(SCAN_MODULE, code / (name + ".so"), fs::copy_options::overwrite_existing);
            codeFiles.push_back((code / (name + ".so")).string());
        }
        // The first start: every class is instantiated once and listed.
        Qeb3Scanner::install();
        Qeb3Scanner::initialScan();
        QebPlugInfoManager::shutDown();
    }
    ~Installation()
    {
        // Nothing asks the classes for their modules any more.
        for (FModuleBase* module : kept)
            module->release();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // The next start: the registry has no modules listed yet, the manager
    // has not read its list.
    void forgetModules()
    {
        FComponentRegistry* registry = FComponentRegistry::instance();
        // The classes' descriptions keep pointing at their modules: the
        // modules stay alive, only the registry's list forgets them.
        while (registry->getModules().count() > 0)
            kept.push_back(registry->removeAt(0));
        QebPlugInfoManager::shutDown();
    }

    static int initializations()
    {
        int total = 0;
        for (int i = 0; i < kBundles; ++i)
            if (const char* value = std::getenv(("PLUGSCAN_INIT_BenchScan" + std::to_string(i)).c_str()))
                total += std::atoi(value);
        return total;
    }

    fs::path root;
    FNFileSystem* files = nullptr;
    std::vector<std::string> codeFiles;
    std::vector<FModuleBase*> kept;
};

Installation& installation()
{
    // Destroyed at exit, which removes the bundles; what it registered stays.
    static Installation shared;
    return shared;
}

void ScannerWarmStart(benchmark::State& state)
{
    Installation& setup = installation();
    const int before = Installation::initializations();
    if (before != kBundles) state.SkipWithError("the first start did not scan every class once");
    for (auto _ : state)
    {
        state.PauseTiming();
        setup.forgetModules();
        state.ResumeTiming();
        Qeb3Scanner::initialScan();
        benchmark::DoNotOptimize(QebPlugInfoManager::instance().getInfos().count());
    }
    if (Installation::initializations() != before) state.SkipWithError("a warm start instantiated a class");
    if (QebPlugInfoManager::instance().getInfos().count() < kBundles)
        state.SkipWithError("the list lost classes");
    state.SetItemsProcessed(state.iterations() * kBundles);
}
BENCHMARK(ScannerWarmStart)->Unit(benchmark::kMillisecond);

void DlopenReference(benchmark::State& state)
{
    Installation& setup = installation();
    for (auto _ : state)
    {
        for (const std::string& file : setup.codeFiles)
        {
            void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
            {
                state.SkipWithError("dlopen failed");
                return;
            }
            benchmark::DoNotOptimize(dlsym(handle, "GetPluginFactory"));
            dlclose(handle);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBundles);
}
BENCHMARK(DlopenReference)->Unit(benchmark::kMillisecond);

} // namespace
