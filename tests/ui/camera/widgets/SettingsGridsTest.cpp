// The camera settings grids, the live view grid and the post-processing grid
// on the camera system and the simulated driver (three cameras, no simulated
// delays), offscreen. Edits go through the grid's own editors; screenshots of
// the grids are saved.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "camera/acquisition/ZorvikForms.h"
#include "camera/params/ZorvikParamReadout.h"
#include "camera/params/ZorvikParamsColor.h"
#include "camera/params/ZorvikParamsNative.h"
#include "support/ControlFixture.h"
#include "support/RibbonClicks.h"
#include "ui/camera/widgets/CameraWindows.h"
#include "ui/camera/widgets/ReadoutForm.h"
#include "ui/camera/widgets/SettingsGrids.h"
#include "ui/camera/widgets/TreeViews.h"

namespace {

// Param() looks a parameter up by one of these identities in the camera it is given. Tests that
// need a special kind then cast the result, so an identity that led to a parameter of another
// class stops them at the null check after the cast.
constexpr TGUID ExposureID = GuidConstant("{3553EC14-5789-432B-8FCF-D1CAAA3A8DBC}");
constexpr TGUID EMGainEnabledID = GuidConstant("{46004E31-9026-4D89-BF00-BD9482961EF4}");
constexpr TGUID BinningID = GuidConstant("{919F79E1-098F-402A-A55F-D7B3B8121DB5}");
constexpr TGUID ClearingModeID = GuidConstant("{2976E5C3-6839-4935-8BCD-9BCF37ECD496}");
constexpr TGUID TemperatureID = GuidConstant("{ED583961-9257-418C-A04A-10E799EFBB0B}");
constexpr TGUID SetpointID = GuidConstant("{3FD8E3B3-303C-45A7-98A9-4D67FF76BC7F}");

// Takes only the rows of the list it is given and does not go down into their children, so the
// result can be compared with one level of the grid in order. With VisibleOnly false, rows that
// exist but are hidden are listed too.
std::vector<std::string> Captions(const std::vector<std::unique_ptr<TGridRow>>& Rows, bool VisibleOnly = true) {
    std::vector<std::string> out;
    for (const auto& r : Rows)
        if (!VisibleOnly || r->Visible()) out.push_back(r->Caption());
    return out;
}

// Keeps the order of the drop-down, so a comparison with a fixed list checks the order of the
// choices as well as their texts.
std::vector<std::string> ItemTexts(const TGridRow* Row) {
    std::vector<std::string> out;
    for (const TGridItem& i : Row->Items()) out.push_back(i.Text);
    return out;
}

// Each test has one shown grid and binds one of the three binders to it. The binder fills the grid
// with rows from a camera, and the tests then act on the grid and look at the parameter, the
// driver or the row text.
class SettingsGrids : public CameraControlTest {
protected:
    // The grid is shown and given a fixed size because the helpers aim their clicks at cell
    // rectangles in its viewport. The base goes first here and last in TearDown, so the camera
    // system outlives the grid.
    void SetUp() override {
        CameraControlTest::SetUp();
        grid = std::make_unique<TVerticalGrid>();
        grid->resize(500, 700);
        grid->show();
    }
    // The binders go first, while the grid they were made on and the camera system still exist.
    // The readout form factory, which one of the tests installs, is then replaced with an empty
    // one so that it does not reach the next test.
    void TearDown() override {
        settings.reset();
        liveGrid.reset();
        post.reset();
        RegisterZorvikFormFactory(TZorvikFormKind::Readout, {});
        grid.reset();
        CameraControlTest::TearDown();
    }
    TZorvikParamInterface* Param(TZorvikCameraInterface* C, const TGUID& Id) const {
        return C->Params()->FindParam(Id);
    }
    // The count makes Cam(0) to Cam(2) valid indexes. A failed ASSERT returns from this helper
    // only, not from the test that called it.
    void Load() {
        system->Load(false);
        ASSERT_EQ(system->Cameras().size(), 3u);
    }
    // Asks the driver itself instead of the parameter object, so a test can tell a value that
    // reached the camera from one that was only stored. The buffer starts at zero because the
    // driver may fill fewer than its eight bytes. Just the low 16 bits are returned: 0x10001 gives
    // 1, and a 16-bit -1 gives 65535, not -1. A failed read is reported, but the function still
    // returns.
    std::int64_t DriverValue(TZorvikCameraInterface* C, std::uint32_t Id) const {
        std::uint64_t buffer = 0;
        EXPECT_TRUE(sim->get_param(C->Handle(), Id, TZorvikParamAttribute::Current, &buffer));
        return static_cast<std::int64_t>(buffer & 0xFFFF);
    }
    // Opens the editor of Row in G as the user does: a click on its value
    // makes the row current, which opens it; the row already current opens
    // it with a double click (a single click there opens it only once a
    // double click's time has passed). The editor, or nil when the row takes
    // none.
    static QWidget* OpenEditor(TVerticalGrid* G, const TGridRow* Row) {
        // Column 1 holds the values, column 0 the captions. A row that is not in the model has no
        // valid index and so no editor.
        const QModelIndex at = G->GridModel()->IndexOf(Row, 1);
        if (!at.isValid()) return nullptr;
        // The scroll comes before visualRect is read, as the click needs the place the cell has
        // once it is in view.
        G->scrollTo(at);
        // An editor that is already open on this row is handed back as it is, without another
        // click.
        if (G->GridDelegate()->EditorRow() != Row) {
            const QPoint middle = G->visualRect(at).center();
            if (G->currentIndex() == at)
                ribbonclicks::MouseDoubleClick(G->viewport(), middle);
            else
                ribbonclicks::MouseClick(G->viewport(), middle);
        }
        // The row is compared once more because the click may have opened nothing, and the
        // delegate's editor could then belong to another row.
        return G->GridDelegate()->EditorRow() == Row ? G->GridDelegate()->Editor() : nullptr;
    }
    // Ticks or clears the check box of Row as the user does: a click on the
    // box the style draws in the row's value cell.
    static void ClickCheckBox(TVerticalGrid* G, const TGridRow* Row) {
        const QModelIndex at = G->GridModel()->IndexOf(Row, 1);
        ASSERT_TRUE(at.isValid());
        G->scrollTo(at);
        // The option describes the cell to the style. Without HasCheckIndicator the style would
        // not be told that the cell has a box. The rectangle is in viewport coordinates, so the
        // box that comes back can be clicked without converting it.
        QStyleOptionViewItem option;
        option.initFrom(G->viewport());
        option.rect = G->visualRect(at);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = G->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, G);
        // A box outside the cell would send the click to some other row and make the later checks
        // misleading.
        ASSERT_TRUE(option.rect.contains(box.center()));
        ribbonclicks::MouseClick(G->viewport(), box.center());
    }
    // Types Text over the value of Row in its line editor, opened with a
    // click, and presses Enter.
    QLineEdit* Type(TGridRow* Row, const char* Text) {
        // The cast gives null both when the row opens no editor and when it opens one of another
        // kind, such as a drop-down.
        auto* line = qobject_cast<QLineEdit*>(OpenEditor(grid.get(), Row));
        // ASSERT cannot be used in a function that returns a value, hence the EXPECT followed by
        // an explicit return.
        EXPECT_NE(line, nullptr) << "no line editor";
        if (!line) return nullptr;
        ribbonclicks::TypeOver(line, QString::fromUtf8(Text), Qt::Key_Return);
        // Callers go on using this pointer only after a refused entry, which keeps the editor
        // open. After an accepted entry the editor closes, so they just compare the pointer with
        // null.
        return line;
    }
    // Chooses item Text in the drop-down of Row: the row's editor opens with
    // its list dropped down, and the item is clicked in it.
    void Choose(TVerticalGrid* G, TGridRow* Row, const std::string& Text) {
        auto* combo = qobject_cast<QComboBox*>(OpenEditor(G, Row));
        ASSERT_NE(combo, nullptr);
        // findText gives -1 for a missing text, which the next line turns into a failure that
        // names the text.
        const int i = combo->findText(QString::fromStdString(Text));
        ASSERT_GE(i, 0) << Text;
        // Lets the pending events run so that the list can appear before its visibility is
        // checked.
        QCoreApplication::processEvents();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(list->isVisible()) << "the list drops down with the editor";
        // the list takes no release for a double click's time after it opened
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        // The index is built from the combo's own model, column and root, which are what its list
        // displays, so the rectangle found for it is that of the item to click.
        const QModelIndex entry = combo->model()->index(i, combo->modelColumn(), combo->rootModelIndex());
        list->scrollTo(entry);
        const QPointer<QAbstractItemView> open(list);  // the pick ends the editor
        ribbonclicks::MouseClick(list->viewport(), list->visualRect(entry).center());
        // Holds in both outcomes: the pointer has become null because the list was destroyed, or
        // the list still exists but is hidden.
        EXPECT_FALSE(open && open->isVisible());
    }

