#pragma once

#include "engine.h"

// The engine on GStreamer, as this build links it or its module hands it over.
const EngineLibrary& gstEngineLibrary();
