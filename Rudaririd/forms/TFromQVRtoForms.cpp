/*
 * Supplies what differs between the nine ray-file export dialogs; the shared base dialog does the
 * work. Each class's rMember returns a constant row of texts, flags and functions that make the
 * format's parameter object, generator and file object. The constructors have empty bodies and
 * pass their row, a format bit, the reader and the held file on to the base, which can so run a
 * conversion without naming a format's types. The entries of a row belong together: its setter
 * casts the parameter object without a check to the type that the same row creates.
 */
#include "TFromQVRtoForms.h"

#include "AsapFile.h"
#include "LightToolsFile.h"
#include "LucidShapeFile.h"
#include "PhotopiaFile.h"
#include "SimuluxFile.h"
#include "SpeosFile.h"
#include "TM25File.h"
#include "TRayFormatGenerators.h"
#include "TRayFormatParam.h"
#include "TraceProFile.h"
#include "ZemaxFile.h"

using Args = TFromQVRtoRayFileForm::TGeneratorArgs;
using Loop = TFromQVRtoRayFileForm::ELoopError;

namespace {

// Goes to the TracePro, Speos, Zemax, LucidShape and TM-25 generators beside the spectrum arrays.
// The LightTools generator takes the spectrum arrays without it, and the ASAP, SimuLux and
// Photopia generators take neither.
constexpr float kDefaultWavelength = 555.0f;

// Instantiated once per format, this gives a plain function with one signature for all parameter
// types, so that it can stand in a row. The caller owns the result and sees it only as the base
// type.
template <class P>
std::unique_ptr<TRayFormatParam> makeParam() {
  // Value-initialised: the parameter object starts with the defaults of P, and the row's setFormat
  // then puts in unit or title.
  return std::make_unique<P>();
}
// The counterpart of makeParam for the file object. F gets a bare character pointer into path,
// which holds at least until the constructor returns.
template <class F>
std::unique_ptr<TRayFile> makeFile(const std::string& path) {
  return std::make_unique<F>(path.c_str());
}
// Precondition: p was made by makeParam with the same P. The static_cast is not checked at run
// time, so a row that pairs makeParam<TAsapParam> with setUnitAndTitle<TZemaxParam> would compile
// and then write into the wrong type.
template <class P>
void setUnitAndTitle(TRayFormatParam& p, int unit, const std::string& title) {
  static_cast<P&>(p).SetUnit(unit);
  static_cast<P&>(p).SetTitle(title);
}
// For formats with a unit but no title. The title parameter stays, unnamed, because the setters in
// the rows share one signature.
template <class P>
void setUnit(TRayFormatParam& p, int unit, const std::string&) {
  static_cast<P&>(p).SetUnit(unit);
}
// For formats with a title but no unit; the unit argument is dropped.
template <class P>
void setTitle(TRayFormatParam& p, int, const std::string& title) {
  static_cast<P&>(p).SetTitle(title);
}

}  // namespace

// The row is a function-local static: built at the first call, shared by every dialog of this
// class and valid until the program ends, so the base may keep the reference. Designated
// initialisers must follow the order of TMember's fields, and a field left out takes the default
// declared there. The other rMember functions work the same way.
const TFromQVRtoRayFileForm::TMember& TFromQVRtoASAPForm::rMember() {
  static const TMember m{
      .className = "TFromQVRtoASAPForm",
      .captionDe = "ASAP-Strahlendatei erzeugen",
      .captionEn = "Create ASAP ray file",
      .formatBit = 2,
      .section = "FromQVRtoASAPForm",
      .formatWord = "ASAP",
      .filterDe = "ASAP-Strahlendatei *.dis|*.dis",
      .filterEn = "ASAP ray file *.dis|*.dis",
      .extension = "dis",
      .title = true,
      .unit = true,
      .spectrum = false,
      .makeParam = makeParam<TAsapParam>,
      .setFormat = setUnitAndTitle<TAsapParam>,
      .makeGenerator = [](const Args& a) -> std::unique_ptr<Gyra::TBasisRayGenerator> {
        // The lambda captures nothing; what a run needs arrives in Args. Unit and title are both
        // passed here, in step with the row's title and unit flags and with setUnitAndTitle.
        return std::make_unique<Gyra::TRayAsapGenerator2>(false, a.reader, a.path, a.startValue, a.flux, a.rayCount,
                                                          a.unit, a.variable, a.title);
      },
      .makeFile = makeFile<TAsapFile>,
      .checkWriteAccess = false};
  return m;
}

