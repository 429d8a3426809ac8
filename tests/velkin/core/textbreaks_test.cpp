/*
 * Checks the mapping between a text with mixed line ends and the widget's view of it, in which CR
 * LF, a lone CR and a lone LF each count as one LF. A TextBreaks is reset from a text, then told
 * of each edit in view positions; it answers with the same edit in text positions, which the tests
 * apply themselves. Its updated state is compared with a fresh reset or with slow walks over the
 * whole text, so the expected values don't depend on incremental bookkeeping.
 */
#include "textbreaks.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// The widget's text of a text, and the positions by a walk over the whole text.
QString viewOf(const QString& text) {
    // Pairs go first: replacing the lone CR first would turn CR LF into two LFs. The copy is
    // needed because replace() changes its string in place.
    return QString(text).replace("\r\n", "\n").replace('\r', '\n');
}
qsizetype textPosByWalk(const QString& text, qsizetype view) {
    // One view position costs two text characters at a CR LF and one anywhere else; a view
    // position past the end stops at the text's end.
    qsizetype i = 0;
    for (qsizetype v = 0; v < view && i < text.size(); ++v)
        i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    return i;
}
qsizetype viewPosByWalk(const QString& text, qsizetype pos) {
    // A position between CR and LF cuts the pair, and the CR left over would count as a break of
    // its own. In "a\r\nb" position 2 gives "a\r", a view of 2, less 1 makes 1: the same as the
    // position before the CR.
    return viewOf(text.left(pos)).size() -
           (pos > 0 && pos < text.size() && text[pos - 1] == '\r' && text[pos] == '\n' ? 1 : 0);
}

// Spells breaks as letters so that a failed comparison prints readably; by value, since replace()
// changes the string.
std::string shown(QString s) {
    return s.replace('\r', "CR").replace('\n', "LF").toStdString();
}

TEST(TextBreaks, PositionsMapBothWays) {
    const QString text = "a\r\nb\nc\rd";
    TextBreaks b;
    b.reset(text);
    EXPECT_EQ(b.viewLength(), 7);
    // Indexed by text position: 1 and 2, before and inside the CR LF, both map to view position 1.
    const int views[] = {0, 1, 1, 2, 3, 4, 5, 6, 7};
    for (int m = 0; m <= text.size(); ++m)
        EXPECT_EQ(b.toView(m), views[m]) << m;
    // Text position 2 is missing because no view position leads into the middle of a pair.
    const int texts[] = {0, 1, 3, 4, 5, 6, 7, 8};
    for (int v = 0; v <= 7; ++v)
        EXPECT_EQ(b.toText(v), texts[v]) << v;
    EXPECT_EQ(b.toText(99), text.size()) << "past the end: the end";
    EXPECT_EQ(b.toView(-1), 0);
}