    // Declared before the binders, so that the grid would be destroyed after them even without the
    // resets in TearDown, as members go in reverse order.
    std::unique_ptr<TVerticalGrid> grid;
    TAssistPtr<TAssistCameraSettingsGrid> settings;
    TAssistPtr<TAssistCameraSettingsLiveViewGrid> liveGrid;
    TAssistPtr<TAssistPostProcessingGrid> post;
};

// Walks through all parameters of the camera and derives from each one's access, type and native
// ID which row and attribute rows it must have. Then it switches profiles to see the read-only
// rows leave and come back.
TEST_F(SettingsGrids, TheExplorerGridShowsRowsByAccessProfileAndDiagnostics) {
    Load();
    Cam(0)->Open();
    // Set before the binder makes any rows. The loop below then expects the attribute rows Type,
    // ID and, for some parameters, Zorvik ID.
    ZorvikDiagnostics().DisplayParamType = true;
    ZorvikDiagnostics().DisplayParamID = true;
    ZorvikDiagnostics().DisplayParamNativeID = true;
    settings = MakeAssist<TAssistCameraSettingsGrid>(grid.get());
    EXPECT_EQ(settings->Camera(), nullptr) << "the explorer gives it its camera";
    EXPECT_TRUE(grid->Rows().Rows().empty());
    EXPECT_EQ(grid->columnWidth(0), 250);
    settings->SetCamera(Cam(0));
    ASSERT_FALSE(grid->Rows().Rows().empty());

    // The two counts keep the loop from passing for want of cases: the camera must have at least
    // one read-only parameter and at least one without a native ID.
    int readOnly = 0, synthetic = 0;
    for (TZorvikParamInterface* p : Cam(0)->Params()->Items()) {
        TGridRow* row = settings->FindRow(p);
        // A parameter with automatic access gets no row at all, unlike a hidden one, whose row
        // exists but is not visible.
        if (p->Access() == paAuto) {
            EXPECT_EQ(row, nullptr) << p->Name();
            continue;
        }
        ASSERT_NE(row, nullptr) << p->Name();
        EXPECT_EQ(row->Parent(), nullptr);
        EXPECT_EQ(row->Caption(), p->Name());
        EXPECT_EQ(row->Child("Source"), nullptr) << "no source in profile 0";
        EXPECT_NE(row->Child("Type"), nullptr);
        EXPECT_NE(row->Child("ID"), nullptr);
        // A native ID of 0 means there is no driver ID to show, so the row is left out. The next
        // line adds 1 to the count for each such parameter.
        EXPECT_EQ(row->Child("Zorvik ID") != nullptr, p->NativeID() != 0) << p->Name();
        synthetic += p->NativeID() == 0;
        ASSERT_NE(row->Child("Access"), nullptr);
        if (p->Access() == paReadOnly) {
            ++readOnly;
            EXPECT_EQ(row->Kind(), TGridEditorKind::Label);
            EXPECT_FALSE(row->Focusable());
            EXPECT_EQ(row->Text(), p->GetAsString(0));
            // The row of a read-only parameter is made in either case, and GetVisible(0) decides
            // whether it is seen.
            EXPECT_TRUE(row->Visible() == p->GetVisible(0)) << p->Name();
            EXPECT_EQ(row->Child("Default"), nullptr);
        } else {
            EXPECT_NE(row->Child("Default"), nullptr);
            // Limits belong to numbers only. An enumeration or a boolean that can be written has a
            // Default row but neither a Minimum nor a Maximum.
            const bool range = p->Type() == ptInteger || p->Type() == ptFloat;
            EXPECT_EQ(row->Child("Minimum") != nullptr, range) << p->Name();
            EXPECT_EQ(row->Child("Maximum") != nullptr, range) << p->Name();
        }
    }
    EXPECT_GT(readOnly, 0);
    EXPECT_GT(synthetic, 0);
    const QString shot = SaveScreenshot(*grid, QStringLiteral("settings-grid-profile0"));
    EXPECT_FALSE(shot.isEmpty());

    TZorvikParamInterface* exposure = Param(Cam(0), ExposureID);
    // Read-only parameters are shown for profile 0 alone, which stands for the camera's present
    // state. Any other profile holds settings, so they disappear.
    settings->SetProfile(2);
    for (TZorvikParamInterface* p : Cam(0)->Params()->Items()) {
        if (p->Access() == paReadOnly) {
            EXPECT_FALSE(settings->Displayed(p)) << p->Name();
        }
    }
    TGridRow* source = settings->FindRow(exposure)->Child("Source");
    ASSERT_NE(source, nullptr);
    // Profile 2 can be linked to live view. Profile 1 is the live view profile itself, so the list
    // checked further down lacks that choice.
    EXPECT_EQ(ItemTexts(source),
              (std::vector<std::string>{"Set by user", "Linked to Live View", "Factory default", "Not changed"}));
    settings->SetProfile(1);
    // The row is looked up again after the switch, so the check does not depend on the old row
    // having survived it.
    source = settings->FindRow(exposure)->Child("Source");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(ItemTexts(source), (std::vector<std::string>{"Set by user", "Factory default", "Not changed"}));
    settings->SetProfile(0);
    for (TZorvikParamInterface* p : Cam(0)->Params()->Items())
        if (p->Access() == paReadOnly && p->GetVisible(0)) {
            EXPECT_TRUE(settings->Displayed(p)) << p->Name();
        }
}