// The one row with format bit 0: the bit comes from the caller through the constructor instead. It
// shares the extension ray with Speos, SimuLux and LucidShape, so the extension alone does not
// tell these formats apart.
const TFromQVRtoRayFileForm::TMember& TFromQVRtoLightToolsForm::rMember() {
  static const TMember m{
      .className = "TFromQVRtoLightToolsForm",
      .captionDe = "LightTools-Strahlendatei erzeugen",
      .captionEn = "Create LightTools ray file",
      .formatBit = 0,
      .section = "FromQVRtoLightToolsForm",
      .formatWord = "LightTools",
      .filterDe = "LightTools-Strahlendatei *.ray|*.ray",
      .filterEn = "LightTools ray file *.ray|*.ray",
      .extension = "ray",
      .title = false,
      .unit = true,
      .spectrum = true,
      .makeParam = makeParam<TLightToolsParam>,
      .setFormat = setUnit<TLightToolsParam>,
      .makeGenerator = [](const Args& a) -> std::unique_ptr<Gyra::TBasisRayGenerator> {
        // The spectrum goes in as mode, size, wavelengths and values. Unlike the other generators
        // with a spectrum, this one has no place for kDefaultWavelength.
        return std::make_unique<Gyra::TRayLightToolsBinaryGenerator2>(false, a.reader, a.path, a.startValue, a.flux,
                                                                      a.rayCount, a.unit, a.variable, a.specMode,
                                                                      a.specSize, a.wavelengths, a.values);
      },
      .makeFile = makeFile<TLightToolsBinaryFile>,
      .barFullInState6 = true,
      .catchCreationError = true,
      .keepUnshuffledOnCancel = true,
      .rayCountDigits = 3,
      .loadButtonAlwaysOn = true};
  return m;
}

// Title without unit, so the setter is setTitle and the generator call has a.title but no a.unit.
// When one of the two flags changes, the setter and the argument list have to change with it.
const TFromQVRtoRayFileForm::TMember& TFromQVRtoTraceProForm::rMember() {
  static const TMember m{
      .className = "TFromQVRtoTraceProForm",
      .captionDe = "TracePro - Strahlendatei erzeugen",
      .captionEn = "Create TracePro ray file",
      .formatBit = 128,
      .section = "FromQVRtoTraceProForm",
      .formatWord = "TracePro",
      .filterDe = "TracePro-Strahlendatei *.src|*.src",
      .filterEn = "TracePro ray file *.src|*.src",
      .extension = "src",
      .title = true,
      .unit = false,
      .spectrum = true,
      .makeParam = makeParam<TTraceProParam>,
      .setFormat = setTitle<TTraceProParam>,
      .makeGenerator = [](const Args& a) -> std::unique_ptr<Gyra::TBasisRayGenerator> {
        // The argument order differs from format to format: here the title stands before the
        // spectrum mode, and the default wavelength between mode and size. Copying a call from
        // another row therefore needs a look at the constructor.
        return std::make_unique<Gyra::TRayTraceProGenerator2>(false, a.reader, a.path, a.startValue, a.flux,
                                                              a.rayCount, a.variable, a.title, a.specMode,
                                                              kDefaultWavelength, a.specSize, a.wavelengths,
                                                              a.values);
      },
      .makeFile = makeFile<TTraceProFile>};
  return m;
}

// This format has neither unit nor title, so there is nothing to set and setFormat is null. Code
// that uses the row must test the pointer before calling it; the SimuLux row has a null there too.
const TFromQVRtoRayFileForm::TMember& TFromQVRtoSpeosForm::rMember() {
  static const TMember m{
      .className = "TFromQVRtoSpeosForm",
      .captionDe = "Speos - Strahlendatei erzeugen",
      .captionEn = "Create Speos ray file",
      .formatBit = 256,
      .section = "FromQVRtoSpeosForm",
      .formatWord = "Speos",
      .filterDe = "Speos-Strahlendatei *.ray|*.ray",
      .filterEn = "Speos ray file *.ray|*.ray",
      .extension = "ray",
      .title = false,
      .unit = false,
      .spectrum = true,
      .makeParam = makeParam<TSpeosParam>,
      .setFormat = nullptr,
      .makeGenerator = [](const Args& a) -> std::unique_ptr<Gyra::TBasisRayGenerator> {
        // A single conversion is no project: project type 0.
        return std::make_unique<Gyra::TRaySpeosGenerator2>(false, false, a.reader, a.path, a.startValue, a.flux,
                                                           a.rayCount, a.variable, a.specMode, kDefaultWavelength,
                                                           a.specSize, a.wavelengths, a.values);
      },
      .makeFile = makeFile<TSpeosFile>,
      .catchCreationError = true,
      .standardAmplitudeItems = true};
  return m;
}

