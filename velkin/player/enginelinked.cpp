#include "gstengine.h"

const EngineLibrary* engineLibrary() {
    return &gstEngineLibrary();
}
