// The ribbon's electron conversion on the camera system, the simulated driver
// and the real application server: an active 16-bit document in a document
// window is converted with the bias and gain typed into the edits; the edits
// read and show numbers in the user's format; "Calculate Gain..." shows the
// gain wizard; everything is disabled while the camera is closed. Also the
// name of a capture after the auto-name window's "OK".

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QPushButton>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikForms.h"
#include "camera/acquisition/widgets/GainWizard.h"
#include "core/ImageDocumentInterfaces.h"
#include "display/widgets/ImageCanvas.h"
#include "documents/ApplicationServer.h"
#include "documents/ImageAgent.h"
#include "documents/widgets/DocumentWindows.h"
#include "documents/widgets/MainWindowHost.h"
#include "files/FileCommands.h"
#include "platform/text/DateFormat.h"
#include "platform/text/Format.h"
#include "platform/thread/Thread.h"
#include "platform/widgets/BarItems.h"
#include "support/ControlFixture.h"
#include "support/RibbonClicks.h"
#include "ui/camera/widgets/AutoNameForm.h"
#include "ui/camera/widgets/ElectronControls.h"

namespace {

// The main window's document area.
class THost final : public TMainWindowHost {
public:
    THost() {
        Main.setCentralWidget(Area);
        Main.resize(800, 600);
        Main.show();
    }
    QMdiArea* MdiArea() const override { return Area; }
    QWidget* ActiveChild() const override {
        QMdiSubWindow* sub = Area->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }
    TRect ActiveRect() const override {
        const QRect r = Area->viewport()->rect();
        return TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    }
    bool Closing() const override { return true; }
    QIcon AltImage(int) const override { return {}; }
    QMainWindow Main;
    QMdiArea* Area = new QMdiArea;
};

class ElectronControls : public CameraControlTest {
protected:
    void SetUp() override {
        CameraControlTest::SetUp();
        host = std::make_unique<THost>();
        SetMainWindowHost(host.get());
        SetBitmapServices(&QtBitmapServices());
        // The server makes a camera system of its own; the controls run on the test's.
        TheZorvikSystem = nullptr;
        server = std::make_unique<TApplicationServer>();
        TheApplicationServer = server.get();
        TheZorvikSystem = system.get();
        InstallDocumentWindows();
        convert = new TBarButton(QStringLiteral("Convert to Electrons"), &owner);
        menu = new QMenu;
        convert->setMenu(menu);
        bias = new TBarEdit(&owner);
        gain = new TBarEdit(&owner);
        wizard = new TBarButton(QStringLiteral("Calculate Gain..."), &owner);
        menu->addAction(bias);
        menu->addAction(gain);
        menu->addAction(wizard);
    }
    void TearDown() override {
        binder.reset();
        presenter.Result = mrDontSave;  // the converted documents are not saved
        host->Area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(host->Area->subWindowList().isEmpty());
        UninstallDocumentWindows();
        // the test's camera system goes before the server (see the gain wizard's test)
        if (log) log.reset();
        system.reset();
        TheZorvikSystem = nullptr;
        server.reset();
        TheApplicationServer = nullptr;
        delete menu;
        SetBitmapServices(nullptr);
        SetMainWindowHost(nullptr);
        RegisterZorvikFormFactory(TZorvikFormKind::GainWizard, {});
        SetFormatSettings({'.', ','});
        CameraControlTest::TearDown();
    }
    void Start() {
        system->Load(false);
        Cam(0)->Open();
        system->SetActiveCamera(Cam(0));
        binder = MakeAssist<TAssistConvertToElectrons>(convert, bias, gain, wizard);
        // the button and its drop-down on the main window, where the document windows are
        host->Main.addToolBar(QStringLiteral("Electrons"))->addAction(convert);
        QCoreApplication::processEvents();
    }
    // An active document window of a 16-bit image holding Values.
    TImageAgent* OpenDocument(const std::vector<std::uint16_t>& Values) {
        auto* doc = dynamic_cast<TImageAgent*>(server->CreateImageAgent());
        TArray a = TArray::Create(dtUInt16, 1, std::int32_t(Values.size()), 1);
        std::memcpy(a.Data(), Values.data(), Values.size() * 2);
        doc->SetImage(a);
        doc->CreateForm();
        host->Area->setActiveSubWindow(host->Area->subWindowList().back());
        return doc;
    }
    static std::vector<std::uint16_t> Pixels(TImageAgent* Doc) {
        const TArray a = Doc->Image();
        const auto* p = static_cast<const std::uint16_t*>(a.Data());
        return std::vector<std::uint16_t>(p, p + a.XSize());
    }
    // Text typed over the edit in the button's drop-down, then Enter.
    void Enter(TBarEdit* Edit, const char* Text) {
        QMenu* opened = ribbonclicks::OpenDropDown(&host->Main, convert);
        EXPECT_EQ(opened != nullptr, convert->isEnabled());
        if (!opened) return;  // a disabled button opens nothing
        ribbonclicks::TypeOver(Edit->LineEdit(), QString::fromUtf8(Text));
        QCoreApplication::processEvents();
        if (opened->isVisible()) opened->close();
    }
    TZorvikApplicationUtilsInterface* Utils() const { return Cam(0)->ApplicationUtils(); }

