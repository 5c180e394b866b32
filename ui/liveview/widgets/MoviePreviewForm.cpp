#include "ui/liveview/widgets/MoviePreviewForm.h"

#include <QActionGroup>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cstring>

#include "camera/acquisition/CaptureDocument.h"
#include "camera/acquisition/ZorvikForms.h"
#include "core/AppSettings.h"
#include "core/EventClasses.h"
#include "core/ServerInterfaces.h"
#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParams.h"
#include "display/LineProfiles.h"
#include "display/widgets/ArrayViewer.h"
#include "display/widgets/GraphicsUtils.h"
#include "documents/Attachments.h"
#include "documents/ProfileAttachments.h"
#include "platform/clipboard/ClipboardText.h"
#include "platform/text/ResourceStrings.h"
#include "platform/widgets/ChartLineTool.h"
#include "platform/widgets/LanguageEvents.h"
#include "platform/widgets/ResourceText.h"
#include "platform/widgets/VerticalGrid.h"
#include "ui/camera/widgets/ChartControls.h"
#include "ui/liveview/LiveFrameRules.h"
#include "ui/liveview/MoviePreviewRules.h"
#include "ui/liveview/widgets/ContextMenus.h"
#include "ui/liveview/widgets/InstrumentCharts.h"
#include "ui/liveview/widgets/StatisticsGrid.h"

