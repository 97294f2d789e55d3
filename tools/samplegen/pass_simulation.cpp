#include "tools/samplegen/pass_simulation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace orvanta::samplegen {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
constexpr double kMu = 398600.4418;        // km^3/s^2
constexpr double kEarthRadius = 6378.137;  // km
constexpr double kFlattening = 1.0 / 298.257;
constexpr double kSemiMajorAxis = 6883.1;  // km, about 505 km up
constexpr double kEccentricity = 0.0011;
constexpr double kInclination = 97.45 * kDeg;
constexpr double kEarthRate = 7.2921159e-5;  // rad/s
constexpr double kRaanRate = 1.99106e-7;     // rad/s, sun-synchronous drift
constexpr double kDipole = 18000.0;          // nT at the equator on the ground, within sensor range
constexpr double kGyroScale = 32768.0 / 57.2958;
constexpr double kRaanAtStart = 200.0 * kDeg;
constexpr double kLatitudeArgumentAtStart = 35.0 * kDeg;
constexpr double kLongitudeAtStart = 12.0 * kDeg;  // the ground track starts over Europe

double MeanMotion() {
    return std::sqrt(kMu / (kSemiMajorAxis * kSemiMajorAxis * kSemiMajorAxis));
}

Vec3 Add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 Scale(Vec3 a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double Norm(Vec3 a) {
    return std::sqrt(Dot(a, a));
}
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double WrapDegrees(double deg) {  // to [-180, 180)
    deg = std::fmod(deg + 180.0, 360.0);
    if (deg < 0) {
        deg += 360.0;
    }
    return deg - 180.0;
}

// The sun near ecliptic longitude 124 degrees (late July), in the inertial frame.
Vec3 SunDirection() {
    const double lambda = 124.0 * kDeg, eps = 23.44 * kDeg;
    return {std::cos(lambda), std::sin(lambda) * std::cos(eps), std::sin(lambda) * std::sin(eps)};
}

long Round(double v) {
    return std::lround(v);
}

void PutS16(std::vector<std::uint8_t>& f, std::size_t at, double raw) {
    const auto v = static_cast<std::int16_t>(std::clamp<long>(Round(raw), -32768, 32767));
    const auto u = static_cast<std::uint16_t>(v);
    f[at] = static_cast<std::uint8_t>(u & 0xFFU);
    f[at + 1] = static_cast<std::uint8_t>(u >> 8U);
}

void PutU16(std::vector<std::uint8_t>& f, std::size_t at, double raw) {
    const auto u = static_cast<std::uint16_t>(std::clamp<long>(Round(raw), 0, 65535));
    f[at] = static_cast<std::uint8_t>(u & 0xFFU);
    f[at + 1] = static_cast<std::uint8_t>(u >> 8U);
}

void PutU32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

void PutFloat(std::vector<std::uint8_t>& f, std::size_t at, double value) {
    PutU32(f, at, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
}

void PutByte(std::vector<std::uint8_t>& f, std::size_t at, double value) {
    f[at] = static_cast<std::uint8_t>(std::clamp<long>(Round(value), 0, 255));
}

// CRC-16/CCITT of the frame's bytes before the last two, stored little-endian at the end.
void Seal(std::vector<std::uint8_t>& f) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i + 2 < f.size(); ++i) {
        crc ^= static_cast<std::uint16_t>(f[i] << 8U);
        for (int b = 0; b < 8; ++b) {
            crc = (crc & 0x8000U) != 0 ? static_cast<std::uint16_t>((crc << 1U) ^ 0x1021U)
                                       : static_cast<std::uint16_t>(crc << 1U);
        }
    }
    f[f.size() - 2] = static_cast<std::uint8_t>(crc & 0xFFU);
    f[f.size() - 1] = static_cast<std::uint8_t>(crc >> 8U);
}

std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
}

}  // namespace

Random::Random(std::uint64_t seed) {
    for (std::uint64_t& word : s_) {
        word = SplitMix(seed);
    }
}

std::uint64_t Random::Next() {
    const std::uint64_t result = std::rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17U;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = std::rotl(s_[3], 45);
    return result;
}

double Random::Uniform() {
    return static_cast<double>(Next() >> 11U) * 0x1.0p-53;
}

