/*
 * Turns the images of a ray source into a luminous intensity distribution and writes it as one
 * ini-style text. vInit opens the source, takes its header over into Qvl, adds the settings and
 * ties a generator to Lvk, so it has to succeed before the thread starts. ThreadLoop then does the
 * whole conversion in one call: the images go through the generator, the LID is calculated in Lvk,
 * and its values and a time stamp join the settings in Qvl. The destination is written last, so a
 * terminate seen before that step leaves it alone.
 */
#include "TRudariridJobProcessQVL.h"

#include <cmath>
#include <vector>

#include "AccessLevel.h"
#include "FileName.h"
#include "FileTarget.h"
#include "HeaderSections.h"
#include "TLanguage.h"
#include "ParamText.h"
#include "PluginLibrary.h"
#include "TExactDateTime.h"
#include "TFormatNumber.h"
#include "TGyra530Config.h"
#include "qvexception.h"

namespace {
using langtext::L;
}  // namespace

TRudariridJobProcessQVL::TRudariridJobProcessQVL(const TRudariridJobParam& job, TProjectType projectType,
                                                 const TMergeParam& merge)
    : TRudariridJobThread(job, projectType, merge) {}

// The base destructor ends the thread as well, but runs only after pGenerator, Lvk and Qvl are
// destroyed, so the thread has to end here first.
TRudariridJobProcessQVL::~TRudariridJobProcessQVL() {
  vEndThreadNoThrow();  // the body uses the generator and the LID
}

void TRudariridJobProcessQVL::vInit(bool) {
  try {
    // A destination that cannot take the file is refused before the work, not after it.
    qv::vCheckCreateTarget(Job.sGetDestFile());
    _vOpenSource();
    // The source header is the start of the output text. From here on this class writes to Qvl and
    // keeps reading the source's values from the reader's header.
    Qvl = static_cast<const QVMemIniFile&>(Reader.rGetHeader());
    _vInitLvkData();
    // On a repeated vInit the old generator goes before the new one is built; the assignment alone
    // would have both alive for a moment, tied to the same Lvk.
    pGenerator.reset();
    pGenerator = std::make_unique<Gyra::TRayLvkGenerator>(&Lvk);
    pGenerator->vReadConfig(&Reader.rGetHeader());
    pGenerator->vSetTransformRaysParam(Job.rGetTransformRaysParam());
    iNumberOfImages = Reader.iGetNumberImages();
    const std::string remark = _sRemark("Konvertierung", "Conversion");
    // Entry and remark are set here for the whole run: _vHandImagesOver calls vStart again, which
    // restarts clock and counters but keeps these two.
    _vWithState([&](TRudariridJobProcessState& s) {
      s.vStart(iNumberOfImages);
      s.vSetJobEntry(Job.rGetJobEntry());
      s.vSetRemark(remark);
    });
    // Set last, so when a step of a first vInit throws, ThreadLoop finds false and converts
    // nothing.
    bInitialised = true;
  }
  QV_CATCH_TRACE("TRudariridJobProcessQVL::vInit")
}

// Angle ranges come from the source header (0 to 360 and 0 to 180 where it has none), while
// dGetDc, dGetDg, smoothing and near field come from the job.
void TRudariridJobProcessQVL::_vInitLvkData() {
  const TQVLParam& p = Job.rGetQVLParam();
  QVIniFile& h = Reader.rGetHeader();
  Lvk.vSetLvkMeasureParam(uint8_t(h.iReadInteger("Lvk", "ScanMode", 1)), h.bReadBool("Lvk", "IsCameraMeasurement", true),
                          h.dReadFloat("Lvk", "PhiMin", 0), h.dReadFloat("Lvk", "PhiMax", 360), p.dGetDc(),
                          h.dReadFloat("Lvk", "ThetaMin", 0), h.dReadFloat("Lvk", "ThetaMax", 180), p.dGetDg());
  bool user = false, def = false;
  int cWidth = 0, gWidth = 0;
  double sigma = 0;
  // Read first so that each value has a fallback: without SmoothDefaultSigma in the configuration,
  // sigma goes back into Lvk as it came out.
  Lvk.vGetLvkSmoothParam(user, cWidth, gWidth, &def, &sigma);
  TGyra530Config& config = getGyraGlobalConfig();
  def = config.bCommonReadBool("LvkData", "SmoothDefault", def);
  sigma = config.dCommonReadFloat("LvkData", "SmoothDefaultSigma", sigma);
  p.vGetSmoothParam(user, cWidth, gWidth);
  Lvk.vSetLvkSmoothParam(user, cWidth, gWidth, &def, &sigma);
  double radius = 0;
  const bool nearField = p.bGetNearFieldParam(&radius);
  Lvk.vSetLvkNearFieldParam(nearField, radius);
  Lvk.vWriteIni(&Qvl, nullptr, false);
  // The text so far as a file would give it back (what the text does not keep, such as
  // trailing blanks, is gone before the LID is added), so the finished file is the same as
  // when header and settings are stored first and opened again for the LID.
  Qvl.vReadFromString(Qvl.sGetFileText());
}

