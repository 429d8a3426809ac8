#pragma once

#include <QByteArray>
#include <QMultiHash>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Finding the file a cue sheet names among the user's files. Sheets are written on
// Windows, whose names ignore letter case, in code page 932, with "\" between folders;
// the files have since been copied, renamed by other systems or converted to FLAC.
namespace sheetnames {

// One part of a name between separators: its bytes as written and its text.
struct Part {
    QByteArray bytes;
    QString text;
};

// The parts of a name, decoded before any separator is taken: in code page 932 a 0x5C
// byte after a lead byte is the second half of a character (ソ is 83 5C), not a "\".
// Empty parts (a leading separator, a doubled one) are kept.
std::vector<Part> split(const QByteArray& name, bool cp932);

// A name as compared ignoring letter case and Unicode normalisation (NFC and NFD alike),
// and the few characters that code page 932 and JIS tables give different code points
// (〜 and ～, ‖ and ∥, − and －, ...).
QString folded(const QString& text);

// Which of a folder's entries (names as bytes) a part names: one spelled as written or
// as its text in UTF-8 or code page 932; else the one entry whose text is the same
// when folded. -1 for none, and for more than one equal when folded.
int match(const Part& wanted, const std::vector<QByteArray>& entries);

// Finds the files a sheet names; each folder it has to read is read once.
class Finder {
public:
    // The file a sheet in dir names: the path as written (folder by folder), then its
    // last part beside the sheet; each name exact, else folded, else for an audio file
    // the same name with another audio extension (a rip converted from WAV to FLAC). Only
    // regular files are found. The bytes of the path; nullopt when none is found.
    std::optional<std::string> find(const std::string& dir, const QByteArray& name, bool cp932);

    // A folder's entries, and which of them each folded name belongs to.
    struct Folder {
        explicit Folder(std::vector<QByteArray> names);
        std::vector<QByteArray> entries;
        QMultiHash<QString, int> byFolded;
        std::vector<int> folded(const Part& wanted) const; // in the entries' order
    };

private:
    const Folder& folder(const std::string& dir);
    std::optional<QByteArray> entry(const std::string& dir, const Part& wanted, bool file);
    std::optional<std::string> walk(std::string at, const std::vector<Part>& parts);
    std::map<std::string, Folder> m_folders;
};

// Finder().find(), for a single name.
std::optional<std::string> find(const std::string& dir, const QByteArray& name, bool cp932);

} // namespace sheetnames
