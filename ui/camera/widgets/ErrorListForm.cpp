/*
 * Shows a two-column table of driver error codes and their messages. Each showing calls FillList,
 * which returns early without a loaded driver or when rows exist, so a window opened too soon
 * stays empty and is filled by a later showing.
 */
#include "ui/camera/widgets/ErrorListForm.h"

#include <QHeaderView>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

#include "camera/driver/ZorvikLibrary.h"
#include "camera/driver/ZorvikSystemInterfaces.h"
#include "platform/text/Ansi.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "ui/camera/AssistControls.h"

namespace {

RESOURCE_STRING(SErrorListCaption, "Zorvik Errors");
RESOURCE_STRING(SErrorListCode, "Code");
RESOURCE_STRING(SErrorListDescription, "Description");

}  // namespace

namespace {
constexpr int LastErrorCode = 50;
constexpr std::size_t ErrorListMessageLength = 1000;
}  // namespace

TZorvikErrorListForm::TZorvikErrorListForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
    BindResourceText(this, SErrorListCaption);
    resize(635, 398);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    fErrorList = new QTreeWidget(this);
    fErrorList->setObjectName(QStringLiteral("ErrorList"));
    // The header takes both labels in one call, so a registered function sets them together in the
    // current language.
    LanguageTexts(this)->Add([this] {
        fErrorList->setHeaderLabels(
            {ResourceText(SErrorListCode), ResourceText(SErrorListDescription)});
    });
    fErrorList->setRootIsDecorated(false);
    fErrorList->setUniformRowHeights(true);
    fStatusBar = new QStatusBar(this);
    fStatusBar->setObjectName(QStringLiteral("StatusBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fErrorList, 1);
    layout->addWidget(fStatusBar);
}

void TZorvikErrorListForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    CallGuarded([this] { FillList(); });
}

void TZorvikErrorListForm::FillList() {
    // The row count serves as the mark for "already filled"; if no code gave a message, the next
    // showing asks the driver again.
    if (!TheZorvikSystem || !TheZorvikSystem->Loaded() || fErrorList->topLevelItemCount() > 0) return;
    fErrorList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int code = 0; code <= LastErrorCode; ++code) {
        // Zeroed for each code so that no text of the previous one remains. strnlen bounds the
        // read to the 1000 bytes even when the text has no terminator.
        char buffer[ErrorListMessageLength] = {};
        if (!qv_error_message(static_cast<std::int16_t>(code), buffer)) continue;
        const std::string text = AnsiToUtf8(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
        // Passing the tree to the constructor appends the row and makes the tree its owner.
        new QTreeWidgetItem(fErrorList, {QString::number(code), QString::fromStdString(text)});
    }
    // the failed calls of the codes without message leave their error behind
    qv_error_code();
}
