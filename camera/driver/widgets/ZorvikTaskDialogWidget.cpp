/*
 * Builds a modal dialog from a specification and reports which button closed it. The constructor
 * lays out the icon, texts, buttons and optional details, and connects each button to
 * ButtonClicked with its own result number. ButtonClicked asks the specification's handler first,
 * then stores the result and accepts the dialog. The presenter runs one such dialog on the stack
 * and returns the stored result, which stays -1 when the dialog is closed without a button.
 */
#include "camera/driver/widgets/ZorvikTaskDialogWidget.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Turns CR LF pairs into single line feeds, so "a\r\nb" becomes "a\nb" and a label or text box
// shows one break.
QString Q(const std::string& s) {
    QString text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

TZorvikTaskDialogWidget::TZorvikTaskDialogWidget(const TZorvikTaskDialog& Spec, QWidget* Parent)
    : QDialog(Parent), FSpec(Spec) {
    setWindowTitle(Q(Spec.Caption));
    setModal(true);
    setMinimumWidth(480);

    auto* outer = new QVBoxLayout(this);
    auto* header = new QHBoxLayout();
    auto* icon = new QLabel(this);
    int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    header->addWidget(icon);

    auto* texts = new QVBoxLayout();
    if (!Spec.Title.empty()) {
        auto* title = new QLabel(Q(Spec.Title), this);
        title->setObjectName(QStringLiteral("title"));
        QFont f = title->font();
        f.setPointSizeF(f.pointSizeF() * 1.3);
        title->setFont(f);
        title->setStyleSheet(QStringLiteral("color: #1c3f94;"));
        title->setWordWrap(true);
        texts->addWidget(title);
    }
    auto* text = new QLabel(Q(Spec.Text), this);
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(text);
    header->addLayout(texts, 1);
    outer->addLayout(header);

    auto* buttonRow = new QHBoxLayout();
    if (Spec.ExpandFooterArea) {
        FExpand = new QToolButton(this);
        FExpand->setText(Q(Spec.ExpandButtonCaption));
        FExpand->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        FExpand->setArrowType(Qt::RightArrow);
        FExpand->setCheckable(true);
        FExpand->setAutoRaise(true);
        connect(FExpand, &QToolButton::toggled, this, [this](bool on) { SetDetailsExpanded(on); });
        buttonRow->addWidget(FExpand);
    }
    buttonRow->addStretch(1);

    // The first button in the list becomes the default, so the order in the specification decides
    // what Enter presses.
    bool first = true;
    for (const auto& b : Spec.Buttons) {
        QAbstractButton* button;
        if (Spec.UseCommandLinks) {
            // Links go straight into the outer layout and so stack above the button row, which is
            // added only after this loop.
            auto* link = new QCommandLinkButton(Q(b.Caption), Q(b.Note), this);
            outer->addWidget(link);
            button = link;
            if (first) link->setDefault(true);
        } else {
            auto* push = new QPushButton(Q(b.Caption), this);
            buttonRow->addWidget(push);
            button = push;
            if (first) push->setDefault(true);
        }
        first = false;
        int result = b.Result;
        // When two buttons share a result both still work, but Button() finds only the later one.
        FButtons[result] = button;
        connect(button, &QAbstractButton::clicked, this, [this, result] { ButtonClicked(result); });
    }
    outer->addLayout(buttonRow);

    if (Spec.ExpandFooterArea) {
        FDetails = new QPlainTextEdit(Q(Spec.ExpandedText), this);
        FDetails->setObjectName(QStringLiteral("details"));
        FDetails->setReadOnly(true);
        FDetails->setMinimumHeight(90);
        FDetails->setVisible(false);
        outer->addWidget(FDetails);
    }
}

QAbstractButton* TZorvikTaskDialogWidget::Button(int Result) const {
    auto it = FButtons.find(Result);
    return it == FButtons.end() ? nullptr : it->second;
}

// Visibility depends on the dialog as well, so this is false until the dialog itself is shown,
// even after expanding.
bool TZorvikTaskDialogWidget::DetailsExpanded() const { return FDetails && FDetails->isVisible(); }

void TZorvikTaskDialogWidget::SetDetailsExpanded(bool Expanded) {
    if (!FDetails) return;
    FDetails->setVisible(Expanded);
    if (FExpand) {
        FExpand->setArrowType(Expanded ? Qt::DownArrow : Qt::RightArrow);
        // Checking the button emits toggled, which enters this method again; by then the states
        // agree, so the nested call goes no deeper.
        if (FExpand->isChecked() != Expanded) FExpand->setChecked(Expanded);
    }
    adjustSize();
}

void TZorvikTaskDialogWidget::ButtonClicked(int Result) {
    if (FSpec.OnButtonClicked && FSpec.OnButtonClicked(Result)) return;  // the handler keeps it open
    FResult = Result;
    accept();
}

int TQtZorvikTaskDialogPresenter::Execute(const TZorvikTaskDialog& Dialog) {
    // Widgets need a QApplication; without one the answer is -1, the same as for a dialog closed
    // without a button.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return -1;
    TZorvikTaskDialogWidget w(Dialog, QApplication::activeWindow());
    w.exec();
    return w.Result();
}
