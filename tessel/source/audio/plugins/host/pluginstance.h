#pragma once
// The host's hold on one plug-in object: the object and the registry's
// description of its class. The instance initialises the object with the
// global host context and terminates it when the instance goes, whether or
// not initialising succeeded.

#include "base/object/cmobject.h"

class FComponentDescription;

namespace Veltraxon
{
class String;
}

class PlugInstance : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PlugInstance, CmObject)
    // Copies would share the plug-in object: none are made.
    CmObject* clone() const override { return nullptr; }

    // One reference on each that is given.
    PlugInstance(Veltraxon::FUnknown* plugin, FComponentDescription* description);
    PlugInstance(const PlugInstance&) = delete;
    PlugInstance& operator=(const PlugInstance&) = delete;
    ~PlugInstance() override;

    // False when not valid; true when the object has no base interface or
    // its `initialize` answers 0.
    virtual bool initialize();
    virtual bool isValid() const;

    // The description's name; empty without one.
    const char16* getName() const;
    // The description's class identifier; all zeros without one.
    const Veltraxon::FUID& getClassId() const;

    Veltraxon::FUnknown* getPlugin() const { return plugin; }
    FComponentDescription* getDescription() const { return description; }

protected:
    FComponentDescription* description;
    Veltraxon::FUnknown* plugin;
};