namespace {

RESOURCE_STRING(SMpFrame, "Frame:");
RESOURCE_STRING(SMpTime, "Time:");
RESOURCE_STRING(SMpFrameZero, "00000");
RESOURCE_STRING(SMpTimeZero, "00:00:00 + 0.0 ms");
RESOURCE_STRING(SMpClockZero, "00:00:00");
RESOURCE_STRING(SMpUndoZoom, "Undo Zoom");
RESOURCE_STRING(SMpXAxis, "X Axis");
RESOURCE_STRING(SMpYAxis, "Y Axis");
RESOURCE_STRING(SMpLinear, "Linear");
RESOURCE_STRING(SMpLogarithmic, "Logarithmic");
RESOURCE_STRING(SMpCopyData, "Copy Data");
RESOURCE_STRING(SMpCopyGraphic, "Copy Graphic");
RESOURCE_STRING(SMpCopyBitmap, "Windows Bitmap (BMP)");
RESOURCE_STRING(SMpCopySvg, "Scalable Vector Graphics (SVG)");
RESOURCE_STRING(SMpFullRange, "Full Range");
RESOURCE_STRING(SMpAutomatic, "Automatic");
RESOURCE_STRING(SMpAutomaticOptions, "Automatic Options");
RESOURCE_STRING(SMpMinAndMax, "Minimum and Maximum");
RESOURCE_STRING(SMpMinOnly, "Minimum Only");
RESOURCE_STRING(SMpMaxOnly, "Maximum Only");
RESOURCE_STRING(SMpMinimum, "Minimum");
RESOURCE_STRING(SMpMaximum, "Maximum");
RESOURCE_STRING(SMpMean, "Mean");
RESOURCE_STRING(SMpStandardDeviation, "Standard Deviation");
RESOURCE_STRING(SMpIncludeHeader, "Include Header");

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TZorvikMoviePreviewForm::TZorvikMoviePreviewForm(QWidget* Parent) : TMoviePreviewDockForm(Parent) {
    fSystem = TheZorvikSystem;
    // the viewer in the Preview panel, with the line tool in its attachment list
    fImageView = new TArrayViewer();
    fImageView->setObjectName(QStringLiteral("ImageView"));
    fImageView->SetAutoZoom(true);
    fImageView->SetSmoothing(smOff);
    fImageView->SetLiveView(true);
    // the tool is often chosen in another window (the main window's ribbon):
    // the press that activates this window already starts the tool's drag
    fImageView->SetClickThroughActivation(true);
    fImageView->installEventFilter(this);
    if (QDockWidget* preview = InstrumentPanel(mpiPreview)) {
        QWidget* placeholder = preview->widget();
        preview->setWidget(fImageView);
        delete placeholder;
    }
    fImageView->OnCursor()->Add(this, &TZorvikMoviePreviewForm::HandleViewerCursor);
    fAttachments = std::make_unique<TAttachmentList>(fImageView);
    fLineProfileTool = new TLineProfile(true);
    fLineProfileTool->SetOwner(fAttachments.get());  // listed, and shown on the view
    fLineProfileTool->OnShapeUpdate()->Add(this, &TZorvikMoviePreviewForm::HandleLineProfileShapeUpdate);
    fAttachments->OnDragBegin()->Add(this, &TZorvikMoviePreviewForm::HandleToolDragBegin);
    fAttachments->OnDragEnd()->Add(this, &TZorvikMoviePreviewForm::HandleToolDragEnd);
    fImageView->SetAttachments(fAttachments.get());
    BuildLabels();
    BuildCharts();
    fStatisticsRows = std::make_unique<TStatisticsGridRows>(StatisticsGrid(), LoPercentF(), HiPercentF());
    fIncludeStatisticsHeader = true;
    if (TheApplicationServer)
        TheApplicationServer->OnPercentiles()->Add(this, &TZorvikMoviePreviewForm::HandlePercentiles);
    BuildMenus();
    // after the base's panel captions: the caption naming the camera, the
    // statistics captions and the movie's status in the new language
    LanguageTexts(this)->Add([this] {
        UpdateCaption();
        fStatisticsRows->RefreshCaptions();
        if (fMovieStatus >= 0) {
            const std::string text = MovieStatusText(TMovieStatus(fMovieStatus));
            if (!text.empty()) StatusPanels()[1]->setText(Text(text));
        }
    });
    for (int i = mpiHistogram; i < PanelCount; ++i)
        connect(InstrumentPanel(i), &QDockWidget::visibilityChanged, this,
                [this, i](bool) { CallGuarded([&] { PanelVisibilityChanged(i); }); });
    SetPlacement(TPlacement::MainWindowCentre);
    LoadWindowLayout();
    if (fSystem) {
        fSystem->OnShutdown()->Add(this, &TZorvikMoviePreviewForm::HandleSystemShutdown);
        fSystem->OnCameraDeleting()->Add(this, &TZorvikMoviePreviewForm::HandleCameraDeleting);
        fSystem->OnActiveCameraChange()->Add(this, &TZorvikMoviePreviewForm::HandleActiveCameraChange);
    }
    fTrackActiveCamera = true;
    fProfile = MovieProfile;
    SetCamera(fSystem ? fSystem->ActiveCamera() : nullptr);
}

TZorvikMoviePreviewForm::~TZorvikMoviePreviewForm() {
    // a window going while shown hides its panels on the way: that writes no options
    fShowing = true;
    for (int i = 0; i < PanelCount; ++i)
        if (QDockWidget* panel = InstrumentPanel(i)) disconnect(panel, nullptr, this, nullptr);
    if (TheApplicationServer)
        TheApplicationServer->OnPercentiles()->Remove(this, &TZorvikMoviePreviewForm::HandlePercentiles);
    UnsubscribeCameraEvents();
    if (fSystem) {
        fSystem->OnActiveCameraChange()->Remove(this, &TZorvikMoviePreviewForm::HandleActiveCameraChange);
        fSystem->OnCameraDeleting()->Remove(this, &TZorvikMoviePreviewForm::HandleCameraDeleting);
        fSystem->OnShutdown()->Remove(this, &TZorvikMoviePreviewForm::HandleSystemShutdown);
    }
    fImageView->OnCursor()->Remove(this, &TZorvikMoviePreviewForm::HandleViewerCursor);
    CallGuarded([this] { SaveWindowLayout(); });
    fAssistLineProfile.reset();
    fAssistHistogram.reset();
    fLineProfileTool->OnShapeUpdate()->Remove(this, &TZorvikMoviePreviewForm::HandleLineProfileShapeUpdate);
    fAttachments->OnDragBegin()->Remove(this, &TZorvikMoviePreviewForm::HandleToolDragBegin);
    fAttachments->OnDragEnd()->Remove(this, &TZorvikMoviePreviewForm::HandleToolDragEnd);
    // the view lets go of the image and the tools before they go
    fImageView->SetAttachments(nullptr);
    fImageView->SetImage(TArray::Null());
    fImage.FreeAndNull();
}

void TZorvikMoviePreviewForm::BuildLabels() {
    // the black strip above the panels: "Frame:" and "Time:" with their values
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("LabelPanel"));
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Button));
    strip->setPalette(palette);
    strip->setFixedHeight(57);
    QFont font = strip->font();
    font.setPixelSize(16);
    auto label = [&](const QString& Caption, const char* Name) {
        auto* l = new QLabel(Caption, strip);
        l->setObjectName(QString::fromLatin1(Name));
        l->setFont(font);
        l->setPalette(palette);
        return l;
    };
    auto* grid = new QGridLayout(strip);
    grid->setContentsMargins(12, 4, 12, 4);
    grid->setVerticalSpacing(2);
    grid->addWidget(ResourceBound(label(ResourceText(SMpFrame), "FrameLabel"), SMpFrame), 0, 0);
    grid->addWidget(fFrameValue = label(ResourceText(SMpFrameZero), "FrameValue"), 0, 1);
    grid->addWidget(ResourceBound(label(ResourceText(SMpTime), "TimeLabel"), SMpTime), 1, 0);
    grid->addWidget(fTimeValue = label(ResourceText(SMpTimeZero), "TimeValue"), 1, 1);
    grid->setColumnStretch(2, 1);
    // room for a long movie's time without the layout jumping
    const QFontMetrics metrics(font);
    fFrameValue->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("0000000")));
    fTimeValue->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("00:00:00 + 000000.0 ms")));
    setMenuWidget(strip);
}

void TZorvikMoviePreviewForm::BuildCharts() {
    auto make = [this](int Instrument, const char* Name) {
        auto* view = new QChartView();
        view->setObjectName(QString::fromLatin1(Name));
        QDockWidget* panel = InstrumentPanel(Instrument);
        QWidget* placeholder = panel->widget();
        panel->setWidget(view);
        delete placeholder;
        KeepAxisLabelsReadable(view, true);
        return view;
    };
    fHistogramChart = make(mpiHistogram, "HistogramChart");
    fLineProfileChart = make(mpiLineProfile, "LineProfileChart");
    // the limit lines take no part in this window: it has none
    fAssistHistogram = MakeAssist<TAssistHistogramChart>(fHistogramChart, static_cast<TChartLineTool*>(nullptr),
                                                         static_cast<TChartLineTool*>(nullptr));
    fAssistLineProfile = MakeAssist<TAssistLineProfileChart>(fLineProfileChart);
}

