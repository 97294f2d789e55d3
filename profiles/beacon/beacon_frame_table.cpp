/*
 * Describes the beacon frame kind for the shared frame-table code. kBeaconRows gives each slot's
 * offset, read, calibration, caption, unit, format, key and description. kKinds adds the length of
 * 80, the signature bytes, the table name, slots 0 to 37 and a satellite-time callback. Slots,
 * offsets and reads match kRows in beacon_fields.cpp row for row, with calibrations in place of
 * conversion steps. FrameKinds builds the KindSet from kKinds, and BeaconFrame returns its only
 * entry.
 */
#include "profiles/beacon/beacon_frame_table.h"

namespace orvanta::beacon {

namespace {

using enum ReadAs;
using enum DisplayFormat;

// Calibrations of this program's own (the shared ones are in core/calibration.h).
constexpr Calibration kBatteryTxCurrent = Calibrate(Times(16), Over(2.5));
// Each of these holds one integer product. kNegated turns raw 30 into -30, and kTimes20 turns raw
// 200 into 4000.
constexpr Calibration kNegated = Calibrate(Times(-1));
constexpr Calibration kTimes10 = Calibrate(Times(10));
constexpr Calibration kTimes20 = Calibrate(Times(20));
constexpr Calibration kTimes25 = Calibrate(Times(25));
// Divides in double: raw 400 gives 25.0, and raw -16 gives -1.0.
constexpr Calibration kOver16 = Calibrate(Over(16));

// Beacon frame, 80 bytes, signature 0xAA 0xA1 at bytes 4 and 5. Bytes 53 to 59 feed the
// satellite time only.
// clang-format off
constexpr FieldRow kBeaconRows[] = {
    // slot offset read calibration   caption             unit   format       key                 description
    {0,  6,  Byte, kAsRead,           "COM Payload Mode", "",    HexPrefixed, "com_payload_mode", "payload mode of the communication unit; its bits light the lamps"},
    {1,  7,  Byte, kAsRead,           "COM TX Mode",      "",    HexPrefixed, "com_tx_mode",      "transmitter mode"},
    {2,  8,  Byte, kBatteryTxCurrent, "COM Batt Cur TX",  "mA",  Fixed2,      "com_batt_cur_tx",  "battery current while transmitting"},
    {3,  9,  Byte, kAsRead,           "COM T PA",         "",    Plain,       "com_t_pa",         "temperature of the power amplifier, as reported"},
    {4,  10, Byte, kAsRead,           "COM ADF7021 ID",   "",    Plain,       "com_adf7021_id",   "identifier of the ADF7021 transceiver"},
    {5,  11, U32,  kAsRead,           "COM N TC",         "",    Plain,       "com_n_tc",         "number of telecommands received"},
    {6,  15, Byte, kNegated,          "COM RSSI FM TC",   "",    Plain,       "com_rssi_fm_tc",   "signal strength of the last telecommand, negated"},
    {7,  16, Byte, kTimes20,          "EPS Bat Volt",     "mV",  Plain,       "eps_bat_volt",     "battery voltage"},
    {8,  17, S8,   kTimes25,          "EPS Bat Curr",     "mA",  Plain,       "eps_bat_curr",     "battery current"},
    {9,  18, Byte, kTimes10,          "EPS 5V Curr",      "mA",  Plain,       "eps_5v_curr",      "current of the 5 V bus"},
    {10, 19, Byte, kTimes10,          "EPS 3.3V Curr",    "mA",  Plain,       "eps_3_3v_curr",    "current of the 3.3 V bus"},
    {11, 20, S16,  kOver16,           "EPS Temp",         "C",   Fixed2,      "eps_temp",         "temperature of the power unit"},
    {12, 22, S16,  kOver16,           "EPS Bat Temp",     "C",   Fixed2,      "eps_bat_temp",     "temperature of the battery"},
    {13, 26, S16,  kOver16384,        "ADCS Quart #1",    "",    Fixed3,      "adcs_quart_1",     "attitude quaternion, first part"},
    {14, 28, S16,  kOver16384,        "ADCS Quart #2",    "",    Fixed3,      "adcs_quart_2",     "attitude quaternion, second part"},
    {15, 30, S16,  kOver16384,        "ADCS Quart #3",    "",    Fixed3,      "adcs_quart_3",     "attitude quaternion, third part"},
    {16, 32, S16,  kAngularRate,      "ADCS Ang X",       "",    Fixed3,      "adcs_ang_x",       "angular rate X"},
    {17, 34, S16,  kAngularRate,      "ADCS Ang Y",       "",    Fixed3,      "adcs_ang_y",       "angular rate Y"},
    {18, 36, S16,  kAngularRate,      "ADCS Ang Z",       "",    Fixed3,      "adcs_ang_z",       "angular rate Z"},
    {19, 38, S16,  kAsRead,           "ADCS Mode",        "",    HexPrefixed, "adcs_mode",        "mode of the attitude control"},
    {20, 40, S16,  kOver180,          "GPS Longitude",    "deg", Fixed3,      "gps_longitude",    "longitude from the GPS receiver"},
    {21, 42, S16,  kOver360,          "GPS Latitude",     "deg", Fixed3,      "gps_latitude",     "latitude from the GPS receiver"},
    {22, 44, U16,  kAltitude,         "GPS Altitude",     "km",  Fixed3,      "gps_altitude",     "altitude from the GPS receiver"},
    {23, 51, Byte, kAsRead,           "GPS Power Stat",   "",    Plain,       "gps_power_stat",   "power state of the GPS receiver"},
    {24, 52, Byte, kAsRead,           "OBC Low Batt",     "",    Plain,       "obc_low_batt",     "low battery state of the on-board computer"},
    // Cells beyond the window's right edge; no frame fills them.
    {25, 0,  None, kAsRead,           "",                 "",    Plain},
    {26, 0,  None, kAsRead,           "",                 "",    Plain},
    {27, 0,  None, kAsRead,           "",                 "",    Plain},
    {28, 0,  None, kAsRead,           "",                 "",    Plain},
    {29, 0,  None, kAsRead,           "",                 "",    Plain},
    {30, 0,  None, kAsRead,           "",                 "",    Plain},
    {31, 61, Byte, kAsRead,           "INMS Enable Stat", "",    TrueFalse,   "inms_enable_stat", "whether the ion and neutral mass spectrometer is enabled"},
    {32, 62, Byte, kAsRead,           "INMS Power On",    "",    Plain,       "inms_power_on",    "power state of the mass spectrometer"},
    {33, 63, Byte, kAsRead,           "INMS cur Script",  "",    Plain,       "inms_cur_script",  "script the mass spectrometer runs"},
    {34, 64, Byte, kAsRead,           "INMS Cur Seq",     "",    Plain,       "inms_cur_seq",     "sequence the mass spectrometer runs"},
    {35, 65, Byte, kAsRead,           "INMS Scr Finish",  "",    TrueFalse,   "inms_scr_finish",  "whether the script has finished"},
    {36, 66, Byte, kAsRead,           "INMS Scr Storage", "",    TrueFalse,   "inms_scr_storage", "whether the script is stored"},
    {37, 67, Byte, kAsRead,           "INMS Scr CRC",     "",    TrueFalse,   "inms_scr_crc",     "whether the script's checksum is good"},
    // Placeholder cells outside the records, off the window as well.
    {57, 0,  None, kAsRead,           "",                 "",    Plain},
    {61, 0,  None, kAsRead,           "",                 "",    Plain},
};
// clang-format on

// The satellite's clock: year at 53 (unsigned 16 bits), then month, day, hour, minute and
// second, one byte each.
std::size_t BeaconSatTime(const FrameBytes& frame, char* text) {
    // Builds the year from bytes 53 and 54, low byte first. Bytes 0x10 and 0x02 give 0x0210, which
    // is 528. frame[54] promotes to int before the shift.
    const std::int32_t year = frame[53] | frame[54] << 8;
    // The month through second bytes go to WriteSatTimeText as they stand, and this function does
    // no range check on them.
    return WriteSatTimeText(text, year, frame[55], frame[56], frame[57], frame[58], frame[59]);
}

// clang-format off
constexpr FrameKind kKinds[] = {
    {.name = "BeaconFrame", .key = "beacon", .length = 80, .signature = {0xAA, 0xA1},
     .rows = kBeaconRows, .tableName = "BeaconTable", .groupTitle = "Beacon Telemetry",
     .firstSlot = 0, .lastSlot = 37, .products = ProductRange::ReadWidth,
     .writesFrameLog = true, .satTime = BeaconSatTime},
};
// clang-format on

}  // namespace

// kKinds is passed as a template argument, so MakeKindSet works on the static array itself.
KindSet FrameKinds() {
    return MakeKindSet<kKinds>();
}
// kKinds has a single entry, so index 0 is always the beacon kind.
const FrameKind& BeaconFrame() {
    return kKinds[0];
}

}  // namespace orvanta::beacon