// Each edit as the widget reports it, and the text it makes: what is outside the change keeps
// its line ends, typed breaks take the text's style, and a report wider than the change
// replaces only what differs.
TEST(TextBreaks, EditsKeepTheTextOutsideThem) {
    // The at and removed fields count in the view: in the first case view position 4 is the "c" at
    // text position 5. Where a lone CR would come to stand before a lone LF, the two would merge
    // into one break, so the wanted text has one LF more.
    const struct {
        const char* why;
        QString text;
        qsizetype at, removed;
        QString added, want;
    } cases[] = {
        {"a letter among mixed breaks", "a\r\nb\nc\rd", 4, 1, "X", "a\r\nb\nX\rd"},
        {"a break in a text of LF alone", "x\ny", 2, 0, "more\n", "x\nmore\ny"},
        {"breaks into an empty text are CR LF", "", 0, 0, "p\nq", "p\r\nq"},
        {"breaks into a text of CR LF", "x\r\ny", 1, 0, "\n", "x\r\n\r\ny"},
        {"a text with both takes CR LF", "x\ny\r\nz", 0, 0, "\n", "\r\nx\ny\r\nz"},
        {"a removed pair", "x\r\ny\r\nz", 1, 1, "", "xy\r\nz"},
        {"a removed lone LF keeps the style", "x\ny\nz", 1, 2, "", "x\nz"},
        {"the whole text reported, one letter changed", "ab\r\ncd\nef", 0, 8, "ab\ncX\nef",
         "ab\r\ncX\nef"},
        {"a no-break space the widget shows as a space", QString("a") + QChar::Nbsp + "b", 0, 3,
         "a b!", QString("a") + QChar::Nbsp + "b!"},
        {"nothing changed", "ab\rc", 0, 4, "ab\nc", "ab\rc"},
        {"CR alone, then LF alone: the CR becomes a pair", "a\rb\nc", 2, 1, "", "a\r\n\nc"},
        {"CR alone, then a typed LF", "x\ny\rz", 4, 1, "\n", "x\ny\r\n\n"},
        {"past the end is at the end", "ab", 7, 3, "c", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TextBreaks b;
        b.reset(c.text);
        // The edit needs the text as it was before the change; b moves on to the new state by
        // itself, and the caller applies the returned replacement.
        const TextBreaks::Edit e = b.edit(c.text, c.at, c.removed, c.added);
        const QString made = QString(c.text).replace(e.start, e.removed, e.added);
        EXPECT_EQ(shown(made), shown(c.want));
        // A reset from the finished text is the reference for the state that b reached by its
        // edit.
        TextBreaks fresh;
        fresh.reset(made);
        EXPECT_EQ(b.viewLength(), fresh.viewLength());
        for (qsizetype v = 0; v <= fresh.viewLength(); ++v)
            ASSERT_EQ(b.toText(v), fresh.toText(v)) << v;
    }
}

// Random edits in the widget's positions over texts of every break style: the text's view is
// the widget's text after each, and both mappings agree with a walk over the whole text.
TEST(TextBreaks, RandomEditsStayInStep) {
    // A fixed seed, so a failure comes back at the same round and step.
    QRandomGenerator rng(31);
    const QString pieces[] = {"a", "bc", "\n", "\r\n", "\r", "日本", " ", QString(QChar::Nbsp)};
    // With widget set, the pieces come as the widget would report them: each break as LF and the
    // no-break space as a plain space. Without it, a "\r" piece followed by "\n" joins into a
    // pair.
    auto randomText = [&](int parts, bool widget) {
        QString s;
        for (int i = 0; i < parts; ++i) {
            QString p = pieces[rng.bounded(int(std::size(pieces)))];
            s += widget ? viewOf(p).replace(QChar::Nbsp, ' ') : p;
        }
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        QString text = randomText(rng.bounded(30), false);
        QString view = viewOf(text).replace(QChar::Nbsp, ' '); // as the widget's plain text
        // One object takes all 30 edits of a round, so an error left by one edit shows in a later
        // one.
        TextBreaks b;
        b.reset(text);
        for (int step = 0; step < 30; ++step) {
            // The bound is exclusive, hence the + 1: the end of the view can be drawn too, and an
            // empty view gives 0.
            const qsizetype at = rng.bounded(int(view.size()) + 1);
            const qsizetype removed = rng.bounded(int(view.size() - at) + 1);
            const QString added = randomText(rng.bounded(4), true);
            const TextBreaks::Edit e = b.edit(text, at, removed, added);
            text.replace(e.start, e.removed, e.added);
            view.replace(at, removed, added);
            // The text may keep a no-break space where the widget only has a space, so both are
            // compared as spaces.
            QString seen = viewOf(text);
            seen.replace(QChar::Nbsp, ' ');
            ASSERT_EQ(shown(seen), shown(view)) << round << " " << step;
            ASSERT_EQ(b.textLength(), text.size());
            for (qsizetype v = 0; v <= view.size(); ++v)
                ASSERT_EQ(b.toText(v), textPosByWalk(text, v)) << shown(text);
            for (qsizetype m = 0; m <= text.size(); ++m)
                ASSERT_EQ(b.toView(m), viewPosByWalk(text, m)) << shown(text);
        }
    }
}

} // namespace
