/*
 * Builds the Preferences form from a Preferences copy and reads the edited values back in
 * preferences(); nothing is stored here. The phone region field takes at most two letters, and
 * every change of it runs checkRegion, which shows a hint and disables OK unless acceptable()
 * holds. The constructor runs checkRegion once, so a stored region the phone data does not know
 * opens with OK already off.
 */
#include "app/preferencesdialog.h"

#include "values/phonenumbers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace harvexa {

using namespace Qt::StringLiterals;

PreferencesDialog::PreferencesDialog(const Preferences &preferences, QWidget *parent) : QDialog(parent)
{
    setObjectName(u"PreferencesDialog"_s);
    setWindowTitle(u"Preferences"_s);

    m_quickCapture = new QCheckBox(u"&Quick capture"_s);
    m_quickCapture->setObjectName(u"chkQuickCapture"_s);
    m_quickCapture->setChecked(preferences.quickCapture);
    m_quickCapture->setToolTip(u"Capture without holding for the scrolling captions in the title bar. "
                               u"The short pause after each page turn stays."_s);

    m_phoneRegion = new QLineEdit(preferences.phoneRegion);
    m_phoneRegion->setObjectName(u"edPhoneRegion"_s);
    m_phoneRegion->setMaxLength(2);
    // The validator allows zero, one or two letters in either case; acceptable() passes the text
    // as typed, without upper-casing, so a one-letter or lower-case entry is judged by
    // isKnownRegion.
    m_phoneRegion->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[A-Za-z]{0,2}"_s), m_phoneRegion));
    m_phoneRegion->setPlaceholderText(u"off"_s);
    m_phoneRegion->setToolTip(u"A two-letter country code (US, DE, GB, FR): phone numbers of the template's phone "
                              u"fields are written in the international form, +15551234567. Empty: as found."_s);
    m_regionHint = new QLabel;
    m_regionHint->setObjectName(u"lblPhoneRegionHint"_s);

    m_pageTimeout = new QSpinBox;
    m_pageTimeout->setObjectName(u"sePageTimeout"_s);
    // setRange comes before setValue: a value set first would be clamped to the spin box's default
    // range of 0 to 99.
    m_pageTimeout->setRange(Preferences::MinPageTimeoutSeconds, Preferences::MaxPageTimeoutSeconds);
    m_pageTimeout->setSuffix(u" s"_s);
    m_pageTimeout->setValue(preferences.pageTimeoutSeconds);
    m_pageTimeout->setToolTip(u"A page that does not finish loading within this time ends the wait for it, "
                              u"and the capture says so."_s);

    auto *form = new QFormLayout;
    form->addRow(m_quickCapture);
    auto *region = new QHBoxLayout;
    region->addWidget(m_phoneRegion);
    region->addWidget(m_regionHint, 1);
    // A row of a layout gets no buddy of itself: the label's access key needs one.
    auto *regionLabel = new QLabel(u"&Phone region:"_s);
    regionLabel->setObjectName(u"lblPhoneRegion"_s);
    regionLabel->setBuddy(m_phoneRegion);
    form->addRow(regionLabel, region);
    form->addRow(u"Page &timeout:"_s, m_pageTimeout);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    // checkRegion touches m_buttons and m_regionHint, so the connection and the first call must
    // follow their creation.
    connect(m_phoneRegion, &QLineEdit::textChanged, this, &PreferencesDialog::checkRegion);
    checkRegion();
}

Preferences PreferencesDialog::preferences() const
{
    Preferences out;
    out.quickCapture = m_quickCapture->isChecked();
    // The region is stored trimmed and upper-cased, so "de" typed is saved as "DE".
    out.phoneRegion = m_phoneRegion->text().trimmed().toUpper();
    out.pageTimeoutSeconds = m_pageTimeout->value();
    return out;
}

bool PreferencesDialog::acceptable() const
{
    const QString region = m_phoneRegion->text().trimmed();
    // An empty region means off and is always acceptable.
    return region.isEmpty() || PhoneNormalizer::isKnownRegion(region);
}

void PreferencesDialog::checkRegion()
{
    const bool ok = acceptable();
    m_regionHint->setText(ok ? QString() : u"Unknown region code"_s);
    // Only OK follows the check; Cancel stays enabled.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(ok);
}

} // namespace harvexa
