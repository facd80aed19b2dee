#pragma once
// The Preferences dialog (File > Preferences...): quick capture, the phone
// region and the page timeout. It shows a copy of the preferences and gives
// back the edited one; the window stores and applies it. OK stays disabled
// while the phone region is not one the phone-number data knows.

#include "app/windowsettings.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace harvexa {

class PreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PreferencesDialog(const Preferences &preferences, QWidget *parent = nullptr);

    Preferences preferences() const;
    // Whether OK may be pressed: the phone region is empty or known.
    bool acceptable() const;

private:
    void checkRegion();

    QCheckBox *m_quickCapture = nullptr;
    QLineEdit *m_phoneRegion = nullptr;
    QLabel *m_regionHint = nullptr;
    QSpinBox *m_pageTimeout = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace harvexa
