/*
 * Carries out the changes of the meter's card and settles what the card holds afterwards.
 * TSDDeleteChain sends one deletion request per file, each matched by name, and reports every
 * acknowledgement. TSDFormatChain sends a single format request. TSDCardChange runs one of these
 * chains. When that chain ends neither done nor cancelled, the list chain reads the card, and the
 * file in question (or each watched file of a format) is settled by whether the whole list still
 * holds it. A deletion found done on the card goes on with the files after it, so the change keeps
 * the whole file list and the offset of the delete chain's current run.
 */
#include "uZOR8DownLoadChainCard.h"

#include <algorithm>

#include "uAppDataDef.h"
#include "uBaseDef.h"
#include "uProtocolDef.h"

namespace {

// Used both by the format chain's own closing line and by the change's Done end, so both say the
// same.
QString fFormattedText() {
    return fLangText(QStringLiteral("仪表SD卡已格式化."),
                     QStringLiteral("The meter's card was formatted."),
                     QStringLiteral("La carte de l'appareil a été formatée."));
}

// ACount is the number of files settled Gone, whether acknowledged or found missing from the list.
QString fDeletedText(int ACount) {
    return fLangText(QStringLiteral("已从SD卡删除%1个文件."),
                     QStringLiteral("%1 files deleted from the card."),
                     QStringLiteral("%1 fichiers supprimés de la carte."))
        .arg(ACount);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Deletion

bool TSDDeleteChain::Start(std::vector<TFileListData> AFiles) {
    FFiles = std::move(AFiles);
    FIndex = 0;
    // Deleted() counts only this run's acknowledgements; TSDCardChange::fRest relies on that to
    // find the file in question.
    FDeleted.clear();
    // An empty list sends nothing and leaves Current() null.
    if (FFiles.empty()) return false;
    pBegin();
    pAskDelete();
    return true;
}

// Null once every file was acknowledged (FIndex reached the size), so a cancel then settles no
// file as not known.
const TFileListData* TSDDeleteChain::Current() const {
    return FIndex < FFiles.size() ? &FFiles[FIndex] : nullptr;
}

void TSDDeleteChain::pAskDelete() {
    const TFileListData& f = FFiles[FIndex];
    pLine(clr::SkyBlue, QStringLiteral("准备删除仪表文件[") + f.FileName + QStringLiteral("]."));
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = SD_BASE_DATA;
    r.AddDataID = 1;
    r.Payload = fSDDeleteRequest(1, f.RawName);
    r.Prompt = QStringLiteral("删除仪表文件指令提交.");
    r.What = fLangText(QStringLiteral("删除文件[%1]"), QStringLiteral("the deletion of %1"),
                       QStringLiteral("la suppression de %1"))
                 .arg(f.FileName);
    // The raw name is captured by the matcher, so it reads neither FFiles nor FIndex when a reply
    // comes. A late acknowledgement carrying another file's name is not taken for this one.
    const QByteArray raw = f.RawName;
    r.Matches = [raw](const TCmdHandleData& AData) {
        return AData.AddDataID == 1 &&
               fSameSDName(raw, fReplyRecord<TSDDeleteFileResult>(AData).SDFileName);
    };
    pSend(r);
}

void TSDDeleteChain::OnAnswer(const TCmdHandleData&) {
    const TFileListData& f = FFiles[FIndex];
    pLine(clr::Navy,
          QStringLiteral("删除指定文件[") + f.FileName + QStringLiteral("]指令完成,继续下一个..."));
    // Recorded and reported before the index moves on, so a handler calling Current() still sees
    // this file.
    FDeleted << f.FileName;
    if (FOnDeleted) FOnDeleted(f.FileName);
    // The next deletion goes only after this acknowledgement: one request in flight, in the order
    // given.
    if (++FIndex < FFiles.size()) {
        pAskDelete();
        return;
    }
    pFinish(QStringLiteral("删除指定文件指令全部完成."));
}

// ---------------------------------------------------------------------------------------------
// Format

TSDFormatChain::TSDFormatChain(QObject* AParent) : TSDCardChain(AParent) {
    FTimeoutMs = 10000;
}

bool TSDFormatChain::Start() {
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = SD_BASE_DATA;
    r.AddDataID = 0;
    // Additional byte 0 with no name asks for the format, where 1 with a name deletes a file.
    r.Payload = fSDDeleteRequest(0, QByteArray());
    r.Prompt = QStringLiteral("格式化仪表存储空间指令提交.");
    r.What = fLangText(QStringLiteral("格式化SD卡"), QStringLiteral("the format of the card"),
                       QStringLiteral("le formatage de la carte"));
    // The acknowledgement of a deletion is not the format's.
    r.Matches = [](const TCmdHandleData& AData) { return AData.AddDataID == 0; };
    return pStart(r);
}

void TSDFormatChain::OnAnswer(const TCmdHandleData&) {
    // Any reply that passes the matcher, that is any with additional byte 0, finishes the chain.
    pFinish(fFormattedText());
}

// ---------------------------------------------------------------------------------------------
// The change and what the card holds afterwards

TSDCardChange::TSDCardChange(QObject* AParent)
    : QObject(AParent),
      FDelete(new TSDDeleteChain(this)),
      FFormat(new TSDFormatChain(this)),
      FCheck(new TSDListChain(this)) {
    // Each acknowledged file is settled Gone as it comes, so Results() holds it even when a later
    // deletion fails.
    FDelete->FOnDeleted = [this](const QString& AName) { pSettle(AName, TSDCardCopy::Gone); };
    // Both write chains end in one handler; FFormatting tells which of them ran.
    connect(FDelete, &TRequestChain::Finished, this, &TSDCardChange::pOnWriteEnded);
    connect(FFormat, &TRequestChain::Finished, this, &TSDCardChange::pOnWriteEnded);
    connect(FCheck, &TRequestChain::Finished, this, &TSDCardChange::pOnCheckEnded);
}

void TSDCardChange::SetCommID(const QString& ACommID) {
    for (TRequestChain* c : Chains()) c->SetCommID(ACommID);
}

void TSDCardChange::SetSendFunc(const TChainSendFunc& AFunc) {
    for (TRequestChain* c : Chains()) c->SetSendFunc(AFunc);
}

bool TSDCardChange::StartDelete(std::vector<TFileListData> AFiles) {
    // Refused while a change runs, so its state is not reset under a chain in flight.
    if (FRunning || AFiles.empty()) return false;
    FFiles = std::move(AFiles);
    // The delete chain's first file is FFiles[0]. FFiles keeps the whole list, since Start takes
    // its own copy, for fRest.
    FAt = 0;
    FFormatting = false;
    FResults.clear();
    FListRead = false;
    FResultText.clear();
    FRunning = true;
    FDelete->Start(FFiles);
    return true;
}

bool TSDCardChange::StartFormat(const QStringList& AWatched) {
    if (FRunning) return false;
    // Nothing here checks AWatched: with no watched file the format settles nothing.
    FWatched = AWatched;
    FFormatting = true;
    FResults.clear();
    FListRead = false;
    FResultText.clear();
    FRunning = true;
    FFormat->Start();
    return true;
}

std::vector<TFileListData> TSDCardChange::fRest() const {
    // The file in question sits at FAt plus this run's acknowledgements; the rest begins one after
    // it. Example: five files, FAt 0, two acknowledged and the third silent give next 3, so the
    // rest is files 3 and 4. That second run has FAt 3; one acknowledged and the next silent give
    // 5, and nothing is left.
    const size_t next = FAt + size_t(FDelete->Deleted().size()) + 1;
    return next < FFiles.size()
               ? std::vector<TFileListData>(FFiles.begin() + qsizetype(next), FFiles.end())
               : std::vector<TFileListData>{};
}

void TSDCardChange::pSettle(const QString& AName, TSDCardCopy AResult) {
    FResults.emplace_back(AName, AResult);
    emit FileSettled(AName, AResult);
}

void TSDCardChange::pEnd(TSDCardEnd AEnd, const QString& AText) {
    // FRunning drops before the signals, so a slot on Finished sees IsRunning() false and may
    // start another change.
    FRunning = false;
    FEnd = AEnd;
    FResultText = AText;
    emit Line(AEnd == TSDCardEnd::Done        ? clr::Navy
              : AEnd == TSDCardEnd::Cancelled ? clr::Maroon
                                              : clr::Red,
              AText);
    emit Finished(AEnd, AText);
}

void TSDCardChange::pOnWriteEnded(TChainState AState, const QString& AText) {
    // A chain's end that comes after the change has ended is ignored.
    if (!FRunning) return;
    switch (AState) {
        case TChainState::Done:
            if (FFormatting) {
                // An acknowledged format settles every watched file Gone without reading the list.
                for (const QString& name : FWatched) pSettle(name, TSDCardCopy::Gone);
                pEnd(TSDCardEnd::Done, fFormattedText());
            } else {
                pEnd(TSDCardEnd::Done, fDeletedText(fGoneCount()));
            }
            return;
        case TChainState::Cancelled:
            // Cancelled: the outcome of the request in flight is not known. Files already
            // acknowledged stay Gone.
            if (FFormatting) {
                for (const QString& name : FWatched) pSettle(name, TSDCardCopy::NotKnown);
            } else if (const TFileListData* f = FDelete->Current()) {
                pSettle(f->FileName, TSDCardCopy::NotKnown);
            }
            pEnd(TSDCardEnd::Cancelled, AText);
            return;
        default:
            break;
    }
    // Any other end (refusal, silence) proves nothing. Its closing text is kept to head the final
    // line once the list was read.
    FWriteText = AText;
    FFormatting ? pCheckFormat() : pCheckDeletion();
}

void TSDCardChange::pCheckDeletion() {
    const TFileListData* f = FDelete->Current();
    // Empty when no file is current.
    FInQuestion = f ? f->FileName : QString();
    emit Line(clr::Maroon,
              fLangText(QStringLiteral("没有收到删除文件[%1]的应答,读取SD卡的文件列表来确认."),
                        QStringLiteral("The deletion of %1 was not acknowledged: the card's file "
                                       "list is read to find out whether it went."),
                        QStringLiteral("La suppression de %1 n'a pas été acquittée : la liste des "
                                       "fichiers de la carte est lue pour savoir s'il est parti."))
                  .arg(FInQuestion));
    FCheck->Start();
}

void TSDCardChange::pCheckFormat() {
    emit Line(clr::Maroon,
              fLangText(QStringLiteral("没有收到格式化SD卡的应答,读取SD卡的文件列表来确认."),
                        QStringLiteral("The format of the card was not acknowledged: the card's "
                                       "file list is read to find out."),
                        QStringLiteral("Le formatage de la carte n'a pas été acquitté : la liste "
                                       "des fichiers de la carte est lue pour le savoir.")));
    FCheck->Start();
}

void TSDCardChange::pOnCheckEnded(TChainState AState, const QString&) {
    if (!FRunning) return;
    // Only a finished and whole list can settle anything: a list cut short may lack a file that is
    // still on the card.
    FListRead = AState == TChainState::Done && FCheck->fWhole();
    if (FFormatting)
        pFormatChecked(AState == TChainState::Cancelled);
    else
        pDeletionChecked(AState == TChainState::Cancelled);
}

bool TSDCardChange::fOnCard(const QString& AName) const {
    // Compared by display name against the files the check chain listed; meaningful only where
    // FListRead holds.
    const std::vector<TFileListData>& files = FCheck->Files();
    return std::any_of(files.begin(), files.end(),
                       [&](const TFileListData& F) { return F.FileName == AName; });
}

void TSDCardChange::pFormatChecked(bool ACancelled) {
    // Every watched file is settled before the end is chosen. A cancelled check never sets
    // FListRead, so a cancel settles them all NotKnown.
    for (const QString& name : FWatched)
        pSettle(name, !FListRead      ? TSDCardCopy::NotKnown
                      : fOnCard(name) ? TSDCardCopy::Whole
                                      : TSDCardCopy::Gone);
    if (ACancelled) return pEnd(TSDCardEnd::Cancelled, FWriteText);
    if (!FListRead)
        return pEnd(TSDCardEnd::NotKnown,
                    FWriteText + QLatin1Char('\n') +
                        fLangText(QStringLiteral("不知道SD卡是否已格式化:无法完整读取SD卡的文件列表"
                                                 "来确认.本电脑上不完整文件的数据都保留;请打开文件"
                                                 "下载窗口查看SD卡上的文件."),
                                  QStringLiteral("Whether the card was formatted is not known: its "
                                                 "file list could not be read whole to find out. "
                                                 "What this PC holds of files cut short is kept; "
                                                 "open File Down to see the card's files."),
                                  QStringLiteral("On ne sait pas si la carte a été formatée : sa "
                                                 "liste de fichiers n'a pas pu être lue entière "
                                                 "pour le vérifier. Ce que ce PC a des fichiers "
                                                 "incomplets est conservé ; ouvrez la fenêtre de "
                                                 "téléchargement pour voir les fichiers de la "
                                                 "carte.")));
    // Entries() counts every entry of the list, run files or not, so a card left holding only
    // other files still counts as not formatted.
    if (FCheck->Entries() == 0)
        return pEnd(TSDCardEnd::Done,
                    fLangText(QStringLiteral("仪表SD卡上已没有文件:格式化已完成,只是它的应答没有"
                                             "收到."),
                              QStringLiteral("The meter's card holds no file any more: it was "
                                             "formatted, though its acknowledgement did not "
                                             "come."),
                              QStringLiteral("La carte de l'appareil ne contient plus aucun "
                                             "fichier : elle a été formatée, mais son "
                                             "acquittement n'est pas arrivé.")));
    // Example: a whole list of three entries ends as Failed with "(3)", and the watched files were
    // settled Whole or Gone by name.
    pEnd(TSDCardEnd::Failed,
         FWriteText + QLatin1Char('\n') +
             fLangText(QStringLiteral("SD卡没有格式化:卡上仍有文件(%1个)."),
                       QStringLiteral("The card was not formatted: it still holds files (%1)."),
                       QStringLiteral("La carte n'a pas été formatée : elle contient encore des "
                                      "fichiers (%1)."))
                 .arg(FCheck->Entries()));
}

void TSDCardChange::pDeletionChecked(bool ACancelled) {
    // Without a whole list the file stays NotKnown and the deletion stops there; the files after
    // it are not tried.
    if (ACancelled || !FListRead) {
        pSettle(FInQuestion, TSDCardCopy::NotKnown);
        if (ACancelled) return pEnd(TSDCardEnd::Cancelled, FWriteText);
        return pEnd(
            TSDCardEnd::NotKnown,
            FWriteText + QLatin1Char('\n') +
                fLangText(QStringLiteral("不知道仪表是否删除了文件[%1]:无法完整读取SD卡的文件列表"
                                         "来确认.本电脑上该文件的数据都保留;请重新打开文件下载窗"
                                         "口查看SD卡上的文件."),
                          QStringLiteral("Whether the meter deleted %1 is not known: the card's "
                                         "file list could not be read whole to find out. What "
                                         "this PC holds of it is kept; open File Down again to "
                                         "see the card's files."),
                          QStringLiteral("On ne sait pas si l'appareil a supprimé %1 : la liste "
                                         "des fichiers de la carte n'a pas pu être lue entière "
                                         "pour le vérifier. Ce que ce PC en a est conservé ; "
                                         "rouvrez la fenêtre de téléchargement pour voir les "
                                         "fichiers de la carte."))
                    .arg(FInQuestion));
    }
    // Still listed, so the deletion failed. The change ends Failed with the chain's text, and the
    // files after this one are not tried.
    if (fOnCard(FInQuestion)) {
        pSettle(FInQuestion, TSDCardCopy::Whole);
        return pEnd(TSDCardEnd::Failed, FWriteText);
    }
    pSettle(FInQuestion, TSDCardCopy::Gone);
    emit Line(clr::Navy,
              fLangText(QStringLiteral("SD卡上已没有文件[%1]:仪表删除了它,只是应答没有收到."),
                        QStringLiteral("The card no longer holds %1: the meter deleted it, though "
                                       "its acknowledgement did not come."),
                        QStringLiteral("La carte ne contient plus %1 : l'appareil l'a supprimé, "
                                       "mais son acquittement n'est pas arrivé."))
                  .arg(FInQuestion));
    // Gone after all, so the deletion goes on with the files after this one.
    std::vector<TFileListData> rest = fRest();
    if (rest.empty()) return pEnd(TSDCardEnd::Done, fDeletedText(fGoneCount()));
    // FAt becomes the index in FFiles of the new run's first file. The restarted chain clears
    // Deleted(), so fRest counts from there.
    FAt = FFiles.size() - rest.size();
    FDelete->Start(std::move(rest));
}

// Counts acknowledged files and files found missing from the list alike; NotKnown and Whole
// results are left out.
int TSDCardChange::fGoneCount() const {
    return int(std::count_if(FResults.begin(), FResults.end(),
                             [](const auto& R) { return R.second == TSDCardCopy::Gone; }));
}
