#pragma once
// Document windows. TChildForm is the base of the windows that show a
// document in the main window's document area: it binds the window to its
// document, numbers the windows of the run, asks about unsaved changes when
// it closes, frees its document with it (unless the document is locked) and
// turns window activation into document activation. TImageForm shows an image
// document in a viewer, with a context menu, an icon for stills and
// sequences, and refits itself after zooming and after undo or redo.
// Main thread only.

#include <QWidget>
#include <functional>

#include "core/AgentInterfaces.h"
#include "core/ObjectDefs.h"
#include "core/ServerInterfaces.h"
#include "files/FileCommands.h"

class QMenu;
class QAction;
class TArrayViewer;
class TArrayViewerInterface;

// Answers of the close question: those of the file commands' question.
inline constexpr int CloseAnswerCancel = mrCancelled;
inline constexpr int CloseAnswerDontSave = mrDontSave;
inline constexpr int CloseAnswerSave = mrSave;

// What the close query and the menu ask of the save commands: the question
// (Save, Don't Save or, with CanCancel, Cancel), saving under the document's
// own name, and Save As. InstallDocumentWindows sets the file commands'
// (QuerySaveChanges, SaveAgent, SaveAgentAs); tests may put scripted ones in
// their place. Without them a modified document is closed as if Don't Save
// had been answered.
struct TDocumentSaveHooks {
    std::function<int(TAgentInterface* Agent, bool CanCancel)> Ask;
    std::function<void(TAgentInterface* Agent)> Save;
    std::function<void(TAgentInterface* Agent)> SaveAs;
};
TDocumentSaveHooks& DocumentSaveHooks();

class TChildForm : public QWidget, public TObject {
    Q_OBJECT
public:
    // A window for Agent (not owned until the window closes), numbered with
    // the next serial of the run; its title is the document's caption.
    TChildForm(QWidget* Owner, TAgentInterface* Agent);
    ~TChildForm() override;

    // The next serial of the run, shared by all document windows (1 first).
    static NativeInt GetClassIndex();
    NativeInt Serial() const { return FSerial; }
    TAgentInterface* Agent() const { return FAgent; }
    // Binds another document (nil: none) and shows its caption.
    void SetAgent(TAgentInterface* Value);
    virtual void InvalidateClient();

    // Whether the window may close: asks about unsaved changes. A save that
    // fails raises (the window stays); a document still modified after Save
    // (a cancelled Save As) keeps its window.
    virtual bool FormCloseQuery();
    // The window closes: the document hears it is closing and closed, loses
    // its window and is freed unless locked.
    virtual void FormClose();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    NativeInt FSerial = 0;
    TAgentInterface* FAgent = nullptr;
};

class TImageForm : public TChildForm {
    Q_OBJECT
public:
    TImageForm(QWidget* Owner, TAgentInterface* Agent);
    ~TImageForm() override;

    TArrayViewer* Viewer() const { return FViewer; }
    // The icon shown: 2 for a still image, 10 for a sequence.
    NativeInt IconId() const { return FIconId; }
    QMenu* ContextMenu() const { return FContextMenu; }

    void InvalidateClient() override;
    bool FormCloseQuery() override;
    void FormClose() override;

    // Bus handler of image updates: the icon follows the document's image.
    void HandleImageUpdate(TObject* Sender, std::span<const TVarRec> Params);
    // The window follows the viewer's zoom ("FitOnZoom").
    void HandleZoom(TArrayViewerInterface* Sender);
    // After undo or redo of its document the window fits the image again.
    void HandleUndoRedo(TAgentInterface* Sender);
    // Shows the play item for sequences (Play or Pause), hides it for stills.
    void ContextMenuPopup();

    QAction* ContextPlayPauseMovieCmd;
    QAction* ContextPlayMovieSep;
    QAction* ContextFitImageCmd;
    QAction* ContextFitROICmd;
    QAction* ContextFitWindowCmd;
    QAction* ContextActualSizeCmd;
    QAction* ContextAddScaleBarCmd;
    QAction* ContextSaveImageCmd;
    QAction* ContextPublishImageCmd;

private:
    void Subscribe();
    void Unsubscribe();
    // Runs a menu command on the window's document; errors reach the exception box.
    void Run(const std::function<void(TAgentInterface*)>& Command);

    TArrayViewer* FViewer = nullptr;
    QMenu* FContextMenu = nullptr;
    NativeInt FIconId = 0;
    TUndoInterface* FUndo = nullptr;  // what the subscriptions were made on
    TAggregatedEventsInterface* FEvents = nullptr;
};

// The window icon of resource Id: 2 a still image, 10 a sequence.
QIcon DocumentIcon(NativeInt Id);