// The fullest row: unit, title and spectrum are all on, so the parameter setter takes both values
// and the generator receives every one of these arguments.
const TFromQVRtoRayFileForm::TMember& TFromQVRtoZemaxForm::rMember() {
  static const TMember m{
      .className = "TFromQVRtoZemaxForm",
      .captionDe = "Zemax - Strahlendatei erzeugen",
      .captionEn = "Create Zemax ray file",
      .formatBit = 2048,
      .section = "FromQVRtoZemaxForm",
      .formatWord = "Zemax",
      .filterDe = "Zemax-Strahlendatei *.sdf|*.sdf",
      .filterEn = "Zemax ray file *.sdf|*.sdf",
      .extension = "sdf",
      .title = true,
      .unit = true,
      .spectrum = true,
      .makeParam = makeParam<TZemaxParam>,
      .setFormat = setUnitAndTitle<TZemaxParam>,
      .makeGenerator = [](const Args& a) -> std::unique_ptr<Gyra::TBasisRayGenerator> {
        // Two leading false arguments, as for Speos; the other seven generators take one. The
        // reader is the third argument here, not the second.
        return std::make_unique<Gyra::TRayZemaxGenerator2>(false, false, a.reader, a.path, a.startValue, a.flux,
                                                           a.rayCount, a.unit, a.variable, a.title, a.specMode,
                                                           kDefaultWavelength, a.specSize, a.wavelengths, a.values);
      },
      .makeFile = makeFile<TZemaxFile>,
      .lockOthersInState6 = true,
      .barFullInState6 = true,
      .catchCreationError = true,
      .resetFilterAtStart = true};
  return m;
}

// Neither unit, title nor spectrum, hence the shortest generator call of the nine. It is also the
// only row that sets loopError; the others keep TMember's default.
const TFromQVRtoRayFileForm::TMember& TFromQVRtoSimuluxForm::rMember() {
  static const TMember m{
      .className = "TFromQVRtoSimuluxForm",
      .captionDe = "SimuLux - Strahlendatei erzeugen",
      .captionEn = "Create SimuLux ray file",
      .formatBit = 512,
      .section = "FromQVRtoSimuluxForm",
      .formatWord = "SimuLux",
      .filterDe = "SimuLux-Strahlendatei *.ray|*.ray",
      .filterEn = "SimuLux ray file *.ray|*.ray",
      .extension = "ray",
      .title = false,
      .unit = false,
      .spectrum = false,
      .makeParam = makeParam<TSimuluxParam>,
      .setFormat = nullptr,
      .makeGenerator = [](const Args& a) -> std::unique_ptr<Gyra::TBasisRayGenerator> {
        // The call ends with a.variable: the unit, title and spectrum members of Args are not used
        // for this format.
        return std::make_unique<Gyra::TRaySimuluxGenerator2>(false, a.reader, a.path, a.startValue, a.flux,
                                                             a.rayCount, a.variable);
      },
      .makeFile = makeFile<TSimuluxFile>,
      .loopError = Loop::PassAtOnce,
      .checkWriteAccess = false};
  return m;
}

const TFromQVRtoRayFileForm::TMember& TFromQVRtoLucidShapeForm::rMember() {
  static const TMember m{
      .className = "TFromQVRtoLucidShapeForm",
      .captionDe = "LucidShape-Strahlendatei erzeugen",
      .captionEn = "Create LucidShape ray file",
      .formatBit = 16,
      .section = "FromQVRtoLucidShapeForm",
      .formatWord = "LucidShape",
      .filterDe = "LucidShape-Strahlendatei *.ray|*.ray",
      .filterEn = "LucidShape ray file *.ray|*.ray",
      .extension = "ray",
      .title = false,
      .unit = true,
      .spectrum = true,
      .makeParam = makeParam<TLucidShapeParam>,
      .setFormat = setUnit<TLucidShapeParam>,
      .makeGenerator = [](const Args& a) -> std::unique_ptr<Gyra::TBasisRayGenerator> {
        // The unit comes before a.variable, as in the other calls that take one; the spectrum
        // follows with the default wavelength between mode and size.
        return std::make_unique<Gyra::TRayLucidShapeGenerator2>(false, a.reader, a.path, a.startValue, a.flux,
                                                                a.rayCount, a.unit, a.variable, a.specMode,
                                                                kDefaultWavelength, a.specSize, a.wavelengths,
                                                                a.values);
      },
      .makeFile = makeFile<TLucidShapeFile>};
  return m;
}

