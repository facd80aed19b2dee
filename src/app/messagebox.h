#pragma once
// The program's message boxes. A box is made at least as wide as its title
// needs on a title bar, so that the window manager does not cut the title
// short to "...".

#include <QMessageBox>

#include <memory>

namespace harvexa {

std::unique_ptr<QMessageBox> MakeMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                                            QWidget *parent);
// A question with `buttons`, each with an access key (Qt gives Save, Discard
// and Cancel none); the answer is the button clicked.
QMessageBox::StandardButton AskQuestion(const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton, QWidget *parent);
// The box AskQuestion shows.
std::unique_ptr<QMessageBox> MakeQuestionBox(const QString &title, const QString &text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton, QWidget *parent);

// The width a title bar needs for `title`, its icon and its buttons.
int TitleBarWidth(const QString &title);

} // namespace harvexa
