/*
 * Calibration page for one ZOR8 meter. It lets the user pick a channel and a range, send a
 * negative, zero or positive calibration step, run the parameter init, read the calibration block
 * into a file, write a file's block back to the meter, or hand off to the new-password action.
 * Every exchange runs through the one TOneRequestChain. Each click starts at most one run and does
 * nothing while a run is in flight. pOnChainEnded then acts on the chain's Op and re-enables the
 * controls. pSetMeterControl must come before the steps can open, since channels and ranges are
 * filled from the meter's factory data; texts follow gSystemRunData.LanguageID.
 */
#include "uFrameZOR8Calibration.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "uAppDataDef.h"
#include "uBlockReadBack.h"
#include "uCalibrationFile.h"
#include "uCommonFunc.h"
#include "uDictBLL.h"
#include "uFrameZOR8CalibrationText.h"
#include "uMeterText.h"
#include "uPrompter.h"
#include "uProtocolDef.h"
#include "uPublic.h"

namespace {

// Default tag for debug lines: pDebug uses it whenever no tag is given.
const QString kTagReply = QStringLiteral("FrameCalibration.OnFormCmdHandleEvent");
// Tag for the debug lines written while a calibration file is chosen and read for the restore.
const QString kTagLoad = QStringLiteral("FormCalibration.BtnRestoreDefaultClick");
// MeterModel value that pSetMeterControl takes to mean the meter holds no factory data, which
// keeps the step buttons closed.
constexpr uint8_t kNoFactoryData = 255;

// LanguageID 2 gives English and 3 gives French; any other value, 1 included, gives Chinese. ANo
// is shown as given, so callers pass the 1-based number.
QString ChannelName(int ANo) {
    switch (gSystemRunData.LanguageID) {
        case 2:
            return QStringLiteral("Channel %1").arg(ANo);
        case 3:
            return QStringLiteral("Canal %1").arg(ANo);
        default:
            return QStringLiteral("通道 %1").arg(ANo);
    }
}

}  // namespace

namespace calpage {

// Gives an empty text for any language outside 1..3. Callers treat empty as "nothing to show":
// pPrompt skips it, pOnChainEnded falls back to the chain's own text, and pStoreBlock opens no
// message box.
QString PromptText(TPrompt AWhat, const QString& AName) {
    const int language = gSystemRunData.LanguageID;
    if (language < 1 || language > 3) return QString();
    const int k = language - 1;  // 0 Chinese, 1 English, 2 French
    switch (AWhat) {
        // The name sits between head and tail. For example, English with "C:\cal\a.cld" gives
        // "Write calibration file [C:\cal\a.cld] OK.".
        case TPrompt::Stored: {
            static const char* const head[] = {"写入校准数据文件[", "Write calibration file [",
                                               "L'écriture d'un fichier de données d'étalonnage ["};
            static const char* const tail[] = {"]成功.", "] OK.", "] avec succès."};
            return QString::fromUtf8(head[k]) + AName + QString::fromUtf8(tail[k]);
        }
        case TPrompt::Written: {
            static const char* const t[] = {"写入校准数据到热流计成功.",
                                            "Write calibration data to meter OK.",
                                            "Le succès de l'écriture de données d'étalonnage."};
            return QString::fromUtf8(t[k]);
        }
        case TPrompt::ParamInit: {
            static const char* const t[] = {"参数初始化...成功.", "ZOR parameter Init OK.",
                                            "Les paramètres d'initialisation...De succès"};
            return QString::fromUtf8(t[k]);
        }
        case TPrompt::Step: {
            static const char* const t[] = {"设置ZOR8校准数据...成功.", "Set Calibration Data OK.",
                                            "Ensemble de données d'étalonnage."};
            return QString::fromUtf8(t[k]);
        }
    }
    // Reached only for an AWhat that none of the cases above handle.
    return QString();
}

// Fills only the data type, command, prompt and description. Payload, time-out and reply matching
// keep their defaults unless the caller sets them afterwards.
TChainRequest Request(uint8_t ADataType, uint8_t ACmd, const QString& APrompt,
                      const QString& AWhat) {
    TChainRequest r;
    r.DataType = ADataType;
    r.CmdChar = ACmd;
    r.Prompt = APrompt;
    r.What = AWhat;
    return r;
}

}  // namespace calpage

using namespace calpage;

