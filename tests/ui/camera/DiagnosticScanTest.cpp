// The driver diagnostic scan on the simulated driver: which driver calls each
// injected failure leaves, what the records hold, and the report as lines and
// styled runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera/driver/ZorvikAPIUtilities.h"
#include "camera/driver/ZorvikLibrary.h"
#include "support/SystemFixture.h"
#include "support/TempFolder.h"
#include "ui/camera/DiagnosticScan.h"

namespace {

// The driver calls of a scan, by export name, recorded around the bound
// simulated driver.
std::vector<std::string> gCalls;
// Each entry gives a name, a return type, a parenthesised parameter list and a parenthesised
// argument list. The parentheses keep the commas inside one macro argument. A function added here
// gets its saved pointer, recording wrapper, installation and restoration together, so the four
// expansions cannot drift apart.
#define SCAN_FUNCTIONS_(X)                                                                                   \
    X(zorvik_init, qv_bool, (void), ()) X(zorvik_uninit, qv_bool, (void), ())                                 \
    X(zorvik_get_ver, qv_bool, (uint16_t * v), (v)) X(cam_get_total, qv_bool, (int16_t * n), (n))             \
    X(cam_get_name, qv_bool, (int16_t c, char* n), (c, n))                                                    \
    X(cam_open, qv_bool, (const char* n, int16_t* h, TZorvikCameraMode m), (n, h, m))                        \
    X(cam_close, qv_bool, (int16_t h), (h))                                                                   \
    X(get_param, qv_bool, (int16_t h, uint32_t id, TZorvikParamAttribute a, void* v), (h, id, a, v))        \
    X(error_code, int16_t, (void), ()) X(error_message, qv_bool, (int16_t c, char* m), (c, m))
// The pointers as bound before the wrappers go in. Calling through gSaved_ reaches the driver
// without adding to gCalls, which is how the helpers and tests below query it without disturbing
// the recorded sequence.
#define SAVED_(name, ret, params, args) Tqv_##name gSaved_##name = nullptr;
SCAN_FUNCTIONS_(SAVED_)
#define WRAP_(name, ret, params, args)          \
    ret Wrap_##name params {                    \
        gCalls.push_back("qv_" #name);          \
        return gSaved_##name args;              \
    }
SCAN_FUNCTIONS_(WRAP_)

class DiagnosticScanTest : public SystemTest {
protected:
    // The order matters: the library has to be loaded before the bound pointers can be saved, and
    // saved before the wrappers replace them. Installed too early, a wrapper would forward to
    // whatever the pointer held before loading.
    void SetUp() override {
        SystemTest::SetUp();
        LoadZorvikLibrary(SIMDRIVER_LIBRARY);
#define INSTALL_(name, ret, params, args) \
    gSaved_##name = qv_##name;            \
    qv_##name = Wrap_##name;
        SCAN_FUNCTIONS_(INSTALL_)
        gCalls.clear();
    }
    void TearDown() override {
#define RESTORE_(name, ret, params, args) qv_##name = gSaved_##name;
        SCAN_FUNCTIONS_(RESTORE_)
        UnloadZorvikLibrary();
        SystemTest::TearDown();
    }

