#include "namepattern.h"

NamePattern::NamePattern(const QString& patterns) {
    for (QString p : patterns.split(';', Qt::SkipEmptyParts)) {
        p = p.trimmed();
        if (p == "*.*" || p == "*") {
            m_all = true;
            return;
        }
        const QString rest = p.mid(1);
        if (p.startsWith("*.") && !rest.contains('*') && !rest.contains('?') && !rest.contains('['))
            m_suffixes.append(rest);
        else
            m_expressions.append(
                QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                   QRegularExpression::CaseInsensitiveOption));
    }
}

bool NamePattern::matches(QStringView name) const {
    if (m_all)
        return true;
    for (const QString& s : m_suffixes)
        if (name.endsWith(s, Qt::CaseInsensitive))
            return true;
    for (const QRegularExpression& re : m_expressions)
    // matchView is the QStringView overload from Qt 6.5 on, where match(QStringView) is
    // deprecated; Debian 12 has Qt 6.4.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        if (re.matchView(name).hasMatch())
#else
        if (re.match(name).hasMatch())
#endif
            return true;
    return false;
}

QStringList NamePattern::filtered(const QStringList& names) const {
    if (m_all)
        return names;
    QStringList out;
    for (const QString& n : names)
        if (matches(n))
            out.append(n);
    return out;
}
