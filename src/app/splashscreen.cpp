/*
 * Builds a fixed-size splash window: a white boxed frame with the logo on the left and, on the
 * right, the title above a word-wrapped message. showFor creates one parented to owner, fills in
 * the message, appends the program version to the title, centres it on a screen and shows it. The
 * caller gets the widget back and decides when it goes away.
 */
#include "app/splashscreen.h"

#include "app/appinfo.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

namespace harvexa {

using namespace Qt::StringLiterals;

TfrmSplashScreen::TfrmSplashScreen(QWidget *owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_titleLabel(new QLabel(u"Harvexa [QXT]"_s))
    , m_messagesLabel(new QLabel(u"Initializing..."_s))
{
    setObjectName(u"frmSplashScreen"_s);
    setWindowTitle(u"QSP-SplashScreen"_s);
    // Showing the splash does not take focus away from the window the user is in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(444, 169);

    auto *frame = new QFrame(this);
    frame->setObjectName(u"Shape1"_s);
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(3);
    frame->setStyleSheet(u"#Shape1 { background: white; border: 3px solid #123f8c; }"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    auto *logo = new QLabel;
    logo->setObjectName(u"imgLogo"_s);
    logo->setPixmap(QPixmap(u":/images/logo.png"_s));
    logo->setFixedSize(207, 167);
    logo->setAlignment(Qt::AlignCenter);

    m_titleLabel->setObjectName(u"lblTitle"_s);
    QFont titleFont(u"Tahoma"_s);
    titleFont.setPixelSize(19);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setStyleSheet(u"color: #123f8c;"_s);

    m_messagesLabel->setObjectName(u"lblMessages"_s);
    m_messagesLabel->setWordWrap(true);
    // The fixed size keeps a long message wrapping inside the right-hand column instead of growing
    // the window.
    m_messagesLabel->setFixedSize(204, 102);
    m_messagesLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 16, 6, 8);
    texts->addWidget(m_titleLabel);
    texts->addSpacing(8);
    texts->addWidget(m_messagesLabel);
    texts->addStretch();

    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(1, 1, 1, 1);
    row->addWidget(logo);
    row->addLayout(texts);
}

TfrmSplashScreen *TfrmSplashScreen::showFor(QWidget *owner, const QString &message)
{
    auto *splash = new TfrmSplashScreen(owner);
    splash->m_messagesLabel->setText(message);
    // Each call starts from the constructor's title, so the version is appended exactly once per
    // splash.
    splash->m_titleLabel->setText(splash->m_titleLabel->text() + u' ' + ProgramVersion);
    splash->centre();
    splash->show();
    return splash;
}

void TfrmSplashScreen::centre()
{
    // Without an owner the primary screen is used; if there is no screen at all, the splash is not
    // moved.
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The available geometry leaves out taskbars and docks, and rect() is already right because
    // the size was fixed in the constructor.
    move(area.center() - rect().center());
}

} // namespace harvexa
