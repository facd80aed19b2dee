#pragma once
// Access keys for the window's menu entries and question buttons, given
// automatically: an entry whose caption marks no letter gets the first letter
// that no other entry of its menu (or button of its box) has taken, a word's
// first letter before any other. The caption reads as written; only the
// marked letter is underlined.
//
//   menu->addAction(u"Open a Harvexa (QXT file)"_s);
//   GiveAccessKeys(menu->actions());   // "&Open a Harvexa (QXT file)"

#include <QList>
#include <QString>

class QAbstractButton;
class QAction;

namespace harvexa {

// The letter `caption` marks with "&", lower-cased; a null QChar when none.
QChar AccessKeyOf(const QString &caption);

// Marks a letter in every caption of `actions` that marks none; the letters
// of `taken` and those marked already are not used again.
void GiveAccessKeys(const QList<QAction *> &actions, const QList<QAction *> &taken = {});
void GiveAccessKeys(const QList<QAbstractButton *> &buttons);

} // namespace harvexa
