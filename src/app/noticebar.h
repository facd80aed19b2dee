#pragma once
// A bar above the window's tabs for what a capture run wants the user to know
// while it goes on: the pages on which the template failed. It asks nothing
// and holds nothing up (a message box from inside a run would stop the run
// until it is answered); it stays until the user closes it or the next
// capture starts.

#include <QFrame>
#include <QStringList>

class QLabel;
class QToolButton;

namespace harvexa {

class NoticeBar : public QFrame
{
    Q_OBJECT

public:
    // The notices shown at a time; older ones are counted, not listed.
    static constexpr int ShownNotices = 3;

    explicit NoticeBar(QWidget *parent = nullptr);

    // Adds a notice under the ones already there and shows the bar.
    void addNotice(const QString &text);
    // Hides the bar and forgets its notices.
    void clear();
    // Every notice since the last clear, oldest first.
    const QStringList &notices() const { return m_notices; }

private:
    QLabel *m_text = nullptr;
    QToolButton *m_close = nullptr;
    QStringList m_notices;
};

} // namespace harvexa
