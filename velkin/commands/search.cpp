#include "search.h"

#include "form1.h"

namespace commands {

qsizetype find(qsizetype start, const QString& text, const QString& needle) {
    if (start < 1 || start > text.size())
        return 0;
    if (needle.isEmpty())
        return start;
    return text.indexOf(needle, start - 1) + 1;
}

namespace {

qsizetype findBoth(qsizetype c, const QString& text, const QString& s) {
    qsizetype p = find(c, text, s);
    return p != 0 ? p : find(1, text, s);
}

} // namespace

void Text1_KeyDown(Form1& form, int keyCode, int /*shift*/) {
    if (keyCode != 114)
        return;
    const QString text = form.Text1.text();
    if (text.isEmpty())
        return;
    const qsizetype c = form.Text1.selStart() + 1;
    QString s = form.FindText;
    qsizetype p = findBoth(c, text, s);
    if (p == 0) {
        s = form.PlayName;
        p = findBoth(c, text, s);
    }
    if (p == 0) {
        Random& random = form.ports.random;
        random.reseedFromClock();
        const double r1 = random.next();
        const double r2 = random.next();
        const qsizetype L = qsizetype(r2 * 3) + 1;
        const qsizetype k = qsizetype(r1 * form.FindText.size() + 1);
        s = form.FindText.mid(k - 1, L);
        p = findBoth(c, form.Text1.text(), s);
    }
    if (p == 0) {
        form.ports.dialogs.beep();
        return;
    }
    form.Text1.setSelection(int(p - 1), int(s.size()));
    form.Text1.setFocus();
}

void textboxClear(Form1& form) {
    form.Text1.setText(QString());
}

void toggleTextAutoSave(Form1& form) {
    form.m_Tas->setChecked(!form.m_Tas->checked());
}

} // namespace commands
