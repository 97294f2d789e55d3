/*
 * Simulates a satellite pass to produce sample telemetry frames. One seeded Random drives all
 * noise and events. Orbit derives position, ground track and sunlight from elapsed_, using a
 * near-circular orbit whose node drifts; the spin angle, also from elapsed_, gives the attitude
 * quaternion and the body-frame vectors. Each table-based frame builder calls Orbit and
 * UpdateState, stamps a header from the one sequence_ counter shared by all kinds, fills slots
 * through the frame table and seals the checksum last. Because the builders draw from random_ and
 * update shared state, the order of calls fixes the output for a seed.
 */
#include "tools/samplegen/pass_simulation.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <numbers>

#include "core/frame_table.h"
#include "core/receive_time.h"
#include "profiles/adcs/adcs_frame_table.h"
#include "profiles/beacon/beacon_frame_table.h"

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
constexpr double kRaanAtStart = 200.0 * kDeg;
constexpr double kLatitudeArgumentAtStart = 35.0 * kDeg;
constexpr double kLongitudeAtStart = 12.0 * kDeg;  // the ground track starts over Europe

// n = sqrt(mu / a³): about 1.1056e-3 rad/s for this axis, which is an orbit period of about 5683
// s.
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

// For example, 190 gives -170, -190 gives 170, and 180 gives -180, because the range excludes 180.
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
    // The ecliptic direction is tilted by eps about x; the result has unit length.
    return {std::cos(lambda), std::sin(lambda) * std::cos(eps), std::sin(lambda) * std::sin(eps)};
}

long Round(double v) {
    return std::lround(v);
}

void PutU16(std::vector<std::uint8_t>& f, std::size_t at, double raw) {
    // Rounds, clamps to 0..65535 and stores the low byte first: 70000 stores 65535 and -3 stores
    // 0.
    const auto u = static_cast<std::uint16_t>(std::clamp<long>(Round(raw), 0, 65535));
    f[at] = static_cast<std::uint8_t>(u & 0xFFU);
    f[at + 1] = static_cast<std::uint8_t>(u >> 8U);
}

void PutU32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        f[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// A frame of `kind`: zeros, with its signature.
std::vector<std::uint8_t> NewFrame(const FrameKind& kind) {
    // Bytes 0 to 3 are left for Header.
    std::vector<std::uint8_t> f(static_cast<std::size_t>(kind.length), 0);
    f[4] = kind.signature[0];
    f[5] = kind.signature[1];
    return f;
}

// The value of `slot` in the frame, written through the kind's table.
void Put(std::vector<std::uint8_t>& f, const FrameKind& kind, int slot, double value) {
    const FieldRow* row = FindRow(kind, slot);
    assert(row != nullptr);
    EncodeField(*row, value, f);
}

// CRC-16/CCITT of the frame's bytes before the last two, stored little-endian at the end.
void Seal(std::vector<std::uint8_t>& f) {
    std::uint16_t crc = 0xFFFF;
    // Each byte enters the high half of the register and is shifted out bit by bit, most
    // significant first. The last two bytes are excluded because they receive the result, so Seal
    // must run after every other byte is written.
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
    // Advances x by a fixed step and mixes the result. The constructor calls it four times to fill
    // the state from one seed.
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
    // The output is taken from s_[1] before the state words are mixed.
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
    // The top 53 bits, scaled by 2^-53, give a value in [0, 1) whose every step is representable
    // in a double.
    return static_cast<double>(Next() >> 11U) * 0x1.0p-53;
}

double Random::Gauss(double sigma) {
    // 1 - Uniform() lies in (0, 1], so the logarithm never sees zero. This is the Box-Muller
    // transform, using its cosine branch.
    const double u1 = 1.0 - Uniform();
    const double u2 = Uniform();
    return sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

int Random::Int(int low, int high) {
    return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1));
}

