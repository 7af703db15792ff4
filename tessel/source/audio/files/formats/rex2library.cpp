/*
 * Finds, loads and calls the REX bundle through one process-wide Binding that holds the entry
 * points, counts and flags. Each public method takes the binding's mutex and then works directly
 * or through helpers that expect it to be held; the mutex is not recursive, so public methods must
 * not call one another. ensureLoaded brings the library in for the first document, and the count
 * of live documents decides whether terminate or the last destruction lets it go. The call
 * wrappers forward to an entry point, or answer kNotLoaded while its pointer is null.
 */
#include "audio/files/formats/rex2library.h"

#include "platform/files/standardfolders.h"
#include "platform/modules/bundle.h"
#include "platform/modules/modulefiles.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// Names outrank places: a Debugging bundle in a shared data folder wins over the plain one beside
// the program.
const char* const kBundleNames[] = {"REX Shared Library Debugging.bundle",
                                    "REX Shared Library Testing.bundle", "REX Shared Library.bundle"};
// A chain and not alternatives: the second folder is looked for inside the first.
const char* const kSubfolders[] = {"Propellerhead Software", "Rex"};

// bundle is set only after "Open" has answered true, while loaded records a load made through
// ensureLoaded. loadCount counts loads and is independent of liveDocuments. The lock guards all
// the fields.
struct Binding
{
    std::mutex lock;
    std::unique_ptr<Platform::Bundle> bundle;
    int32 loadCount = 0;
    bool loaded = false;
    bool shutdown = false;
    int32 liveDocuments = 0;

    REX2OpenProc open = nullptr;
    REX2CloseProc close = nullptr;
    REX2CreateProc create = nullptr;
    REX2DeleteProc destroy = nullptr;
    REX2GetInfoProc getInfo = nullptr;
    REX2GetInfoFromBufferProc getInfoFromBuffer = nullptr;
    REX2GetCreatorInfoProc getCreatorInfo = nullptr;
    REX2GetSliceInfoProc getSliceInfo = nullptr;
    REX2SetOutputSampleRateProc setOutputSampleRate = nullptr;
    REX2RenderSliceProc renderSlice = nullptr;
    REX2StartPreviewProc startPreview = nullptr;
    REX2StopPreviewProc stopPreview = nullptr;
    REX2RenderPreviewBatchProc renderPreviewBatch = nullptr;
    REX2SetPreviewTempoProc setPreviewTempo = nullptr;

    // Must run whenever the bundle goes away, since the wrappers take a null pointer as the sign
    // that nothing is loaded.
    void clearEntryPoints()
    {
        open = nullptr;
        close = nullptr;
        create = nullptr;
        destroy = nullptr;
        getInfo = nullptr;
        getInfoFromBuffer = nullptr;
        getCreatorInfo = nullptr;
        getSliceInfo = nullptr;
        setOutputSampleRate = nullptr;
        renderSlice = nullptr;
        startPreview = nullptr;
        stopPreview = nullptr;
        renderPreviewBatch = nullptr;
        setPreviewTempo = nullptr;
    }
};

Binding& binding()
{
    // Built on the first call, so it can be used during start-up whatever the order in which
    // static objects are made.
    static Binding state;
    return state;
}

// The places of one bundle name, in search order.
void candidates(const char* name, std::vector<std::string>& places)
{
    std::string folder;
    if (Platform::getStandardFolder(Platform::kContentsFolder, folder)) places.push_back(folder + "/" + name);
    std::vector<std::string> domains;
    if (Platform::getStandardFolder(Platform::kUserDataFolder, folder)) domains.push_back(folder);
    std::vector<std::string> shared;
    if (Platform::getStandardFolders(Platform::kSharedDataFolders, shared))
        domains.insert(domains.end(), shared.begin(), shared.end());
    for (const std::string& domain : domains)
    {
        // The deepest folder of the chain that exists.
        std::string deepest = domain;
        // Where "Propellerhead Software" exists without "Rex" in it, the bundle is expected
        // directly in "Propellerhead Software"; where neither exists, in the data folder itself.
        // Each data folder adds just one place, so shallower folders are not tried once a deeper
        // one is there.
        for (const char* sub : kSubfolders)
        {
            const std::string next = deepest + "/" + sub;
            if (!Platform::folderExists(next)) break;
            deepest = next;
        }
        places.push_back(deepest + "/" + name);
    }
}

