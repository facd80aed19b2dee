/*
 * Marks access keys in captions. AccessKeyOf finds a letter already marked with "&", and the two
 * public GiveAccessKeys overloads collect captions with setters for actions or buttons. The shared
 * helper first records letters that are taken, then gives each unmarked caption a free letter
 * through withAccessKey. Letters are compared lower-cased, and text after a tab is never used.
 */
#include "app/accesskeys.h"

#include <QAbstractButton>
#include <QAction>

#include <functional>

namespace harvexa {

using namespace Qt::StringLiterals;

namespace {

// What a menu shows after a tab is the entry's shortcut, not its caption.
qsizetype captionEnd(const QString &caption)
{
    const qsizetype tab = caption.indexOf(u'\t');
    return tab < 0 ? caption.size() : tab;
}

// The caption with a letter marked that `taken` does not hold; the letter goes into taken.
QString withAccessKey(const QString &caption, QList<QChar> &taken)
{
    const qsizetype end = captionEnd(caption);
    const auto free = [&](qsizetype i) {
        const QChar c = caption[i];
        return c.isLetterOrNumber() && !taken.contains(c.toLower());
    };
    qsizetype chosen = -1;
    // The first pass takes only the first character of a word, meaning one at the start or after a
    // character that is not a letter or digit. The second pass takes any free letter or digit.
    for (qsizetype i = 0; i < end && chosen < 0; ++i) {
        if ((i == 0 || !caption[i - 1].isLetterOrNumber()) && free(i))
            chosen = i;
    }
    for (qsizetype i = 0; i < end && chosen < 0; ++i) {
        if (free(i))
            chosen = i;
    }
    // A caption with no free character keeps its text, and nothing is added to taken.
    if (chosen < 0)
        return caption;
    taken.append(caption[chosen].toLower());
    // For example, with "o" taken, "Open output" gets "Open &output".
    return QString(caption).insert(chosen, u'&');
}

void giveAccessKeys(const QList<std::pair<QString, std::function<void(const QString &)>>> &entries, QList<QChar> taken)
{
    // Every letter already marked is reserved before any caption is given one, so a later entry's
    // mark is never reused earlier.
    for (const auto &[caption, set] : entries) {
        if (const QChar key = AccessKeyOf(caption); !key.isNull())
            taken.append(key);
    }
    for (const auto &[caption, set] : entries) {
        if (AccessKeyOf(caption).isNull())
            set(withAccessKey(caption, taken));
    }
}

} // namespace

QChar AccessKeyOf(const QString &caption)
{
    const qsizetype end = captionEnd(caption);
    // The loop stops one short of the end, so a trailing "&" marks nothing. "&&" is skipped as a
    // literal ampersand.
    for (qsizetype i = 0; i + 1 < end; ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption[i + 1].toLower();
        ++i; // "&&" is an ampersand
    }
    return {};
}

void GiveAccessKeys(const QList<QAction *> &actions, const QList<QAction *> &taken)
{
    QList<QChar> keys;
    for (const QAction *action : taken) {
        if (const QChar key = AccessKeyOf(action->text()); !key.isNull())
            keys.append(key);
    }
    QList<std::pair<QString, std::function<void(const QString &)>>> entries;
    for (QAction *action : actions) {
        // Separators and empty captions get no key.
        if (!action->isSeparator() && !action->text().isEmpty())
            entries.append({action->text(), [action](const QString &text) { action->setText(text); }});
    }
    giveAccessKeys(entries, keys);
}

void GiveAccessKeys(const QList<QAbstractButton *> &buttons)
{
    QList<std::pair<QString, std::function<void(const QString &)>>> entries;
    for (QAbstractButton *button : buttons)
        entries.append({button->text(), [button](const QString &text) { button->setText(text); }});
    // Buttons reserve nothing beyond their own marked letters.
    giveAccessKeys(entries, {});
}

} // namespace harvexa
