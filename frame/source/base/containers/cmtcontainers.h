#pragma once
// The typed value containers in one include. Include the member's own header
// instead where only one is needed.

#include "base/containers/cmtarray.h"
#include "base/containers/cmtbtree.h"
#include "base/containers/cmtcontainer.h"
#include "base/containers/cmtdlinkedlist.h"
#include "base/containers/cmthashtable.h"
#include "base/containers/cmtlinkedlist.h"
#include "base/containers/cmtorderedarray.h"
