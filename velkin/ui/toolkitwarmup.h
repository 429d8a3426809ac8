#pragma once

#include <thread>

// What the window's first build would otherwise wait on, done on a thread while the toolkit
// connects to the display: the font configuration (read once a process) and the code page's
// tables (init.ini and temp.tmp are read through them). Join it before the window is built,
// so that the toolkit finds the configuration loaded rather than loading a second one.
std::thread warmUpToolkitInBackground();

// Once the toolkit is up: its list of the system's fonts and the fall-backs of the window's own
// font, which it keeps for all threads, read here while the window is built (the faces
// themselves each thread loads for itself). Join it once the window is shown.
std::thread loadFontsInBackground();
