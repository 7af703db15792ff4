#include "base/guistubs/uframe.h"