double Random::Gauss(double sigma) {
    const double u1 = 1.0 - Uniform();
    const double u2 = Uniform();
    return sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

int Random::Int(int low, int high) {
    return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1));
}

std::int64_t EpochSeconds(int year, int month, int day, int hour, int minute, int second) {
    // Days from civil (proleptic Gregorian).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

CivilTime CivilFromEpoch(double epochSeconds) {
    const auto millis = static_cast<std::int64_t>(std::floor(epochSeconds * 1000.0));
    std::int64_t days = millis / 86400000;
    std::int64_t rest = millis % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const auto year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year,
            month,
            day,
            static_cast<int>(rest / 3600000),
            static_cast<int>(rest / 60000 % 60),
            static_cast<int>(rest / 1000 % 60),
            static_cast<int>(rest % 1000)};
}

PassSimulation::PassSimulation(std::uint64_t seed, std::int64_t startEpochSeconds)
    : random_(seed), startEpoch_(static_cast<double>(startEpochSeconds)) {
    spinAxis_ = {random_.Uniform(-1, 1), random_.Uniform(-1, 1), random_.Uniform(0.4, 1)};
    spinAxis_ = Scale(spinAxis_, 1.0 / Norm(spinAxis_));
    spinRate_ = random_.Uniform(0.5, 1.2);
    spinPhase_ = random_.Uniform(0, 360);
    sequence_ = static_cast<std::uint16_t>(random_.Int(0, 4000));
}

void PassSimulation::NextPass(double passSeconds) {
    const double period = 2.0 * kPi / MeanMotion();
    Advance(std::max(600.0, period * random_.Uniform(0.97, 1.03) - passSeconds));
    progress_ = 0;
}

PassSimulation::OrbitState PassSimulation::Orbit() const {
    const double n = MeanMotion();
    const double u = kLatitudeArgumentAtStart + n * elapsed_;
    const double raan = kRaanAtStart + kRaanRate * elapsed_;
    const double cu = std::cos(u), su = std::sin(u);
    const double cr = std::cos(raan), sr = std::sin(raan);
    const double ci = std::cos(kInclination), si = std::sin(kInclination);
    const double r = kSemiMajorAxis * (1.0 - kEccentricity * std::cos(u - 90.0 * kDeg));
    OrbitState o;
    o.position = {r * (cr * cu - sr * su * ci), r * (sr * cu + cr * su * ci), r * su * si};
    const double v = std::sqrt(kMu / r);
    o.velocity = {v * (-cr * su - sr * cu * ci), v * (-sr * su + cr * cu * ci), v * cu * si};
    // Greenwich sidereal angle at the start, chosen so that the track starts at
    // kLongitudeAtStart: the right ascension of the first position less that longitude.
    const double c0 = std::cos(kLatitudeArgumentAtStart), s0 = std::sin(kLatitudeArgumentAtStart);
    const double cr0 = std::cos(kRaanAtStart), sr0 = std::sin(kRaanAtStart);
    const double gmst0 =
        std::atan2(sr0 * c0 + cr0 * s0 * ci, cr0 * c0 - sr0 * s0 * ci) - kLongitudeAtStart;
    const double gmst = gmst0 + kEarthRate * elapsed_;
    o.latitude = std::asin(o.position.z / r) / kDeg;
    o.longitude = WrapDegrees((std::atan2(o.position.y, o.position.x) - gmst) / kDeg);
    const double sinLat = std::sin(o.latitude * kDeg);
    o.altitude = r - kEarthRadius * (1.0 - kFlattening * sinLat * sinLat);
    o.raan = raan;
    o.argumentOfLatitude = u;
    const double along = Dot(o.position, SunDirection());
    o.sunlit = along > 0 || std::sqrt(r * r - along * along) > kEarthRadius;
    return o;
}

std::array<double, 3> PassSimulation::Quaternion() const {
    const double angle = (spinPhase_ + spinRate_ * elapsed_) * kDeg;
    // The scalar part is kept positive, so the vector part flips sign with it.
    const double s = std::cos(angle / 2) < 0 ? -std::sin(angle / 2) : std::sin(angle / 2);
    return {spinAxis_.x * s, spinAxis_.y * s, spinAxis_.z * s};
}