    std::unique_ptr<THost> host;
    std::unique_ptr<TApplicationServer> server;
    QObject owner;
    TBarButton* convert;
    QMenu* menu;
    TBarEdit *bias, *gain;
    TBarButton* wizard;
    TAssistPtr<TAssistConvertToElectrons> binder;
    void Click(QAction* Item) { ribbonclicks::ClickIn(&host->Main, Item); }
};

TEST_F(ElectronControls, BiasAndGainTypedIntoTheEditsConvertTheActiveDocument) {
    Start();
    TImageAgent* doc = OpenDocument({50, 100, 150});
    ASSERT_EQ(server->Agents()->ActiveImage(), doc);
    Enter(bias, "100");
    Enter(gain, "2");
    EXPECT_FALSE(Utils()->UseFactoryBias());
    EXPECT_EQ(Utils()->ADUBias(), 100);
    EXPECT_EQ(Utils()->ADUGain(), 2);
    Click(convert);
    EXPECT_EQ(Pixels(doc), (std::vector<std::uint16_t>{0, 0, 100}));

    // opening the menu shows the values in effect
    bias->SetText({});
    gain->SetText({});
    ribbonclicks::OpenMenuOf(&host->Main, menu);
    EXPECT_EQ(bias->Text(), "100");
    EXPECT_EQ(gain->Text(), "2");
}

TEST_F(ElectronControls, EntriesAreReadInTheUsersFormatAndBadOnesBringBackTheValue) {
    for (char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        SetFormatSettings({separator, separator == '.' ? ',' : '.'});
        if (!binder) Start();
        const std::string half = std::string("2") + separator + "5";
        Enter(gain, half.c_str());
        EXPECT_EQ(Utils()->ADUGain(), 2.5);
        EXPECT_EQ(gain->Text().toStdString(), half);
        Enter(bias, (std::string("10") + separator + "25").c_str());
        EXPECT_EQ(Utils()->ADUBias(), 10.25);

        // letters, negative numbers, a gain of 0 (which would wipe the image)
        // and numbers that are not finite change nothing
        struct TCase {
            TBarEdit* Edit;
            const char* Text;
        };
        for (const TCase& c : {TCase{gain, "abc"}, TCase{gain, "-1"}, TCase{gain, "0"}, TCase{gain, ""},
                               TCase{gain, "1e999"}, TCase{gain, "nan"}, TCase{bias, "x12"}, TCase{bias, "-3"}}) {
            Enter(c.Edit, c.Text);
            EXPECT_EQ(Utils()->ADUGain(), 2.5) << c.Text;
            EXPECT_EQ(Utils()->ADUBias(), 10.25) << c.Text;
            EXPECT_EQ(c.Edit->Text().toStdString(), c.Edit == gain ? half : std::string("10") + separator + "25")
                << c.Text;
        }
        // a bias of 0 is a bias
        Enter(bias, "0");
        EXPECT_EQ(Utils()->ADUBias(), 0);
        EXPECT_FALSE(Utils()->UseFactoryBias());
    }

    // an emptied bias edit switches to the factory bias and shows it
    Enter(bias, "   ");
    EXPECT_TRUE(Utils()->UseFactoryBias());
    const double factory = Utils()->ADUBias();
    EXPECT_EQ(bias->Text().toStdString(), Format("%g", {factory}));
    EXPECT_NE(factory, 0) << "the simulated camera has an offset";
}

TEST_F(ElectronControls, CalculateGainShowsTheWizardAndAClosedCameraDisablesEverything) {
    Start();
    RegisterGainWizard();
    std::vector<std::pair<QWidget*, bool>> shown;
    RegisterZorvikFormShower([&](QWidget* Form, bool Modal) { shown.push_back({Form, Modal}); });
    Click(wizard);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(dynamic_cast<TZorvikGainWizardForm*>(shown[0].first), nullptr);
    EXPECT_FALSE(shown[0].second) << "not modal";
    EXPECT_EQ(shown[0].first, system->Forms()->GainWizard());
    dynamic_cast<TZorvikForms&>(*system->Forms()).Forget(shown[0].first);
    delete shown[0].first;

    TImageAgent* doc = OpenDocument({500, 600});
    Utils()->SetADUGain(1);
    Cam(0)->Close();
    for (QAction* a : {static_cast<QAction*>(convert), static_cast<QAction*>(bias), static_cast<QAction*>(gain),
                       static_cast<QAction*>(wizard)})
        EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(convert->isVisible());
    // a click or an entry tried does nothing
    Enter(gain, "3");
    Click(convert);
    Click(wizard);
    EXPECT_EQ(Utils()->ADUGain(), 1);
    EXPECT_EQ(Pixels(doc), (std::vector<std::uint16_t>{500, 600}));
    EXPECT_EQ(shown.size(), 1u);

    binder->SetAutoHide(true);
    Cam(0)->Open();
    EXPECT_TRUE(convert->isEnabled());
    EXPECT_TRUE(gain->isEnabled());
    Cam(0)->Close();
    EXPECT_FALSE(convert->isVisible()) << "hidden with AutoHide";
}

}  // namespace

