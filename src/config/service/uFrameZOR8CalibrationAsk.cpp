// The calibration page when a write may have been carried out though no answer said so: the block
// is read back and compared, the identity block that holds the password is read after a password
// change that ended without knowing; a step or the parameter init, which the meter cannot be asked
// about, is to be done again.

#include <QPushButton>
#include <cstddef>
#include <cstring>

#include "uAppDataDef.h"
#include "uFrameZOR8Calibration.h"
#include "uFrameZOR8CalibrationText.h"
#include "uProtocolDef.h"

using namespace calpage;

// Outcome() tells apart a request that surely failed, reported plainly, from one whose answer
// never came though the meter may have carried it out; only the latter is sorted by the operation
// that was running.
void TFrameZOR8Calibration::pOnFailed(const QString& AText) {
    if (FChain->Outcome() != TOneRequestChain::TOutcome::NotKnown) {
        pStatus(AText, true);
        return;
    }
    // Only a block write can be checked afterwards, by reading the meter's block back; a step and
    // every other operation are answered with advice to do them again.
    switch (FChain->Op()) {
        case opWriteBlock:
            pAskBlock(AText);
            return;
        case opStep:
            pStatus(AText + QLatin1Char(' ') +
                        fLangText(QStringLiteral("无法向仪表查询这一步的结果:请再做一次这一步."),
                                  QStringLiteral("The meter cannot be asked about a step: do the "
                                                 "step again."),
                                  QStringLiteral("L'appareil ne peut pas être interrogé sur une "
                                                 "étape: refaites l'étape.")),
                    true);
            return;
        // Any operation other than a block write or a step ends here, with the advice to press the
        // parameter-init button again, named by its current caption.
        default:
            pStatus(
                AText + QLatin1Char(' ') +
                    fLangText(QStringLiteral("请再按一次%1."), QStringLiteral("Press %1 again."),
                              QStringLiteral("Appuyez de nouveau sur %1."))
                        .arg(FBtnInitParam->text()),
                true);
            return;
    }
}

void TFrameZOR8Calibration::pAskBlock(const QString& AWhyNotKnown) {
    // Kept until the read-back ends, so that a failed read can still say why the write's outcome
    // was unknown.
    FNotKnown = AWhyNotKnown;
    // Flagged as an error, since the write's outcome stays open until the read-back shows what the
    // meter holds.
    pStatus(AWhyNotKnown + QLatin1Char(' ') +
                fLangText(QStringLiteral("正在读取仪表保存的校准数据."),
                          QStringLiteral("The meter's calibration data is read to see what it "
                                         "holds."),
                          QStringLiteral("Les données d'étalonnage de l'appareil sont lues pour "
                                         "voir ce qu'il garde.")),
            true);
    // A send that fails ends the run at once, through pOnAskEnded.
    FChain->Start(
        opAskBlock,
        Request(PACKET_READ, CALIBRATION_DATA, QStringLiteral("获取校准数据指令提交."),
                fLangText(QStringLiteral("校准数据的读取"), QStringLiteral("the calibration data"),
                          QStringLiteral("la lecture des données d'étalonnage"))),
        QStringLiteral("获取校准数据指令执行成功."));
}

void TFrameZOR8Calibration::pOnAskEnded(TChainState AState) {
    // A cancelled read means the hosting dialog closed, so nothing is reported.
    if (AState == TChainState::Cancelled) return;
    // Any end other than Done leaves the write's outcome open; the saved reason is joined with a
    // hint to load the file again or to store the meter's block with the store button.
    if (AState != TChainState::Done) {
        pStatus(FNotKnown + QLatin1Char(' ') +
                    fLangText(QStringLiteral("读取仪表的校准数据也失败了:请再次加载该文件,或者用%1"
                                             "保存仪表的校准数据,查看它保存的内容."),
                              QStringLiteral("Reading the meter's calibration data failed too: "
                                             "load the file again, or store the meter's data "
                                             "with %1 to see what it holds."),
                              QStringLiteral("La lecture des données d'étalonnage de l'appareil a "
                                             "échoué aussi: chargez de nouveau le fichier, ou "
                                             "enregistrez les données de l'appareil avec %1 pour "
                                             "voir ce qu'il garde."))
                        .arg(FBtnStoreCal->text()),
                true);
        return;
    }
    // A meter that keeps a whole block may send more than a shorter block written into it.
    if (FChain->Answer().startsWith(FWriting)) {
        // PromptText may give an empty text in other languages, so the status falls back to a
        // fixed Chinese text.
        const QString prompt = PromptText(TPrompt::Written);
        pDebug(clr::Navy, QStringLiteral("仪表保存的校准数据与写入的相同."));
        pPrompt(prompt);
        pStatus(prompt.isEmpty() ? QStringLiteral("写入校准数据到热流计成功.") : prompt, false);
        return;
    }
    // The answer differs from the written block within the written length, so the meter is taken
    // to still hold other data.
    pStatus(fLangText(QStringLiteral("仪表没有接受校准数据:它保存的是其他数据.请再次加载该文件."),
                      QStringLiteral("The meter did not take the calibration data: it holds "
                                     "other data. Load the file again."),
                      QStringLiteral("L'appareil n'a pas pris les données d'étalonnage: il garde "
                                     "d'autres données. Chargez de nouveau le fichier.")),
            true);
}

