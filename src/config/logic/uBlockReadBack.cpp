/*
 * Settles what the meter holds after a write whose outcome is uncertain. Free functions map a
 * set's command to the read that returns its block, take that reply into a record, compare an
 * acknowledgement's echo with what was sent, and judge the block read back. TReadBackChain's
 * refusal, time-out and bad-answer hooks call fReadBack, which marks the set not known and sends
 * the read. pOnReadBack then takes the reply, records the verdict, hands the block to OnReadBack
 * and ends the chain as failed.
 */
#include "uBlockReadBack.h"

#include <algorithm>
#include <cstring>

#include "uAppDataDef.h"
#include "uBaseDef.h"
#include "uProtocolDef.h"

namespace {

QString Hex(uint8_t ACmd) {
    // Two upper-case hex digits after 0x: 5 gives 0x05, 171 gives 0xAB.
    return QStringLiteral("0x") + QString::number(ACmd, 16).toUpper().rightJustified(2, u'0');
}

// A reply that holds at most the record (a table may leave out its unused entries), not nothing.
template <class T>
bool TakeBlock(const TCmdHandleData& AReply, T& AInto, size_t AAtLeast = sizeof(T)) {
    const size_t n = AReply.fBlockLength();
    // The reply's length must lie between AAtLeast and the record's size; outside that range AInto
    // is untouched and the result is false.
    if (n < AAtLeast || n > sizeof(T)) return false;
    AReply.fCopyTo(AInto);
    return true;
}

}  // namespace

std::optional<TChainRequest> fReadBackRequest(uint8_t AWriteCmd) {
    uint8_t read = AWriteCmd;
    switch (AWriteCmd) {
        // The sampling interval has no read of its own: it comes back inside the meter's run
        // state, so that state's read is sent instead.
        case ZOR8_SAMPLE_RATE:
            read = METER_RUN_STATE;
            break;
        case COMPANY_NAME:
        case METER_SENSOR_TYPE_DATA:
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
        case ZOR_8_SENSOR_TEMPLET_DATA:
        case ZOR_8_RUN_CONFIG_DATA:
        case EXT_FUNC_CONFIG_DATA:
        case METER_DISPLAY_CONFIG_DATA:
        case METER_SENSOR_LIB_DATA:
            break;
        // Any other set, including the password and calibration data that fEchoDiffers compares,
        // gives no read-back.
        default:
            return std::nullopt;
    }
    TChainRequest r;
    r.DataType = PACKET_READ;
    r.CmdChar = read;
    r.Prompt = QStringLiteral("回读%1,确认仪表保存的内容.").arg(Hex(AWriteCmd));
    r.What = QStringLiteral("the read-back of ") + Hex(AWriteCmd);
    return r;
}

bool fTakeReadBack(uint8_t AWriteCmd, const TCmdHandleData& AReply, TMeterControl& AInto) {
    if (AReply.DataType != PACKET_REPLY) return false;
    // The four tables accept a reply as short as kTableHead bytes; the other blocks must come
    // whole.
    constexpr size_t kTableHead = 10;
    switch (AWriteCmd) {
        case ZOR8_SAMPLE_RATE: {
            TZOR8MeterCurrentState state{};
            // The state is read into a local record and only SampleRate is copied out, so the rest
            // of AInto's state stays. The reply only has to reach through the end of SampleRate.
            constexpr size_t kThroughRate =
                offsetof(TZOR8MeterCurrentState, SampleRate) + sizeof(TZOR8SampleRate);
            if (!TakeBlock(AReply, state, kThroughRate)) return false;
            AInto.ZOR8MeterCurrentState.SampleRate = state.SampleRate;
            return true;
        }
        case COMPANY_NAME: {
            const QByteArray text = AReply.fStrBytes();
            auto& name = AInto.ZOR8MeterCurrentState.OrgName;
            // A name longer than OrgName fails. A shorter one is followed by zeros, so no part of
            // the old name remains.
            if (size_t(text.size()) > sizeof name) return false;
            std::memset(name, 0, sizeof name);
            std::memcpy(name, text.constData(), size_t(text.size()));
            return true;
        }
        case METER_SENSOR_TYPE_DATA:
            return TakeBlock(AReply, AInto.SensorTypeSumData, kTableHead);
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            return TakeBlock(AReply, AInto.SensorCalParamSum, kTableHead);
        case ZOR_8_SENSOR_TEMPLET_DATA:
            return TakeBlock(AReply, AInto.ZOR8ArraySensorTempletData, kTableHead);
        case METER_SENSOR_LIB_DATA:
            return TakeBlock(AReply, AInto.SensorModelLibSumData, kTableHead);
        case ZOR_8_RUN_CONFIG_DATA:
            return TakeBlock(AReply, AInto.ZOR8ArrayChannelRunConfigData);
        case EXT_FUNC_CONFIG_DATA:
            return TakeBlock(AReply, AInto.ExtFuncConfigData);
        case METER_DISPLAY_CONFIG_DATA:
            return TakeBlock(AReply, AInto.MeterDisplayConfigData);
        default:
            return false;
    }
}