TFrameZOR8Calibration::TFrameZOR8Calibration(QWidget* AParent)
    : QWidget(AParent), FChain(new TOneRequestChain(this)) {
    setObjectName(QStringLiteral("FrameZOR8Calibration"));
    // A step, the block and the parameter init are answered by bare acknowledgements: a late one
    // must not be taken for the next command. A repeat does what the first sending did, so the
    // chain drains before it (see uRequestChain.h) rather than ending the run.
    FChain->FCountsEveryAnswer = true;
    // The widgets must exist before any chain result can reach pOnChainEnded, which calls
    // pUpdateButtons on them.
    pBuild();
    connect(FChain, &TRequestChain::Finished, this, &TFrameZOR8Calibration::pOnChainEnded);
}

// Only creates the widgets and wires the buttons. Their texts come later from pSetCaptions, which
// pInit calls.
void TFrameZOR8Calibration::pBuild() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    gbSelect = new QGroupBox(this);
    gbSelect->setObjectName(QStringLiteral("gbCalibrationSelect"));
    auto* grid = new QGridLayout(gbSelect);
    FLabelSelectChannel = new QLabel(gbSelect);
    cbbSelectChannel = new QComboBox(gbSelect);
    cbbSelectChannel->setObjectName(QStringLiteral("cbbSelectChannel"));
    // The label's mnemonic moves focus to the channel box.
    FLabelSelectChannel->setBuddy(cbbSelectChannel);
    FLabelSelected = new QLabel(gbSelect);
    cbbSelect = new QComboBox(gbSelect);
    cbbSelect->setObjectName(QStringLiteral("cbbSelect"));
    // Keeps room for about 16 characters, because range items read "Name~Name2".
    cbbSelect->setMinimumContentsLength(16);
    FLabelSelected->setBuddy(cbbSelect);
    grid->addWidget(FLabelSelectChannel, 0, 0);
    grid->addWidget(cbbSelectChannel, 0, 1);
    grid->addWidget(FLabelSelected, 1, 0);
    grid->addWidget(cbbSelect, 1, 1);
    grid->setColumnStretch(1, 1);
    root->addWidget(gbSelect);

    gbCalibrationOperate = new QGroupBox(this);
    gbCalibrationOperate->setObjectName(QStringLiteral("gbCalibrationOperate"));
    auto* ops = new QGridLayout(gbCalibrationOperate);
    // Buttons are created with the frame as parent, and the layouts place them. With auto-default
    // off, a focused button does not become the default button that Enter presses.
    auto makeButton = [this](const char* AName) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(AName));
        b->setAutoDefault(false);
        return b;
    };
    FBtnNagative = makeButton("BtnNagative");
    FBtnZero = makeButton("BtnZero");
    FBtnPositive = makeButton("BtnPositive");
    FBtnInitParam = makeButton("BtnInitParam");
    ops->addWidget(FBtnNagative, 0, 0);
    ops->addWidget(FBtnZero, 0, 1);
    ops->addWidget(FBtnPositive, 0, 2);
    ops->addWidget(FBtnInitParam, 1, 0, 1, 3);
    root->addWidget(gbCalibrationOperate);

    // The file and password buttons sit in a plain row below the two group boxes.
    auto* files = new QHBoxLayout;
    FBtnNewPassword = makeButton("BtnNewPassword");
    FBtnStoreCal = makeButton("BtnStoreCal");
    FBtnRestoreDefault = makeButton("BtnRestoreDefault");
    files->addWidget(FBtnNewPassword);
    files->addWidget(FBtnStoreCal);
    files->addWidget(FBtnRestoreDefault);
    root->addLayout(files);

    connect(FBtnNagative, &QPushButton::clicked, this, &TFrameZOR8Calibration::OnBtnNagativeClick);
    connect(FBtnZero, &QPushButton::clicked, this, &TFrameZOR8Calibration::OnBtnZeroClick);
    connect(FBtnPositive, &QPushButton::clicked, this, &TFrameZOR8Calibration::OnBtnPositiveClick);
    connect(FBtnInitParam, &QPushButton::clicked, this,
            &TFrameZOR8Calibration::OnBtnInitParamClick);
    connect(FBtnStoreCal, &QPushButton::clicked, this, &TFrameZOR8Calibration::OnBtnStoreCalClick);
    connect(FBtnRestoreDefault, &QPushButton::clicked, this,
            &TFrameZOR8Calibration::OnBtnRestoreDefaultClick);
    connect(FBtnNewPassword, &QPushButton::clicked, this,
            &TFrameZOR8Calibration::OnBtnNewPasswordClick);
}

