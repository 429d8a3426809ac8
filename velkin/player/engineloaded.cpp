#include "engine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string programDirectory() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string exe(path, size_t(n));
    return exe.substr(0, exe.rfind('/'));
}

// Where the module is, by absolute paths only: a search path would look in the working
// directory too.
std::vector<std::string> candidates() {
    const std::string name = VELKIN_ENGINE_MODULE;
    std::vector<std::string> paths;
    if (const std::string dir = programDirectory(); !dir.empty()) {
        paths.push_back(dir + "/../" VELKIN_ENGINE_INSTALL_DIR "/" + name); // installed
        paths.push_back(dir + "/../lib/velkin/" + name);                      // the build's
        paths.push_back(dir + "/" + name); // a program copied into a folder of its own
    }
    paths.push_back(VELKIN_ENGINE_INSTALLED "/" + name); // a copy of the installed program
    return paths;
}

const EngineLibrary* load() {
    void* module = nullptr;
    std::string tried;
    for (const std::string& path : candidates()) {
        if (access(path.c_str(), F_OK) != 0)
            continue;
        if ((module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)))
            break;
        tried += std::string(" ") + dlerror();
    }
    if (!module) {
        std::fprintf(stderr, "velkin: no player: %s not found%s\n", VELKIN_ENGINE_MODULE,
                     tried.c_str());
        return nullptr;
    }
    using Entry = const EngineLibrary* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(module, "velkin_engine_library"));
    const EngineLibrary* library = entry ? entry() : nullptr;
    if (!library || library->version != kEngineLibraryVersion) {
        std::fprintf(stderr, "velkin: no player: %s is of another build\n", VELKIN_ENGINE_MODULE);
        return nullptr;
    }
    return library; // kept loaded: its threads and pictures live as long as the program
}

} // namespace

const EngineLibrary* engineLibrary() {
    static const EngineLibrary* const library = load();
    return library;
}
