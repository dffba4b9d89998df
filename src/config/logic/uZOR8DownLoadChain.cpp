/*
 * Reads the meter's SD card over a chain of requests and answers, and words the questions and
 * results in the program's language. The list chain asks for the file list, which may come in
 * several pieces, and passes each piece through FGather. It places new entries by their list index
 * and reads the list again until it is whole or the rereads run out. The download chain takes each
 * file in turn: it asks for the head, then asks for the data in planned blocks and checks every
 * reply's groups against what came before. Rows, new files and file ends go to the FTarget
 * callbacks; a damaged reply is read again, and the file ends where its data stops fitting.
 */
#include "uZOR8DownLoadChain.h"

#include <algorithm>
#include <cstring>

#include "uAppDataDef.h"
#include "uBaseDef.h"
#include "uProtocolDef.h"

namespace {

// Upper-case hex, zero-padded to at least four digits: 0x1A gives "001A". A negative value goes
// through uint32_t first, so -1 gives "FFFFFFFF".
QString fHex4(int32_t AValue) {
    return QStringLiteral("%1").arg(uint32_t(AValue), 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// Builds the question asked before the card loses files whose copy on this PC is incomplete.
// AFormat picks the wording for formatting the whole card over the wording for deleting the listed
// files. One line names each file.
QString fSDPartialCopiesQuestion(const std::vector<TSDPartialCopy>& APartial, bool AFormat) {
    QStringList lines;
    lines << (AFormat ? fLangText(QStringLiteral("格式化会删除仪表SD卡上的全部文件.下列文件在本电脑"
                                                 "上的副本不完整,其余数据只在卡上:"),
                                  QStringLiteral("Formatting removes every file from the meter's "
                                                 "card. The copy on this PC of these files is "
                                                 "incomplete; the rest of their data is only on "
                                                 "the card:"),
                                  QStringLiteral("Le formatage efface tous les fichiers de la "
                                                 "carte de l'appareil. La copie sur ce PC de ces "
                                                 "fichiers est incomplète ; le reste de leurs "
                                                 "données n'est que sur la carte :"))
                      : fLangText(QStringLiteral("下列文件在本电脑上的副本不完整,其余数据只在仪表SD"
                                                 "卡上:"),
                                  QStringLiteral("The copy on this PC of these files is "
                                                 "incomplete; the rest of their data is only on "
                                                 "the meter's card:"),
                                  QStringLiteral("La copie sur ce PC de ces fichiers est "
                                                 "incomplète ; le reste de leurs données n'est "
                                                 "que sur la carte de l'appareil :")));
    // A file whose total is not known (Total 0 or less) shows "?": 12 groups of an unknown total
    // reads "name (12/?)".
    for (const TSDPartialCopy& f : APartial)
        lines << (f.Total > 0
                      ? QStringLiteral("  %1 (%2/%3)").arg(f.FileName).arg(f.Groups).arg(f.Total)
                      : QStringLiteral("  %1 (%2/?)").arg(f.FileName).arg(f.Groups));
    // This warning appears whichever action is asked, because once the card is cleared only the
    // incomplete copy is left.
    lines << fLangText(QStringLiteral("删除后只留下这些不完整的数据,保存为<名称>_incomplete.csv."),
                       QStringLiteral("Once the card's copy is gone, only the incomplete data is "
                                      "left; it is saved as <name>_incomplete.csv."),
                       QStringLiteral("Une fois la copie de la carte effacée, il ne reste que les "
                                      "données incomplètes ; elles sont enregistrées sous "
                                      "<nom>_incomplete.csv."));
    lines << (AFormat ? fLangText(QStringLiteral("是否格式化?"), QStringLiteral("Format the card?"),
                                  QStringLiteral("Formater la carte ?"))
                      : fLangText(QStringLiteral("是否删除?"),
                                  QStringLiteral("Delete them from the card?"),
                                  QStringLiteral("Les effacer de la carte ?")));
    // The question is one string with a line break between the lines, so it can go into a single
    // message box.
    return lines.join(QLatin1Char('\n'));
}

// The end text takes this chain's CommID, so the user can tell which meter's card the message is
// about.
QString TSDCardChain::fEndText(TChainEnd AEnd, const TChainRequest& ARequest, int ASent) const {
    return fChainEndTextInLanguage(AEnd, ARequest.fWhat(), ASent, CommID());
}

// ---------------------------------------------------------------------------------------------
// File list

void TSDListChain::Start() {
    // Everything from an earlier reading is dropped before the first request. Otherwise pieces of
    // an old list would be merged into the new one.
    FFiles.clear();
    FGather.Clear();
    FReadings = 0;
    pBegin();
    pAsk();
}

// Each request counts as one reading, including the first. OnAnswer compares this count with
// FMaxResends to decide when to give up.
void TSDListChain::pAsk() {
    ++FReadings;
    TChainRequest r;
    r.CmdChar = SD_GET_FILE_LIST;
    // The list may come as several intermediate pieces before the final reply. This flag lets the
    // chain take them.
    r.AcceptsListPieces = true;
    r.Prompt = QStringLiteral("读取文件名称列表指令提交.");
    r.What = fLangText(QStringLiteral("文件名称列表"), QStringLiteral("the file list"),
                       QStringLiteral("la liste des fichiers"));
    pSend(r);
}

void TSDListChain::OnAnswer(const TCmdHandleData& AData) {
    // Only a PACKET_REPLY ends a reading. Any other piece adds entries and then waits for more.
    const bool last = AData.DataType == PACKET_REPLY;
    pLine(clr::Purple, QStringLiteral("收到CommID[") + CommID() +
                           (last ? QStringLiteral("]SD卡指定文件名称列表数据信息,已经获取完成.")
                                 : QStringLiteral("]SD卡指定文件名称列表数据信息,获取未结束,"
                                                  "等待下一包数据...")));
    // Whether the gather was already spoiled is taken before this piece goes in. That way the
    // contradiction is logged only by the piece that first spoils it, not by every later piece.
    const bool spoiled = FGather.fSpoiled();
    std::vector<TFileListData> fresh;
    if (!FGather.Take(AData.ArrayCharValue, AData.fBlockLength(), fresh) && !spoiled)
        pLine(clr::Red, QStringLiteral("SD卡文件名称列表的这一部分与之前收到的部分矛盾,列表需要"
                                       "重新读取."));
    // New entries are placed as they come, so the list fills in before the reading ends.
    for (const TFileListData& f : fresh) pPlace(f);
    if (!last) return;
    // The list is finished when no name was held back and either the counts show it whole, or the
    // meter sends no counts and nothing contradicted itself. In that last case completeness cannot
    // be checked.
    if (FGather.HeldBack() == 0 &&
        (FGather.fWhole() || (!FGather.fSpoiled() && !FGather.fHasCounts()))) {
        pFinish(fLangText(QStringLiteral("SD卡上有%1个文件."),
                          QStringLiteral("%1 files on the card."),
                          QStringLiteral("%1 fichiers sur la carte."))
                    .arg(FFiles.size()));
        return;
    }
    // FReadings counts the first reading as well. With FMaxResends of 3, a fourth unfinished
    // reading fails instead of asking a fifth time.
    if (FReadings > FMaxResends) {
        pFail(fIncompleteText());
        return;
    }
    pLine(clr::Maroon, QStringLiteral("SD卡文件名称列表不完整(收到%1/%2个条目,%3个文件名称损坏),"
                                      "重新读取.")
                           .arg(FGather.Arrived())
                           .arg(FGather.Total())
                           .arg(FGather.HeldBack()));
    // A list that contradicts itself is thrown away, rows included, and FOnCleared lets the view
    // empty itself too. A list that is only incomplete keeps what it has, so the next reading can
    // fill the gaps.
    if (FGather.fSpoiled()) {
        FGather.Clear();
        FFiles.clear();
        if (FOnCleared) FOnCleared();
    }
    pAsk();
}

// The checks run in priority order. Damaged names come first, a whole list gives no text at all, a
// contradiction comes next, and a missing count comes last. Each text but the no-count note ends
// with the advice to read the list again.
QString TSDListChain::fIncompleteText() const {
    // Chinese runs on without a blank.
    const QString again = fLangText(QStringLiteral("请关闭窗口后重新打开以再次读取."),
                                    QStringLiteral(" Close this window and open it again to read "
                                                   "the list again."),
                                    QStringLiteral(" Fermez cette fenêtre et rouvrez-la pour "
                                                   "relire la liste."));
    if (FGather.HeldBack() > 0)
        return fLangText(QStringLiteral("文件名称列表中有%1个文件的名称在传输中损坏(不是仪表会起的"
                                        "名称),每次读取都没有完好地收到,这些文件没有列出."),
                         QStringLiteral("%1 files of the list arrived with a damaged name (not a "
                                        "name the meter makes) at every reading; they are not "
                                        "listed."),
                         QStringLiteral("%1 fichiers de la liste sont arrivés avec un nom "
                                        "endommagé (pas un nom que l'appareil donne) à chaque "
                                        "lecture; ils ne sont pas listés."))
                   .arg(FGather.HeldBack()) +
               again;
    if (FGather.fWhole()) return QString();
    if (FGather.fSpoiled())
        return fLangText(QStringLiteral("文件名称列表的各部分互相矛盾(读取期间SD卡有变化,或者混入"
                                        "了之前列表的部分),显示的列表可能与SD卡不符."),
                         QStringLiteral("The pieces of the file list contradict each other (the "
                                        "card changed while it was read, or a piece of an "
                                        "earlier list came late), so the list shown may not be "
                                        "the card's."),
                         QStringLiteral("Les parties de la liste des fichiers se contredisent (la "
                                        "carte a changé pendant la lecture, ou une partie d'une "
                                        "liste précédente est arrivée en retard) : la liste "
                                        "affichée peut ne pas être celle de la carte.")) +
               again;
    // A finished list without counts only gets a note, with no advice to read it again, because
    // reading it again could not check it either.
    if (!FGather.fHasCounts() && State() == TChainState::Done)
        return fLangText(QStringLiteral("仪表的文件名称列表不带文件数,无法检查是否缺少部分."),
                         QStringLiteral("The meter's file list carries no file counts, so "
                                        "whether a piece of it was lost cannot be checked."),
                         QStringLiteral("La liste des fichiers de l'appareil ne porte pas de "
                                        "nombre de fichiers : impossible de vérifier si une "
                                        "partie s'est perdue."));
    // A negative total counts as no total, so there is no "%1 of %2" with a meaningless %2.
    if (!FGather.fHasCounts() || FGather.Total() < 0)
        return fLangText(QStringLiteral("文件名称列表没有完整收到,可能缺少文件."),
                         QStringLiteral("The file list did not arrive whole, so files may be "
                                        "missing from it."),
                         QStringLiteral("La liste des fichiers n'est pas arrivée entière, des "
                                        "fichiers peuvent donc y manquer.")) +
               again;
    return fLangText(QStringLiteral("文件名称列表不完整:%2个条目中只收到%1个,可能缺少文件."),
                     QStringLiteral("The file list is incomplete: %1 of its %2 entries arrived, "
                                    "so files may be missing from it."),
                     QStringLiteral("La liste des fichiers est incomplète : %1 de ses %2 entrées "
                                    "sont arrivées, des fichiers peuvent donc y manquer."))
               .arg(FGather.Arrived())
               .arg(FGather.Total()) +
           again;
}

// Puts a file into FFiles at the place its list index gives it. FOnFile is told the row it landed
// on.
void TSDListChain::pPlace(const TFileListData& AFile) {
    // A name is the key of a file everywhere (a second row of it would be deleted twice).
    for (const TFileListData& f : FFiles)
        if (f.RawName == AFile.RawName) {
            pLine(clr::Maroon, QStringLiteral("文件名称[") + AFile.FileName +
                                   QStringLiteral("]已经在列表中,不再添加."));
            return;
        }
    // Before the first file placed further down the card's list; a part that names no place
    // (every index 0) keeps the order of arrival.
    const auto at = std::find_if(FFiles.begin(), FFiles.end(), [&](const TFileListData& F) {
        return F.ListIndex > AFile.ListIndex;
    });
    const int row = int(at - FFiles.begin());
    FFiles.insert(at, AFile);
    if (FOnFile) FOnFile(FFiles[size_t(row)], row);
}

// ---------------------------------------------------------------------------------------------
// Download

bool TSDDownloadChain::Start(std::vector<TFileListData> AFiles) {
    FFiles = std::move(AFiles);
    FIndex = -1;
    FFileOpen = false;
    FDone = FIncomplete = 0;
    // The read position and counts are reset on every file, so a list that was downloaded before
    // starts again from group 0.
    for (TFileListData& f : FFiles) f.RecordCount = f.CurrentReadIndex = f.CurrentReadNum = 0;
    pBegin();
    return pNextFile();
}

const TFileListData* TSDDownloadChain::CurrentFile() const {
    return FIndex >= 0 && FIndex < int(FFiles.size()) ? &FFiles[size_t(FIndex)] : nullptr;
}

// Moves to the next file the target does not hold yet. The reread counter is reset for each new
// file. After the last file, the chain finishes with how many files came whole and how many came
// incomplete.
bool TSDDownloadChain::pNextFile() {
    while (++FIndex < int(FFiles.size())) {
        const TFileListData& f = FFiles[size_t(FIndex)];
        if (FTarget.HasFile && FTarget.HasFile(f.FileName)) {
            pLine(clr::Maroon, QStringLiteral("文件名称[") + f.FileName +
                                   QStringLiteral("]与当前列表重复,放弃获取数据."));
            continue;
        }
        // Each file starts with its own rereads, so failures on the previous file do not use up
        // this file's allowance.
        pPassed();
        pAskHead();
        return true;
    }
    // Incomplete files count as downloaded: 5 whole and 2 incomplete reads "7 files downloaded, 2
    // incomplete".
    pFinish(FIncomplete ? fLangText(QStringLiteral("下载了%1个文件,其中%2个不完整."),
                                    QStringLiteral("%1 files downloaded, %2 incomplete."),
                                    QStringLiteral("%1 fichiers téléchargés, dont %2 incomplets."))
                              .arg(FDone + FIncomplete)
                              .arg(FIncomplete)
                        : fLangText(QStringLiteral("下载了%1个文件."),
                                    QStringLiteral("%1 files downloaded."),
                                    QStringLiteral("%1 fichiers téléchargés."))
                              .arg(FDone));
    return false;
}

void TSDDownloadChain::pAskHead() {
    const TFileListData& f = FFiles[size_t(FIndex)];
    pLine(clr::SkyBlue,
          QStringLiteral("准备读取文件名称[") + f.FileName + QStringLiteral("]的头数据."));
    TChainRequest r;
    r.CmdChar = SD_GET_FILE_HEAD;
    r.Payload = fSDHeadRequest(f.RawName);
    r.Prompt = QStringLiteral("读取文件头数据指令提交.");
    r.What = fLangText(QStringLiteral("文件[%1]的头数据"), QStringLiteral("the head of %1"),
                       QStringLiteral("l'en-tête de %1"))
                 .arg(f.FileName);
    const QByteArray raw = f.RawName;
    // Only a head reply naming this file is taken as the answer. The name is copied into the
    // lambda, so the match does not depend on FFiles or FIndex later.
    r.Matches = [raw](const TCmdHandleData& AData) {
        return fSameSDName(raw, fReplyRecord<TSDFileHeadDataResult>(AData).FileName);
    };
    pSend(r);
}

void TSDDownloadChain::pAskData() {
    TFileListData& f = FFiles[size_t(FIndex)];
    // The plan sets how many groups this request asks for, starting at CurrentReadIndex.
    // CurrentReadNum keeps that count for decoding the reply.
    FPlan = fPlanSDRead(f.DataNumberPerGroup, f.RecordNumber, f.CurrentReadIndex);
    f.CurrentReadNum = FPlan.Groups;
    TChainRequest r;
    r.CmdChar = SD_GET_FILE_DATA;
    r.Payload = fSDDataRequest(f.RawName, FPlan);
    r.Prompt = f.CurrentReadIndex == 0
                   ? QStringLiteral("读取文件运行数据指令[地址:0x") + fHex4(FPlan.BeginPointer) +
                         QStringLiteral("][每组") + QString::number(f.DataNumberPerGroup) +
                         QStringLiteral("字节][字节") + QString::number(FPlan.ReadBytes) +
                         QStringLiteral("]提交.")
                   : QStringLiteral("继续读取文件运行数据指令[地址:0x") +
                         fHex4(FPlan.BeginPointer) + QStringLiteral("][字节") +
                         QString::number(FPlan.ReadBytes) + QStringLiteral("]提交.");
    r.What =
        fLangText(QStringLiteral("文件[%1]地址[%2]的数据"), QStringLiteral("the data of %1 at %2"),
                  QStringLiteral("les données de %1 à %2"))
            .arg(f.FileName)
            .arg(FPlan.BeginPointer);
    const QByteArray raw = f.RawName;
    const int32_t begin = FPlan.BeginPointer;
    // A data reply must name this file and start at this block's begin pointer. A reply to an
    // earlier block of the same file is not taken as this one.
    r.Matches = [raw, begin](const TCmdHandleData& AData) {
        return fSDDataReplyOf(AData, raw, begin);
    };
    pSend(r);
}

// Any answer that is not a head answer is handled as file data.
void TSDDownloadChain::OnAnswer(const TCmdHandleData& AData) {
    if (AData.CmdChar == SD_GET_FILE_HEAD)
        pHandleHead(AData);
    else
        pHandleData(AData);
}

// Checks the head reply, opens the file in the target, and then asks for data, ends the file, or
// ends the read at once.
void TSDDownloadChain::pHandleHead(const TCmdHandleData& AData) {
    TFileListData& f = FFiles[size_t(FIndex)];
    pLine(clr::Purple,
          QStringLiteral("收到CommID[") + CommID() + QStringLiteral("]SD卡指定文件头数据信息."));
    // If the target got this file while its head was asked for, the file is skipped without being
    // opened.
    if (FTarget.HasFile && FTarget.HasFile(f.FileName)) {
        pNextFile();
        return;
    }
    const auto reply = fReplyRecord<TSDFileHeadDataResult>(AData);
    // A head found faulty is read again while rereads are left and the bytes differ. Otherwise the
    // card's head is used as it is, and the data groups are checked against it.
    if (const QString why = fSDHeadFault(reply.FileHead, f); !why.isEmpty()) {
        if (pReadAgain(AData, why)) return;
        // The card's own head (or no reading came sound): its groups are checked against it.
        pLine(clr::Maroon, QStringLiteral("文件[") + f.FileName + QStringLiteral("]") + why +
                               QStringLiteral("按此文件头继续读取."));
    }
    pPassed();
    FHead = fMakeDownloadedHead(f.FileName, reply.FileHead, FMeter);
    FHeadGroups = FHead.RecordLength;
    // FHeadBegin and FTimes are what fCheckSDRows judges each data reply against. They are reset
    // here, before the file's first group.
    FHeadBegin = reply.FileHead.BeginSampleIndex;
    FTimes.clear();
    if (FTarget.AddFile) FTarget.AddFile(f.FileName, FHead);
    // From here on the file is open, so pEndFile (directly or through OnEnded) reports its end
    // exactly once.
    FFileOpen = true;
    if (fSDFileUnreadable(f)) {
        // Bytes are there but cannot be cut into groups: never an empty file that looks whole.
        pLine(clr::Red, f.DataNumberPerGroup == 0
                            ? QStringLiteral("每组数据长度不能为0.")
                            : QStringLiteral("文件[") + f.FileName +
                                  QStringLiteral("]的每组数据长度[") +
                                  QString::number(f.DataNumberPerGroup) +
                                  QStringLiteral("]无效,文件大小[") + QString::number(f.FileSize) +
                                  QStringLiteral("]字节的数据无法读取,文件不完整."));
        pEndFile(TSDFileEnd::CutShort);
        pNextFile();
        return;
    }
    // With no groups to read, pEndRead still compares the file size and the head's count, so an
    // empty file can be reported as short on the card.
    if (f.RecordNumber <= 0) {
        pEndRead();
        return;
    }
    pAskData();
}

// Decodes one data reply, checks the groups against the head and the times before them, keeps what
// fits, and then asks for the next block or ends the file.
void TSDDownloadChain::pHandleData(const TCmdHandleData& AData) {
    TFileListData& f = FFiles[size_t(FIndex)];
    const auto reply = fReplyRecord<TSDFileRealDataResult>(AData);
    pLine(clr::Purple, QStringLiteral("收到文件[") + f.FileName +
                           QStringLiteral("]采集数据信息,本次读取[") +
                           QString::number(reply.ReadBytes) + QStringLiteral("]字节."));
    std::vector<TZOR8csvRunData> rows;
    rows.reserve(size_t(f.CurrentReadNum));
    const TSDDecodeResult r =
        fDecodeSDFileData(reply, AData.fBlockLength(), f.DataNumberPerGroup, f.CurrentReadNum,
                          FHead, FMeter.SensorTypeSumData, rows);
    const int32_t place = f.CurrentReadIndex;
    // The time of the group just before this block, when it is known. For the first block, or
    // after FTimes was cut back, there is none to check against.
    const std::optional<int64_t> before = place > 0 && size_t(place) <= FTimes.size()
                                              ? std::optional(FTimes[size_t(place) - 1])
                                              : std::nullopt;
    const TSDRowsFault fault = fCheckSDRows(rows, FHeadBegin, place, before);
    if (fault.Row >= 0 || !r.Ok) {
        // The group before the reply may be the one that is out of place: it is read again too.
        const bool stepBack = fault.Row == 0 && fault.ToTheGroupBefore;
        if (pReadAgain(AData, fault.Row >= 0 ? fault.Why : r.Error, stepBack)) return;
    } else {
        pPassed();
    }
    // What fits its place is taken; a group that does not ends the file there.
    const int32_t taken = fault.Row >= 0 ? fault.Row : r.Groups;
    rows.resize(size_t(taken));
    // FTimes holds one time per group kept, indexed by group. It is cut back to this block's
    // start, so a block read again (or a step back) replaces the old times.
    FTimes.resize(size_t(place));
    for (const TZOR8csvRunData& row : rows) FTimes.push_back(row.AcquisitionTime);
    if (!rows.empty() && FTarget.AddRows) FTarget.AddRows(f.FileName, std::move(rows));
    // After a step back the group before is already kept: the count never drops below it.
    f.RecordCount = std::max(f.RecordCount, place + taken);
    f.CurrentReadIndex = place + taken;
    // Reaching here with a fault means no reread was left or the same bytes came twice. The file
    // therefore ends at the faulty group.
    if (fault.Row >= 0) {
        pLine(clr::Red, QStringLiteral("文件[") + f.FileName + QStringLiteral("]") + fault.Why +
                            QStringLiteral("文件不完整."));
        pEndFile(TSDFileEnd::CutShort);
        pNextFile();
        return;
    }
    if (!r.Ok) {
        pLine(clr::Red, r.Error);
        // When the decoder reports that the card's data ends, the file is short on the card
        // itself, not cut short in transfer.
        if (r.CardEnds)
            pLine(clr::Red,
                  QStringLiteral("文件[") + f.FileName + QStringLiteral("]在SD卡上只有[") +
                      QString::number(f.RecordCount) + QStringLiteral("]组数据,文件大小记录[") +
                      QString::number(f.RecordNumber) + QStringLiteral("]组,文件不完整."));
        pEndFile(r.CardEnds ? TSDFileEnd::ShortOnCard : TSDFileEnd::CutShort);
        pNextFile();
        return;
    }
    // Once the groups counted reach the size's count, the read is over. pEndRead then decides
    // whether the card holds fewer groups than the head says.
    if (f.RecordCount >= f.RecordNumber) {
        pEndRead();
        return;
    }
    pAskData();
}

// Returns false when the reply cannot be read again, and the caller then takes what it has.
// AStepBack asks for the group before the current position as well.
bool TSDDownloadChain::pReadAgain(const TCmdHandleData& AData, const QString& AWhy,
                                  bool AStepBack) {
    TFileListData& f = FFiles[size_t(FIndex)];
    const QByteArray bytes(reinterpret_cast<const char*>(AData.ArrayCharValue),
                           qsizetype(AData.fBlockLength()));
    // Damage on the line does not come back the same: the same bytes again are the card's.
    if (bytes == FFailedReply || FRereads >= FMaxResends) return false;
    ++FRereads;
    FFailedReply = bytes;
    pLine(clr::Maroon, QStringLiteral("文件[") + f.FileName + QStringLiteral("]") + AWhy +
                           QStringLiteral("重新读取(%1/%2).").arg(FRereads).arg(FMaxResends));
    if (AData.CmdChar == SD_GET_FILE_HEAD) {
        pAskHead();
        return true;
    }
    // The group before is read again in place of the one kept, which stays counted until then.
    if (AStepBack && f.CurrentReadIndex > 0) --f.CurrentReadIndex;
    pAskData();
    return true;
}

// Called after a sound reply and at each new file, so the reread limit counts failures in a row at
// one place.
void TSDDownloadChain::pPassed() {
    FRereads = 0;
    FFailedReply.clear();
}

// Ends a file whose reading finished without a fault, as whole or as short on the card, and moves
// on.
void TSDDownloadChain::pEndRead() {
    const TFileListData& f = FFiles[size_t(FIndex)];
    // Not even a whole head, or fewer groups than the head counts: the card holds no more.
    const bool shortOnCard = f.FileSize < int32_t(SD_FILE_HEAD_LEN) || FHeadGroups > f.RecordCount;
    if (shortOnCard)
        pLine(clr::Red, QStringLiteral("文件[") + f.FileName + QStringLiteral("]的文件头记录[") +
                            QString::number(FHeadGroups) + QStringLiteral("]组数据,文件大小[") +
                            QString::number(f.FileSize) + QStringLiteral("]字节只有[") +
                            QString::number(f.RecordCount) +
                            QStringLiteral("]组,SD卡上的文件不完整."));
    pEndFile(shortOnCard ? TSDFileEnd::ShortOnCard : TSDFileEnd::Whole);
    pNextFile();
}

// FFileOpen makes a second call for the same file do nothing. Each file is counted once and told
// to the target once.
void TSDDownloadChain::pEndFile(TSDFileEnd AEnd) {
    if (!FFileOpen) return;
    FFileOpen = false;
    const TFileListData& f = FFiles[size_t(FIndex)];
    // Every end that is not Whole counts as incomplete.
    AEnd == TSDFileEnd::Whole ? ++FDone : ++FIncomplete;
    // What the file should hold: the most its size or its head counts.
    const int32_t total =
        AEnd == TSDFileEnd::ShortOnCard ? std::max(f.RecordNumber, FHeadGroups) : f.RecordNumber;
    if (FTarget.FileEnded) FTarget.FileEnded(f.FileName, AEnd, f.RecordCount, total);
}

// A chain that stops early (failed, or the dialog closed) still reports the file in work, if one
// is open.
void TSDDownloadChain::OnEnded(TChainState AState) {
    // Cut short: the file in work keeps what it got and says it is incomplete.
    if (AState != TChainState::Done) pEndFile(TSDFileEnd::CutShort);
}
