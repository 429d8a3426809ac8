#pragma once

#include <QByteArray>

#include <memory>

class QTemporaryDir;

// Where a pipeline reads a MIDI file from: the file itself when its bytes are well-formed,
// else a mended copy in a private folder of the user's runtime directory, which goes with
// this object. Files of other kinds are read as they are.
class CheckedMidi {
public:
    CheckedMidi();
    ~CheckedMidi();
    // The name to open for `file` (its exact bytes).
    QByteArray nameFor(const QByteArray& file);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_copy; // the last mended copy, removed when the next is made
    int m_made = 0;
};
