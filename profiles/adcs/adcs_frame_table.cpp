/*
 * Describes the ADCS program's two frame kinds as constant tables. Each FieldRow ties a display
 * slot to a byte offset, a read type, a calibration, a caption, unit, format, key and description.
 * Each FrameKind carries its length and two-byte signature, and its firstSlot and lastSlot span
 * its rows: 0 to 44 for ADCS, 100 to 114 for orbit, so the two kinds' slot numbers never overlap.
 * FrameKinds hands both kinds to the shared code, and AdcsFrame and OrbitFrame return one each by
 * its position in kKinds.
 */
#include "profiles/adcs/adcs_frame_table.h"

namespace orvanta::adcs {

namespace {

using enum ReadAs;
using enum DisplayFormat;

// Calibrations of this program's own (the shared ones are in core/calibration.h).
constexpr Calibration kTimes4 = Calibrate(Times(4));
// Shared by every temperature row of the ADCS table: slots 9, 13, 36 to 40 and 44, all read as
// S16. Slot 9 shows its value Plain while the others use Fixed2, so the same calibration prints
// differently there.
constexpr Calibration kTemperature = Calibrate(TimesReal(0.0739));
// Used only by the five coarse sun rows, slots 20 to 24 at offsets 46 to 54. The fine sun rows and
// both quaternion groups use the shared kOver16384 instead.
constexpr Calibration kOver32 = Calibrate(Over(32));

// ADCS frame, 108 bytes, signature 0x1A 0xA2 at bytes 4 and 5. Bytes 57 to 59 are read twice:
// as the top of slot 25 and as Modeflag 1.
// clang-format off
constexpr FieldRow kAdcsRows[] = {
    // slot offset read calibration  caption               unit   format  key                        description
    {0,  6,  S16,      kTimes4,      "Mag HMC5883L X",     "nT",  Plain,  "mag_hmc5883l_x",          "magnetic field X, HMC5883L magnetometer"},
    {1,  8,  S16,      kTimes4,      "Mag HMC5883L Y",     "nT",  Plain,  "mag_hmc5883l_y",          "magnetic field Y, HMC5883L magnetometer"},
    {2,  10, S16,      kTimes4,      "Mag HMC5883L Z",     "nT",  Plain,  "mag_hmc5883l_z",          "magnetic field Z, HMC5883L magnetometer"},
    {3,  12, S16,      kTimes4,      "Mag HMC1043L X",     "nT",  Plain,  "mag_hmc1043l_x",          "magnetic field X, HMC1043L magnetometer"},
    {4,  14, S16,      kTimes4,      "Mag HMC1043L Y",     "nT",  Plain,  "mag_hmc1043l_y",          "magnetic field Y, HMC1043L magnetometer"},
    {5,  16, S16,      kTimes4,      "Mag HMC1043L Z",     "nT",  Plain,  "mag_hmc1043l_z",          "magnetic field Z, HMC1043L magnetometer"},
    {6,  18, S16,      kAngularRate, "Gyro MPU3300 X",     "d/s", Fixed2, "gyro_mpu3300_x",          "angular rate X, MPU3300 gyroscope"},
    {7,  20, S16,      kAngularRate, "Gyro MPU3300 Y",     "d/s", Fixed2, "gyro_mpu3300_y",          "angular rate Y, MPU3300 gyroscope"},
    {8,  22, S16,      kAngularRate, "Gyro MPU3300 Z",     "d/s", Fixed2, "gyro_mpu3300_z",          "angular rate Z, MPU3300 gyroscope"},
    {9,  24, S16,      kTemperature, "MPU3300 Temp",       "C",   Plain,  "mpu3300_temp",            "temperature of the MPU3300 gyroscope"},
    {10, 26, S16,      kAngularRate, "Gyro ADIS16448 X",   "d/s", Fixed2, "gyro_adis16448_x",        "angular rate X, ADIS16448 inertial unit"},
    {11, 28, S16,      kAngularRate, "Gyro ADIS16448 Y",   "d/s", Fixed2, "gyro_adis16448_y",        "angular rate Y, ADIS16448 inertial unit"},
    {12, 30, S16,      kAngularRate, "Gyro ADIS16448 Z",   "d/s", Fixed2, "gyro_adis16448_z",        "angular rate Z, ADIS16448 inertial unit"},
    {13, 32, S16,      kTemperature, "ADIS16448 Temp",     "C",   Fixed2, "adis16448_temp",          "temperature of the ADIS16448 inertial unit"},
    {14, 34, S16,      kTimes4,      "Mag ADIS16448 X",    "nT",  Plain,  "mag_adis16448_x",         "magnetic field X, ADIS16448 inertial unit"},
    {15, 36, S16,      kTimes4,      "Mag ADIS16448 Y",    "nT",  Plain,  "mag_adis16448_y",         "magnetic field Y, ADIS16448 inertial unit"},
    {16, 38, S16,      kTimes4,      "Mag ADIS16448 Z",    "nT",  Plain,  "mag_adis16448_z",         "magnetic field Z, ADIS16448 inertial unit"},
    {17, 40, S16,      kOver16384,   "Fine Sun X",         "",    Fixed2, "fine_sun_x",              "sun vector X, fine sun sensor"},
    {18, 42, S16,      kOver16384,   "Fine Sun Y",         "",    Fixed2, "fine_sun_y",              "sun vector Y, fine sun sensor"},
    {19, 44, S16,      kOver16384,   "Fine Sun Z",         "",    Fixed2, "fine_sun_z",              "sun vector Z, fine sun sensor"},
    {20, 46, S16,      kOver32,      "Coarse Sun -X",      "",    Fixed2, "coarse_sun_minus_x",      "coarse sun sensor on the -X face"},
    {21, 48, S16,      kOver32,      "Coarse Sun +Y",      "",    Fixed2, "coarse_sun_plus_y",       "coarse sun sensor on the +Y face"},
    {22, 50, S16,      kOver32,      "Coarse Sun -Y",      "",    Fixed2, "coarse_sun_minus_y",      "coarse sun sensor on the -Y face"},
    {23, 52, S16,      kOver32,      "Coarse Sun +Z",      "",    Fixed2, "coarse_sun_plus_z",       "coarse sun sensor on the +Z face"},
    {24, 54, S16,      kOver32,      "Coarse Sun -Z",      "",    Fixed2, "coarse_sun_minus_z",      "coarse sun sensor on the -Z face"},
    {25, 56, S32,      kAsRead,      "Magn Mix",           "",    Hex,    "magn_mix",                "four bytes from 56 as one signed word"},
    {26, 57, ModeFlag, kAsRead,      "Modeflag 1",         "",    Hex,    "modeflag_1",              "ADCS mode flags, first group"},
    {27, 60, ModeFlag, kAsRead,      "Modeflag 2",         "",    Hex,    "modeflag_2",              "ADCS mode flags, second group"},
    {28, 66, U16,      kAsRead,      "Flywheel Speed",     "",    Plain,  "flywheel_speed",          "flywheel speed as reported"},
    {29, 68, U16,      kAsRead,      "ADCS Inter Cnt",     "",    Plain,  "adcs_inter_cnt",          "ADCS interrupt counter"},
    {30, 70, S16,      kOver16384,   "KF-Quart q1",        "",    Fixed2, "kf_quart_q1",             "attitude quaternion q1, Kalman filter"},
    {31, 72, S16,      kOver16384,   "KF-Quart q2",        "",    Fixed2, "kf_quart_q2",             "attitude quaternion q2, Kalman filter"},
    {32, 74, S16,      kOver16384,   "KF-Quart q3",        "",    Fixed2, "kf_quart_q3",             "attitude quaternion q3, Kalman filter"},
    {33, 76, S16,      kOver16384,   "Gyro-Quart q1",      "",    Fixed2, "gyro_quart_q1",           "attitude quaternion q1, gyroscope propagation"},
    {34, 78, S16,      kOver16384,   "Gyro-Quart q2",      "",    Fixed2, "gyro_quart_q2",           "attitude quaternion q2, gyroscope propagation"},
    {35, 80, S16,      kOver16384,   "Gyro-Quart q3",      "",    Fixed2, "gyro_quart_q3",           "attitude quaternion q3, gyroscope propagation"},
    {36, 82, S16,      kTemperature, "Coarse Sun Temp -X", "C",   Fixed2, "coarse_sun_temp_minus_x", "temperature of the -X coarse sun sensor"},
    {37, 84, S16,      kTemperature, "Coarse Sun Temp +Y", "C",   Fixed2, "coarse_sun_temp_plus_y",  "temperature of the +Y coarse sun sensor"},
    {38, 86, S16,      kTemperature, "Coarse Sun Temp -Y", "C",   Fixed2, "coarse_sun_temp_minus_y", "temperature of the -Y coarse sun sensor"},
    {39, 88, S16,      kTemperature, "Coarse Sun Temp +Z", "C",   Fixed2, "coarse_sun_temp_plus_z",  "temperature of the +Z coarse sun sensor"},
    {40, 90, S16,      kTemperature, "Coarse Sun Temp -Z", "C",   Fixed2, "coarse_sun_temp_minus_z", "temperature of the -Z coarse sun sensor"},
    {41, 92, S16,      kOver360,     "Latitude",           "deg", Fixed2, "latitude",                "latitude of the satellite"},
    {42, 94, S16,      kOver180,     "Longitude",          "deg", Fixed2, "longitude",               "longitude of the satellite, folded into 0 to 180", FoldLongitude},
    {43, 96, U16,      kAltitude,    "Altitude",           "km",  Fixed2, "altitude",                "altitude of the satellite"},
    {44, 98, S16,      kTemperature, "Fine Sun Temp",      "C",   Fixed2, "fine_sun_temp",           "temperature of the fine sun sensor"},
};

// Orbit frame, 116 bytes, signature 0x1A 0xA8. Bytes 9 to 11 (hour, minute, second) feed the
// satellite time only. Velocity vY and vZ lie four bytes apart, all other floats eight.
constexpr FieldRow kOrbitRows[] = {
    // slot offset read calibration caption     unit format  key            description
    {100, 6,   Byte,    kAsRead, "Year",        " ", Plain,  "year",        "year of the orbit state, after 2000"},
    {101, 7,   Byte,    kAsRead, "Month",       " ", Plain,  "month",       "month of the orbit state"},
    {102, 8,   Byte,    kAsRead, "Day",         " ", Plain,  "day",         "day of the orbit state"},
    {103, 16,  FloatLE, kAsRead, "Position X",  " ", Fixed2, "position_x",  "position X of the orbit state"},
    {104, 24,  FloatLE, kAsRead, "Position Y",  " ", Fixed2, "position_y",  "position Y of the orbit state"},
    {105, 32,  FloatLE, kAsRead, "Position Z",  " ", Fixed2, "position_z",  "position Z of the orbit state"},
    {106, 40,  FloatLE, kAsRead, "Velocity vX", " ", Fixed2, "velocity_vx", "velocity X of the orbit state"},
    {107, 48,  FloatLE, kAsRead, "Velocity vY", " ", Fixed2, "velocity_vy", "velocity Y of the orbit state"},
    {108, 52,  FloatLE, kAsRead, "Velocity vZ", " ", Fixed2, "velocity_vz", "velocity Z of the orbit state"},
    {109, 60,  FloatLE, kAsRead, "OEV a",       " ", Fixed2, "oev_a",       "orbital elements: semi-major axis"},
    {110, 68,  FloatLE, kAsRead, "OEV e",       " ", Fixed2, "oev_e",       "orbital elements: eccentricity"},
    {111, 76,  FloatLE, kAsRead, "OEV i",       " ", Fixed2, "oev_i",       "orbital elements: inclination"},
    {112, 84,  FloatLE, kAsRead, "OEV omega",   " ", Fixed2, "oev_omega",   "orbital elements: right ascension of the ascending node"},
    {113, 92,  FloatLE, kAsRead, "OEV w",       " ", Fixed2, "oev_w",       "orbital elements: argument of perigee"},
    {114, 100, FloatLE, kAsRead, "OEV theta",   " ", Fixed2, "oev_theta",   "orbital elements: true anomaly"},
};
// clang-format on

// The satellite clock of an orbit frame: bytes 6 to 11 are year after 2000, month, day,
// hour, minute and second.
std::size_t OrbitSatTime(const FrameBytes& frame, char* text) {
    // Indexes bytes 6 to 11 unchecked, so the frame must hold at least 12 bytes; the orbit kind's
    // length is 116. Byte 6 counts years after 2000, hence the 2000 added. Rows 100 to 102 read
    // the same bytes 6 to 8 as Year, Month and Day and show them as stored. WriteSatTimeText's
    // return value is passed on unchanged.
    return WriteSatTimeText(text, 2000 + frame[6], frame[7], frame[8], frame[9], frame[10],
                            frame[11]);
}

// clang-format off
constexpr FrameKind kKinds[] = {
    {.name = "AdcsFrame", .key = "adcs", .length = 108, .signature = {0x1A, 0xA2},
     .rows = kAdcsRows, .tableName = "AdcsTable", .groupTitle = "OBC ADCS Parameter",
     .firstSlot = 0, .lastSlot = 44},
    {.name = "OrbitFrame", .key = "orbit", .length = 116, .signature = {0x1A, 0xA8},
     .rows = kOrbitRows, .tableName = "OrbitTable", .groupTitle = "OBC Orbital Parameter",
     .firstSlot = 100, .lastSlot = 114, .writesFrameLog = true, .satTime = OrbitSatTime,
     .chartLabels = LabelSource::SatTime, .chartWritesSettings = false},
};
// clang-format on

}  // namespace

// Mirrors values above 180 about 180 instead of wrapping them: 200 gives 160 and 359 gives 1. 180
// and anything below, negatives included, pass through unchanged. Named only by the Longitude row,
// slot 42.
double FoldLongitude(double longitude) {
    return longitude > 180 ? 360 - longitude : longitude;
}

// MakeKindSet takes kKinds itself as a template argument, in its order: ADCS, then orbit. Only the
// orbit kind sets writesFrameLog, satTime, chartLabels and chartWritesSettings; the ADCS kind
// leaves them at FrameKind's defaults.
KindSet FrameKinds() {
    return MakeKindSet<kKinds>();
}
// Index 0 ties this to the order of kKinds; reordering the array would swap what this and
// OrbitFrame return.
const FrameKind& AdcsFrame() {
    return kKinds[0];
}
// Index 1 is the orbit kind, the only one with a satTime reader, OrbitSatTime.
const FrameKind& OrbitFrame() {
    return kKinds[1];
}

}  // namespace orvanta::adcs
