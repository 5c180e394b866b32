/*
 * Runs a document window from construction to close. closeEvent asks FormCloseQuery first and
 * calls FormClose only on a yes; there the document is told, loses its window and is deleted
 * unless locked. The image window adds a viewer and a menu, and subscribes to zoom, undo and image
 * updates so that its size and icon follow the image; these subscriptions are dropped before the
 * document can be deleted. Saving goes through the shared hooks, and menu commands pass through
 * Run, which hands exceptions to the main-thread handler.
 */
#include "documents/widgets/ChildForm.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/ImageDocumentInterfaces.h"
#include "core/ServerDefs.h"
#include "display/widgets/ArrayViewer.h"
#include "documents/ScaleBarCommands.h"
#include "documents/UndoRedo.h"
#include "documents/WindowSettings.h"
#include "documents/widgets/DisplayCommands.h"
#include "documents/widgets/MainWindowHost.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/QtText.h"

// The hooks start empty, so callers test a hook before they call it.
TDocumentSaveHooks& DocumentSaveHooks() {
    static TDocumentSaveHooks hooks;
    return hooks;
}

namespace {

// Only ever counts up, so the serial of a closed window is not given out again.
NativeInt WindowCount = 0;

// A still image: a framed landscape; a sequence: three stacked frames.
QPixmap DrawIcon(bool Sequence) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Rear frames get just an outline and a fill; the landscape is drawn in the front one.
    auto frame = [&](QRectF r, bool Front) {
        p.setPen(QPen(QColor(40, 40, 48), 1.2));
        p.setBrush(Front ? QColor(250, 250, 252) : QColor(200, 204, 212));
        p.drawRoundedRect(r, 2, 2);
        if (!Front) return;
        QRectF in = r.adjusted(3, 3, -3, -3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 170, 230));
        p.drawRect(in);
        QPainterPath hills;
        // Points are fractions of the inner rectangle. The still frame of 27 by 22 shrinks to 21
        // by 16, which puts the first peak 7.35 from the left and 7.2 below the top.
        hills.moveTo(in.left(), in.bottom());
        hills.lineTo(in.left() + in.width() * 0.35, in.top() + in.height() * 0.45);
        hills.lineTo(in.left() + in.width() * 0.55, in.top() + in.height() * 0.7);
        hills.lineTo(in.left() + in.width() * 0.75, in.top() + in.height() * 0.35);
        hills.lineTo(in.right(), in.bottom());
        hills.closeSubpath();
        p.setBrush(QColor(60, 140, 70));
        p.drawPath(hills);
        p.setBrush(QColor(250, 210, 60));
        p.drawEllipse(QPointF(in.left() + in.width() * 0.25, in.top() + in.height() * 0.28), 2.2, 2.2);
    };
    if (Sequence) {
        // Painted back to front, so each later frame covers part of the earlier ones.
        frame(QRectF(10.5, 1.5, 20, 16), false);
        frame(QRectF(6.5, 6.5, 20, 16), false);
        frame(QRectF(1.5, 12.5, 22, 18), true);
    } else {
        frame(QRectF(2.5, 5.5, 27, 22), true);
    }
    return pm;
}

QMdiSubWindow* SubWindowOf(const QWidget* Form) {
    // Null when the form does not sit directly in an MDI sub-window, for example as a
    // free-standing window.
    return Form ? qobject_cast<QMdiSubWindow*>(Form->parentWidget()) : nullptr;
}

// Exceptions must not travel through Qt's event dispatch, so they end here. The caller carries on
// afterwards and has to choose its starting values for that case.
template <class F>
void Guarded(F&& Body) {
    try {
        Body();
    } catch (...) {
        HandleMainThreadException(std::current_exception());
    }
}

}  // namespace

QIcon DocumentIcon(NativeInt Id) {
    // Drawn on the first call and not at program start, because a QPixmap needs the application
    // object. An Id other than 10 gets the still icon.
    static const QIcon still(DrawIcon(false)), sequence(DrawIcon(true));
    return Id == 10 ? sequence : still;
}

// ---------------------------------------------------------------------------
// TChildForm

TChildForm::TChildForm(QWidget* Owner, TAgentInterface* Agent) : QWidget(Owner) {
    // Closing the window also deletes it, so pointers to the form do not outlive an accepted close
    // for long.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Child"));
    resize(607, 330);
    FSerial = GetClassIndex();
    SetAgent(Agent);
}

TChildForm::~TChildForm() {
    // Destroyed without closing (the document area went first): the document
    // loses its window but is not freed here.
    if (FAgent && FAgent->Form() == this) FAgent->SetForm(nullptr);
}

NativeInt TChildForm::GetClassIndex() { return ++WindowCount; }

void TChildForm::SetAgent(TAgentInterface* Value) {
    FAgent = Value;
    if (FAgent) setWindowTitle(Q(FAgent->Caption()));
}

void TChildForm::InvalidateClient() { update(); }