// Follows an entry through the editor, the parameter and the driver for three kinds of row: typed
// text, a list and a check box. Profile 0 is the camera's current setting, so the driver can be
// read straight after the edit.
TEST_F(SettingsGrids, EditsOfProfileZeroReachTheCameraAndBadEntriesChangeNothing) {
    Load();
    Cam(0)->Open();
    settings = MakeAssist<TAssistCameraSettingsGrid>(grid.get());
    settings->SetCamera(Cam(0));
    TZorvikParamInterface* exposure = Param(Cam(0), ExposureID);
    ASSERT_NE(exposure, nullptr);
    TGridRow* row = settings->FindRow(exposure);
    ASSERT_NE(row, nullptr);

    ASSERT_NE(Type(row, "15 ms"), nullptr);
    EXPECT_EQ(grid->EditingRow(), nullptr) << "an accepted entry closes the editor";
    // The parameter formats its own text, so the test looks for the number in it and then requires
    // the row to show exactly the same string.
    const std::string shown = exposure->GetAsString(0);
    EXPECT_NE(shown.find("15"), std::string::npos) << shown;
    EXPECT_EQ(row->Text(), shown);

    QLineEdit* line = Type(row, "fifteen");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(grid->EditingRow(), row) << "a refused entry keeps the editor";
    // A refused entry puts the parameter's text back and selects all of it. The next keys typed
    // therefore replace it, which the 20 ms entry below relies on.
    EXPECT_EQ(line->text().toStdString(), shown);
    EXPECT_EQ(line->selectedText(), line->text());
    EXPECT_EQ(exposure->GetAsString(0), shown);

    // the entry goes to the row that was edited even when the focus moves on
    auto* clearing = dynamic_cast<TZorvikParamEnum*>(Param(Cam(0), ClearingModeID));
    ASSERT_NE(clearing, nullptr);
    TGridRow* clearRow = settings->FindRow(clearing);
    ASSERT_NE(clearRow, nullptr);
    const std::uint32_t clearBefore = clearing->GetValue(0);
    ribbonclicks::TypeKeys(line, QStringLiteral("20 ms"));  // over the refused text, still selected
    // This one click does two things: it ends the exposure edit, which must store 20 ms in the
    // exposure, and it opens the clearing row's editor. The unchanged clearing value shows that
    // the text did not go to the newly current row.
    ribbonclicks::MouseClick(grid->viewport(), grid->visualRect(grid->GridModel()->IndexOf(clearRow, 1)).center());
    EXPECT_EQ(clearing->GetValue(0), clearBefore);
    EXPECT_NE(exposure->GetAsString(0).find("20"), std::string::npos) << exposure->GetAsString(0);
    // the clearing row's editor opened with its list dropped down: Escape
    // closes the list, a second one the editor
    ribbonclicks::WindowKey(Qt::Key_Escape);
    QCoreApplication::processEvents();
    ribbonclicks::KeysTo(grid->GridDelegate()->Editor(), Qt::Key_Escape);
    EXPECT_EQ(grid->EditingRow(), nullptr);

    // a clearing mode from its list
    ASSERT_GE(clearing->EnumNames().size(), 2u);
    // Picks an item other than the current one, so that the choice is a real change. If the
    // current value is at position 0, item 1 is taken; if it is at position 2, item 0 is. The size
    // check above guarantees that item 1 exists.
    const std::size_t pick = clearing->FindEnum(clearBefore) == 0 ? 1 : 0;
    Choose(grid.get(), clearRow, clearing->EnumNames()[pick]);
    EXPECT_EQ(clearing->GetValue(0), clearing->EnumValues()[pick]);
    EXPECT_EQ(DriverValue(Cam(0), clearing->NativeID()), std::int64_t(clearing->EnumValues()[pick]));
    EXPECT_EQ(clearRow->Text(), clearing->EnumNames()[pick]);

    // EM gain switched on for the fast camera
    Cam(2)->Open();
    settings->SetCamera(Cam(2));
    auto* em = dynamic_cast<TZorvikParamBoolean*>(Param(Cam(2), EMGainEnabledID));
    ASSERT_NE(em, nullptr);
    TGridRow* emRow = settings->FindRow(em);
    ASSERT_NE(emRow, nullptr);
    ASSERT_EQ(emRow->Kind(), TGridEditorKind::CheckBox);
    // The checks below compare with the opposite of this value, so they hold whichever state the
    // camera starts in.
    const bool before = em->GetValue(0);
    ClickCheckBox(grid.get(), emRow);
    EXPECT_EQ(em->GetValue(0), !before);
    EXPECT_EQ(DriverValue(Cam(2), em->NativeID()) != 0, !before);
    EXPECT_EQ(emRow->Checked(), !before);
}

