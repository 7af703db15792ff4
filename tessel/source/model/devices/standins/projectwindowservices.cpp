/*
 * Makes a new string list value per call, which the caller must release.
 */
#include "model/devices/standins/projectwindowservices.h"

#include "base/values/ustringlistvalue.h"

UStringListValue* createQuantizeMenuValue()
{
    return new UStringListValue;
}