void TZorvikMoviePreviewForm::BuildMenus() {
    auto menu = [this](const char* Name) {
        auto* m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(Name));
        return m;
    };
    fHistogramMenu = menu("HistogramMenu");
    fLineProfileMenu = menu("LineProfileMenu");
    fStatisticsMenu = menu("StatisticsMenu");
    AttachContextMenu(fHistogramChart, fHistogramMenu, this, [this] { HistogramMenuPopup(); });
    AttachContextMenu(fLineProfileChart, fLineProfileMenu, this, [this] { LineProfileMenuPopup(); });
    AttachContextMenu(StatisticsGrid(), fStatisticsMenu, this, [this] { StatisticsMenuPopup(); });
}

// ---- Binding -----------------------------------------------------------------------------------

TZorvikMoviePreviewInterface* TZorvikMoviePreviewForm::OpenOptions() const {
    return fCamera && fCamera->IsOpen() ? fCamera->MoviePreview() : nullptr;
}

void TZorvikMoviePreviewForm::SetCamera(TZorvikCameraInterface* ACamera) {
    if (ACamera && ACamera == fCamera) return;
    UnsubscribeCameraEvents();
    fCamera = ACamera;
    FindParams();
    RefreshInstruments();
    SubscribeCameraEvents();
}

void TZorvikMoviePreviewForm::FindParams() {
    fReadoutParam = nullptr;
    if (!fCamera || !fCamera->IsOpen() || !fCamera->Params()) return;
    fReadoutParam = dynamic_cast<TZorvikParamReadout*>(fCamera->Params()->FindParam(TZorvikParams::ReadoutID));
}

std::int32_t TZorvikMoviePreviewForm::ReadoutBits() const {
    TZorvikADCInterface* adc = fReadoutParam ? fReadoutParam->GetValue(fProfile) : nullptr;
    TZorvikSpeedInterface* speed = adc ? adc->Speed() : nullptr;
    return speed ? speed->Bits() : 0;
}

void TZorvikMoviePreviewForm::SubscribeCameraEvents() {
    TZorvikCameraInterface* c = fCamera;
    if (!c) return;
    using F = TZorvikMoviePreviewForm;
    c->OnOpen()->Add(this, &F::HandleCameraOpenClose);
    c->OnClosing()->Add(this, &F::HandleCameraOpenClose);
    c->OnMovieChange()->Add(this, &F::HandleMovieStateChange);
    c->OnMovieStatus()->Add(this, &F::HandleMovieStatus);
    c->OnMoviePreview()->Add(this, &F::HandleMovieFrame);
    c->OnMovieTimePip()->Add(this, &F::HandleMovieTimePip);
    if (TZorvikMoviePreviewInterface* mp = c->MoviePreview()) {
        mp->OnEnabledChange()->Add(this, &F::HandleEnabledChange);
        mp->OnInstrumentChange()->Add(this, &F::HandleInstrumentChange);
        mp->OnHistogramOptionChange()->Add(this, &F::HandleHistogramOptionChange);
        mp->OnStatisticsOptionChange()->Add(this, &F::HandleStatisticsOptionChange);
        mp->OnLineProfileOptionChange()->Add(this, &F::HandleLineProfileOptionChange);
        mp->OnSaturationEnabledChange()->Add(this, &F::HandleSaturationChange);
        mp->OnSaturationColorChange()->Add(this, &F::HandleSaturationChange);
        mp->OnSaturationThresholdChange()->Add(this, &F::HandleNoChange);
        mp->OnTintEnabledChange()->Add(this, &F::HandleNoChange);
        mp->OnTintColorChange()->Add(this, &F::HandleNoChange);
        mp->OnToolSelectionChange()->Add(this, &F::HandleToolSelectionChange);
    }
}

void TZorvikMoviePreviewForm::UnsubscribeCameraEvents() {
    TZorvikCameraInterface* c = fCamera;
    if (!c) return;
    using F = TZorvikMoviePreviewForm;
    if (TZorvikMoviePreviewInterface* mp = c->MoviePreview()) {
        mp->OnToolSelectionChange()->Remove(this, &F::HandleToolSelectionChange);
        mp->OnTintColorChange()->Remove(this, &F::HandleNoChange);
        mp->OnTintEnabledChange()->Remove(this, &F::HandleNoChange);
        mp->OnSaturationThresholdChange()->Remove(this, &F::HandleNoChange);
        mp->OnSaturationColorChange()->Remove(this, &F::HandleSaturationChange);
        mp->OnSaturationEnabledChange()->Remove(this, &F::HandleSaturationChange);
        mp->OnLineProfileOptionChange()->Remove(this, &F::HandleLineProfileOptionChange);
        mp->OnStatisticsOptionChange()->Remove(this, &F::HandleStatisticsOptionChange);
        mp->OnHistogramOptionChange()->Remove(this, &F::HandleHistogramOptionChange);
        mp->OnInstrumentChange()->Remove(this, &F::HandleInstrumentChange);
        mp->OnEnabledChange()->Remove(this, &F::HandleEnabledChange);
    }
    c->OnMovieTimePip()->Remove(this, &F::HandleMovieTimePip);
    c->OnMoviePreview()->Remove(this, &F::HandleMovieFrame);
    c->OnMovieStatus()->Remove(this, &F::HandleMovieStatus);
    c->OnMovieChange()->Remove(this, &F::HandleMovieStateChange);
    c->OnClosing()->Remove(this, &F::HandleCameraOpenClose);
    c->OnOpen()->Remove(this, &F::HandleCameraOpenClose);
}