// All texts come from gComponentTitleName. The combo boxes get the label texts as accessible
// names, the range label's trimmed of surrounding spaces.
void TFrameZOR8Calibration::pSetCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    gbSelect->setTitle(t.CalFormCalibrationSelected);
    gbCalibrationOperate->setTitle(t.CalFormgbCalibrationOperate);
    FLabelSelectChannel->setText(t.CalFormSelectChannel);
    cbbSelectChannel->setAccessibleName(t.CalFormSelectChannel);
    FLabelSelected->setText(t.CalFormLabelSelected);
    cbbSelect->setAccessibleName(t.CalFormLabelSelected.trimmed());
    FBtnNagative->setText(t.CalFormBtnNagative);
    FBtnZero->setText(t.CalFormBtnZero);
    FBtnPositive->setText(t.CalFormBtnPositive);
    FBtnInitParam->setText(t.CalFormBtnInitialize);
    FBtnStoreCal->setText(t.CalFormBtnStoreCal);
    FBtnRestoreDefault->setText(t.CalFormBtnRestoreDefault);
    FBtnNewPassword->setText(t.CalFormBtnNewPassword);
}

// Reloads the range dictionary. Without gDictBLL it stays empty, and pLoadRanges later offers no
// range at all. The frame returns to the state of having no meter data, so the steps stay closed
// until pSetMeterControl.
void TFrameZOR8Calibration::pInit() {
    FDictDoubleRange.clear();
    if (gDictBLL)
        gDictBLL->fGetDictDataByProgPID(FDictDoubleRange, QStringLiteral("HotFlowDoubleRange"));
    pSetCaptions();
    {
        // The blocker keeps the clearing from emitting the channel box's change signals to any
        // connected handler.
        const QSignalBlocker block(cbbSelectChannel);
        cbbSelectChannel->clear();
    }
    cbbSelect->clear();
    FHasFactoryData = false;
    pUpdateButtons();
}

// Works on its own copy of the meter control. The channel count is the smaller of ChannelNumber
// and the factory array's size. For example, ChannelNumber 8 with 4 array entries gives the items
// for channels 1 to 4.
void TFrameZOR8Calibration::pSetMeterControl(const TMeterControl& AMeterControl) {
    FMeterControl = AMeterControl;
    FHasFactoryData = FMeterControl.ZOR8FactoryData.MeterModel != kNoFactoryData;
    {
        const QSignalBlocker block(cbbSelectChannel);
        cbbSelectChannel->clear();
    }
    cbbSelect->clear();
    if (FHasFactoryData) {
        const int channels = std::min<int>(FMeterControl.MeterOriginalInfo.ChannelNumber,
                                           int(FMeterControl.ZOR8ArrayChannelFactoryData.size()));
        {
            // Items are added with signals blocked, so nothing reacts to the channel box while it
            // is half filled.
            const QSignalBlocker block(cbbSelectChannel);
            for (int n = 1; n <= channels; ++n) cbbSelectChannel->addItem(ChannelName(n));
        }
        // Ranges are loaded by a direct call rather than through a selection signal. With no
        // channel the range box stays empty and pUpdateButtons keeps the steps closed.
        if (channels > 0) {
            cbbSelectChannel->setCurrentIndex(0);
            pLoadRanges();
        }
    }
    pUpdateButtons();
}

// The ranges are the meter's, the same for every channel: choosing another channel only changes
// the channel the steps are for.
void TFrameZOR8Calibration::pLoadRanges() {
    const TZOR8FactoryData& factory = FMeterControl.ZOR8FactoryData;
    cbbSelect->clear();
    // The meter's ranges, in the dictionary's order; its count is clamped to the codes it holds.
    const int count = std::min<int>(factory.RangeNumber, int(sizeof factory.RangeSet));
    const QByteArray codes(reinterpret_cast<const char*>(factory.RangeSet), count);
    for (const TBDict& row : FDictDoubleRange) {
        // Dictionary rows with code 0 are never offered. Each item keeps its code as item data,
        // and pStep sends it as the range byte.
        if (row.ValueChar == 0 || !codes.contains(char(row.ValueChar))) continue;
        cbbSelect->addItem(row.Name + QLatin1Char('~') + row.Name2, int(row.ValueChar));
    }
    if (cbbSelect->count() > 0) cbbSelect->setCurrentIndex(0);
}

