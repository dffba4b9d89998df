/*
 * Turns the progress of a write chain into the sentences the user reads, in the program's language
 * (Chinese, English or French, chosen through fLangText). TWriteProgress holds the planned
 * commands, the index FAt of the current one, the refused and short blocks and the stop state. The
 * chain calls pBegin once, then pTaken, pRefusedGoOn, pDrop, pStop or pUnsent as answers come in.
 * fReport splits the plan into the blocks taken, refused and stopped at, and the ones not sent.
 * fWriteReportText writes those lists as sentences, naming each block by the table and its hex
 * code. fTextCutNote and fShortBlockNote give notes for a text cut to the meter's field and for a
 * block read short.
 */
#include "uSetupWriteReport.h"

#include <algorithm>

#include "uAppDataDef.h"
#include "uProtocolDef.h"

namespace {

// One row per command: the block's name in Chinese, English and French, picked by fLangText.
struct TBlockName {
    uint8_t Cmd;
    const char16_t* Zh;
    const char16_t* En;
    const char16_t* Fr;
};

// CHANNEL_RUN_CONFIG_DATA and ZOR_8_RUN_CONFIG_DATA, and the two templet commands, share a name;
// the hex code that fWriteBlockName adds tells them apart.
constexpr TBlockName cBlockNames[] = {
    {COMPANY_NAME, u"组织机构名称", u"the organisation name", u"le nom de l'organisation"},
    {METER_RUN_STATE, u"仪表状态(采样间隔、组织机构名称)",
     u"the meter's state (sampling interval, organisation name)",
     u"l'état de l'appareil (intervalle d'échantillonnage, nom de l'organisation)"},
    {ZOR8_SAMPLE_RATE, u"采样间隔", u"the sampling interval", u"l'intervalle d'échantillonnage"},
    {METER_SENSOR_TYPE_DATA, u"传感器类型", u"the sensor types", u"les types de capteur"},
    {ZOR_8_SENSOR_CAL_PARAM_DATA, u"传感器计算参数", u"the sensor parameter sets",
     u"les jeux de paramètres de calcul"},
    {ZOR_8_SENSOR_TEMPLET_DATA, u"传感器模板", u"the sensor templets", u"les modèles de capteur"},
    {ZOR_8_RUN_CONFIG_DATA, u"通道配置", u"the channel configuration",
     u"la configuration des canaux"},
    {EXT_FUNC_CONFIG_DATA, u"记录与触发设置", u"the recording and trigger settings",
     u"les réglages d'enregistrement et de déclenchement"},
    {METER_DISPLAY_CONFIG_DATA, u"显示设置", u"the display settings", u"les réglages d'affichage"},
    {PARAMETER_INIT, u"参数初始化", u"the parameter initialisation",
     u"l'initialisation des paramètres"},
    {METER_SENSOR_LIB_DATA, u"传感器型号库", u"the sensor model library",
     u"la bibliothèque de capteurs"},
    {CHANNEL_RUN_CONFIG_DATA, u"通道配置", u"the channel configuration",
     u"la configuration des canaux"},
    {SENSOR_TEMPLET_DATA, u"传感器模板", u"the sensor templets", u"les modèles de capteur"},
};

QString Hex(uint8_t ACmd) {
    return QStringLiteral("0x") + QString::number(ACmd, 16).toUpper().rightJustified(2, u'0');
}

// Chinese joins the names with "、", English and French with ", ". For example: "the sampling
// interval (0x..), the sensor types (0x..)".
QString Names(const std::vector<uint8_t>& ACmds) {
    QStringList names;
    for (uint8_t c : ACmds) names << fWriteBlockName(c);
    return names.join(fLangText(QStringLiteral("、"), QStringLiteral(", "), QStringLiteral(", ")));
}

QString Capitalised(QString AText) {
    // Only the first character is raised to a capital; a Chinese sentence stays as it is.
    if (!AText.isEmpty()) AText[0] = AText[0].toUpper();
    return AText;
}

// One sentence per stop reason, with the block's name in %1. None gives an empty string, but
// fWriteReportText calls this only when Why is not None.
QString StopSentence(TWriteStop AWhy, const QString& ABlock) {
    switch (AWhy) {
        case TWriteStop::Refused:
            return fLangText(QStringLiteral("仪表拒绝了%1。"),
                             QStringLiteral("The meter refused %1."),
                             QStringLiteral("L'appareil a refusé %1."))
                .arg(ABlock);
        case TWriteStop::NoAnswer:
            return fLangText(QStringLiteral("仪表没有回答%1。"),
                             QStringLiteral("The meter did not answer %1."),
                             QStringLiteral("Pas de réponse de l'appareil pour %1."))
                .arg(ABlock);
        case TWriteStop::BadAnswer:
            return fLangText(QStringLiteral("仪表对%1的回答无法接受。"),
                             QStringLiteral("The meter's answer to %1 could not be taken."),
                             QStringLiteral("La réponse de l'appareil pour %1 n'a pas pu être "
                                            "prise en compte."))
                .arg(ABlock);
        case TWriteStop::Closed:
            return fLangText(
                       QStringLiteral("对话框关闭时仪表尚未回答%1;回答到达时仍会被接收。"),
                       QStringLiteral("The dialog closed before the meter answered %1; its "
                                      "answer is still taken when it comes."),
                       QStringLiteral("La fenêtre s'est fermée avant la réponse de l'appareil "
                                      "pour %1 ; elle sera prise en compte à son arrivée."))
                .arg(ABlock);
        case TWriteStop::MeterGone:
            return fLangText(QStringLiteral("仪表在回答%1之前断开。"),
                             QStringLiteral("The meter went away before it answered %1."),
                             QStringLiteral("L'appareil a été déconnecté avant de répondre pour "
                                            "%1."))
                .arg(ABlock);
        case TWriteStop::NotTaken:
            return fLangText(QStringLiteral("仪表没有接受%1。"),
                             QStringLiteral("The meter did not take %1."),
                             QStringLiteral("L'appareil n'a pas pris %1."))
                .arg(ABlock);
        case TWriteStop::NotKnown:
            return fLangText(QStringLiteral("不知道仪表是否接受了%1。"),
                             QStringLiteral("Whether the meter took %1 is not known."),
                             QStringLiteral("On ne sait pas si l'appareil a pris %1."))
                .arg(ABlock);
        case TWriteStop::None:
            break;
    }
    return QString();
}

}  // namespace

