/*
 * Builds the readout window around one tree binder and keeps the title in step with the binder's
 * camera and profile. ShowReadoutForm gives the shared form a camera, then a profile, and shows
 * it; hiding the form gives that camera up again. The title is worked out from the binder and is
 * set anew after a profile change and after a rebuild of the tree. The tree and the image list
 * must exist before the binder, which is constructed on them.
 */
#include "ui/camera/widgets/ReadoutForm.h"

#include <QApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "camera/acquisition/ZorvikForms.h"
#include "platform/text/Format.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/LanguageEvents.h"
#include "ui/camera/widgets/TreeViews.h"
#include "documents/widgets/MainWindowHost.h"

namespace {

RESOURCE_STRING(SReadoutCaption, "Select Readout Setting");
// UpdateCaption passes one argument, the profile name, for the %s.
RESOURCE_STRING(SReadoutProfileCaption, "Select %s Readout Setting");
RESOURCE_STRING(SReadoutClose, "Close");

// Image 0 of the window's list: the check mark of the current setting.
QIcon CheckMarkIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0x1e, 0x8c, 0x32), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath path;
    path.moveTo(3.0, 8.5);
    path.lineTo(6.5, 12.0);
    path.lineTo(13.0, 4.0);
    painter.drawPath(path);
    // Ended by hand, because the painter is still in scope when the pixmap goes into the icon.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

// The window's binder: the caption follows the tree's binding.
class TZorvikReadoutForm::TBinder : public TTreeViewReadout {
public:
    TBinder(TZorvikReadoutForm* AForm, std::int32_t AProfile)
        : TTreeViewReadout(AForm->fReadoutTree, AProfile, &AForm->fImageList), fForm(AForm) {}

    // The tree and the caption anew (after a language change).
    void Refresh() { CallGuarded([this] { UpdateControl(); }); }

protected:
    void UpdateControl() override {
        // Setting the caption from a destructor places it after the rebuild of the tree, and it
        // still happens when the rebuild throws.
        struct TCaption {
            TZorvikReadoutForm* Form;
            ~TCaption() { Form->UpdateCaption(); }
        } caption{fForm};
        TTreeViewReadout::UpdateControl();
    }

private:
    TZorvikReadoutForm* fForm;
};

TZorvikReadoutForm::TZorvikReadoutForm(QWidget* Parent)
    : QDialog(Parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    KeepAboveMainWindow(this);
    fImageList.append(CheckMarkIcon());

    fReadoutTree = new QTreeWidget(this);
    fReadoutTree->setObjectName(QStringLiteral("ReadoutTree"));
    fReadoutTree->setHeaderHidden(true);
    fReadoutTree->setColumnCount(1);
    fCloseBtn = ResourceBound(new QPushButton(this), SReadoutClose);
    fCloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // Push buttons in a QDialog are auto default unless told otherwise, and Enter could then press
    // Close.
    fCloseBtn->setAutoDefault(false);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(fCloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(fReadoutTree, 1);
    layout->addLayout(buttons);
    resize(322, 274);

    // Escape closes through QDialog's reject, as the button does
    connect(fCloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(fReadoutTree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem*, int) { ReadoutTreeDblClick(); });

    // the live view profile, following the active camera
    fAssistReadout = MakeAssist<TBinder>(this, 1);
    // An update made while MakeAssist is still running finds fAssistReadout empty and can set only
    // the plain title, so the title is set again here.
    UpdateCaption();
    LanguageTexts(this)->Add([this] { fAssistReadout->Refresh(); });
}

TZorvikReadoutForm::~TZorvikReadoutForm() {
    // the binder lets go of the tree while the tree still exists
    fAssistReadout.reset();
}

TTreeViewReadout* TZorvikReadoutForm::AssistReadout() const { return fAssistReadout.get(); }

void TZorvikReadoutForm::SetProfile(std::int32_t Value) {
    if (!fAssistReadout) return;
    struct TCaption {
        TZorvikReadoutForm* Form;
        ~TCaption() { Form->UpdateCaption(); }
    } caption{this};
    fAssistReadout->SetProfile(Value);
}

void TZorvikReadoutForm::SetCamera(TZorvikCameraInterface* Value) {
    if (!fAssistReadout) return;
    if (!Value) {
        fAssistReadout->SetTrackActiveCamera(true);
        return;
    }
    // Tracking goes off first, so that the named camera is not handed to a binder that still
    // follows the active one.
    fAssistReadout->SetTrackActiveCamera(false);
    fAssistReadout->SetCamera(Value);
}

void TZorvikReadoutForm::UpdateCaption() {
    TZorvikCameraInterface* camera = fAssistReadout ? fAssistReadout->Camera() : nullptr;
    std::string caption = LoadResString(SReadoutCaption);
    if (camera && camera->IsOpen()) {
        TZorvikParamsInterface* params = camera->Params();
        const std::int32_t profile = fAssistReadout->Profile();
        // A profile outside the camera's range keeps the plain title: with three profiles, 0 to 2
        // are named and 3 is not.
        if (params && profile >= 0 && profile < params->ProfileCount())
            caption = Format(LoadResString(SReadoutProfileCaption), {params->GetProfileName(profile)});
    }
    setWindowTitle(QString::fromStdString(caption));
}

void TZorvikReadoutForm::ReadoutTreeDblClick() {
    // The setting is written before accept, because closing hides the window and hideEvent then
    // gives up the camera.
    CallGuarded([this] { fAssistReadout->HandleClick(); });
    accept();
}

void TZorvikReadoutForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // centred on its owner: the parent, else the window that was active
    QWidget* owner = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    // The active window can be this window itself, and a hidden owner has no useful place on the
    // screen; in both cases the position stays.
    if (owner && owner != this && owner->isVisible())
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    // inside the work area of the owner's screen, whatever part of the owner lies on it
    if (QScreen* screen = owner && owner->screen() ? owner->screen() : this->screen()) {
        const QRect work = screen->availableGeometry();
        const QSize size = frameGeometry().size();
        // QRect::right is the last column inside the area, hence the + 1: with columns 0 to 1919
        // and a frame 330 wide, x is at most 1590. The outer max wins when the window is larger
        // than the area, so its top left corner stays in view.
        move(std::max(work.left(), std::min(x(), work.right() + 1 - size.width())),
             std::max(work.top(), std::min(y(), work.bottom() + 1 - size.height())));
    }
}

void TZorvikReadoutForm::hideEvent(QHideEvent* Event) {
    QDialog::hideEvent(Event);
    // the opener's camera was for that showing only
    CallGuarded([this] { SetCamera(nullptr); });
}

void ShowReadoutForm(std::int32_t AProfile, TZorvikCameraInterface* ACamera) {
    TZorvikFormsInterface* forms = TheZorvikSystem ? TheZorvikSystem->Forms() : nullptr;
    auto* form = forms ? qobject_cast<TZorvikReadoutForm*>(forms->Readout()) : nullptr;
    if (!form) return;
    // Both values are set for each showing: hideEvent has dropped the last camera, while the
    // profile is still that of the last opener.
    form->SetCamera(ACamera);
    form->SetProfile(AProfile);
    ShowZorvikForm(form, true);
}
