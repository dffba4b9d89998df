/*
 * Builds the modal exit question: an icon, a wrapped plain-text question and two buttons whose
 * texts are set afterwards by pSetName. Each button stores its answer in FModalResult and closes
 * the dialog. The done override then reports that field instead of the code Qt passes, so the
 * dialog's result is 1 only after BtnOK and 2 in every other case.
 */
#include "uFormCloseQuery.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFormCloseQuery::TFormCloseQuery(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("FormCloseQuery"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    // Starts at 2, so a dialog closed by the close box or Escape, without any button pressed,
    // gives the "stay open" answer.
    FModalResult = 2;

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    Image1->setFixedSize(32, 32);
    LabelContent = new QLabel(this);
    LabelContent->setObjectName(QStringLiteral("LabelContent"));
    // Plain text, so a question that contains '<' or '&' is shown exactly as written.
    LabelContent->setTextFormat(Qt::PlainText);
    LabelContent->setWordWrap(true);
    LabelContent->setMinimumWidth(220);
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Enter picks Cancel, so pressing it without choosing keeps the window open.
    BtnCancel->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addWidget(LabelContent, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 16, 16, 12);
    lay->addLayout(top);
    lay->addSpacing(12);
    lay->addLayout(buttons);

    connect(BtnOK, &QPushButton::clicked, this, &TFormCloseQuery::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormCloseQuery::BtnCancelClick);
}

void TFormCloseQuery::pSetName(const TComponentTitleName& ATitles) {
    setWindowTitle(ATitles.CloseQueryPrompt);
    LabelContent->setText(ATitles.CloseQueryContent);
    BtnOK->setText(ATitles.bOK);
    BtnCancel->setText(ATitles.bCancel);
}

void TFormCloseQuery::BtnOKClick() {
    FModalResult = 1;
    // close() ends in done(), which returns the field set just above rather than the rejection
    // code.
    close();
}

void TFormCloseQuery::BtnCancelClick() {
    FModalResult = 2;
    close();
}

void TFormCloseQuery::done(int) {
    // The close box and Escape end the dialog too; the answer is always the field's.
    QDialog::done(FModalResult);
}