    // Runs a scan and writes its report; the driver calls are left in gCalls.
    void Run() {
        // A second Run in one test replaces the scan object, so references taken from the earlier
        // scan's cameras or parameters must not be used after it.
        scan = std::make_unique<TZorvikDiagnosticSystem>(system.get(), &report);
        scan->Scan();
        // Not reached when Scan throws, so an exception leaves the report without this scan's
        // results.
        scan->WriteResults();
    }
    // Drops one function's calls and keeps the order of the rest. Tests use it to leave out
    // qv_get_param, whose calls are many, or qv_error_message, so that the remaining sequence can
    // be compared or counted.
    static std::vector<std::string> CallsBut(const std::string& Skip) {
        std::vector<std::string> v;
        for (const std::string& c : gCalls)
            if (c != Skip) v.push_back(c);
        return v;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> v;
        for (const auto& l : report.Lines()) v.push_back(l.Text());
        return v;
    }
    // The lines from the one that starts with First, Count of them.
    std::vector<std::string> LinesFrom(const std::string& First, std::size_t Count) const {
        // The match is by prefix and the first one wins. A Count beyond the end is cut to the
        // lines that remain, so 100 or 1000 means "to the end of the report". No match gives an
        // empty vector, on which at(0) throws and fails the test.
        const std::vector<std::string> all = Lines();
        auto it = std::find_if(all.begin(), all.end(), [&](const std::string& s) { return s.rfind(First, 0) == 0; });
        if (it == all.end()) return {};
        return std::vector<std::string>(it, it + std::min<std::ptrdiff_t>(Count, all.end() - it));
    }
    // The five lines a failed call leaves in the report, the first of them blank. A heading
    // followed by one block therefore takes six lines.
    static std::vector<std::string> Block(const std::string& Fn, int Code, const std::string& Message) {
        return {"", "Zorvik function call failure", "Function: " + Fn + "()", "Error code: " + std::to_string(Code),
                "Error message: " + Message};
    }
    // Asks the driver for the text through the saved pointer, so building an expectation adds
    // nothing to gCalls.
    static std::string Message(int Code) {
        char text[ZORVIK_ERROR_MSG_LEN] = {};
        return gSaved_error_message(Code, text) ? std::string(text) : std::string("<none>");
    }
    bool DriverIdle() {
        // the scan left the driver uninitialised: it initialises again, with
        // every camera free to open
        if (!gSaved_zorvik_init()) return false;
        // Once ok is false the && stops further opens, but the loop still falls through to the
        // uninitialisation.
        bool ok = true;
        for (const char* name : {"SimCam-2048M", "SimCam-1392C", "SimCam-512F"}) {
            int16_t h = -1;
            ok = ok && gSaved_cam_open(name, &h, TZorvikCameraMode::Exclusive) && gSaved_cam_close(h);
        }
        // The uninitialisation stands on the left of && so that it runs even when a camera failed
        // to open. The other way round, a failure would leave the driver initialised.
        return gSaved_zorvik_uninit() && ok;
    }

