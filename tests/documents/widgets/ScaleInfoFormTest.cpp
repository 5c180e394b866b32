// The scale bar settings window, driven while it is shown modally.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <functional>

#include "../DocumentsFixture.h"
#include "core/ScaleDefs.h"
#include "documents/ScaleBar.h"
#include "documents/ScaleBarCommands.h"
#include "documents/widgets/ScaleInfoForm.h"
#include "platform/text/Format.h"
#include "platform/thread/Thread.h"
#include "support/QtApplication.h"
#include "support/RibbonClicks.h"

using namespace doctest;

namespace {

// Runs the real modal window with its two prompts replaced by recorders, so no further box can
// block a test. Number format, scale defaults and prompts are global: SetUp keeps the format and
// prompts for TearDown to restore, and the defaults are cleared on both sides.
class ScaleInfoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ScaleDefaults() = {};
        saved = FormatSettings();
        savedPrompts = ScaleInfoPrompts();
        TFormatSettings fs = saved;
        fs.DecimalSeparator = ',';  // a German user
        fs.ThousandSeparator = '.';
        SetFormatSettings(fs);
        ScaleInfoPrompts().ShowError = [this](QWidget*, const QString& Text) { errors << Text; };
        ScaleInfoPrompts().AskName = [this](QWidget*, const QString& Caption, const QString& Prompt, QString& Value) {
            // Caption, prompt and proposed name are joined with bars, so a test can compare the
            // whole question as one string.
            asked << Caption + "|" + Prompt + "|" + Value;
            // An empty optional stands for a cancelled prompt. An empty or blank string is still
            // an answer and is handed on to the window.
            if (!answer) return false;
            Value = *answer;
            return true;
        };
    }
    void TearDown() override {
        SetFormatSettings(saved);
        ScaleDefaults() = {};
        ScaleInfoPrompts() = savedPrompts;
    }
    // Runs EditScaleInfo while Drive acts on the shown window.
    int Edit(TScaleInfo& Info, bool HideDefaults, std::function<void(TScaleInfoForm&)> Drive) {
        bool driven = false;
        // EditScaleInfo blocks in its own event loop, so the driver has to be queued before the
        // call; the zero timer then fires while the window is open.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TScaleInfoForm*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves just this lambda, so driven stays false and the check after
            // the call reports that the window was never driven.
            ASSERT_NE(form, nullptr);
            driven = true;
            Drive(*form);
            // A driver that leaves the window open would keep EditScaleInfo from returning, so the
            // window is rejected here.
            if (form->isVisible()) form->reject();
        });
        // The result is 1 after OK and 2 after Cancel, as the tests below expect.
        int result = EditScaleInfo(nullptr, Info, HideDefaults);
        EXPECT_TRUE(driven);
        return result;
    }

    TFormatSettings saved;
    TScaleInfoPrompts savedPrompts;
    QStringList errors, asked;
    // What AskName answers; without a value the prompt counts as cancelled.
    std::optional<QString> answer;
};

TEST_F(ScaleInfoWindow, ShowsTheCalibrationInTheUsersFormat) {
    // Lengths are shown with three decimals: 123.4567 becomes 123,457. The comma is the decimal
    // sign here, so 10,000 means ten.
    TScaleInfo info = TScaleInfo::Create(123.4567, 10, 25, "nm", "Image_0001.tif");
    info.FShowBar = false;
    info.FBarPosition = 1;
    Edit(info, false, [&](TScaleInfoForm& f) {
        EXPECT_EQ(f.ImageLbl->text(), "Image_0001.tif");
        EXPECT_EQ(f.PixelLengthEdit->text(), "123,457");
        EXPECT_EQ(f.UnitLengthEdit->text(), "10,000");
        EXPECT_EQ(f.BarSizeEdit->text(), "25,000");
        EXPECT_EQ(f.UnitsBox->currentText(), "nm");
        EXPECT_EQ(f.BarUnitLbl->text(), "nm");
        EXPECT_EQ(f.PositionBox->currentIndex(), 1);
        EXPECT_FALSE(f.ShowBarChk->isChecked());
        EXPECT_FALSE(f.ShowTextChk->isEnabled());  // a hidden bar has no text
        EXPECT_FALSE(f.SetAsDefaultChk->isChecked());
        EXPECT_EQ(f.focusWidget(), f.UnitLengthEdit);  // a preset length: on to the units
        ribbonclicks::MouseClick(f.ShowBarChk);
        EXPECT_TRUE(f.ShowTextChk->isEnabled());
        // Changing the unit must carry over at once to the label beside the bar size, without OK.
        f.UnitsBox->setEditText("mm");
        EXPECT_EQ(f.BarUnitLbl->text(), "mm");
        SaveScreenshot(f, "scale_info_window");
    });
}

