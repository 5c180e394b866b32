// The readout tree of the simulated cameras and the "Readout" parameter.
#include "camera/params/ZorvikParamReadout.h"

#include <gtest/gtest.h>

#include "SimCameraFixture.h"
#include "camera/driver/ZorvikDiagnostics.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/params/ZorvikParams.h"

namespace {

class ReadoutTest : public SimCameraTest {
protected:
    TZorvikParamReadout* Readout() const {
        return dynamic_cast<TZorvikParamReadout*>(params->FindParam(TZorvikParams::ReadoutID));
    }
    // "port: speed [gain, gain] | speed [...]" of the whole tree
    static std::string Tree(const TZorvikPortTableInterface* table) {
        std::string text;
        for (const auto& port : table->List()) {
            text += port->Name() + ":";
            for (const auto& speed : port->SpeedTable()->List()) {
                text += " " + std::to_string(speed->SpeedIndex()) + "=" + speed->Name() + " [";
                for (const auto& adc : speed->ADCTable()->List())
                    text += adc->GainName() + "/" + std::to_string(adc->Offset()) + ";";
                text += "]";
            }
            text += "\n";
        }
        return text;
    }
};

TEST_F(ReadoutTest, TheTreeOfTheTwoPortCameraWithItsTexts) {
    ZorvikDiagnostics().EnableActualGainParam = true;
    Open();
    TZorvikParamReadout* readout = Readout();
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(Tree(readout->PortTable()),
              "Normal: 0=50 MHz, 12 bits [Low/100;Medium/100;High/100;] 1=33.333 MHz, 12 bits "
              "[Low/100;Medium/100;High/100;] 2=20 MHz, 14 bits [Low/100;Medium/100;High/100;]\n"
              "Low Noise: 0=10 MHz, 16 bits [Low/100;Medium/100;High/100;] 1=1000 kHz, 16 bits "
              "[2 e/ADU/100;1 e/ADU/100;]\n");
    // the camera has its own selection back, and the readout starts from it
    EXPECT_EQ(DriverValue(PARAM_READOUT_PORT), 0);
    EXPECT_EQ(DriverValue(PARAM_SPDTAB_INDEX), 2);
    EXPECT_EQ(DriverValue(PARAM_GAIN_INDEX), 1);
    EXPECT_EQ(readout->GetAsString(0), "Normal, 20 MHz, 14 bits, Low");
    EXPECT_EQ(readout->DefaultAsString(), "Normal, 20 MHz, 14 bits, Low");
    EXPECT_EQ(readout->GetValue(2), readout->DefaultValue());
    EXPECT_FALSE(readout->WritePending());
    const TZorvikSpeedInterface* speed = readout->GetValue(0)->Speed();
    EXPECT_EQ(speed->PixelTimeAsString(), "50 ns");
    EXPECT_EQ(speed->Rate(), 20000000);
    EXPECT_EQ(speed->Bits(), 14);

    // a gain without name and without actual gain
    ZorvikDiagnostics().EnableActualGainParam = false;
    params->Initialise();
    const auto& slow = Readout()->PortTable()->List()[1]->SpeedTable()->List()[1]->ADCTable()->List();
    EXPECT_EQ(slow[0]->GainName(), "System Gain 1");
    EXPECT_EQ(slow[0]->GainAsString(), "0 e/ADU");
}

TEST_F(ReadoutTest, SelectionsTakeOnlyTheirOwnEntries) {
    Open();
    TZorvikPortTableInterface* table = Readout()->PortTable();
    TZorvikPortInterface* normal = table->List()[0].get();
    TZorvikPortInterface* lowNoise = table->List()[1].get();
    // the port the driver had when the table was built is the first selection and stays the default
    EXPECT_EQ(table->DefaultPort(), normal);
    EXPECT_EQ(table->Port(), table->DefaultPort());
    table->SetPort(lowNoise);
    EXPECT_EQ(table->Port(), lowNoise);
    EXPECT_EQ(table->DefaultPort(), normal);
    table->SetPort(nullptr);
    EXPECT_EQ(table->Port(), lowNoise);
    TZorvikSpeedInterface* foreign = lowNoise->SpeedTable()->List()[0].get();
    normal->SetSpeed(foreign);
    EXPECT_EQ(normal->Speed(), normal->SpeedTable()->DefaultSpeed());
    TZorvikADCInterface* foreignGain = foreign->ADCTable()->List()[0].get();
    normal->Speed()->SetADC(foreignGain);
    EXPECT_EQ(normal->Speed()->ADC(), normal->Speed()->ADCTable()->DefaultADC());
    EXPECT_EQ(table->FindPort(1), lowNoise);
    EXPECT_EQ(table->FindPort(7), nullptr);
    EXPECT_EQ(DriverValue(PARAM_READOUT_PORT), 0);  // selections send nothing
}

TEST_F(ReadoutTest, ARefusedSpeedIsMissingAndTheOthersKeepTheirIndices) {
    Start();
    ASSERT_TRUE(sim->sim_refuse_value(nullptr, PARAM_SPDTAB_INDEX, 1, 9));
    params = std::make_unique<TZorvikParams>(camera.get());
    camera->SetCollection(params.get());
    params->Initialise();
    const auto& speeds = Readout()->PortTable()->List()[0]->SpeedTable()->List();
    ASSERT_EQ(speeds.size(), 2u);
    EXPECT_EQ(speeds[0]->SpeedIndex(), 0);
    EXPECT_EQ(speeds[1]->SpeedIndex(), 2);
    EXPECT_EQ(speeds[1]->Name(), "20 MHz, 14 bits");
}

TEST_F(ReadoutTest, SomeSensorsHaveAFixedOffsetAtTwentyNanoseconds) {
    Open(MonoCamera, "camera0.chip = icx674\ncamera0.offset = 321");
    const auto& speeds = Readout()->PortTable()->List()[0]->SpeedTable()->List();
    EXPECT_EQ(speeds[0]->PixelTime(), 20);
    EXPECT_EQ(speeds[0]->ADCTable()->List()[0]->Offset(), 100);
    EXPECT_EQ(speeds[0]->ADCTable()->List()[0]->DefaultOffset(), 100);
    EXPECT_EQ(speeds[2]->ADCTable()->List()[0]->Offset(), 321);  // 50 ns: the driver's
}

TEST_F(ReadoutTest, OnePortShowsSpeedAndGainOnly) {
    Open(ColorCamera);
    EXPECT_EQ(Readout()->GetAsString(1), "20 MHz, 14 bits, Low");
}

TEST_F(ReadoutTest, WritesPortSpeedGainAndOffsetInOrder) {
    Open();
    TZorvikParamReadout* readout = Readout();
    TZorvikPortInterface* lowNoise = readout->PortTable()->List()[1].get();
    TZorvikADCInterface* entry = lowNoise->SpeedTable()->List()[1]->ADCTable()->List()[1].get();
    entry->SetOffset(77);
    TEventLog log(readout);
    camera->SetStates({csOpen, csLive});
    readout->SetValue(1, entry);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"change 1", "change 2", "change 3", "change 0"}));
    EXPECT_TRUE(readout->WritePending());
    EXPECT_EQ(DriverValue(PARAM_READOUT_PORT), 0);
    camera->SetStates({csOpen});
    params->Apply(1);
    EXPECT_FALSE(readout->WritePending());
    EXPECT_EQ(DriverValue(PARAM_READOUT_PORT), 1);
    EXPECT_EQ(DriverValue(PARAM_SPDTAB_INDEX), 1);
    EXPECT_EQ(DriverValue(PARAM_GAIN_INDEX), 2);
    EXPECT_EQ(DriverValue(PARAM_ADC_OFFSET), 77);
    readout->SetValue(1, entry);  // already held
    EXPECT_EQ(log.Take(), (std::vector<std::string>{}));

    // a refused speed index stops the rest
    TZorvikADCInterface* fast = lowNoise->SpeedTable()->List()[0]->ADCTable()->List()[2].get();
    ASSERT_TRUE(sim->sim_refuse_value(nullptr, PARAM_SPDTAB_INDEX, 0, 9));
    try {
        readout->SetValue(0, fast);
        FAIL();
    } catch (const EZorvikParamFail& e) {
        EXPECT_EQ(e.Location(), TZorvikFunction::fn_set_param);
        EXPECT_EQ(e.ParamID(), PARAM_SPDTAB_INDEX);
    }
    EXPECT_EQ(DriverValue(PARAM_GAIN_INDEX), 2);  // not written
    EXPECT_EQ(readout->GetValue(0), entry);  // profile 0 keeps the camera's setting
    EXPECT_TRUE(readout->WritePending());    // and writes it again at the next Apply
    sim->sim_clear_faults();
    params->Apply(1);
    EXPECT_EQ(DriverValue(PARAM_READOUT_PORT), 1);
    EXPECT_FALSE(readout->WritePending());
}