// A command missing from the table is named by its hex code alone.
QString fWriteBlockName(uint8_t ACmd) {
    for (const TBlockName& n : cBlockNames)
        if (n.Cmd == ACmd)
            return fLangText(QString::fromUtf16(n.Zh), QString::fromUtf16(n.En),
                             QString::fromUtf16(n.Fr)) +
                   QStringLiteral(" (") + Hex(ACmd) + QLatin1Char(')');
    return Hex(ACmd);
}

QString fWriteReportText(const TWriteReport& R) {
    QStringList out;
    // An empty report gives the "nothing written" sentence and a complete one gives the list of
    // what was taken. Any other report gives sentences in a fixed order: short blocks, refused
    // blocks, the stop with its detail, what was written, and what was not sent.
    if (R.fIsEmpty()) {
        out << fLangText(QStringLiteral("没有需要写入的内容:仪表已保存所示的全部设置。"),
                         QStringLiteral("Nothing was written: the meter holds every setting as "
                                        "shown."),
                         QStringLiteral("Rien n'a été écrit : l'appareil tient déjà tous les "
                                        "réglages tels qu'affichés."));
    } else if (R.fIsComplete()) {
        out << fLangText(QStringLiteral("仪表已接受本次写入的全部设置: %1。"),
                         QStringLiteral("The meter took every setting of this write: %1."),
                         QStringLiteral("L'appareil a pris tous les réglages de cette écriture "
                                        ": %1."))
                   .arg(Names(R.Taken));
    } else {
        // %1 is the block's name and %2 is the byte count the meter sent when read. For example, a
        // block read with 12 bytes gives "…sent only 12 bytes of the sensor types (0x..)…".
        for (const TShortBlock& b : R.Short)
            out << fLangText(
                       QStringLiteral("没有写入:读取时仪表只发送了%1的%2个字节,比其应有的短;"
                                      "仪表从未发送的字节不会被写回。"),
                       QStringLiteral("Nothing was written: when it was read, the meter sent "
                                      "only %2 bytes of %1, fewer than it holds; bytes it "
                                      "never sent are not written back."),
                       QStringLiteral("Rien n'a été écrit : à la lecture, l'appareil n'a "
                                      "envoyé que %2 octets pour %1, moins qu'il n'en tient ; "
                                      "les octets jamais envoyés ne sont pas réécrits."))
                       .arg(fWriteBlockName(b.Cmd))
                       .arg(b.Sent);
        for (uint8_t c : R.Refused)
            out << fLangText(QStringLiteral("仪表拒绝了%1;其余设置照常写入。"),
                             QStringLiteral("The meter refused %1; the write went on without it."),
                             QStringLiteral("L'appareil a refusé %1 ; l'écriture a continué "
                                            "sans."))
                       .arg(fWriteBlockName(c));
        if (R.Why != TWriteStop::None) {
            QString s = StopSentence(R.Why, fWriteBlockName(R.Stopped));
            // The detail, such as the text of the parameter sets taken before a stop, follows the
            // stop sentence after a space.
            if (!R.StoppedDetail.isEmpty()) s += QLatin1Char(' ') + R.StoppedDetail;
            out << s;
        }
        out << (R.Taken.empty()
                    ? fLangText(QStringLiteral("仪表没有接受任何设置。"),
                                QStringLiteral("The meter took none of the settings."),
                                QStringLiteral("L'appareil n'a pris aucun réglage."))
                    : fLangText(QStringLiteral("已写入: %1。"), QStringLiteral("Written: %1."),
                                QStringLiteral("Écrit : %1."))
                          .arg(Names(R.Taken)));
        if (!R.NotSent.empty())
            out << fLangText(QStringLiteral("未发送: %1。"), QStringLiteral("Not sent: %1."),
                             QStringLiteral("Non envoyé : %1."))
                       .arg(Names(R.NotSent));
    }
    // The notes come last in every case, including an empty or complete report, and they are
    // capitalised like the rest.
    out << R.Notes;
    // A sentence that starts with a block's name starts with a capital.
    for (QString& s : out) s = Capitalised(s);
    // The sentences are joined by single spaces, the Chinese ones too.
    return out.join(QLatin1Char(' '));
}

