// The camera contracts through their in-process doubles: lazily made event
// lists, setters that notify only on a change, relays from the cameras and
// parameters, the shutdown pattern and the Handled protocol of captures.

#include "camera/acquisition/CaptureRecords.h"
#include "camera/driver/ZorvikInterfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/LazyEvents.h"
#include "support/FakeZorvikCamera.h"
#include "support/FakeZorvikParams.h"
#include "support/FakeZorvikSystem.h"

namespace {

// Counts the notifications of one list and remembers their senders.
template <class TSender>
struct TRecorder : TObject {
    // One entry for each call, in call order, so the size counts the notifications and repeats
    // stay visible.
    std::vector<TSender*> Senders;
    void Handle(TSender* Sender) { Senders.push_back(Sender); }
};
using TSystemRecorder = TRecorder<TZorvikSystemInterface>;
using TCameraRecorder = TRecorder<TZorvikCameraInterface>;

constexpr TGUID SerialID = GuidConstant("{B8E62301-537B-4C2E-B204-3881ED4D4145}");
constexpr TGUID ExposureID = GuidConstant("{3553EC14-5789-432B-8FCF-D1CAAA3A8DBC}");

// Holds only while nothing run earlier in this process has called the accessor. The other tests
// build their own TFakeZorvikSystem instead of going through the global.
TEST(ZorvikContracts, TheCameraSystemIsNoneUntilTheAccessorMakesIt) { EXPECT_EQ(TheZorvikSystem, nullptr); }

TEST(ZorvikContracts, ALazyListExistsOnlyOnceAskedFor) {
    TLazyEvents<TZorvikSystemEvents> list;
    // Sending must not make the list, which is why Existing() still returns null on the next line.
    list.Send(nullptr);  // nothing to send
    EXPECT_EQ(list.Existing(), nullptr);
    TZorvikSystemEvents* made = list.Get();
    // A second Get() has to return the same list, or handlers added through the first pointer
    // would no longer be reached.
    EXPECT_EQ(list.Get(), made);
    EXPECT_EQ(list.Existing(), made);
    TSystemRecorder rec;
    made->Add(&rec, &TSystemRecorder::Handle);
    list.Send(nullptr);
    EXPECT_EQ(rec.Senders.size(), 1u);
}

TEST(ZorvikContracts, EventListsAreMadeOnFirstRequestAndKept) {
    TFakeZorvikSystem sys;
    TFakeZorvikCamera* cam = sys.AddCamera("Sim One");
    EXPECT_EQ(sys.OnStarted(), sys.OnStarted());
    EXPECT_NE(sys.OnStarted(), sys.OnShutdown());
    EXPECT_EQ(cam->OnImageCapture(), cam->OnImageCapture());
    TFakeZorvikParam* p = cam->FakeParams()->AddParam("Gain", ExposureID);
    EXPECT_EQ(p->OnChange(), p->OnChange());

    // a change before anyone asked for the list sends nothing and is kept
    sys.SetGammaMono(3);
    TSystemRecorder rec;
    sys.OnGammaOptionChange()->Add(TZorvikSystemEvent(&rec, &TSystemRecorder::Handle));
    // 3 was stored before the list existed. No notification here shows that the early change was
    // kept; had it been lost, this call would count as a change.
    sys.SetGammaMono(3);
    EXPECT_TRUE(rec.Senders.empty());
    sys.SetGammaMono(4);
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(rec.Senders.size(), 1u);
    EXPECT_EQ(rec.Senders[0], &sys);
}

// Every option setter of the system: a new value notifies its list once, the
// same value again notifies nothing.
TEST(ZorvikContracts, SystemOptionSettersNotifyOnlyOnChange) {
    TFakeZorvikSystem s;
    struct TCase {
        const char* Name;
        // Filling the table calls the On... accessors, so every list in it exists before the first
        // setter runs.
        TZorvikSystemEvents* List;
        // The value set must differ from the double's initial one. An equal value would send
        // nothing and the case would fail with a count of 0.
        std::function<void()> Set;
    };
    const TCase cases[] = {
        {"AutoLoad", s.OnAutoLoadChange(), [&] { s.SetAutoLoad(false); }},
        {"AutoOpenCamera", s.OnAutoOpenCameraChange(), [&] { s.SetAutoOpenCamera(false); }},
        {"AutoStartLiveView", s.OnAutoStartLiveViewChange(), [&] { s.SetAutoStartLiveView(false); }},
        {"DriverName", s.OnDriverNameChange(), [&] { s.SetDriverName("/opt/other.so"); }},
        {"LiveViewStatisticOptions", s.OnLiveViewOptionChange(),
         [&] { s.SetLiveViewStatisticOptions({soMean, soMinimum}); }},
        {"LiveLinkAction", s.OnLiveViewOptionChange(), [&] { s.SetLiveLinkAction(llaTwoWayEdit); }},
        {"LiveLinkNotifyAutoUnlink", s.OnLiveViewOptionChange(), [&] { s.SetLiveLinkNotifyAutoUnlink(true); }},
        {"AutoExposeTarget", s.OnAutoExposeOptionChange(), [&] { s.SetAutoExposeTarget(55); }},
        {"AutoExposeLowLightThreshold", s.OnAutoExposeOptionChange(), [&] { s.SetAutoExposeLowLightThreshold(123); }},
        {"GammaOptions", s.OnGammaOptionChange(), [&] { s.SetGammaOptions({goColor}); }},
        {"GammaMono", s.OnGammaOptionChange(), [&] { s.SetGammaMono(2); }},
        {"GammaColor", s.OnGammaOptionChange(), [&] { s.SetGammaColor(8); }},
        {"TrackGlobalPercentiles", s.OnPercentileOptionChange(), [&] { s.SetTrackGlobalPercentiles(true); }},
        {"PercentileLoThreshold", s.OnPercentileOptionChange(), [&] { s.SetPercentileLoThreshold(0.5); }},
        {"PercentileHiThreshold", s.OnPercentileOptionChange(), [&] { s.SetPercentileHiThreshold(99.5); }},
        {"ExposureTimeUnits", s.OnTimeUnitsOptionChange(), [&] { s.SetExposureTimeUnits({tuMilliSec}); }},
        {"MovieDurationTimeUnits", s.OnTimeUnitsOptionChange(), [&] { s.SetMovieDurationTimeUnits({tuSec}); }},
        {"IntervalTimeUnits", s.OnTimeUnitsOptionChange(), [&] { s.SetIntervalTimeUnits({tuMin}); }},
        {"TemperatureUnits", s.OnTemperatureUnitsOptionChange(), [&] { s.SetTemperatureUnits(tmKelvin); }},
        {"TimeLapseIntegrity", s.OnTimeLapseIntegrityChange(), [&] { s.SetTimeLapseIntegrity(tiStopMovie); }},
        {"TimeLapseNotifyCollision", s.OnTimeLapseIntegrityChange(), [&] { s.SetTimeLapseNotifyCollision(false); }},
    };
    for (const TCase& c : cases) {
        // Several cases share a list, such as the three on OnLiveViewOptionChange, so each case
        // gets a fresh recorder and counts its own setter alone.
        TSystemRecorder rec;
        const TZorvikSystemEvent h(&rec, &TSystemRecorder::Handle);
        c.List->Add(h);
        c.Set();
        // The second call sets the same value again and must add nothing, which keeps the count at
        // 1.
        c.Set();
        EXPECT_EQ(rec.Senders.size(), 1u) << c.Name;
        // The recorder dies at the end of this pass while the list lives on. Left subscribed, it
        // would be called after its destruction by the next case that uses the same list.
        c.List->Remove(h);
    }
}

TEST(ZorvikContracts, SystemSettersClampTrimAndCompareAsTheSystemDoes) {
    TFakeZorvikSystem s;
    // Out-of-range numbers are moved to the nearest limit and not refused: 150 becomes 90, and 10
    // becomes 50 for the low light threshold.
    s.SetAutoExposeTarget(150);
    EXPECT_EQ(s.AutoExposeTarget(), 90);
    s.SetAutoExposeLowLightThreshold(10);
    EXPECT_EQ(s.AutoExposeLowLightThreshold(), 50);

    TSystemRecorder rec;
    s.OnDriverNameChange()->Add(TZorvikSystemEvent(&rec, &TSystemRecorder::Handle));
    s.SetDriverName("  /opt/zorvik/libzorvik64.so\t");
    EXPECT_EQ(s.DriverName(), "/opt/zorvik/libzorvik64.so");
    // Trimming comes before the comparison, so different blanks around the same path are no change
    // and the count stays at 1.
    s.SetDriverName(" /opt/zorvik/libzorvik64.so ");
    EXPECT_EQ(rec.Senders.size(), 1u);

    // a NaN percentile counts as a change every time
    TSystemRecorder pct;
    s.OnPercentileOptionChange()->Add(TZorvikSystemEvent(&pct, &TSystemRecorder::Handle));
    s.SetPercentileHiThreshold(std::nan(""));
    // NaN compares unequal to everything, itself included, so comparing the old value with the new
    // one finds a difference even here.
    s.SetPercentileHiThreshold(std::nan(""));
    EXPECT_EQ(pct.Senders.size(), 2u);
}

TEST(ZorvikContracts, SystemLoadsStartsUpAndShutsDown) {
    TFakeZorvikSystem sys;
    sys.SetDriverVersion(0x0312);
    // The version text stays empty until the driver is loaded, although the number is already set.
    // After Startup 0x0312 reads as 3.1.2.
    EXPECT_EQ(sys.VersionAsString(), "");

    struct TLoading : TObject {
        std::string Name;
        void Handle(TZorvikSystemInterface*, const std::string& LibName) { Name = LibName; }
    } loading;
    // A single handler that is set, unlike the lists below, to which handlers are added.
    sys.SetOnDriverLoading(TZorvikDriverLoadingEvent(&loading, &TLoading::Handle));

    TCameraRecorder opened, active;
    // Subscribed on the system before a camera exists, so the calls recorded later can only arrive
    // through the relay that the system sets up for its cameras.
    sys.OnCameraOpen()->Add(TZorvikCameraEvent(&opened, &TCameraRecorder::Handle));
    sys.OnActiveCameraChange()->Add(TZorvikCameraEvent(&active, &TCameraRecorder::Handle));
    TSystemRecorder started;
    sys.OnStarted()->Add(TZorvikSystemEvent(&started, &TSystemRecorder::Handle));
    TFakeZorvikCamera* a = sys.AddCamera("Sim A");
    TFakeZorvikCamera* b = sys.AddCamera("Sim B");

    sys.Startup();
    EXPECT_EQ(loading.Name, sys.DriverName());
    EXPECT_TRUE(sys.Loaded());
    EXPECT_EQ(sys.VersionAsString(), "3.1.2");
    // every camera's OnOpen is relayed with the camera as Sender
    EXPECT_EQ(opened.Senders, (std::vector<TZorvikCameraInterface*>{a, b}));
    // Startup makes the first camera added the active one and reports that once.
    EXPECT_EQ(sys.ActiveCamera(), a);
    EXPECT_TRUE(a->ActiveCamera());
    EXPECT_FALSE(b->ActiveCamera());
    EXPECT_EQ(active.Senders, (std::vector<TZorvikCameraInterface*>{a}));
    EXPECT_EQ(started.Senders.size(), 1u);
    // Only true has an effect: a camera can claim the active place but cannot give it up, and the
    // change to b below goes through the same setter.
    b->SetActiveCamera(false);  // does nothing
    EXPECT_EQ(sys.ActiveCamera(), a);
    b->SetActiveCamera(true);
    EXPECT_EQ(sys.ActiveCamera(), b);

    // Shutdown: every subscriber is called, also when one removes itself or a
    // later one in its handler, and the list is empty afterwards
    struct TLeaver : TObject {
        TZorvikSystemEvents* List = nullptr;
        TLeaver* Other = nullptr;
        int Calls = 0;
        void Handle(TZorvikSystemInterface*) {
            ++Calls;
            // Remove finds the entry by object and method, so an event built anew matches the one
            // that was added.
            List->Remove(TZorvikSystemEvent(this, &TLeaver::Handle));
            // Runs only in first, before second has had its turn. That second is still called
            // shows that a removal during sending does not cut the round short.
            if (Other) List->Remove(TZorvikSystemEvent(Other, &TLeaver::Handle));
        }
    } first, second;
    first.List = second.List = sys.OnShutdown();
    first.Other = &second;
    // The order of adding matters: first has to be called before second for its removal of second
    // to fall in the middle of the round.
    sys.OnShutdown()->Add(TZorvikSystemEvent(&first, &TLeaver::Handle));
    sys.OnShutdown()->Add(TZorvikSystemEvent(&second, &TLeaver::Handle));
    sys.Shutdown();
    EXPECT_EQ(first.Calls, 1);
    EXPECT_EQ(second.Calls, 1);
    EXPECT_EQ(sys.OnShutdown()->Count(), 0);
    EXPECT_FALSE(sys.Loaded());
    // Shutdown empties the camera list, so a and b are not used after this point.
    EXPECT_TRUE(sys.Cameras().empty());
    EXPECT_EQ(sys.ActiveCamera(), nullptr);
}

TEST(ZorvikContracts, SystemWithoutCamerasHasNoActiveCamera) {
    TFakeZorvikSystem sys;
    sys.Startup();
    EXPECT_TRUE(sys.Loaded());
    EXPECT_EQ(sys.ActiveCamera(), nullptr);
    // Each call uses up a number, so asking for a name merely to look at it leaves a gap in the
    // sequence. The number is padded to six digits.
    EXPECT_EQ(sys.GetAutoName(), "Image 000001");
    EXPECT_EQ(sys.GetAutoName(), "Image 000002");
}

TEST(ZorvikContracts, CameraNamesAndStates) {
    TFakeZorvikSystem sys;
    TFakeZorvikCamera* cam = sys.AddCamera("B");
    TCameraRecorder renamed;
    sys.OnCameraDisplayNameChange()->Add(TZorvikCameraEvent(&renamed, &TCameraRecorder::Handle));

    cam->SetDisplayName("  A ");
    EXPECT_EQ(cam->DisplayName(), "A");
    EXPECT_EQ(cam->LongName(), "A (B)");
    // A name that is blank after trimming is ignored, and the next one trims to the name already
    // set. Of the three calls only the first changes anything, hence the single notification
    // below.
    cam->SetDisplayName("   ");
    cam->SetDisplayName(" A");
    EXPECT_EQ(cam->DisplayName(), "A");
    // The camera itself is the sender although the list belongs to the system.
    EXPECT_EQ(renamed.Senders, (std::vector<TZorvikCameraInterface*>{cam}));

    // Without the serial number parameter the identity is an empty text and not an error.
    EXPECT_EQ(cam->UniqueIdentity(), "");
    cam->FakeParams()->AddParam("Camera Head Serial Number", SerialID, ptString, 0, "A1B2");
    EXPECT_EQ(cam->UniqueIdentity(), "A1B2");

    EXPECT_FALSE(cam->IsBusy());
    cam->SetStates({csOpen, csLive});
    EXPECT_TRUE(cam->IsLive());
    EXPECT_TRUE(cam->IsBusy());
    // A camera in live view is busy without acquiring, so IsBusy and IsAcquiring cannot stand in
    // for each other.
    EXPECT_FALSE(cam->IsAcquiring());
}

// A capture travels with the Handled protocol: the data belongs to the handler
// that set Handled, else the camera frees it (ASan sees a leak or a double free).
TEST(ZorvikContracts, CaptureDeliveryFollowsTheHandledProtocol) {
    TFakeZorvikSystem sys;
    TFakeZorvikCamera* cam = sys.AddCamera("Sim");
    struct TSubscriber : TObject {
        bool Take = false;
        int Calls = 0;
        // Holds the flag as it arrived, before this handler may set it.
        bool SawHandled = false;
        TArray Kept;
        TObject* Context = nullptr;
        void Handle(TZorvikCameraInterface*, const TArray& Image, const TImageCaptureContext& C, bool& Handled) {
            ++Calls;
            SawHandled = Handled;
            // The flag is tested first because an earlier handler may already own the data; a
            // second owner would free it twice.
            if (Take && !Handled) {
                Kept = Image;
                Context = C.CallContext;
                // From here on the camera no longer frees the data. Keeping the image without
                // setting the flag would leave Kept pointing at freed data.
                Handled = true;
            }
        }
    } taker, watcher;
    taker.Take = true;
    // The taker is added first, so the watcher runs after it and finds Handled already set.
    cam->OnImageCapture()->Add(TZorvikCameraImageCaptureEvent(&taker, &TSubscriber::Handle));
    cam->OnImageCapture()->Add(TZorvikCameraImageCaptureEvent(&watcher, &TSubscriber::Handle));

    TImageCaptureContext ctx;
    ctx.CallContext = &taker;
    // The result is the final state of Handled: true means that a handler now owns the data.
    EXPECT_TRUE(cam->DeliverImageCapture(TArray::Create(dtUInt16, 1, 4, 4), ctx));
    EXPECT_EQ(taker.Context, &taker);
    EXPECT_TRUE(watcher.SawHandled);  // later handlers see the flag and are still called
    EXPECT_EQ(watcher.Calls, 1);
    // The taker owns the data, so the test has to free it.
    taker.Kept.FreeData();

    taker.Take = false;
    // Nobody takes the image this time, so the camera frees it and there is nothing to clean up
    // here.
    EXPECT_FALSE(cam->DeliverImageCapture(TArray::Create(dtUInt16, 1, 4, 4), ctx));
    EXPECT_EQ(taker.Calls, 2);
}

TEST(ZorvikContracts, CameraRecordsAcquisitionRequests) {
    // The double also works without a system, as long as the test needs no relay to one.
    TFakeZorvikCamera cam(nullptr, "Sim");
    // Only the address matters: the request has to carry back the very pointer that was passed in.
    TObject ctx;
    cam.AcquireImage2(2, &ctx);
    cam.AcquireMovie(3, nullptr);
    ASSERT_EQ(cam.Requests().size(), 2u);
    EXPECT_EQ(cam.Requests()[0].Kind, TFakeZorvikCamera::TRequest::Image2);
    EXPECT_EQ(cam.Requests()[0].Profile, 2);
    EXPECT_EQ(cam.Requests()[0].Context, &ctx);
    EXPECT_EQ(cam.Requests()[1].Kind, TFakeZorvikCamera::TRequest::Movie);
}

TEST(ZorvikContracts, ParametersNotifyOnChangeAndTheCollectionRelays) {
    TFakeZorvikCamera cam(nullptr, "Sim");
    TFakeZorvikParams* params = cam.FakeParams();
    TFakeZorvikParam* exposure = params->AddParam("Exposure Time", ExposureID, ptInteger, 0x0602003A, "10");

    struct TProfileRecorder : TObject {
        std::vector<std::int32_t> Profiles;
        std::vector<TParamSource> Sources;
        // Both handlers write to Profiles, so a recorder added to two lists shows the order of
        // value and source changes in one sequence.
        void Changed(TZorvikParamInterface*, std::int32_t i) { Profiles.push_back(i); }
        void SourceChanged(TZorvikParamInterface*, std::int32_t i, TParamSource Old, TParamSource New) {
            Profiles.push_back(i);
            Sources.push_back(Old);
            Sources.push_back(New);
        }
    } own, relayed;
    exposure->OnChange()->Add(TZorvikParamProfileEvent(&own, &TProfileRecorder::Changed));
    // Added to the collection, not to the parameter: these calls arrive only if the collection
    // relays what its parameters report.
    params->OnParamChange()->Add(TZorvikParamProfileEvent(&relayed, &TProfileRecorder::Changed));
    params->OnParamSourceChange()->Add(TZorvikParamSourceEvent(&relayed, &TProfileRecorder::SourceChanged));

    // Profile 2 goes from the default 10 to 20; the repeat on the next line must stay silent.
    exposure->SetValue(2, "20");
    exposure->SetValue(2, "20");
    exposure->SetToDefault(1);  // already the default
    EXPECT_EQ(own.Profiles, (std::vector<std::int32_t>{2}));
    exposure->SetSource(3, psLink);
    exposure->SetSource(3, psLink);
    // 2 comes from the value change and 3 from the source change. A source change does not also
    // count as a value change, or 3 would appear twice.
    EXPECT_EQ(relayed.Profiles, (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(relayed.Sources, (std::vector<TParamSource>{psUser, psLink}));

    // text entry: refused on a read-only parameter and on a linked profile
    exposure->SetAccess(paReadOnly);
    EXPECT_FALSE(exposure->TryParseInput(0, "5"));
    exposure->SetAccess(paReadWrite);
    // Profile 3 was linked above, so it refuses the text although the parameter is writable again.
    // Profile 0 is not linked and accepts it.
    EXPECT_FALSE(exposure->TryParseInput(3, "5"));
    EXPECT_TRUE(exposure->TryParseInput(0, "5"));
    EXPECT_EQ(exposure->GetAsString(0), "5");
    // The native identifier is written with 0x and eight digits, leading zero included.
    EXPECT_EQ(exposure->GetAttributeAsString(patNativeID, 0), "0x0602003A");
    EXPECT_EQ(exposure->Camera(), &cam);
}

TEST(ZorvikContracts, ParameterCollectionProfilesAndLookUps) {
    TFakeZorvikCamera cam(nullptr, "Sim");
    TFakeZorvikParams* params = cam.FakeParams();
    TFakeZorvikParam* exposure = params->AddParam("Exposure Time", ExposureID, ptInteger, 0, "10");
    exposure->SetValue(1, "33");

    struct TAdded : TObject {
        std::vector<std::int32_t> Profiles;
        void Handle(TZorvikParamsInterface*, std::int32_t i) { Profiles.push_back(i); }
    } added;
    params->OnProfileAdd()->Add(TZorvikParamsProfileEvent(&added, &TAdded::Handle));
    // The new profile takes the next index, 4, after the existing 0 to 3, and starts as a copy of
    // profile 1, which is why the parameter reads 33 there.
    EXPECT_EQ(params->AddProfile("Mine", 1), 4);
    EXPECT_EQ(added.Profiles, (std::vector<std::int32_t>{4}));
    EXPECT_EQ(exposure->GetAsString(4), "33");
    EXPECT_EQ(params->FindProfile("MINE"), 4);
    EXPECT_EQ(params->FindProfile("Nobody"), -1);
    // An unknown name is recorded as -1 and goes no further: the parameter sees only profile 1,
    // found by a name in different case.
    params->Apply(std::string("Nobody"));
    params->Apply(std::string("live view"));
    EXPECT_EQ(params->Applied(), (std::vector<std::int32_t>{-1, 1}));
    EXPECT_EQ(exposure->Applied(), (std::vector<std::int32_t>{1}));

    // Name, identifier and pointer must all lead to the same object, the name regardless of case.
    // An identifier that no parameter has gives null.
    EXPECT_EQ(params->FindParam(std::string("exposure time")), exposure);
    EXPECT_EQ(params->FindParam(ExposureID), exposure);
    EXPECT_EQ(params->FindParam(static_cast<const TZorvikParamInterface*>(exposure)), exposure);
    EXPECT_EQ(params->FindParam(SerialID), nullptr);

    // The pointer is not used after this call, since the collection has given the parameter up.
    params->DeleteParam(exposure);
    EXPECT_TRUE(params->Items().empty());
}

}  // namespace
