#include "uFormZOR8DownLoad.h"

#include <QColor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "uAppDataDef.h"
#include "uPrompter.h"

namespace {

const QString kTagReply = QStringLiteral("ZOR8DownLoad.OnFormCmdHandleEvent");
// Milliseconds between two counts shown on the file's bar: its text changes with every reply,
// and QProgressBar repaints at once (not at the next frame) for each new value of a "%v"
// format; a fast meter answers thousands of times a second, and painting each count cost more
// than taking the data in. 25 counts a second still run smoothly to the eye.
constexpr int kFileBarPaceMs = 40;

}  // namespace

TFormZOR8DownLoad::TFormZOR8DownLoad(QWidget* AParent, const TMeterControl& AMeterControl,
                                     TSDDownloadChain::TTarget ATarget, TReplyChannel* AChannel)
    : TMeterDialog(AParent, AMeterControl, AChannel),
      FList(new TSDListChain(this)),
      FDownload(new TSDDownloadChain(this)),
      FChange(new TSDCardChange(this)) {
    setObjectName(QStringLiteral("FormZOR8DownLoad"));
    FTag = kTagReply;
    pBuild();
    pSetCaptions();
    for (TRequestChain* c : std::initializer_list<TRequestChain*>{FList, FDownload}) pAddChain(c);
    for (TRequestChain* c : FChange->Chains()) pAddChain(c);
    FDownload->SetMeterControl(AMeterControl);
    // The window keeps its own account of the files cut short, beside the page's.
    auto pageEnded = std::move(ATarget.FileEnded);
    ATarget.FileEnded = [this, pageEnded](const QString& AName, TSDFileEnd AEnd, int32_t AGroups,
                                          int32_t ATotal) {
        if (pageEnded) pageEnded(AName, AEnd, AGroups, ATotal);
        pFileEnded(AName, AEnd, AGroups, ATotal);
    };
    FDownload->FTarget = std::move(ATarget);
    FList->FOnFile = [this](const TFileListData& AFile, int ARow) { pInsertFile(AFile, ARow); };
    FList->FOnCleared = [this] { pClearList(); };
    // What the card holds of a file once a deletion found out: a file gone leaves its rows here
    // as all there is of it; one not known keeps them as if.
    connect(FChange, &TSDCardChange::FileSettled, this,
            [this](const QString& AName, TSDCardCopy ACopy) {
                if (FDownload->FTarget.CardCopy) FDownload->FTarget.CardCopy(AName, ACopy);
            });
    connect(FChange, &TSDCardChange::Line, this,
            [this](uint32_t AColor, const QString& AText) { pShowDebugMsg(AColor, FTag, AText); });
    connect(FList, &TRequestChain::Finished, this, &TFormZOR8DownLoad::pOnListEnded);
    connect(FDownload, &TRequestChain::Progress, this, &TFormZOR8DownLoad::pShowProgress);
    connect(FDownload, &TRequestChain::Finished, this, &TFormZOR8DownLoad::pOnDownloadEnded);
    connect(FChange, &TSDCardChange::Finished, this, &TFormZOR8DownLoad::pOnDeleteEnded);
}

void TFormZOR8DownLoad::pBuild() {
    auto* root = new QVBoxLayout(this);
    gbFileList = new QGroupBox(this);
    gbFileList->setObjectName(QStringLiteral("gbFileList"));
    auto* gl = new QVBoxLayout(gbFileList);
    clbFileList = new QListWidget(gbFileList);
    clbFileList->setObjectName(QStringLiteral("clbFileList"));
    gl->addWidget(clbFileList);
    root->addWidget(gbFileList, 1);

    sProgressBar = new QProgressBar(this);
    sProgressBar->setObjectName(QStringLiteral("sProgressBar"));
    // Groups of the file in work, not a percentage: a file cut short shows what it holds.
    sProgressBar->setFormat(QStringLiteral("%v/%m"));
    FFileBarPace = new QTimer(this);
    FFileBarPace->setSingleShot(true);
    FFileBarPace->setInterval(kFileBarPaceMs);
    connect(FFileBarPace, &QTimer::timeout, this, &TFormZOR8DownLoad::pOnFileBarPace);
    sProgressBarAll = new QProgressBar(this);
    sProgressBarAll->setObjectName(QStringLiteral("sProgressBarAll"));
    FLabelBarPrompt = new QLabel(this);
    FLabelBarPrompt->setObjectName(QStringLiteral("LabelBarPrompt"));
    root->addWidget(sProgressBar);
    root->addWidget(sProgressBarAll);
    // The bars show while files come in.
    sProgressBar->hide();
    sProgressBarAll->hide();
    root->addWidget(FLabelBarPrompt);
    root->addWidget(StatusLabel());

    auto* buttons = new QHBoxLayout;
    auto makeButton = [&](const char* AName) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(AName));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    FBtnALL = makeButton("BtnALL");
    buttons->addStretch(1);
    FBtnOK = makeButton("BtnOK");
    FBtnDelete = makeButton("BtnDelete");
    FBtnCancel = makeButton("BtnCancel");
    root->addLayout(buttons);
    connect(FBtnALL, &QPushButton::clicked, this, &TFormZOR8DownLoad::OnBtnALLClick);
    connect(FBtnOK, &QPushButton::clicked, this, &TFormZOR8DownLoad::OnBtnOKClick);
    connect(FBtnDelete, &QPushButton::clicked, this, &TFormZOR8DownLoad::OnBtnDeleteClick);
    connect(FBtnCancel, &QPushButton::clicked, this, &TFormZOR8DownLoad::reject);
    resize(460, 420);
}

