/*
 * Turns a dialog description into a modal Qt dialog and reports how it was closed. The constructor
 * lays out icon, texts, buttons and hidden details, and files each button under its result number.
 * A click on an ordinary button runs through ButtonClicked, where the description's handler may
 * keep the dialog open; Cancel, Esc and the close box do not ask that handler. Whichever way the
 * dialog closes, FResult is set first, so Execute can read it once exec returns.
 */
#include "platform/widgets/TaskDialogWidget.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"

namespace {

RESOURCE_STRING(STaskDialogCancel, "Cancel");
RESOURCE_STRING(STaskDialogOK, "OK");

// Windows line ends become single line feeds, so "a\r\nb" gives two lines with no stray carriage
// return; a lone \r stays.
QString DialogText(const std::string& s) {
    QString text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// None would fall to the critical icon here, so the caller has to rule it out first, as the
// constructor does.
QStyle::StandardPixmap StandardIcon(TTaskDialogIcon Icon) {
    switch (Icon) {
    case TTaskDialogIcon::Warning: return QStyle::SP_MessageBoxWarning;
    case TTaskDialogIcon::Information: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_MessageBoxCritical;
    }
}

}  // namespace

TTaskDialogWidget::TTaskDialogWidget(const TTaskDialog& Spec, QWidget* Parent)
    : QDialog(Parent), FSpec(Spec) {
    setWindowTitle(DialogText(Spec.Caption));
    setModal(true);
    setMinimumWidth(480);

    auto* outer = new QVBoxLayout(this);
    auto* header = new QHBoxLayout();
    if (Spec.MainIcon != TTaskDialogIcon::None) {
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("icon"));
        const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(StandardIcon(Spec.MainIcon), nullptr, this).pixmap(iconSize, iconSize));
        icon->setAlignment(Qt::AlignTop);
        header->addWidget(icon);
    }

    auto* texts = new QVBoxLayout();
    if (!Spec.Title.empty()) {
        auto* title = new QLabel(DialogText(Spec.Title), this);
        title->setObjectName(QStringLiteral("title"));
        QFont f = title->font();
        f.setPointSizeF(f.pointSizeF() * 1.3);
        title->setFont(f);
        title->setStyleSheet(QStringLiteral("color: #1c3f94;"));
        title->setWordWrap(true);
        texts->addWidget(title);
    }
    auto* text = new QLabel(DialogText(Spec.Text), this);
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(text);
    // The stretch of 1 gives the texts the spare width, so the icon keeps its own size.
    header->addLayout(texts, 1);
    outer->addLayout(header);

    auto* buttonRow = new QHBoxLayout();
    if (Spec.ExpandFooterArea) {
        FExpand = new QToolButton(this);
        FExpand->setText(DialogText(Spec.ExpandButtonCaption));
        FExpand->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        FExpand->setArrowType(Qt::RightArrow);
        FExpand->setCheckable(true);
        FExpand->setAutoRaise(true);
        connect(FExpand, &QToolButton::toggled, this, [this](bool on) { SetDetailsExpanded(on); });
        buttonRow->addWidget(FExpand);
    }
    // Keeps the expand button at the left and pushes the buttons added after it to the right.
    buttonRow->addStretch(1);

    // The default button: the one named, else the first.
    int defaultResult = Spec.Buttons.empty() ? TaskDialogCancel : Spec.Buttons.front().Result;
    // A default counts as named only if it exists in this dialog. With button results 100 and 101,
    // a DefaultButton of 101 is taken, while 0 or 7 matches nothing and leaves 100, the first.
    bool named = Spec.CancelButton && Spec.DefaultButton == TaskDialogCancel;
    for (const auto& b : Spec.Buttons) named = named || (Spec.DefaultButton != 0 && b.Result == Spec.DefaultButton);
    if (named) defaultResult = Spec.DefaultButton;

    // FButtons holds one button per result: if two share a number, Button() finds the later one,
    // though a click on either reports that number.
    auto addButton = [&](QAbstractButton* button, int result) {
        FButtons[result] = button;
        connect(button, &QAbstractButton::clicked, this, [this, result] { ButtonClicked(result); });
    };
    bool defaultSet = false;
    for (const auto& b : Spec.Buttons) {
        // When a result occurs twice, only the first button with it becomes the default.
        const bool isDefault = !defaultSet && b.Result == defaultResult;
        defaultSet = defaultSet || isDefault;
        if (Spec.UseCommandLinks) {
            auto* link = new QCommandLinkButton(DialogText(b.Caption), DialogText(b.Note), this);
            outer->addWidget(link);
            link->setDefault(isDefault);
            // An auto-default button becomes the default while it has the focus; without this,
            // tabbing through the links would move the default away from the one chosen above.
            link->setAutoDefault(false);
            addButton(link, b.Result);
        } else {
            auto* push = new QPushButton(DialogText(b.Caption), this);
            buttonRow->addWidget(push);
            push->setDefault(isDefault);
            addButton(push, b.Result);
        }
    }
    if (Spec.Buttons.empty() && !Spec.CancelButton) {
        // a message without buttons of its own gets the one that closes it
        auto* ok = new QPushButton(ResourceText(STaskDialogOK), this);
        ok->setObjectName(QStringLiteral("ok"));
        buttonRow->addWidget(ok);
        ok->setDefault(true);
        ok->setFocus();
        addButton(ok, TaskDialogOK);
    }
    if (Spec.CancelButton) {
        auto* cancel = new QPushButton(ResourceText(STaskDialogCancel), this);
        cancel->setObjectName(QStringLiteral("cancel"));
        buttonRow->addWidget(cancel);
        if (defaultResult == TaskDialogCancel) {
            cancel->setDefault(true);
            cancel->setFocus();
        }
        // Cancel is filed by hand because its click must not reach ButtonClicked. It calls
        // QDialog::reject directly and so also skips the conditions in the override below.
        FButtons[TaskDialogCancel] = cancel;
        connect(cancel, &QAbstractButton::clicked, this, [this] {
            FResult = TaskDialogCancel;
            QDialog::reject();
        });
    }
    outer->addLayout(buttonRow);

    if (Spec.ExpandFooterArea) {
        FDetails = new QPlainTextEdit(DialogText(Spec.ExpandedText), this);
        FDetails->setObjectName(QStringLiteral("details"));
        FDetails->setReadOnly(true);
        FDetails->setMinimumHeight(90);
        // Starts hidden, in step with the unchecked expand button and its right arrow.
        FDetails->setVisible(false);
        outer->addWidget(FDetails);
    }
}