void TZorvikMoviePreviewForm::RefreshInstruments() {
    if (!OpenOptions()) return;
    UpdateCaption();
    // after binding, the restored panels decide the instruments
    StoreInstruments();
    UpdateHistogramAxes();
    UpdateStatisticsRows();
    UpdateLineProfileAxes();
}

void TZorvikMoviePreviewForm::UpdateCaption() {
    std::string name;
    if (fSystem && fSystem->ActiveCamera()) name = fSystem->ActiveCamera()->DisplayName();
    setWindowTitle(Text(MoviePreviewCaption(fCamera != nullptr, fSystem ? fSystem->Cameras().size() : 0, name)));
}

void TZorvikMoviePreviewForm::HandleSystemShutdown(TZorvikSystemInterface*) {
    UnsubscribeCameraEvents();
    fCamera = nullptr;
    fReadoutParam = nullptr;
    if (fSystem) {
        fSystem->OnActiveCameraChange()->Remove(this, &TZorvikMoviePreviewForm::HandleActiveCameraChange);
        fSystem->OnCameraDeleting()->Remove(this, &TZorvikMoviePreviewForm::HandleCameraDeleting);
        fSystem->OnShutdown()->Remove(this, &TZorvikMoviePreviewForm::HandleSystemShutdown);
    }
    fSystem = nullptr;
}

void TZorvikMoviePreviewForm::HandleCameraDeleting(TZorvikCameraInterface* Sender) {
    if (Sender != fCamera) return;
    UnsubscribeCameraEvents();
    fCamera = nullptr;
    fReadoutParam = nullptr;
}

void TZorvikMoviePreviewForm::HandleActiveCameraChange(TZorvikCameraInterface* Sender) {
    if (fTrackActiveCamera) SetCamera(Sender);
    UpdateCaption();
}

void TZorvikMoviePreviewForm::HandleCameraOpenClose(TZorvikCameraInterface*) {
    FindParams();
    RefreshInstruments();
}

// ---- Showing and hiding ------------------------------------------------------------------------

void TZorvikMoviePreviewForm::ShowPreviewWindow(bool Visible) {
    if (Visible) {
        UpdateCaption();
        ShowZorvikForm(this, false);
        if (!isVisible()) show();
    } else {
        hide();
    }
}

void TZorvikMoviePreviewForm::HandleEnabledChange(TZorvikCameraInterface*) {
    TZorvikMoviePreviewInterface* mp = fCamera ? fCamera->MoviePreview() : nullptr;
    ShowPreviewWindow(mp && mp->Enabled() && fCamera->States().Contains(csMovie));
}

void TZorvikMoviePreviewForm::closeEvent(QCloseEvent* Event) {
    Event->accept();
    hide();
    if (TZorvikMoviePreviewInterface* mp = fCamera ? fCamera->MoviePreview() : nullptr)
        CallGuarded([mp] { mp->SetEnabled(false); });
}

void TZorvikMoviePreviewForm::showEvent(QShowEvent* Event) {
    UpdateCaption();
    TMoviePreviewDockForm::showEvent(Event);
}

void TZorvikMoviePreviewForm::HandleInstrumentChange(TZorvikCameraInterface*) {
    TZorvikMoviePreviewInterface* mp = fCamera ? fCamera->MoviePreview() : nullptr;
    if (!mp) return;
    const TMoviePreviewInstruments set = mp->Instruments();
    fShowing = true;
    for (int i = mpiHistogram; i < PanelCount; ++i) {
        QDockWidget* panel = InstrumentPanel(i);
        const bool on = set.Contains(TMoviePreviewInstrument(i));
        if (PanelShown(panel) != on) panel->setVisible(on);
    }
    fShowing = false;
}

void TZorvikMoviePreviewForm::PanelVisibilityChanged(int Instrument) {
    if (fShowing) return;
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    if (!mp) return;
    const bool shown = PanelShown(InstrumentPanel(Instrument));
    TMoviePreviewInstruments set = mp->Instruments();
    if (set.Contains(TMoviePreviewInstrument(Instrument)) != shown) {
        if (shown)
            set.Include(TMoviePreviewInstrument(Instrument));
        else
            set.Exclude(TMoviePreviewInstrument(Instrument));
        mp->SetInstruments(set);
    }
    if (Instrument == mpiLineProfile && !shown && mp->ToolSelection() == mptsLineProfile)
        mp->SetToolSelection(mptsNone);
}

void TZorvikMoviePreviewForm::HandleSaturationChange(TZorvikCameraInterface*) {
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    if (!mp) return;
    fImageView->SetHotColor(mp->SaturationColor());
    fImageView->SetEnableHotMap(mp->SaturationEnabled());
    fImageView->Repaint();
}

