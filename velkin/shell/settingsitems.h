#pragma once

#include <QString>

#include <optional>

// The item stream of init.ini: comma-separated items, a line end counting as a
// separator, quoted texts, #TRUE#/#FALSE# flags and plain numbers.
struct SettingsItem {
    enum class Kind { Empty, Text, Number, Flag };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0;
    bool flag = false;

    // Conversions made when an item is applied; nothing means it does not convert.
    std::optional<bool> toFlag() const;
    std::optional<double> toNumber() const;
    QString toText() const;
    // The leading decimal number of the item's text form, 0 when there is none.
    double leadingNumber() const;
};

class SettingsItemReader {
public:
    explicit SettingsItemReader(QString content) : m_s(std::move(content)) {}
    // The next item, or nothing at the end of the stream.
    std::optional<SettingsItem> next();

private:
    void skipSeparator();
    std::optional<QString> doubledQuotes();
    QString m_s;
    qsizetype m_i = 0;
};

// Written forms. A text is quoted, each '"' inside it doubled: Windows never writes one
// there (its paths cannot hold it), and read back it keeps every later item in its place.
QString settingsText(const QString& text);
QString settingsNumber(double value);
// A window place's item: whole twips within what single precision holds exactly, so that
// nothing written back reads as a giant, wrapped or non-finite place (those give 0).
QString settingsTwips(double value);
inline constexpr double kTwipsLimit = 16777215; // 2^24 - 1
QString settingsFlag(bool value);