// Makes camera 0 active but puts the grid on camera 1 and profile 2. The window can then show the
// right camera and profile only if the grid passed on its own, not the active ones.
TEST_F(SettingsGrids, TheEllipsisOpensTheReadoutWindowOnTheGridsCameraAndProfile) {
    InstallCameraWindows();
    std::vector<bool> shows;
    // This shower just records the modal flag and does not show the window, so the click on the
    // button returns without waiting for anyone to close it.
    RegisterZorvikFormShower([&](QWidget*, bool Modal) { shows.push_back(Modal); });
    Load();
    Cam(0)->Open();
    Cam(1)->Open();
    system->SetActiveCamera(Cam(0));
    settings = MakeAssist<TAssistCameraSettingsGrid>(grid.get());
    settings->SetCamera(Cam(1));
    settings->SetProfile(2);
    TGridRow* row = settings->FindRow(Param(Cam(1), TZorvikParamReadout::Identity));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Kind(), TGridEditorKind::ButtonText);
    auto* line = qobject_cast<QLineEdit*>(OpenEditor(grid.get(), row));
    ASSERT_NE(line, nullptr);
    // The text cannot be typed, so the value of this row is changed through the window behind the
    // button.
    EXPECT_TRUE(line->isReadOnly());
    auto* button = line->findChild<QAction*>(QStringLiteral("EllipsisButton"));
    ASSERT_NE(button, nullptr);
    ribbonclicks::ClickIn(line, button);  // the "..." button at the edit's end
    // One entry that is true: the window was asked for once, and as a modal one.
    EXPECT_EQ(shows, std::vector<bool>{true});
    auto* form = qobject_cast<TZorvikReadoutForm*>(system->Forms()->Readout());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->AssistReadout()->Camera(), Cam(1));
    EXPECT_EQ(form->AssistReadout()->Profile(), 2);
}

