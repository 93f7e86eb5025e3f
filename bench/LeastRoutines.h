// The least routines of bench/LeastRoutine.cpp, one of each kind, as the
// suite reaches them: through pointers whose values the compiler cannot know.
#pragma once

#include "HostInterface.h"

struct LeastRoutines {
  ExpressionRoutine one_fetch;
  ExpressionRoutine two_fetches;
  ExpressionRoutine cos;
  ExpressionRoutine sin;
  ExpressionRoutine power_of_two;
};

extern LeastRoutines volatile least_routines;