QString fEchoDiffers(const TChainRequest& ASent, const TCmdHandleData& AAck) {
    if (AAck.DataType != PACKET_EXECUTED) return QString();
    const QByteArray& sent = ASent.Payload;
    if (ASent.CmdChar == COMPANY_NAME || ASent.CmdChar == METER_PASSWORD) {
        // The text form: the acknowledgement's text, up to its zero.
        const QByteArray stored = AAck.fStrBytes();
        // The sent text is cut at its first zero; an acknowledgement without text is not compared.
        const qsizetype end = sent.indexOf('\0');
        const QByteArray text = end < 0 ? sent : sent.left(end);
        if (stored.isEmpty() || stored == text) return QString();
        return QStringLiteral(
                   "The meter acknowledged %1 with the text [%2], not the [%3] that "
                   "was sent.")
            .arg(Hex(ASent.CmdChar), QString::fromLatin1(stored.toHex(' ')),
                 QString::fromLatin1(text.toHex(' ')));
    }
    const QByteArray echo = AAck.fBlock();
    if (echo.isEmpty()) return QString();
    // Only the bytes both sides hold are compared, so an echo shorter than the payload is checked
    // as far as it goes.
    qsizetype from = 0, to = std::min(echo.size(), sent.size());
    switch (ASent.CmdChar) {
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            // Bytes 1 and 2 name the sets the meter took; the rest of the head is the one sent.
            if (sent.isEmpty() || echo[0] != sent[0])
                return QStringLiteral(
                           "The meter acknowledged 0xAA counting %1 sets where %2 "
                           "were sent.")
                    .arg(uint8_t(echo[0]))
                    .arg(sent.isEmpty() ? 0 : uint8_t(sent[0]));
            // After the count check only bytes 3 through 9 are compared, so any bytes of a longer
            // echo beyond them are never checked.
            from = 3;
            to = std::min<qsizetype>(to, 10);
            break;
        case ZOR8_SAMPLE_RATE:
        case METER_SENSOR_TYPE_DATA:
        case ZOR_8_SENSOR_TEMPLET_DATA:
        case ZOR_8_RUN_CONFIG_DATA:
        case EXT_FUNC_CONFIG_DATA:
        case METER_DISPLAY_CONFIG_DATA:
        case CALIBRATION_DATA:
            break;
        default:
            return QString();
    }
    // The first differing byte is reported: its index in decimal, and the echoed and sent values
    // as two hex digits each.
    for (qsizetype i = from; i < to; ++i)
        if (echo[i] != sent[i])
            return QStringLiteral(
                       "The meter acknowledged %1 holding %2 at byte %3 where %4 was "
                       "sent.")
                .arg(Hex(ASent.CmdChar))
                .arg(uint8_t(echo[i]), 2, 16, QLatin1Char('0'))
                .arg(i)
                .arg(uint8_t(sent[i]), 2, 16, QLatin1Char('0'));
    return QString();
}

std::optional<TShortBlock> fShortBlock(uint8_t AWriteCmd,
                                       const std::map<uint8_t, uint32_t>& AShort) {
    // The name is the user's text, whatever the meter sent of it; a set that leaves no block to
    // read carries none of the meter's bytes.
    const std::optional<TChainRequest> read = fReadBackRequest(AWriteCmd);
    if (!read || AWriteCmd == COMPANY_NAME) return std::nullopt;
    // Of the state, the sampling interval's bytes only.
    const uint32_t needed =
        AWriteCmd == ZOR8_SAMPLE_RATE
            ? uint32_t(offsetof(TZOR8MeterCurrentState, SampleRate) + sizeof(TZOR8SampleRate))
            : 0;
    const auto it = AShort.find(read->CmdChar);
    // Other blocks count as short whenever AShort marks them. The state counts only when its mark
    // is below the end of SampleRate, since a state cut off after the interval still carried all
    // of it.
    if (it == AShort.end() || (needed && it->second >= needed)) return std::nullopt;
    return TShortBlock{read->CmdChar, it->second};
}