// Here most changes are made on the parameters, the system or the camera and not in the grid, and
// the grid must follow. The row pointers taken at the start stay in use through the changes of
// values and sources.
TEST_F(SettingsGrids, TheGridFollowsValuesSourcesUnitsAndTheCamerasClosing) {
    Load();
    Cam(0)->Open();
    settings = MakeAssist<TAssistCameraSettingsGrid>(grid.get());
    settings->SetCamera(Cam(0));
    settings->SetProfile(2);
    TZorvikParamInterface* exposure = Param(Cam(0), ExposureID);
    auto* clearing = dynamic_cast<TZorvikParamEnum*>(Param(Cam(0), ClearingModeID));
    ASSERT_NE(clearing, nullptr);
    TGridRow* row = settings->FindRow(exposure);
    TGridRow* clearRow = settings->FindRow(clearing);
    // Both profiles get values of their own first. A profile linked to live view cannot be edited,
    // as the source checks below show.
    exposure->SetSource(2, psUser);
    exposure->SetSource(3, psUser);

    // a change of another profile leaves the grid alone
    const std::string shown = row->Text();
    ASSERT_TRUE(exposure->TryParseInput(3, "33 ms"));
    EXPECT_EQ(row->Text(), shown);
    // a change of this profile shows; it cancels only the edit of its own row
    ASSERT_NE(OpenEditor(grid.get(), row), nullptr);
    // Changes the clearing mode to a value it does not have yet, while the exposure editor is
    // open. Only the clearing row may react.
    clearing->SetValue(2, clearing->EnumValues()[clearing->FindEnum(clearing->GetValue(2)) == 0 ? 1 : 0]);
    EXPECT_EQ(clearRow->Text(), clearing->GetAsString(2));
    EXPECT_EQ(grid->EditingRow(), row) << "the exposure edit goes on";
    // The same profile and the same parameter as the open editor. The edit is dropped, as its text
    // would no longer match the value it started from.
    ASSERT_TRUE(exposure->TryParseInput(2, "44 ms"));
    EXPECT_EQ(grid->EditingRow(), nullptr);
    EXPECT_EQ(row->Text(), exposure->GetAsString(2));

    // the source, through its own row
    TGridRow* source = row->Child("Source");
    ASSERT_NE(source, nullptr);
    // The source row is a drop-down of its own. Linking takes the focus from the parent row, so
    // OpenEditor gets no editor there; choosing the user source gives it back.
    Choose(grid.get(), source, "Linked to Live View");
    EXPECT_EQ(exposure->GetSource(2), psLink);
    EXPECT_FALSE(row->Focusable());
    EXPECT_EQ(OpenEditor(grid.get(), row), nullptr);
    Choose(grid.get(), source, "Set by user");
    EXPECT_EQ(exposure->GetSource(2), psUser);
    EXPECT_TRUE(row->Focusable());
    EXPECT_NE(OpenEditor(grid.get(), row), nullptr);
    // Ends the edit that the line above opened, so that the switch of profile starts with no
    // editor open.
    ribbonclicks::KeysTo(grid->GridDelegate()->Editor(), Qt::Key_Escape);

    // the temperature rows follow the units, their limits too
    settings->SetProfile(0);
    TZorvikParamInterface* temperature = Param(Cam(0), TemperatureID);
    TZorvikParamInterface* setpoint = Param(Cam(0), SetpointID);
    ASSERT_NE(temperature, nullptr);
    ASSERT_NE(setpoint, nullptr);
    // Celsius is set explicitly to get a known starting text, whatever units the system began
    // with.
    system->SetTemperatureUnits(tmCelsius);
    const std::string celsius = settings->FindRow(setpoint)->Text();
    system->SetTemperatureUnits(tmKelvin);
    // Each row is compared with the parameter's own text in the new units. The attribute rows are
    // checked only where they exist, as a read-only parameter has no Default row.
    for (TZorvikParamInterface* p : {temperature, setpoint}) {
        TGridRow* r = settings->FindRow(p);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Text(), p->GetAsString(0));
        if (TGridRow* m = r->Child("Minimum")) {
            EXPECT_EQ(m->Text(), p->GetAttributeAsString(patMinimum, 0));
        }
        if (TGridRow* m = r->Child("Maximum")) {
            EXPECT_EQ(m->Text(), p->GetAttributeAsString(patMaximum, 0));
        }
        if (TGridRow* m = r->Child("Default")) {
            EXPECT_EQ(m->Text(), p->GetAttributeAsString(patDefault, 0));
        }
    }
    // Guards against a switch that changes nothing: the same temperature reads 273.15 higher in
    // kelvin, so the text must differ.
    EXPECT_NE(settings->FindRow(setpoint)->Text(), celsius);

    // CopyToProfile, AddParam, RemoveParam, Displayed
    settings->SetProfile(2);
    ASSERT_TRUE(exposure->TryParseInput(2, "55 ms"));
    // Copies the grid's profile, 2, to profile 3. Profile 3 still held the 33 ms entered above and
    // profile 2 now holds 55 ms, so equal texts prove the copy.
    settings->CopyToProfile(3);
    EXPECT_EQ(exposure->GetAsString(3), exposure->GetAsString(2));
    settings->RemoveParam(exposure);
    EXPECT_FALSE(settings->Displayed(exposure));
    // Counted after the removal. The number stays the same when the parameter is added again, so
    // RemoveParam hides the row and keeps it, and AddParam shows that row again.
    const std::size_t count = grid->Rows().AllRows().size();
    settings->AddParam(exposure);
    EXPECT_TRUE(settings->Displayed(exposure));
    EXPECT_EQ(grid->Rows().AllRows().size(), count) << "the same row again";

    // a closing camera empties the grid before its parameters go; a value
    // typed meanwhile reaches nothing
    ASSERT_NE(OpenEditor(grid.get(), settings->FindRow(exposure)), nullptr);
    Cam(0)->Close();
    EXPECT_TRUE(grid->Rows().Rows().empty());
    EXPECT_EQ(grid->EditingRow(), nullptr);
    // The binder keeps its camera across the closing and fills the grid again by itself. Only the
    // unloading below takes the camera from it.
    Cam(0)->Open();
    EXPECT_FALSE(grid->Rows().Rows().empty()) << "rebuilt on opening";
    UnloadAndWait();
    EXPECT_TRUE(grid->Rows().Rows().empty());
    EXPECT_EQ(settings->Camera(), nullptr);
}