Vec3 PassSimulation::ToBody(const Vec3& v) const {
    const double angle = (spinPhase_ + spinRate_ * elapsed_) * kDeg;
    // The conjugate rotation takes inertial vectors into the body frame.
    const Vec3 axis = Scale(spinAxis_, -std::sin(angle / 2));
    const double w = std::cos(angle / 2);
    const Vec3 t = Scale(Cross(axis, v), 2.0);
    return Add(Add(v, Scale(t, w)), Cross(axis, t));
}

Vec3 PassSimulation::BodyRates() {
    return {spinAxis_.x * spinRate_ + random_.Gauss(0.03),
            spinAxis_.y * spinRate_ + random_.Gauss(0.03),
            spinAxis_.z * spinRate_ + random_.Gauss(0.03)};
}

double PassSimulation::SnrDb() const {
    return 5.0 + 11.0 * std::sin(kPi * progress_);
}

void PassSimulation::UpdateState(const OrbitState& orbit) {
    const double dt = std::max(0.0, elapsed_ - lastUpdate_);
    lastUpdate_ = elapsed_;
    const double k = 1.0 - std::exp(-dt / 1500.0);
    structureTemp_ += ((orbit.sunlit ? 24.0 : 2.0) - structureTemp_) * k;
    batteryTemp_ += ((orbit.sunlit ? 19.0 : 9.0) - batteryTemp_) * k * 0.5;
    batteryMilliVolts_ += (orbit.sunlit ? 0.35 : -0.25) * dt;
    batteryMilliVolts_ = std::clamp(batteryMilliVolts_, 3690.0, 4150.0);
}

// The camera is powered for the middle of the pass, takes its picture and then has image
// data; "open telecommand" lights for a while after every telecommand received.
std::uint8_t PassSimulation::PayloadMode() {
    std::uint8_t mode = 0x01;
    if (random_.Chance(0.05)) {
        ++telecommands_;
        lastTelecommand_ = elapsed_;
    }
    if (elapsed_ - lastTelecommand_ < 25.0) {
        mode |= 0x80;
    }
    if (progress_ > 0.3 && progress_ < 0.55) {
        mode |= 0x40;
    }
    if (progress_ > 0.45 && progress_ < 0.85) {
        mode |= 0x20;
    }
    if (progress_ > 0.2 && progress_ < 0.85) {
        mode |= 0x10;
    }
    return mode;
}

void PassSimulation::Header(std::vector<std::uint8_t>& frame, std::uint8_t kind) {
    frame[0] = 0x01;
    frame[1] = kind;
    frame[2] = static_cast<std::uint8_t>(sequence_ & 0xFFU);
    frame[3] = static_cast<std::uint8_t>(sequence_ >> 8U);
    ++sequence_;
}

void PassSimulation::SatelliteClock(std::vector<std::uint8_t>& frame, int at, bool yearAsU16) {
    // The on-board clock runs a little behind the ground station.
    const CivilTime c = CivilFromEpoch(Now() - 1.7);
    auto pos = static_cast<std::size_t>(at);
    if (yearAsU16) {
        PutU16(frame, pos, c.year);
        pos += 2;
    } else {
        frame[pos++] = static_cast<std::uint8_t>(c.year - 2000);
    }
    for (int part : {c.month, c.day, c.hour, c.minute, c.second}) {
        frame[pos++] = static_cast<std::uint8_t>(part);
    }
}

