#include "textbreaks.h"

#include <algorithm>

namespace {

bool pairAt(const QString& s, qsizetype i, qsizetype end) {
    return s[i] == '\r' && i + 1 < end && s[i + 1] == '\n';
}

// A character of the text against the widget's: a break is '\n' there, a no-break space ' '.
bool same(QChar text, QChar view) {
    return text == view || (view == '\n' && text == '\r') || (view == ' ' && text == QChar::Nbsp);
}

} // namespace

void TextBreaks::reset(const QString& text) {
    m_pairs.clear();
    m_loneLf = 0;
    m_length = text.size();
    for (qsizetype i = 0; i < m_length; ++i)
        if (pairAt(text, i, m_length))
            m_pairs.push_back(i++ - qsizetype(m_pairs.size()));
        else if (text[i] == '\n')
            ++m_loneLf;
}

qsizetype TextBreaks::toText(qsizetype view) const {
    view = std::clamp<qsizetype>(view, 0, viewLength());
    return view + (std::lower_bound(m_pairs.begin(), m_pairs.end(), view) - m_pairs.begin());
}

qsizetype TextBreaks::toView(qsizetype text) const {
    text = std::clamp<qsizetype>(text, 0, m_length);
    // Pair i's CR stands at m_pairs[i] + i in the text.
    qsizetype lo = 0, hi = qsizetype(m_pairs.size());
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (m_pairs[mid] + mid < text)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo > 0 && m_pairs[lo - 1] + lo == text)
        return m_pairs[lo - 1]; // between its CR and LF
    return text - lo;
}

TextBreaks::Edit TextBreaks::edit(const QString& text, qsizetype view, qsizetype removed,
                                  QStringView added) {
    view = std::clamp<qsizetype>(view, 0, viewLength());
    removed = std::clamp<qsizetype>(removed, 0, viewLength() - view);
    qsizetype start = toText(view), end = toText(view + removed);

    // Only what differs: the widget may report more than changed.
    qsizetype pre = 0;
    while (start < end && pre < added.size() && same(text[start], added[pre])) {
        start += pairAt(text, start, end) ? 2 : 1;
        ++pre;
        ++view;
        --removed;
    }
    qsizetype suf = 0;
    while (end > start && suf < added.size() - pre &&
           same(text[end - 1], added[added.size() - 1 - suf])) {
        end -= text[end - 1] == '\n' && end - 2 >= start && text[end - 2] == '\r' ? 2 : 1;
        ++suf;
        --removed;
    }
    added = added.sliced(pre, added.size() - pre - suf);

    qsizetype goneLf = 0;
    for (qsizetype i = start; i < end; ++i)
        if (text[i] == '\n' && (i == start || text[i - 1] != '\r'))
            ++goneLf;
    const bool pairs = !m_pairs.empty() || m_loneLf == 0; // the style before the edit

    Edit e;
    e.start = start;
    e.removed = end - start;
    std::vector<qsizetype> made; // the pairs the edit makes, in widget positions
    qsizetype madeLf = 0;
    e.added.reserve(added.size() + (pairs ? added.count('\n') : 0) + 1);
    for (qsizetype j = 0; j < added.size(); ++j) {
        if (added[j] != '\n') {
            e.added += added[j];
        } else if (pairs) {
            e.added += QLatin1String("\r\n");
            made.push_back(view + j);
        } else {
            e.added += '\n';
            ++madeLf;
        }
    }
    // A CR alone before a LF alone would join them into one break: the CR becomes a pair.
    const QChar next = !e.added.isEmpty() ? e.added[0] : end < m_length ? text[end] : QChar();
    if (start > 0 && text[start - 1] == '\r' && next == '\n') {
        e.added.prepend('\n');
        made.insert(made.begin(), view - 1);
    }

    const auto lo = std::lower_bound(m_pairs.begin(), m_pairs.end(), view);
    const auto hi = std::lower_bound(lo, m_pairs.end(), view + removed);
    for (auto it = hi; it != m_pairs.end(); ++it)
        *it += added.size() - removed;
    m_pairs.insert(m_pairs.erase(lo, hi), made.begin(), made.end());
    m_loneLf += madeLf - goneLf;
    m_length += e.added.size() - e.removed;
    return e;
}