void TZorvikMoviePreviewForm::HandleToolSelectionChange(TZorvikCameraInterface*) {
    TZorvikMoviePreviewInterface* mp = fCamera ? fCamera->MoviePreview() : nullptr;
    if (!mp) return;
    fImageView->SetTool(mp->ToolSelection() == mptsLineProfile ? TLineProfile::ClassGuid() : TGUID());
    fImageView->setFocus();
}

bool TZorvikMoviePreviewForm::eventFilter(QObject* Watched, QEvent* Event) {
    // leaving the viewer drops its tool; a menu that opens takes the focus only while it is open
    if (Watched == fImageView && Event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(Event)->reason() != Qt::PopupFocusReason)
        CallGuarded([this] {
            fImageView->SetTool(TGUID());
            if (TZorvikMoviePreviewInterface* mp = OpenOptions()) mp->SetToolSelection(mptsNone);
        });
    return TMoviePreviewDockForm::eventFilter(Watched, Event);
}

// ---- The movie ---------------------------------------------------------------------------------

void TZorvikMoviePreviewForm::HandleMovieStateChange(TZorvikCameraInterface* Sender) {
    if (!fCamera || Sender != fCamera) return;
    if (fCamera->States().Contains(csMovie)) {
        fFrameValue->setText(ResourceText(SMpFrameZero));
        fTimeValue->setText(ResourceText(SMpTimeZero));
        StatusPanels()[0]->setText(ResourceText(SMpClockZero));
        fMovieStatus = msWaiting;
        StatusPanels()[1]->setText(Text(MovieStatusText(msWaiting)));
        TZorvikMoviePreviewInterface* mp = fCamera->MoviePreview();
        if (mp && mp->Enabled()) ShowPreviewWindow(true);
    } else {
        ShowPreviewWindow(false);
    }
}

void TZorvikMoviePreviewForm::HandleMovieStatus(TZorvikCameraInterface* Sender, TMovieStatus Status) {
    if (!fCamera || Sender != fCamera) return;
    const std::string text = MovieStatusText(Status);
    if (text.empty()) return;
    fMovieStatus = Status;
    StatusPanels()[1]->setText(Text(text));
}

void TZorvikMoviePreviewForm::HandleMovieTimePip(TZorvikCameraInterface* Sender, TDateTime TimePip) {
    if (!fCamera || Sender != fCamera) return;
    StatusPanels()[0]->setText(Text(MovieClockText(TimePip)));
}

void TZorvikMoviePreviewForm::HandleMovieFrame(TZorvikCameraInterface* Sender, TMovieExchangeData& Data) {
    if (!fCamera || Sender != fCamera) return;
    TZorvikMoviePreviewInterface* mp = fCamera->MoviePreview();
    if (!mp || !mp->Enabled()) return;
    // the frame is the window's from here; the camera frees only what its record still holds
    TArray frame = Data.PreviewFrame;
    Data.PreviewFrame = TArray::Null();
    fMovieExchangeData = Data;
    fMovieExchangeData.PreviewFrame = TArray::Null();
    UpdateImage(frame);
    UpdateLabels();
    if (fImage.IsNullOrFree()) return;
    UpdateHistogram();
    UpdateStatistics();
    UpdateLineProfile();
}

void TZorvikMoviePreviewForm::UpdateImage(TArray Frame) {
    // While a line is drawn the picture under it stays (the view keeps
    // painting, so that the line shows): the new frame goes.
    if (fDragging && Frame.IsAllocated() && fImage.IsAllocated()) {
        Frame.FreeAndNull();
        return;
    }
    switch (PreviewImageUpdate(fImage, Frame)) {
        case TPreviewImageUpdate::Clear:
            Frame.FreeAndNull();
            fImageView->SetImage(TArray::Null());
            fImage.FreeAndNull();
            break;
        case TPreviewImageUpdate::Copy:
            std::memcpy(fImage.Data(), Frame.Data(), std::size_t(Frame.DataSize()));
            Frame.FreeAndNull();
            fImageView->Repaint();
            break;
        case TPreviewImageUpdate::Take: {
            // the view gets the new image before the old one goes
            TArray old = fImage;
            fImage = Frame;
            fImageView->SetImage(fImage);
            old.FreeAndNull();
            break;
        }
    }
    if (fImage.IsNullOrFree() || !fSystem) return;
    const std::int32_t gamma = DisplayGammaPercent(fImage.IsColor(), *fSystem).value_or(0);
    if (fImageView->GammaPercent() != gamma) fImageView->SetGammaPercent(gamma);
}

void TZorvikMoviePreviewForm::UpdateLabels() {
    fFrameValue->setText(Text(MovieFrameText(fMovieExchangeData.FramesCollected)));
    fTimeValue->setText(Text(
        MovieTimeText(fMovieExchangeData.MovieSettings.FrameSettings.StartTime, fMovieExchangeData.FrameTime)));
}

// ---- Instruments -------------------------------------------------------------------------------

