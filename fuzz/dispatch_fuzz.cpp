// The automation object fed from bytes, as a host script might drive it: a
// sequence of property puts (small arrays of every kind, texts with any
// bytes), reads, and lance calls with the command codes of the tables (and
// some outside them), in batch mode. Whatever the order, every call either
// succeeds or fails with an error; the exchange arrays stay what was put or
// what a step wrote.
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "host/main_unit.h"
#include "host/session.h"
#include "host/vexmont6_tlb.h"
#include "host/vxmt6_object.h"
#include "platform/automation/com.h"
#include "platform/variant/variant.h"
#include "host/calques.h"
#include "platform/script/scripted_presenter.h"
#include "platform/vcl/presenter.h"
#include "polylines/epurerpol_steps.h"
#include "polylines/jointpol3d_steps.h"
#include "polylines/repositionne_steps.h"
#include "queries/coupes_dlg.h"
#include "queries/ecoulement_dlg.h"
#include "queries/idptmnt_dlg.h"
#include "queries/inonde_dlg.h"
#include "queries/intersectmnt_dlg.h"
#include "queries/projection_dlg.h"
#include "rendering/cotapentes_dlg.h"
#include "rendering/courbesniveau_steps.h"
#include "rendering/decoupage_dlg.h"
#include "rendering/flechepente_dlg.h"
#include "tin/contour_dlg.h"
#include "tin/statsmnt_dlg.h"
#include "tin/triangulation.h"
#include "tin/verifdessin_dlg.h"
#include "ui/progress_bar.h"
#include "volumes/cubatures_steps.h"
#include "volumes/vol3d_steps.h"

using namespace vx;
using namespace vx::platform;
using namespace vx::platform::automation;

namespace {

std::vector<int>& Codes() {
  static std::vector<int> codes;
  return codes;
}

Variant Scalar(fuzz::Bytes& in) {
  switch (in.Below(5)) {
    case 0: return Variant();
    case 1: return Variant(in.Int() % 1000);
    case 2: return Variant(in.Coordinate(1.0));
    case 3: return Variant(in.Flag());
    default: return Variant(in.Text(12));
  }
}

Variant Value(fuzz::Bytes& in, int depth) {
  const std::size_t n = in.Below(48);
  switch (in.Below(depth == 0 ? 7 : 6)) {
    case 0: return Scalar(in);
    case 1: {
      std::vector<double> v(n);
      for (double& d : v) d = in.Coordinate(in.Flag() ? 1.0 : 1000.0);
      return MakeDoubleArray(std::move(v));
    }
    case 2: {
      std::vector<std::int32_t> v(n);
      for (auto& i : v) i = in.Int() % 4 - 1;
      return Variant(SafeArray::FromInts(std::move(v)));
    }
    case 3: {
      std::vector<std::string> v(n % 8);
      for (auto& s : v) s = in.Text(10);
      return Variant(SafeArray::FromStrings(std::move(v)));
    }
    case 4:
    case 5: {
      std::vector<Variant> v(n % 12);
      for (auto& item : v) item = Scalar(in);
      return MakeVarArray(std::move(v));
    }
    default: {
      std::vector<Variant> v(n % 4);
      for (auto& item : v) item = Value(in, depth + 1);
      return MakeVarArray(std::move(v));
    }
  }
}

// Everything a run leaves in the process, put back as it was before the
// first input, so that an input does the same alone as after any other
// (and a fault it finds shows again from it alone): the units' working
// state, the layer list, the presenter and what it recorded, the settings
// the dialogs saved, the files the commands wrote, the exchange arrays.
void ResetEngineState() {
  ui::CloseProgress();
  tin::LibereTriangulation();
  tin::ContourLibere();
  tin::StatsLibere();
  tin::LibereVerif();
  polylines::FixeToleranceEpure(0.0);
  polylines::repos_Libere();
  rendering::LibereCourbes();
  rendering::LibereColoration();
  rendering::cotapentes_Libere();
  rendering::LibereFleches();
  volumes::volume3d_Libere();
  volumes::cubatures_Libere();
  queries::Coupe_Libere();
  queries::ecoulement_Libere();
  queries::IdPtMNT_Libere();
  queries::inonde_Libere();
  queries::intersectMNT_Libere();
  queries::projeter_Termine();
  host::Calques() = host::TDesCalques();
  platform::vcl::SetCurrentPresenter(std::make_shared<platform::script::ScriptedPresenter>());
  fuzz::RestoreProcess();
  host::ResetSession();
  // Two units keep what no release frees: the joining's run until its last
  // answer, and the two models of cut and fill. Each input starts with the
  // same: no joining run, two empty models.
  try {
    polylines::joint_Demarre();
  } catch (const std::exception&) {
    // No tolerance stored: the run left before, if any, is ended below.
  }
  while (polylines::JonctionEnCours()) polylines::joint_Suivante();
  host::Session().AXPoints = MakeDoubleArray({});
  volumes::cubatures_LoadTriangles1();
  volumes::cubatures_LoadTriangles2();
  host::ResetSession();
}

const DISPID kProperties[] = {host::DISPID_AXPoints, host::DISPID_AXLignes, host::DISPID_AXCalques,
                              host::DISPID_AXData};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUpProcess(true);
  if (!Codes().empty()) return 0;
  for (int code = 0; code <= 10000; ++code) {
    if (host::FindCommand(code)) Codes().push_back(code);
  }
  for (int extra : {0, 5, 999, 1000, 1002, 1001, 9998}) Codes().push_back(extra);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetEngineState();
  fuzz::Bytes in(data, size);
  host::Ivxmt6* obj = host::CreateTvxmt6();
  for (int op = 0; op < 48 && !in.Empty(); ++op) {
    const std::uint8_t kind = in.Below(8);
    EXCEPINFO excep;
    if (kind < 4) {
      const DISPID id = kProperties[in.Below(4)];
      Variant value = Value(in, 0);
      const Variant before = id == host::DISPID_AXData ? host::Session().AXData : Variant();
      DISPID named = DISPID_PROPERTYPUT;
      DISPPARAMS params;
      params.rgvarg = &value;
      params.cArgs = 1;
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
      const HRESULT hr = obj->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, &excep, nullptr);
      if (id == host::DISPID_AXData) {
        const std::string now = host::Session().AXData.Describe();
        fuzz::Check(now == (Succeeded(hr) ? value : before).Describe(),
                    "a put either stores the value or keeps the previous one");
      }
    } else if (kind < 7) {
      const std::vector<int>& codes = Codes();
      Variant code(std::to_string(codes[in.Below(static_cast<std::uint32_t>(codes.size()))]));
      DISPPARAMS params;
      params.rgvarg = &code;
      params.cArgs = 1;
      obj->Invoke(host::DISPID_lance, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep, nullptr);
    } else {
      DISPPARAMS none;
      Variant out;
      for (const DISPID id : {host::DISPID_resultat, host::DISPID_AXPoints, host::DISPID_AXLignes,
                              host::DISPID_AXCalques, host::DISPID_AXData}) {
        obj->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &out, &excep, nullptr);
      }
    }
  }
  obj->Release();
  ui::CloseProgress();
  tin::LibereTriangulation();
  host::ResetSession();
  return 0;
}