namespace {

// The auto-name window's "OK" and the next capture of the camera, a document
// of the real server.
using AutoNameCapture = ElectronControls;

TEST_F(AutoNameCapture, TheNextCaptureIsNamedAsTheSampleShowed) {
    Start();
    TAutoNameSettings s = system->AutoNameSettings();
    s.Simple = false;
    s.Parts = {anpIndex, anpYear};
    s.Order = {anpIndex, anpYear};
    s.Options = {anoYear4Digits, anoIndexValue, anoIndexPadZeros};
    s.NextIndex = 7;
    s.ZeroPad = 3;
    system->SetAutoNameSettings(s);
    TZorvikAutoNameForm form;
    form.show();
    form.NamePrefixEdit()->setText("Plate A");
    const std::string sample = form.SampleLabel()->text().toStdString();
    EXPECT_EQ(sample, "Plate A 007 " + FormatDateTime("yyyy", form.EditedSettings().DateTime));
    ribbonclicks::MouseClick(form.OKBtn());

    const NativeInt before = server->Agents()->Count();
    Utils()->CaptureImage(2);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (server->Agents()->Count() == before && std::chrono::steady_clock::now() < end) {
        CheckSynchronize(2);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(server->Agents()->Count(), before + 1);
    EXPECT_EQ(server->Agents()->GetAgents(before)->ShortName(), sample + ".tif");
    EXPECT_EQ(system->AutoNameSettings().NextIndex, 8u);
}

}  // namespace