    // Declared before scan, and so destroyed after it: the scan holds a pointer to this report.
    TDiagnosticReportText report;
    std::unique_ptr<TZorvikDiagnosticSystem> scan;
};

using Lines_ = std::vector<std::string>;

// Besides the call sequence, this test pins the layout that the failure tests build on: the driver
// section, then a heading per camera with its parameter lines below.
TEST_F(DiagnosticScanTest, ACleanScanReportsEveryCameraAndLeavesTheDriverIdle) {
    Run();
    const auto calls = CallsBut("qv_get_param");
    EXPECT_EQ(calls.front(), "qv_zorvik_init");
    EXPECT_EQ(calls.back(), "qv_zorvik_uninit");
    // Three simulated cameras give three opens and three closes, with one uninitialisation after
    // the last close.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "qv_cam_open"), 3);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "qv_cam_close"), 3);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "qv_zorvik_uninit"), 1);
    ASSERT_EQ(scan->DiagnosticCameras().size(), 3u);
    EXPECT_EQ(scan->CameraCount(), 3);
    EXPECT_TRUE(DriverIdle());

    const Lines_ lines = Lines();
    EXPECT_EQ(lines[0], "Zorvik Diagnostic Scan");
    EXPECT_EQ(LinesFrom("Device Driver", 6),
              (Lines_{"Device Driver", std::string("Location: ") + SIMDRIVER_LIBRARY,
                      "DLL Version: ?.?.?.? (Unknown)", "Zorvik Version: " + ZorvikVersionText(scan->ZorvikVersion()),
                      "Camera Count: 3", ""}));
    const auto& camera = *scan->DiagnosticCameras()[1];
    EXPECT_EQ(camera.Name(), "SimCam-1392C");
    ASSERT_EQ(camera.Params().size(), 74u);
    // Records keep the order of DiagnosticScanParams, which lets the report lines below be matched
    // by index.
    for (std::size_t i = 0; i < 74; ++i) EXPECT_EQ(camera.Params()[i]->NativeID(), DiagnosticScanParams()[i]);
    // the camera's section: its heading and one line per parameter, in order,
    // a parameter the camera lacks marked " [NA]"
    char heading[64];
    // The handle is padded to at least four hex digits. Even with eight digits the heading has 49
    // characters, so it fits the buffer with its terminator.
    std::snprintf(heading, sizeof heading, "Camera: SimCam-1392C (Index 1, Handle 0x%.4x)", camera.Handle());
    // (each header line is followed by the lines of its findings)
    Lines_ section;
    // With the issue lines dropped, section[0] is the heading and section[i + 1] belongs to
    // parameter i. Lines of the following camera are still at the end, which is why the size check
    // is "at least 75", one heading plus 74 parameters, and not an exact count.
    for (const std::string& l : LinesFrom(heading, 1000))
        if (l.rfind("Issue: ", 0) != 0) section.push_back(l);
    ASSERT_GE(section.size(), 75u);
    int notAvailable = 0;
    for (std::size_t i = 0; i < 74; ++i) {
        const auto& p = *camera.Params()[i];
        // Just the start is compared, since an available parameter's name is followed by a verdict
        // that varies.
        EXPECT_EQ(section[i + 1].rfind(ZorvikParamName(p.NativeID()), 0), 0u) << section[i + 1];
        if (!p.Avail()) {
            EXPECT_EQ(section[i + 1], ZorvikParamName(p.NativeID()) + " [NA]");
            ++notAvailable;
        }
    }
    // Both bounds are needed: the camera must have some missing and some available parameters, or
    // one side of the loop above would have checked nothing.
    EXPECT_GT(notAvailable, 0);
    EXPECT_LT(notAvailable, 74);
    // A distance of zero from the end means that find met no such line.
    EXPECT_EQ(lines.end() - std::find(lines.begin(), lines.end(), "Zorvik function call failure"), 0)
        << "no call failed";
}

// The records' own scan runs for available parameters of known types: the
// identifiers whose declared type differs from their embedded one show it.
TEST_F(DiagnosticScanTest, AvailableParametersAreCheckedAndTheirFindingsReported) {
    Run();
    const auto& params = scan->DiagnosticCameras()[0]->Params();
    const auto readout = std::find_if(params.begin(), params.end(),
                                      [](const auto& p) { return p->NativeID() == PARAM_READOUT_TIME; });
    ASSERT_NE(readout, params.end());
    EXPECT_EQ((*readout)->Type(), static_cast<uint16_t>(TZorvikParamType::UInt32));
    EXPECT_TRUE((*readout)->HasIssue(piTypeAndEmbeddedTypeDisagree));
    const Lines_ lines = LinesFrom("PARAM_READOUT_TIME", 3);
    // The second issue's text is copied from the result itself, so the comparison fixes the count
    // and the first issue but not the second's wording. The next check asks just that it is an
    // issue line.
    EXPECT_EQ(lines, (Lines_{"PARAM_READOUT_TIME [2 ISSUES]",
                             "Issue: Declared type and type embedded in parameter ID disagree", lines.at(2)}));
    EXPECT_EQ(lines.at(2).rfind("Issue: ", 0), 0u);
    const auto temp =
        std::find_if(params.begin(), params.end(), [](const auto& p) { return p->NativeID() == PARAM_TEMP; });
    ASSERT_NE(temp, params.end());
    EXPECT_TRUE((*temp)->Avail());
    EXPECT_EQ((*temp)->ZorvikErrorCount(), 0);
}

TEST_F(DiagnosticScanTest, AFailedInitialisationEndsTheScan) {
    // The second argument picks the call that fails and the last is the error code the report then
    // shows: here the first initialisation, with code 7.
    ASSERT_TRUE(sim->sim_fail("qv_zorvik_init", 1, 1, 7));
    Run();
    // The failed call is followed by its code and message and nothing else. No uninitialisation
    // appears, because the scan did not initialise the driver.
    EXPECT_EQ(gCalls, (Lines_{"qv_zorvik_init", "qv_error_code", "qv_error_message"}));
    EXPECT_TRUE(scan->DiagnosticCameras().empty());
    // The error block sits between the DLL version and the Zorvik version. The version and count
    // were not read, so they print as 0.0.0 and 0. Asking for 100 lines shows that no camera
    // section follows.
    Lines_ expected = {"Device Driver", std::string("Location: ") + SIMDRIVER_LIBRARY, "DLL Version: ?.?.?.? (Unknown)"};
    for (const auto& l : Block("qv_zorvik_init", 7, Message(7))) expected.push_back(l);
    for (const char* l : {"Zorvik Version: 0.0.0", "Camera Count: 0", ""}) expected.push_back(l);
    EXPECT_EQ(LinesFrom("Device Driver", 100), expected);
}

// A driver already initialised by its other user refuses the scan's
// initialisation; the scan then leaves it alone.
TEST_F(DiagnosticScanTest, AScanWhileTheDriverIsHeldUninitialisesNothing) {
    // Plays the other user through the saved pointer, so this call is not in the recorded
    // sequence.
    ASSERT_TRUE(gSaved_zorvik_init());
    Run();
    EXPECT_EQ(CallsBut("qv_error_message"), (Lines_{"qv_zorvik_init", "qv_error_code"}));
    EXPECT_TRUE(scan->InitDriverError().HasError());
    int16_t count = 0;
    // Reading the count works only if the driver is still initialised, so success here shows that
    // the scan did not take it away from its holder.
    EXPECT_TRUE(gSaved_cam_get_total(&count)) << "the driver is still initialised";
    EXPECT_TRUE(gSaved_zorvik_uninit());
}

TEST_F(DiagnosticScanTest, AFailedCountUninitialisesOnceAndScansNoCamera) {
    ASSERT_TRUE(sim->sim_fail("qv_cam_get_total", 1, 1, 5));
    ASSERT_TRUE(sim->sim_fail("qv_zorvik_uninit", 1, 1, 6));
    Run();
    // The failed count goes straight to the uninitialisation, without asking for any name. The
    // refused uninitialisation is recorded as an error and not tried again.
    EXPECT_EQ(CallsBut("qv_error_message"),
              (Lines_{"qv_zorvik_init", "qv_zorvik_get_ver", "qv_cam_get_total", "qv_error_code", "qv_zorvik_uninit",
                      "qv_error_code"}));
    EXPECT_TRUE(scan->DiagnosticCameras().empty());
    // Both blocks follow the count line in the order of the calls, code 5 before code 6, and the
    // section ends with one blank line.
    Lines_ expected = {"Camera Count: 0"};
    for (const auto& l : Block("qv_cam_get_total", 5, Message(5))) expected.push_back(l);
    for (const auto& l : Block("qv_zorvik_uninit", 6, Message(6))) expected.push_back(l);
    expected.push_back("");
    EXPECT_EQ(LinesFrom("Camera Count:", 100), expected);
    sim->sim_clear_faults();
    EXPECT_TRUE(gSaved_zorvik_uninit()) << "the refused uninitialisation left the driver initialised";
}

TEST_F(DiagnosticScanTest, AnUnreadableNameIsNeitherOpenedNorClosed) {
    // The second name call belongs to the camera at index 1. The cameras before and after it are
    // still scanned, hence two opens and two closes.
    ASSERT_TRUE(sim->sim_fail("qv_cam_get_name", 2, 1, 3));
    Run();
    const auto calls = CallsBut("qv_get_param");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "qv_cam_open"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "qv_cam_close"), 2);
    const auto& camera = *scan->DiagnosticCameras()[1];
    EXPECT_EQ(camera.Name(), "");
    EXPECT_TRUE(camera.Params().empty());
    // The empty name leaves two spaces after "Camera:", and the unopened camera shows a zero
    // handle.
    Lines_ expected = {"Camera:  (Index 1, Handle 0x0000)"};
    for (const auto& l : Block("qv_cam_get_name", 3, Message(3))) expected.push_back(l);
    expected.push_back("Camera: SimCam-512F (Index 2, Handle 0x");
    // Seven lines are the heading, the five-line block and the next camera's heading, which shows
    // that no parameter line comes between.
    Lines_ got = LinesFrom("Camera:  (Index 1", 7);
    ASSERT_EQ(got.size(), 7u);
    // Cuts the last heading before the digits of its handle, a value this test does not fix.
    got[6] = got[6].substr(0, expected[6].size());
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(DriverIdle());
}

