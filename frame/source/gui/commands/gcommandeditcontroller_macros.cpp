#include "gui/commands/gcommandeditcontroller.h"

void GCommandEditController::showMacroControls(bool /*show*/) {}

void GCommandEditController::newMacro() {}

void GCommandEditController::addToMacro() {}

void GCommandEditController::deleteMacroItem() {}
