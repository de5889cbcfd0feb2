#pragma once
// The name the phones code gives a Result without a value: success, or the sentence that
// says why not (see Result.h).

#include "Result.h"

using Outcome = Result<void>;