QString fReadBackText(TReadBack AResult) {
    switch (AResult) {
        case TReadBack::Reading:
            return fLangText(QStringLiteral("正在从仪表回读。"),
                             QStringLiteral("It is being read back from the meter."),
                             QStringLiteral("Il est relu depuis l'appareil."));
        case TReadBack::AsSent:
            return fLangText(QStringLiteral("从仪表回读:仪表保存的与发送的相同。"),
                             QStringLiteral("Read back from the meter: it holds it as sent."),
                             QStringLiteral("Relu depuis l'appareil : il le tient tel qu'envoyé."));
        case TReadBack::AsBefore:
            return fLangText(QStringLiteral("从仪表回读:仪表保存的仍是写入前的内容。"),
                             QStringLiteral("Read back from the meter: it holds it as before "
                                            "the write."),
                             QStringLiteral("Relu depuis l'appareil : il le tient tel qu'avant "
                                            "l'écriture."));
        case TReadBack::Otherwise:
            return fLangText(QStringLiteral("从仪表回读:仪表保存的既非发送的也非写入前的内容。"),
                             QStringLiteral("Read back from the meter: it holds neither what was "
                                            "sent nor what it held before."),
                             QStringLiteral("Relu depuis l'appareil : il ne tient ni ce qui a été "
                                            "envoyé ni ce qu'il tenait avant."));
        case TReadBack::NotAsSent:
            return fLangText(
                QStringLiteral("从仪表回读:仪表保存的与发送的不同。"),
                QStringLiteral("Read back from the meter: it does not hold it as sent."),
                QStringLiteral("Relu depuis l'appareil : il ne le tient pas tel qu'envoyé."));
        case TReadBack::NotRead:
            break;
    }
    return fLangText(QStringLiteral("无法从仪表回读。"),
                     QStringLiteral("It could not be read back from the meter."),
                     QStringLiteral("Il n'a pas pu être relu depuis l'appareil."));
}

TReadBack fReadBackVerdict(const TReadBackSides& ASides) {
    // Held equal to Sent wins before Before is looked at, so a set that sent what the meter
    // already held reads as AsSent.
    if (ASides.Held == ASides.Sent) return TReadBack::AsSent;
    if (!ASides.Before) return TReadBack::NotAsSent;
    return ASides.Held == *ASides.Before ? TReadBack::AsBefore : TReadBack::Otherwise;
}

// ---------------------------------------------------------------------------------------------
// The write chain's run and its read-back

void TReadBackChain::pBeginWrite(std::vector<uint8_t> APlanned) {
    // Every read-back flag is cleared before pBegin, so a new run starts outside any read-back the
    // last one left behind.
    FProgress.pBegin(std::move(APlanned));
    FReadingBack = 0;
    FReadBackEnded = false;
    FReadRefusals = 0;
    FStopping = false;
    FRefused = false;
    FSending = false;
    pBegin();
}

void TReadBackChain::pStopAfterInFlight() {
    if (!IsRunning()) return;
    FStopping = true;
    FMaxResends = ResendCount();  // the time-out of the set in flight ends it
}

void TReadBackChain::pCancelWith(TWriteStop AWhy, const QString& AText) {
    if (!IsRunning()) return;
    FProgress.pStop(AWhy, fCalDetail());
    Cancel(AText);
}

TWriteReport TReadBackChain::fReportStoppedNow(TWriteStop AWhy) const {
    // Stops a copy, so the live progress is untouched and this stays const.
    TWriteProgress p = FProgress;
    if (IsRunning()) p.pStop(AWhy, fCalDetail());
    return p.fReport();
}

const TMeterControl& TReadBackChain::fReadBackOnto() const {
    // By default a read-back lands on a zero-initialised record, so the fields outside the block
    // read are zero.
    static const TMeterControl empty{};
    return empty;
}

void TReadBackChain::OnRefused(const TCmdHandleData&) {
    FRefused = true;
}

bool TReadBackChain::OnRefusedGoOn(const TCmdHandleData& AData) {
    // While reading back, a refusal belongs to the read and is asked again instead of judging the
    // set.
    if (FReadingBack) return fReadAgain();
    // Sent more than once, which sending was refused is not known: the meter may have taken
    // another. A table taken in part leaves the meter holding neither the old nor the new one.
    const bool mayBeTaken =
        ResendCount() > 0 || OwedAnswers(AData.CmdChar) > 0 || !fCalDetail().isEmpty();
    // A refusal that cannot belong to another sending and took nothing in part, or one that cannot
    // be read back, returns false with FRefused still set for OnEnded. A started read-back clears
    // it.
    if (!mayBeTaken || !fReadBack()) return false;
    FRefused = false;
    return true;
}

bool TReadBackChain::OnNoAnswer(const TChainRequest& ARequest) {
    // Given up after its last sending, a set may still have been taken.
    if (FReadingBack || ARequest.DataType != PACKET_WRITE || ResendCount() < FMaxResends)
        return false;
    return fReadBack();
}

