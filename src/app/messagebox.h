#pragma once
// The program's message boxes. A box is made at least as wide as its title
// needs on a title bar, so that the window manager does not cut the title
// short to "...".

#include <QMessageBox>

#include <memory>

namespace harvexa {

std::unique_ptr<QMessageBox> MakeMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                                            QWidget *parent);

// The width a title bar needs for `title`, its icon and its buttons.
int TitleBarWidth(const QString &title);

} // namespace harvexa
