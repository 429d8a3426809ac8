#include <gst/gst.h>

#include "gstengine.h"

#include "playerengine.h"

const EngineLibrary& gstEngineLibrary() {
    static const EngineLibrary library{
        kEngineLibraryVersion, [] { return gst_init_check(nullptr, nullptr, nullptr) != FALSE; },
        [](EngineOwner* owner, const QByteArray& clientName, const QByteArray& likelyFile,
           const EngineWish& wish) -> std::shared_ptr<Engine> {
            return PlayerEngine::start(owner, clientName, likelyFile, wish);
        }};
    return library;
}
