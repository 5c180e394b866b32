/*
 * Builds the critical-error box and registers ShowBox as the file-error presenter, which creates,
 * runs and deletes one box per call.
 */
#include "files/widgets/FileErrorBox.h"

#include <QApplication>
#include <QMessageBox>

#include "files/FileErrors.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ResourceText.h"

namespace {

RESOURCE_STRING(SFileErrorCaption, "Error");

void ShowBox(const std::string& Text) {
    // Without an active window this passes null, and the box has no parent.
    QMessageBox* box = CreateFileErrorBox(Text, QApplication::activeWindow());
    box->exec();
    delete box;
}

}  // namespace

QMessageBox* CreateFileErrorBox(const std::string& Text, QWidget* Parent) {
    // fromStdString decodes Text as UTF-8, so callers must pass that encoding.
    auto* box = new QMessageBox(QMessageBox::Critical, ResourceText(SFileErrorCaption),
                                QString::fromStdString(Text), QMessageBox::Ok, Parent);
    box->setDefaultButton(QMessageBox::Ok);
    return box;
}

void InstallFileErrorBox() { SetFileErrorPresenter(&ShowBox); }