// Copies all 20 bytes into the frame's own copy of the meter control only.
void TFrameZOR8Calibration::pSetMeterPassword(const char (&APassword)[20]) {
    std::memcpy(FMeterControl.MeterOriginalInfo.MeterPassword, APassword, sizeof APassword);
}

// Every control closes while a run is in flight. The steps also need factory data and a non-empty
// channel box and range box. Init, store, restore and password need only that no run is going.
void TFrameZOR8Calibration::pUpdateButtons() {
    const bool idle = !FChain->IsRunning();
    const bool canStep =
        idle && FHasFactoryData && cbbSelectChannel->count() > 0 && cbbSelect->count() > 0;
    FBtnNagative->setEnabled(canStep);
    FBtnZero->setEnabled(canStep);
    FBtnPositive->setEnabled(canStep);
    cbbSelectChannel->setEnabled(idle && cbbSelectChannel->count() > 0);
    cbbSelect->setEnabled(idle && cbbSelect->count() > 0);
    FBtnInitParam->setEnabled(idle);
    FBtnStoreCal->setEnabled(idle);
    FBtnRestoreDefault->setEnabled(idle);
    FBtnNewPassword->setEnabled(idle);
}

// An empty ATag means the reply tag. Nothing is shown when no debug callback is set.
void TFrameZOR8Calibration::pDebug(TColor AColor, const QString& AText, const QString& ATag) {
    if (FOnShowDebugMsg) FOnShowDebugMsg(AColor, ATag.isEmpty() ? kTagReply : ATag, AText);
}

// Empty texts never reach the prompt line.
void TFrameZOR8Calibration::pPrompt(const QString& AText) {
    if (!AText.isEmpty() && FShowPromptEvent) FShowPromptEvent(AText);
}

void TFrameZOR8Calibration::pStatus(const QString& AText, bool AIsError) {
    if (FOnStatus) FOnStatus(AText, AIsError);
}

// ---------------------------------------------------------------------------------------------
// Steps and parameter init

void TFrameZOR8Calibration::OnBtnZeroClick() {
    pStep(skZero);
}

void TFrameZOR8Calibration::OnBtnNagativeClick() {
    pStep(skNegative);
}

void TFrameZOR8Calibration::OnBtnPositiveClick() {
    pStep(skPositive);
}

// Both indices are read before the running check. An index of -1 in either box means no step is
// sent and an error goes to the status line.
void TFrameZOR8Calibration::pStep(TStepKind AKind) {
    const int channel = cbbSelectChannel->currentIndex();
    const int range = cbbSelect->currentIndex();
    if (FChain->IsRunning()) return;
    if (channel < 0 || range < 0) {
        pStatus(fLangText(QStringLiteral("请先选择通道和量程;没有发送任何指令."),
                          QStringLiteral("Choose a channel and a range first; nothing was sent."),
                          QStringLiteral("Choisissez d'abord un canal et une gamme; rien n'a été "
                                         "envoyé.")),
                true);
        return;
    }
    // Indexed by AKind, so its order must match the TStepKind values. The same value goes out as
    // the third payload byte.
    static const char* const kind[] = {"正校准", "负校准", "零校准"};
    const QString rangeText = cbbSelect->itemText(range);
    TChainRequest r =
        Request(PACKET_WRITE, CALIBRATION_ZOR8_CHANNEL,
                QString::fromUtf8(kind[AKind]) + QStringLiteral("量程[") + rangeText +
                    QStringLiteral("]指令提交."),
                fLangText(QStringLiteral("校准步骤"), QStringLiteral("the calibration step"),
                          QStringLiteral("l'étape d'étalonnage")));
    // Payload is range code, 1-based channel, step kind. For example, channel index 2 with range
    // code 5 sends {5, 3, AKind}.
    r.Payload = QByteArray(3, '\0');
    r.Payload[0] = char(cbbSelect->itemData(range).toInt());
    r.Payload[1] = char(channel + 1);
    r.Payload[2] = char(AKind);
    // Steps use their own time-out, FStepTimeoutMs, instead of the request's default.
    r.TimeoutMs = FStepTimeoutMs;
    // Clears any earlier status before the run starts.
    pStatus(QString(), false);
    FChain->Start(opStep, r, QStringLiteral("设置ZOR8校准数据指令执行成功."));
    // Called after Start so the controls close while the step is running.
    pUpdateButtons();
}

