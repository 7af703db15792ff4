#include "gui/guistubs/uframe.h"