// Resets all state for a new plan. Every other method checks FStopped and FAt, so pBegin must come
// first.
void TWriteProgress::pBegin(std::vector<uint8_t> APlanned) {
    FPlanned = std::move(APlanned);
    FAt = 0;
    FRefused.clear();
    FShort.clear();
    FStopped = false;
    FUnsent = false;
    FWhy = TWriteStop::None;
    FDetail.clear();
}

uint8_t TWriteProgress::Current() const {
    // 0 means that no block is due, whether the plan is used up or the progress stopped; the
    // chain's pNext finishes when it sees it.
    return FStopped || FAt >= FPlanned.size() ? 0 : FPlanned[FAt];
}

void TWriteProgress::pTaken() {
    // The index moves on; after a stop, or past the end, nothing happens.
    if (!FStopped && FAt < FPlanned.size()) ++FAt;
}

void TWriteProgress::pRefusedGoOn() {
    if (FStopped || FAt >= FPlanned.size()) return;
    // The refused command is kept in FRefused and the index moves on, so fReport leaves it out of
    // Taken although it lies before FAt.
    FRefused.push_back(FPlanned[FAt]);
    ++FAt;
}

void TWriteProgress::pDrop() {
    // The current block is erased without moving the index, so the next block becomes current at
    // the same place, and the dropped block appears nowhere in the report.
    if (!FStopped && FAt < FPlanned.size()) FPlanned.erase(FPlanned.begin() + qsizetype(FAt));
}

void TWriteProgress::pUnsent() {
    // A stop with no block stopped at: fReport names no stop and lists the current block and every
    // later one as not sent.
    if (FStopped) return;
    FStopped = true;
    FUnsent = true;
}

