// The machine number and the client identifier made from it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MachineId.h"
#include "host/winsock.h"
#include "support/device_fixture.h"

namespace {

std::string Take(char* text) {
    std::unique_ptr<char[]> owned(text);
    return owned.get();
}

TEST(ClientIdTest, EncodesTheNumberItsDigitSumAndFiveBitsASymbol) {
    const std::pair<const char*, const char*> texts[] = {
        {"abc", "E7J88"},       // 24 bits: the last group padded
        {"abcde", "E7J88T572"}  // 40 bits: an empty group at the end
    };
    for (const auto& [text, id] : texts) EXPECT_EQ(Take(EncodeClientId(text)), id) << text;
    const std::pair<DWORD, const char*> numbers[] = {
        {0, "82S52E3I82S52"},                  // "00000000"
        {42, "82S52E3M8AS5E"},                 // "000042" and "06"
        {4294967295u, "8IT5KF3T8SVL6GBN8MVI"}  // ten digits, sum 57: 20 symbols
    };
    for (const auto& [number, id] : numbers) EXPECT_EQ(Take(ClientIdOf(number)), id) << number;
}

class MachineNumberTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        SetProfile("Device", "VolumeSerial", "3803430231");
        std::filesystem::create_directories(Fs("C"));
        ws::WSADATA data;
        ws::WSAStartup(MAKEWORD(1, 1), &data);
    }
    void TearDown() override {
        ws::WSACleanup();
        DeviceTest::TearDown();
    }
};

// The serial number mixed with the CRC-32 of the host name's first label in capitals, else with
// the volume's longest name (255); 0 without the volume.
TEST_F(MachineNumberTest, SerialMixedWithTheHostNamesFirstLabel) {
    struct Row {
        const char* hostName;
        DWORD number;
    };
    const Row rows[] = {{"testpc.example.net", 42}, {"TESTPC", 42}, {"testpc.other", 42}};
    for (const Row& row : rows) {
        SetProfile("Network", "HostName", row.hostName);
        EXPECT_EQ(GetMachineNumber(), row.number) << row.hostName;
        EXPECT_EQ(Take(GetClientIdString()), "82S52E3M8AS5E");
    }
    ws::WSACleanup();  // no name service
    EXPECT_EQ(GetMachineNumber(), 3803430231u ^ 255u);
    std::filesystem::remove_all(Fs("C"));  // no volume
    EXPECT_EQ(GetMachineNumber(), 0u);
    EXPECT_EQ(Take(GetClientIdString()), "82S52E3I82S52");
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(1, 1), &data);
}

}  // namespace