TEST_F(ScaleInfoWindow, OkTakesTheEditedNumbers) {
    TScaleInfo info = TScaleInfo::Create(100, 10, 25, "nm", "a");
    int result = Edit(info, false, [&](TScaleInfoForm& f) {
        // The comma is the user's decimal sign, giving 200.5. The point in the next field is the
        // thousand separator of this format, yet 12.5 must not turn into 125.
        f.PixelLengthEdit->setText("200,5");
        f.UnitLengthEdit->setText("12.5");  // a point is read too
        f.BarSizeEdit->setText("50");
        f.UnitsBox->setEditText(QString::fromUtf8("\xC2\xB5m"));
        ribbonclicks::PickEntry(f.PositionBox, 3);
        ribbonclicks::MouseClick(f.OKBtn);
    });
    EXPECT_EQ(result, 1);
    EXPECT_DOUBLE_EQ(info.FPixelLength, 200.5);
    EXPECT_DOUBLE_EQ(info.FUnitLength, 12.5);
    EXPECT_DOUBLE_EQ(info.FBarUnits, 50);
    EXPECT_EQ(info.FUnitName, std::string(DefaultScaleUnit));
    EXPECT_EQ(info.FBarPosition, 3);
    EXPECT_TRUE(errors.isEmpty());
}

// Units beyond the ANSI code page, typed key by key, reach the calibration,
// the defaults and the window opened again unchanged.
TEST_F(ScaleInfoWindow, TypedUnitsKeepEveryCharacter) {
    // The strings mix units with two-byte UTF-8 characters and a plain one. They are compared byte
    // for byte below, so replacing a character by one that looks alike would fail.
    for (const char* unit : {"\xCE\xBCm", "\xC3\x85", "\xC2\xB5m", "nm"}) {
        const QString typed = QString::fromUtf8(unit);
        TScaleInfo info = TScaleInfo::Create(100, 10, 25, "mm", "a");
        int result = Edit(info, false, [&](TScaleInfoForm& f) {
            QLineEdit* edit = f.UnitsBox->lineEdit();
            ASSERT_NE(edit, nullptr);
            // The box opens with mm in it, so the old text is selected and deleted first;
            // otherwise the typed unit would be mixed with it.
            ribbonclicks::KeysTo(edit, Qt::Key_A, Qt::ControlModifier);
            ribbonclicks::KeysTo(edit, Qt::Key_Backspace);
            ribbonclicks::TypeKeys(edit, typed);
            EXPECT_EQ(f.BarUnitLbl->text(), typed) << unit;
            ribbonclicks::SetTicked(f.SetAsDefaultChk, true);
            ribbonclicks::MouseClick(f.OKBtn);
        });
        EXPECT_EQ(result, 1) << unit;
        EXPECT_EQ(info.FUnitName, unit);
        EXPECT_EQ(ScaleDefaults().DefaultUnit, unit);
        // The second opening reads the unit back from info, which covers the way from the stored
        // text to the window as well.
        Edit(info, false, [&](TScaleInfoForm& f) {
            EXPECT_EQ(f.UnitsBox->currentText(), typed) << unit;
            EXPECT_EQ(f.BarUnitLbl->text(), typed) << unit;
        });
    }
}

TEST_F(ScaleInfoWindow, InvalidNumbersKeepTheWindowOpen) {
    TScaleInfo info = TScaleInfo::Create(100, 10, 25, "nm", "a");
    // A copy for comparison: a refused OK followed by Cancel must leave the caller's calibration
    // untouched.
    const TScaleInfo before = info;
    // Letters, an empty field, a number too large for a double, a word that some parsers accept as
    // a number, and a repeated decimal sign.
    for (const char* bad : {"abc", "", "1e999", "nan", "1,2,3"}) {
        // The recorder keeps adding to its list, so it is emptied to let the check below demand
        // exactly one message per input.
        errors.clear();
        int result = Edit(info, false, [&](TScaleInfoForm& f) {
            f.BarSizeEdit->setText(bad);
            ribbonclicks::MouseClick(f.OKBtn);
            // OK must have refused the number and left the window open, or the click on Cancel
            // would have nothing to close.
            EXPECT_TRUE(f.isVisible()) << bad;
            ribbonclicks::MouseClick(f.CancelBtn);
        });
        EXPECT_EQ(result, 2) << bad;
        EXPECT_EQ(errors, QStringList{"Invalid numeric value"}) << bad;
        EXPECT_EQ(info, before);
    }
}