void TWriteProgress::pNotWrittenShort(std::vector<TShortBlock> AShort) {
    // Called before anything is sent, so FAt is still 0 and the whole plan is reported as not
    // sent, after the short blocks.
    FShort = std::move(AShort);
    pUnsent();
}

void TWriteProgress::pStop(TWriteStop AWhy, const QString& ADetail) {
    // Ignored when the progress has already stopped or no block is current. Otherwise the current
    // block becomes the report's Stopped block with AWhy and ADetail.
    if (FStopped || FAt >= FPlanned.size()) return;
    FStopped = true;
    FWhy = AWhy;
    FDetail = ADetail;
}

// For example, with the plan [A, B, C, D], B refused, FAt 2 and a stop at C, the report gives
// Taken [A], Refused [B], Stopped C and NotSent [D]. After pUnsent at the same point it gives
// NotSent [C, D] and no stop. After a complete run, NotSent is empty.
TWriteReport TWriteProgress::fReport() const {
    TWriteReport r;
    const size_t at = std::min(FAt, FPlanned.size());
    for (size_t i = 0; i < at; ++i)
        if (std::find(FRefused.begin(), FRefused.end(), FPlanned[i]) == FRefused.end())
            r.Taken.push_back(FPlanned[i]);
    r.Refused = FRefused;
    r.Short = FShort;
    size_t next = at;
    if (FStopped && !FUnsent && at < FPlanned.size()) {
        r.Stopped = FPlanned[at];
        r.Why = FWhy;
        r.StoppedDetail = FDetail;
        ++next;
    }
    // A report taken while the chain still runs also lists the blocks from the current one on as
    // not sent.
    if (FStopped || next < FPlanned.size())
        r.NotSent.assign(FPlanned.begin() + qsizetype(std::min(next, FPlanned.size())),
                         FPlanned.end());
    return r;
}

QString fTextCutNote(TCutField AField, const QString& AKept, bool AWritten) {
    // The organisation name's field holds 19 bytes and the printer title's 31. AWritten picks
    // between "written as [kept]" and "the part that fits equals the meter's and nothing was
    // written".
    const bool name = AField == TCutField::OrgName;
    const QString head =
        name
            ? fLangText(QStringLiteral("组织机构名称超过仪表的19个字节"),
                        QStringLiteral("The organisation name is longer than the meter's 19 bytes"),
                        QStringLiteral("Le nom de l'organisation dépasse les 19 octets de "
                                       "l'appareil"))
            : fLangText(QStringLiteral("打印标题超过仪表的31个字节"),
                        QStringLiteral("The printer title is longer than the meter's 31 bytes"),
                        QStringLiteral("Le titre d'impression dépasse les 31 octets de "
                                       "l'appareil"));
    const QString tail =
        AWritten
            ? fLangText(QStringLiteral(",写入为[%1]。"), QStringLiteral("; it is written as [%1]."),
                        QStringLiteral(" ; il est écrit comme [%1]."))
            : fLangText(QStringLiteral(";能放下的部分[%1]与仪表已有的相同,没有写入。"),
                        QStringLiteral("; what fits, [%1], is what the meter holds "
                                       "already, and nothing of it was written."),
                        QStringLiteral(" ; ce qui tient, [%1], est ce que l'appareil tient "
                                       "déjà, et rien n'en a été écrit."));
    return head + tail.arg(AKept);
}

QString fShortBlockNote(uint8_t ACmd, uint32_t ASent) {
    // %1 is the block's name and %2 the byte count the meter sent; the sentence says the missing
    // bytes show as zeros and are never written.
    return fLangText(
               QStringLiteral("读取时仪表只发送了%1的%2个字节:其余部分显示为零,永远不会被写入。"),
               QStringLiteral("When it was read, the meter sent only %2 bytes of %1: the "
                              "rest is shown as zeros and is never written."),
               QStringLiteral("À la lecture, l'appareil n'a envoyé que %2 octets pour %1 : le "
                              "reste s'affiche à zéro et n'est jamais écrit."))
        .arg(fWriteBlockName(ACmd))
        .arg(ASent);
}
