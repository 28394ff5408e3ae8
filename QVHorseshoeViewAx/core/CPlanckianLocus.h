// The Planckian (black-body) locus of the chromaticity control: the table of Planckian
// colours with their label levels, correlated colour temperatures of colours, colours at a
// temperature and the isotemperature line through a temperature's locus point. Valid
// temperatures are 1700..20000 K; rows below 1700 K serve only the drawing of the curve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TPlanckianRow {
  int level;        // 0 no label, 1..4 label priority
  int temperature;  // kelvin
  double r, g, b;   // CIE RGB of a Planckian radiator, XYZ scaled as the control expects
};

// The 191 rows in ascending temperature: 1200..20000 K by 100 K, plus 2360 K and 2856 K.
// Colours from Planck's law (c2 = 1.4388e-2 m·K) over the CIE 1931 2-degree table.
const std::vector<TPlanckianRow>& planckianTable();

class CPlanckianLocus {
public:
  CPlanckianLocus();
  ~CPlanckianLocus();
  CPlanckianLocus(const CPlanckianLocus&) = delete;
  CPlanckianLocus& operator=(const CPlanckianLocus&) = delete;

  void AddEntry(double temperature, double r, double g, double b);
  bool GetCorrelatedColorTemperature(double r, double g, double b, double& temperature);
  void GetChromaticity(double r, double g, double b, double& x, double& y) const;
  bool GetColorAtTemperature(double temperature, double& r, double& g, double& b);
  bool GetIsotemperatureLine(double temperature, double& r1, double& g1, double& b1, double& r2, double& g2,
                             double& b2);

  static constexpr double kMinKelvin = 1700, kMaxKelvin = 20000;

private:
  struct TEntry {
    double t, r, g, b, u, v;
    double nu = -10000, nv = -10000;
    double dx = 0, dy = 0;
    double x, y;
  };
  void UpdateIsotemperatureDirections();
  size_t uFind(double t) const;
  bool bToRgb(void* h, double l, double c1, double c2, double& r, double& g, double& b) const;

  void* m_cct = nullptr;
  void* m_xy = nullptr;
  void* m_uv = nullptr;
  std::vector<TEntry> m_entries;
};
