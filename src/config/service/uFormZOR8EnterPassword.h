#pragma once
// "Password Validate": asks for the meter's access password before calibration opens. The typed
// text, as typed, must be the meter's password; the check compares salted digests in constant
// time and writes neither the text nor any digest anywhere. The dialog closes either way; the
// caller opens calibration only when gSystemRunData.PasswordOK was set.

#include "uMeterDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TFormZOR8EnterPassword : public TMeterDialog {
    Q_OBJECT
public:
    // Takes the digest of the meter's password from AMeterControl.
    TFormZOR8EnterPassword(QWidget* AParent, const TMeterControl& AMeterControl,
                           TReplyChannel* AChannel = nullptr);

    // Checks the typed text; sets gSystemRunData.PasswordOK when it is the password, then closes
    // (Accepted when it was, Rejected otherwise).
    void OnBtnOKClick();

    QLineEdit* EditPassword() const { return FEditPassword; }
    QPushButton* BtnOK() const { return FBtnOK; }
    QPushButton* BtnCancel() const { return FBtnCancel; }

private:
    QLabel* FLabelEnterKey = nullptr;
    QLineEdit* FEditPassword = nullptr;
    QPushButton* FBtnOK = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QString FPassword;  // the digest of the salted meter password
};
