#pragma once
// What the start-up knows of the installed audio plug-ins, so that the
// content manager scans only the preset folders of installed classes: while
// the plug-ins are registered, the hook records the vendor and class name of
// every audio plug-in class; the entries recorded at earlier starts are kept
// in the defaults group "WzMedia::StartupInformation" as "ScannedQEB2Plugs".

#include "base/components/fcomponentregistry.h"
#include "base/components/ipluginfactory.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"

#include <string>

namespace WzMedia
{

class QebPluginInfo : public CmObject
{
    CM_DECLARE_CLASS(WzMedia::QebPluginInfo, CmObject)

public:
    QebPluginInfo() = default;
    QebPluginInfo(const char16* vendor, const char16* name);
    QebPluginInfo(const QebPluginInfo& other) = default;
    // By vendor, then name, exactly.
    int32 compare(const CmObject* other) const override;
    bool isEqual(const CmObject* other) const override { return compare(other) == 0; }
    // "vendor" and "name".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    std::u16string vendor;
    std::u16string name;
};

class StartupInformation : public IPluginInitHook
{
public:
    static constexpr const char8* kGroup = "WzMedia::StartupInformation";
    static constexpr const char8* kListKey = "ScannedQEB2Plugs";
    static constexpr const char8* kAudioModuleClass = "Audio Module Class";

    // Restores what earlier starts recorded.
    StartupInformation();
    StartupInformation(const StartupInformation&) = delete;
    StartupInformation& operator=(const StartupInformation&) = delete;
    virtual ~StartupInformation() = default;

    // The process's instance: the pre-initialiser "StartupInformation" makes
    // it and hands it to the component registry; the terminator of that
    // name deletes it. Null outside.
    static StartupInformation* instance();
    static void create();
    static void destroy();

    // Both call classHook.
    void restoreClass(FModule* module, const Veltraxon::PluginClassInfo16& info, int32 index,
                      FDefaults* group) override;
    void scanClass(FModule* module, const Veltraxon::PluginClassInfo16& info, int32 index,
                   FDefaults* group) override;
    // A class of category exactly "Audio Module Class" whose module's factory
    // can be had (the module is loaded when it is not) joins the classes
    // with the factory's vendor.
    void classHook(FModule* module, const Veltraxon::PluginClassInfo16& info);
    // The same with the module's factory had (null: none could be).
    void recordClass(Veltraxon::IPluginFactory* factory, const Veltraxon::PluginClassInfo16& info);
    // A pair not recorded before joins the new entries and the classes;
    // nothing without both texts.
    void addSeen(const char16* vendor, const char16* name);
    // The recorded entries, then the new ones, as "ScannedQEB2Plugs".
    void store();

    CmLinkedList classes;  // QebPluginInfo, owned: the classes of this start
    CmLinkedList fresh;    // QebPluginInfo, owned: new since the earlier starts
    CmLinkedList recorded; // QebPluginInfo, owned: restored at construction
};

} // namespace WzMedia