TEST_F(ScaleInfoWindow, HideDefaultsHidesTheDefaultBoxAndSave) {
    TScaleInfo info;
    Edit(info, true, [&](TScaleInfoForm& f) {
        // Visibility is checked while the window is shown, because Qt reports the children of a
        // hidden window as not visible whatever their own setting.
        EXPECT_FALSE(f.SetAsDefaultChk->isVisible());
        EXPECT_FALSE(f.SaveBtn->isVisible());
        EXPECT_TRUE(f.OKBtn->isVisible());
        EXPECT_EQ(f.PixelLengthEdit->text(), "0");  // no calibration: the empty form
        EXPECT_EQ(f.PositionBox->currentIndex(), 2);
        EXPECT_TRUE(f.ShowTextChk->isEnabled());
    });
    Edit(info, false, [&](TScaleInfoForm& f) {
        EXPECT_TRUE(f.SetAsDefaultChk->isVisible());
        EXPECT_TRUE(f.SaveBtn->isVisible());
    });
}

TEST_F(ScaleInfoWindow, TheDefaultBoxWritesTheDefaults) {
    TScaleInfo info = TScaleInfo::Create(100, 10, 25, "nm", "a");
    info.FBarPosition = 0;
    info.FShowText = false;
    // Starting from false makes the later true a result of the ticked box.
    ScaleDefaults().UseDefaults = false;
    Edit(info, false, [&](TScaleInfoForm& f) {
        ribbonclicks::SetTicked(f.SetAsDefaultChk, true);
        ribbonclicks::MouseClick(f.OKBtn);
    });
    const TScaleDefaults& d = ScaleDefaults();
    EXPECT_TRUE(d.UseDefaults);
    // The default scale is the bar size of 25 units, not the pixel length of 100 or the unit
    // length of 10.
    EXPECT_DOUBLE_EQ(d.DefaultScale, 25);
    EXPECT_EQ(d.DefaultUnit, "nm");
    EXPECT_EQ(d.DefaultPosition, 0);
    EXPECT_FALSE(d.DefaultShowText);
    // opened again, the box shows that the bar is the default; unticked, the
    // defaults stay but are no longer used
    Edit(info, false, [&](TScaleInfoForm& f) {
        EXPECT_TRUE(f.SetAsDefaultChk->isChecked());
        ribbonclicks::SetTicked(f.SetAsDefaultChk, false);
        ribbonclicks::MouseClick(f.OKBtn);
    });
    EXPECT_FALSE(ScaleDefaults().UseDefaults);
    EXPECT_DOUBLE_EQ(ScaleDefaults().DefaultScale, 25);
}

// Adds a server whose saved scale bars can be inspected, and records exceptions that reach the
// main thread handler, so a failing save can be checked by its message.
class ScaleInfoSaving : public ScaleInfoWindow {
protected:
    class TBarServer : public TTestServer {
    public:
        // Hands the window a list owned by the test server, so what Save stores can be read
        // directly from Bars.
        TScaleBars* ScaleBars() override { return &Bars; }
        TScaleBars Bars;
    };
    void SetUp() override {
        ScaleInfoWindow::SetUp();
        // A plain global pointer to a member of this fixture; TearDown clears it before the member
        // is destroyed.
        TheApplicationServer = &server;
        // The exception arrives as an exception_ptr, so it is thrown again to get at its type and
        // message.
        SetMainThreadExceptionHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const Exception& x) {
                boxed << QString::fromStdString(x.Message());
            }
        });
    }
    void TearDown() override {
        // The handler captures this fixture, so it is removed before the fixture goes away.
        SetMainThreadExceptionHandler({});
        TheApplicationServer = nullptr;
        ScaleInfoWindow::TearDown();
    }
    TBarServer server;
    QStringList boxed;
};

