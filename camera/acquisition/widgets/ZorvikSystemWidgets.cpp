#include "camera/acquisition/widgets/ZorvikSystemWidgets.h"

#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>

#include <memory>

#include "camera/acquisition/ZorvikForms.h"
#include "camera/acquisition/widgets/GainWizard.h"

QFileDialog* TZorvikDriverFileDialog::MakeDialog(const TZorvikDriverFileRequest& Request) {
    auto* dialog = new QFileDialog(nullptr, QString::fromStdString(Request.Title),
                                   QString::fromStdString(Request.Folder));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setLabelText(QFileDialog::FileName, QString::fromStdString(Request.FileNameLabel));
    dialog->setDefaultSuffix(QString::fromStdString(Request.DefaultSuffix));
    dialog->setFilter(dialog->filter() | QDir::Hidden | QDir::System);
    QStringList filters;
    for (const TZorvikDriverFileFilter& f : Request.Filters)
        filters << QStringLiteral("%1 (%2)").arg(QString::fromStdString(f.Name), QString::fromStdString(f.Mask));
    dialog->setNameFilters(filters);
    if (Request.SelectedFilter >= 0 && Request.SelectedFilter < filters.size())
        dialog->selectNameFilter(filters[Request.SelectedFilter]);
    return dialog;
}

bool TZorvikDriverFileDialog::Choose(const TZorvikDriverFileRequest& Request, std::string& Path) {
    std::unique_ptr<QFileDialog> dialog(MakeDialog(Request));
    if (dialog->exec() != QDialog::Accepted) return false;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty()) return false;
    Path = files.first().toStdString();
    return true;
}

namespace {

void ShowForm(QWidget* Form, bool Modal) {
    if (!Modal) {
        Form->show();
        Form->raise();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(Form)) {
        dialog->exec();
        return;
    }
    // A modal window that is not a dialog: its own loop until it is hidden.
    QPointer<QWidget> form(Form);
    Form->setWindowModality(Qt::ApplicationModal);
    Form->show();
    QEventLoop loop;
    while (form && form->isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

void InstallZorvikSystemWidgets() {
    static TZorvikDriverFileDialog chooser;
    SetZorvikDriverFileChooser(&chooser);
    RegisterZorvikFormShower(&ShowForm);
    RegisterGainWizard();
}
