/*
 * Returns the main window's Qt style sheet as one raw string literal, built anew on each call.
 * Most rules pick widgets by object name (AdvPanel1, PnlSave, pnAddress, lv, lblAutoMode,
 * noticeBar, noticeText), so a widget keeps its look here only while it keeps that name. The plain
 * QTabBar, QStatusBar and QProgressBar rules reach every such widget under the widget the sheet is
 * set on.
 */
#include "app/windowstyle.h"

namespace harvexa {

using namespace Qt::StringLiterals;

QString WindowStyleSheet()
{
    // Between rules of equal weight the later one wins, so AdvPanel1's :disabled rule, placed
    // after :hover and :pressed, overrides them. The pane's top of -1px moves it up one pixel
    // under the tabs' lower edge. popupMode="1" is QToolButton::MenuButtonPopup, and its 20px
    // right padding leaves room for the 16px menu-button.
    return uR"(
QTabWidget::pane { border: 1px solid #9db3d6; top: -1px; background: white; }
QTabBar::tab {
    width: 184px; height: 45px; padding: 0 8px; margin-right: 3px;
    border: 1px solid #9db3d6; border-bottom: none;
    border-top-left-radius: 6px; border-top-right-radius: 6px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7f9fd, stop:1 #dfe8f5);
    color: #1c3563;
}
QTabBar::tab:selected {
    font-weight: bold;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #edf3fc);
}
QTabBar::tab:!selected:hover { background: #fff4d6; }
QFrame#AdvPanel1 QToolButton, QFrame#PnlSave QToolButton, QFrame#pnAddress QToolButton {
    border: 1px solid #9db3d6; border-radius: 4px; padding: 2px 6px; color: #1c3563;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e3ecf8);
}
QFrame#AdvPanel1 QToolButton:hover, QFrame#PnlSave QToolButton:hover, QFrame#pnAddress QToolButton:hover {
    border-color: #e0a800;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fff8e1, stop:1 #ffe3a0);
}
QFrame#AdvPanel1 QToolButton:pressed, QFrame#PnlSave QToolButton:pressed, QFrame#pnAddress QToolButton:pressed {
    background: #ffd36b;
}
QFrame#AdvPanel1 QToolButton:disabled { color: #8a96a8; background: #eef1f5; border-color: #c5cfdd; }
QFrame#AdvPanel1 QToolButton:focus, QFrame#PnlSave QToolButton:focus, QFrame#pnAddress QToolButton:focus {
    border: 2px solid #1c64d8;
}
QFrame#PnlSave QToolButton[popupMode="1"] { padding-right: 20px; }
QFrame#PnlSave QToolButton::menu-button {
    width: 16px; border-left: 1px solid #9db3d6;
    border-top-right-radius: 4px; border-bottom-right-radius: 4px;
}
QFrame#pnAddress { background: #eef3fb; border-bottom: 1px solid #c5d3ea; }
QTreeView#lv { border: 2px solid #c5d3ea; }
QTreeView#lv:focus { border: 2px solid #1c64d8; }
QLabel#lblAutoMode { color: #1c3563; font-weight: bold; }
QFrame#noticeBar { background: #fff4d6; border-bottom: 1px solid #e0a800; }
QLabel#noticeText { color: #4a3500; }
QStatusBar QLabel { padding: 0 4px; }
QStatusBar::item { border-right: 1px solid #c0c8d4; }
QProgressBar { border: 1px solid #9db3d6; background: white; max-height: 12px; }
QProgressBar::chunk { background: #6699ff; }
)"_s;
}

} // namespace harvexa
