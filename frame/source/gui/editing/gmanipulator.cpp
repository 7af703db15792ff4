#include "gui/editing/gmanipulator.h"

GManipulator::GManipulator(const GManipulator& other)
    : CmObject(other), viewer(other.viewer), start(other.start)
{
    for (GManipHook* hook : other.hooks)
        hooks.push_back(static_cast<GManipHook*>(hook->clone()));
}

GManipulator::~GManipulator()
{
    for (GManipHook* hook : hooks)
        hook->releaseRef();
}

void GManipulator::addHook(GManipHook* hook)
{
    if (hook) hooks.push_back(hook);
}
