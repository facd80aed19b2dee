#pragma once
// A two-position switch captioned "On" and "Off": the auto-mode control of the
// browsing tab. It is a checkable button, so checked means on.

#include <QAbstractButton>

namespace harvexa {

class OnOffSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit OnOffSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace harvexa
