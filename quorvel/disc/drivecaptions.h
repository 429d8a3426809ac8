#pragma once

#include <QStringList>

// The drive list's texts: a drive by its device path; a disc image by its sheet's name,
// with as many of its folders before it as tell it from every other image of the list
// (rippers name every sheet disc.cue).
QStringList driveCaptions(const QStringList& drives);
