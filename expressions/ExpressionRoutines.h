// The module's expression routines in position order, then a null entry.
#pragma once

#include "ExpressionTable.h"
#include "HostInterface.h"

extern const ExpressionRoutine ExpressionRoutines[kExpressionCount + 1];
