// Must not compile: the build refuses a zero seed, which would leave the generator at zero and the value in
// clear.
#include "protect/hidden.h"

constexpr auto kRefused = cva::hide<0>("refused");
