// Linked into the test programs that drive the virtual drive: before anything else runs,
// the program starts itself again with the drive preloaded and a control file and log of
// its own, so that libcdio's calls reach the drive however the program was started (CTest,
// the sanitizer builds, by hand).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void removeDriveFiles() {
    const char* control = std::getenv("VIRTUAL_DRIVE");
    const char* log = std::getenv("VIRTUAL_DRIVE_LOG");
    if (!control || !log)
        return;
    std::remove(control);
    std::remove(log);
    std::string dir = control;
    dir.resize(dir.rfind('/'));
    rmdir(dir.c_str());
}

__attribute__((constructor)) void preloadVirtualDrive(int, char** argv, char**) {
    if (dlsym(RTLD_DEFAULT, "virtual_drive_loaded")) {
        // Only the process that made the files removes them: a child that inherits them (a
        // death test's) must not take them from the tests that run on after it.
        const char* owner = std::getenv("VIRTUAL_DRIVE_OWNER");
        if (std::getenv("VIRTUAL_DRIVE_TRIED") && owner && std::atol(owner) == long(getpid()))
            std::atexit(removeDriveFiles);
        return;
    }
    if (std::getenv("VIRTUAL_DRIVE_TRIED"))
        return; // the preload did not take: run without the drive, its tests skip
    setenv("VIRTUAL_DRIVE_TRIED", "1", 1);
    char dir[] = "/tmp/virtual-drive-XXXXXX";
    if (!mkdtemp(dir))
        return;
    std::string preload = VIRTUAL_DRIVE_LIBRARY;
    if (const char* old = std::getenv("LD_PRELOAD"); old && *old)
        preload += std::string(":") + old;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv("VIRTUAL_DRIVE", (std::string(dir) + "/control").c_str(), 1);
    setenv("VIRTUAL_DRIVE_LOG", (std::string(dir) + "/log").c_str(), 1);
    setenv("VIRTUAL_DRIVE_OWNER", std::to_string(long(getpid())).c_str(), 1); // exec keeps it
    // An ASan runtime of its own would insist on coming first in the preload list.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(),
           1);
    execv("/proc/self/exe", argv);
}

} // namespace
