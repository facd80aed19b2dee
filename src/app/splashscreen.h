#pragma once
// The small borderless window shown on top while the program waits for the
// browser to finish a page: the program logo, the title and what is awaited.
// One is made for each wait and destroyed when the wait ends.

#include <QWidget>

class QLabel;

namespace harvexa {

class TfrmSplashScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmSplashScreen(QWidget *owner);
    // A splash window over `owner`, shown at once: the program's version in
    // its title, `message` under it.
    static TfrmSplashScreen *showFor(QWidget *owner, const QString &message);

    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *messagesLabel() const { return m_messagesLabel; }

    // Centres the window on the screen its owner is on (or the primary one).
    void centre();

private:
    QLabel *m_titleLabel;
    QLabel *m_messagesLabel;
};

} // namespace harvexa
