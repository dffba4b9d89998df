#pragma once
// "Modify Key": changes the access password a meter keeps for its calibration. The old password
// must be right and the new one typed twice alike, not empty, without a blank at either end (the
// check before calibration takes it as typed) and at most 19 bytes in the meter's text codec;
// then it goes to the meter (0x2B, with its time-out and resends), and the meter's
// acknowledgement closes the dialog. When the change failed in a way that leaves open whether the
// meter took it (a refusal of a repeat, no answer), the dialog reads the meter's identity, which
// holds the password, and goes by what the meter holds. The new password is never written to a
// line or a file.

#include "uMeterDialog.h"
#include "uOneRequestChain.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TFormZOR8ModifyPassword : public TMeterDialog {
    Q_OBJECT
public:
    // The message boxes of the dialog.
    enum TMessage {
        mOldWrong,
        mNewDiffers,
        mNewEmpty,
        mNewNotEncodable,
        mNewTooLong,
        mNewBlankAtEdge
    };
    static QString fMessageText(TMessage AMessage, int ALanguage);

    TFormZOR8ModifyPassword(QWidget* AParent, const TMeterControl& AMeterControl,
                            TReplyChannel* AChannel = nullptr);

    // Checks the three entries and sends the new password; the dialog stays open until the meter
    // has acknowledged it, or holds it when asked. After that, MeterControl() holds the new
    // password. MeterControl() holds the identity the meter sent when it was asked, whatever the
    // dialog ends with.
    void OnBtnOKClick();

    QLineEdit* EditOldPwd() const { return FEditOldPwd; }
    QLineEdit* EditNewPwd() const { return FEditNewPwd; }
    QLineEdit* EditNewPwd2() const { return FEditNewPwd2; }
    QPushButton* BtnOK() const { return FBtnOK; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    TOneRequestChain* Chain() const { return FChain; }
    // The dialog ended without knowing whether the meter took the password it sent (closed while
    // it was on its way, or the meter did not answer the question either): the meter is to be
    // asked by whoever opened it.
    bool IsLeftNotKnown() const { return FLeftNotKnown; }

private:
    QLineEdit* pAddEdit(class QGridLayout* AGrid, int ARow, const QString& ACaption,
                        const char* AName);
    void pRefuse(TMessage AMessage);
    void pOnChainEnded(TChainState AState, const QString& AText);
    // The change may have been taken: reads the identity block, which holds the password.
    void pAskMeter(const QString& AWhyNotKnown);
    void pOnAskEnded(TChainState AState);

    QLineEdit* FEditOldPwd = nullptr;
    QLineEdit* FEditNewPwd = nullptr;
    QLineEdit* FEditNewPwd2 = nullptr;
    QPushButton* FBtnOK = nullptr;
    QPushButton* FBtnCancel = nullptr;
    TOneRequestChain* FChain = nullptr;
    QString FPassword;    // the digest of the salted current password
    QByteArray FSending;  // the new password while it is on its way
    QString FNotKnown;    // why the outcome of the change is not known, while the meter is asked
    bool FLeftNotKnown = false;
};
