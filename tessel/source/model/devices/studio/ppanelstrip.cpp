/*
 * Lets the window manager recognise and reopen the panel strip by its class name, and maps channel
 * strip tags to value names. The start-up record runs install and the end record runs remove;
 * between them a function-local static holds the one factory. The tag lookup is independent of the
 * factory and reads two constant tables.
 */
#include "model/devices/studio/ppanelstrip.h"

#include "base/object/finitializer.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"
#include "model/devices/studio/pstudio.h"

#include <cstring>

namespace
{

PPanelStripFactory*& panelStripFactory()
{
    static PPanelStripFactory* factory = nullptr;
    return factory;
}

UWindow* findOpenPanelStrip()
{
    return UDesktop::findWindowForModel(PPanelStripFactory::kWindowClass, nullptr);
}

FInitializer gPanelStripFactoryRecord(PPanelStripFactory::install, "PPanelStripFactory");
FTerminator gPanelStripFactoryEnd(PPanelStripFactory::remove, "PPanelStripFactory");

// The strip's own values, then the transport's, each in tag order.
constexpr const char* kStripValueNames[] = {"name", "volume",   "pan",      "mute",
                                            "solo", "fxActive", "eqActive", "insert"};
// The position sets the tag: "selected" is 4000, "tempo" 4026 and "usePostRoll" 4038. An entry
// inserted in the middle would shift every tag after it.
constexpr const char* kStripTransportNames[] = {
    "selected",    "monitor",      "recordEnable",  "streamCount",    "program",    "bank",     "channel",
    "input",       "output",       "meter",         "meterMax",       "clip",       "peak",     "write",
    "read",        "start",        "stop",          "forward",        "rewind",     "record",   "punchIn",
    "punchOut",    "cycle",        "time",          "displayTime",    "timeFormat", "tempo",    "signature",
    "punchInTime", "punchOutTime", "cycleLeftTime", "cycleRightTime", "preRoll",    "postRoll", "syncActive",
    "syncSource",  "editMode",     "usePreRoll",    "usePostRoll"};
constexpr int kStripValueFirst = 1024;
constexpr int kStripTransportFirst = 4000;
// A changed table length stops the build here; two swapped names would not.
static_assert(sizeof(kStripValueNames) / sizeof(*kStripValueNames) == 8);
static_assert(sizeof(kStripTransportNames) / sizeof(*kStripTransportNames) == 39);

} // namespace

bool PPanelStripFactory::ownsWindow(UWindow* window)
{
    return window && std::strcmp(window->className(), kWindowClass) == 0;
}

UWindow* PPanelStripFactory::createWindow(CmObject* /*context*/)
{
    if (UWindow* open = findOpenPanelStrip()) return open;
    if (PStudio* studio = PStudio::instance()) studio->showPanels();
    // Looked up again because the result of showPanels is not used here; without a studio this
    // gives null.
    return findOpenPanelStrip();
}

PPanelStripFactory* PPanelStripFactory::instance()
{
    return panelStripFactory();
}

void PPanelStripFactory::install()
{
    // The window manager holds its own reference; this one lasts the run.
    if (!panelStripFactory()) panelStripFactory() = new PPanelStripFactory;
}

void PPanelStripFactory::remove()
{
    PPanelStripFactory* factory = panelStripFactory();
    if (!factory) return;
    // Cleared first, so instance no longer returns the factory while it is being taken down, and a
    // second call returns early. The run's own reference is released last, which keeps the factory
    // alive through removeFactory.
    panelStripFactory() = nullptr;
    UWindowManager::instance()->removeFactory(factory);
    factory->releaseRef();
}

const char* getStripValueName(int tag)
{
    constexpr int valueCount = int(sizeof(kStripValueNames) / sizeof(*kStripValueNames));
    constexpr int transportCount = int(sizeof(kStripTransportNames) / sizeof(*kStripTransportNames));
    // Each range excludes its end: 1027 gives "mute" and 1031 "insert", while 1032 matches neither
    // range and gives the empty text.
    if (tag >= kStripValueFirst && tag < kStripValueFirst + valueCount)
        return kStripValueNames[tag - kStripValueFirst];
    if (tag >= kStripTransportFirst && tag < kStripTransportFirst + transportCount)
        return kStripTransportNames[tag - kStripTransportFirst];
    return "";
}