bool TChildForm::FormCloseQuery() {
    if (!FAgent || !FAgent->Modified()) return true;
    const TDocumentSaveHooks& hooks = DocumentSaveHooks();
    // Stays in force when prompting is off or no question hook is set; the window then closes and
    // the changes are dropped.
    int answer = CloseAnswerDontSave;
    if (WindowSettings().PromptOnClose && hooks.Ask) {
        const TMainWindowHost* host = MainWindowHost();
        // While the main window itself is closing, the question offers no Cancel. Without a host
        // it does.
        answer = hooks.Ask(FAgent, !(host && host->Closing()));
    }
    if (answer == CloseAnswerSave) {
        // A document without a name cannot be saved under its own, so it goes to Save As.
        if (FAgent->NoName()) {
            if (hooks.SaveAs) hooks.SaveAs(FAgent);
        } else if (hooks.Save) {
            hooks.Save(FAgent);
        }
        // A cancelled Save As leaves the changes unsaved: the window stays.
        if (FAgent->Modified()) return false;
    }
    return answer != CloseAnswerCancel;
}

void TChildForm::FormClose() {
    // The local copy is needed because FAgent is cleared before the document is deleted.
    TAgentInterface* agent = FAgent;
    if (!agent) return;
    // Only now is the close certain: the document lets go of its viewer.
    agent->ClosingForm();
    agent->SignalFormClose();
    agent->SignalDeactivate();
    // Both links are cut before the delete, so the window's destructor does not touch a freed
    // document.
    agent->SetForm(nullptr);
    FAgent = nullptr;
    if (!agent->Locked()) delete agent;  // leaving the list drops its undo steps
}

void TChildForm::closeEvent(QCloseEvent* Event) {
    // Stays false if the query throws, so a failed save keeps the window open.
    bool canClose = false;
    Guarded([&] { canClose = FormCloseQuery(); });
    if (!canClose) {
        Event->ignore();
        return;
    }
    // The close is accepted even if this step throws; the error is reported and the window still
    // goes.
    Guarded([&] { FormClose(); });
    Event->accept();
}

// ---------------------------------------------------------------------------
// TImageForm

TImageForm::TImageForm(QWidget* Owner, TAgentInterface* Agent) : TChildForm(Owner, Agent) {
    // Starts as a still image; the HandleImageUpdate call at the end of the constructor changes it
    // to 10 for a sequence.
    FIconId = 2;
    setWindowIcon(DocumentIcon(FIconId));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FViewer = new TArrayViewer(this);
    FViewer->setObjectName(QStringLiteral("Viewer"));
    // the press that activates the document window also starts the tool
    FViewer->SetClickThroughActivation(true);
    layout->addWidget(FViewer);

    FContextMenu = new QMenu(this);
    FContextMenu->setObjectName(QStringLiteral("ContextMenu"));
    const TMainWindowHost* host = MainWindowHost();
    // A negative Image means no icon. The command is copied into the connection and started
    // through Run, so it gets the document bound at the time of the click.
    auto item = [&](const char* Name, const QString& Caption, int Image, std::function<void(TAgentInterface*)> Command) {
        QAction* a = FContextMenu->addAction(Caption);
        a->setObjectName(QString::fromLatin1(Name));
        if (host && Image >= 0) a->setIcon(host->AltImage(Image));
        if (Command) connect(a, &QAction::triggered, this, [this, Command] { Run(Command); });
        return a;
    };
    auto separator = [&](const char* Name) {
        QAction* a = FContextMenu->addSeparator();
        a->setObjectName(QString::fromLatin1(Name));
        return a;
    };
    ContextPlayPauseMovieCmd = item("ContextPlayPauseMovieCmd", tr("Play Movie"), -1, [this](TAgentInterface*) {
        FViewer->SetMoviePlaying(!FViewer->MoviePlaying());
    });
    ContextPlayMovieSep = separator("ContextPlayMovieSep");
    ContextFitImageCmd = item("ContextFitImageCmd", tr("Fit Image to Window"), 3, FitImage);
    ContextFitROICmd = item("ContextFitROICmd", tr("Fit ROI to Window"), 16, FitRegions);
    ContextFitWindowCmd = item("ContextFitWindowCmd", tr("Fit Window to Image"), 4, FitWindow);
    ContextActualSizeCmd = item("ContextActualSizeCmd", tr("Actual Size"), 5, [this](TAgentInterface*) {
        FViewer->SetZoom(100);
    });
    separator("N1");
    ContextAddScaleBarCmd = item("ContextAddScaleBarCmd", tr("Add Scale Bar"), 8, AddAutoScaleBar);
    separator("N2");
    ContextSaveImageCmd = item("ContextSaveImageCmd", tr("Save As..."), 17, [](TAgentInterface* Agent) {
        // The hook is looked up at the click, so one installed after this window was built is used
        // too.
        if (const auto& saveAs = DocumentSaveHooks().SaveAs) saveAs(Agent);
    });
    ContextPublishImageCmd = item("ContextPublishImageCmd", tr("Publish Image"), 9, PublishImage);
    // Play text and visibility are set each time the menu opens, since the image and the playing
    // state can change in between.
    connect(FContextMenu, &QMenu::aboutToShow, this, &TImageForm::ContextMenuPopup);
    // The form itself shows no menu; the viewer requests it and its local point is mapped to
    // screen coordinates.
    setContextMenuPolicy(Qt::NoContextMenu);
    FViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FViewer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pt) { FContextMenu->popup(FViewer->mapToGlobal(Pt)); });

    // Needs the finished viewer, whose zoom event it subscribes to.
    Subscribe();
    FViewer->setFocus();
    // Passing the document as sender takes the same path as a real update; with a null document it
    // returns at once.
    HandleImageUpdate(Agent, {});
}