bool findBundle(std::string& found)
{
    for (const char* name : kBundleNames)
    {
        std::vector<std::string> places;
        candidates(name, places);
        // A bundle is a folder, hence the folder test. The first hit ends the search, even if
        // loadLocked then refuses that bundle for its version.
        for (const std::string& place : places)
            if (Platform::folderExists(place))
            {
                found = place;
                return true;
            }
    }
    return false;
}

// The major version of the bundle's version record; -1 without one.
int32 majorVersion(const std::string& bundlePath)
{
    // Reading a number stops at the first character that cannot belong to it: "1.7.2" gives 1 and
    // "10.0" gives 10. A missing file or text without a leading number gives -1, which the caller
    // refuses.
    std::ifstream record(bundlePath + "/Contents/Resources/version");
    int32 major = -1;
    if (!(record >> major)) return -1;
    return major;
}

template <class Proc>
bool resolve(Platform::Bundle& bundle, const char* name, Proc& proc)
{
    proc = reinterpret_cast<Proc>(bundle.lookup(name));
    return proc != nullptr;
}

// The caller must hold the lock. A repeated load only raises the count and has to be matched by an
// unload of its own.
int32 loadLocked(Binding& state)
{
    if (state.bundle)
    {
        ++state.loadCount;
        return REX2Library::kAlreadyLoaded;
    }
    std::string path;
    if (!findBundle(path)) return REX2Library::kNotLoadable;
    if (majorVersion(path) != 1) return REX2Library::kNotLoadable;
    // Held locally until "Open" has succeeded, so each failing return releases the bundle by
    // itself.
    auto bundle = std::make_unique<Platform::Bundle>();
    if (!bundle->open(path)) return REX2Library::kNotLoadable;
    state.loadCount = 1;
    Platform::Bundle& code = *bundle;
    // Every entry point is looked up, so a missing one leaves none behind.
    bool resolved = true;
    // The call stands left of the && because the other order would skip the remaining lookups
    // after the first miss.
    resolved = resolve(code, "Open", state.open) && resolved;
    resolved = resolve(code, "Close", state.close) && resolved;
    resolved = resolve(code, "REXCreate", state.create) && resolved;
    resolved = resolve(code, "REXDelete", state.destroy) && resolved;
    resolved = resolve(code, "REXGetInfo", state.getInfo) && resolved;
    resolved = resolve(code, "REXGetInfoFromBuffer", state.getInfoFromBuffer) && resolved;
    resolved = resolve(code, "REXGetCreatorInfo", state.getCreatorInfo) && resolved;
    resolved = resolve(code, "REXGetSliceInfo", state.getSliceInfo) && resolved;
    resolved = resolve(code, "REXSetOutputSampleRate", state.setOutputSampleRate) && resolved;
    resolved = resolve(code, "REXRenderSlice", state.renderSlice) && resolved;
    resolved = resolve(code, "REXStartPreview", state.startPreview) && resolved;
    resolved = resolve(code, "REXStopPreview", state.stopPreview) && resolved;
    resolved = resolve(code, "REXRenderPreviewBatch", state.renderPreviewBatch) && resolved;
    resolved = resolve(code, "REXSetPreviewTempo", state.setPreviewTempo) && resolved;
    if (resolved && state.open())
    {
        state.bundle = std::move(bundle);
        return REX2Library::kSuccess;
    }
    // The pointers lead into the bundle's code, so they are cleared before the local bundle is
    // released on return.
    state.clearEntryPoints();
    state.loadCount = 0;
    return REX2Library::kNotLoadable;
}

