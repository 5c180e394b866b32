#pragma once
// The application server as the program makes it, held in
// TheApplicationServer for a test, with optional stand-in windows: each window
// is a distinct pointer that is never dereferenced, and its viewer a fake
// viewer of the test's own.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camera/driver/ZorvikInterfaces.h"
#include "core/XmlUtils.h"
#include "documents/Agents.h"
#include "documents/ApplicationServer.h"
#include "documents/ImageAgent.h"
#include "documents/ProfileAttachments.h"
#include "documents/ROIList.h"
#include "documents/ScaleBar.h"
#include "support/FakeViewer.h"

namespace servertest {

// Stand-in windows installed as the window hooks while the object lives.
class TFakeWindows {
public:
    TFakeWindows() {
        TAgentFormHooks& h = AgentFormHooks();
        FSaved = h;
        h.CreateImageForm = [this](TAgentInterface* Agent) -> TForm* {
            auto viewer = std::make_unique<TFakeViewer>();
            TForm* form = reinterpret_cast<TForm*>(viewer.get());
            Viewers[form] = std::move(viewer);
            Bound[form] = Agent;
            return form;
        };
        h.FormViewer = [this](TForm* Form) -> TArrayViewerInterface* { return ViewerOf(Form); };
        h.ReleaseForm = [this](TForm* Form) { Bound[Form] = nullptr; };
        // As a real window: one still bound (closed by the user or by closing
        // all windows) lets go of its document and frees it unless locked;
        // the server unbinds a window before it closes it.
        h.CloseWindow = [this](TForm* Form) {
            Closed.push_back(Form);
            if (TAgentInterface* agent = Bound[Form]; agent && agent->Form() == Form) {
                Bound[Form] = nullptr;
                agent->ClosingForm();
                agent->SignalFormClose();
                agent->SignalDeactivate();
                agent->SetForm(nullptr);
                if (!agent->Locked()) delete agent;
            }
            Viewers.erase(Form);
        };
        h.FitWindow = [this](TForm*, bool ToDesktop) { Fits.push_back(ToDesktop); };
        h.DesktopRect = [] { return TRect{2, 40, 1022, 700}; };
    }
    // The windows still open close before they go.
    ~TFakeWindows() {
        const std::map<TForm*, TAgentInterface*> bound = Bound;
        for (const auto& [form, agent] : bound)
            if (agent && agent->Form() == form) agent->CloseForm();
        AgentFormHooks() = FSaved;
    }

    TFakeViewer* ViewerOf(TForm* Form) {
        auto i = Viewers.find(Form);
        return i == Viewers.end() ? nullptr : i->second.get();
    }

    std::map<TForm*, std::unique_ptr<TFakeViewer>> Viewers;
    std::map<TForm*, TAgentInterface*> Bound;
    std::vector<TForm*> Closed;
    std::vector<bool> Fits;

private:
    TAgentFormHooks FSaved;
};

// A camera-state record with a chosen converter depth, written as a
// "camera-state" element.
class TBitsRecord : public TZorvikMetadataInterface {
public:
    explicit TBitsRecord(std::int32_t Bits) : FBits(Bits) {}
    std::string Component() const override { return FComponent; }
    void SetComponent(const std::string& AValue) override { FComponent = AValue; }
    const TZorvikMetadataParamList& Params() const override { return FParams; }
    std::int32_t PixelDimension() const override { return 6450; }
    std::int32_t Binning() const override { return 1; }
    std::int32_t ADCBits() const override { return FBits; }
    void EncodeXML(TXmlNode* Root) const override {
        if (PXmlNode e = XmlAddNode(Root, "camera-state")) XmlAddAttr(e, "component", FComponent);
    }
    void DecodeXML(TXmlNode*) override {}

private:
    std::int32_t FBits;
    std::string FComponent;
    TZorvikMetadataParamList FParams;
};

// Records what the bus carries of some kinds.
struct TBusLog : TObject {
    struct TCall {
        TGUID Kind;
        TObject* Sender;
        std::vector<TVarRec> Params;
    };
    std::vector<TCall> Calls;
    TGUID Current;
    void Handle(TObject* Sender, std::span<const TVarRec> Params) {
        Calls.push_back({Current, Sender, std::vector<TVarRec>(Params.begin(), Params.end())});
    }
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClassIndexReset();
        server = std::make_unique<TApplicationServer>();
        TheApplicationServer = server.get();
    }
    void TearDown() override {
        server.reset();
        EXPECT_EQ(TheApplicationServer, nullptr);
        EXPECT_EQ(TheZorvikSystem, nullptr);
        SetTiffCompatibility(false);
        SetTiffShiftToScale(false);
    }
    static void ClassIndexReset() {
        static_cast<const TAgentClass*>(TImageAgent::Class())->ResetClassIndex();
    }

    TImageAgent* NewImage(TArray Image = TArray()) {
        auto* agent = dynamic_cast<TImageAgent*>(server->CreateImageAgent());
        if (agent && Image.Data()) agent->SetImage(Image);
        return agent;
    }

    std::unique_ptr<TApplicationServer> server;
};

// A 16-bit grey image with the given samples in one row.
inline TArray Grey16(std::initializer_list<std::uint16_t> Values, std::int32_t Rows = 1) {
    const auto n = static_cast<std::int32_t>(Values.size());
    TArray a = TArray::Create(dtUInt16, 1, n / Rows, Rows);
    std::copy(Values.begin(), Values.end(), static_cast<std::uint16_t*>(a.Data()));
    return a;
}

// The state of a document's attachments as it would be saved.
inline std::string AttachmentsText(TAgentInterface* d) {
    return XmlWriteToString(XmlFindNode(d->XmlData(), "attachments"), false);
}

// Measurements for a 64 x 48 image: two regions (one beyond the image once
// it is rotated), a calibrated scale bar with a marker near the right edge
// and a line profile from (3, 4) to (60, 45).
inline void AddMeasurements(TAgentInterface* d) {
    TAttachmentListInterface* list = d->Attachments();
    auto* regions = dynamic_cast<TROIList*>(list->GetReference(ROIListClassId));
    regions->AddROI({2, 2, 10, 10});
    regions->AddROI({50, 10, 60, 40});
    auto* bar = dynamic_cast<TScaleBar*>(list->GetReference(ScaleBarClassId));
    bar->SetInfo(TScaleInfo::Create(100, 10, 5, "mm", "ten"));
    bar->AddMarker(TLine::Create(40, 5, 60, 5));
    dynamic_cast<TLineProfile*>(list->GetReference(LineProfileClassId))->SetEndpoints({3, 4}, {60, 45});
}

inline std::vector<std::uint16_t> Samples16(const TArray& A) {
    auto* p = static_cast<const std::uint16_t*>(A.Data());
    return std::vector<std::uint16_t>(p, p + A.PixelCount() * A.SamplesPerPixel());
}

}  // namespace servertest