// ---------------------------------------------------------------------------------------------
// The password the meter holds, after a change that ended without knowing it

void TFrameZOR8Calibration::pAskIdentity() {
    // While another command runs, the call does nothing; only one request runs at a time.
    if (FChain->IsRunning()) return;
    TChainRequest r = Request(
        PACKET_READ, ZOR_8_METER_ORIGINAL_INFO_DATA, QStringLiteral("读取仪表基本信息指令提交."),
        fLangText(QStringLiteral("仪表基本信息"), QStringLiteral("the meter's identity"),
                  QStringLiteral("l'identité de l'appareil")));
    // The check passes an answer only if its block reaches the end of MeterPassword; a shorter
    // block gets a reason text instead of the empty one.
    FChain->Start(opAskIdentity, r, QStringLiteral("读取仪表基本信息指令执行成功."),
                  [](const TCmdHandleData& AData) {
                      if (AData.fBlockLength() >= offsetof(TMeterOriginalInfo, MeterPassword) +
                                                      sizeof(TMeterOriginalInfo::MeterPassword))
                          return QString();
                      return fLangText(QStringLiteral("仪表基本信息太短,不含密码."),
                                       QStringLiteral("The meter's identity came too short to "
                                                      "hold its password."),
                                       QStringLiteral("L'identité de l'appareil est trop courte "
                                                      "pour contenir son mot de passe."));
                  });
    // Called after Start so that the buttons see the chain running.
    pUpdateButtons();
}

void TFrameZOR8Calibration::pOnIdentityRead(TChainState AState) {
    // A cancelled read is not reported, because the hosting dialog closed.
    if (AState == TChainState::Cancelled) return;
    // A failed read leaves the password unknown, so the user is told to reconnect the meter and
    // have the program read it again.
    if (AState != TChainState::Done) {
        pStatus(
            fLangText(QStringLiteral("修改密码的窗口在仪表应答前关闭了,询问仪表也没有结果:不知道"
                                     "仪表保存的是哪个访问密码.请重新连接仪表,让程序读取它."),
                      QStringLiteral("The password change ended before the meter answered, "
                                     "and the meter did not answer when asked: it is not "
                                     "known which access password it holds. Connect the "
                                     "meter again so that the program reads it."),
                      QStringLiteral("La modification du mot de passe s'est terminée avant la "
                                     "réponse de l'appareil, qui n'a pas répondu non plus à "
                                     "la question: on ne sait pas quel mot de passe d'accès "
                                     "il garde. Reconnectez l'appareil pour que le programme "
                                     "le lise.")),
            true);
        return;
    }
    const QByteArray answer = FChain->Answer();
    // A reference into the page's own record, so the record update below writes into FMeterControl
    // itself.
    TMeterOriginalInfo& info = FMeterControl.MeterOriginalInfo;
    // Compared before the record is overwritten, while info still holds the password the page
    // knew. The size check keeps memcmp inside the answer, and a short answer counts as changed.
    const bool kept = answer.size() >= qsizetype(offsetof(TMeterOriginalInfo, MeterPassword) +
                                                 sizeof info.MeterPassword) &&
                      std::memcmp(answer.constData() + offsetof(TMeterOriginalInfo, MeterPassword),
                                  info.MeterPassword, sizeof info.MeterPassword) == 0;
    // The copy mirrors what the meter sent.
    fPayloadToRecord(info, answer.constData(), size_t(answer.size()));
    // Both outcomes are settled answers, so neither is flagged as an error: an equal password
    // means the change was not made, another one means it was.
    pStatus(
        kept ? fLangText(QStringLiteral("修改密码的窗口在仪表应答前关闭了.经询问,仪表保存的仍是原来"
                                        "的访问密码:没有修改."),
                         QStringLiteral("The password change ended before the meter "
                                        "answered. Asked, the meter holds the access "
                                        "password it had: the change was not made."),
                         QStringLiteral("La modification du mot de passe s'est terminée avant "
                                        "la réponse de l'appareil. Interrogé, l'appareil "
                                        "garde le mot de passe d'accès qu'il avait: la "
                                        "modification n'a pas été faite."))
             : fLangText(QStringLiteral("修改密码的窗口在仪表应答前关闭了.经询问,仪表保存的访问密码"
                                        "已不是原来的:修改已完成."),
                         QStringLiteral("The password change ended before the meter "
                                        "answered. Asked, the meter holds another access "
                                        "password than before: the change was made."),
                         QStringLiteral("La modification du mot de passe s'est terminée avant "
                                        "la réponse de l'appareil. Interrogé, l'appareil "
                                        "garde un autre mot de passe d'accès qu'avant: la "
                                        "modification a été faite.")),
        false);
}