void TFormZOR8DownLoad::pSetCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    setWindowTitle(t.FileDownFormTitle);
    gbFileList->setTitle(t.FDFormFileList);
    clbFileList->setAccessibleName(t.FDFormFileList);
    FBtnALL->setText(t.FDFormBtnALL);
    FBtnOK->setText(t.bOK);
    FBtnDelete->setText(t.bDelete);
    FBtnCancel->setText(t.bCancel);
    sProgressBar->setAccessibleName(t.FileDownFormTitle);
    sProgressBarAll->setAccessibleName(t.FDFormFileList);
}

void TFormZOR8DownLoad::pSetBusy(bool ABusy) {
    FBtnALL->setEnabled(!ABusy);
    FBtnOK->setEnabled(!ABusy);
    FBtnDelete->setEnabled(!ABusy);
    // Cancel always works: it stops what runs and closes.
}

void TFormZOR8DownLoad::pInit() {
    FLabelBarPrompt->clear();
    pSetStatus(QString());
    FListMissing.clear();
    pClearList();
    pSetBusy(true);
    FList->Start();
}

void TFormZOR8DownLoad::pClearList() {
    clbFileList->clear();
    FFileListData.clear();
}

void TFormZOR8DownLoad::pInsertFile(const TFileListData& AFile, int ARow) {
    const int row = std::clamp(ARow, 0, int(FFileListData.size()));
    FFileListData.insert(FFileListData.begin() + row, AFile);
    auto* item = new QListWidgetItem(AFile.FileNameStr);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    clbFileList->insertItem(row, item);
    for (const TCutShort& f : FCutShort)
        if (f.FileName == AFile.FileName) {
            item->setForeground(QColor(0xB0, 0, 0));
            item->setToolTip(fCutShortText(f));
        }
    pShowDebugMsg(clr::Navy, FTag,
                  QStringLiteral("添加索引[") + QString::number(row) +
                      QStringLiteral("]文件名称[") + AFile.FileNameStr + QStringLiteral("]."));
}

void TFormZOR8DownLoad::pOnListEnded(TChainState AState, const QString& AText) {
    pSetBusy(false);
    // A list that did not come whole says so, whatever ended it, and keeps saying so.
    FListMissing = AState == TChainState::Cancelled ? QString() : FList->fIncompleteText();
    FListFailed = AState == TChainState::Failed;
    if (AState == TChainState::Failed)
        pSetStatus(FListMissing.isEmpty() || AText == FListMissing
                       ? AText
                       : AText + QLatin1Char('\n') + FListMissing,
                   true);
    else if (!FListMissing.isEmpty())
        pSetStatus(FListMissing);
}

void TFormZOR8DownLoad::pSetStatusWithList(QStringList ALines, bool AIsError) {
    if (!FListMissing.isEmpty()) ALines << FListMissing;
    pSetStatus(ALines.join(QLatin1Char('\n')),
               AIsError || (FListFailed && !FListMissing.isEmpty()));
}

void TFormZOR8DownLoad::OnBtnALLClick() {
    for (int i = 0; i < clbFileList->count(); ++i) clbFileList->item(i)->setCheckState(Qt::Checked);
}

std::vector<TFileListData> TFormZOR8DownLoad::fCheckedFiles() const {
    std::vector<TFileListData> files;
    for (int i = 0; i < clbFileList->count() && i < int(FFileListData.size()); ++i)
        if (clbFileList->item(i)->checkState() == Qt::Checked)
            files.push_back(FFileListData[size_t(i)]);
    return files;
}

void TFormZOR8DownLoad::OnBtnOKClick() {
    std::vector<TFileListData> files = fCheckedFiles();
    if (files.empty()) {
        accept();
        return;
    }
    pSetStatus(QString());
    pSetBusy(true);
    sProgressBarAll->setRange(0, int(files.size()));
    sProgressBarAll->setValue(0);
    sProgressBar->show();
    sProgressBarAll->show();
    // When every checked file is in the page already the chain ends at once, and its end closes
    // the dialog.
    FDownload->Start(std::move(files));
}

