// The equaliser's three bands measured from the chain's impulse response.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "audio/effects/effect_chain.h"
#include "audio/effects/signal.h"

namespace tarvio {
namespace {

using namespace test;

// Impulse response of a chain with only the equaliser on, bands set as given.
std::vector<float> eq_response(double low_db, double mid_db, double high_db) {
    // Both channels get the same impulse, so only the left channel's 16384 samples are kept.
    // response_db sums exactly these samples.
    EffectChain chain(kRate);
    chain.enabled = true;
    chain.enable_effect("eq", true);
    chain.set_eq_param("low", {{"gain_db", low_db}});
    chain.set_eq_param("mid", {{"gain_db", mid_db}});
    chain.set_eq_param("high", {{"gain_db", high_db}});
    return run(chain, both(impulse(16384))).left;
}

// Semitone steps of 2^(1/12) from 20 Hz to 20 kHz give about 120 test frequencies.
TEST(Equaliser, FlatWithinAHundredthOfADbAtZeroGain) {
    const auto ir = eq_response(0, 0, 0);
    for (double hz = 20.0; hz <= 20000.0; hz *= std::pow(2.0, 1.0 / 12.0))
        EXPECT_NEAR(response_db(ir, hz), 0.0, 0.01) << hz << " Hz";
}

// Each case moves one band by ±12 dB and reads one frequency. The low shelf reaches 12 dB at 30 Hz
// and about 6 dB at 200 Hz. The mid band reaches 12 dB at 1 kHz within 0.05 dB. The high shelf
// reaches 12 dB at 18 kHz.
TEST(Equaliser, BandsLiftAndCutWhereTheyShould) {
    struct Case {
        std::string band;
        double gain_db;
        double hz;
        double expect_db;
        double tolerance_db;
    };
    const Case cases[] = {
        {"low", 12, 30, 12, 0.5},  {"low", 12, 3000, 0, 1.0},      {"low", -12, 30, -12, 0.5},
        {"low", 12, 200, 6, 0.5},  {"mid", 12, 1000, 12, 0.05},    {"mid", -12, 1000, -12, 0.05},
        {"mid", 12, 50, 0, 0.5},   {"mid", 12, 15000, 0, 0.5},     {"high", 12, 18000, 12, 0.5},
        {"high", 12, 300, 0, 1.0}, {"high", -12, 18000, -12, 0.5},
    };
    for (const auto& c : cases) {
        const auto ir =
            eq_response(c.band == "low" ? c.gain_db : 0, c.band == "mid" ? c.gain_db : 0,
                        c.band == "high" ? c.gain_db : 0);
        EXPECT_NEAR(response_db(ir, c.hz), c.expect_db, c.tolerance_db)
            << c.band << " " << c.gain_db << " dB at " << c.hz << " Hz";
    }
}

TEST(Equaliser, PeakingBandIsCentredOnOneKilohertz) {
    for (double gain_db : {12.0, -12.0, 6.0}) {
        const auto ir = eq_response(0, gain_db, 0);
        double best_hz = 0.0;
        double best = -1e9;
        // Scans in 1/192-octave steps, flipping the sign for cuts so the deepest dip wins. The
        // winner must lie within 1/48 octave, four steps, of 1 kHz: about 985.7 to 1014.6 Hz.
        for (double hz = 250.0; hz <= 4000.0; hz *= std::pow(2.0, 1.0 / 192.0)) {
            const double lift = (gain_db > 0 ? 1 : -1) * response_db(ir, hz);
            if (lift > best) {
                best = lift;
                best_hz = hz;
            }
        }
        EXPECT_NEAR(std::log2(best_hz / 1000.0), 0.0, 1.0 / 48.0) << gain_db << " dB";
    }
}

}  // namespace
}  // namespace tarvio