// Sends the init with no payload. Its prompt reminds that the init is needed after calibration
// even when the sample rate did not change.
void TFrameZOR8Calibration::OnBtnInitParamClick() {
    if (FChain->IsRunning()) return;
    pStatus(QString(), false);
    FChain->Start(
        opParamInit,
        Request(PACKET_WRITE, PARAMETER_INIT,
                QStringLiteral("校准完成后即使采样速率没有变化也需要参数初始化"),
                fLangText(QStringLiteral("参数初始化"), QStringLiteral("the parameter init"),
                          QStringLiteral("l'initialisation des paramètres"))),
        QStringLiteral("参数初始化指令执行成功."));
    pUpdateButtons();
}

// ---------------------------------------------------------------------------------------------
// The calibration block and its files

void TFrameZOR8Calibration::OnBtnStoreCalClick() {
    if (FChain->IsRunning()) return;
    // The file is named by the serial number, so without one nothing is read from the meter at
    // all.
    if (MeterTextToString(FMeterControl.MeterOriginalInfo.MeterSN).trimmed().isEmpty()) {
        pStatus(fLangText(QStringLiteral("仪表没有可用作文件名的序列号;没有保存任何数据."),
                          QStringLiteral("The meter has no serial number to name the file by; "
                                         "nothing was stored."),
                          QStringLiteral("L'appareil n'a pas de numéro de série pour nommer le "
                                         "fichier; rien n'a été enregistré.")),
                true);
        return;
    }
    pStatus(QString(), false);
    // A read run. Its check returns an empty text for an answer whose length is a calibration
    // block size, and a reason otherwise. An empty block and a block too long to store get
    // different reasons.
    FChain->Start(
        opReadBlock,
        Request(PACKET_READ, CALIBRATION_DATA, QStringLiteral("获取校准数据指令提交."),
                fLangText(QStringLiteral("校准数据的读取"), QStringLiteral("the calibration data"),
                          QStringLiteral("la lecture des données d'étalonnage"))),
        QStringLiteral("获取校准数据指令执行成功."), [](const TCmdHandleData& AData) {
            const int length = int(AData.fBlockLength());
            if (fIsCalibrationBlockSize(length)) return QString();
            if (length == 0)
                return fLangText(QStringLiteral("仪表没有发送校准数据."),
                                 QStringLiteral("The meter sent no calibration data."),
                                 QStringLiteral("L'appareil n'a envoyé aucune donnée "
                                                "d'étalonnage."));
            return fLangText(QStringLiteral("读取校准数据[%1][%2]准备写入文件时失败."),
                             QStringLiteral("The calibration data read [%1][%2] cannot be "
                                            "written to a file: it is longer than a calibration "
                                            "block."),
                             QStringLiteral("Les données d'étalonnage lues [%1][%2] ne peuvent pas "
                                            "être écrites dans un fichier: elles sont plus longues "
                                            "qu'un bloc d'étalonnage."))
                .arg(length)
                .arg(CALIBRATION_DATA_MAX_LEN);
        });
    pUpdateButtons();
}

// Runs only after a read run ended Done, and writes the chain's answer. The file name comes from
// the serial number and today's date, in a folder under the current directory. A failure in either
// the folder or the file goes to the debug pane and to the status line, and nothing is remembered.
void TFrameZOR8Calibration::pStoreBlock() {
    const QString dirName = CalibrationDirName();
    const QString name = fCalibrationFileName(
        MeterTextToString(FMeterControl.MeterOriginalInfo.MeterSN), TCommonFunc::Now().date());
    const QString dir = QDir::current().filePath(dirName);
    QString error, reason, written;
    if (!ForceCurrentSubDir(dirName))
        error = fLangText(QStringLiteral("无法创建文件夹%1."),
                          QStringLiteral("The folder %1 cannot be made."),
                          QStringLiteral("Le dossier %1 ne peut pas être créé."))
                    .arg(QDir::toNativeSeparators(dir));
    else if (!fWriteNewCalibrationFile(dir, name, FChain->Answer(), written, reason))
        error = fLangText(QStringLiteral("无法写入校准数据文件%1:%2."),
                          QStringLiteral("The calibration file %1 cannot be written: %2."),
                          QStringLiteral("Le fichier d'étalonnage %1 ne peut pas être écrit: %2."))
                    .arg(name, reason);
    if (!error.isEmpty()) {
        pDebug(clr::Red, error);
        pStatus(error, true);
        return;
    }
    // written is the path the file was actually written to, and FStoredFile keeps it in native
    // separators.
    const QString path = QDir::toNativeSeparators(written);
    FStoredFile = path;
    pDebug(clr::Navy, QStringLiteral("写入校准数据文件[") + path + QStringLiteral("]成功."));
    const QString text = PromptText(TPrompt::Stored, path);
    pPrompt(text);
    pStatus(text, false);
    if (!text.isEmpty()) Prompter().Information(this, gComponentTitleName.CalFormBtnStoreCal, text);
}

