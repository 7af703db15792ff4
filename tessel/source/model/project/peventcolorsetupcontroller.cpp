/*
 * Adds two commands to the colour setup dialog: storing the edited palette as the program's
 * default event colours, and refilling it from those defaults. findValue makes a value for each on
 * request, and update recognises the command by comparing the sender with them.
 */
#include "model/project/peventcolorsetupcontroller.h"

#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/colorsets/ucolorset.h"
#include "model/project/pcolorcontroller.h"

#include <cstring>
#include <string>

PEventColorSetupController::PEventColorSetupController(UColorSet* standardColors, UColorSet* palette)
    : UColorSetupController(standardColors, palette, kTemplateName)
{
}

PEventColorSetupController::~PEventColorSetupController()
{
    for (UValue* value : {asDefault, useDefaults})
        if (value)
        {
            // Someone else may still hold the value after our release, so its link to this
            // controller is cut first.
            value->setController(nullptr, 0, false);
            value->releaseRef();
        }
}

UColorSet* PEventColorSetupController::getEditedPalette() const
{
    // The working set takes precedence; the custom set is used only when there is none.
    return getWorkingSet() ? getWorkingSet() : getCustomSet();
}

UValue* PEventColorSetupController::findValue(const char8* name)
{
    if (name && std::strcmp(name, "asDefault") == 0)
    {
        if (!asDefault)
        {
            asDefault = new UValue;
            asDefault->setController(this, kAsDefaultTag, false);
        }
        return asDefault;
    }
    if (name && std::strcmp(name, "useDefaults") == 0)
    {
        if (!useDefaults)
        {
            useDefaults = new UValue;
            useDefaults->setController(this, kUseDefaultsTag, false);
        }
        return useDefaults;
    }
    return UColorSetupController::findValue(name);
}

void PEventColorSetupController::update(CmObject* sender, int32 message)
{
    UColorSet* edited = getEditedPalette();
    if (sender && sender == asDefault && edited)
    {
        // The pool keeps a copy: later edits in this dialog stay here.
        Veltraxon::String key(PColorController::kEventColors);
        // The converted name is the key getDefaultPalette looks up, so projects that have no event
        // palette yet will copy this one.
        key.toMultiByte();
        if (FDefaultPool* pool = FDefaultPool::instance())
            pool->setObject(PColorController::kPoolGroup, key.text8(), new UColorSet(*edited));
    }
    else if (sender && sender == useDefaults && edited)
    {
        // The edited palette may be the default one itself; removeAll would then empty the source
        // before it is copied.
        if (UColorSet* defaults = PColorController::getDefaultPalette(PColorController::kEventColors);
            defaults && defaults != edited)
        {
            edited->holdNotifications(true);
            edited->removeAll();
            for (int32 i = 0; i < defaults->countColors(); ++i)
                edited->insertColor(defaults->getColorName(i).text16(), defaults->getColor(i), -1);
            edited->holdNotifications(false);
        }
    }
    // The base class hears of every message, including the two handled above.
    UColorSetupController::update(sender, message);
}