TEST_F(DiagnosticScanTest, ACameraThatDoesNotOpenHasNoParametersAndIsNotClosed) {
    // The first camera is refused, so its record keeps its name but has no parameters, and closes
    // are made for the other two alone.
    ASSERT_TRUE(sim->sim_fail("qv_cam_open", 1, 1, 4));
    Run();
    const auto calls = CallsBut("qv_get_param");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "qv_cam_close"), 2);
    EXPECT_TRUE(scan->DiagnosticCameras()[0]->Params().empty());
    EXPECT_TRUE(scan->DiagnosticCameras()[0]->OpenError().HasError());
    Lines_ expected = {"Camera: SimCam-2048M (Index 0, Handle 0x0000)"};
    for (const auto& l : Block("qv_cam_open", 4, Message(4))) expected.push_back(l);
    EXPECT_EQ(LinesFrom("Camera: SimCam-2048M", 6), expected);
    EXPECT_TRUE(DriverIdle());
}

// A failed availability or type reading is a fatal error of its parameter,
// shown with its block; it never reads as "not available" or "OK".
TEST_F(DiagnosticScanTest, FailedReadingsAreFatalErrorsOfTheirParameter) {
    // the first camera's first parameter: its availability; the second
    // parameter: its availability succeeds, its type fails
    ASSERT_TRUE(sim->sim_fail("qv_get_param", 1, 1, 9));
    Run();
    const auto& params = scan->DiagnosticCameras()[0]->Params();
    EXPECT_TRUE(params[0]->AvailError().HasError());
    EXPECT_EQ(params[0]->ZorvikErrorCount(), 1);
    Lines_ expected = {"PARAM_ACCUM_CAPABLE [1 FATAL ERROR]"};
    for (const auto& l : Block("qv_get_param", 9, Message(9))) expected.push_back(l);
    EXPECT_EQ(LinesFrom("PARAM_ACCUM_CAPABLE", 6), expected);
    EXPECT_TRUE(DriverIdle());

    sim->sim_clear_faults();
    gCalls.clear();
    // Assigns into the same object, whose address each scan is given. LinesFrom takes the first
    // match, so lines left from the first scan could be compared in place of the new ones.
    report = TDiagnosticReportText();
    // The first parameter's availability now reads well, so the second call is the type reading of
    // that same parameter.
    ASSERT_TRUE(sim->sim_fail("qv_get_param", 2, 1, 9));  // the first parameter's type
    Run();
    const auto& first = *scan->DiagnosticCameras()[0]->Params()[0];
    ASSERT_TRUE(first.Avail());
    EXPECT_TRUE(first.TypeError().HasError());
    EXPECT_EQ(LinesFrom("PARAM_ACCUM_CAPABLE", 6)[0], "PARAM_ACCUM_CAPABLE [1 FATAL ERROR]");
    // Index 3 counts the parameter line, the blank line and the block's title before it.
    EXPECT_EQ(LinesFrom("PARAM_ACCUM_CAPABLE", 6)[3], "Function: qv_get_param()");
}

