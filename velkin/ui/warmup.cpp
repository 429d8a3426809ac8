#include "warmup.h"

#include "cp932.h"

#include <fontconfig/fontconfig.h>

std::thread warmUpInBackground() {
    return std::thread([] {
        FcInit();
        cp932::prepare();
    });
}