void TFormZOR8DownLoad::pShowProgress() {
    const TFileListData* f = FDownload->CurrentFile();
    if (!f) return;
    FFileBarMax = std::max(f->RecordNumber, 1);
    FFileBarValue = std::min(f->RecordCount, FFileBarMax);
    // The first count of a pace shows at once, the last one when the pace ends.
    if (FFileBarPace->isActive()) {
        FFileBarPending = true;
    } else {
        pShowFileBar();
        FFileBarPace->start();
    }
    sProgressBarAll->setRange(0, FDownload->FileTotal());
    sProgressBarAll->setValue(FDownload->FileIndex());
    FLabelBarPrompt->setText(QStringLiteral("%1: %2/%3    (%4/%5)")
                                 .arg(f->FileName)
                                 .arg(f->RecordCount)
                                 .arg(f->RecordNumber)
                                 .arg(FDownload->FileIndex() + 1)
                                 .arg(FDownload->FileTotal()));
}

void TFormZOR8DownLoad::pShowFileBar() {
    FFileBarPending = false;
    sProgressBar->setRange(0, FFileBarMax);
    sProgressBar->setValue(FFileBarValue);
}

void TFormZOR8DownLoad::pOnFileBarPace() {
    if (!FFileBarPending) return;
    pShowFileBar();
    FFileBarPace->start();
}

QString TFormZOR8DownLoad::fCutShortText(const TCutShort& AFile) {
    if (AFile.OnCard)
        return fLangText(
                   QStringLiteral("文件[%1]在仪表SD卡上就不完整:只有%2/%3组数据;已保留的数据标"
                                  "记为不完整,保存为[%1_incomplete.csv]."),
                   QStringLiteral("File [%1] is incomplete on the meter's card: it holds "
                                  "only %2 of %3 groups. What it holds is kept, marked "
                                  "incomplete, as [%1_incomplete.csv]."),
                   QStringLiteral("Le fichier [%1] est incomplet sur la carte de "
                                  "l'appareil : elle n'en a que %2 groupes sur %3. Ce "
                                  "qu'elle contient est conservé, marqué incomplet, sous "
                                  "[%1_incomplete.csv]."))
            .arg(AFile.FileName)
            .arg(AFile.Groups)
            .arg(AFile.Total);
    if (AFile.Total <= 0)
        return fLangText(QStringLiteral("文件[%1]的每组数据长度无效,无法读取."),
                         QStringLiteral("File [%1] cannot be read: its group length is not "
                                        "usable."),
                         QStringLiteral("Le fichier [%1] ne peut pas être lu : la longueur de "
                                        "ses groupes n'est pas utilisable."))
            .arg(AFile.FileName);
    return fLangText(QStringLiteral("文件[%1]没有读完整:只有%2/%3组数据,没有保存;可以再次下载."),
                     QStringLiteral("File [%1] is incomplete: only %2 of %3 groups arrived. It "
                                    "was not saved; it can be downloaded again."),
                     QStringLiteral("Le fichier [%1] est incomplet : seulement %2 groupes sur %3 "
                                    "sont arrivés. Il n'a pas été enregistré ; il peut être "
                                    "téléchargé à nouveau."))
        .arg(AFile.FileName)
        .arg(AFile.Groups)
        .arg(AFile.Total);
}

void TFormZOR8DownLoad::pFileEnded(const QString& AName, TSDFileEnd AEnd, int32_t AGroups,
                                   int32_t ATotal) {
    const bool complete = AEnd == TSDFileEnd::Whole;
    // The bar shows what the file ended with, also from its last reply.
    sProgressBar->setRange(0, std::max(ATotal, 1));
    sProgressBar->setValue(std::min(AGroups, std::max(ATotal, 1)));
    std::erase_if(FCutShort, [&](const TCutShort& F) { return F.FileName == AName; });
    if (!complete) FCutShort.push_back({AName, AGroups, ATotal, AEnd == TSDFileEnd::ShortOnCard});
    for (size_t row = 0; row < FFileListData.size(); ++row) {
        if (FFileListData[row].FileName != AName) continue;
        QListWidgetItem* item = clbFileList->item(int(row));
        if (!item) break;
        if (complete) {
            item->setData(Qt::ForegroundRole, QVariant());
            item->setToolTip(QString());
        } else {
            item->setForeground(QColor(0xB0, 0, 0));
            item->setToolTip(fCutShortText(FCutShort.back()));
        }
    }
}