std::int64_t EpochSeconds(int year, int month, int day, int hour, int minute, int second) {
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // Days since the epoch times 86400, plus the time of day: 01:02:03 adds 3723 s.
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

CivilTime CivilFromEpoch(double epochSeconds) {
    // Milliseconds are floored, and a negative remainder moves back one day. For example, -0.5 s
    // gives millis -500, then days -1 and rest 86399500, which is 23:59:59.500 of the day before.
    const auto millis = static_cast<std::int64_t>(std::floor(epochSeconds * 1000.0));
    std::int64_t days = millis / 86400000;
    std::int64_t rest = millis % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    const CivilDate date = CivilFromDays(days);
    return {static_cast<int>(date.year),
            date.month,
            date.day,
            static_cast<int>(rest / 3600000),
            static_cast<int>(rest / 60000 % 60),
            static_cast<int>(rest / 1000 % 60),
            static_cast<int>(rest % 1000)};
}

PassSimulation::PassSimulation(std::uint64_t seed, std::int64_t startEpochSeconds)
    : random_(seed), startEpoch_(static_cast<double>(startEpochSeconds)) {
    // The draws are made in a fixed order from random_, so a seed always gives the same spin axis,
    // rate, phase and starting sequence number.
    spinAxis_ = {random_.Uniform(-1, 1), random_.Uniform(-1, 1), random_.Uniform(0.4, 1)};
    spinAxis_ = Scale(spinAxis_, 1.0 / Norm(spinAxis_));
    spinRate_ = random_.Uniform(0.5, 1.2);
    spinPhase_ = random_.Uniform(0, 360);
    sequence_ = static_cast<std::uint16_t>(random_.Int(0, 4000));
}

void PassSimulation::NextPass(double passSeconds) {
    const double period = 2.0 * kPi / MeanMotion();
    // With the period near 5683 s and a 600 s pass, the gap to the next pass lies between about
    // 4913 s and 5254 s. The 600 s floor keeps the gap positive for long passes.
    Advance(std::max(600.0, period * random_.Uniform(0.97, 1.03) - passSeconds));
    progress_ = 0;
}

PassSimulation::OrbitState PassSimulation::Orbit() const {
    const double n = MeanMotion();
    // The argument of latitude u grows at the mean motion, and the node drifts at kRaanRate.
    const double u = kLatitudeArgumentAtStart + n * elapsed_;
    const double raan = kRaanAtStart + kRaanRate * elapsed_;
    const double cu = std::cos(u), su = std::sin(u);
    const double cr = std::cos(raan), sr = std::sin(raan);
    const double ci = std::cos(kInclination), si = std::sin(kInclination);
    // The radius is smallest at u = 90 degrees, where cos(u - 90°) is 1; OrbitFrame reports 90 as
    // the argument of perigee to match.
    const double r = kSemiMajorAxis * (1.0 - kEccentricity * std::cos(u - 90.0 * kDeg));
    OrbitState o;
    // The position is the in-plane vector rotated by the inclination and the node. The velocity
    // has the circular speed sqrt(mu / r) and lies in the plane at right angles to the position.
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
    // Geocentric latitude from z. At elapsed_ 0 the longitude is the right ascension less gmst0,
    // which is kLongitudeAtStart, 12 degrees.
    o.latitude = std::asin(o.position.z / r) / kDeg;
    o.longitude = WrapDegrees((std::atan2(o.position.y, o.position.x) - gmst) / kDeg);
    const double sinLat = std::sin(o.latitude * kDeg);
    // The ground radius shrinks from the equatorial radius at latitude 0 to about 6356.75 km at
    // the poles.
    o.altitude = r - kEarthRadius * (1.0 - kFlattening * sinLat * sinLat);
    o.raan = raan;
    o.argumentOfLatitude = u;
    const double along = Dot(o.position, SunDirection());
    // On the Sun's side the satellite is lit. Behind the Earth it is in shadow only within one
    // Earth radius of the Earth–Sun line, which models a cylindrical shadow.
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
    // Each call draws three fresh values, so the two calls in AdcsFrame report slightly different
    // rates.
    return {spinAxis_.x * spinRate_ + random_.Gauss(0.03),
            spinAxis_.y * spinRate_ + random_.Gauss(0.03),
            spinAxis_.z * spinRate_ + random_.Gauss(0.03)};
}

double PassSimulation::SnrDb() const {
    // 5 dB at the ends of a pass (progress 0 and 1) and 16 dB at its middle.
    return 5.0 + 11.0 * std::sin(kPi * progress_);
}

void PassSimulation::UpdateState(const OrbitState& orbit) {
    // Time since the last update, never negative, so a second call at the same elapsed_ changes
    // nothing.
    const double dt = std::max(0.0, elapsed_ - lastUpdate_);
    lastUpdate_ = elapsed_;
    // A first-order lag with a 1500 s time constant. In 10 s the structure moves about 0.66% of
    // the way to its target of 24 or 2, and the battery moves half as fast.
    const double k = 1.0 - std::exp(-dt / 1500.0);
    structureTemp_ += ((orbit.sunlit ? 24.0 : 2.0) - structureTemp_) * k;
    batteryTemp_ += ((orbit.sunlit ? 19.0 : 9.0) - batteryTemp_) * k * 0.5;
    // The voltage changes linearly, rising 35 mV per 100 s in sunlight, and stays within
    // 3690..4150 mV.
    batteryMilliVolts_ += (orbit.sunlit ? 0.35 : -0.25) * dt;
    batteryMilliVolts_ = std::clamp(batteryMilliVolts_, 3690.0, 4150.0);
}

// The camera is powered for the middle of the pass, takes its picture and then has image
// data; "open telecommand" lights for a while after every telecommand received.
std::uint8_t PassSimulation::PayloadMode() {
    // Bit 0x01 is always set. At progress 0.5, with no recent telecommand, the mode is 0x71.
    std::uint8_t mode = 0x01;
    if (random_.Chance(0.05)) {
        ++telecommands_;
        lastTelecommand_ = elapsed_;
    }
    // Bit 0x80 stays set for 25 s of elapsed time after the last counted telecommand.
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
    // One sequence counter serves every frame kind and wraps after 65535 as a uint16.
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
    // A 16-bit year takes two little-endian bytes, making the clock seven bytes in all. Otherwise
    // the year since 2000 takes one byte and the clock six. Milliseconds are dropped.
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
    // Orbit and UpdateState run first, so the temperatures and battery values belong to the
    // current time before any slot is written.
    const OrbitState orbit = Orbit();
    UpdateState(orbit);
    const FrameKind& kind = beacon::BeaconFrame();
    std::vector<std::uint8_t> f = NewFrame(kind);
    Header(f, 0x10);
    const auto put = [&](int slot, double value) { Put(f, kind, slot, value); };
    // PayloadMode can count a telecommand, so it runs once per frame, and its camera bit also sets
    // the currents below.
    const std::uint8_t mode = PayloadMode();
    const bool camera = (mode & 0x10U) != 0;
    put(0, mode);
    put(1, 0x02);                                          // TX mode
    put(2, 410.0 + random_.Gauss(12));                     // TX current, mA
    put(3, 24.0 + 13.0 * progress_ + random_.Gauss(0.4));  // PA temperature, C
    put(4, 33);                                            // transceiver id
    put(5, telecommands_);
    put(6, -(121.0 - 24.0 * std::sin(kPi * progress_) + random_.Gauss(1.5)));  // RSSI
    put(7, batteryMilliVolts_);
    // 380 in sunlight and -240 in eclipse, lowered by 120 while camera bit 0x10 is set.
    const double batteryCurrent = (orbit.sunlit ? 380.0 : -240.0) - (camera ? 120.0 : 0.0);
    put(8, batteryCurrent + random_.Gauss(15));
    put(9, 120.0 + (camera ? 140.0 : 0.0) + random_.Gauss(6));
    put(10, 235.0 + random_.Gauss(6));
    put(11, structureTemp_ + random_.Gauss(0.2));
    put(12, batteryTemp_ + random_.Gauss(0.1));
    const auto q = Quaternion();
    for (int i = 0; i < 3; ++i) {
        put(13 + i, q[static_cast<std::size_t>(i)]);
    }
    const Vec3 rates = BodyRates();
    put(16, rates.x);
    put(17, rates.y);
    put(18, rates.z);
    put(19, 3);  // ADCS mode: detumbled
    put(20, orbit.longitude);
    put(21, orbit.latitude);
    put(22, orbit.altitude);
    put(23, 1);                                  // GPS powered
    put(24, batteryMilliVolts_ < 3750 ? 1 : 0);  // low battery
    SatelliteClock(f, 53, true);
    // inmsSequence_ counts the frames sent while progress lies between 0.25 and 0.75.
    const bool science = progress_ > 0.25 && progress_ < 0.75;
    if (science) {
        ++inmsSequence_;
    }
    put(31, science ? 1 : 0);
    put(32, science ? 1 : 0);
    put(33, 3);
    put(34, inmsSequence_);
    put(35, progress_ >= 0.75 ? 1 : 0);
    put(36, inmsSequence_ > 0 ? 1 : 0);
    put(37, 1);
    Seal(f);
    return f;
}

std::vector<std::uint8_t> PassSimulation::AdcsFrame() {
    const OrbitState orbit = Orbit();
    UpdateState(orbit);
    const FrameKind& kind = adcs::AdcsFrame();
    std::vector<std::uint8_t> f = NewFrame(kind);
    Header(f, 0x20);
    const auto put = [&](int slot, double value) { Put(f, kind, slot, value); };
    // Earth's field as an axial dipole, seen in the body frame.
    const double r = Norm(orbit.position);
    // Computes the dipole field B = scale (3 (m·r̂) r̂ - m), with m pointing to -z. At r = 6883.1
    // km, scale is about 14322 nT, which gives (0, 0, 14322) over the equator and twice that
    // magnitude over the poles, before the rotation into the body frame.
    const Vec3 rHat = Scale(orbit.position, 1.0 / r);
    const Vec3 m{0, 0, -1};
    const double scale = kDipole * std::pow(kEarthRadius / r, 3);
    const Vec3 field = ToBody(Scale(Add(Scale(rHat, 3.0 * Dot(m, rHat)), Scale(m, -1)), scale));
    // Magnetometers saturate at 32000 nT.
    const auto putField = [&](int slot, Vec3 bias, double noise) {
        put(slot, std::clamp(field.x + bias.x + random_.Gauss(noise), -32000.0, 32000.0));
        put(slot + 1, std::clamp(field.y + bias.y + random_.Gauss(noise), -32000.0, 32000.0));
        put(slot + 2, std::clamp(field.z + bias.z + random_.Gauss(noise), -32000.0, 32000.0));
    };
    // The three magnetometer readings, at slots 0, 3 and 14, each add their own bias and noise to
    // the same field.
    putField(0, {120, -80, 40}, 60);
    putField(3, {-60, 30, 150}, 45);
    const Vec3 rates = BodyRates();
    put(6, rates.x);
    put(7, rates.y);
    put(8, rates.z);
    put(9, structureTemp_ + 4.0 + random_.Gauss(0.3));
    const Vec3 rates2 = BodyRates();
    put(10, rates2.x);
    put(11, rates2.y);
    put(12, rates2.z);
    put(13, structureTemp_ + 6.0 + random_.Gauss(0.3));
    putField(14, {20, 20, -40}, 30);
    // Sun sensors: the fine sensor looks along +Z, the coarse ones along five faces.
    const Vec3 sun = orbit.sunlit ? ToBody(SunDirection()) : Vec3{};
    // In eclipse sun is zero, so the fine-sensor slots stay zero and the coarse sensors read only
    // noise.
    if (sun.z > 0.3) {
        put(17, sun.x);
        put(18, sun.y);
        put(19, sun.z);
    }
    const double faces[5] = {-sun.x, sun.y, -sun.y, sun.z, -sun.z};
    for (int i = 0; i < 5; ++i) {
        const double light =
            std::max(0.0, faces[static_cast<std::size_t>(i)]) * 1000.0 + std::abs(random_.Gauss(4));
        put(20 + i, std::min(light, 1023.0));
    }
    put(25, 0x05);  // magnetometer mix selector, the low byte under the mode flags 1
    put(26, 0x02 * 4096 + 0x1C * 16 + (orbit.sunlit ? 0x03 : 0x01));  // detumbling off
    put(27, 0x01 * 4096 + (orbit.sunlit ? 0x21 : 0x20) * 16 + 0x07);
    put(28, 2400 + 350 * std::sin(elapsed_ / 400.0) + random_.Gauss(8));  // rpm
    // Adds 40 per frame and wraps in 16 bits: 65520 becomes 24.
    interruptCount_ = static_cast<std::uint16_t>(interruptCount_ + 40);
    put(29, interruptCount_);
    const auto q = Quaternion();
    for (int i = 0; i < 3; ++i) {
        put(30 + i, q[static_cast<std::size_t>(i)] + random_.Gauss(0.002));
        put(33 + i, q[static_cast<std::size_t>(i)] + random_.Gauss(0.01));
    }
    for (int i = 0; i < 5; ++i) {
        const double panel =
            structureTemp_ + 14.0 * std::max(0.0, faces[static_cast<std::size_t>(i)]);
        put(36 + i, panel + random_.Gauss(0.3));
    }
    put(41, orbit.latitude);
    put(42, orbit.longitude);
    put(43, orbit.altitude);
    put(44, structureTemp_ + 9.0 * std::max(0.0, sun.z) + random_.Gauss(0.2));
    Seal(f);
    return f;
}

std::vector<std::uint8_t> PassSimulation::OrbitFrame() {
    const OrbitState orbit = Orbit();
    UpdateState(orbit);
    const FrameKind& kind = adcs::OrbitFrame();
    std::vector<std::uint8_t> f = NewFrame(kind);
    // Orbit frames share kind 0x20 with ADCS frames and take the clock at byte 6, with a one-byte
    // year.
    Header(f, 0x20);
    const auto put = [&](int slot, double value) { Put(f, kind, slot, value); };
    SatelliteClock(f, 6, false);
    put(103, orbit.position.x);
    put(104, orbit.position.y);
    put(105, orbit.position.z);
    put(106, orbit.velocity.x);
    put(107, orbit.velocity.y);
    put(108, orbit.velocity.z);
    put(109, kSemiMajorAxis + random_.Gauss(0.05));
    put(110, kEccentricity + random_.Gauss(0.00002));
    put(111, kInclination / kDeg);
    put(112, std::fmod(orbit.raan / kDeg, 360.0));
    put(113, 90.0);
    // The argument of latitude less the argument of perigee 90, kept in [0, 360): u = 35 degrees
    // gives 305.
    put(114, std::fmod(orbit.argumentOfLatitude / kDeg - 90.0 + 360.0, 360.0));
    Seal(f);
    return f;
}

std::vector<std::uint8_t> PassSimulation::OtherFrame() {
    // A fixed 24-byte frame built by hand, not from a table: the header, its own two signature
    // bytes, the telecommand count at bytes 6 to 9, and the checksum. It calls neither Orbit nor
    // UpdateState.
    std::vector<std::uint8_t> f(24, 0);
    Header(f, 0x30);
    f[4] = 0x1A;
    f[5] = 0xB0;
    PutU32(f, 6, telecommands_);
    Seal(f);
    return f;
}

}  // namespace orvanta::samplegen