std::vector<std::uint8_t> PassSimulation::BeaconFrame() {
    const OrbitState orbit = Orbit();
    UpdateState(orbit);
    std::vector<std::uint8_t> f(80, 0);
    Header(f, 0x10);
    f[4] = 0xAA;
    f[5] = 0xA1;
    const std::uint8_t mode = PayloadMode();
    const bool camera = (mode & 0x10U) != 0;
    f[6] = mode;
    f[7] = 0x02;                                                  // TX mode
    PutByte(f, 8, (410.0 + random_.Gauss(12)) * 2.5 / 16);        // TX current, mA
    PutByte(f, 9, 24.0 + 13.0 * progress_ + random_.Gauss(0.4));  // PA temperature, C
    f[10] = 33;                                                   // transceiver id
    PutU32(f, 11, telecommands_);
    PutByte(f, 15, 121.0 - 24.0 * std::sin(kPi * progress_) + random_.Gauss(1.5));  // -RSSI
    PutByte(f, 16, batteryMilliVolts_ / 20.0);
    const double batteryCurrent = (orbit.sunlit ? 380.0 : -240.0) - (camera ? 120.0 : 0.0);
    f[17] = static_cast<std::uint8_t>(static_cast<std::int8_t>(
        std::clamp<long>(Round((batteryCurrent + random_.Gauss(15)) / 25.0), -128, 127)));
    PutByte(f, 18, (120.0 + (camera ? 140.0 : 0.0) + random_.Gauss(6)) / 10.0);
    PutByte(f, 19, (235.0 + random_.Gauss(6)) / 10.0);
    PutS16(f, 20, (structureTemp_ + random_.Gauss(0.2)) * 16);
    PutS16(f, 22, (batteryTemp_ + random_.Gauss(0.1)) * 16);
    const auto q = Quaternion();
    for (std::size_t i = 0; i < 3; ++i) {
        PutS16(f, 26 + 2 * i, q[i] * 16384);
    }
    const Vec3 rates = BodyRates();
    PutS16(f, 32, rates.x * kGyroScale);
    PutS16(f, 34, rates.y * kGyroScale);
    PutS16(f, 36, rates.z * kGyroScale);
    PutS16(f, 38, 3);  // ADCS mode: detumbled
    PutS16(f, 40, orbit.longitude * 180);
    PutS16(f, 42, orbit.latitude * 360);
    PutU16(f, 44, orbit.altitude * 50);
    f[51] = 1;                                  // GPS powered
    f[52] = batteryMilliVolts_ < 3750 ? 1 : 0;  // low battery
    SatelliteClock(f, 53, true);
    const bool science = progress_ > 0.25 && progress_ < 0.75;
    if (science) {
        ++inmsSequence_;
    }
    f[61] = science ? 1 : 0;
    f[62] = science ? 1 : 0;
    f[63] = 3;
    f[64] = inmsSequence_;
    f[65] = progress_ >= 0.75 ? 1 : 0;
    f[66] = inmsSequence_ > 0 ? 1 : 0;
    f[67] = 1;
    Seal(f);
    return f;
}

