#pragma once

#include <QIcon>
#include <QPixmap>

// The toolbar's pictures, drawn here: 16 x 16, numbered from 1 as the buttons ask for them.
namespace icons {
constexpr int kToolbarPictures = 14;
QPixmap toolbarPicture(int number);
QIcon windowIcon();
} // namespace icons