TEST_F(ScaleInfoSaving, SaveAsAddsTheCalibrationUnderAName) {
    TScaleInfo info = TScaleInfo::Create(100, 10, 25, "nm", "a");
    answer = "Scope 40x";
    // The driver clicks Save As and nothing else; if the window is still open after that, Edit
    // rejects it. The entry must be in the list although OK was not pressed.
    Edit(info, false, [&](TScaleInfoForm& f) { ribbonclicks::MouseClick(f.SaveBtn); });
    ASSERT_EQ(server.Bars.Count(), 1);
    EXPECT_EQ(server.Bars.Items(0).FName, "Scope 40x");
    EXPECT_DOUBLE_EQ(server.Bars.Items(0).FUnitLength, 10);
    EXPECT_EQ(server.Bars.Active(), 0);  // the only entry becomes the active one
    EXPECT_EQ(asked, QStringList{"Save As...|Enter a name for the saved scale bar:|ScaleBar"});
    answer = "second";
    Edit(info, false, [&](TScaleInfoForm& f) { ribbonclicks::MouseClick(f.SaveBtn); });
    EXPECT_EQ(server.Bars.Count(), 2);
    // A second save adds an entry but leaves the first one active.
    EXPECT_EQ(server.Bars.Active(), 0);
}

TEST_F(ScaleInfoSaving, CancelledNameSavesNothing) {
    TScaleInfo info = TScaleInfo::Create(100, 10, 25, "nm", "a");
    answer.reset();
    Edit(info, false, [&](TScaleInfoForm& f) { ribbonclicks::MouseClick(f.SaveBtn); });
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(server.Bars.Count(), 0);
    // Here the prompt is accepted, but a name of nothing but spaces must save nothing, just like a
    // cancelled prompt.
    answer = "   ";
    Edit(info, false, [&](TScaleInfoForm& f) { ribbonclicks::MouseClick(f.SaveBtn); });
    EXPECT_EQ(server.Bars.Count(), 0);
}

TEST_F(ScaleInfoSaving, LettersInSaveAsGiveTheNumberErrorThenTheNullError) {
    TScaleInfo info = TScaleInfo::Create(100, 10, 25, "nm", "a");
    answer = "x";
    Edit(info, false, [&](TScaleInfoForm& f) {
        // The unreadable length is reported through ShowError, and the save then goes on to fail
        // with an exception about the null calibration, which lands in boxed. The name is not
        // asked for, so both failures come before that prompt.
        f.PixelLengthEdit->setText("twelve");
        ribbonclicks::MouseClick(f.SaveBtn);
        EXPECT_TRUE(f.isVisible());
    });
    EXPECT_EQ(errors, QStringList{"Invalid numeric value"});
    EXPECT_EQ(boxed, QStringList{"A null calibration cannot be saved"});
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(server.Bars.Count(), 0);
}

// A scale-tool drag on a document opens the window with the dragged length.
TEST_F(ScaleInfoSaving, AScaleToolDragOpensTheWindow) {
    server.RealAttachments = true;
    server.MakeForms = false;
    TFakeViewer viewer;
    viewer.ShownImage = TArray::Create(dtUInt8, 1, 200, 100);
    auto* doc = static_cast<TTestImageAgent*>(server.CreateImageAgent());
    doc->SetShortName("cells.tif");
    const TGUID ids[] = {ViewerSettingsClassId};
    doc->AddAttachments(ids, true);
    auto* bar = dynamic_cast<TScaleBar*>(doc->Attachments()->CreateAttachment(ScaleBarClassId, false));
    ASSERT_NE(bar, nullptr);
    // Connects the scale tool with the real window through the global ScaleInfoEditor, which is
    // emptied again after the drag.
    InstallScaleInfoEditor();
    QString shownName, shownPixels;
    // Queued before Execute for the same reason as in Edit: the drag blocks until the window
    // closes. The texts are copied out here, while the form is certain to exist.
    QTimer::singleShot(0, [&] {
        auto* f = qobject_cast<TScaleInfoForm*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        shownName = f->ImageLbl->text();
        shownPixels = f->PixelLengthEdit->text();
        f->UnitLengthEdit->setText("5");
        f->BarSizeEdit->setText("2");
        f->UnitsBox->setEditText("mm");
        ribbonclicks::MouseClick(f->OKBtn);
    });
    // The drag runs 30 pixels across and 40 down, so its length is 50, shown as 50,000 in the
    // user's format. With the 5 mm typed in, 50 pixels then stand for 5 mm.
    bar->Execute({10, 10}, {40, 50}, {});
    ScaleInfoEditor() = {};
    EXPECT_EQ(shownName, "cells.tif");
    EXPECT_EQ(shownPixels, "50,000");
    EXPECT_DOUBLE_EQ(bar->Info().FPixelLength, 50);
    EXPECT_DOUBLE_EQ(bar->Info().FUnitLength, 5);
    EXPECT_EQ(bar->Info().FUnitName, "mm");
    viewer.ShownImage.FreeData();
}

}  // namespace