void TZorvikMoviePreviewForm::UpdateHistogram() {
    const std::int32_t bits = ReadoutBits() > 0 ? ReadoutBits() : 16;
    TZorvikMoviePreviewInterface* mp = fCamera ? fCamera->MoviePreview() : nullptr;
    const bool logSampling = mp && mp->HistogramOptions().Contains(mphoXLogarithmic);
    fHistogram.CreateHistogram(bits, 10, logSampling);
    fHistogram.fFitSamples = true;  // a balanced colour frame can exceed the readout's bits
    fHistogram.ComputeHistograms(fImage, TRect{});
    QChart* chart = fHistogramChart->chart();
    const std::size_t n = fHistogram.GetChannelCount() < 2 ? 1 : 3;
    if (fHistogramSeries.size() != n) {
        for (QAreaSeries* series : fHistogramSeries) {
            chart->removeSeries(series);
            delete series;
        }
        fHistogramSeries.clear();
        for (std::size_t i = 0; i < n; ++i) {
            auto* series = new QAreaSeries(new QLineSeries());
            series->upperSeries()->setParent(series);
            series->setName(QStringLiteral("Histogram%1").arg(i));
            chart->addSeries(series);
            if (n == 3) series->setColor(ChannelCurveColor(int(i)));
            series->setPen(Qt::NoPen);
            series->setOpacity(0.5);
            for (QAbstractAxis* axis : chart->axes()) series->attachAxis(axis);
            fHistogramSeries.push_back(series);
        }
    }
    const TZorvikHistogramData& bins = fHistogram.GetDisplayBins();
    double top = 1, right = 1;
    for (std::size_t i = 0; i < n; ++i) {
        TChartPoints points;
        if (std::int32_t(i) < fHistogram.GetChannelCount()) {
            const TZorvikHistogramData& counts = fHistogram.GetDisplayHistogram(std::int32_t(i));
            const std::size_t m = std::min(bins.size(), counts.size());
            for (std::size_t k = 0; k < m; ++k) {
                points.emplace_back(double(bins[k]), double(counts[k]));
                top = std::max(top, double(counts[k]));
                right = std::max(right, double(bins[k]));
            }
        }
        ReplaceSeriesPoints(fHistogramSeries[i]->upperSeries(), points);
    }
    if (!chart->isZoomed()) {
        chart->setAnimationOptions(QChart::NoAnimation);
        if (QAbstractAxis* bottom = ChartAxis(chart, Qt::AlignBottom)) {
            const double low = qobject_cast<QValueAxis*>(bottom) ? 0.0 : 1.0;
            PrepareAxisRange(bottom, low, std::max(right, low + 1));
            bottom->setRange(low, std::max(right, low + 1));
        }
        if (QAbstractAxis* left = ChartAxis(chart, Qt::AlignLeft)) {
            const double low = qobject_cast<QValueAxis*>(left) ? 0.0 : 1.0;
            left->setRange(low, std::max(top, low + 1));
        }
    }
}

void TZorvikMoviePreviewForm::UpdateStatistics() {
    fStatisticsRows->ShowValues(fHistogram, fImage.IsColor() && StatisticsHaveChannels(fHistogram));
}

void TZorvikMoviePreviewForm::UpdateLineProfile() {
    if (fLineProfileP1 == fLineProfileP2 || fImage.IsNullOrFree()) return;
    std::vector<std::vector<std::int32_t>> samples;
    if (fImage.IsColor()) {
        samples.resize(3);
        GetColorLineProfile(fImage, fLineProfileP1, fLineProfileP2, 0, 0, samples[0], samples[1], samples[2]);
    } else {
        samples.push_back(GetLineProfile(fImage, fLineProfileP1, fLineProfileP2, 0, 0));
    }
    const std::vector<TChartPoints> curves = LineProfileCurves(samples, fImage.IsColor() ? sdColor : sdMono);
    if (curves.empty()) return;
    QChart* chart = fLineProfileChart->chart();
    if (fLineProfileSeries.size() != curves.size()) {
        for (QLineSeries* series : fLineProfileSeries) {
            chart->removeSeries(series);
            delete series;
        }
        fLineProfileSeries.clear();
        for (std::size_t i = 0; i < curves.size(); ++i)
            fLineProfileSeries.push_back(AddLineSeries(chart, QStringLiteral("LineProfileSeries%1").arg(i),
                                                       curves.size() == 3 ? ChannelCurveColor(int(i)) : QColor()));
    }
    std::vector<const TChartPoints*> data;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        ReplaceSeriesPoints(fLineProfileSeries[i], curves[i]);
        data.push_back(&curves[i]);
    }
    if (auto* bottom = qobject_cast<QValueAxis*>(ChartAxis(chart, Qt::AlignBottom)))
        if (!chart->isZoomed()) {
            PrepareAxisRange(bottom, 0, std::max(1.0, curves[0].back().first));
            bottom->setRange(0, std::max(1.0, curves[0].back().first));
        }
    FitLeftAxis(fLineProfileChart, fLineProfileAxis, data);
}

void TZorvikMoviePreviewForm::UpdateHistogramAxes() {
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    if (!mp) return;
    const TMoviePreviewHistogramOptions options = mp->HistogramOptions();
    QChart* chart = fHistogramChart->chart();
    const bool x = SetChartAxisLogarithmic(chart, Qt::AlignBottom, options.Contains(mphoXLogarithmic));
    const bool y = SetChartAxisLogarithmic(chart, Qt::AlignLeft, options.Contains(mphoYLogarithmic));
    if (x || y) {
        ApplyCommonChartStyle(fHistogramChart);
        // a swapped axis comes with Qt's five labels
        FitLeftAxisLabels(fHistogramChart);
        FitBottomAxisLabels(fHistogramChart);
    }
}

