#include "gstengine.h"

#include <QtGlobal>

// The one name the program looks up in the module.
extern "C" Q_DECL_EXPORT const EngineLibrary* velkin_engine_library() {
    return &gstEngineLibrary();
}
