/*
 * Paints a checkable button as a rounded track with a white knob, at the right when on and at the
 * left when off. The caption is drawn in the track's free part, and the button's text follows the
 * state for accessibility.
 */
#include "app/onoffswitch.h"

#include <QPainter>
#include <QPainterPath>

namespace harvexa {

using namespace Qt::StringLiterals;

OnOffSwitch::OnOffSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // The accessible text follows the state, as the caption does.
    auto caption = [this](bool on) { setText(on ? u"On"_s : u"Off"_s); };
    connect(this, &QAbstractButton::toggled, this, caption);
    // Sets the caption for the starting state, for which toggled is not emitted.
    caption(isChecked());
}

QSize OnOffSwitch::sizeHint() const
{
    return {80, 33};
}

void OnOffSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // The track leaves 2 pixels at the sides and 4 at top and bottom. At the 80 by 33 size hint it
    // is 76 by 25, with half-circle ends of radius 12.5.
    const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
    const qreal radius = track.height() / 2;

    QColor fill = on ? QColor(0x3c, 0xb3, 0x71) : QColor(0xb8, 0xbf, 0xc9);
    // A disabled switch is drawn lighter; the border is always a darker shade of the fill.
    if (!isEnabled())
        fill = fill.lighter(130);
    p.setPen(QPen(fill.darker(125), 1));
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);

    // The knob is inset 2 pixels within the track, so a track 25 high gives a knob 21 across.
    const qreal knobSize = track.height() - 4;
    const QRectF knob(on ? track.right() - knobSize - 2 : track.left() + 2, track.top() + 2, knobSize, knobSize);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);

    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The caption takes the side of the track away from the knob: left of it when on, right of it
    // when off.
    const QRectF label = on ? QRectF(track.left(), track.top(), knob.left() - track.left(), track.height())
                            : QRectF(knob.right(), track.top(), track.right() - knob.right(), track.height());
    p.drawText(label, Qt::AlignCenter, on ? u"On"_s : u"Off"_s);

    // Focus is drawn as a dotted outline one pixel outside the track.
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

} // namespace harvexa