void TReadBackChain::OnEnded(TChainState AState) {
    if (FReadingBack && !FReadBackEnded) FProgress.pSetDetail(fReadBackText(TReadBack::NotRead));
    if (AState == TChainState::Failed) {
        // FSending is set only around pSend in pSendRead, so a failure while it is set means the
        // read never went out.
        if (FSending)
            FProgress.pUnsent();
        else
            FProgress.pStop(FRefused ? TWriteStop::Refused : TWriteStop::NoAnswer, fCalDetail());
    } else if (AState == TChainState::Cancelled) {
        FProgress.pStop(TWriteStop::Closed, fCalDetail());
    }
}

bool TReadBackChain::fCanReadBack() const {
    return fReadBackRequest(FProgress.Current()) && !FStopping && IsRunning();
}

bool TReadBackChain::fReadBack() {
    if (!fCanReadBack()) return false;
    const uint8_t cmd = FProgress.Current();
    const QString taken = fCalDetail();
    // The set is stopped as not known first, so the report names it even if the read never
    // returns. The detail then joins what it took in part with the reading sentence, trimmed when
    // nothing was taken.
    FProgress.pStop(TWriteStop::NotKnown, taken);
    // A nonzero FReadingBack switches the refusal and time-out hooks to the read's handling.
    FReadingBack = cmd;
    FReadBackEnded = false;
    FReadRefusals = 0;
    pLine(clr::Maroon, QStringLiteral("Whether the meter took %1 is not known; it is read back.")
                           .arg(InFlight().fWhat()));
    FProgress.pSetDetail(
        QStringList({taken, fReadBackText(TReadBack::Reading)}).join(QLatin1Char(' ')).trimmed());
    pSendRead();
    return true;
}

void TReadBackChain::pSendRead() {
    TChainRequest r = *fReadBackRequest(FReadingBack);
    OnReadSending(r);
    FSending = true;
    pSend(r);
    FSending = false;
}

bool TReadBackChain::fReadAgain() {
    // A read changes nothing in the meter: a refused one is asked again, as often as a set that
    // goes unanswered.
    if (FReadBackEnded || !IsRunning() || FReadRefusals >= FMaxResends) return false;
    ++FReadRefusals;
    pLine(clr::Maroon,
          QStringLiteral("The meter refused the read-back of %1; it is asked again (%2 of %3).")
              .arg(Hex(FReadingBack))
              .arg(FReadRefusals)
              .arg(FMaxResends));
    // Cleared so that a read which then goes unanswered ends as no answer, not as refused.
    FRefused = false;
    pSendRead();
    return true;
}

void TReadBackChain::pOnReadBack(const TCmdHandleData& AData) {
    const uint8_t cmd = FReadingBack;
    // Marked ended first, so a failure below is not retried and OnEnded does not overwrite the
    // detail.
    FReadBackEnded = true;
    // FRead starts from the subclass's record, so fTakeReadBack overwrites only the block read.
    FRead = fReadBackOnto();
    if (!fTakeReadBack(cmd, AData, FRead)) {
        FProgress.pSetDetail(fReadBackText(TReadBack::NotRead));
        return pFail(QStringLiteral("The answer to the read-back of %1 does not carry the "
                                    "block.")
                         .arg(Hex(cmd)));
    }
    FProgress.pSetDetail(fReadBackText(fReadBackVerdict(fReadBackSides(cmd, FRead))));
    // The program's record takes what the meter holds.
    OnReadBack(cmd, FRead);
    // Even a read-back showing the set taken ends the chain as failed with the report's text,
    // since the write stopped at this block. OnReadBack may already have ended it.
    if (IsRunning()) pFail(fWriteReportText(FProgress.fReport()));
}

bool TReadBackChain::fEchoNotAsSent(const TCmdHandleData& AData) {
    const QString differs = fEchoDiffers(InFlight(), AData);
    if (differs.isEmpty()) return false;
    // What the meter stored is not what was sent (a byte damaged on its way): whether it holds
    // the block as the user set it is not known until it is read back.
    pLine(clr::Red, differs);
    // When no read-back can start, the block is stopped as not known and the chain fails with the
    // difference. Either way the acknowledgement counts as handled.
    if (fReadBack()) return true;
    FProgress.pStop(TWriteStop::NotKnown, fCalDetail());
    pFail(differs);
    return true;
}

void TReadBackChain::pFailBecause(TWriteStop AWhy, const QString& AText,
                                  const std::optional<QString>& ADetail) {
    // An answer that cannot be taken leaves open what the meter did with the set.
    if (AWhy == TWriteStop::BadAnswer && !FReadingBack && fCanReadBack()) {
        pLine(clr::Red, AText);
        fReadBack();
        return;
    }
    FProgress.pStop(AWhy, ADetail ? *ADetail : fCalDetail());
    pFail(AText);
}
