// libFuzzer's start-up hook, the same for every target (the replay driver calls it too).
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::setUp();
    return 0;
}
