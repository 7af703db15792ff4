/*
 * Defines the interface identifier for IController, once for the program.
 */
#include "base/guistubs/icontroller.h"

QUIVRA_DEFINE_IID(IController, "7452690341AC42A8830935E436C774F5");
