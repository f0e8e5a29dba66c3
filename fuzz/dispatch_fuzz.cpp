// The automation object fed from bytes, as a host script might drive it: a
// sequence of property puts (small arrays of every kind, texts with any
// bytes), reads, and lance calls with the command codes of the tables (and
// some outside them), in batch mode. Whatever the order, every call either
// succeeds or fails with an error; the exchange arrays stay what was put or
// what a step wrote.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "host/main_unit.h"
#include "host/session.h"
#include "host/vexmont6_tlb.h"
#include "host/vxmt6_object.h"
#include "platform/automation/com.h"
#include "platform/variant/variant.h"
#include "tin/triangulation.h"
#include "ui/progress_bar.h"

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
  host::ResetSession();
  ui::CloseProgress();
  tin::LibereTriangulation();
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