TEST_F(DiagnosticScanTest, AMessageTheDriverCannotGiveIsSaidSo) {
    // Two faults in a row: the initialisation fails, then the request for its message fails too.
    // The report must say so in place of the message.
    ASSERT_TRUE(sim->sim_fail("qv_zorvik_init", 1, 1, 7));
    ASSERT_TRUE(sim->sim_fail("qv_error_message", 1, 1, 1));
    Run();
    EXPECT_EQ(LinesFrom("Error message:", 1),
              Lines_{"Error message: Could not retrieve error message. Call to qv_error_message() failed."});
}

// A call that fails while the driver reports no error code stays a failure.
TEST_F(DiagnosticScanTest, AFailureWithoutErrorCodeStaysAFailure) {
    // Lambdas without captures convert to plain function pointers. They replace the recording
    // wrappers, so these calls do not reach gCalls or the driver.
    qv_zorvik_init = [] { return qv_bool(0); };
    qv_error_code = [] { return int16_t(0); };
    Run();
    EXPECT_TRUE(scan->InitDriverError().HasError());
    EXPECT_EQ(LinesFrom("Error code:", 2),
              (Lines_{"Error code: 0", std::string("Error message: ") + ZorvikNoErrorCodeText}));
    EXPECT_TRUE(scan->DiagnosticCameras().empty());
}

