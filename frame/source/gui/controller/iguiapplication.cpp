/*
 * Keeps one process-wide pointer to the running application, which it does not own, and answers
 * the previous one on each change so that a caller can restore it.
 */
#include "gui/controller/iguiapplication.h"

#include "base/object/fseam.h"

namespace
{
IGuiApplication* currentGuiApplication = nullptr;
} // namespace

QUIVRA_SEAM(guiApplicationSeam, "IGuiApplication::setCurrent", "frame_gui");

IGuiApplication* IGuiApplication::current()
{
    return currentGuiApplication;
}

IGuiApplication* IGuiApplication::setCurrent(IGuiApplication* application)
{
    guiApplicationSeam.setInstalled(application != nullptr);
    IGuiApplication* before = currentGuiApplication;
    currentGuiApplication = application;
    return before;
}