TEST_F(ReadoutTest, AfterAFailedWriteApplyWritesTheAppliedProfile) {
    Open();
    TZorvikParamReadout* readout = Readout();
    TZorvikADCInterface* old = readout->GetValue(0);
    TZorvikPortInterface* lowNoise = readout->PortTable()->List()[1].get();
    TZorvikADCInterface* chosen = lowNoise->SpeedTable()->List()[1]->ADCTable()->List()[1].get();
    TZorvikADCInterface* other = lowNoise->SpeedTable()->List()[0]->ADCTable()->List()[2].get();
    // chosen for live view while it runs; the restart's write is refused
    camera->SetStates({csOpen, csLive});
    readout->SetValue(1, chosen);
    camera->SetStates({csOpen});
    ASSERT_TRUE(sim->sim_refuse_value(nullptr, PARAM_SPDTAB_INDEX, 1, 9));
    EXPECT_THROW(params->Apply(1), EZorvikParamFail);
    EXPECT_EQ(DriverValue(PARAM_READOUT_PORT), 1);  // the port went through
    EXPECT_EQ(readout->GetValue(0), old);
    EXPECT_TRUE(readout->WritePending());
    sim->sim_clear_faults();
    // the next Apply writes what the applied profile holds, whole
    params->Apply(1);
    EXPECT_EQ(readout->GetValue(0), chosen);
    EXPECT_FALSE(readout->WritePending());
    EXPECT_EQ(DriverValue(PARAM_READOUT_PORT), 1);
    EXPECT_EQ(DriverValue(PARAM_SPDTAB_INDEX), 1);
    EXPECT_EQ(DriverValue(PARAM_GAIN_INDEX), 2);

    // the same for a capture's profile after a failure, and for the profile
    // the camera already had: it is written again, since part of the failed
    // setting may have reached the camera
    readout->SetSource(2, psUser);
    readout->SetValue(2, other);
    ASSERT_TRUE(sim->sim_refuse_value(nullptr, PARAM_GAIN_INDEX, 3, 9));
    EXPECT_THROW(params->Apply(2), EZorvikParamFail);
    EXPECT_EQ(DriverValue(PARAM_SPDTAB_INDEX), 0);
    sim->sim_clear_faults();
    params->Apply(1);
    EXPECT_EQ(readout->GetValue(0), chosen);
    EXPECT_EQ(DriverValue(PARAM_SPDTAB_INDEX), 1);
    EXPECT_EQ(DriverValue(PARAM_GAIN_INDEX), 2);
    EXPECT_FALSE(readout->WritePending());
}