// Names and messages are read within their buffers, terminated or not, and
// enter the report as plain text.
TEST_F(DiagnosticScanTest, DriverTextsAreReadWithinTheirBuffersAsPlainText) {
    // A single camera keeps the scan short. Its name call fills the whole buffer and then reports
    // failure, so the first run checks the message text and the second the name.
    qv_cam_get_total = [](int16_t* n) {
        *n = 1;
        return qv_bool(1);
    };
    qv_cam_get_name = [](int16_t, char* name) {
        std::memset(name, 'N', ZORVIK_CAM_NAME_LEN);  // no terminator
        std::memcpy(name, "<b>", 3);
        return qv_bool(0);
    };
    qv_error_code = [] { return int16_t(12); };
    qv_error_message = [](int16_t, char* msg) {
        std::memset(msg, 'm', ZORVIK_ERROR_MSG_LEN);
        // The eight characters look like markup and an entity. In a report that treated them as
        // such they would vanish or turn into "&"; the expected line has them unchanged, followed
        // by the rest of the buffer.
        std::memcpy(msg, "<i>&amp;", 8);
        return qv_bool(1);
    };
    Run();
    const std::string message = LinesFrom("Error message:", 1).at(0);
    EXPECT_EQ(message, "Error message: <i>&amp;" + std::string(ZORVIK_ERROR_MSG_LEN - 8, 'm'));

    // The same unterminated bytes, this time with success, so the name is kept. The open is
    // refused below, so no parameter of this invented camera is read.
    qv_cam_get_name = [](int16_t, char* name) {
        std::memset(name, 'N', ZORVIK_CAM_NAME_LEN);
        std::memcpy(name, "<b>", 3);
        return qv_bool(1);
    };
    qv_cam_open = [](const char*, int16_t*, TZorvikCameraMode) { return qv_bool(0); };
    report = TDiagnosticReportText();
    Run();
    EXPECT_EQ(scan->DiagnosticCameras()[0]->Name(), "<b>" + std::string(ZORVIK_CAM_NAME_LEN - 3, 'N'));
    // Twelve characters cover "Camera: " and the first four of the name, enough to show that the
    // tag survived in the heading.
    EXPECT_EQ(LinesFrom("Camera: ", 1).at(0).substr(0, 12), "Camera: <b>N");
}

