#include "settingsitems.h"

#include <algorithm>
#include <cmath>

namespace {

std::optional<double> parseNumber(const QString& s) {
    QString t = s.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString formatNumber(double v, int precision) {
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    QString s = QString::number(v, 'g', precision);
    return s;
}

} // namespace

std::optional<bool> SettingsItem::toFlag() const {
    switch (kind) {
    case Kind::Flag:
        return flag;
    case Kind::Number:
        return number != 0;
    case Kind::Empty:
        return false;
    case Kind::Text:
        if (text.compare("true", Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare("false", Qt::CaseInsensitive) == 0)
            return false;
        if (auto n = parseNumber(text))
            return *n != 0;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> SettingsItem::toNumber() const {
    switch (kind) {
    case Kind::Number:
        return number;
    case Kind::Flag:
        return flag ? -1.0 : 0.0;
    case Kind::Empty:
        return 0.0;
    case Kind::Text:
        return parseNumber(text);
    }
    return std::nullopt;
}

QString SettingsItem::toText() const {
    switch (kind) {
    case Kind::Text:
        return text;
    case Kind::Number:
        return settingsNumber(number);
    case Kind::Flag:
        return flag ? "True" : "False";
    case Kind::Empty:
        return {};
    }
    return {};
}

double SettingsItem::leadingNumber() const {
    // Leading blanks, a sign, digits with a point or a point with digits, and an exponent
    // with digits; read by hand, as a pattern compiled at the first start costs more.
    const QString s = toText();
    const qsizetype n = s.size();
    auto digitsFrom = [&](qsizetype k) {
        while (k < n && s[k] >= u'0' && s[k] <= u'9')
            ++k;
        return k;
    };
    qsizetype i = 0;
    while (i < n && (s[i] == u' ' || (s[i] >= u'\t' && s[i] <= u'\r')))
        ++i;
    const qsizetype start = i;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    const qsizetype whole = i;
    i = digitsFrom(i);
    bool numeric = i > whole;
    if (i < n && s[i] == u'.') {
        const qsizetype fraction = digitsFrom(i + 1);
        if (numeric || fraction > i + 1) {
            numeric = true;
            i = fraction;
        }
    }
    if (!numeric)
        return 0.0;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype e = i + 1;
        if (e < n && (s[e] == u'+' || s[e] == u'-'))
            ++e;
        if (const qsizetype end = digitsFrom(e); end > e)
            i = end;
    }
    return QStringView(s).mid(start, i - start).toDouble();
}

void SettingsItemReader::skipSeparator() {
    while (m_i < m_s.size() && m_s[m_i] == ' ')
        ++m_i;
    if (m_i >= m_s.size())
        return;
    if (m_s[m_i] == ',') {
        ++m_i;
    } else if (m_s[m_i] == '\r') {
        ++m_i;
        if (m_i < m_s.size() && m_s[m_i] == '\n')
            ++m_i;
    } else if (m_s[m_i] == '\n') {
        ++m_i;
    }
}

// A quoted text as settingsText() writes it: each '"' inside doubled, the closing quote
// followed by a separator or the end. Anything else (Windows writes a '"' inside as it is)
// is read as Windows reads it: up to the next '"'.
std::optional<QString> SettingsItemReader::doubledQuotes() {
    QString out;
    for (qsizetype i = m_i + 1; i < m_s.size(); ++i) {
        if (m_s[i] != '"') {
            out += m_s[i];
            continue;
        }
        if (i + 1 < m_s.size() && m_s[i + 1] == '"') {
            out += '"';
            ++i;
            continue;
        }
        qsizetype after = i + 1;
        while (after < m_s.size() && m_s[after] == ' ')
            ++after;
        if (after < m_s.size() && m_s[after] != ',' && m_s[after] != '\r' && m_s[after] != '\n')
            return std::nullopt;
        m_i = after;
        return out;
    }
    return std::nullopt;
}

std::optional<SettingsItem> SettingsItemReader::next() {
    while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t'))
        ++m_i;
    if (m_i >= m_s.size())
        return std::nullopt;
    SettingsItem item;
    if (m_s[m_i] == '"') {
        item.kind = SettingsItem::Kind::Text;
        if (auto doubled = doubledQuotes()) {
            item.text = *doubled;
            skipSeparator();
            return item;
        }
        qsizetype close = m_s.indexOf('"', m_i + 1);
        qsizetype end = close < 0 ? m_s.size() : close;
        item.text = m_s.mid(m_i + 1, end - m_i - 1);
        m_i = close < 0 ? m_s.size() : close + 1;
        // Whatever stands between the closing quote and the separator is dropped.
        while (m_i < m_s.size() && m_s[m_i] != ',' && m_s[m_i] != '\r' && m_s[m_i] != '\n')
            ++m_i;
        skipSeparator();
        return item;
    }
    qsizetype end = m_i;
    while (end < m_s.size() && m_s[end] != ',' && m_s[end] != '\r' && m_s[end] != '\n')
        ++end;
    QString raw = m_s.mid(m_i, end - m_i).trimmed();
    m_i = end;
    skipSeparator();
    if (raw.isEmpty()) {
        item.kind = SettingsItem::Kind::Empty;
    } else if (raw == "#TRUE#" || raw == "#FALSE#") {
        item.kind = SettingsItem::Kind::Flag;
        item.flag = raw == "#TRUE#";
    } else if (auto n = parseNumber(raw)) {
        item.kind = SettingsItem::Kind::Number;
        item.number = *n;
    } else {
        item.kind = SettingsItem::Kind::Text;
        item.text = raw;
    }
    return item;
}

QString settingsText(const QString& text) {
    return '"' + QString(text).replace('"', "\"\"") + '"';
}
QString settingsNumber(double value) {
    return formatNumber(value, 15);
}
QString settingsTwips(double value) {
    if (!std::isfinite(value))
        return "0";
    return QString::number(qint64(std::round(std::clamp(value, -kTwipsLimit, kTwipsLimit))));
}
QString settingsFlag(bool value) {
    return value ? "#TRUE#" : "#FALSE#";
}