bool TRudariridJobProcessQVL::ThreadLoop(unsigned long) {
  if (!bInitialised) return false;
  const qvplugin::TWaitingThread waits;  // a job waits for a plug-in another run uses
  // Covers the whole conversion, so the write at the end of _vConvert still falls under SeenFiles.
  const qv::TSeenFilesGuard seen(SeenFiles);
  // The traced try lies inside, so an error is traced first and then has its text and code kept
  // for the driver.
  _vKeepErrorCode([this] {
    try {
      _vConvert();
    }
    QV_CATCH_TRACE("TRudariridJobProcessQVL::ThreadLoop")
  });
  return false;
}

// A soft stop only ends the image loop: the LID is then made from the images handed over so far
// and still written.
void TRudariridJobProcessQVL::_vConvert() {
  _vHandImagesOver(*pGenerator, [this](int images) {
    // With 4 images the first call passes 1 and shows 50 percent, the last passes 3 and shows 100;
    // no call follows the final image.
    _vWithState([&](TRudariridJobProcessState& s) { s.vSetCurrentImageIndex(images); });
  });
  // A pause holds the job before its LID is made and written too; a terminated job writes
  // nothing, also when the stop comes while the LID is calculated.
  _vWaitWhilePaused();
  if (bTerminateRequested) return;
  pGenerator->vStopConversion();
  Lvk.vCalcLvk(true, 0);
  if (bTerminateRequested) return;
  _vFinishFile();
}

// The flux is set before vWriteIni so that it is in Lvk when the values are written. A missing
// Kameralichtstrom falls back to the reader's flux.
void TRudariridJobProcessQVL::_vFinishFile() {
  QVIniFile& h = Reader.rGetHeader();
  Lvk.vSetLichtstrom(h.dReadFloat("Lvk", "Lichtstrom", 0));
  Lvk.vWriteIni(&Qvl, nullptr, true);
  Lvk.vWriteKameraLichtstrom(&Qvl, nullptr, h.dReadFloat("Lvk", "Kameralichtstrom", Reader.dGetLuminousFlux()));

  Gyra::vMakeLidHeader(Qvl);

  // One clock reading serves both entries, so they cannot fall on two sides of midnight: 45000.75
  // gives Datum 45000 and Uhrzeit 0.75, which is 18:00.
  const double now = TExactDateTime::CurrentDateTime().dGetValue();
  Qvl.vWriteFloat("Konvertierung", "Datum", std::floor(now));
  Qvl.vWriteFloat("Konvertierung", "Uhrzeit", now - std::floor(now));
  const std::string dest = Job.sGetDestFile();
  Qvl.vWriteString("Konvertierung", "Datei", qv::splitFileName(dest, qv::kSplitName | qv::kSplitExt));
  Qvl.vOverwriteFile(dest);
  // Reached only when the write did not throw, so a failed write leaves the job uncommitted.
  bCommitted = true;
}

void TRudariridJobProcessQVL::vWriteResultProtocol(std::string* text) {
  try {
    if (!text) throw qv::error(0x5100000, __FILE__, __LINE__, "Protocol info pointer");
    std::string& t = *text;
    t += _sResultsHead();
    if (Lvk.bGetLvkNearFieldParam() && pGenerator) {
      double total = 0, outside = 0;
      pGenerator->vGetConversionResult(nullptr, nullptr, &total, &outside);
      // The test for total comes first and keeps the division from a zero flux. 5 outside of 200
      // is reported as 2.5 percent; 1 of 200, or exactly 1 percent, is not.
      if (total > 0 && outside / total > 0.01)
        t += qv::format(L("%s%% des Gesamtlichtstroms außerhalb Nahfeld-Radius\n",
                          "%s%% of the total flux outside near-field radius\n"),
                        TFormatNumber(4, false).format(outside * 100.0 / total).c_str());
    }
    if (raysmith::cGetAccessLevel() == 2 && pGenerator) {
      t += qv::format("%s\n-------------------------\n", L("Interne Parameter", "Internal parameter"));
      bool useNumber = false;
      int32_t number = 0;
      const int32_t mode = pGenerator->iGetRandomMode(&useNumber, &number);
      t += qv::format("RandomMode: %d\n", mode);
      if (mode != 3 && mode != 4) {
        t += qv::format("UseNumberPositions: %d\n", int(useNumber));
        t += qv::format("NumberPositions: %d\n", number);
      }
      t += qv::format("InterpolationMode: %d\n", pGenerator->iGetInterpolationMode());
      TGyra530Config& config = getGyraGlobalConfig();
      // An entry in RayLvkGenerator wins over the same key in BasisGenerator; with neither, 0 is
      // printed.
      for (const char* key : {"NoPhiPositionNoise", "NoThetaPositionNoise", "NoPixelNoise", "UseIdealRay"})
        t += qv::format("%s: %d\n", key,
                        int(config.bCommonReadBool("RayLvkGenerator", key,
                                                   config.bCommonReadBool("BasisGenerator", key, false))));
      bool user = false, def = false;
      int c = 0, g = 0;
      double sigma = 0;
      // Taken from Lvk and not from the configuration, so the block shows the values given to this
      // job.
      Lvk.vGetLvkSmoothParam(user, c, g, &def, &sigma);
      t += qv::format("SmoothDefault: %d\n", int(def));
      if (def) t += "SmoothDefaultSigma: " + rayparams::sFixed(sigma, 6) + "\n";
    }
    t += "\n";
  }
  QV_CATCH_TRACE("TRudariridJobProcessQVL::vWriteResultProtocol")
}