// Unsigned values print unsigned: a 32-bit range reaching 2^32 - 1 and a
// 64-bit one reaching 2^64 - 1, with current values outside them.
qv_bool WideParam(int16_t h, uint32_t id, TZorvikParamAttribute a, void* v) {
    // Two parameters are answered here; the others go on to the simulated driver.
    if (id != PARAM_FWELL_CAPACITY && id != PARAM_PP_PARAM) return gSaved_get_param(h, id, a, v);
    const bool wide = id == PARAM_PP_PARAM;
    // The current value is set to top, the largest of its width. Max lies one below and Min
    // sixteen below, so in 32 bits the range is 4294967279..4294967294 and the current value
    // 4294967295 falls just outside it.
    const uint64_t top = wide ? ~uint64_t(0) : 0xFFFFFFFFu;
    uint64_t value = 0;
    switch (a) {
    case TZorvikParamAttribute::Avail: *static_cast<uint16_t*>(v) = 1; return 1;
    case TZorvikParamAttribute::Type: *static_cast<uint16_t*>(v) = wide ? 8 : 7; return 1;
    case TZorvikParamAttribute::Access: *static_cast<uint16_t*>(v) = 2; return 1;
    case TZorvikParamAttribute::Min: value = top - 16; break;
    case TZorvikParamAttribute::Max: value = top - 1; break;
    case TZorvikParamAttribute::Current: value = top; break;
    case TZorvikParamAttribute::Default: value = top - 1; break;
    case TZorvikParamAttribute::Increment: value = 4; break;
    // Attributes not listed are refused, so the scan meets failing calls for them if it asks.
    default: return 0;
    }
    // Copies as many bytes as the declared type has. For the narrow parameter these are the first
    // four, which hold the value on a little-endian machine.
    std::memcpy(v, &value, wide ? 8 : 4);
    return 1;
}

TEST_F(DiagnosticScanTest, UnsignedValuesPrintUnsigned) {
    qv_get_param = WideParam;
    Run();
    // Default and current differ by one, the current value is above the maximum, and the range
    // spans 15, which is not a multiple of 4. Printed as signed, 4294967295 would read -1.
    EXPECT_EQ(LinesFrom("PARAM_FWELL_CAPACITY", 4),
              (Lines_{"PARAM_FWELL_CAPACITY [3 ISSUES]",
                      "Issue: Default value (4294967294) and initial current value (4294967295) disagree",
                      "Issue: Initial current value (4294967295) does not fall in the range 4294967279..4294967294",
                      "Issue: Legal range 4294967279..4294967294 should be an integer multiple of the increment (4)"}));
    // The trailing space keeps the prefix from matching a longer parameter name that starts the
    // same way.
    const Lines_ wide = LinesFrom("PARAM_PP_PARAM ", 5);
    ASSERT_EQ(wide.size(), 5u);
    EXPECT_EQ(wide[0], "PARAM_PP_PARAM [4 ISSUES]");
    EXPECT_EQ(wide[3], "Issue: Initial current value (18446744073709551615) does not fall in the range "
                       "18446744073709551599..18446744073709551614");
}

// An exception while a camera's parameters are read still closes that camera
// and uninitialises the driver, each once, and reaches the caller.
int gParamCalls = 0;
qv_bool ThrowingParam(int16_t h, uint32_t id, TZorvikParamAttribute a, void* v) {
    // The tenth call throws, while the first camera is open. The counter is global, so the test
    // sets it to zero before it runs.
    if (++gParamCalls == 10) throw std::runtime_error("driver wrapper failed");
    return gSaved_get_param(h, id, a, v);
}

TEST_F(DiagnosticScanTest, AnExceptionStillClosesTheCameraAndUninitialises) {
    gParamCalls = 0;
    qv_get_param = ThrowingParam;
    EXPECT_THROW(Run(), std::runtime_error);
    const auto calls = CallsBut("qv_get_param");
    // One open and one close: the exception ends the scan before the second camera is opened.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "qv_cam_open"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "qv_cam_close"), 1);
    // The uninitialisation comes after the close, the same order as in a scan that ends normally.
    EXPECT_EQ(calls.back(), "qv_zorvik_uninit");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "qv_zorvik_uninit"), 1);
    EXPECT_TRUE(DriverIdle());
}

