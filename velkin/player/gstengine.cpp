#include <gst/gst.h>

#include "engine.h"
#include "playerengine.h"

bool initEngine() {
    return gst_init_check(nullptr, nullptr, nullptr) != FALSE;
}

std::shared_ptr<Engine> startEngine(EngineOwner* owner, const QByteArray& clientName,
                                    const QByteArray& likelyFile, const EngineWish& wish) {
    return PlayerEngine::start(owner, clientName, likelyFile, wish);
}
