#pragma once
// The Template tab's pick bar: what was proposed for a value or a link the
// user picked in the page (a field's label, the next-page rule), editable,
// with what it finds on the page beside it, and Accept and Cancel.
//
//   bar->propose(u"Label of field 2:"_s, u"Pcity"_s);   // shown, the text focused
//   connect(bar, &PickBar::textChanged, ...);          // count again: bar->showHits(...)
//   connect(bar, &PickBar::accepted, ...);             // Accept or Enter; the bar hides
//
// Esc in the bar cancels, before the window's Esc (stop the capture) sees it.

#include <QFrame>

class QLabel;
class QLineEdit;

namespace harvexa {

class PickBar : public QFrame
{
    Q_OBJECT

public:
    explicit PickBar(QWidget *parent = nullptr);

    // Shows the bar with `caption` before the proposed `text`, focused.
    void propose(const QString &caption, const QString &text);
    // What the text finds on the page, beside it.
    void showHits(const QString &hits);
    QString text() const;
    // Hides the bar; nothing is accepted.
    void cancel();

Q_SIGNALS:
    void textChanged(const QString &text);
    void accepted(const QString &text);
    void cancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void accept();

    QLabel *m_caption = nullptr;
    QLineEdit *m_text = nullptr;
    QLabel *m_hits = nullptr;
};

} // namespace harvexa
