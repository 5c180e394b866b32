#pragma once
// The gain wizard: a window that walks the user through measuring the system
// gain of the active camera (TGainMeasurement holds the figures). It captures a
// bias image at zero exposure, then a pair of evenly lit images with the
// user's "Image" profile, shows each result with its histogram and figures,
// and at the end hands gain and bias to the camera's electron conversion and
// may open the working images as documents.
//
// Eight pages in a fixed dialog with the buttons Back, Next, Finish and Cancel
// and, on the left, Repeat and Skip. The window follows the camera system's
// active camera; a change of it, or the system's shutdown, closes the window
// and frees its images. It is made once, through the camera windows' factory
// (RegisterGainWizard), and shown without blocking the main window. Main
// thread only.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#include "camera/acquisition/CaptureRecords.h"
#include "camera/acquisition/GainMeasurement.h"
#include "camera/driver/ZorvikInterfaces.h"

class QAbstractButton;
class QCheckBox;
class QChartView;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QVBoxLayout;
class QWidget;
class TZorvikParamReadout;
class TZorvikParamExposureTime;
class TZorvikParamColorOutput;
class TZorvikParamEnum;
struct TResourceString;

class TZorvikGainWizardForm : public QDialog, public TObject {
    Q_OBJECT
public:
    enum TWizardState {
        wsBegin,
        wsBiasPrep,
        wsBiasWait,
        wsBiasResult,
        wsBiasProblem,
        wsFlatsPrep,
        wsFlatsWait,
        wsFlatsResult,
        wsFlatsProblem,
        wsFinalResult,
    };
    enum TWizardButton { wbBack, wbNext, wbCancel, wbFinish, wbRepeat, wbSkip };
    // The pages in the order of the page set.
    enum TWizardPage { wpBegin, wpBiasPrep, wpBiasResult, wpBiasProblem, wpFlatsPrep, wpFlatsResult, wpFlatsProblem,
                       wpFinalResult, WizardPageCount };

    // Follows ASystem's active camera (nothing without a system).
    explicit TZorvikGainWizardForm(TZorvikSystemInterface* ASystem, QWidget* Parent = nullptr);
    ~TZorvikGainWizardForm() override;

    TZorvikCameraInterface* Camera() const { return fCamera; }
    TWizardState State() const { return fState; }
    TGainMeasurement& Measurement() { return fMeasurement; }

    // The controls, for the window's users and tests.
    QPushButton* Button(TWizardButton Kind) const;
    QWidget* Page(TWizardPage Kind) const;
    QWidget* CurrentPage() const;
    QString PageTitle() const;
    QChartView* BiasChart() const { return fBiasChart; }
    QChartView* DiffChart() const { return fDiffChart; }
    QTreeWidget* BiasList() const { return fBiasList; }
    QTreeWidget* PairList() const { return fPairList; }
    QTreeWidget* FinalList() const { return fFinalList; }
    QLabel* ResultLabel() const { return fResultLabel; }
    QLabel* DetailsLabel() const { return fDetailsLabel; }
    QCheckBox* ShowImagesBox() const { return fShowImages; }
    // The popup menu of a chart, list or label (nullptr for other controls).
    QMenu* PopupMenu(QWidget* Control) const;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    // Escape: as Cancel.
    void reject() override;

private:
    // ---- building the window
    void BuildWindow();
    // The pages in the order of TWizardPage, then the buttons and the copy menus.
    void BuildBeginPage();
    void BuildBiasPreparationPage();
    void BuildBiasResultPage();
    void BuildBiasProblemPage();
    void BuildPairPreparationPage();
    void BuildPairResultPage();
    void BuildPairProblemPage();
    void BuildFinalPage();
    void BuildButtonBar(QVBoxLayout* Outer);
    void AddCopyMenus();
    QWidget* MakeInstruction(const TResourceString& Text);
    // A page with its title (none: the title follows the state).
    QWidget* MakePage(const TResourceString* Title);
    QChartView* MakeChart(const TResourceString& FootTitle, QWidget*& Holder);
    QTreeWidget* MakeList(int Columns, const QStringList& Rows);
    void AddPopup(QWidget* Control, const QList<QPair<const TResourceString*, std::function<void()>>>& Items);
    // The texts that follow the state and the lists' captions, after a language change.
    void ApplyTexts();