void TZorvikMoviePreviewForm::UpdateStatisticsRows() {
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    if (!mp) return;
    fStatisticsRows->ShowRows(mp->StatisticsOptions().Bits() & 0x3Fu, !fImage.IsNullOrFree() && fImage.IsColor());
}

void TZorvikMoviePreviewForm::UpdateLineProfileAxes() {
    TZorvikMoviePreviewInterface* mp = fCamera ? fCamera->MoviePreview() : nullptr;
    if (!mp) return;
    fLineProfileAxis = MoviePreviewLineProfileAxis(mp->LineProfileOptions(), ReadoutBits());
    ApplyLeftAxisRule(fLineProfileChart, fLineProfileAxis);
}

void TZorvikMoviePreviewForm::HandlePercentiles(TObject*, double PercentLo, double PercentHi) {
    fStatisticsRows->SetPercentiles(PercentLo, PercentHi);
}

void TZorvikMoviePreviewForm::HandleHistogramOptionChange(TZorvikCameraInterface*) { UpdateHistogramAxes(); }
void TZorvikMoviePreviewForm::HandleStatisticsOptionChange(TZorvikCameraInterface*) { UpdateStatisticsRows(); }
void TZorvikMoviePreviewForm::HandleLineProfileOptionChange(TZorvikCameraInterface*) { UpdateLineProfileAxes(); }

// ---- The line tool and the cursor ----------------------------------------------------------

void TZorvikMoviePreviewForm::HandleLineProfileShapeUpdate(TAttachmentInterface*, TPoint P1, TPoint P2,
                                                           TShiftState) {
    fLineProfileP1 = P1;
    fLineProfileP2 = P2;
}

void TZorvikMoviePreviewForm::HandleToolDragBegin(TAttachmentInterface* Sender) {
    if (Sender != static_cast<TAttachmentInterface*>(fLineProfileTool) || !OpenOptions() || fDragging) return;
    fDragging = true;
}

void TZorvikMoviePreviewForm::HandleToolDragEnd(TAttachmentInterface* Sender) {
    if (Sender != static_cast<TAttachmentInterface*>(fLineProfileTool) || !fDragging) return;
    fDragging = false;
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    if (!mp || fLineProfileP1 == fLineProfileP2) return;
    TMoviePreviewInstruments set = mp->Instruments();
    set.Include(mpiLineProfile);
    mp->SetInstruments(set);
}

void TZorvikMoviePreviewForm::HandleViewerCursor(TArrayViewerInterface* Sender, std::int32_t x, std::int32_t y,
                                                 std::int32_t, std::int32_t) {
    QLabel* panel = StatusPanels()[2];
    if (!OpenOptions() || fImage.IsNullOrFree() || Sender != static_cast<TArrayViewerInterface*>(fImageView) ||
        !fImage.Contains(TPoint{x, y})) {
        panel->clear();
        return;
    }
    const TScalar pixel = fImage.GetPixel(x, y);
    if (pixel.IsNull())
        panel->clear();
    else
        panel->setText(Text(PixelText(x, y, pixel.ToString(0))));
}

// ---- Menus and copies ------------------------------------------------------------------------

void TZorvikMoviePreviewForm::HistogramMenuPopup() {
    QMenu* menu = fHistogramMenu;
    menu->clear();
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    if (!mp) return;
    const TMoviePreviewHistogramOptions options = mp->HistogramOptions();
    if (fHistogramChart->chart()->isZoomed()) {
        AddMenuItem(menu, this, SMpUndoZoom, false, false, [this] { fHistogramChart->chart()->zoomReset(); });
        menu->addSeparator();
    }
    auto axis = [&](const TResourceString& Caption, TMoviePreviewHistogramOption Option) {
        QMenu* sub = menu->addMenu(ResourceText(Caption));
        auto* group = new QActionGroup(sub);
        TMoviePreviewHistogramOptions linear = options, log = options;
        linear.Exclude(Option);
        log.Include(Option);
        AddMenuItem(sub, this, SMpLinear, true, !options.Contains(Option),
                    [this, linear] { if (auto* m = OpenOptions()) m->SetHistogramOptions(linear); }, group);
        AddMenuItem(sub, this, SMpLogarithmic, true, options.Contains(Option),
                    [this, log] { if (auto* m = OpenOptions()) m->SetHistogramOptions(log); }, group);
    };
    axis(SMpXAxis, mphoXLogarithmic);
    axis(SMpYAxis, mphoYLogarithmic);
    menu->addSeparator();
    AddMenuItem(menu, this, SMpCopyData, false, false, [this] { CopyHistogramData(); });
    QMenu* graphic = menu->addMenu(ResourceText(SMpCopyGraphic));
    AddMenuItem(graphic, this, SMpCopyBitmap, false, false, [this] { CopyWidgetPicture(*fHistogramChart); });
    AddMenuItem(graphic, this, SMpCopySvg, false, false, [this] { CopyChartSvg(*fHistogramChart, windowTitle()); });
}