// Unlike the explorer's grid, this one gets no SetCamera call: it takes the active camera and
// profile 1 by itself and follows when another camera becomes active.
TEST_F(SettingsGrids, TheLiveViewGridShowsItsParametersAndABinningReachesTheNextFrame) {
    Load();
    Cam(2)->Open();
    system->SetActiveCamera(Cam(2));
    liveGrid = MakeAssist<TAssistCameraSettingsLiveViewGrid>(grid.get());
    EXPECT_EQ(liveGrid->Camera(), Cam(2));
    EXPECT_EQ(liveGrid->Profile(), 1);
    EXPECT_EQ(grid->columnWidth(0), 200);
    // the value column takes the rest of the grid's viewport: no horizontal scroll bar
    EXPECT_EQ(grid->columnWidth(1), grid->viewport()->width() - 200);
    // The expected rows are the names in this fixed order, less those the camera lacks and those
    // with automatic or read-only access. Hidden rows are included in the comparison.
    std::vector<std::string> expected;
    for (const char* name : {"Exposure Time", "EM Gain Enabled", "EM Gain Factor", "Binning", "Readout",
                             "Clearing Mode", "Color Output", "Color Calibration"})
        if (TZorvikParamInterface* p = Cam(2)->Params()->FindParam(std::string(name)))
            if (p->Access() != paAuto && p->Access() != paReadOnly) expected.push_back(name);
    EXPECT_EQ(Captions(grid->Rows().Rows(), false), expected);
    for (const auto& r : grid->Rows().Rows()) EXPECT_TRUE(r->Children().empty()) << "no attribute rows";
    const QString shot = SaveScreenshot(*grid, QStringLiteral("settings-grid-live-view"));
    EXPECT_FALSE(shot.isEmpty());
    // A caption column asked wider than the grid (a stored layout) in a grid
    // that holds captions and values side by side cuts no value short.
    const auto* view = static_cast<const QAbstractItemView*>(grid.get());
    // Makes the grid 60 pixels wider than both columns need, so there is room for everything. The
    // width of 2000 asked for next must then be cut down until the value column fits again.
    grid->resize(view->sizeHintForColumn(0) + view->sizeHintForColumn(1) + 60, 700);
    grid->setColumnWidth(0, 2000);
    QApplication::processEvents();
    EXPECT_GE(grid->columnWidth(1), view->sizeHintForColumn(1));
    EXPECT_GE(grid->columnWidth(0), view->sizeHintForColumn(0));
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
    // Back to the usual size, since the clicks below need the rows in their normal layout.
    grid->resize(500, 700);

    auto* binning = dynamic_cast<TZorvikParamEnum*>(Param(Cam(2), BinningID));
    ASSERT_NE(binning, nullptr);
    TFrameSink sink(Cam(2));
    Cam(2)->LiveView()->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return sink.Frames > 0; }));
    // Taken from a frame before the change. Binning 2 x 2 joins two pixels in each direction, so a
    // width of 1000 would become 500.
    const std::int32_t width = sink.LastImage.XSize();
    Choose(grid.get(), liveGrid->FindRow(binning), "2 x 2");
    EXPECT_EQ(liveGrid->FindRow(binning)->Text(), "2 x 2");
    // Frames with the old width may still arrive after the choice, hence the wait for the new
    // width instead of a check of the next frame.
    ASSERT_TRUE(PumpUntil([&] { return sink.LastImage.XSize() == width / 2; })) << sink.LastImage.XSize();
    Cam(2)->LiveView()->SetEnabled(false);

    // the active camera's change rebinds it
    Cam(0)->Open();
    system->SetActiveCamera(Cam(0));
    EXPECT_EQ(liveGrid->Camera(), Cam(0));
    EXPECT_EQ(liveGrid->FindRow(Param(Cam(0), EMGainEnabledID)), nullptr);

    // a colour calibration of the colour camera, from its list
    Cam(1)->Open();
    system->SetActiveCamera(Cam(1));
    auto* calibration = dynamic_cast<TZorvikParamColorCalibration*>(Param(Cam(1), TZorvikParamColorCalibration::Identity));
    ASSERT_NE(calibration, nullptr);
    TGridRow* calRow = liveGrid->FindRow(calibration);
    ASSERT_NE(calRow, nullptr);
    ASSERT_GE(calibration->Calibrations().size(), 2u);
    TZorvikColorCalibrationInterface* pick = calibration->Calibrations()[0].get();
    // Takes a calibration other than the one in use, so that choosing it is a change. At least two
    // exist, as checked above.
    if (pick == calibration->GetValue(1)) pick = calibration->Calibrations()[1].get();
    // If the profile cannot be set as it stands, it gets the user as its source, since its row
    // would otherwise take no choice.
    if (!calibration->GetSettable(1)) calibration->SetSource(1, psUser);
    Choose(grid.get(), calRow, pick->Name());
    EXPECT_EQ(calibration->GetValue(1), pick);
    EXPECT_EQ(calRow->Text(), calibration->GetAsString(1));
}

