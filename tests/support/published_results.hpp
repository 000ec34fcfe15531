// The published results of the coil arithmetic: one table of designs and every result each
// gives, for the core's own arithmetic and for what the calc command prints of it.
#pragma once

#include <optional>
#include <ostream>

namespace kalvor::test {

// The rows of kPublished fill these by position, so the order of the members is part of the table.
struct Inputs {
  float Length, Turns, Diameter, CapMin, CapMax;
};

struct ResultsCase {
  const char* Reason;
  Inputs In;
  std::optional<float> Inductance;  // entered, as item 6 (selected); none: computed (item 3)
  // Where it is computed, the value fits D * D * N * N / (450 * D + 1000 * L): for the defaults
  // 81000000 / 435000 = 186.20691.
  float ExpectedInductance;
  // The smallest capacitance gives the highest frequency and the largest the lowest. A capacitance
  // of 0 leaves its frequency and the reactance there absent; with CapMax 0 both reactances are
  // absent, even if CapMin is set.
  std::optional<float> MaxFrequency, MinFrequency, ReactanceAtMin, ReactanceAtMax;
  // Length over turns, as in 20 / 15 = 1.3333334.
  float TurnSpacing;
  // Set for spacings below 0.1: 2 / 30 = 0.067 is too small, while 1 / 10 is not.
  bool TooSmall;
  float WireLength;
  // Present from a diameter of 250 up, and absent at 249.5. The diagonal is the side times the
  // square root of 2.
  std::optional<float> LoopSide, LoopDiagonal;
};

// GoogleTest finds this overload by the argument's namespace and names a failing case by its
// reason.
inline void PrintTo(const ResultsCase& c, std::ostream* out) { *out << c.Reason; }

// Two names for one value, so that a row shows whether a result is missing or an input was left to
// the arithmetic.
inline constexpr std::nullopt_t kAbsent = std::nullopt;
inline constexpr std::nullopt_t kComputed = std::nullopt;

// The published results of the coil arithmetic, each the shortest decimal of its single.
inline constexpr ResultsCase kPublished[] = {
    {"defaults", {300, 30, 300, 10, 10}, kComputed, 186.20691f, 3.6882446f, 3.6882446f, 4317.3833f, 4317.3833f, 10,
     false, 28.275919f, 26.580069f, 37.589893f},
    {"small coil", {20, 15, 20, 10, 365}, kComputed, 3.1034484f, 28.56902f, 4.728778f, 92.256836f, 557.3718f,
     1.3333334f, false, 0.9426898f, kAbsent, kAbsent},
    {"tight winding: too small a spacing", {2, 30, 10, 100, 500}, kComputed, 13.846155f, 4.2771354f, 1.912793f,
     166.49544f, 372.29514f, 0.06666667f, true, 0.9424797f, kAbsent, kAbsent},
    {"inductance entered as item 6", {300, 30, 300, 50, 200}, 10.5f, 10.5f, 6.9460506f, 3.4730253f, 229.24634f,
     458.49268f, 10, false, 28.275919f, 26.580069f, 37.589893f},
    {"CapMin 0: no highest frequency, no reactance at it", {300, 30, 300, 0, 10}, kComputed, 186.20691f, kAbsent,
     3.6882446f, 4317.3833f, kAbsent, 10, false, 28.275919f, 26.580069f, 37.589893f},
    {"CapMax 0: no lowest frequency and no reactance at all", {300, 30, 300, 10, 0}, kComputed, 186.20691f,
     3.6882446f, kAbsent, kAbsent, kAbsent, 10, false, 28.275919f, 26.580069f, 37.589893f},
    {"both capacitances 0: no fault", {300, 30, 300, 0, 0}, kComputed, 186.20691f, kAbsent, kAbsent, kAbsent, kAbsent,
     10, false, 28.275919f, 26.580069f, 37.589893f},
    {"large former", {100, 10, 1000, 20, 400}, kComputed, 181.81819f, 2.6392705f, 0.5901589f, 674.5457f, 3016.6604f,
     10, false, 31.416079f, 88.60023f, 125.299644f},
    {"diameter exactly 250 has the loop", {300, 30, 250, 10, 10}, kComputed, 136.36365f, 4.309911f, 4.309911f,
     3694.6394f, 3694.6394f, 10, false, 23.56385f, 22.150057f, 31.324911f},
    {"diameter 249.5 has none", {300, 30, 249.5f, 10, 10}, kComputed, 135.89285f, 4.31737f, 4.31737f, 3688.256f,
     3688.256f, 10, false, 23.51673f, kAbsent, kAbsent},
    {"spacing equal to 0.1 is not too small", {1, 10, 10, 10, 10}, kComputed, 1.818182f, 37.324924f, 37.324924f,
     426.62018f, 426.62018f, 0.1f, false, 0.3141608f, kAbsent, kAbsent},
};

}  // namespace kalvor::test
