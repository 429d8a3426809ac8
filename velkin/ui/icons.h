#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>

#include <functional>

// The toolbar's pictures, drawn here: 16 x 16, numbered from 1 as the buttons ask for them.
namespace icons {
constexpr int kToolbarPictures = 14;
QPixmap toolbarPicture(int number);
// An icon made at the first question that needs its pixels; `known`, where valid, is its size.
QIcon deferred(std::function<QIcon()> make, QSize known = QSize());
// The same as a button's icon, drawn when the button is first painted: the window is built
// and mapped without waiting on the pictures (nor on the font of their digits).
QIcon toolbarIcon(int number);
// The window's icon at the sizes managers ask for; the pictures paint on any thread.
QList<QImage> windowIconImages();
QIcon windowIcon(const QList<QImage>& images = windowIconImages());
// The directory list's folder: drawn, as the style's own decodes three pictures.
QPixmap folderPicture();
} // namespace icons