// Covers the layout of features and their parameters, then writing from the grid, a change from
// outside, and edits after the binder has gone.
TEST_F(SettingsGrids, ThePostProcessingGridListsFeaturesAndWritesValues) {
    ZorvikDiagnostics().DisplayPostProcessingID = true;
    Load();
    Cam(0)->Open();
    system->SetActiveCamera(Cam(0));
    post = MakeAssist<TAssistPostProcessingGrid>(grid.get());
    std::vector<std::string> top = Captions(grid->Rows().Rows());
    std::vector<std::string> expected;
    // The expected list follows the camera's order of features. One feature has a read-only
    // parameter, which stands beside it at the top level and not among its children.
    for (TZorvikPostProcessingFeatureInterface* f : Cam(0)->PostProcessing()->Features()) {
        expected.push_back(f->Name());
        if (f->Name() == "Hot Column Repair") expected.push_back("Columns Repaired");
    }
    EXPECT_EQ(top, expected) << "a read-only parameter at the top level after its feature";
    const TGridRow* smoothing = grid->Rows().FindRow(Cam(0)->PostProcessing()->FindFeature("Noise Smoothing"));
    ASSERT_NE(smoothing, nullptr);
    EXPECT_TRUE(smoothing->Expanded());
    EXPECT_EQ(Captions(smoothing->Children()), (std::vector<std::string>{"Feature ID", "Enabled", "Level"}));
    EXPECT_EQ(smoothing->Child("Feature ID")->Text(), "1");
    TGridRow* level = smoothing->Child("Level");
    EXPECT_EQ(level->Kind(), TGridEditorKind::Text);
    EXPECT_EQ(Captions(level->Children()), (std::vector<std::string>{"Minimum", "Maximum", "Param ID"}));
    EXPECT_EQ(level->Child("Param ID")->Text(), "11");
    EXPECT_TRUE(level->Expanded());
    EXPECT_EQ(smoothing->Child("Enabled")->Kind(), TGridEditorKind::CheckBox);
    const QString shot = SaveScreenshot(*grid, QStringLiteral("post-processing-grid"));
    EXPECT_FALSE(shot.isEmpty());

    // The tag is an untyped pointer, so this cast is valid only as long as the binder stores a
    // pointer of exactly this interface in the rows of parameters.
    auto* param = static_cast<TZorvikPostProcessingParamInterface*>(const_cast<void*>(level->Tag()));
    ASSERT_NE(Type(level, "7"), nullptr);
    EXPECT_EQ(param->Value(), 7u);
    // Reads the value back from the camera, so a value that was merely kept in the parameter
    // object would not pass.
    EXPECT_EQ(param->Feature()->ReadFromCamera(1), 7u) << "the camera holds it";
    EXPECT_EQ(level->Text(), param->AsString());
    QLineEdit* line = Type(level, "many");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(param->Value(), 7u);
    EXPECT_EQ(line->text().toStdString(), param->AsString());
    // The refused entry left the editor open; Escape ends it before the value is changed from
    // outside.
    ribbonclicks::KeysTo(line, Qt::Key_Escape);
    // a change from elsewhere shows the display text too
    param->SetValue(9);
    EXPECT_EQ(level->Text(), param->AsString());
    // a grid that outlives its binder hands its edits to nobody
    post.reset();
    // The rows belong to the grid and outlive the binder, so level can still be used here. With
    // nobody to take the edit it returns false and the 9 stays. The pointer is not used after the
    // next binder is made.
    EXPECT_FALSE(grid->Rows().Edit(level, {"5"}));
    EXPECT_EQ(param->Value(), 9u);
    post = MakeAssist<TAssistPostProcessingGrid>(grid.get());
    Cam(0)->Close();
    EXPECT_TRUE(grid->Rows().Rows().empty());
}

}  // namespace
