#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// File names on POSIX are bytes, and each name has one text of its own that leads back to
// exactly those bytes, whatever else the directory holds:
// - a name that is valid UTF-8 is its UTF-8 text;
// - a name that reads as code page 932 (a Shift-JIS name from a Windows archive) is its code
//   page 932 text behind kCodePageMark, an invisible character, so that it never takes the
//   text of a UTF-8 twin (E8 A1 A8 and 95 5C both read as 表);
// - any other name is UTF-8 where it is well-formed, each other byte a reserved character of
//   its own (U+F780..U+F7FF).
// A UTF-8 name that itself holds a reserved character, or begins with the mark, keeps those
// bytes as reserved characters, so no two names share a text. Nothing here looks at the disk.
namespace hostnames {

// Stands before the text of a name read as code page 932; never shown (see shownText()).
inline constexpr char16_t kCodePageMark = 0x2060; // WORD JOINER

// One name of a directory entry as text.
QString fromBytes(const QByteArray& name);

// What a person reads, or another program is told, for a name or a path (parts separated
// by "/"): each part without its kCodePageMark. The mark stays inside the program, where it
// keeps a name apart from its twin; it never leaves to a caption, a list or another program.
QString shownText(const QString& text);

// A whole path (separated by "/") read from the system, such as a resolved path.
QString pathFromBytes(const QByteArray& path);

// The bytes of a path's text, part by part: the inverse of pathFromBytes(). A text that no
// name reads as (typed by hand) is spelled in UTF-8.
QByteArray toBytes(const QString& path);

// The local path of a file URL (a drop, a media controller's OpenUri), its percent-encoded
// bytes read as names are.
QString pathFromUrl(const QUrl& url);

// A file URL that names path's bytes exactly, for a backend that opens URLs (the player).
QUrl urlFromPath(const QString& path);

// The command line's arguments joined by single spaces as one path, made whole against the
// working directory when relative (as Windows' shell hands it over), "." and ".." segments
// resolved; empty when there are no arguments.
QString commandLinePath(const QList<QByteArray>& arguments);

// The working directory as the shell shows it: $PWD where it names the directory we are
// in (a link's name kept), else the physical one; empty when neither can be had.
QByteArray workingDirectory();

// bytes made absolute against the working directory, without "." segments or doubled
// separators, ".." resolved on the disk where the directory before it exists (lexically
// where not); a trailing "/" is kept.
QByteArray absolutePath(const QByteArray& bytes);

} // namespace hostnames