void TFormZOR8DownLoad::pOnDownloadEnded(TChainState AState, const QString& AText) {
    pSetBusy(false);
    // The file's bar ends on the last count, whatever the pace.
    FFileBarPace->stop();
    if (FFileBarPending) pShowFileBar();
    // Every file was taken in turn only when the download ran to its end.
    sProgressBarAll->setValue(AState == TChainState::Done ? sProgressBarAll->maximum()
                                                          : FDownload->FilesDone());
    FLabelBarPrompt->clear();
    if (AState == TChainState::Done && FDownload->FilesIncomplete() == 0) {
        accept();
        return;
    }
    if (AState == TChainState::Cancelled) return;
    // What is on disk and what is not, then why the download stopped.
    QStringList lines;
    for (const TCutShort& f : FCutShort) lines << fCutShortText(f);
    if (AState != TChainState::Done || lines.isEmpty()) lines << AText;
    pSetStatusWithList(lines, true);
}

void TFormZOR8DownLoad::OnClosing() {
    if (!IsMeterGone()) return;
    // The window goes at once with its meter: the user learns why, and what was cut short,
    // where they look.
    QStringList lines{GoneReason(),
                      fLangText(QStringLiteral("文件下载窗口已关闭."),
                                QStringLiteral("The File Down window was closed."),
                                QStringLiteral("La fenêtre de téléchargement a été fermée."))};
    for (const TCutShort& f : FCutShort) lines << fCutShortText(f);
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    Prompter().Warning(owner, windowTitle(), lines.join(QLatin1Char('\n')));
}

void TFormZOR8DownLoad::OnBtnDeleteClick() {
    std::vector<TFileListData> files = fCheckedFiles();
    if (files.empty() || !fConfirmDelete(files)) return;
    std::reverse(files.begin(), files.end());  // from the bottom of the list up
    pSetStatus(QString());
    pSetBusy(true);
    FChange->StartDelete(std::move(files));
}

bool TFormZOR8DownLoad::fConfirmDelete(const std::vector<TFileListData>& AFiles) {
    const auto& partial = FDownload->FTarget.PartialCopies;
    std::vector<TSDPartialCopy> lost;
    for (const TSDPartialCopy& p : partial ? partial() : std::vector<TSDPartialCopy>{})
        if (std::any_of(AFiles.begin(), AFiles.end(),
                        [&](const TFileListData& F) { return F.FileName == p.FileName; }))
            lost.push_back(p);
    // Only the rest of a file cut short goes for good: the user is asked, with its name.
    return lost.empty() ||
           Prompter().Question(this, FBtnDelete->text(), fSDPartialCopiesQuestion(lost, false),
                               TPromptButtons::YesNo);
}

void TFormZOR8DownLoad::pOnDeleteEnded(TSDCardEnd AEnd, const QString& AText) {
    if (AEnd == TSDCardEnd::Cancelled) return;
    // Read whole to find out, the card's list is shown in place of the one before.
    if (FChange->fCardListRead()) FListMissing.clear();
    const QStringList lines = AEnd == TSDCardEnd::Done ? QStringList() : QStringList{AText};
    if (!lines.isEmpty() || !FListMissing.isEmpty())
        pSetStatusWithList(lines, AEnd != TSDCardEnd::Done);
    // The rows go once the meter has had its moment; the files that went are gone also when a
    // later deletion failed.
    QTimer::singleShot(100, this, [this] {
        pRemoveDeleted();
        pSetBusy(false);
    });
}

void TFormZOR8DownLoad::pRemoveDeleted() {
    const QString tag = QStringLiteral("ZOR8DownLoad.pPerformDelete");
    if (FChange->fCardListRead()) {
        // Read to find out what a deletion did: the card's own list takes the window's place,
        // less what the deletion took after it.
        pClearList();
        const std::vector<TFileListData>& files = FChange->CheckChain()->Files();
        for (size_t i = 0; i < files.size(); ++i) pInsertFile(files[i], int(i));
    }
    QStringList deleted;
    for (const auto& [name, copy] : FChange->Results())
        if (copy == TSDCardCopy::Gone) deleted << name;
    for (int i = clbFileList->count() - 1; i >= 0; --i) {
        if (i >= int(FFileListData.size()) || !deleted.contains(FFileListData[size_t(i)].FileName))
            continue;
        const QString name = FFileListData[size_t(i)].FileName;
        delete clbFileList->takeItem(i);
        FFileListData.erase(FFileListData.begin() + i);
        pShowDebugMsg(clr::Navy, tag,
                      QStringLiteral("删除索引[") + QString::number(i) + QStringLiteral("]文件[") +
                          name + QStringLiteral("]删除后Count[") +
                          QString::number(clbFileList->count()) + QStringLiteral("]."));
    }
    pShowDebugMsg(clr::Orange, tag, QStringLiteral("删除指定文件指令全部完成."));
}