// The only row whose setFormat is a lambda of its own. It ignores unit and title and sets the
// block count to 1 through the base class, so it needs no cast to TTM25Param.
const TFromQVRtoRayFileForm::TMember& TFromQVRtoTM25Form::rMember() {
  static const TMember m{
      .className = "TFromQVRtoTM25Form",
      .captionDe = "IES TM-25 - Strahlendatei erzeugen",
      .captionEn = "Create IES TM-25 ray file",
      .formatBit = 4096,
      .section = "FromQVRtoTM25Form",
      .formatWord = "IES TM-25",
      .filterDe = "IES TM-25 - Strahlendatei *.tm25ray|*.tm25ray",
      .filterEn = "IES TM-25 ray file *.tm25ray|*.tm25ray",
      .extension = "tm25ray",
      .title = false,
      .unit = false,
      .spectrum = true,
      .makeParam = makeParam<TTM25Param>,
      .setFormat = [](TRayFormatParam& p, int, const std::string&) { p.SetBlockCount(1); },
      .makeGenerator = [](const Args& a) -> std::unique_ptr<Gyra::TBasisRayGenerator> {
        // Although setFormat does other work here, the call has the usual form of a format with a
        // spectrum but without unit or title.
        return std::make_unique<Gyra::TRayTM25Generator2>(false, a.reader, a.path, a.startValue, a.flux, a.rayCount,
                                                          a.variable, a.specMode, kDefaultWavelength, a.specSize,
                                                          a.wavelengths, a.values);
      },
      .makeFile = makeFile<TTM25File>,
      .catchCreationError = true,
      .standardAmplitudeItems = true,
      .rayCountDigits = 6};
  return m;
}

// Title but no unit and no spectrum, so the generator call ends with the title.
const TFromQVRtoRayFileForm::TMember& TFromQVRtoPhotopiaForm::rMember() {
  static const TMember m{
      .className = "TFromQVRtoPhotopiaForm",
      .captionDe = "Photopia - Strahlendatei erzeugen",
      .captionEn = "Create Photopia ray file",
      .formatBit = 1024,
      .section = "FromQVRtoPhotopiaForm",
      .formatWord = "Photopia",
      .filterDe = "Photopia-Strahlendatei *.rir|*.rir",
      .filterEn = "Photopia ray file *.rir|*.rir",
      .extension = "rir",
      .title = true,
      .unit = false,
      .spectrum = false,
      .makeParam = makeParam<TPhotopiaParam>,
      .setFormat = setTitle<TPhotopiaParam>,
      .makeGenerator = [](const Args& a) -> std::unique_ptr<Gyra::TBasisRayGenerator> {
        // The spectrum members of Args are left out, in step with the row's spectrum flag.
        return std::make_unique<Gyra::TRayPhotopiaGenerator2>(false, a.reader, a.path, a.startValue, a.flux,
                                                              a.rayCount, a.variable, a.title);
      },
      .makeFile = makeFile<TPhotopiaFile>};
  return m;
}

// Inside Name's constructor, rMember() is found in Name's own class first, so each dialog passes
// its own row. The 0 stands where the LightTools dialog passes the bit given by its caller. A
// static function may be called here although the base is not yet constructed.
#define QV_CONVERSION_FORM_CTOR(Name) \
  Name::Name(QWidget* owner, Gyra::TImageRayFileRead* reader, const qv::TFileInUse* held) \
      : TFromQVRtoRayFileForm(owner, rMember(), 0, reader, held) {}

// Eight of the nine dialogs share this constructor. LightTools has a further parameter, the format
// bit, and is therefore written out below. A new dialog of the usual kind needs its declaration in
// the header, its rMember row and a line here.
QV_CONVERSION_FORM_CTOR(TFromQVRtoASAPForm)
QV_CONVERSION_FORM_CTOR(TFromQVRtoTraceProForm)
QV_CONVERSION_FORM_CTOR(TFromQVRtoSpeosForm)
QV_CONVERSION_FORM_CTOR(TFromQVRtoZemaxForm)
QV_CONVERSION_FORM_CTOR(TFromQVRtoSimuluxForm)
QV_CONVERSION_FORM_CTOR(TFromQVRtoLucidShapeForm)
QV_CONVERSION_FORM_CTOR(TFromQVRtoTM25Form)
QV_CONVERSION_FORM_CTOR(TFromQVRtoPhotopiaForm)

TFromQVRtoLightToolsForm::TFromQVRtoLightToolsForm(QWidget* owner, unsigned long formatBit,
                                                   Gyra::TImageRayFileRead* reader, const qv::TFileInUse* held)
    : TFromQVRtoRayFileForm(owner, rMember(), formatBit, reader, held) {}
