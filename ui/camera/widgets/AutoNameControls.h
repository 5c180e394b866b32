#pragma once
// The ribbon's "Auto Name" drop-down: the name-prefix edit and the buttons
// "Simplified Auto Naming", "Advanced Auto Naming" and "Setup Auto Name
// Options...". They edit the camera system's auto-name settings, so they work
// whether or not a camera is bound; opening the drop-down reads the settings
// again (the auto-name window may have changed them).
//
// The prefix is stored as typed (leading and trailing blanks kept); a prefix
// that is blank, or holds a character that file names cannot take (those the
// auto-name window refuses), is not stored and the edit shows the stored one
// again. The edit refuses those characters as they are typed too.

#include <QMetaObject>

#include <vector>

#include "platform/widgets/BarItems.h"
#include "ui/camera/AssistControls.h"

class TAssistAutoNameButtonDropDown : public TAssistControl {
public:
    TAssistAutoNameButtonDropDown(TBarSubItem* AutoNameSubItem, TBarEdit* PrefixEdit, TBarButton* SimpleBtn,
                                  TBarButton* AdvancedBtn, TBarButton* ConfigureBtn);
    ~TAssistAutoNameButtonDropDown() override;

protected:
    void UpdateControl() override;
    void ReleaseControl() override;
    void UpdateState() override;

    virtual void HandleSubItemClick();
    virtual void HandlePrefixChange();
    virtual void HandleSimpleClick();
    virtual void HandleAdvancedClick();
    virtual void HandleConfigureClick();

private:
    void SetSimple(bool Value);
    void Unhook();

    TBarSubItem* fAutoNameSubItem;
    TBarEdit* fPrefixEdit;
    TBarButton* fSimpleBtn;
    TBarButton* fAdvancedBtn;
    TBarButton* fConfigureBtn;
    std::vector<QMetaObject::Connection> fHooks;
};
