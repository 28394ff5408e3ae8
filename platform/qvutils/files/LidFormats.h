// EULUMDAT (".ldt") and IES LM-63 (".ies", TILT=NONE, photometric type C) LID files on the
// LID model. Readers expand every symmetry into C planes from 0° up to below 360°; values
// become cd per 1000 lm of the lamp flux, which becomes the model's luminous flux. Damaged
// files raise 0x3300000 with a text that names the line.
//
// Flux: a LID with a luminous flux Φ holds intensities per Basis lm of Φ (Basis 1000, or Φ
// itself for a LID whose values are absolute); a LID without a flux holds candela. A LID of
// this system's own (".qvl", or made in memory) is normalised to Φ, the luminaire's flux as
// measured; its lamp flux is the sum its lamp section states (no less than Φ), else Φ, and its
// light output ratio is the model's operating efficiency (Φ over the lamps' flux, at most
// 100 %), never a coarse integral of its grid. A LID read from an EULUMDAT or IES file holds
// intensities per 1000 lm of its lamps (Φ): its luminaire's flux is what they integrate to.
// The files give the intensities per the lamp flux (EULUMDAT: cd per 1000 lm of it; IES: the
// candela of lamps of that many lumens), so the luminaire's candela are kept whatever the
// lamps. The downward flux fraction is the share of the intensities' flux below the
// horizontal (gamma 0° to 90°, dDownwardFraction); an EULUMDAT file read states it and its
// light output ratio, and a file written from it states them again.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TLvkData.h"

namespace qvutils::lidformat {

// One set of lamps of a luminaire (texts as the file holds them).
struct TLampSet {
  double count = 1;
  std::string type;
  double flux = 0;  // lm, all lamps of the set
  std::string colour, rendering;
  double watts = 0;  // ballast included
};

// What a LID file says about the luminaire beside its intensities. Each reader fills its own
// format's fields verbatim and the other format's from them, so a file read and written again
// keeps every field and a file turned into the other format keeps what both can hold.
struct TLidHeader {
  // The file's symmetry as the EULUMDAT indicator (an IES file's horizontal angles mapped
  // onto it: one angle 1, 0..180 2, 90..270 3, 0..90 4, others 0); -1 none read.
  int symmetry = -1;

  // EULUMDAT (the company line of a LID of this system's own: the maker of the luminaire)
  std::string company, report, luminaire, number, fileName, dateUser;
  int type = -1;  // type indicator; -1: none read
  // mm: luminaire length, width, height; luminous area length, width, heights at C0, C90,
  // C180 and C270.
  std::array<double, 9> sizes{};
  double dff = -1;   // downward flux fraction in %, -1: none read
  double lorl = -1;  // light output ratio in %, -1: none read
  double factor = 1;  // conversion factor of the intensities
  double tilt = 0;
  std::vector<TLampSet> lamps;  // the first set is the one the intensities are given for
  std::array<double, 10> directRatios{};

  // The intensities are given per 1000 lm of the lamps, as a file of either format gives them
  // (set by the readers); false for a LID of this system's own, normalised to its flux.
  bool perLampFlux = false;

  // IES: keyword lines ("[TEST]", value) in file order, the numbers of its two header lines.
  // A keyword without a value is not written; the date of issue is the day the file is
  // written where no keyword states it (issueDate, set by the caller).
  std::vector<std::pair<std::string, std::string>> keywords;
  std::string issueDate;
  double lampCount = 1, multiplier = 1;
  int units = 2;  // 1 feet, 2 metres
  double width = 0, length = 0, height = 0;
  double ballast = 1, future = 1, watts = 0;
};

void vReadLdt(std::string_view text, Gyra::TLvkData& lid, const std::string& name, TLidHeader* header = nullptr);
std::string sWriteLdt(const Gyra::TLvkData& lid, const TLidHeader& header = {});
void vReadIes(std::string_view text, Gyra::TLvkData& lid, const std::string& name, TLidHeader* header = nullptr);
// A LID whose C planes do not start at 0° is written on planes from 0° (resampled round the
// circle); gamma angles are extended with rows of 0 to the limits the format asks for.
std::string sWriteIes(const Gyra::TLvkData& lid, const TLidHeader& header = {});

// Sets grid and values (C-major) and marks the LID valid; angles strictly increasing. The
// luminous flux and its basis are kept.
void vSetGrid(Gyra::TLvkData& lid, const std::vector<double>& c, const std::vector<double>& g,
              const std::vector<double>& values);

// The factor that turns the LID's values into candela: its flux over the lm its values are
// given per (Basis), 1 for a LID without a flux (it holds candela).
double dCandelaFactor(const Gyra::TLvkData& lid);

// Luminous flux of the LID's values (their unit times sr): each gamma angle stands for the
// band half-way to its neighbours (the outer bands end at the first and last angle), each C
// plane for the sector half-way to its neighbours round the circle (one plane: all round).
double dFlux(const std::vector<double>& c, const std::vector<double>& g, const std::vector<double>& values);

// The share of the values' flux below the horizontal (gamma 0° to 90°), 0 without flux: along
// gamma the trapezoid rule on I(gamma)·sin(gamma) between neighbouring angles, a cell that
// straddles 90° split there (its trapezoid cut along its top); the C planes as in dFlux.
double dDownwardFraction(const std::vector<double>& c, const std::vector<double>& g,
                         const std::vector<double>& values);

// The C planes all round that stand for a single plane: at the gamma step when it divides
// 360°, else every 15°.
std::vector<double> vPlanesAllRound(const std::vector<double>& g);

}  // namespace qvutils::lidformat
