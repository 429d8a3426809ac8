#pragma once

#include <QByteArray>
#include <QString>

class Form1;

// Classifies one file by the end of its name and shows its title in Label1.
void FileStateSet(Form1& form, const QString& path);

// The title in the first 200 bytes of a MIDI file, or empty when there is none.
QString midiTitle(const QByteArray& head);
// One 30-byte ID3v1 field as text.
QString tagField(const QByteArray& field);
