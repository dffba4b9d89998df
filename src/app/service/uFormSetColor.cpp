/*
 * Lets the user pick a display colour for each of the eight channels. Each channel label's text
 * colour holds the pending choice: it is set from FColorDef when the dialog is shown and again on
 * Timer1's single tick, and changed by its pick button. BtnExit copies the label colours into
 * gChannelTextColor and gIniDef, writes the settings and passes them to gZOR8ControlUSL when it
 * exists. Cancel just closes, so nothing outside the labels changes.
 */
#include "uFormSetColor.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "uPageControl.h"
#include "uPrompter.h"
#include "uPublic.h"
#include "uZOR8ControlUSL.h"

namespace {
// TColor is 0xRRGGBB here: 0x123456 maps to red 0x12, green 0x34, blue 0x56, and FromQColor packs
// them back the same way.
QColor ToQColor(TColor c) {
    return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
}
TColor FromQColor(const QColor& c) {
    return (TColor(c.red()) << 16) | (TColor(c.green()) << 8) | TColor(c.blue());
}
}  // namespace

TFormSetColor::TFormSetColor(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("FormSetColor"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setWindowTitle(QStringLiteral("设置通道显示颜色"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    gbSelectChannelColor = new QGroupBox(QStringLiteral("选择设置通道数据显示颜色"), Panel1);
    gbSelectChannelColor->setObjectName(QStringLiteral("gbSelectChannelColor"));
    auto* grid = new QGridLayout(gbSelectChannelColor);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    // Channels fill four rows in two column pairs: i % 4 is the row and i / 4 picks columns 0-1 or
    // 2-3, so channel 5 sits at row 0, columns 2 and 3.
    for (int i = 0; i < 8; ++i) {
        auto* label = new QLabel(QStringLiteral("通道%1颜色").arg(i + 1), gbSelectChannelColor);
        label->setObjectName(QStringLiteral("LabelChannel%1").arg(i + 1));
        label->setTextFormat(Qt::PlainText);
        QFont f = label->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 2);
        label->setFont(f);
        auto* button = new QPushButton(QStringLiteral("选择颜色"), gbSelectChannelColor);
        button->setObjectName(i == 0 ? QStringLiteral("Btn1")
                                     : QStringLiteral("Button%1").arg(i + 1));
        LabelChannel[size_t(i)] = label;
        PickButton[size_t(i)] = button;
        grid->addWidget(label, i % 4, (i / 4) * 2);
        grid->addWidget(button, i % 4, (i / 4) * 2 + 1);
        // The index is captured by value and passed on as a channel number 1..8.
        connect(button, &QPushButton::clicked, this, [this, i] { PickClick(i + 1); });
    }
    auto* panelLay = new QVBoxLayout(Panel1);
    panelLay->setContentsMargins(0, 0, 0, 0);
    panelLay->addWidget(gbSelectChannelColor);

    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnExit = new QPushButton(QStringLiteral("确认"), this);
    BtnExit->setObjectName(QStringLiteral("BtnExit"));
    BtnExit->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnExit);
    buttons->addWidget(BtnCancel);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(14, 14, 14, 12);
    lay->addWidget(Panel1);
    lay->addSpacing(8);
    lay->addLayout(buttons);

    connect(BtnExit, &QPushButton::clicked, this, &TFormSetColor::BtnExitClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormSetColor::BtnCancelClick);

    // A single tick 100 ms after construction paints the labels again from FColorDef, picking up
    // colours given by pInit after construction.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TFormSetColor::pShowColors);
    Timer1->start();
}

void TFormSetColor::pInit(const TChanelColorDef& AColorDef) {
    // Only stored here; the labels change when the dialog is shown or the timer fires.
    FColorDef = AColorDef;
}

void TFormSetColor::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    pShowColors();
}

void TFormSetColor::pSetLabelColor(int AChannel, TColor AColor) {
    // Channel 1 maps to slot 0.
    QLabel* label = LabelChannel[size_t(AChannel - 1)];
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ToQColor(AColor));
    label->setPalette(pal);
}

TColor TFormSetColor::fLabelColor(int AChannel) const {
    return FromQColor(LabelChannel[size_t(AChannel - 1)]->palette().color(QPalette::WindowText));
}

void TFormSetColor::pShowColors() {
    for (int ch = 1; ch <= 8; ++ch) pSetLabelColor(ch, FColorDef[size_t(ch - 1)]);
}

TColor TFormSetColor::fPickColor(TColor AColor) {
    QColorDialog dlg(ToQColor(AColor), this);
    dlg.setObjectName(QStringLiteral("ColorDialog1"));
    // An accepted dialog with no valid colour keeps the old colour, as cancelling does.
    if (Prompter().ExecModal(&dlg) == QDialog::Accepted && dlg.selectedColor().isValid())
        return FromQColor(dlg.selectedColor());
    return AColor;
}

void TFormSetColor::PickClick(int AChannel) {
    // The colour dialog starts from the label's current colour, so cancelling leaves the label
    // unchanged.
    pSetLabelColor(AChannel, fPickColor(fLabelColor(AChannel)));
}

void TFormSetColor::pSaveColors() {
    for (int ch = 1; ch <= 8; ++ch) {
        const TColor c = fLabelColor(ch);
        // Each colour goes both into the program-wide array and into the settings data, which are
        // then written out.
        gChannelTextColor[size_t(ch - 1)] = c;
        gIniDef.TextColor(ch) = c;
    }
    pWriteIniTextColor(gIniDef);
    if (gZOR8ControlUSL) {
        TChanelColorDef colors{};
        // The copy is limited to the size of the colour array.
        for (size_t i = 0; i < colors.size(); ++i) colors[i] = gChannelTextColor[i];
        gZOR8ControlUSL->pResetChannelColor(colors);
    }
}

void TFormSetColor::BtnExitClick() {
    // Colours are saved before the dialog closes; cancelling skips this, and the label choices are
    // lost.
    pSaveColors();
    accept();
}

void TFormSetColor::BtnCancelClick() {
    reject();
}