// The viewer is a child widget and still alive here, because QWidget's destructor deletes children
// after this body. After a normal close FormClose has already unsubscribed, and the cleared
// pointers skip the second round.
TImageForm::~TImageForm() { Unsubscribe(); }

void TImageForm::Subscribe() {
    FViewer->OnZoom()->Add(this, &TImageForm::HandleZoom);
    TApplicationServerInterface* server = TheApplicationServer;
    if (!server) return;
    // The server's objects are remembered, so Unsubscribe removes the handlers from the very
    // objects they were added to.
    if ((FUndo = server->Undo())) FUndo->OnUndoRedo()->Add(this, &TImageForm::HandleUndoRedo);
    if ((FEvents = server->Events()))
        FEvents->AddEvent(EventImageUpdate, TAggregatedEventMethod(this, &TImageForm::HandleImageUpdate));
}

void TImageForm::Unsubscribe() {
    if (FViewer) FViewer->OnZoom()->Remove(this, &TImageForm::HandleZoom);
    if (FUndo) FUndo->OnUndoRedo()->Remove(this, &TImageForm::HandleUndoRedo);
    if (FEvents) FEvents->RemoveEvent(EventImageUpdate, TAggregatedEventMethod(this, &TImageForm::HandleImageUpdate));
    FUndo = nullptr;
    FEvents = nullptr;
}

void TImageForm::InvalidateClient() { FViewer->InvalidateEx(); }

bool TImageForm::FormCloseQuery() {
    // The movie is paused before the question appears and is not restarted here if the user
    // cancels.
    FViewer->PauseMovie();
    return TChildForm::FormCloseQuery();
}

void TImageForm::FormClose() {
    FViewer->SetClosing(true);
    // Must come before the base call, which may delete the document these handlers work on.
    Unsubscribe();
    TChildForm::FormClose();
    // The document may be gone with its attachments, while the viewer lives
    // until its deferred deletion: the key release of the keys that closed the
    // window (Ctrl+W) still reaches it, and must find no attachments.
    FViewer->SetAttachments(nullptr);
}

void TImageForm::HandleImageUpdate(TObject* Sender, std::span<const TVarRec>) {
    // The bus can report other documents too; only updates of this window's own document count.
    if (!Sender || Sender != static_cast<TObject*>(Agent())) return;
    auto* image = dynamic_cast<TImageAgentInterface*>(Agent());
    if (!image) return;
    const NativeInt wanted = image->Image().IsSequence() ? 10 : 2;
    // Most updates do not switch between still and sequence, so an unchanged icon is not set
    // again.
    if (wanted == FIconId) return;
    FIconId = wanted;
    setWindowIcon(DocumentIcon(wanted));
    if (QMdiSubWindow* sub = SubWindowOf(this)) sub->setWindowIcon(windowIcon());
}

void TImageForm::HandleZoom(TArrayViewerInterface*) {
    // FitFormToDesktop locks the viewer's events around its own zoom change to keep this refit
    // out.
    if (WindowSettings().FitOnZoom) FitWindow(Agent());
}

void TImageForm::HandleUndoRedo(TAgentInterface* Sender) {
    if (!Sender || Sender != Agent()) return;
    if (!WindowSettings().FitOnZoom || !UndoSettings().UndoFitWindow) return;
    // Inside the document area the maximized state belongs to the sub-window, not to the form in
    // it.
    QWidget* outer = SubWindowOf(this) ? static_cast<QWidget*>(SubWindowOf(this)) : this;
    if (outer->isMaximized()) return;
    FitWindow(Sender);
}

void TImageForm::ContextMenuPopup() {
    if (QMdiSubWindow* sub = SubWindowOf(this)) sub->raise();
    raise();
    const bool sequence = FViewer->Image().IsSequence();
    ContextPlayPauseMovieCmd->setVisible(sequence);
    ContextPlayMovieSep->setVisible(sequence);
    // For a still image the play item is hidden, so its text and icon need no update.
    if (!sequence) return;
    const bool playing = FViewer->MoviePlaying();
    ContextPlayPauseMovieCmd->setText(playing ? tr("Pause Movie") : tr("Play Movie"));
    if (const TMainWindowHost* host = MainWindowHost()) ContextPlayPauseMovieCmd->setIcon(host->AltImage(playing ? 15 : 14));
}

void TImageForm::Run(const std::function<void(TAgentInterface*)>& Command) {
    // Null once the window has closed; a late click then does nothing.
    TAgentInterface* agent = Agent();
    if (agent) Guarded([&] { Command(agent); });
}
