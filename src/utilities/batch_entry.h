#pragma once
// The utilities a batch run calls, in the order it calls them: expiration reset (/E), zap (/Z)
// and sort (/O). Each takes its settings from the run values of the command line.

#include "utilities/expiration_reset.h"
#include "utilities/sort.h"
#include "utilities/zap.h"
