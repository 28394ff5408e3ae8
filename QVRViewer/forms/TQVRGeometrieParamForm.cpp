#include "TQVRGeometrieParamForm.h"

#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

#include "QVMemIniFile.h"
#include "TGeometryParamForm.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TThIniFile.h"
#include "qvexception.h"
#include "qvutils_ini.h"

namespace {
constexpr const char* kQVRGeometrieParamFormSource = "TQVRGeometrieParamForm";
constexpr const char* kPrefix = "Geometry";
// Texts in the language chosen for the program.
using langtext::L;
}  // namespace

TQVRGeometrieParamForm::TQVRGeometrieParamForm(QWidget* owner, bool rayTracersFromContainer, bool expertMode)
    : QWidget(owner), _bExpert(expertMode), _bRayTracersFromContainer(rayTracersFromContainer) {
  setObjectName("QVRGeometrieParamForm");
  setWindowTitle(L("Zielgeometrie", "Target geometry"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1);
}

TQVRGeometrieParamForm::~TQVRGeometrieParamForm() {
  // The editor goes first: it holds copies of the parameters over the tracer list.
  delete _pEditor;
  _pEditor = nullptr;
  _param.vSetRayTracerList(nullptr);
}

void TQVRGeometrieParamForm::vSelectFromList() {
  _param.vSetRayTracerList(&_rayTracers);
  // A container (or configuration) that records no ray tracer leaves nothing to choose.
  if (!_rayTracers.rGetList().empty()) _param.vSelectRayTracer(_rayTracers.iGetSelectedIndex());
}

void TQVRGeometrieParamForm::vInit() {
  try {
    if (ulQVRAYFILE_Init(&_table, kQVRayFileInterfaceVersion) != 0)
      throw qv::error(0x600000, kQVRGeometrieParamFormSource, __LINE__,
                      QV_LANG("Falsche DLL - Version", "Wrong DLL version"));
    if (!_bRayTracersFromContainer) {
      _rayTracers.iLoad(nullptr, nullptr, nullptr, false);
      vSelectFromList();
      _loaded = _param;
    }
    _pEditor = new TGeometryParamForm(nullptr, _param);
    if (_bRayTracersFromContainer)
      _pEditor->vSetNoRayTracerText(L("Der Container nennt keinen Raytracer", "The container records no ray tracer"));
    _pEditor->setWindowTitle(L("Zielgeometrie", "Target geometry"));
    PageControl1->addTab(_pEditor, _pEditor->windowTitle());
    _pEditor->show();
  }
  QV_CATCH_TRACE("TQVRGeometrieParamForm::vInit")
}

int TQVRGeometrieParamForm::vSetFile(QVRHANDLE handle) {
  _hFile = handle;
  vShowNoGeometry();
  if (handle) vReadGeometry();
  return 0;
}

void TQVRGeometrieParamForm::vShowNoGeometry() {
  _bRead = false;
  if (_bRayTracersFromContainer) {
    // The tracers of the container before are no choice for the next one.
    _param = TGeometryParam();
    _loaded = TGeometryParam();
    _rayTracers._vFree();
  } else {
    _param = _loaded;
    if (_param.pGetRayTracerList()) _param.vSelectNoRayTracer();
  }
  if (_pEditor) _pEditor->vSetParam(_param);
}

bool TQVRGeometrieParamForm::bIsChanged() const { return _hFile && _pEditor && _pEditor->bIsChanged(); }

std::string TQVRGeometrieParamForm::sFileName() const { return sQVRFileName(_table, _hFile); }

double TQVRGeometrieParamForm::dGetCameraRadius(void* headerIni) const {
  char lens[80] = {};
  ulIniFile_ReadStringA(headerIni, "ObjektivWechsel", "Current", "", lens, sizeof lens, 0, nullptr);
  const std::string section = std::string("ObjektivWechsel/") + lens;
  char text[80] = {};
  ulIniFile_ReadStringA(headerIni, section.c_str(), "KameraRadius", "", text, sizeof text, 0, nullptr);
  double radius = -1.0;
  ulIniFile_ReadDoubleA(headerIni, section.c_str(), "KameraRadius", -1.0, &radius);
  if (radius > 0) return radius;
  // What is wrong and where it belongs: the key of the current lens's section.
  if (!*text)
    throw qv::error(0x5100000, kQVRGeometrieParamFormSource, __LINE__,
                    QV_LANG("das Objektiv '%s' hat keinen Kameraradius (Schlüssel KameraRadius in der Sektion [%s])",
                            "the lens '%s' has no camera radius (key KameraRadius in the section [%s])"),
                    lens, section.c_str());
  throw qv::error(0x5100000, kQVRGeometrieParamFormSource, __LINE__,
                  QV_LANG("der Kameraradius '%s' des Objektivs '%s' ist nicht größer als 0 (Schlüssel KameraRadius "
                          "in der Sektion [%s])",
                          "the camera radius '%s' of the lens '%s' is not greater than 0 (key KameraRadius in the "
                          "section [%s])"),
                  text, lens, section.c_str());
}

void TQVRGeometrieParamForm::vReadGeometry() {
  try {
    void* header = nullptr;
    if (const uint32_t r = _table.ulGetHeaderIni(_hFile, &header); r != 0 || !header)
      throw qv::error(r ? r : 0x5100000, kQVRGeometrieParamFormSource, __LINE__,
                      QV_LANG("Der Kopf des Containers '%s' kann nicht gelesen werden",
                              "The header of the container '%s' cannot be read"),
                      sFileName().c_str());
    TThIniFile ini(header);
    // Each part is read on its own: what one cannot read (a ray tracer no plug-in has, a lens
    // without camera radius) leaves the rest of this container's geometry on the page, to be
    // chosen anew and saved, and is reported once all is read. Nothing of the container before
    // stays.
    std::vector<std::string> wrong;
    const auto read = [&](const std::function<void()>& part) {
      try {
        part();
      } catch (const qv::Error& e) {
        wrong.push_back(e.text());
        qv::deleteError();
      }
    };
    if (_bRayTracersFromContainer) {
      read([&] { _rayTracers.iLoad(&ini, nullptr, nullptr, false); });
      _loaded.vSetRayTracerList(&_rayTracers);
    }
    // Each container starts from the tracers as loaded, with none chosen: what it does not
    // record is not taken from the container before.
    TGeometryParam param(_loaded);
    if (param.pGetRayTracerList()) param.vSelectNoRayTracer();  // restores the loaded values too
    read([&] { param.vReadIni(&ini, kPrefix); });
    double radius = TGeometryParam().dGetCameraRadius();  // the tracers' own when the lens has none
    read([&] { radius = dGetCameraRadius(header); });
    param.vSetCameraRadius(radius);
    _param = param;
    _bRead = true;
    if (_pEditor) _pEditor->vSetParam(_param);
    if (wrong.empty()) return;
    std::string reasons;
    for (const std::string& w : wrong) reasons += "\n- " + w;
    throw qv::error(0x5100000, kQVRGeometrieParamFormSource, __LINE__,
                    QV_LANG("Die Zielgeometrie der Datei '%s' ist fehlerhaft:%s",
                            "The target geometry of the file '%s' is damaged:%s"),
                    sFileName().c_str(), reasons.c_str());
  }
  QV_CATCH_TRACE("TQVRGeometrieParamForm::vReadGeometry")
}

void TQVRGeometrieParamForm::vWriteGeometry() {
  try {
    // Only what the user changed on this container's own geometry is written: an untouched
    // header keeps its sections byte for byte. A change that cannot be written says why.
    if (!_hFile || !_pEditor || !_pEditor->bIsChanged()) return;
    const auto refuse = [&](int line, const char* why) {
      return qv::error(0x5000000, kQVRGeometrieParamFormSource, line,
                       QV_LANG("Die gewählte Zielgeometrie kann nicht in die Datei '%s' geschrieben werden: %s",
                               "The chosen target geometry cannot be written into the file '%s': %s"),
                       sFileName().c_str(), why);
    };
    void* header = nullptr;
    if (!_bRead || _table.ulGetHeaderIni(_hFile, &header) != 0 || !header)
      throw refuse(__LINE__, QV_LANG("ihr Kopf kann nicht gelesen werden", "its header cannot be read"));
    if (_pEditor->rGetGeometryParam().iGetSelectedRayTracer() < 0)
      throw refuse(__LINE__, QV_LANG("es ist kein Raytracer gewählt", "no ray tracer is chosen"));
    TThIniFile ini(header);
    _param = _pEditor->rGetGeometryParam();
    _param.vWriteIni(&ini, kPrefix);
    vCopyRayTracerSection(header);
  }
  QV_CATCH_TRACE("TQVRGeometrieParamForm::vWriteGeometry")
}

void TQVRGeometrieParamForm::vCopyRayTracerSection(void* headerIni) {
  if (_bRayTracersFromContainer) return;
  QVINIHANDLE temp = nullptr;
  if (ulIniFile_CreateHandleA(2, 0, "", &temp) != 0 || !temp)
    throw qv::error(0x5000000, kQVRGeometrieParamFormSource, __LINE__, QV_LANG("Kein Ini-Handle", "No ini handle"));
  struct TRelease {
    QVINIHANDLE& h;
    ~TRelease() { ulIniFile_DeleteHandle(&h); }
  } release{temp};
  const QVMemIniFile merged = getGyraGlobalConfig().GetMergedIniData();
  TThIniFile target(temp);
  target.vCopySection(merged, "RayTracer");
  std::vector<std::string> sections;
  merged.vReadSections(sections);
  for (const std::string& s : sections)
    if (s.rfind("RayTracer/", 0) == 0) target.vCopySection(merged, s);
  ulIniFile_DeleteSectionA(headerIni, "RayTracer", 1);
  if (ulIniFile_CopySectionA(temp, headerIni, "RayTracer", 1) != 0)
    throw qv::error(0x5100000, kQVRGeometrieParamFormSource, __LINE__,
                    QV_LANG("Die Raytracer können nicht in den Container kopiert werden",
                            "The ray tracers cannot be copied into the container"));
}

#include "moc_TQVRGeometrieParamForm.cpp"
