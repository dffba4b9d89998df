#pragma once
// The calibration page: calibrates the measuring ranges of a ZOR-8 meter channel by channel (zero,
// positive and negative steps), makes the meter take over its new parameters, stores the meter's
// calibration block in a ".cld" file and writes a stored ".cld" or ".dld" file back. Each command
// is one request with its time-out, resends and clear end (uOneRequestChain); one runs at a time.
// The hosting dialog feeds the chain with its meter's frames and cancels it when it closes. A
// stored block never replaces an earlier file. When it is not known whether the meter took a
// block, the page reads the meter's block and says what it holds; a step or the parameter init,
// which the meter cannot be asked about, is to be done again.

#include <QWidget>
#include <functional>

#include "uBaseDef.h"
#include "uDBTableBaseDef.h"
#include "uMeterControl.h"
#include "uOneRequestChain.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class TFrameZOR8Calibration : public QWidget {
    Q_OBJECT
public:
    // The kinds of a calibration step, as the meter numbers them.
    enum TStepKind : uint8_t { skPositive = 0, skNegative = 1, skZero = 2 };
    // What the chain is doing (TOneRequestChain::Op).
    enum TOp { opStep = 1, opParamInit, opReadBlock, opWriteBlock, opAskBlock, opAskIdentity };

    explicit TFrameZOR8Calibration(QWidget* AParent = nullptr);

    TShowMsgEvent FOnShowDebugMsg;
    // Texts for the main window's prompt line.
    std::function<void(const QString&)> FShowPromptEvent;
    // The dialog's status line.
    std::function<void(const QString& AText, bool AIsError)> FOnStatus;
    // Opens the password change (the hosting dialog does).
    std::function<void()> FOnNewPassword;
    // Time for the answer to a calibration step: the meter measures before it answers.
    int FStepTimeoutMs = 10000;

    void pInit();
    void pSetMeterControl(const TMeterControl& AMeterControl);
    const TMeterControl& MeterControl() const { return FMeterControl; }
    // The meter took a new access password.
    void pSetMeterPassword(const char (&APassword)[20]);
    // The password change ended without knowing what the meter holds: reads its identity, which
    // holds the password, into the page's copy and says what it found.
    void pAskIdentity();

    void OnBtnZeroClick();
    void OnBtnNagativeClick();
    void OnBtnPositiveClick();
    void OnBtnInitParamClick();
    void OnBtnStoreCalClick();
    void OnBtnRestoreDefaultClick();
    void OnBtnNewPasswordClick();

    TOneRequestChain* Chain() const { return FChain; }
    QComboBox* ChannelList() const { return cbbSelectChannel; }
    QComboBox* RangeList() const { return cbbSelect; }
    QPushButton* BtnZero() const { return FBtnZero; }
    QPushButton* BtnNagative() const { return FBtnNagative; }
    QPushButton* BtnPositive() const { return FBtnPositive; }
    QPushButton* BtnInitParam() const { return FBtnInitParam; }
    QPushButton* BtnStoreCal() const { return FBtnStoreCal; }
    QPushButton* BtnRestoreDefault() const { return FBtnRestoreDefault; }
    QPushButton* BtnNewPassword() const { return FBtnNewPassword; }
    // The file the last store wrote (empty before).
    const QString& StoredFile() const { return FStoredFile; }

private:
    void pBuild();
    void pSetCaptions();
    void pLoadRanges();
    void pStep(TStepKind AKind);
    void pUpdateButtons();
    void pOnChainEnded(TChainState AState, const QString& AText);
    void pOnFailed(const QString& AText);
    // The block write may have been taken: reads the meter's block to compare.
    void pAskBlock(const QString& AWhyNotKnown);
    void pOnAskEnded(TChainState AState);
    void pOnIdentityRead(TChainState AState);
    void pStoreBlock();
    void pDebug(TColor AColor, const QString& AText, const QString& ATag = QString());
    void pPrompt(const QString& AText);
    void pStatus(const QString& AText, bool AIsError);

    QGroupBox* gbSelect = nullptr;
    QGroupBox* gbCalibrationOperate = nullptr;
    QLabel* FLabelSelectChannel = nullptr;
    QLabel* FLabelSelected = nullptr;
    QComboBox* cbbSelectChannel = nullptr;
    QComboBox* cbbSelect = nullptr;
    QPushButton* FBtnNagative = nullptr;
    QPushButton* FBtnZero = nullptr;
    QPushButton* FBtnPositive = nullptr;
    QPushButton* FBtnInitParam = nullptr;
    QPushButton* FBtnStoreCal = nullptr;
    QPushButton* FBtnRestoreDefault = nullptr;
    QPushButton* FBtnNewPassword = nullptr;

    TOneRequestChain* FChain = nullptr;
    TMeterControl FMeterControl;
    bool FHasFactoryData = false;
    TArrayDict FDictDoubleRange;
    QString FStoredFile;
    QByteArray FWriting;  // the block of the last write to the meter
    QString FNotKnown;    // why its outcome is not known, while the meter is asked
};
