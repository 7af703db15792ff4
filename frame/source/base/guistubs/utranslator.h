#pragma once
// The translator left the stand-ins for base/strings; this name forwards for
// code written against the stand-in until its include moves over.
#include "base/strings/utranslator.h"