// The folder is made before the dialog opens so the dialog can start inside it. Failing to make it
// stops the restore with an error box.
void TFrameZOR8Calibration::OnBtnRestoreDefaultClick() {
    if (FChain->IsRunning()) return;
    const QString dirName = CalibrationDirName();
    if (!ForceCurrentSubDir(dirName)) {
        Prompter().Error(this, window()->windowTitle(), QStringLiteral("Error On Creat Dir."));
        return;
    }
    const QString path = Prompter().OpenFile(
        this, gComponentTitleName.CalFormBtnRestoreDefault, QDir::current().filePath(dirName),
        QStringLiteral("cld files (*.cld)|*.cld|dld files (*.dld)|*.dld"));
    // An empty path means the user cancelled, and nothing is shown.
    if (path.isEmpty()) return;
    pDebug(clr::Fuchsia, QStringLiteral("Selected file is ") + path, kTagLoad);
    QByteArray bytes;
    QString error;
    // A file that cannot be read is reported three ways, to the debug pane, the status line and a
    // warning box, and nothing is sent.
    if (!fReadCalibrationFile(path, bytes, error)) {
        pDebug(clr::Red, error, kTagLoad);
        pStatus(error, true);
        Prompter().Warning(this, window()->windowTitle(), error);
        return;
    }
    pStatus(QString(), false);
    TChainRequest r = Request(
        PACKET_WRITE, CALIBRATION_DATA, QStringLiteral("写入校准数据指令提交."),
        fLangText(QStringLiteral("校准数据的写入"), QStringLiteral("the calibration data write"),
                  QStringLiteral("l'écriture des données d'étalonnage")));
    r.Payload = bytes;
    // FWriting keeps the bytes this write sends.
    FWriting = bytes;
    // Some meters answer the block write with the block (0x10), others acknowledge it (0x12). A
    // reply answers this write only when it carries the block sent: a late reply to a reading of
    // the block is not taken for it.
    r.AcceptsReply = true;
    // Any answer that is not a reply passes. A reply passes only when its block begins with the
    // bytes sent, so a 256-byte write is answered only by a reply whose first 256 bytes equal
    // them.
    r.Matches = [bytes](const TCmdHandleData& AData) {
        return AData.DataType != PACKET_REPLY || AData.fBlock().startsWith(bytes);
    };
    // An acknowledgement that echoes what the meter stored must echo what was sent; otherwise
    // what the meter holds is not known and is asked for.
    FChain->Start(opWriteBlock, r, QStringLiteral("写入校准数据到热流计成功."),
                  [r](const TCmdHandleData& AData) { return fEchoDiffers(r, AData); });
    pUpdateButtons();
}

// Only starts the new-password action, and does nothing when no callback is set.
void TFrameZOR8Calibration::OnBtnNewPasswordClick() {
    if (FChain->IsRunning()) return;
    if (FOnNewPassword) FOnNewPassword();
}

// The two ask operations are handed on whatever their end state. A read that ended Done is stored
// to a file, and every other Done shows its prompt. Failed goes to pOnFailed, and any other end
// state shows nothing. Controls reopen in every case.
void TFrameZOR8Calibration::pOnChainEnded(TChainState AState, const QString& AText) {
    const int op = FChain->Op();
    if (op == opAskBlock) {
        pOnAskEnded(AState);
    } else if (op == opAskIdentity) {
        pOnIdentityRead(AState);
    } else if (AState == TChainState::Done) {
        if (op == opReadBlock) {
            pStoreBlock();
        } else {
            const QString prompt = PromptText(op == opStep        ? TPrompt::Step
                                              : op == opParamInit ? TPrompt::ParamInit
                                                                  : TPrompt::Written);
            pPrompt(prompt);
            // With no prompt for the current language, the status line shows the chain's own end
            // text.
            pStatus(prompt.isEmpty() ? AText : prompt, false);
        }
    } else if (AState == TChainState::Failed) {
        pOnFailed(AText);
    }
    pUpdateButtons();
}