// The caller must hold the lock. After two loads the first call only lowers the count to 1, and
// the second one unloads; with nothing loaded the call does nothing.
void unloadLocked(Binding& state)
{
    if (state.loadCount > 0) --state.loadCount;
    if (state.loadCount != 0 || !state.bundle) return;
    // "Close" is code inside the bundle, so it has to run before the reset that releases it.
    if (state.close) state.close();
    state.clearEntryPoints();
    state.bundle.reset();
    state.loaded = false;
}

} // namespace

int32 REX2Library::load()
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    return loadLocked(state);
}

void REX2Library::unload()
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    unloadLocked(state);
}

bool REX2Library::ensureLoaded()
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    // Once loaded is set, further documents do not raise the load count. All documents together
    // stand for one load, which a single unloadLocked undoes.
    if (!state.loaded && loadLocked(state) == kSuccess) state.loaded = true;
    return state.loaded;
}

bool REX2Library::isLoaded()
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.loaded && state.bundle;
}

void REX2Library::documentCreated()
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.liveDocuments;
}

void REX2Library::documentDestroyed()
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.liveDocuments > 0) --state.liveDocuments;
    // Before the program's exit a count of 0 leaves the library in place, ready for the next file.
    // Only after terminate does the last document take it down.
    if (state.loaded && state.liveDocuments == 0 && state.shutdown) unloadLocked(state);
}

int32 REX2Library::liveDocuments()
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.liveDocuments;
}

void REX2Library::terminate()
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    // With documents still alive only the flag is set: their handles need the library until
    // documentDestroyed sees the last one go.
    if (state.loaded && state.liveDocuments == 0) unloadLocked(state);
    state.shutdown = true;
}

void REX2Library::resetForTests()
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    // However many loads were made, the count is brought to 1 so that the one unloadLocked below
    // reaches 0.
    state.loadCount = state.loadCount > 0 ? 1 : 0;
    unloadLocked(state);
    state.loaded = false;
    state.shutdown = false;
}

int32 REX2Library::create(intptr_t* handle, const char* bytes, int32 size)
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.create) return kNotLoaded;
    // The lock is held for the whole decode, so calls from other threads wait until it ends. No
    // progress callback or user data is passed.
    return state.create(handle, bytes, size, nullptr, nullptr);
}

int32 REX2Library::destroy(intptr_t* handle)
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.destroy) return kNotLoaded;
    // The entry point returns nothing, so kSuccess here means only that it was called.
    state.destroy(handle);
    return kSuccess;
}

int32 REX2Library::getInfo(intptr_t handle, REX2Info& info)
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.getInfo) return kNotLoaded;
    // The library fills the struct through a raw pointer, so the order and width of the fields in
    // REX2Info must stay as they are.
    return state.getInfo(handle, static_cast<int32>(sizeof(REX2Info)), &info);
}

int32 REX2Library::getSliceInfo(intptr_t handle, int32 slice, REX2SliceInfo& info)
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.getSliceInfo) return kNotLoaded;
    return state.getSliceInfo(handle, slice, static_cast<int32>(sizeof(REX2SliceInfo)), &info);
}

int32 REX2Library::renderSlice(intptr_t handle, int32 slice, int32 frames, float* left, float* right)
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.renderSlice) return kNotLoaded;
    // The array lives only for this call. The right pointer may be null, as read passes it for a
    // mono loop.
    float* outputs[2] = {left, right};
    return state.renderSlice(handle, slice, frames, outputs);
}

int32 REX2Library::startPreview(intptr_t handle)
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.startPreview) return kNotLoaded;
    return state.startPreview(handle);
}

int32 REX2Library::stopPreview(intptr_t handle)
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.stopPreview) return kNotLoaded;
    return state.stopPreview(handle);
}

int32 REX2Library::renderPreviewBatch(intptr_t handle, int32 frames, float* left, float* right)
{
    Binding& state = binding();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.renderPreviewBatch) return kNotLoaded;
    // The frame count holds for each channel and not for both together: five frames need room for
    // five floats in either buffer.
    float* outputs[2] = {left, right};
    return state.renderPreviewBatch(handle, frames, outputs);
}
