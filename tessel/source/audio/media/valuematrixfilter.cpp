/*
 * Registers the class under its name; the behaviour is CompoundFilter's.
 */
#include "audio/media/valuematrixfilter.h"

CM_IMPLEMENT_CLASS(WzMedia::ValueMatrixFilter, WzMedia::CompoundFilter, 1);