void TZorvikMoviePreviewForm::LineProfileMenuPopup() {
    QMenu* menu = fLineProfileMenu;
    menu->clear();
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    if (!mp) return;
    const TMoviePreviewLineProfileOptions options = mp->LineProfileOptions();
    auto set = [this](TMoviePreviewLineProfileOptions Value) {
        if (auto* m = OpenOptions()) m->SetLineProfileOptions(Value);
    };
    if (fLineProfileChart->chart()->isZoomed()) {
        AddMenuItem(menu, this, SMpUndoZoom, false, false, [this] { fLineProfileChart->chart()->zoomReset(); });
        menu->addSeparator();
    }
    auto* range = new QActionGroup(menu);
    TMoviePreviewLineProfileOptions full = options, automatic = options;
    full.Include(mplpoFullRange);
    automatic.Exclude(mplpoFullRange);
    AddMenuItem(menu, this, SMpFullRange, true, options.Contains(mplpoFullRange), [set, full] { set(full); }, range);
    AddMenuItem(menu, this, SMpAutomatic, true, !options.Contains(mplpoFullRange),
                [set, automatic] { set(automatic); }, range);
    menu->addSeparator();
    QMenu* sub = menu->addMenu(ResourceText(SMpAutomaticOptions));
    auto* group = new QActionGroup(sub);
    const TProfileAutoChoice chosen =
        ProfileAutoChoice(options.Contains(mplpoAutoMinimum), options.Contains(mplpoAutoMaximum));
    const std::pair<const TResourceString*, TProfileAutoChoice> choices[] = {
        {&SMpMinAndMax, TProfileAutoChoice::MinimumAndMaximum},
        {&SMpMinOnly, TProfileAutoChoice::MinimumOnly},
        {&SMpMaxOnly, TProfileAutoChoice::MaximumOnly}};
    for (const auto& choice : choices)
        AddMenuItem(sub, this, *choice.first, true, chosen == choice.second,
                    [set, next = ChooseMoviePreviewProfileAuto(options, choice.second)] { set(next); }, group);
    menu->addSeparator();
    TMoviePreviewLineProfileOptions log = options;
    if (log.Contains(mplpoLogarithmic))
        log.Exclude(mplpoLogarithmic);
    else
        log.Include(mplpoLogarithmic);
    AddMenuItem(menu, this, SMpLogarithmic, true, options.Contains(mplpoLogarithmic), [set, log] { set(log); });
    menu->addSeparator();
    AddMenuItem(menu, this, SMpCopyData, false, false, [this] { CopyLineProfileData(); });
    QMenu* graphic = menu->addMenu(ResourceText(SMpCopyGraphic));
    AddMenuItem(graphic, this, SMpCopyBitmap, false, false, [this] { CopyWidgetPicture(*fLineProfileChart); });
    AddMenuItem(graphic, this, SMpCopySvg, false, false,
                [this] { CopyChartSvg(*fLineProfileChart, windowTitle()); });
}

void TZorvikMoviePreviewForm::StatisticsMenuPopup() {
    QMenu* menu = fStatisticsMenu;
    menu->clear();
    TZorvikMoviePreviewInterface* mp = OpenOptions();
    if (!mp) return;
    const TMoviePreviewStatisticsOptions options = mp->StatisticsOptions();
    const std::pair<const TResourceString*, TMoviePreviewStatisticsOption> items[] = {
        {&SMpMinimum, mpsoMinimum},
        {&SMpMaximum, mpsoMaximum},
        {&SMpMean, mpsoMean},
        {&SMpStandardDeviation, mpsoStandardDeviation}};
    for (const auto& item : items) {
        TMoviePreviewStatisticsOptions next = options;
        if (next.Contains(item.second))
            next.Exclude(item.second);
        else
            next.Include(item.second);
        AddMenuItem(menu, this, *item.first, true, options.Contains(item.second), [this, next] {
            if (auto* m = OpenOptions()) m->SetStatisticsOptions(next);
        });
    }
    menu->addSeparator();
    AddMenuItem(menu, this, SMpCopyData, false, false, [this] { CopyStatistics(); });
    AddMenuItem(menu, this, SMpIncludeHeader, true, fIncludeStatisticsHeader,
                [this] { fIncludeStatisticsHeader = !fIncludeStatisticsHeader; });
}

void TZorvikMoviePreviewForm::CopyHistogramData() {
    std::vector<THistogramSeriesPoints> series;
    for (QAreaSeries* s : fHistogramSeries) series.push_back(SeriesPoints(s->upperSeries()));
    const std::string text = HistogramCopyText(series);
    if (!text.empty()) SetClipboardText(text);
}

void TZorvikMoviePreviewForm::CopyLineProfileData() {
    std::vector<TChartPoints> series;
    for (QLineSeries* s : fLineProfileSeries) series.push_back(SeriesPoints(s));
    const std::string text = LineProfileCopyText(series);
    if (!text.empty()) SetClipboardText(text);
}

void TZorvikMoviePreviewForm::CopyStatistics() {
    if (fImage.IsNullOrFree()) return;
    SetClipboardText(MoviePreviewStatisticsText(fHistogram, fImage.IsColor(),
                                                fMovieExchangeData.MovieSettings.FrameSettings.StartTime,
                                                fMovieExchangeData.FramesCollected, fMovieExchangeData.FrameTime,
                                                fIncludeStatisticsHeader));
}

void InstallMoviePreviewWindow() {
    RegisterZorvikFormFactory(TZorvikFormKind::MoviePreview, []() -> QWidget* { return new TZorvikMoviePreviewForm(); });
}