TEST_F(DiagnosticScanTest, TheReportsStylesAndVersionText) {
    Run();
    EXPECT_EQ(report.Family(), "Calibri");
    EXPECT_EQ(report.PointSize(), 10);
    const auto lines = report.Lines();
    EXPECT_EQ(lines[0].Runs.at(0).Style, (TReportStyle{13, true}));
    const auto heading = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.Text() == "Device Driver"; });
    ASSERT_NE(heading, lines.end());
    EXPECT_EQ(heading->Runs.at(0).Style, (TReportStyle{11, true}));
    // verdicts: bold, coloured runs after a plain name
    bool ok = false, na = false, issue = false;
    // Run 0 is the name, so the search for verdicts starts at run 1. Each flag stays set once a
    // verdict of its kind has the right style, so one correct example of each is enough.
    for (const auto& l : lines)
        for (std::size_t i = 1; i < l.Runs.size(); ++i) {
            const auto& r = l.Runs[i];
            if (r.Text == " [OK]") ok = ok || r.Style == TReportStyle::Colored(ReportGreen, true);
            if (r.Text == " [NA]") na = na || r.Style == TReportStyle::Colored(ReportBlue, true);
            if (r.Text == " [1 ISSUE]") issue = issue || r.Style == TReportStyle::Colored(ReportOrange, true);
        }
    EXPECT_TRUE(ok && na && issue);
    // The high byte gives 3, and the low byte is split into its two hex digits, 0 and 9.
    EXPECT_EQ(ZorvikVersionText(0x0309), "3.0.9");
}

TEST_F(DiagnosticScanTest, ErrorBlocksAreRedAndBulleted) {
    ASSERT_TRUE(sim->sim_fail("qv_zorvik_init", 1, 1, 7));
    Run();
    const auto lines = report.Lines();
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](const auto& l) { return l.Text() == "Zorvik function call failure"; });
    ASSERT_NE(first, lines.end());
    ASSERT_LT(first + 3, lines.end());
    // Covers the title and the three lines below it: function, code and message. The title has no
    // bullet, the other three do, and all four start in red.
    for (auto l = first; l != first + 4; ++l) {
        EXPECT_EQ(l->Bullet, l != first);
        EXPECT_EQ(l->Runs.at(0).Style, TReportStyle::Colored(ReportRed));
    }
}

TEST(DriverFileVersion, TheNumbersAfterSoOfTheRealFile) {
    TTempFolder folder;
    const std::filesystem::path real = folder.Path() + "/libzorvik64.so.3.1.4.15";
    { std::ofstream(real.string()) << "x"; }
    // The link's own name carries no number, so the version can be found only by following it to
    // the real file.
    std::filesystem::create_symlink(real, folder.Path() + "/libzorvik64.so");
    EXPECT_EQ(DriverFileVersion(folder.Path() + "/libzorvik64.so"), "3.1.4.15");
    EXPECT_EQ(DriverFileVersion(real.string()), "3.1.4.15");
    // In turn: nothing after ".so", an empty number after the dot, an empty number between two
    // dots, and a number with a letter in it. The files are created, so the unknown version comes
    // from the name and not from a missing file.
    for (const char* bad : {"other.so", "other.so.", "libzorvik64.so.3..1", "libzorvik64.so.3a"}) {
        { std::ofstream(folder.Path() + "/" + bad) << "x"; }
        EXPECT_EQ(DriverFileVersion(folder.Path() + "/" + bad), "?.?.?.? (Unknown)") << bad;
    }
    // This name has a well-formed number, but no such file exists, and the result is still
    // unknown.
    EXPECT_EQ(DriverFileVersion(folder.Path() + "/missing.so.1"), "?.?.?.? (Unknown)");
}

}  // namespace