    // ---- the camera and its events
    void SetCamera(TZorvikCameraInterface* C);
    void Subscribe(bool Add);
    void LookUpParams();
    void HandleShutdown(TZorvikSystemInterface* Sender);
    void HandleCameraDeleting(TZorvikCameraInterface* Sender);
    void HandleActiveCameraChange(TZorvikCameraInterface* Sender);
    void HandleOpen(TZorvikCameraInterface* Sender);
    void HandleClosing(TZorvikCameraInterface* Sender);
    void HandleStateChange(TZorvikCameraInterface* Sender);
    void HandleImageChange(TZorvikCameraInterface* Sender);
    void HandleImageCapture(TZorvikCameraInterface* Sender, TArray Frame, TFrameContext FrameContext, bool& Handled);

    // ---- the walk
    void ButtonClicked(TWizardButton Kind);
    void SetState(TWizardState AState);
    void RefreshButtons();
    void ApplyLayout();
    void StartBiasCapture();
    // A pair from its first image, or (Second) the deferred second image.
    void StartPairCapture(bool Second);
    // The camera acquires with profile 2, clearing before each exposure and
    // with raw colour output where it offers them (and zero exposure for a
    // bias); profile 2 gets its values back afterwards. False when the capture
    // did not start.
    bool Acquire(bool BiasExposure);
    // An outstanding capture that cannot go on: back to its preparation page.
    void AbandonCapture();
    bool CanEvaluate() const;
    void EvaluateBias();
    void EvaluatePair();
    void ComputeGain();
    void Finish();
    // Frees the working images and ends outstanding captures; a queued second
    // capture of a pair is dropped.
    void ResetPass();

    // ---- showing results
    void ShowBiasResult();
    void ShowPairResult();
    void ShowFinalResult();
    static void FillChart(QChartView* Chart, const TGainChartData& Data);
    void CopyChartData(bool Bias);
    void CopyChartGraphic(QChartView* Chart);

    TZorvikSystemInterface* fSystem;
    bool fTrackActiveCamera = true;
    TZorvikCameraInterface* fCamera = nullptr;
    TZorvikParamReadout* fReadoutParam = nullptr;
    TZorvikParamExposureTime* fExposureTimeParam = nullptr;
    TZorvikParamColorOutput* fColorOutputParam = nullptr;
    TZorvikParamEnum* fClearModeParam = nullptr;
    TWizardState fState = wsBegin;
    bool fCanSkipBias = false, fCanSkipImages = false;
    bool fBiasCaptureWait = false, fImageCaptureWait = false;
    // A capture was started and its frame has not come yet.
    bool fFrameOutstanding = false;
    // The image profile's values the outstanding capture is taken with (zero
    // exposure, clearing, raw output): held until its frame came or it ended,
    // as the camera may start it only once live view's stop has ended.
    struct TCaptureOverrides;
    std::unique_ptr<TCaptureOverrides> fOverrides;
    // The readout parameter existed when the outstanding capture started.
    bool fCaptureHadReadout = false;
    std::int32_t fImageCaptureCount = 0;
    // Counts passes and resets, so that a queued second capture of an earlier
    // pass does nothing.
    std::uint64_t fPass = 0;
    TGainMeasurement fMeasurement;

    QLabel* fTitle = nullptr;
    QStackedWidget* fPages = nullptr;
    QPushButton* fButtons[6] = {};
    QLabel* fPageTitles[WizardPageCount] = {};
    QProgressBar* fBiasProgress = nullptr;
    QProgressBar* fPairProgress = nullptr;
    QChartView* fBiasChart = nullptr;
    QChartView* fDiffChart = nullptr;
    QChartView* fBiasProblemChart = nullptr;
    QChartView* fPairProblemChart = nullptr;
    QWidget* fBiasChartHolder = nullptr;
    QWidget* fDiffChartHolder = nullptr;
    QTreeWidget* fBiasList = nullptr;
    QTreeWidget* fPairList = nullptr;
    QTreeWidget* fFinalList = nullptr;
    QWidget* fBiasInstruction = nullptr;
    QWidget* fPairInstruction = nullptr;
    QLabel* fPairProblemText = nullptr;
    QLabel* fResultLabel = nullptr;
    bool fGainShown = false;  // the result label shows a computed gain
    QLabel* fDetailsLabel = nullptr;
    QCheckBox* fUseGain = nullptr;
    QCheckBox* fUseBias = nullptr;
    QCheckBox* fShowImages = nullptr;
    QList<QPair<QWidget*, QMenu*>> fPopups;
};

// Registers the factory of the gain wizard with the camera windows: the
// window of the camera system in TheZorvikSystem.
void RegisterGainWizard();