TEST_F(ReadoutTest, WithoutACurrentPortThereIsNoReadout) {
    Open();
    TZorvikParamReadout readout(params.get());
    readout.Initialise(pioReadValues);
    ASSERT_TRUE(sim->sim_refuse_value(nullptr, PARAM_READOUT_PORT, 0, 9));
    params->Initialise();
    EXPECT_EQ(Readout(), nullptr);
    // initialising again when the driver describes no readout leaves no entry of the old tree behind
    ASSERT_TRUE(sim->sim_fail("qv_get_param", 1, -1, 9));
    EXPECT_THROW(readout.Initialise(pioReadValues), EAbort);
    sim->sim_clear_faults();
    EXPECT_EQ(readout.ValueCount(), 0);
    EXPECT_THROW(readout.GetValue(0), EArgumentError);
}

TEST_F(ReadoutTest, AFailedRestoreLeavesTheReadoutPending) {
    Open();
    TZorvikParamReadout readout(params.get());
    // the walk of the two-port camera makes 28 selections before it gives the
    // camera its port back
    ASSERT_TRUE(sim->sim_fail("qv_set_param", 29, 1, 9));
    readout.Initialise(pioReadValues);
    EXPECT_EQ(readout.PortTable()->List().size(), 2u);
    EXPECT_TRUE(readout.WritePending());
}

}  // namespace
