// A simulated stretch of Orvanta-1 telemetry: a circular sun-synchronous orbit, a slowly
// tumbling attitude, a power system that charges in sunlight, warming and cooling panels and
// a payload that is switched through its tasks during each pass. Every frame kind the
// decoders know is built from this state, byte for byte as the satellite sends it, through
// the frame tables the decoders read it with.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orvanta::samplegen {

// Deterministic on every platform (xoshiro256**, seeded through splitmix64).
class Random {
  public:
    explicit Random(std::uint64_t seed);
    std::uint64_t Next();
    double Uniform();  // [0, 1)
    double Uniform(double low, double high) { return low + (high - low) * Uniform(); }
    double Gauss(double sigma);
    int Int(int low, int high);  // low .. high inclusive
    bool Chance(double probability) { return Uniform() < probability; }

  private:
    std::array<std::uint64_t, 4> s_{};
};

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

class PassSimulation {
  public:
    PassSimulation(std::uint64_t seed, std::int64_t startEpochSeconds);

    Random& Rng() { return random_; }
    // Seconds since 1970-01-01 00:00:00 (UTC), with the fraction.
    double Now() const { return startEpoch_ + elapsed_; }
    void Advance(double seconds) { elapsed_ += seconds; }
    // Starts the next pass over the station: the clock jumps to roughly one orbit after the
    // start of the pass that lasted passSeconds.
    void NextPass(double passSeconds);
    // Tells the payload schedule how far the current pass has come (0 to 1).
    void SetPassProgress(double progress) { progress_ = progress; }

    std::vector<std::uint8_t> BeaconFrame();
    std::vector<std::uint8_t> AdcsFrame();
    std::vector<std::uint8_t> OrbitFrame();
    // A frame of a kind the decoders do not know (a housekeeping acknowledgement).
    std::vector<std::uint8_t> OtherFrame();

    double SnrDb() const;

  private:
    struct OrbitState {
        Vec3 position;                                     // km, inertial
        Vec3 velocity;                                     // km/s, inertial
        double latitude = 0, longitude = 0, altitude = 0;  // deg, deg, km
        double raan = 0, argumentOfLatitude = 0;           // rad
        bool sunlit = true;
    };
    OrbitState Orbit() const;
    Vec3 ToBody(const Vec3& v) const;
    std::array<double, 3> Quaternion() const;  // vector part, scalar part >= 0
    Vec3 BodyRates();                          // deg/s, with sensor noise
    // Moves battery charge and temperatures on to the present time.
    void UpdateState(const OrbitState& orbit);
    std::uint8_t PayloadMode();
    void Header(std::vector<std::uint8_t>& frame, std::uint8_t kind);
    void SatelliteClock(std::vector<std::uint8_t>& frame, int at, bool yearAsU16);

    Random random_;
    double startEpoch_;
    double elapsed_ = 0;
    double progress_ = 0;
    std::uint16_t sequence_ = 0;
    std::uint32_t telecommands_ = 1200;
    double lastTelecommand_ = -1e9;
    std::uint16_t interruptCount_ = 0;
    std::uint8_t inmsSequence_ = 0;
    double batteryMilliVolts_ = 3980;
    double lastUpdate_ = 0;
    double structureTemp_ = 12;  // C
    double batteryTemp_ = 16;    // C
    Vec3 spinAxis_;
    double spinRate_ = 0;  // deg/s
    double spinPhase_ = 0;
};

// Seconds since 1970-01-01 for a civil date and time (proleptic Gregorian, UTC).
std::int64_t EpochSeconds(int year, int month, int day, int hour, int minute, int second);
struct CivilTime {
    int year, month, day, hour, minute, second, millisecond;
};
CivilTime CivilFromEpoch(double epochSeconds);

}  // namespace orvanta::samplegen