std::vector<std::uint8_t> PassSimulation::AdcsFrame() {
    const OrbitState orbit = Orbit();
    UpdateState(orbit);
    std::vector<std::uint8_t> f(108, 0);
    Header(f, 0x20);
    f[4] = 0x1A;
    f[5] = 0xA2;
    // Earth's field as an axial dipole, seen in the body frame.
    const double r = Norm(orbit.position);
    const Vec3 rHat = Scale(orbit.position, 1.0 / r);
    const Vec3 m{0, 0, -1};
    const double scale = kDipole * std::pow(kEarthRadius / r, 3);
    const Vec3 field = ToBody(Scale(Add(Scale(rHat, 3.0 * Dot(m, rHat)), Scale(m, -1)), scale));
    const auto putField = [&](std::size_t at, Vec3 bias, double noise) {
        PutS16(f, at, std::clamp((field.x + bias.x + random_.Gauss(noise)) / 4, -8000.0, 8000.0));
        PutS16(f, at + 2,
               std::clamp((field.y + bias.y + random_.Gauss(noise)) / 4, -8000.0, 8000.0));
        PutS16(f, at + 4,
               std::clamp((field.z + bias.z + random_.Gauss(noise)) / 4, -8000.0, 8000.0));
    };
    putField(6, {120, -80, 40}, 60);
    putField(12, {-60, 30, 150}, 45);
    const Vec3 rates = BodyRates();
    PutS16(f, 18, rates.x * kGyroScale);
    PutS16(f, 20, rates.y * kGyroScale);
    PutS16(f, 22, rates.z * kGyroScale);
    PutS16(f, 24, (structureTemp_ + 4.0 + random_.Gauss(0.3)) / 0.0739);
    const Vec3 rates2 = BodyRates();
    PutS16(f, 26, rates2.x * kGyroScale);
    PutS16(f, 28, rates2.y * kGyroScale);
    PutS16(f, 30, rates2.z * kGyroScale);
    PutS16(f, 32, (structureTemp_ + 6.0 + random_.Gauss(0.3)) / 0.0739);
    putField(34, {20, 20, -40}, 30);
    // Sun sensors: the fine sensor looks along +Z, the coarse ones along five faces.
    const Vec3 sun = orbit.sunlit ? ToBody(SunDirection()) : Vec3{};
    if (sun.z > 0.3) {
        PutS16(f, 40, sun.x * 16384);
        PutS16(f, 42, sun.y * 16384);
        PutS16(f, 44, sun.z * 16384);
    }
    const double faces[5] = {-sun.x, sun.y, -sun.y, sun.z, -sun.z};
    for (std::size_t i = 0; i < 5; ++i) {
        const double light = std::max(0.0, faces[i]) * 1000.0 + std::abs(random_.Gauss(4));
        PutS16(f, 46 + 2 * i, std::min(light, 1023.0) * 32);
    }
    f[56] = 0x05;  // magnetometer mix selector
    f[57] = 0x02;  // mode flags 1: detumbling off
    f[58] = 0x1C;
    f[59] = orbit.sunlit ? 0x03 : 0x01;
    f[60] = 0x01;  // mode flags 2
    f[61] = orbit.sunlit ? 0x21 : 0x20;
    f[62] = 0x07;
    PutU16(f, 66, 2400 + 350 * std::sin(elapsed_ / 400.0) + random_.Gauss(8));  // rpm
    interruptCount_ = static_cast<std::uint16_t>(interruptCount_ + 40);
    PutU16(f, 68, interruptCount_);
    const auto q = Quaternion();
    for (std::size_t i = 0; i < 3; ++i) {
        PutS16(f, 70 + 2 * i, (q[i] + random_.Gauss(0.002)) * 16384);
        PutS16(f, 76 + 2 * i, (q[i] + random_.Gauss(0.01)) * 16384);
    }
    for (std::size_t i = 0; i < 5; ++i) {
        const double panel = structureTemp_ + 14.0 * std::max(0.0, faces[i]);
        PutS16(f, 82 + 2 * i, (panel + random_.Gauss(0.3)) / 0.0739);
    }
    PutS16(f, 92, orbit.latitude * 360);
    PutS16(f, 94, orbit.longitude * 180);
    PutU16(f, 96, orbit.altitude * 50);
    PutS16(f, 98, (structureTemp_ + 9.0 * std::max(0.0, sun.z) + random_.Gauss(0.2)) / 0.0739);
    Seal(f);
    return f;
}

std::vector<std::uint8_t> PassSimulation::OrbitFrame() {
    const OrbitState orbit = Orbit();
    UpdateState(orbit);
    std::vector<std::uint8_t> f(116, 0);
    Header(f, 0x20);
    f[4] = 0x1A;
    f[5] = 0xA8;
    SatelliteClock(f, 6, false);
    PutFloat(f, 16, orbit.position.x);
    PutFloat(f, 24, orbit.position.y);
    PutFloat(f, 32, orbit.position.z);
    PutFloat(f, 40, orbit.velocity.x);
    PutFloat(f, 48, orbit.velocity.y);
    PutFloat(f, 52, orbit.velocity.z);
    PutFloat(f, 60, kSemiMajorAxis + random_.Gauss(0.05));
    PutFloat(f, 68, kEccentricity + random_.Gauss(0.00002));
    PutFloat(f, 76, kInclination / kDeg);
    PutFloat(f, 84, std::fmod(orbit.raan / kDeg, 360.0));
    PutFloat(f, 92, 90.0);
    PutFloat(f, 100, std::fmod(orbit.argumentOfLatitude / kDeg - 90.0 + 360.0, 360.0));
    Seal(f);
    return f;
}

std::vector<std::uint8_t> PassSimulation::OtherFrame() {
    std::vector<std::uint8_t> f(24, 0);
    Header(f, 0x30);
    f[4] = 0x1A;
    f[5] = 0xB0;
    PutU32(f, 6, telecommands_);
    Seal(f);
    return f;
}

}  // namespace orvanta::samplegen
