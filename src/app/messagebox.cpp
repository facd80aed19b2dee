#include "app/messagebox.h"

#include "app/accesskeys.h"

#include <QApplication>
#include <QGridLayout>
#include <QSpacerItem>

namespace harvexa {

namespace {

// The window icon and the minimise, maximise and close buttons of a title bar,
// with their margins.
constexpr int TitleBarButtonsWidth = 180;

} // namespace

int TitleBarWidth(const QString &title)
{
    // Title bars mostly set their text in bold, a little larger than the
    // window's text.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    return QFontMetrics(font).horizontalAdvance(title) + TitleBarButtonsWidth;
}

std::unique_ptr<QMessageBox> MakeMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                                            QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(icon, title, text, QMessageBox::Ok, parent);
    // QMessageBox sizes itself to its text and allows its title only a few
    // pixels more; a row as wide as the title bar needs keeps it whole.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        grid->addItem(new QSpacerItem(TitleBarWidth(title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

std::unique_ptr<QMessageBox> MakeQuestionBox(const QString &title, const QString &text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton, QWidget *parent)
{
    auto box = MakeMessageBox(QMessageBox::Question, title, text, parent);
    box->setStandardButtons(buttons);
    box->setDefaultButton(defaultButton);
    GiveAccessKeys(box->buttons());
    return box;
}

QMessageBox::StandardButton AskQuestion(const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton, QWidget *parent)
{
    const auto box = MakeQuestionBox(title, text, buttons, defaultButton, parent);
    box->exec();
    return box->standardButton(box->clickedButton());
}

} // namespace harvexa
