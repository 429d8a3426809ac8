#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// The text box's text as its widget counts it: each line break, CR LF, LF or CR alone, is one
// position there. Knows where the text's CR LF pairs stand, so positions map both ways and the
// widget's edits apply to the text without a copy of it: each costs the edit's length and the
// number of lines after it, never the text's length.
class TextBreaks {
public:
    // Takes the breaks of a text set whole.
    void reset(const QString& text);
    qsizetype textLength() const { return m_length; }
    qsizetype viewLength() const { return m_length - qsizetype(m_pairs.size()); }
    // The text's position of the widget's, and the widget's of the text's (between CR and LF:
    // before the break).
    qsizetype toText(qsizetype view) const;
    qsizetype toView(qsizetype text) const;

    struct Edit {
        qsizetype start = 0;
        qsizetype removed = 0;
        QString added;
        bool empty() const { return removed == 0 && added.isEmpty(); }
    };
    // The text's edit for the widget's: at view, removed positions replaced by added (breaks as
    // '\n', a no-break space as the widget's plain text gives it, a space). Only what differs
    // is replaced, so the rest keeps its line ends; the breaks typed take the text's own style
    // (LF where it has LF alone and no CR LF, else CR LF). The breaks are in step with the
    // edit applied to text, which the caller does.
    Edit edit(const QString& text, qsizetype view, qsizetype removed, QStringView added);

private:
    std::vector<qsizetype> m_pairs; // widget positions of the CR LF pairs, ascending
    qsizetype m_loneLf = 0;
    qsizetype m_length = 0;
};
