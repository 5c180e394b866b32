#pragma once
// The main window's backstage view: a page over the whole window with a
// column of eight tabs. Four are commands that run at a click and have no
// page ("Save", "Save to Default Folder", "Save As", "Open") and "Options"
// opens the options dialog; "Recent", "Cameras" and "About" show their pages.
// The view itself runs no command: a click on a tab is reported by TabClick
// and its owner decides (the main window's handler). "Back" at the top
// closes the view.
//
// The About page holds the program's texts (TAboutPage), the logos and the
// support text, whose hints are the addresses they open; the support text is
// hidden while its address is empty.

#include <QIcon>
#include <QLabel>
#include <QList>
#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QToolButton;
class TAboutPage;
class TBackstageCameraPage;
class TBackstageHost;

enum class TBackstageTab { Save, SaveDefault, SaveAs, Open, Recent, Cameras, Options, About };

// A label that opens its hint's address when clicked.
class TWebLabel : public QLabel {
    Q_OBJECT
public:
    explicit TWebLabel(QWidget* Parent = nullptr);
signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

class TMainBackstage : public QWidget {
    Q_OBJECT

public:
    explicit TMainBackstage(TBackstageHost* Host, QWidget* Parent = nullptr);

    // The tab shown; a command tab shows nothing of its own.
    TBackstageTab ActiveTab() const { return fActive; }
    // Selects a page tab (a command tab only marks itself).
    void SetActiveTab(TBackstageTab Tab);
    // As a user's click: selects the tab and reports it.
    void ClickTab(TBackstageTab Tab);

    QListWidgetItem* TabItem(TBackstageTab Tab) const;
    QWidget* Page(TBackstageTab Tab) const;
    TBackstageCameraPage* CameraPage() const { return fCameraPage; }
    TAboutPage* AboutPage() const { return fAboutPage; }
    QToolButton* BackButton() const { return fBack; }
    // The About page's support text.
    TWebLabel* SupportText() const { return fSupport; }
    // The support text's address (the setting Service); hidden while empty.
    void SetSupportAddress(const QString& Address);
    // Puts Widget (the recent gallery) on the Recent page.
    void SetRecentWidget(QWidget* Widget);
    void ApplyTexts();

signals:
    // The user clicked a tab (also a command tab).
    void TabClick(TBackstageTab Tab);
    // "Back": back to the documents.
    void BackClick();
    // A logo or the support text was clicked.
    void WebLinkClick(TWebLabel* Label);

protected:
    void changeEvent(QEvent* Event) override;

private:
    QListWidget* fTabs;
    QStackedWidget* fPages;
    QToolButton* fBack;
    QWidget* fRecentPage;
    QWidget* fOptionsPage;
    TBackstageCameraPage* fCameraPage;
    QWidget* fAboutHost;
    TAboutPage* fAboutPage;
    TWebLabel* fSupport;
    QList<TWebLabel*> fLogos;
    TBackstageTab fActive = TBackstageTab::About;
};