QAbstractButton* TTaskDialogWidget::Button(int Result) const {
    auto it = FButtons.find(Result);
    return it == FButtons.end() ? nullptr : it->second;
}

// isVisible also depends on the dialog being on screen, so this is false until it is shown.
bool TTaskDialogWidget::DetailsExpanded() const { return FDetails && FDetails->isVisible(); }

void TTaskDialogWidget::SetDetailsExpanded(bool Expanded) {
    if (!FDetails) return;
    FDetails->setVisible(Expanded);
    if (FExpand) {
        FExpand->setArrowType(Expanded ? Qt::DownArrow : Qt::RightArrow);
        // Brings the button in line when the call came from code. setChecked emits toggled, which
        // enters this method again; by then the states agree and it goes no deeper.
        if (FExpand->isChecked() != Expanded) FExpand->setChecked(Expanded);
    }
    adjustSize();
}

void TTaskDialogWidget::reject() {
    if (FSpec.AllowCancellation || FSpec.CancelButton) {
        FResult = TaskDialogCancel;
        QDialog::reject();
    } else if (FSpec.Buttons.empty()) {
        // a message: Esc and the close box close it as its OK button does
        FResult = TaskDialogOK;
        QDialog::reject();
    }
}

// A handler that returns true keeps the dialog open and FResult as it was, so a later click or
// cancel still decides the result.
void TTaskDialogWidget::ButtonClicked(int Result) {
    if (FSpec.OnButtonClicked && FSpec.OnButtonClicked(Result)) return;  // the handler keeps it open
    FResult = Result;
    accept();
}

int TQtTaskDialogPresenter::Execute(const TTaskDialog& Dialog) {
    // Widgets need a QApplication; with none, or only a core application, nothing is built and the
    // caller is told so.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return TaskDialogNotShown;
    TTaskDialogWidget w(Dialog, QApplication::activeWindow());
    w.exec();
    return w.Result();
}
