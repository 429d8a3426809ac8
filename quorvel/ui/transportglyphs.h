#pragma once

#include <QIcon>

// The device bar's pictures, drawn here as the device control draws its own rather than
// looked up in the icon theme: the theme's first lookup reads its index and loads every
// image plugin, a third of the window's start.
namespace transportglyphs {
enum class Glyph { Previous, Next, Play, Pause, Stop };
QIcon icon(Glyph g);
} // namespace transportglyphs
