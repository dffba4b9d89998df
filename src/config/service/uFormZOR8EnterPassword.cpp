/*
 * Builds the access-password prompt and checks the typed text against the digest taken from the
 * meter control at construction. The result leaves the dialog only through
 * gSystemRunData.PasswordOK and the dialog's result code, and OnBtnOKClick sets both before it
 * closes.
 */
#include "uFormZOR8EnterPassword.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "uAppDataDef.h"
#include "uMD5.h"
#include "uPublic.h"

TFormZOR8EnterPassword::TFormZOR8EnterPassword(QWidget* AParent, const TMeterControl& AMeterControl,
                                               TReplyChannel* AChannel)
    : TMeterDialog(AParent, AMeterControl, AChannel),
      FPassword(fMeterPasswordDigest(AMeterControl)) {
    setObjectName(QStringLiteral("FormZOR8EnterPassword"));
    FTag = QStringLiteral("FormZOR8EnterPassword");
    // Cleared before anything can be typed, so a flag left by an earlier prompt cannot open
    // calibration after a cancel or a close.
    gSystemRunData.PasswordOK = false;
    const TComponentTitleName& t = gComponentTitleName;
    setWindowTitle(t.KeyFormTitle);

    auto* root = new QVBoxLayout(this);
    FLabelEnterKey = new QLabel(t.KeyFormPromptTitle, this);
    FEditPassword = new QLineEdit(this);
    FEditPassword->setObjectName(QStringLiteral("EditPassword"));
    FEditPassword->setEchoMode(QLineEdit::Password);
    // A password the change dialog accepts is at most 19 bytes, so it has at most 19 characters
    // and always fits here.
    FEditPassword->setMaxLength(19);
    FEditPassword->setAccessibleName(t.KeyFormPromptTitle);
    FLabelEnterKey->setBuddy(FEditPassword);
    root->addWidget(FLabelEnterKey);
    root->addWidget(FEditPassword);
    root->addWidget(StatusLabel());

    root->addLayout(fOkCancelRow(FBtnOK, FBtnCancel));
    connect(FBtnOK, &QPushButton::clicked, this, &TFormZOR8EnterPassword::OnBtnOKClick);
    setMinimumWidth(320);
}

void TFormZOR8EnterPassword::OnBtnOKClick() {
    const bool ok = fPasswordMatches(FEditPassword->text(), FPassword);
    // The typed text does not stay in the window once it was checked.
    FEditPassword->clear();
    gSystemRunData.PasswordOK = ok;
    if (!ok)
        pShowDebugMsg(clr::Maroon, FTag, QStringLiteral("The access password was not accepted."));
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}
